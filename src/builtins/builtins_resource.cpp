// The resource family's sprite and background block: inspection, creation
// from files, grabs and copies, edits, saving and paging, and the stubs kept
// for old games. The
// blocks that need the world (paths, scripts, time lines, objects, rooms)
// are registered after it through the world's hook.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/audio_system.h"
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "builtins/image_download.h"
#include "core/console.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "core/numeric.h"
#include "gfx/background.h"
#include "gfx/bitmap32.h"
#include "gfx/image_decode.h"
#include "gfx/batcher.h"
#include "gfx/readback.h"
#include "gfx/sprite.h"
#include "gfx/tbitmap.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/function_registry.h"
#include "object/object_modes.h"


namespace {

// The sprite named by argument 0, or null when Sprite_Data finds none. The inspection built-ins
// test this pointer for existence.
CSprite* SpriteArg(RValue* args) { return Sprite_Data(KWGetInt32(args, 0)); }
// The same lookup for backgrounds, through Background_Data.
CBackground* BackgroundArg(RValue* args) { return Background_Data(KWGetInt32(args, 0)); }

void F_SpriteExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // 1.0 when argument 0 names a sprite, else 0.0.
  RValue_SetReal(result, SpriteArg(args) ? 1.0 : 0.0);
}

void F_SpriteName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The name goes back through Builtin_ReturnText. Both sprite_name and sprite_get_name are
  // registered to this handler.
  Builtin_ReturnText(result, Sprite_Name(KWGetInt32(args, 0)));
}

// A numeric field of an existing sprite, -1 when it is missing.
template <int32_t (*Field)(const CSprite&)>
void F_SpriteField(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CSprite* sprite = SpriteArg(args);
  // The field is widened to a real; a missing sprite gives -1.
  RValue_SetReal(result, sprite ? double(Field(*sprite)) : -1.0);
}

// Each reader has the int32_t(const CSprite&) shape that F_SpriteField takes as its template
// argument, with one instantiation per getter in the sprite table.
int32_t SprNumber(const CSprite& s) { return s.frameCount; }
int32_t SprWidth(const CSprite& s) { return s.width; }
int32_t SprHeight(const CSprite& s) { return s.height; }
int32_t SprXOrigin(const CSprite& s) { return s.xOrigin; }
int32_t SprYOrigin(const CSprite& s) { return s.yOrigin; }
int32_t SprBBoxMode(const CSprite& s) { return s.bboxMode; }
int32_t SprBBoxLeft(const CSprite& s) { return s.bboxLeft; }
int32_t SprBBoxTop(const CSprite& s) { return s.bboxTop; }
int32_t SprBBoxRight(const CSprite& s) { return s.bboxRight; }
int32_t SprBBoxBottom(const CSprite& s) { return s.bboxBottom; }
// Flag fields come back as 1 or 0 so they fit the same int32_t signature.
int32_t SprTransparent(const CSprite& s) { return s.transparent ? 1 : 0; }
int32_t SprSmooth(const CSprite& s) { return s.smooth ? 1 : 0; }
int32_t SprPreload(const CSprite& s) { return s.preload ? 1 : 0; }
int32_t SprPrecise(const CSprite& s) { return s.precise ? 1 : 0; }

// The new-format playback fields: the result stays -1 for a missing sprite.
void F_SpriteGetSpeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // -1 is set first, so the not-found path returns it.
  RValue_SetReal(result, -1.0);
  const int32_t index = KWGetInt32(args, 0);
  const CSprite* sprite = Sprite_Data(index);
  if (!sprite) {
    // Unlike the field getters, a missing sprite here also writes a line to the error console.
    err_csol->Output("Sprite id %d not found\n", index);
    return;
  }
  // The playback speed is returned as stored.
  RValue_SetReal(result, sprite->playbackSpeed);
}

void F_SpriteGetSpeedType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  const int32_t index = KWGetInt32(args, 0);
  const CSprite* sprite = Sprite_Data(index);
  if (!sprite) {
    err_csol->Output("Sprite id %d not found\n", index);
    return;
  }
  // The speed type is returned the same way, with -1 for a missing sprite.
  RValue_SetReal(result, sprite->speedType);
}

void F_SpriteSetSpeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // All three arguments are converted before the sprite is looked up.
  const int32_t index = KWGetInt32(args, 0);
  const float speed = KWGetFloat(args, 1);
  const int32_t type = KWGetInt32(args, 2);
  CSprite* sprite = Sprite_Data(index);
  if (!sprite) {
    err_csol->Output("Sprite id %d not found\n", index);
    return;
  }
  // Speed and type are stored as given, with no range check here, and instances are not refreshed.
  sprite->playbackSpeed = speed;
  sprite->speedType = type;
}

// A fixed 0 for texture-page lookups and cache sizes, which do nothing here.
void F_Zero(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, 0.0); }

// -1 plus a console line with no newline. Used for the built-ins that add or replace from another
// asset.
void F_Unsupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, -1.0);
  err_csol->Output("unsupported function");
}

// Lets the world update the instances that use the sprite, and does nothing until the hook is
// installed. It is called after origin, bounding box, precise and replace changes, but not after
// merge, alpha or collision-mask changes.
void RefreshInstances(int32_t sprite) {
  if (g_BuiltinWorldHooks.spriteRefreshInstances) g_BuiltinWorldHooks.spriteRefreshInstances(sprite);
}

// sprite_add: (name, frames, remove background, smooth, x origin, y origin),
// or the older eight-argument form with precise first and preload after smooth.
void F_SpriteAdd(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1.0);
  const char* name = KWGetString(args, 0);
  const int32_t frames = KWGetInt32(args, 1);
  // Eight or more arguments select the long form. With 6 arguments, at = 2: remove background is
  // argument 2, smooth 3, origins 4 and 5. With 8: precise 2, remove background 3, smooth 4,
  // preload 5, origins 6 and 7.
  const bool full = argc >= 8;
  const int32_t at = full ? 3 : 2;
  // Switches are reals compared with 0, so 0.5 is on and -1 is off. Precise and preload are off in
  // the short form.
  const bool precise = full && KWGetReal(args, 2) > 0.0;
  const bool removeBackground = KWGetReal(args, at) > 0.0;
  const bool smooth = KWGetReal(args, at + 1) > 0.0;
  const bool preload = full && KWGetReal(args, 5) > 0.0;
  const int32_t xorigin = KWGetInt32(args, full ? 6 : 4), yorigin = KWGetInt32(args, full ? 7 : 5);
  // The result is Sprite_Add's answer, so the -1 above is always replaced.
  RValue_SetReal(result, Sprite_Add(name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin));
}

// sprite_replace: (index, name, frames, remove background, smooth, x origin,
// y origin), precise and preload on; nine arguments add precise after the
// frame count and preload before the origin.
void F_SpriteReplace(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, -1.0);
  const int32_t index = KWGetInt32(args, 0);
  const char* name = KWGetString(args, 1);
  const int32_t frames = KWGetInt32(args, 2);
  // Nine or more arguments select the long form. With 7: remove background is argument 3, smooth
  // 4, origins 5 and 6. With 9: precise 3, remove background 4, smooth 5, preload 6, origins 7 and
  // 8.
  const bool full = argc >= 9;
  const int32_t at = full ? 4 : 3;
  // In the short form precise and preload are forced on, whereas sprite_add's short form leaves
  // them off.
  const bool precise = !full || KWGetReal(args, 3) > 0.0;
  const bool removeBackground = KWGetReal(args, at) > 0.0;
  const bool smooth = KWGetReal(args, at + 1) > 0.0;
  const bool preload = !full || KWGetReal(args, 6) > 0.0;
  const int32_t xorigin = KWGetInt32(args, full ? 7 : 5), yorigin = KWGetInt32(args, full ? 8 : 6);
  // A missing index returns -1, which keeps it apart from a failed replace, which returns 0.
  if (!Sprite_Exists(index)) return;
  const bool ok = Sprite_Replace(index, name, frames, precise, removeBackground, smooth, preload, xorigin, yorigin);
  // Instances are refreshed only after a successful replace.
  if (ok) RefreshInstances(index);
  RValue_SetReal(result, ok ? 1.0 : 0.0);
}

// ---- grabs, copies and merges ----

// The grab's rectangle and flags; the 800-era argument lists first, then the
// older long forms that pass every flag.
struct GrabRequest {
  // Defaults used by the short form: precise and preload on, transparent off.
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool precise = true, transparent = false, smooth = false, preload = true;
  int32_t xorigin = 0, yorigin = 0;
  // Set only by the short form (as the opposite of transparent) and by the eleven-argument surface
  // form.
  bool keepAlpha = false;
};

// Reads x, y, width, height at `at`, then the flags and the origin: the
// short form (remove background, smooth, x origin, y origin) or, with
// `longForm`, (precise, transparent, smooth, preload, x origin, y origin).
GrabRequest ReadGrab(RValue* args, int32_t at, bool longForm) {
  GrabRequest g;
  // `at` is 0 for the screen and 1 for the surface, whose argument 0 is the surface id.
  g.x = KWGetInt32(args, at);
  g.y = KWGetInt32(args, at + 1);
  g.width = KWGetInt32(args, at + 2);
  g.height = KWGetInt32(args, at + 3);
  // Long form with at = 0: flags at 4 to 7, origins at 8 and 9. Short form: remove background 4,
  // smooth 5, origins 6 and 7.
  if (longForm) {
    g.precise = KWGetBool(args, at + 4);
    g.transparent = KWGetBool(args, at + 5);
    g.smooth = KWGetBool(args, at + 6);
    g.preload = KWGetBool(args, at + 7);
    g.xorigin = KWGetInt32(args, at + 8);
    g.yorigin = KWGetInt32(args, at + 9);
  } else {
    g.transparent = KWGetBool(args, at + 4);
    g.smooth = KWGetBool(args, at + 5);
    g.xorigin = KWGetInt32(args, at + 6);
    g.yorigin = KWGetInt32(args, at + 7);
    // The grabbed alpha is kept exactly when the background is not removed.
    g.keepAlpha = !g.transparent;
  }
  return g;
}

// A new sprite slot filled from the grabbed bitmap (left empty when nothing
// could be grabbed); the bitmap is released.
int32_t SpriteFromGrab(TBitmap* bitmap, const GrabRequest& g) {
  // The slot is made before the bitmap is checked, so a failed grab still returns the index of a
  // new, empty sprite.
  const int32_t index = Sprite_AddNew();
  if (!bitmap) return index;
  if (CSprite* sprite = Sprite_Data(index))
    sprite->CreateFromBitmap(bitmap, g.precise, g.transparent, g.smooth, g.preload, g.xorigin, g.yorigin, g.keepAlpha);
  // This function owns the bitmap and deletes it whether or not the sprite was found, so callers
  // must not touch it afterward.
  delete bitmap;
  return index;
}

// sprite_create_from_screen: (x, y, w, h, remove background, smooth, x origin,
// y origin) with precise and preload on, or ten arguments passing every flag
// without keeping the grabbed alpha.
void F_SpriteCreateFromScreen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Ten or more arguments select the long form, which leaves keepAlpha false.
  const GrabRequest g = ReadGrab(args, 0, argc >= 10);
  // The grabbed bitmap is handed to SpriteFromGrab, which frees it.
  RValue_SetReal(result, SpriteFromGrab(GR_Screen_GrabToBitmap(g.x, g.y, g.width, g.height), g));
}

// sprite_create_from_surface: the surface, then as from the screen; the short
// form leaves preload off, the eleven-argument form keeps the grabbed alpha.
void F_SpriteCreateFromSurface(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t surface = KWGetInt32(args, 0);
  // The rectangle and flags start at argument 1, after the surface.
  GrabRequest g = ReadGrab(args, 1, argc >= 11);
  // The eleven-argument form reads preload from its arguments and forces keepAlpha on. The short
  // form turns preload off and keeps alpha when the background is not removed.
  if (argc >= 11) g.keepAlpha = true;
  else g.preload = false;
  RValue_SetReal(result, SpriteFromGrab(GR_Surface_GrabToBitmap(surface, g.x, g.y, g.width, g.height), g));
}

// One frame appended from the grab. The flags after the rectangle are read
// only when the caller passed them.
template <bool Surface>
void F_SpriteAddFromGrab(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  // The rectangle starts at argument 1 for the screen and at argument 2 for the surface.
  const int32_t at = Surface ? 2 : 1;
  const int32_t surface = Surface ? KWGetInt32(args, 1) : -1;
  const int32_t x = KWGetInt32(args, at), y = KWGetInt32(args, at + 1);
  const int32_t width = KWGetInt32(args, at + 2), height = KWGetInt32(args, at + 3);
  // argc > at + 4 means the argument is present. sprite_add_from_screen with 7 arguments has at =
  // 1, so remove background comes from argument 5 and smooth from argument 6. Absent switches are
  // off.
  const bool removeBackground = argc > at + 4 && KWGetReal(args, at + 4) > 0.0;
  const bool smooth = argc > at + 5 && KWGetReal(args, at + 5) > 0.0;
  CSprite* sprite = Sprite_Data(index);
  // A missing sprite returns silently.
  if (!sprite) return;
  // Any kind other than a bitmap sprite is refused with this report.
  if (sprite->kind != kSpriteBitmap) {
    ReportError(Surface ? "sprite_add_from_surface: not supported with vector sprites"
                        : "sprite_add_from_screen: not supported with vector sprites",
                false);
    return;
  }
  TBitmap* bitmap = Surface ? GR_Surface_GrabToBitmap(surface, x, y, width, height)
                            : GR_Screen_GrabToBitmap(x, y, width, height);
  // A failed grab adds no frame and reports nothing.
  if (!bitmap) return;
  // Alpha is kept when the background is not removed, as in ReadGrab's short form.
  sprite->AddFromBitmap(bitmap, removeBackground, smooth, !removeBackground);
  delete bitmap;
}

// The kind checks of assign and merge, destination first; false (after the
// report) when either refuses.
bool BothBitmapSprites(const char* verb, const CSprite& destination, const CSprite& source) {
  // Reports are formatted into 160 bytes, and snprintf cuts longer text.
  char text[160];
  // Vector is checked before skeleton, so a vector sprite on either side decides the report. The
  // destination is named when it has the refused kind, else the source, so two vector sprites name
  // the destination.
  if (destination.kind == kSpriteVector || source.kind == kSpriteVector) {
    std::snprintf(text, sizeof text, "%s: not supported for vector sprites - %s sprite is a vector sprite", verb,
                  destination.kind == kSpriteVector ? "destination" : "source");
    ReportError(text, false);
    return false;
  }
  // Reached only when neither sprite is a vector sprite.
  if (destination.kind == kSpriteSkeleton || source.kind == kSpriteSkeleton) {
    std::snprintf(text, sizeof text,
                  "%s: not supported for skeleton based sprites - %s sprite is a skeleton sprite", verb,
                  destination.kind == kSpriteSkeleton ? "destination" : "source");
    ReportError(text, false);
    return false;
  }
  return true;
}

void F_SpriteDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const CSprite* sprite = Sprite_Data(index);
  // A missing sprite returns -1. The refused kinds below report and set no result.
  if (!sprite) return RValue_SetReal(result, -1.0);
  if (sprite->kind == kSpriteVector) return ReportError("sprite_duplicate: not supported for vector sprites", false);
  if (sprite->kind == kSpriteSkeleton) {
    return ReportError("sprite_duplicate: not supported for skeleton based sprites", false);
  }
  // The new sprite's index is returned.
  RValue_SetReal(result, Sprite_Duplicate(index));
}

void F_SpriteAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t destination = KWGetInt32(args, 0);
  const int32_t source = KWGetInt32(args, 1);
  const CSprite* to = Sprite_Data(destination);
  const CSprite* from = Sprite_Data(source);
  // Both sprites must exist before the kind checks.
  if (!to || !from) return ReportError("Cannot assign to or from non-existing sprite", false);
  if (!BothBitmapSprites("sprite_assign", *to, *from)) return;
  // A refusal from the core is reported as well.
  if (!Sprite_Assign(destination, source)) ReportError("Error assigning a sprite.", false);
}

void F_SpriteMerge(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* to = Sprite_Data(KWGetInt32(args, 0));
  const CSprite* from = Sprite_Data(KWGetInt32(args, 1));
  if (!to || !from) return ReportError("Cannot merge to or from non-existing sprite", false);
  // The merge is refused with the same kind rules as assign.
  if (!BothBitmapSprites("sprite_merge", *to, *from)) return;
  // The source is merged into the destination in place, and instances are not refreshed.
  to->Merge(from);
}

void F_SpriteSetAlphaFromSprite(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CSprite* to = Sprite_Data(KWGetInt32(args, 0));
  const CSprite* from = Sprite_Data(KWGetInt32(args, 1));
  // A missing sprite on either side returns silently.
  if (!to || !from) return;
  // The destination is checked before the source, so only the first refusal is reported.
  if (to->kind != kSpriteBitmap) {
    return ReportError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite", false);
  }
  if (from->kind != kSpriteBitmap) {
    return ReportError(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite",
        false);
  }
  to->SetAlphaFromSprite(from);
}

void F_SpriteDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // -1 answers a missing sprite; otherwise Sprite_Delete's success gives 1 or 0.
  RValue_SetReal(result, -1.0);
  const int32_t index = KWGetInt32(args, 0);
  if (!Sprite_Exists(index)) return;
  RValue_SetReal(result, Sprite_Delete(index) ? 1.0 : 0.0);
}

void F_SpriteSetOffset(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const int32_t x = KWGetInt32(args, 1);
  const int32_t y = KWGetInt32(args, 2);
  CSprite* sprite = Sprite_Data(index);
  if (!sprite) return;
  // The origin is written directly, then instances are refreshed.
  sprite->xOrigin = x;
  sprite->yOrigin = y;
  RefreshInstances(index);
}

void F_SpriteSetBBoxMode(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const int32_t mode = KWGetInt32(args, 1);
  CSprite* sprite = Sprite_Data(index);
  if (!sprite) return;
  // The mode goes to SetBBoxMode unchecked, followed by a refresh.
  sprite->SetBBoxMode(mode);
  RefreshInstances(index);
}

void F_SpriteSetBBox(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  // Arguments 1 to 4 in order become box[0] to box[3].
  const int32_t box[4] = {KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3), KWGetInt32(args, 4)};
  CSprite* sprite = Sprite_Data(index);
  if (!sprite) return;
  sprite->SetBBox(box);
  RefreshInstances(index);
}

void F_SpriteSetPrecise(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  // Read as a real above 0.
  const bool precise = KWGetReal(args, 1) > 0.0;
  CSprite* sprite = Sprite_Data(index);
  if (!sprite) return;
  // Only turning precise on for a vector sprite with no masks, made or stored, is refused. Turning
  // it off, or any change on a bitmap sprite, goes through.
  if (sprite->kind == kSpriteVector && precise && sprite->maskCount == 0 && sprite->storedMaskCount == 0) {
    ReportError("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                false);
    return;
  }
  sprite->SetPrecise(precise);
  RefreshInstances(index);
}

void F_SpriteCollisionMask(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const bool separate = KWGetReal(args, 1) > 0.0;
  const int32_t mode = KWGetInt32(args, 2);
  const int32_t box[4] = {KWGetInt32(args, 3), KWGetInt32(args, 4), KWGetInt32(args, 5), KWGetInt32(args, 6)};
  const int32_t kind = KWGetInt32(args, 7);
  const int32_t tolerance = KWGetInt32(args, 8);
  CSprite* sprite = Sprite_Data(index);
  // A missing sprite or one with no frames returns silently, after all nine arguments have been
  // converted.
  if (!sprite || sprite->frameCount <= 0) return;
  if (sprite->kind != kSpriteBitmap) {
    ReportError("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  // Precise is switched on before the mask is rebuilt, whatever its earlier value.
  sprite->precise = 1;
  sprite->SetCollisionMask(separate, mode, box, kind, tolerance);
}

// ---- saving ----

// Copies a bitmap into an RGBA byte image of width x height at column x0;
// cells the bitmap does not cover stay as they were.
void PutRGBA(const CBitmap32& bitmap, uint8_t* out, int32_t width, int32_t height, int32_t x0, int32_t rowWidth) {
  // The copy is clipped to the smaller of the requested size and the bitmap's own, so a smaller
  // bitmap leaves the remaining cells as they were.
  const int32_t w = std::min(width, bitmap.GetWidth());
  const int32_t h = std::min(height, bitmap.GetHeight());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = bitmap.Pixel(x, y);
      // rowWidth counts pixels in a whole output row. Three 32-wide frames give rowWidth 96, and
      // frame 2's pixel (5, 1) lands at byte (1*96 + 64 + 5) * 4 = 660.
      uint8_t* q = out + (size_t(y) * size_t(rowWidth) + size_t(x0 + x)) * 4;
      // Bits 16-23 go to byte 0, 8-15 to byte 1, 0-7 to byte 2 and 24-31 to byte 3. A pixel packed
      // as alpha, red, green, blue therefore comes out as red, green, blue, alpha.
      q[0] = uint8_t(p >> 16);
      q[1] = uint8_t(p >> 8);
      q[2] = uint8_t(p);
      q[3] = uint8_t(p >> 24);
    }
  }
}

// The image of one frame, sized as the sprite, written as a PNG.
bool WriteFrames(const CSprite& sprite, int32_t first, int32_t count, const char* name) {
  const int32_t width = sprite.width, height = sprite.height;
  // Returns false and writes nothing for an empty sprite or a count of zero.
  if (width <= 0 || height <= 0 || count <= 0) return false;
  // The image is width * count pixels wide, so three 32x16 frames need 96 * 16 * 4 = 6144 bytes.
  std::vector<uint8_t> rgba(size_t(width) * size_t(count) * size_t(height) * 4, 0);
  // A strip starts opaque black; one frame starts clear.
  if (count > 1)
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0xFF;
  // Frame i goes at column i * width. Callers must first pass each frame through HasFrameBitmap,
  // because this loop dereferences the bitmap directly.
  for (int32_t i = 0; i < count; ++i)
    PutRGBA(*sprite.frameBitmaps[first + i], rgba.data(), width, height, i * width, width * count);
  // The PNG writer's result is returned, and both callers ignore it.
  return write_png_file(name, rgba.data(), width * count, height);
}

bool HasFrameBitmap(const CSprite& sprite, int32_t frame) {
  // The frame must be below both frameCount and frameBitmapCount, and its bitmap must exist and be
  // marked valid.
  return frame >= 0 && frame < sprite.frameCount && frame < sprite.frameBitmapCount && sprite.frameBitmaps &&
         sprite.frameBitmaps[frame] && sprite.frameBitmaps[frame]->valid;
}

void F_SpriteSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const int32_t frame = KWGetInt32(args, 1);
  const char* name = KWGetString(args, 2);
  const CSprite* sprite = Sprite_Data(index);
  // A missing sprite returns silently.
  if (!sprite) return;
  if (sprite->kind != kSpriteBitmap) {
    ReportError("sprite_save: not supported for vector sprites", false);
    return;
  }
  // Checked after the kind, so a non-bitmap sprite gets the kind report instead.
  if (!HasFrameBitmap(*sprite, frame)) {
    err_csol->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  // One frame, written at the sprite's size.
  WriteFrames(*sprite, frame, 1, name);
}

void F_SpriteSaveStrip(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const char* name = KWGetString(args, 1);
  const CSprite* sprite = Sprite_Data(index);
  // A missing sprite or a null name returns silently.
  if (!sprite || !name) return;
  if (sprite->kind != kSpriteBitmap) {
    ReportError("sprite_save_strip: not supported for vector sprites", false);
    return;
  }
  if (sprite->frameCount <= 0) return;
  // Every frame is checked before anything is written, so one missing bitmap means no file at all.
  for (int32_t i = 0; i < sprite->frameCount; ++i) {
    if (!HasFrameBitmap(*sprite, i)) {
      err_csol->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
  }
  WriteFrames(*sprite, 0, sprite->frameCount, name);
}

void F_BackgroundSave(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const char* name = KWGetString(args, 1);
  const CBackground* background = Background_Data(index);
  // A null name gets the same report as a missing background.
  if (!background || !name) {
    ReportError("Trying to save non-existing background bitmap.", false);
    return;
  }
  if (!background->bitmap || !background->bitmap->valid) {
    err_csol->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  const int32_t width = background->GetWidth(), height = background->GetHeight();
  if (width <= 0 || height <= 0) return;
  // A single image: the row width equals width and, unlike a strip, the buffer starts fully
  // transparent.
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
  PutRGBA(*background->bitmap, rgba.data(), width, height, 0, width);
  write_png_file(name, rgba.data(), width, height);
}

// ---- texture paging ----

// The native texture behind a texture value (an own texture id or a page
// entry handle, which leads to its page's texture); null for none.
NativeTexture* TextureOfValue(int32_t value) {
  // Values at or above kTexturePageHandleBase are page-entry handles, whose entry leads to its
  // page's texture. Lower non-negative values are texture ids, and negative values give null.
  if (value >= kTexturePageHandleBase) {
    const TexturePageEntry* entry = TexturePage_FromValue(value);
    return entry ? Texture_Get(entry->tpage) : nullptr;
  }
  return value >= 0 ? Texture_Get(value) : nullptr;
}

void PageTexture(int32_t value, bool flush) {
  if (NativeTexture* texture = TextureOfValue(value)) {
    // Only one of flush or prefetch runs, and a value with no texture does nothing.
    if (flush) NativeTexture_Flush(texture);
    else NativeTexture_Prefetch(texture);
  }
}

// 0 done or not found, -1 for a sprite that has no bitmap frames.
int32_t PageSprite(const char* caller, int32_t index, bool flush) {
  CSprite* sprite = Sprite_Data(index);
  if (!sprite) {
    err_csol->Output("%s: Sprite id %d not found\n", caller, index);
    // Not found counts as done (0) after the console line, so a _multi call keeps going.
    return 0;
  }
  if (sprite->kind != kSpriteBitmap) {
    err_csol->Output("%s: not supported for vector sprites (sprite id %d)\n", caller, index);
    // -1 marks a non-bitmap sprite, which ends a _multi call.
    return -1;
  }
  // Each frame's texture value is paged in turn.
  for (int32_t frame = 0; frame < sprite->frameCount; ++frame) PageTexture(sprite->GetTexture(frame), flush);
  return 0;
}

int32_t PageBackground(const char* caller, int32_t index, bool flush) {
  const CBackground* background = Background_Data(index);
  if (!background) {
    err_csol->Output("%s: Background id %d not found\n", caller, index);
    // A missing background also returns 0, so backgrounds have no failure result.
    return 0;
  }
  PageTexture(background->GetTexture(), flush);
  return 0;
}

template <bool Flush>
void F_SpritePage(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  const int32_t index = KWGetInt32(args, 0);
  const char* caller = Flush ? "sprite_flush" : "sprite_prefetch";
  // GraphicsFlush runs only when flushing an existing bitmap sprite, and before its textures are
  // flushed.
  if (Flush && Sprite_Data(index) && Sprite_Data(index)->kind == kSpriteBitmap) GraphicsFlush();
  // Replaces the -1 with PageSprite's 0 or -1.
  RValue_SetReal(result, PageSprite(caller, index, Flush));
}

template <bool Flush>
void F_BackgroundPage(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  const int32_t index = KWGetInt32(args, 0);
  // When flushing an existing background, GraphicsFlush runs first.
  if (Flush && Background_Data(index)) GraphicsFlush();
  RValue_SetReal(result, PageBackground(Flush ? "background_flush" : "background_prefetch", index, Flush));
}

// The _multi forms: one row of indexes; entries of another kind or naming
// no asset are skipped with a line, a sprite without bitmaps ends the call.
template <bool Sprites, bool Flush>
void F_PageMulti(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // -1 stays for a bad array or a non-bitmap sprite; a list run to its end gives 0.
  RValue_SetReal(result, -1.0);
  const char* caller = Sprites ? (Flush ? "sprite_flush_multi" : "sprite_prefetch_multi")
                               : (Flush ? "background_flush_multi" : "background_prefetch_multi");
  // Argument 0 must be an array value with storage.
  if (RValue_Kind(&args[0]) != VALUE_ARRAY || !args[0].pRefArray) {
    err_csol->Output("%s: parameter should be array of sprite indices\n", caller);
    return;
  }
  const RefArray* array = args[0].pRefArray;
  // Exactly one row is accepted, so a two-row array is refused.
  if (array->rowCount != 1 || !array->rows) {
    err_csol->Output("%s: array parameter invalid\n", caller);
    return;
  }
  // The flush happens once for the whole list, before any entry.
  if (Flush) GraphicsFlush();
  const ArrayRow& row = array->rows[0];
  for (int32_t i = 0; i < row.length; ++i) {
    const RValue& item = row.items[i];
    // Non-real entries are skipped after a line naming their position: [3, "a", 7] pages 3 and 7
    // and reports entry 1.
    if (RValue_Kind(&item) != VALUE_REAL) {
      err_csol->Output("%s: array entry %d has wrong type\n", caller, i);
      continue;
    }
    // Each real entry is converted with TruncToInt32 into an index.
    const int32_t index = TruncToInt32(item.val);
    if (Sprites) {
      // A non-bitmap sprite stops the list with -1. A missing sprite was only reported, and the
      // loop goes on.
      if (PageSprite(caller, index, Flush) < 0) return;
    } else {
      // PageBackground gives 0 for every entry, so background lists always run to the end.
      PageBackground(caller, index, Flush);
    }
  }
  RValue_SetReal(result, 0.0);
}

void F_BackgroundExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, BackgroundArg(args) ? 1.0 : 0.0);
}

void F_BackgroundName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, Background_Name(KWGetInt32(args, 0)));
}

template <int32_t (*Field)(const CBackground&)>
void F_BackgroundField(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CBackground* background = BackgroundArg(args);
  // A missing background gives -1.
  RValue_SetReal(result, background ? double(Field(*background)) : -1.0);
}

// Readers passed to F_BackgroundField. Flags come back as 1 or 0 to share the int32_t signature.
int32_t BackWidth(const CBackground& b) { return b.GetWidth(); }
int32_t BackHeight(const CBackground& b) { return b.GetHeight(); }
int32_t BackTransparent(const CBackground& b) { return b.GetTransparent() ? 1 : 0; }
int32_t BackSmooth(const CBackground& b) { return b.GetSmooth() ? 1 : 0; }
int32_t BackPreload(const CBackground& b) { return b.GetPreload() ? 1 : 0; }

void F_BackgroundSetAlphaFromBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CBackground* destination = Background_Data(KWGetInt32(args, 0));
  const CBackground* source = Background_Data(KWGetInt32(args, 1));
  // Nothing happens unless both backgrounds exist.
  if (destination && source) destination->SetAlphaFromBackground(source);
}

// Preload is on unless a trailing argument at `preloadArg` says otherwise.
bool PreloadArg(int32_t argc, RValue* args, int32_t preloadArg) {
  // argc > preloadArg means the optional argument was passed. background_create_colour with 3
  // arguments has preloadArg 3, so preload is on; with 4, argument 3 decides.
  return argc > preloadArg ? KWGetBool(args, preloadArg) : true;
}

void F_BackgroundCreateColour(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t width = KWGetInt32(args, 0);
  const int32_t height = KWGetInt32(args, 1);
  // The colour is read as an unsigned 32-bit value.
  const uint32_t colour = KWGetUint32(args, 2);
  const bool preload = PreloadArg(argc, args, 3);
  // The slot is made and its index returned even when Background_Data cannot find it.
  const int32_t index = Background_AddNew();
  if (CBackground* background = Background_Data(index)) background->CreateColour(width, height, colour, preload);
  RValue_SetReal(result, index);
}

void F_BackgroundCreateGradient(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t width = KWGetInt32(args, 0);
  const int32_t height = KWGetInt32(args, 1);
  const uint32_t colour1 = KWGetUint32(args, 2);
  const uint32_t colour2 = KWGetUint32(args, 3);
  // The gradient kind in argument 4 is passed through unchecked.
  const int32_t kind = KWGetInt32(args, 4);
  const bool preload = PreloadArg(argc, args, 5);
  const int32_t index = Background_AddNew();
  if (CBackground* background = Background_Data(index))
    background->CreateGradient(width, height, colour1, colour2, kind, preload);
  RValue_SetReal(result, index);
}

// Fills the new background from a grabbed bitmap and frees the bitmap;
// when nothing could be grabbed the background stays empty.
void FillFromGrab(int32_t index, TBitmap* bitmap, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  // A null bitmap leaves the background empty, and there is nothing to free.
  if (!bitmap) return;
  if (CBackground* background = Background_Data(index))
    background->CreateFromBitmap(bitmap, transparent, smooth, preload, keepAlpha);
  // The bitmap is freed even when the background slot could not be found.
  delete bitmap;
}

void F_BackgroundCreateFromScreen(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t x = KWGetInt32(args, 0), y = KWGetInt32(args, 1);
  const int32_t width = KWGetInt32(args, 2), height = KWGetInt32(args, 3);
  // Each switch is read only when present, so missing ones are off.
  const bool flag4 = argc > 4 && KWGetBool(args, 4);
  const bool smooth = argc > 5 && KWGetBool(args, 5);
  const bool preload = argc > 6 && KWGetBool(args, 6);
  // The slot is created and its index returned before the argument count is checked.
  const int32_t index = Background_AddNew();
  RValue_SetReal(result, index);
  // Any count other than 6 or 7 returns the new, empty background without grabbing.
  if (argc != 6 && argc != 7) return;
  TBitmap* bitmap = GR_Screen_GrabToBitmap(x, y, width, height);
  // Six arguments: remove background (keeping the pixels' alpha otherwise);
  // seven: the flags as passed.
  if (argc == 6) FillFromGrab(index, bitmap, flag4, smooth, false, !flag4);
  else FillFromGrab(index, bitmap, flag4, smooth, preload, false);
}

void F_BackgroundCreateFromSurface(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t surface = KWGetInt32(args, 0);
  const int32_t x = KWGetInt32(args, 1), y = KWGetInt32(args, 2);
  const int32_t width = KWGetInt32(args, 3), height = KWGetInt32(args, 4);
  const bool removeBackground = KWGetBool(args, 5);
  const bool smooth = KWGetBool(args, 6);
  // Preload is on unless an eighth argument says otherwise. The other switches are read whether or
  // not they were passed.
  const bool preload = argc > 7 ? KWGetBool(args, 7) : true;
  const int32_t index = Background_AddNew();
  RValue_SetReal(result, index);
  // Alpha is kept when the background is not removed. A failed grab leaves the returned background
  // empty.
  FillFromGrab(index, GR_Surface_GrabToBitmap(surface, x, y, width, height), removeBackground, smooth, preload,
               !removeBackground);
}

void F_BackgroundAdd(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // -1 answers a null name.
  RValue_SetReal(result, -1.0);
  const char* name = KWGetString(args, 0);
  const bool removeBackground = KWGetBool(args, 1);
  const bool smooth = KWGetBool(args, 2);
  const bool preload = PreloadArg(argc, args, 3);
  if (!name) return;
  RValue_SetReal(result, Background_Add(name, removeBackground, smooth, preload));
}

void F_BackgroundReplace(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // 0 answers both a missing background (with a report) and a null name (silently).
  RValue_SetReal(result, 0.0);
  const int32_t index = KWGetInt32(args, 0);
  const char* name = KWGetString(args, 1);
  const bool removeBackground = KWGetBool(args, 2);
  const bool smooth = KWGetBool(args, 3);
  const bool preload = PreloadArg(argc, args, 4);
  if (!Background_Exists(index)) {
    ReportError("Trying to replace non-existing background.", false);
    return;
  }
  if (!name) return;
  RValue_SetReal(result, Background_Replace(index, name, removeBackground, smooth, preload) ? 1.0 : 0.0);
}

void F_BackgroundDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // -1 answers a missing background, after the report.
  RValue_SetReal(result, -1.0);
  const int32_t index = KWGetInt32(args, 0);
  if (!Background_Exists(index)) {
    ReportError("Trying to duplicate non-existing background.", false);
    return;
  }
  RValue_SetReal(result, Background_Duplicate(index));
}

void F_BackgroundAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t destination = KWGetInt32(args, 0);
  const int32_t source = KWGetInt32(args, 1);
  // Existence checks are left to Background_Assign; only its failure is reported.
  if (!Background_Assign(destination, source)) ReportError("Error assigning a background.", false);
}

void F_BackgroundDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // 0 answers a missing background; otherwise Background_Delete gives 1 or 0.
  RValue_SetReal(result, 0.0);
  const int32_t index = KWGetInt32(args, 0);
  if (!Background_Exists(index)) {
    ReportError("Trying to delete non-existing background.", false);
    return;
  }
  RValue_SetReal(result, Background_Delete(index) ? 1.0 : 0.0);
}

void RegisterSpriteFunctions() {
  // Name and get_name share a handler. The speed built-ins are marked BUILTIN_NEW_FORMAT_ONLY, and
  // the cache-size and texture-page entries answer 0.
  static const BuiltinSpec kSprite[] = {
      {"sprite_exists", F_SpriteExists, 1, 1},
      {"sprite_name", F_SpriteName, 1, 1},
      {"sprite_get_name", F_SpriteName, 1, 1},
      {"sprite_get_number", F_SpriteField<SprNumber>, 1, 1},
      {"sprite_get_width", F_SpriteField<SprWidth>, 1, 1},
      {"sprite_get_height", F_SpriteField<SprHeight>, 1, 1},
      {"sprite_get_xoffset", F_SpriteField<SprXOrigin>, 1, 1},
      {"sprite_get_yoffset", F_SpriteField<SprYOrigin>, 1, 1},
      {"sprite_get_bbox_mode", F_SpriteField<SprBBoxMode>, 1, 1},
      {"sprite_get_bbox_left", F_SpriteField<SprBBoxLeft>, 1, 1},
      {"sprite_get_bbox_top", F_SpriteField<SprBBoxTop>, 1, 1},
      {"sprite_get_bbox_right", F_SpriteField<SprBBoxRight>, 1, 1},
      {"sprite_get_bbox_bottom", F_SpriteField<SprBBoxBottom>, 1, 1},
      {"sprite_get_transparent", F_SpriteField<SprTransparent>, 1, 1},
      {"sprite_get_smooth", F_SpriteField<SprSmooth>, 1, 1},
      {"sprite_get_preload", F_SpriteField<SprPreload>, 1, 1},
      {"sprite_get_precise", F_SpriteField<SprPrecise>, 1, 1},
      {"sprite_get_speed", F_SpriteGetSpeed, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"sprite_get_speed_type", F_SpriteGetSpeedType, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"sprite_get_tpe", F_Zero, 2, 1},
      {"sprite_add", F_SpriteAdd, 6, 1},
      {"sprite_replace", F_SpriteReplace, 7, 1},
      {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8, 1},
      {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, 1},
      {"sprite_add_from_screen", F_SpriteAddFromGrab<false>, 7, 1},
      {"sprite_add_from_surface", F_SpriteAddFromGrab<true>, 8, 1},
      {"sprite_add_sprite", F_Unsupported, 1, 1},
      {"sprite_replace_sprite", F_Unsupported, 2, 1},
      {"sprite_duplicate", F_SpriteDuplicate, 1, 1},
      {"sprite_assign", F_SpriteAssign, 2, 1},
      {"sprite_merge", F_SpriteMerge, 2, 1},
      {"sprite_delete", F_SpriteDelete, 1, 1},
      {"sprite_set_offset", F_SpriteSetOffset, 3, 1},
      {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, 1},
      {"sprite_set_bbox", F_SpriteSetBBox, 5, 1},
      {"sprite_set_precise", F_SpriteSetPrecise, 2, 1},
      {"sprite_collision_mask", F_SpriteCollisionMask, 9, 1},
      {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, 1},
      {"sprite_set_speed", F_SpriteSetSpeed, 3, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"sprite_set_cache_size", F_Zero, 2, 1},
      {"sprite_set_cache_size_ext", F_Zero, 3, 1},
      {"font_set_cache_size", F_Zero, 2, 1},
      {"sprite_save", F_SpriteSave, 3, 1},
      {"sprite_save_strip", F_SpriteSaveStrip, 2, 1},
      {"sprite_prefetch", F_SpritePage<false>, 1, 1},
      {"sprite_prefetch_multi", F_PageMulti<true, false>, 1, 1},
      {"sprite_flush", F_SpritePage<true>, 1, 1},
      {"sprite_flush_multi", F_PageMulti<true, true>, 1, 1},
  };
  // This table is registered with g_ObjectModes.newFormat; the background table is registered
  // without it.
  Function_RegisterTable(kSprite, g_ObjectModes.newFormat);
}

void RegisterBackgroundFunctions() {
  // The color and colour spellings share a handler here too.
  static const BuiltinSpec kBackground[] = {
      {"background_exists", F_BackgroundExists, 1, 1},
      {"background_name", F_BackgroundName, 1, 1},
      {"background_get_name", F_BackgroundName, 1, 1},
      {"background_get_width", F_BackgroundField<BackWidth>, 1, 1},
      {"background_get_height", F_BackgroundField<BackHeight>, 1, 1},
      {"background_get_transparent", F_BackgroundField<BackTransparent>, 1, 1},
      {"background_get_smooth", F_BackgroundField<BackSmooth>, 1, 1},
      {"background_get_preload", F_BackgroundField<BackPreload>, 1, 1},
      {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2, 1},
      {"background_create_color", F_BackgroundCreateColour, 3, 1},
      {"background_create_colour", F_BackgroundCreateColour, 3, 1},
      {"background_create_gradient", F_BackgroundCreateGradient, 5, 1},
      {"background_create_from_screen", F_BackgroundCreateFromScreen, 6, 1},
      {"background_create_from_surface", F_BackgroundCreateFromSurface, 7, 1},
      {"background_add", F_BackgroundAdd, 3, 1},
      {"background_replace", F_BackgroundReplace, 4, 1},
      {"background_add_background", F_Unsupported, 1, 1},
      {"background_replace_background", F_Unsupported, 2, 1},
      {"background_duplicate", F_BackgroundDuplicate, 1, 1},
      {"background_assign", F_BackgroundAssign, 2, 1},
      {"background_delete", F_BackgroundDelete, 1, 1},
      {"background_save", F_BackgroundSave, 2, 1},
      {"background_prefetch", F_BackgroundPage<false>, 1, 1},
      {"background_prefetch_multi", F_PageMulti<false, false>, 1, 1},
      {"background_flush", F_BackgroundPage<true>, 1, 1},
      {"background_flush_multi", F_PageMulti<false, true>, 1, 1},
  };
  // The background table goes to the registry in one call.
  Function_RegisterTable(kBackground);
}

}  // namespace

// Runs from the "Resource.." slot of the start-up order.
void InitResourceFunctions() {
  // Image downloads are installed before any table is registered.
  ImageDownloads_Install();
  // As with the families' order, registration order decides the ids, so the sprite, background,
  // sound and font tables keep this sequence.
  RegisterSpriteFunctions();
  RegisterBackgroundFunctions();
  Resource_RegisterSoundFunctions();
  Resource_RegisterFontFunctions();
  // The world's block comes last and runs only when its registrar is installed.
  // Builtins_MissingWorldRegistrar names resourceWorld when it is not.
  if (g_WorldRegistrars.resourceWorld) g_WorldRegistrars.resourceWorld();
}
