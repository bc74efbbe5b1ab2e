// The extension chunk as the loader reads it: any bytes as the body of an
// EXTN chunk give either a fault or packages whose every text and count
// stays inside the chunk; read packages are taken over by the runner's
// package tables (no library is loaded: that needs the game's preparation).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/data_image.h"
#include "assets/image_records.h"
#include "external/extension.h"
#include "quiet_console.h"

namespace {
void Word(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (Fuzz_QuietConsoles(), true);
  (void)quiet;
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> image;
  image.insert(image.end(), {'F', 'O', 'R', 'M'});
  Word(image, uint32_t(size + 8));
  image.insert(image.end(), {'E', 'X', 'T', 'N'});
  Word(image, uint32_t(size));
  image.insert(image.end(), data, data + size);
  const FormLayout form = Form_Parse(image.data(), image.size());
  if (!form.valid) std::abort();
  const ImageContext ctx = ImageContext_For(image.data(), image.size(), form);
  ChunkReader r(ctx, *Form_Find(form, "EXTN"));
  std::vector<ExtnPackageRecord> packages;
  if (!Extn_Read(r, &packages)) {
    if (r.Fault().empty()) std::abort();
    return 0;
  }
  for (const ExtnPackageRecord& p : packages) {
    for (const ExtnFileRecord& f : p.files) {
      for (const ExtnFunctionRecord& fn : f.functions) {
        if (fn.argKinds.size() > 16 || fn.id < 0 || fn.id > kExtnMaxFunctionId) std::abort();
      }
    }
  }
  Extension_Load(packages);
  for (const ExtnPackageRecord& p : packages) {
    for (const ExtnFileRecord& f : p.files) {
      for (const ExtnFunctionRecord& fn : f.functions) {
        if (fn.present && fn.name) ExtensionFunctionIndex(fn.name);
      }
    }
  }
  Extension_Free();
  return 0;
}
