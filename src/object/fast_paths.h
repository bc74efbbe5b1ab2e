// The direct-call cores that compiled game code calls without the built-in
// bridge: native arguments, no argument array. Each built-in family's core is
// installed here when the built-ins are registered; a core not installed yet
// is null, and the game reports the call as a run-time error.
#pragma once

#include <cstdint>

#include "core/value.h"

class CInstance;

struct FastPaths {
  // ---- instances and rooms ----
  // instance_create: the new instance's id, or -1.
  int32_t (*instanceCreate)(float x, float y, int32_t object) = nullptr;
  bool (*instanceExists)(CInstance* self, CInstance* other, int32_t target) = nullptr;
  // instance_destroy over pointers to its (none, one or two) arguments.
  void (*instanceDestroy)(CInstance* self, CInstance* other, int32_t argc, RValue** args) = nullptr;
  int32_t (*instanceNumber)(CInstance* self, CInstance* other, int32_t target) = nullptr;
  void (*roomGotoNext)() = nullptr;
  void (*gameEnd)() = nullptr;
  void (*gameRestart)() = nullptr;
  // action_kill_object and action_fullscreen (1 windowed, 2 full screen,
  // anything else the other state).
  void (*actionKillObject)(CInstance* self) = nullptr;
  void (*actionFullscreen)(int32_t mode) = nullptr;

  // ---- mathematics ----
  double (*random)(double x) = nullptr;
  int64_t (*irandom)(int32_t n) = nullptr;
  double (*randomRange)(double a, double b) = nullptr;
  double (*sign)(double x) = nullptr;
  double (*abs)(double x) = nullptr;
  double (*cos)(double radians) = nullptr;
  float (*pointDirection)(float x1, float y1, float x2, float y2) = nullptr;
  float (*lengthDirX)(float length, float direction) = nullptr;
  float (*lengthDirY)(float length, float direction) = nullptr;
  // min and choose over pointers to their arguments; the result is released first.
  void (*min)(RValue* result, int32_t argc, RValue** args) = nullptr;
  void (*choose)(RValue* result, int32_t argc, RValue** args) = nullptr;

  // ---- input ----
  bool (*keyboardCheck)(int32_t key) = nullptr;

  // ---- drawing ----
  int32_t (*makeColour)(int32_t r, int32_t g, int32_t b) = nullptr;
  void (*drawSprite)(CInstance* self, int32_t sprite, int32_t subimage, float x, float y) = nullptr;
  void (*drawSpriteExt)(CInstance* self, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                        float yscale, float angle, int32_t colour, float alpha) = nullptr;
  // draw_sprite_part.
  void (*drawSpritePart)(CInstance* self, int32_t sprite, int32_t subimage, float left, float top, float width,
                         float height, float x, float y) = nullptr;
  void (*drawSelf)(CInstance* self) = nullptr;
  void (*drawSetColour)(int32_t colour) = nullptr;
  void (*drawSetAlpha)(float alpha) = nullptr;
  void (*drawSetBlendMode)(int32_t mode) = nullptr;
  void (*drawRectangle)(float x1, float y1, float x2, float y2, bool outline) = nullptr;
  void (*drawSetFont)(int32_t font) = nullptr;
  void (*drawSetHAlign)(int32_t value) = nullptr;
  void (*drawSetVAlign)(int32_t value) = nullptr;
  bool (*surfaceSetTarget)(int32_t surface) = nullptr;
  bool (*surfaceResetTarget)() = nullptr;
  // draw_surface_part_ext.
  bool (*drawSurfacePart)(int32_t surface, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, int32_t colour, float alpha) = nullptr;
};
extern FastPaths g_FastPaths;
