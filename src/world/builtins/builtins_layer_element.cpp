// The built-ins of background and sprite elements: finding, making,
// changing, reading and destroying them.
#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/value_convert.h"
#include "world/builtins/builtins_layer_internal.h"
#include "world/rooms/room.h"

namespace {

// True only when the target room is the running room. Element creators pass it as the last
// argument of Layer_AddElement, so elements added to another room get false.
bool PrepareNow() { return Layer_GetTargetRoom() == Run_Room; }

// Returns the background data of a background element, or null when the id is unknown or names an
// element of another kind.
LayerBackground* BackgroundOf(int32_t elementId) {
  CLayerElement* e = LayerBuiltin_FindElement(elementId, eLayerElement_Background);
  return e ? static_cast<CLayerBackgroundElement*>(e)->background : nullptr;
}

// A missing or non-sprite element comes back from LayerBuiltin_FindElement as null, and the cast
// keeps it null.
CLayerSpriteElement* SpriteOf(int32_t elementId) {
  return static_cast<CLayerSpriteElement*>(LayerBuiltin_FindElement(elementId, eLayerElement_Sprite));
}

// (layer, element id): 1 when the layer's first element with the id has the kind.
void ExistsInLayer(RValue* result, int32_t argc, RValue* args, const char* name, int32_t kind) {
  // Starts at 0, so a count error or an element of the other kind reads as 0 rather than -1.
  RValue_SetReal(result, 0);
  if (!LayerBuiltin_CheckCount(argc, 2, name)) return;
  CLayer* l = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0]);
  // The layer argument resolves by name or id as in LayerBuiltin_FindLayer, and only that layer is
  // searched for the element id.
  CLayerElement* e = Layer_FindElementInLayer(l, KWGetInt32(args, 1));
  if (e && e->type == kind) RValue_SetReal(result, 1);
}

GG_BUILTIN(F_LayerBackgroundGetId) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 1, "layer_background_get_id")) return;
  CLayer* l = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0]);
  // The element is looked up by the layer's own name, so this finds the background element named
  // after its layer. An unnamed or missing layer leaves -1.
  if (!l || !l->name) return;
  CLayerElement* e = Layer_FindElementByName(l, l->name);
  if (e && e->type == eLayerElement_Background) RValue_SetReal(result, e->id);
}

GG_BUILTIN(F_LayerBackgroundExists) {
  ExistsInLayer(result, argc, args, "layer_background_exists", eLayerElement_Background);
}

GG_BUILTIN(F_LayerBackgroundCreate) {
  RValue_SetReal(result, -1);
  // Needs exactly (layer, sprite). The sprite index is stored in the new background without any
  // check here.
  if (!LayerBuiltin_CheckCount(argc, 2, "layer_background_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerBuiltin_FindLayer(room, &args[0]);
  if (!l) {
    err_csol->Output("layer_background_create() - could not find specified layer in current room");
    return;
  }
  // A new background starts visible, at scale 1 on both axes, with alpha 1 and image speed 1.
  // Every blend bit is set, which is the same value the blend setter stores for -1. Fields not set
  // here keep their constructed values.
  auto* e = new CLayerBackgroundElement();
  LayerBackground* b = e->background = new LayerBackground();
  b->visible = 1;
  b->sprite = KWGetInt32(args, 1);
  b->xscale = b->yscale = 1;
  b->blend = 0xFFFFFFFF;
  b->alpha = 1;
  b->imageSpeed = 1;
  // The result is whatever Layer_AddElement returns, converted to a real; PrepareNow decides the
  // last argument.
  RValue_SetReal(result, Layer_AddElement(room, l, e, PrepareNow()));
}

GG_BUILTIN(F_LayerBackgroundDestroy) {
  RValue_SetReal(result, -1);
  // The result stays -1 whether or not anything was removed. The shared removal checks no kind, so
  // any element the id names goes, and a dynamic layer this leaves empty goes with it.
  if (LayerBuiltin_CheckCount(argc, 1, "layer_background_destroy")) LayerBuiltin_DestroyElement(KWGetInt32(args, 0));
}

GG_BUILTIN(F_LayerSpriteGetId) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 2, "layer_sprite_get_id")) return;
  CLayer* l = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0]);
  const char* name = KWGetString(args, 1);
  // A null name string is looked up as the empty name; only a sprite element with that name sets
  // the result to its id.
  CLayerElement* e = Layer_FindElementByName(l, name ? name : "");
  if (e && e->type == eLayerElement_Sprite) RValue_SetReal(result, e->id);
}

GG_BUILTIN(F_LayerSpriteExists) {
  ExistsInLayer(result, argc, args, "layer_sprite_exists", eLayerElement_Sprite);
}

GG_BUILTIN(F_LayerSpriteCreate) {
  RValue_SetReal(result, -1);
  // Takes (layer, x, y, sprite) and sets only position and sprite. Scale, angle, blend, alpha and
  // the image fields keep whatever the CLayerSpriteElement constructor gives, unlike the
  // background creator's explicit defaults.
  if (!LayerBuiltin_CheckCount(argc, 4, "layer_sprite_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerBuiltin_FindLayer(room, &args[0]);
  if (!l) {
    err_csol->Output("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  auto* s = new CLayerSpriteElement();
  s->x = KWGetFloat(args, 1);
  s->y = KWGetFloat(args, 2);
  s->sprite = KWGetInt32(args, 3);
  // Added with the same PrepareNow choice as backgrounds; the result is the value Layer_AddElement
  // returns.
  RValue_SetReal(result, Layer_AddElement(room, l, s, PrepareNow()));
}

GG_BUILTIN(F_LayerSpriteDestroy) {
  RValue_SetReal(result, -1);
  if (LayerBuiltin_CheckCount(argc, 1, "layer_sprite_destroy")) LayerBuiltin_DestroyElement(KWGetInt32(args, 0));
}

// Setters: (element id, value), result -1; a missing element or another
// kind changes nothing.
#define GG_BACKGROUND_SET(fn, name, statement)                                    \
  GG_BUILTIN(fn) {                                                          \
    RValue_SetReal(result, -1);                                                   \
    if (!LayerBuiltin_CheckCount(argc, 2, name)) return;                          \
    if (LayerBackground* b = BackgroundOf(KWGetInt32(args, 0))) statement;        \
  }
// Same shape as the background setter but goes through SpriteOf, so a background element id passed
// here is ignored.
#define GG_SPRITE_SET(fn, name, statement)                                        \
  GG_BUILTIN(fn) {                                                          \
    RValue_SetReal(result, -1);                                                   \
    if (!LayerBuiltin_CheckCount(argc, 2, name)) return;                          \
    if (CLayerSpriteElement* s = SpriteOf(KWGetInt32(args, 0))) statement;        \
  }
// Getters: -1 after a count error, else the default until the field is read.
#define GG_BACKGROUND_GET(fn, name, init, value)                                  \
  GG_BUILTIN(fn) {                                                          \
    RValue_SetReal(result, -1);                                                   \
    if (!LayerBuiltin_CheckCount(argc, 1, name)) return;                          \
    RValue_SetReal(result, init);                                                 \
    if (LayerBackground* b = BackgroundOf(KWGetInt32(args, 0))) RValue_SetReal(result, value); \
  }
// The init value depends on the getter: layer_sprite_get_xscale falls back to 1,
// layer_sprite_get_sprite to -1 and layer_sprite_get_x to 0, each returned for an unknown or
// wrong-kind id.
#define GG_SPRITE_GET(fn, name, init, value)                                      \
  GG_BUILTIN(fn) {                                                          \
    RValue_SetReal(result, -1);                                                   \
    if (!LayerBuiltin_CheckCount(argc, 1, name)) return;                          \
    RValue_SetReal(result, init);                                                 \
    if (CLayerSpriteElement* s = SpriteOf(KWGetInt32(args, 0))) RValue_SetReal(result, value); \
  }

// Blend passes through int32 into uint32, so -1 is stored as 0xFFFFFFFF. The background blend
// getter converts back through int32, so that value reads as -1 again. The boolean setters store
// KWGetBool's result directly, and the matching getters report it as 1 or 0.
GG_BACKGROUND_SET(F_LayerBackgroundVisible, "layer_background_visible", b->visible = KWGetBool(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundHTiled, "layer_background_htiled", b->htiled = KWGetBool(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundVTiled, "layer_background_vtiled", b->vtiled = KWGetBool(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundStretch, "layer_background_stretch", b->stretch = KWGetBool(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundXScale, "layer_background_xscale", b->xscale = KWGetFloat(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundYScale, "layer_background_yscale", b->yscale = KWGetFloat(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundBlend, "layer_background_blend", b->blend = uint32_t(KWGetInt32(args, 1)))
GG_BACKGROUND_SET(F_LayerBackgroundAlpha, "layer_background_alpha", b->alpha = KWGetFloat(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundIndex, "layer_background_index", b->imageIndex = KWGetFloat(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundSpeed, "layer_background_speed", b->imageSpeed = KWGetFloat(args, 1))
GG_BACKGROUND_SET(F_LayerBackgroundSprite, "layer_background_sprite", b->sprite = KWGetInt32(args, 1))
GG_SPRITE_SET(F_LayerSpriteChange, "layer_sprite_change", s->sprite = KWGetInt32(args, 1))
GG_SPRITE_SET(F_LayerSpriteIndex, "layer_sprite_index", s->imageIndex = KWGetFloat(args, 1))
GG_SPRITE_SET(F_LayerSpriteSpeed, "layer_sprite_speed", s->imageSpeed = KWGetFloat(args, 1))
GG_SPRITE_SET(F_LayerSpriteXScale, "layer_sprite_xscale", s->xscale = KWGetFloat(args, 1))
GG_SPRITE_SET(F_LayerSpriteYScale, "layer_sprite_yscale", s->yscale = KWGetFloat(args, 1))
GG_SPRITE_SET(F_LayerSpriteAngle, "layer_sprite_angle", s->angle = KWGetFloat(args, 1))
GG_SPRITE_SET(F_LayerSpriteBlend, "layer_sprite_blend", s->blend = uint32_t(KWGetInt32(args, 1)))
GG_SPRITE_SET(F_LayerSpriteAlpha, "layer_sprite_alpha", s->alpha = KWGetFloat(args, 1))
GG_SPRITE_SET(F_LayerSpriteX, "layer_sprite_x", s->x = KWGetFloat(args, 1))
GG_SPRITE_SET(F_LayerSpriteY, "layer_sprite_y", s->y = KWGetFloat(args, 1))

GG_BACKGROUND_GET(F_LayerBackgroundGetVisible, "layer_background_get_visible", 1, b->visible ? 1 : 0)
GG_BACKGROUND_GET(F_LayerBackgroundGetSprite, "layer_background_get_sprite", -1, b->sprite)
GG_BACKGROUND_GET(F_LayerBackgroundGetHTiled, "layer_background_get_htiled", 0, b->htiled ? 1 : 0)
GG_BACKGROUND_GET(F_LayerBackgroundGetVTiled, "layer_background_get_vtiled", 0, b->vtiled ? 1 : 0)
GG_BACKGROUND_GET(F_LayerBackgroundGetStretch, "layer_background_get_stretch", 0, b->stretch ? 1 : 0)
GG_BACKGROUND_GET(F_LayerBackgroundGetXScale, "layer_background_get_xscale", 1, b->xscale)
GG_BACKGROUND_GET(F_LayerBackgroundGetYScale, "layer_background_get_yscale", 1, b->yscale)
GG_BACKGROUND_GET(F_LayerBackgroundGetBlend, "layer_background_get_blend", 0, double(int32_t(b->blend)))
GG_BACKGROUND_GET(F_LayerBackgroundGetAlpha, "layer_background_get_alpha", 0, b->alpha)
GG_BACKGROUND_GET(F_LayerBackgroundGetIndex, "layer_background_get_index", -1, b->imageIndex)
GG_BACKGROUND_GET(F_LayerBackgroundGetSpeed, "layer_background_get_speed", 0, b->imageSpeed)
GG_SPRITE_GET(F_LayerSpriteGetSprite, "layer_sprite_get_sprite", -1, s->sprite)
GG_SPRITE_GET(F_LayerSpriteGetIndex, "layer_sprite_get_index", -1, s->imageIndex)
GG_SPRITE_GET(F_LayerSpriteGetSpeed, "layer_sprite_get_speed", 0, s->imageSpeed)
GG_SPRITE_GET(F_LayerSpriteGetXScale, "layer_sprite_get_xscale", 1, s->xscale)
GG_SPRITE_GET(F_LayerSpriteGetYScale, "layer_sprite_get_yscale", 1, s->yscale)
GG_SPRITE_GET(F_LayerSpriteGetAngle, "layer_sprite_get_angle", 0, s->angle)
GG_SPRITE_GET(F_LayerSpriteGetBlend, "layer_sprite_get_blend", 0, double(s->blend))
GG_SPRITE_GET(F_LayerSpriteGetAlpha, "layer_sprite_get_alpha", 0, s->alpha)
GG_SPRITE_GET(F_LayerSpriteGetX, "layer_sprite_get_x", 0, s->x)
GG_SPRITE_GET(F_LayerSpriteGetY, "layer_sprite_get_y", 0, s->y)

#undef GG_BACKGROUND_SET
#undef GG_SPRITE_SET
#undef GG_BACKGROUND_GET
#undef GG_SPRITE_GET

}  // namespace

void Layer_RegisterElementFunctions() {
  // Both layer_background_change and layer_background_sprite are bound to F_LayerBackgroundSprite,
  // so the two names behave the same.
  static const BuiltinSpec kElements[] = {
      {"layer_background_get_id", F_LayerBackgroundGetId, 1, 1},
      {"layer_background_exists", F_LayerBackgroundExists, 2, 1},
      {"layer_background_create", F_LayerBackgroundCreate, 2, 1},
      {"layer_background_destroy", F_LayerBackgroundDestroy, 1, 1},
      {"layer_background_visible", F_LayerBackgroundVisible, 2, 1},
      {"layer_background_change", F_LayerBackgroundSprite, 2, 1},
      {"layer_background_sprite", F_LayerBackgroundSprite, 2, 1},
      {"layer_background_htiled", F_LayerBackgroundHTiled, 2, 1},
      {"layer_background_vtiled", F_LayerBackgroundVTiled, 2, 1},
      {"layer_background_stretch", F_LayerBackgroundStretch, 2, 1},
      {"layer_background_xscale", F_LayerBackgroundXScale, 2, 1},
      {"layer_background_yscale", F_LayerBackgroundYScale, 2, 1},
      {"layer_background_blend", F_LayerBackgroundBlend, 2, 1},
      {"layer_background_alpha", F_LayerBackgroundAlpha, 2, 1},
      {"layer_background_index", F_LayerBackgroundIndex, 2, 1},
      {"layer_background_speed", F_LayerBackgroundSpeed, 2, 1},
      {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1, 1},
      {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1, 1},
      {"layer_background_get_htiled", F_LayerBackgroundGetHTiled, 1, 1},
      {"layer_background_get_vtiled", F_LayerBackgroundGetVTiled, 1, 1},
      {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1, 1},
      {"layer_background_get_xscale", F_LayerBackgroundGetXScale, 1, 1},
      {"layer_background_get_yscale", F_LayerBackgroundGetYScale, 1, 1},
      {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1, 1},
      {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1, 1},
      {"layer_background_get_index", F_LayerBackgroundGetIndex, 1, 1},
      {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1, 1},
      {"layer_sprite_get_id", F_LayerSpriteGetId, 2, 1},
      {"layer_sprite_exists", F_LayerSpriteExists, 2, 1},
      {"layer_sprite_create", F_LayerSpriteCreate, 4, 1},
      {"layer_sprite_destroy", F_LayerSpriteDestroy, 1, 1},
      {"layer_sprite_change", F_LayerSpriteChange, 2, 1},
      {"layer_sprite_index", F_LayerSpriteIndex, 2, 1},
      {"layer_sprite_speed", F_LayerSpriteSpeed, 2, 1},
      {"layer_sprite_xscale", F_LayerSpriteXScale, 2, 1},
      {"layer_sprite_yscale", F_LayerSpriteYScale, 2, 1},
      {"layer_sprite_angle", F_LayerSpriteAngle, 2, 1},
      {"layer_sprite_blend", F_LayerSpriteBlend, 2, 1},
      {"layer_sprite_alpha", F_LayerSpriteAlpha, 2, 1},
      {"layer_sprite_x", F_LayerSpriteX, 2, 1},
      {"layer_sprite_y", F_LayerSpriteY, 2, 1},
      {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1, 1},
      {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1, 1},
      {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1, 1},
      {"layer_sprite_get_xscale", F_LayerSpriteGetXScale, 1, 1},
      {"layer_sprite_get_yscale", F_LayerSpriteGetYScale, 1, 1},
      {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1, 1},
      {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1, 1},
      {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1, 1},
      {"layer_sprite_get_x", F_LayerSpriteGetX, 1, 1},
      {"layer_sprite_get_y", F_LayerSpriteGetY, 1, 1},
  };
  // Called from InitLayerFunctions right after the main layer table is registered.
  Function_RegisterTable(kElements);
}
