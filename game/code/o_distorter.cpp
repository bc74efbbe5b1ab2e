// o_distorter: the picture wavers column by column as the chasing entity
// nears the player; the nearer, the higher and faster the wave and the
// stronger the yellow-green tint.
#include <cmath>

#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

void mvl_Object_o_distorter_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_distorter_Create_0");
  f.Line(1);
  // offset is the wave's phase, rate what Step_0 adds to it each step, r the wave height in
  // pixels, dp the phase step between columns, and mycolor the tint.
  AssignReal(Slot(self, slot::offset), 0);
  AssignReal(Slot(self, slot::rate), 0.25);
  AssignReal(Slot(self, slot::r), 1.5);
  AssignReal(Slot(self, slot::dp), 0.5);
  AssignReal(Slot(self, slot::mycolor), 16777215);
}

void mvl_Object_o_distorter_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_distorter_Step_0");
  f.Line(1);
  // With no entity, rate and r drop to 0: the phase stops moving and Draw_0 skips the effect on
  // its r check.
  if (!InstanceExists(self, other, obj::o_evil_entity)) {
    AssignReal(Slot(self, slot::rate), 0);
    AssignReal(Slot(self, slot::r), 0);
  }
  f.Line(2);
  Value sum;
  RValue_Add(sum, Slot(self, slot::offset), Slot(self, slot::rate));
  AssignMove(Slot(self, slot::offset), sum);
  f.Line(3);
  if (!InstanceExists(self, other, obj::o_evil_entity) || !InstanceExists(self, other, obj::o_player)) return;
  f.Line(4);
  Value ex, ey, px, py, distance(0.0);
  GetBuiltinOn(obj::o_evil_entity, bvar::x, ex);
  GetBuiltinOn(obj::o_evil_entity, bvar::y, ey);
  GetBuiltinOn(obj::o_player, bvar::x, px);
  GetBuiltinOn(obj::o_player, bvar::y, py);
  Call(self, other, distance, bfn::point_distance, {ex, ey, px, py});
  f.Line(5);
  // Strength by distance: the first row that matches.
  static const struct {
    double beyond, rate, r;
  } kStrength[] = {{240, 0, 0}, {200, 0.125, 0.5}, {160, 0.25, 1}, {120, 0.375, 1.5}, {80, 0.5, 2}, {40, 0.625, 2.5}};
  double rate = 0.75, r = 3;
  // Rows run from farthest to nearest and the first with distance above beyond wins: at 170 the
  // 240 and 200 rows fail and 160 gives rate 0.25, r 1; at 40 or closer none matches and 0.75, 3
  // stay.
  for (const auto& row : kStrength) {
    if (Greater(distance, row.beyond)) {
      rate = row.rate;
      r = row.r;
      break;
    }
  }
  AssignReal(Slot(self, slot::rate), rate);
  AssignReal(Slot(self, slot::r), r);
  f.Line(6);
  // Within 255 the tint follows distance: at 0 the components are 127, 212 and 0, and at 255 each
  // reaches 255; farther away mycolor keeps its last value.
  if (LessEqual(distance, 255)) {
    const double d = Real(distance);
    AssignReal(Slot(self, slot::mycolor), MakeColour(TruncToInt32(std::floor((255 + d) / 2)),
                                                     TruncToInt32(std::floor((1275 + d) / 6)),
                                                     TruncToInt32(std::floor(d))));
  }
}

void mvl_Object_o_distorter_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_distorter_Draw_0");
  Value view, done(0.0);
  GetBuiltin(self, bvar::view_current, view);
  if (!Equal(view, 0) || !Greater(Slot(self, slot::r), 0)) return;
  f.Line(1);
  // s is view width over port width: a 320-wide view in a 640-wide port gives 0.5.
  const double s = BuiltinReal(self, bvar::view_wview, 0) / BuiltinReal(self, bvar::view_wport, 0);
  f.Line(2);
  Value w, h, c(0.0);
  // Dividing the view width by s gives the port width, 640 in that example.
  AssignReal(w, BuiltinReal(self, bvar::view_wview, 0) / s);
  AssignReal(h, BuiltinReal(self, bvar::view_hview, 0) / s);
  Call(self, other, c, bfn::surface_create, {w, h});
  f.Line(3);
  static RValue kZero = Const(0);
  Value app, portW, portH;
  GetBuiltin(self, bvar::application_surface, app);
  GetBuiltin(self, bvar::view_wport, portW, 0);
  GetBuiltin(self, bvar::view_hport, portH, 0);
  Call(self, other, done, bfn::surface_copy_part, {c, &kZero, &kZero, app, &kZero, &kZero, portW, portH});
  f.Line(4);
  const int32_t surface = TruncToInt32(Real(c));
  const double viewX = BuiltinReal(self, bvar::view_xview, 0), viewY = BuiltinReal(self, bvar::view_yview, 0);
  const int32_t colour = TruncToInt32(Real(Slot(self, slot::mycolor)));
  // Columns run while surface width times s exceeds i, one per view pixel: 640 times 0.5 gives 320
  // columns, each a 2-pixel strip drawn at scale 0.5 so it covers one pixel.
  for (int32_t i = 0;; ++i) {
    Value width(0.0), height(0.0), angle, wave(0.0);
    Call(self, other, width, bfn::surface_get_width, {c});
    if (!(Real(width) * s - i > 1e-10)) break;
    f.Line(5);
    // With dp 0.5, neighbouring columns differ by 0.5/π, about 0.16, in the sine's argument; the
    // resulting shift is at most r pixels up or down.
    AssignReal(angle, (i * Real(Slot(self, slot::dp)) + Real(Slot(self, slot::offset))) / 3.14159265358979);
    Call(self, other, wave, bfn::sin, {angle});
    const double shift = Real(wave) * Real(Slot(self, slot::r));
    f.Line(6);
    Call(self, other, height, bfn::surface_get_height, {c});
    DrawSurfacePartExt(surface, i * 2, 0, 2, Real(height), viewX + i, viewY + shift, s, s, colour, 1);
  }
  f.Line(7);
  // A new copy surface is made and freed on every draw.
  Call(self, other, done, bfn::surface_free, {c});
}
