// Installs the direct-call cores of compiled game code, each the same core
// its built-in uses. Runs when the world registers its instance built-ins.
#include "world/builtins/fast_paths_install.h"

#include "builtins/builtins.h"
#include "gfx/device.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/surface.h"
#include "object/fast_paths.h"
#include "world/builtins/builtins_world.h"
#include "world/runner/display_window.h"
#include "world/runner/game_window.h"
#include "world/runner/run_command.h"

namespace {

// The wrappers adapt graphics calls to the fast-path signatures: a colour's bits are kept as
// unsigned, so -1 becomes 0xFFFFFFFF, and the outline flag becomes 1 or 0.
void DrawSetColour(int32_t colour) { GR_Draw_SetColour(uint32_t(colour)); }
void DrawSetAlpha(float alpha) { GR_Draw_SetAlpha(alpha); }
void DrawSetBlendMode(int32_t mode) { GR_Draw_SetBlendMode(mode); }
void DrawRectangle(float x1, float y1, float x2, float y2, bool outline) {
  GR_Draw_Rectangle(x1, y1, x2, y2, outline ? 1 : 0);
}
// Answers whatever GR_Surface_DrawPart answers, with the colour converted as in DrawSetColour.
bool DrawSurfacePart(int32_t surface, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, int32_t colour, float alpha) {
  return GR_Surface_DrawPart(surface, left, top, width, height, x, y, xscale, yscale, uint32_t(colour), alpha);
}

}  // namespace

// Each entry of the shared g_FastPaths table is pointed at the same function its built-in calls,
// so a direct call and a bridged call behave alike; gameEnd and gameRestart take the same run
// commands that game_end and game_restart call.
void FastPaths_InstallWorld() {
  FastPaths& f = g_FastPaths;
  f.instanceCreate = Instance_Create;
  f.instanceExists = Instance_Exists;
  f.instanceDestroy = Instance_Destroy;
  f.instanceNumber = Instance_Number;
  f.roomGotoNext = Room_GotoNext;
  f.gameEnd = Command_GameEnd;
  f.gameRestart = Command_GameRestart;
  f.actionKillObject = Action_KillObject;
  f.actionFullscreen = Action_Fullscreen;

  // The math, keyboard and drawing entries point straight at the library's cores, except the five
  // drawing calls whose signatures differ, which go through the wrappers above.
  f.random = Math_Random;
  f.irandom = Math_IRandom;
  f.randomRange = Math_RandomRange;
  f.sign = Math_Sign;
  f.abs = Math_Abs;
  f.cos = Math_Cos;
  f.pointDirection = Math_PointDirection;
  f.lengthDirX = Math_LengthDirX;
  f.lengthDirY = Math_LengthDirY;
  f.min = Math_Min;
  f.choose = Math_Choose;

  f.keyboardCheck = Keyboard_Check;

  f.makeColour = MakeColour;
  f.drawSprite = Draw_Sprite;
  f.drawSpriteExt = Draw_SpriteExt;
  f.drawSpritePart = Draw_SpritePart;
  f.drawSelf = Draw_Self;
  f.drawSetColour = DrawSetColour;
  f.drawSetAlpha = DrawSetAlpha;
  f.drawSetBlendMode = DrawSetBlendMode;
  f.drawRectangle = DrawRectangle;
  f.drawSetFont = Draw_SetFont;
  f.drawSetHAlign = Draw_SetHAlign;
  f.drawSetVAlign = Draw_SetVAlign;
  f.surfaceSetTarget = Surface_SetTarget;
  f.surfaceResetTarget = GR_Surface_ResetTarget;
  f.drawSurfacePart = DrawSurfacePart;
}
