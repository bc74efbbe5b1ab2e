// The image builder's readers over any text: the content text (and, when it
// reads, the whole build), and each file of the game manifest. A finding is a
// crash, a sanitizer report, a hang or runaway memory.
#include "image_builder/content_manifest.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "manifest/manifest.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 17)) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const char* const kManifestFiles[] = {"objects.txt", "scripts.txt", "rooms.txt",
                                               "variables.txt", "refs.txt", "assets.txt"};
  const uint8_t mode = data[0] % 7;
  std::string fault;
  if (mode == 6) {
    // File names resolve against a folder that does not exist: only the
    // text itself is read.
    content::Game game;
    if (Content_ReadText(text, "/nonexistent-content-folder", &game, &fault)) {
      std::vector<uint8_t> image;
      ImageBuilder_Build(game, &image, &fault);
    }
    return 0;
  }
  manifest::GameManifest m;
  if (manifest::Manifest_ParseText(kManifestFiles[mode], text, &m, &fault) && manifest::Manifest_Check(m).empty()) {
    manifest::Manifest_CodeTable(m);
    content::Game game;
    Content_ImportManifest(m, &game, &fault);
  }
  return 0;
}
