// image_builder [-I <dir>]... <content.txt> <image out>: builds a game's data
// image. Each -I names a folder where included files are looked for when
// they are not beside the text that includes them.
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"

#include <cstdio>
#include <cstring>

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
  FILE* f = std::fopen(files[1].c_str(), "wb");
  if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "image_builder: cannot write %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
