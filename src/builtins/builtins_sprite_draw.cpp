// Drawing sprite frames and backgrounds, and the direct-call cores that
// compiled draw events use for the most common of them.
#include <cmath>
#include <string>

#include "builtins/builtins.h"
#include "core/error.h"
#include "core/numeric.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/background.h"
#include "gfx/primitives.h"
#include "gfx/sprite.h"
#include "object/fast_paths.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/world_iface.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// The reader helpers fetch argument n as a float, a signed integer or a colour; C keeps the
// integer's bits, so a colour argument of -1 becomes 0xFFFFFFFF.
float F(RValue* a, int n) { return KWGetFloat(a, n); }
int32_t I(RValue* a, int n) { return KWGetInt32(a, n); }
uint32_t C(RValue* a, int n) { return uint32_t(KWGetInt32(a, n)); }

// Read at call time, so the forms without an alpha argument follow whatever draw alpha is current
// when the script calls them.
float CurrentAlpha() { return GR_Draw_GetAlpha(); }

// A negative frame asks for the calling instance's own frame.
int32_t ResolveFrame(CInstance* self, int32_t frame) {
  // Any non-negative frame passes through unchanged; it is not checked against the sprite's frame
  // count here.
  if (frame >= 0) return frame;
  // A negative frame uses the instance's image_index rounded down, e.g. 2.7 gives frame 2; with no
  // calling instance it gives frame 0.
  return self ? TruncToInt32(std::floor(self->image_index)) : 0;
}

CSprite* SpriteToDraw(int32_t index) {
  // A missing sprite reports an error and yields null, so every caller must check the pointer
  // before drawing.
  CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  if (!s) ReportError("Trying to draw non-existing sprite.", false);
  return s;
}

// The part, general and four-corner forms only draw bitmap frames.
CSprite* BitmapSpriteToDraw(int32_t index, const char* name) {
  CSprite* s = SpriteToDraw(index);
  if (!s) return nullptr;
  // Vector and skeleton sprites are turned away here, while SpriteToDraw alone lets them through
  // to the plain, extended and stretched forms.
  if (s->kind == kSpriteVector || s->kind == kSpriteSkeleton) {
    // The message starts with the script name given, e.g. "draw_sprite_part: not supported for
    // vector sprites".
    std::string text = std::string(name) + (s->kind == kSpriteVector ? ": not supported for vector sprites"
                                                                     : ": not supported for skeleton based sprites");
    ReportError(text.c_str(), false);
    return nullptr;
  }
  return s;
}

// The area tiling covers: the current room, nothing while no room is current.
bool RoomArea(float* w, float* h) {
  // With no world or no current room this returns false and leaves w and h untouched, which is why
  // callers set them to 0 first.
  RoomVars* room = g_InstanceWorld ? g_InstanceWorld->CurrentRoomVars() : nullptr;
  if (!room) return false;
  *w = float(room->width);
  *h = float(room->height);
  return true;
}

// (sprite, shape, x, y, angle, xscale, yscale, px, py): false for a sprite
// without vector data.
void F_CollisionShape(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // Unlike the draw forms, a missing sprite reports no error here; it simply gives a result of 0.
  CSprite* s = Sprite_Exists(I(a, 0)) ? Sprite_Data(I(a, 0)) : nullptr;
  const bool hit = s && s->CollisionShape(I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8));
  // The result is a real, 1 for a hit and 0 otherwise.
  RValue_SetReal(r, hit ? 1 : 0);
}

// (sprite, shape, depth, clip depth, x, y, xscale, yscale, angle, colour 1,
// colour 2, alpha): a shape of a vector sprite; other sprites draw nothing.
void F_DrawShape(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  CSprite* s = Sprite_Exists(I(a, 0)) ? Sprite_Data(I(a, 0)) : nullptr;
  // Only vector sprites reach DrawShape; a missing sprite or any other kind is skipped without an
  // error.
  if (s && s->kind == kSpriteVector)
    s->DrawShape(I(a, 1), I(a, 2), I(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), C(a, 9), C(a, 10), F(a, 11));
}
// (sprite, shape, text, five floats, two integers, a float): the text's
// characters are looked up among the shape characters; nothing is drawn.
void F_DrawShapeString(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  CSprite* s = Sprite_Exists(I(a, 0)) ? Sprite_Data(I(a, 0)) : nullptr;
  // The index lookup runs only for its call, and the returned index is discarded.
  if (s && s->kind == kSpriteVector) (void)s->ShapeStringIndex(I(a, 1), KWGetString(a, 2));
}

// ---- sprites ----
void F_DrawSelf(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  // With no calling instance nothing is drawn, since Draw_Self dereferences the instance.
  if (self) Draw_Self(self);
}
void F_DrawSprite(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  const int32_t frame = I(a, 1);
  // Frame resolution happens inside Draw_Sprite, the same core the fast path calls.
  Draw_Sprite(self, I(a, 0), frame, F(a, 2), F(a, 3));
}
void F_DrawSpriteExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  const int32_t frame = I(a, 1);
  Draw_SpriteExt(self, I(a, 0), frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), I(a, 7), F(a, 8));
}
void F_DrawSpritePos(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // Taken as given: -1 is the last frame here.
  const int32_t frame = I(a, 1);
  // Unlike the other frame-taking forms here, the frame skips ResolveFrame, so a negative value
  // reaches DrawPos unchanged.
  CSprite* s = BitmapSpriteToDraw(I(a, 0), "draw_sprite_pos");
  // Arguments 2 to 9 are eight floats passed in order, the colour is fixed at kWhite, and argument
  // 10 is the alpha.
  if (s) s->DrawPos(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), kWhite, F(a, 10));
}
void F_DrawSpritePart(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  // The whole call is handed to Draw_SpritePart, which resolves the frame and applies the
  // bitmap-only rule.
  Draw_SpritePart(self, I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
void F_DrawSpritePartExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  // The frame is resolved before the sprite lookup, so a negative frame uses the caller's
  // image_index even if the sprite then turns out to be missing.
  const int32_t frame = ResolveFrame(self, I(a, 1));
  CSprite* s = BitmapSpriteToDraw(I(a, 0), "draw_sprite_part_ext");
  if (s)
    s->DrawPart(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), C(a, 10), F(a, 11));
}
void F_DrawSpriteGeneral(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  const int32_t frame = ResolveFrame(self, I(a, 1));
  CSprite* s = BitmapSpriteToDraw(I(a, 0), "draw_sprite_general");
  if (s)
    s->DrawGeneral(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), F(a, 10),
                   C(a, 11), C(a, 12), C(a, 13), C(a, 14), F(a, 15));
}
void F_DrawSpriteStretched(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  const int32_t frame = ResolveFrame(self, I(a, 1));
  CSprite* s = SpriteToDraw(I(a, 0));
  // The non-ext form draws in kWhite at the current draw alpha.
  if (s) s->DrawStretched(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), kWhite, CurrentAlpha());
}
void F_DrawSpriteStretchedExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  const int32_t frame = ResolveFrame(self, I(a, 1));
  CSprite* s = SpriteToDraw(I(a, 0));
  if (s) s->DrawStretched(frame, F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
// Shared by both tiled forms; arguments 0 to 3 are sprite, frame and offset, while scale, colour
// and alpha come from the caller.
void SpriteTiled(CInstance* self, RValue* a, float xscale, float yscale, uint32_t colour, float alpha) {
  const int32_t frame = ResolveFrame(self, I(a, 1));
  CSprite* s = SpriteToDraw(I(a, 0));
  float w = 0, h = 0;
  // A missing sprite reports an error, but having no current room skips the draw silently; the
  // room's width and height bound the tiling.
  if (s && RoomArea(&w, &h)) s->DrawTiled(frame, F(a, 2), F(a, 3), xscale, yscale, true, true, 0, 0, w, h, colour, alpha);
}
void F_DrawSpriteTiled(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  SpriteTiled(self, a, 1, 1, kWhite, CurrentAlpha());
}
void F_DrawSpriteTiledExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* a) {
  // The ext form reads the scales from arguments 4 and 5, the colour from 6 and the alpha from 7.
  SpriteTiled(self, a, F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}

// ---- backgrounds ----
// In the newer data format a background index names a sprite whose frame 0
// stands for the background.
struct BackTarget {
  // At most one of the two pointers is set by BackgroundToDraw, and the one that is set decides
  // which draw call runs.
  CBackground* back = nullptr;
  CSprite* sprite = nullptr;
};
bool BackgroundToDraw(int32_t index, BackTarget* t) {
  // Only one table is consulted, chosen by the data format; an index is never looked up in both.
  if (g_ObjectModes.newFormat) t->sprite = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  else t->back = Background_Exists(index) ? Background_Data(index) : nullptr;
  if (t->back || t->sprite) return true;
  ReportError("Trying to draw non-existing background.", false);
  return false;
}
void F_DrawBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  BackTarget t;
  if (!BackgroundToDraw(I(a, 0), &t)) return;
  // The background path takes no frame; the sprite path always draws frame 0.
  if (t.back) t.back->Draw(F(a, 1), F(a, 2));
  else t.sprite->Draw(0, F(a, 1), F(a, 2));
}
void F_DrawBackgroundExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  BackTarget t;
  if (!BackgroundToDraw(I(a, 0), &t)) return;
  if (t.back) t.back->DrawExt(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
  else t.sprite->DrawExt(0, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), C(a, 6), F(a, 7));
}
// Arguments 1 to 6 are the part rectangle and the destination, passed in the same order to both
// paths.
void BackgroundPart(RValue* a, float xscale, float yscale, uint32_t colour, float alpha) {
  BackTarget t;
  if (!BackgroundToDraw(I(a, 0), &t)) return;
  if (t.back) t.back->DrawPart(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), xscale, yscale, colour, alpha);
  else t.sprite->DrawPart(0, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), xscale, yscale, colour, alpha);
}
void F_DrawBackgroundPart(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  BackgroundPart(a, 1, 1, kWhite, CurrentAlpha());
}
void F_DrawBackgroundPartExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // The ext form reads the scales from arguments 7 and 8, the colour from 9 and the alpha from 10.
  BackgroundPart(a, F(a, 7), F(a, 8), C(a, 9), F(a, 10));
}
void F_DrawBackgroundGeneral(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  BackTarget t;
  if (!BackgroundToDraw(I(a, 0), &t)) return;
  if (t.back)
    t.back->DrawGeneral(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), C(a, 10),
                        C(a, 11), C(a, 12), C(a, 13), F(a, 14));
  else
    t.sprite->DrawGeneral(0, F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
                          C(a, 10), C(a, 11), C(a, 12), C(a, 13), F(a, 14));
}
// Arguments 1 to 4 are passed to both paths in the same order; colour and alpha come from the
// caller.
void BackgroundStretched(RValue* a, uint32_t colour, float alpha) {
  BackTarget t;
  if (!BackgroundToDraw(I(a, 0), &t)) return;
  if (t.back) t.back->DrawStretched(F(a, 1), F(a, 2), F(a, 3), F(a, 4), colour, alpha);
  else t.sprite->DrawStretched(0, F(a, 1), F(a, 2), F(a, 3), F(a, 4), colour, alpha);
}
void F_DrawBackgroundStretched(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  BackgroundStretched(a, kWhite, CurrentAlpha());
}
void F_DrawBackgroundStretchedExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  BackgroundStretched(a, C(a, 5), F(a, 6));
}
void BackgroundTiled(RValue* a, float xscale, float yscale, uint32_t colour, float alpha) {
  BackTarget t;
  // The background is checked before the room, so a missing background still reports an error even
  // when no room is current.
  if (!BackgroundToDraw(I(a, 0), &t)) return;
  float w = 0, h = 0;
  // With no current room the draw is skipped without an error.
  if (!RoomArea(&w, &h)) return;
  if (t.back) t.back->DrawTiled(F(a, 1), F(a, 2), xscale, yscale, true, true, 0, 0, w, h, colour, alpha);
  else t.sprite->DrawTiled(0, F(a, 1), F(a, 2), xscale, yscale, true, true, 0, 0, w, h, colour, alpha);
}
void F_DrawBackgroundTiled(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  BackgroundTiled(a, 1, 1, kWhite, CurrentAlpha());
}
void F_DrawBackgroundTiledExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // The ext form reads the scales from arguments 3 and 4, the colour from 5 and the alpha from 6.
  BackgroundTiled(a, F(a, 3), F(a, 4), C(a, 5), F(a, 6));
}

}  // namespace

void Draw_Self(CInstance* inst) {
  // The instance must not be null: its fields are read before any check.
  CSprite* s = SpriteToDraw(inst->sprite_index);
  if (!s) return;
  // The previous draw instance is saved and restored around the draw, so a draw nested inside
  // another one leaves the outer value in place afterwards.
  CInstance* const saved = g_SpriteDrawInstance;
  g_SpriteDrawInstance = inst;
  // Every transform comes from the instance itself, and image_index is rounded down, e.g. 3.9
  // draws frame 3.
  s->DrawExt(TruncToInt32(std::floor(inst->image_index)), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
             inst->image_angle, inst->image_blend, inst->image_alpha);
  g_SpriteDrawInstance = saved;
}

// This is the direct-call core behind both draw_sprite and the compiled fast path, so any change
// reaches both.
void Draw_Sprite(CInstance* self, int32_t sprite, int32_t subimage, float x, float y) {
  const int32_t frame = ResolveFrame(self, subimage);
  CSprite* s = SpriteToDraw(sprite);
  if (s) s->Draw(frame, x, y);
}

void Draw_SpritePart(CInstance* self, int32_t sprite, int32_t subimage, float left, float top, float width,
                     float height, float x, float y) {
  const int32_t frame = ResolveFrame(self, subimage);
  CSprite* s = BitmapSpriteToDraw(sprite, "draw_sprite_part");
  // The part is drawn at a scale of 1, in kWhite and at the current draw alpha.
  if (s) s->DrawPart(frame, left, top, width, height, x, y, 1, 1, kWhite, CurrentAlpha());
}

void Draw_SpriteExt(CInstance* self, int32_t sprite, int32_t subimage, float x, float y, float xscale, float yscale,
                    float angle, int32_t colour, float alpha) {
  const int32_t frame = ResolveFrame(self, subimage);
  CSprite* s = SpriteToDraw(sprite);
  // The signed colour is passed on with its bits kept, so -1 becomes 0xFFFFFFFF.
  if (s) s->DrawExt(frame, x, y, xscale, yscale, angle, uint32_t(colour), alpha);
}

void Graphic_RegisterSpriteDrawFunctions() {
  // The fast-path cores are set before the table is registered, and compiled draw events call them
  // directly, with no argument array to unpack.
  g_FastPaths.drawSprite = Draw_Sprite;
  g_FastPaths.drawSpriteExt = Draw_SpriteExt;
  g_FastPaths.drawSpritePart = Draw_SpritePart;
  // Most counts equal the number of arguments the function reads, e.g. draw_sprite_general reads
  // a[0] to a[15] for 16; draw_shape_string takes 11 but reads only the first three.
  static const BuiltinSpec kSpriteDraw[] = {
      {"draw_self", F_DrawSelf, 0, 1},
      {"draw_sprite", F_DrawSprite, 4, 1},
      {"draw_sprite_ext", F_DrawSpriteExt, 9, 1},
      {"draw_sprite_pos", F_DrawSpritePos, 11, 1},
      {"draw_sprite_part", F_DrawSpritePart, 8, 1},
      {"draw_sprite_part_ext", F_DrawSpritePartExt, 12, 1},
      {"draw_sprite_general", F_DrawSpriteGeneral, 16, 1},
      {"draw_sprite_stretched", F_DrawSpriteStretched, 6, 1},
      {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, 1},
      {"draw_sprite_tiled", F_DrawSpriteTiled, 4, 1},
      {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, 1},
      {"draw_background", F_DrawBackground, 3, 1},
      {"draw_background_ext", F_DrawBackgroundExt, 8, 1},
      {"draw_background_part", F_DrawBackgroundPart, 7, 1},
      {"draw_background_part_ext", F_DrawBackgroundPartExt, 11, 1},
      {"draw_background_general", F_DrawBackgroundGeneral, 15, 1},
      {"draw_background_stretched", F_DrawBackgroundStretched, 5, 1},
      {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7, 1},
      {"draw_background_tiled", F_DrawBackgroundTiled, 3, 1},
      {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7, 1},
      {"collision_shape", F_CollisionShape, 9, 1},
      {"draw_shape", F_DrawShape, 12, 1},
      {"draw_shape_string", F_DrawShapeString, 11, 1},
  };
  // The table is static, so its entries stay valid after registration.
  Function_RegisterTable(kSpriteDraw);
}
