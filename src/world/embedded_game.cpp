// Hands the image that embedded_game.S links in to the runner before main.
#include "world/startup.h"

extern "C" const uint8_t gg_embedded_image_start[];
extern "C" const uint8_t gg_embedded_image_end[];

namespace {

struct InstallEmbeddedGame {
  InstallEmbeddedGame() {
    g_EmbeddedGame.image = gg_embedded_image_start;
    g_EmbeddedGame.length = size_t(gg_embedded_image_end - gg_embedded_image_start);
  }
};
const InstallEmbeddedGame g_install;

}  // namespace
