// image_builder <content.txt> <image out>: builds a game's data image.
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: image_builder <content.txt> <image>\n");
    return 2;
  }
  content::Game game;
  std::string fault;
  if (!Content_ReadFile(argv[1], &game, &fault)) {
    std::fprintf(stderr, "image_builder: %s\n", fault.c_str());
    return 1;
  }
  std::vector<uint8_t> image;
  if (!ImageBuilder_Build(game, &image, &fault)) {
    std::fprintf(stderr, "image_builder: %s: %s\n", argv[1], fault.c_str());
    return 1;
  }
  FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "image_builder: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
