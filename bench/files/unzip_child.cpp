// Our unzip as a program of its own, so that the ZIP benchmark runs it as it
// runs Info-ZIP's unzip (a fresh process image, nothing of the benchmark's
// in it): unzip_child <archive> <save area> <entries> [default] unpacks the
// archive into "out" of the save area with no budget, as a game unpacking
// that much passes one to match (with "default", under the default budget),
// and exits with 0 when that many entries arrived.
#include <cstdlib>
#include <string>

#include "files/loadsave.h"
#include "files/zip_reader.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  const uint64_t budget = argc == 5 && std::string(argv[4]) == "default" ? kDefaultUnzipBudget : kNoUnzipBudget;
  const std::string area = std::string(argv[2]) + "/";
  LoadSave_SetRoots(area, area, area);
  const int32_t count = Zip_UnzipToFolder(LoadSave_MappedPath::RunnerOwn(argv[1]),
                                          LoadSave_SaveFileName((area + "out").c_str()), nullptr, budget);
  return count == std::atoi(argv[3]) ? 0 : 1;
}
