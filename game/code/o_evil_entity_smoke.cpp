// o_evil_entity_smoke: a black puff that drifts off and fades.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "game/conventions/effects.h"

using namespace game;

// Creates a puff with a random alpha (0.7 plus Random(0.3)), fade rate, radius, direction and
// speed. Step subtracts the fade rate from image_alpha and destroys the puff once alpha reaches 0.
// Draw paints it as a filled circle in colour 0 at that alpha.
void mvl_Object_o_evil_entity_smoke_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_evil_entity_smoke_Create_0");
  f.Line(1);
  SetBuiltinReal(self, bvar::image_alpha, 0.7 + Random(0.3));
  f.Line(2);
  AssignReal(Slot(self, slot::index), 0.005 + Random(0.1));
  f.Line(3);
  AssignReal(Slot(self, slot::radius), 4 + Random(24));
  f.Line(4);
  SetBuiltinReal(self, bvar::direction, IRandom(360));
  f.Line(5);
  SetBuiltinReal(self, bvar::speed, 1 + Random(2));
  f.Line(6);
  AssignReal(Slot(self, slot::mini), 0);
}

void mvl_Object_o_evil_entity_smoke_Step_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_smoke_Step_0");
  f.Line(1);
  Value alpha, faded;
  GetBuiltin(self, bvar::image_alpha, alpha);
  // The fade rate is slot index. For example, alpha 0.8 with a rate of 0.05 passes the <= 0 check
  // after 16 steps.
  RValue_Subtract(faded, alpha, Slot(self, slot::index));
  SetBuiltin(self, bvar::image_alpha, faded);
  GetBuiltin(self, bvar::image_alpha, alpha);
  if (LessEqual(alpha, 0)) {
    f.Line(2);
    InstanceDestroy(self, other);
  }
}

void mvl_Object_o_evil_entity_smoke_Draw_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_evil_entity_smoke_Draw_0");
  Value x, y, done(0.0);
  static RValue kFilled = Const(0);
  f.Line(1);
  DrawSetAlpha(BuiltinReal(self, bvar::image_alpha));
  f.Line(2);
  DrawSetColour(0);
  f.Line(3);
  GetBuiltin(self, bvar::x, x);
  GetBuiltin(self, bvar::y, y);
  Call(self, other, done, bfn::draw_circle, {x, y, Slot(self, slot::radius), &kFilled});
  f.Line(4);
  // Draw alpha and colour are global state, so both are reset for whatever draws next.
  DrawSetAlpha(1);
  f.Line(5);
  DrawSetColour(16777215);
}
