// The direct-call cores that compiled game code calls without the built-in
// bridge: native arguments, no argument array. Each built-in family installs
// its cores here when it registers its built-ins; a core not installed yet
// is null, and the game reports the call as a run-time error.
#pragma once

#include <cstdint>

class CInstance;

struct FastPaths {
  // instance_create: the new instance's id, or -1.
  int32_t (*instanceCreate)(float x, float y, int32_t object) = nullptr;
  // draw_sprite and draw_sprite_ext.
  void (*drawSprite)(CInstance* self, int32_t sprite, int32_t subimage, float x, float y) = nullptr;
  void (*drawSpriteExt)(CInstance* self, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                        float yscale, float angle, int32_t colour, float alpha) = nullptr;
};
extern FastPaths g_FastPaths;
