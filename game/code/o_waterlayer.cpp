// o_waterlayer: everything below its y becomes water: the frame drawn so far
// is copied from the water line down and drawn back in rows shifted along a
// slow sine wave, then the water texture is added over the line.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

// Sets up the wave state the other events use. Offset is the wave phase and starts at 0. Rate is
// what Step adds to it each step. The negative image_speed plays the sprite's frames backwards at
// a fifth of a frame per step.
void mvl_Object_o_waterlayer_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_waterlayer_Create_0");
  f.Line(1);
  AssignReal(Slot(self, slot::offset), 0);
  AssignReal(Slot(self, slot::rate), 0.25);
  SetBuiltinReal(self, bvar::image_speed, -0.2);
}

// Moves the wave phase forward by rate every step, so with the Create values the offset reaches 10
// after 40 steps. Nothing wraps or resets it, so it keeps growing for as long as the instance
// lives.
void mvl_Object_o_waterlayer_Step_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_waterlayer_Step_0");
  f.Line(1);
  Value sum;
  RValue_Add(sum, Slot(self, slot::offset), Slot(self, slot::rate));
  AssignMove(Slot(self, slot::offset), sum);
}

void mvl_Object_o_waterlayer_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_waterlayer_Draw_0");
  Value view, done(0.0);
  GetBuiltin(self, bvar::view_current, view);
  // Only view 0 gets the rippled copy. Draws for any other view fall straight through to the tiled
  // sprite.
  if (Equal(view, 0)) {
    f.Line(1);
    // r is view width over port width. For example, a 320-wide view shown in a 640-wide port gives
    // 0.5, and each strip below is scaled by it.
    const double r = BuiltinReal(self, bvar::view_wview, 0) / BuiltinReal(self, bvar::view_wport, 0);
    const double line = BuiltinReal(self, bvar::y);
    const double viewX = BuiltinReal(self, bvar::view_xview, 0);
    const double viewY = BuiltinReal(self, bvar::view_yview, 0);
    const double viewW = BuiltinReal(self, bvar::view_wview, 0);
    const double viewH = BuiltinReal(self, bvar::view_hview, 0);
    f.Line(2);
    Value w, h, s(0.0);
    // The surface is the part of the view below the line, sized by 1/r. With viewW 320, viewH 240,
    // y 160 and r 0.5 it is 640 by 160.
    AssignReal(w, viewW / r);
    AssignReal(h, (viewH - line) / r);
    Call(self, other, s, bfn::surface_create, {w, h});
    f.Line(3);
    static RValue kZero = Const(0);
    Value app, top, width, height;
    GetBuiltin(self, bvar::application_surface, app);
    // The source rectangle in the application surface uses a fixed factor of 2 rather than 1/r. It
    // reads from world row viewY + y downward.
    AssignReal(top, (viewY + line) * 2);
    AssignReal(width, viewW * 2);
    AssignReal(height, (viewH - line) * 2);
    // Copies that part of the frame into the new surface at 0,0, so that surface row 0 is the
    // water line.
    Call(self, other, done, bfn::surface_copy_part, {s, &kZero, &kZero, app, &kZero, top, width, height});
    f.Line(4);
    // The surface id is converted to an int once and reused for every strip.
    const int32_t surface = TruncToInt32(Real(s));
    // One strip per pass, two surface rows each. The height is queried again on every pass, and
    // the loop ends once i reaches half of it. A height of 160 gives i from 0 to 79.
    for (int32_t i = 0;; ++i) {
      Value rows(0.0), columns(0.0), angle, wave(0.0);
      Call(self, other, rows, bfn::surface_get_height, {s});
      if (!(Real(rows) / 2 - i > 1e-10)) break;
      f.Line(5);
      // The phase depends on the strip index and on the growing offset. Example: i 2 and offset
      // 0.25 give an angle of 1.25/3.14159, about 0.398, so sin is about 0.387 and the shift is
      // about 0.58. Shifts stay within ±1.5.
      AssignReal(angle, (i * 0.5 + Real(Slot(self, slot::offset))) / 3.14159265358979);
      Call(self, other, wave, bfn::sin, {angle});
      const double shift = Real(wave) * 1.5;
      f.Line(6);
      Call(self, other, columns, bfn::surface_get_width, {s});
      // Takes surface rows i*2 and i*2+1, shifts them sideways by the wave and places them one
      // world unit lower per strip. When r is 0.5 each 2-row strip is scaled to exactly one unit,
      // so the strips meet without gaps.
      DrawSurfacePartExt(surface, 0, i * 2, Real(columns), 2, viewX + shift, viewY + line + i, r, r, 16777215, 1);
    }
    f.Line(7);
    // The surface is created and freed within the same draw, so it does not persist between
    // frames.
    Call(self, other, done, bfn::surface_free, {s});
  }
  f.Line(8);
  // Blend mode 1 applies only to the tiled sprite. It is set back to 0 right after, so later draws
  // use the normal mode.
  DrawSetBlendMode(1);
  Value sprite, frame, x, y;
  GetBuiltin(self, bvar::sprite_index, sprite);
  AssignReal(frame, -1);
  AssignReal(x, 0);
  GetBuiltin(self, bvar::y, y);
  // The sprite is drawn from x 0 at the instance's y with frame -1. Done only receives the unused
  // result.
  CallScript(mvl_Script_draw_sprite_tiled_x, self, other, done, {sprite, frame, x, y});
  DrawSetBlendMode(0);
}
