// image_builder [-I <dir>]... <content.txt> <image out>: builds a game's data
// image. Each -I names a folder where included files are looked for when
// they are not beside the text that includes them. The files of the audio
// groups above 0 ("audiogroup<n>.dat") are written beside the image.
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> includeDirs, files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-I") == 0 && i + 1 < argc) includeDirs.push_back(argv[++i]);
    else files.push_back(argv[i]);
  }
  if (files.size() != 2) {
    std::fprintf(stderr, "usage: image_builder [-I <dir>]... <content.txt> <image>\n");
    return 2;
  }
  content::Game game;
  std::string fault;
  if (!Content_ReadFile(files[0], &game, &fault, includeDirs)) {
    std::fprintf(stderr, "image_builder: %s\n", fault.c_str());
    return 1;
  }
  std::vector<uint8_t> image;
  if (!ImageBuilder_Build(game, &image, &fault)) {
    std::fprintf(stderr, "image_builder: %s: %s\n", files[0].c_str(), fault.c_str());
    return 1;
  }
  if (!WriteFile(files[1], image)) {
    std::fprintf(stderr, "image_builder: cannot write %s\n", files[1].c_str());
    return 1;
  }
  const size_t slash = files[1].find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : files[1].substr(0, slash + 1);
  for (size_t g = 1; g < game.audioGroups.size(); ++g) {
    std::vector<uint8_t> group;
    const std::string path = folder + "audiogroup" + std::to_string(g) + ".dat";
    if (!ImageBuilder_BuildAudioGroupFile(game, int32_t(g), &group, &fault) || !WriteFile(path, group)) {
      std::fprintf(stderr, "image_builder: cannot write %s %s\n", path.c_str(), fault.c_str());
      return 1;
    }
  }
  return 0;
}
