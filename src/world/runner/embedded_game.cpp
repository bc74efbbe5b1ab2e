// Links the game into the runner program: the data image that
// embedded_game.S carries and the compiled game's descriptor, which hands the
// runner that image together with the game's function table and names.
#include "object/game_descriptor.h"
#include "world/runner/compiled_game.h"
#include "world/runner/startup.h"

extern "C" const uint8_t gg_embedded_image_start[];
extern "C" const uint8_t gg_embedded_image_end[];

namespace {

void FillCompiledGame(CompiledGameDescriptor* d) {
  CompiledGame_SetDataImage(g_EmbeddedGame.image, uint32_t(g_EmbeddedGame.length));
  CompiledGame_FillDescriptor(d);
}

struct InstallEmbeddedGame {
  InstallEmbeddedGame() {
    g_EmbeddedGame.image = gg_embedded_image_start;
    g_EmbeddedGame.length = size_t(gg_embedded_image_end - gg_embedded_image_start);
    g_pCompiledGameEntry = FillCompiledGame;
  }
};
const InstallEmbeddedGame g_install;

}  // namespace
