// The skeleton built-ins of the graphics family: the calling instance's
// skeleton (tracks, mixing, skins, attachments, bones, bounds), the lists a
// skeleton sprite holds, and skeleton sprites drawn in a chosen pose; and the
// hooks that tie skeletons to sprites and instances.
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "core/builtin_table.h"
#include "core/console.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "gfx/sprite.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "world/skeleton/skeleton.h"

namespace {

// A missing string argument becomes the empty text, so callees always receive text.
const char* Str(const RValue* args, int32_t n) {
  const char* s = KWGetString(args, n);
  return s ? s : "";
}

// The old result is released before the string is stored.
void SetText(RValue* result, const std::string& text) {
  RValue_Release(result);
  RValue_SetString(result, text.c_str());
}

// Builds a new array in result and sets each cell at its own index in order.
void SetArray(RValue* result, const std::vector<RValue>& cells) {
  RValue_Release(result);
  result->kind = VALUE_ARRAY;
  result->flags = 0;
  result->pRefArray = NewRefArray(result);
  for (size_t n = 0; n < cells.size(); ++n) Array_SetElement(result, &cells[n], int32_t(n));
}

// The skeleton sprite of an index, or null.
CSkeletonSprite* SkeletonSprite(int32_t index) {
  // Null for an index with no sprite data or a sprite that is not a skeleton.
  CSprite* s = Sprite_Data(index);
  return s && s->kind == kSpriteSkeleton ? s->skeleton : nullptr;
}

// ---- instance-bound ----

GG_BUILTIN(F_SkeletonAnimationSet) {
  // The result stays 0 when the instance has no skeleton; a new animation resets image_index to 0
  // and gives 1.
  RValue_SetReal(result, 0);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  sk->SetAnimation(Str(args, 0));
  self->image_index = 0;
  RValue_SetReal(result, 1);
}

GG_BUILTIN(F_SkeletonAnimationGet) {
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) {
    SetText(result, "");
    return;
  }
  // Shared by skeleton_animation_get (no arguments, track 0) and skeleton_animation_get_ext (one
  // argument, the track).
  SetText(result, sk->GetAnimationName(argc == 1 ? KWGetInt32(args, 0) : 0));
}

GG_BUILTIN(F_SkeletonAnimationSetExt) {
  // Gives -1 without a skeleton and 1 once the track is set.
  RValue_SetReal(result, -1);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  const char* name = Str(args, 0);
  const int32_t track = KWGetInt32(args, 1);
  sk->SetTrackAnimation(name, track);
  // Only track 0 resets image_index.
  if (track == 0) self->image_index = 0;
  RValue_SetReal(result, 1);
}

GG_BUILTIN(F_SkeletonAnimationGetDuration) {
  RValue_SetReal(result, 0);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  // The result stays 0 when there is no skeleton.
  if (sk) RValue_SetReal(result, sk->GetAnimationDuration(Str(args, 0)));
}

GG_BUILTIN(F_SkeletonAnimationGetFrames) {
  RValue_SetReal(result, 0);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (sk) RValue_SetReal(result, sk->GetAnimationFrames(Str(args, 0)));
}

GG_BUILTIN(F_SkeletonAnimationClear) {
  RValue_SetReal(result, 0);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (sk) sk->ClearTrack(KWGetInt32(args, 0));
}

GG_BUILTIN(F_SkeletonAnimationGetFrame) {
  RValue_SetReal(result, 0);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (sk) RValue_SetReal(result, sk->GetFrame(KWGetInt32(args, 0)));
}

GG_BUILTIN(F_SkeletonAnimationSetFrame) {
  RValue_SetReal(result, 0);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (sk) sk->SetFrame(KWGetInt32(args, 0), KWGetFloat(args, 1));
}

GG_BUILTIN(F_SkeletonAnimationMix) {
  // All three arguments are read before the skeleton is looked up; the result stays -1 if there is
  // none.
  RValue_SetReal(result, -1);
  const char* from = Str(args, 0);
  const char* to = Str(args, 1);
  const float duration = KWGetFloat(args, 2);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  sk->SetMix(from, to, duration);
  RValue_SetReal(result, 1);
}

GG_BUILTIN(F_SkeletonSkinSet) {
  RValue_SetReal(result, -1);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  sk->SetSkin(Str(args, 0));
  RValue_SetReal(result, 1);
}

// Empty text when the instance has no skeleton.
GG_BUILTIN(F_SkeletonSkinGet) {
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  SetText(result, sk ? sk->GetSkinName() : std::string());
}

GG_BUILTIN(F_SkeletonAttachmentSet) {
  RValue_SetReal(result, -1);
  const char* slot = Str(args, 0);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  std::string name;
  bool named = false;
  // A string names an existing attachment. Any other value is taken as a sprite index: that
  // sprite's name becomes the attachment name, and if the slot has no attachment of that name yet,
  // one is made from frame 0 at the sprite's origin, scale 1, 1 and angle 0. With an invalid
  // sprite index, named stays false and a null name is passed.
  if (RValue_Kind(&args[1]) == VALUE_STRING) {
    name = Str(args, 1);
    named = true;
  } else {
    const int32_t sprite = KWGetInt32(args, 1);
    if (CSprite* s = Sprite_Data(sprite)) {
      // A sprite named "sword" with origin 8, 16 gives an attachment "sword" made from frame 0 at
      // 8, 16.
      name = s->name ? s->name : "";
      named = true;
      if (!sk->FindAttachment(slot, name.c_str()))
        sk->CreateAttachmentFromSprite(name.c_str(), sprite, 0, float(s->xOrigin), float(s->yOrigin), 1, 1, 0);
    }
  }
  sk->SetAttachment(slot, named ? name.c_str() : nullptr, false);
  RValue_SetReal(result, 1);
}

GG_BUILTIN(F_SkeletonAttachmentGet) {
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  SetText(result, sk ? sk->GetAttachmentName(Str(args, 0)) : std::string());
}

GG_BUILTIN(F_SkeletonAttachmentCreate) {
  RValue_SetReal(result, -1);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  const std::string name = Str(args, 0);
  const int32_t sprite = KWGetInt32(args, 1);
  const int32_t frame = KWGetInt32(args, 2);
  // An invalid sprite or a negative frame leaves the result at -1.
  if (!Sprite_Data(sprite) || frame < 0) return;
  sk->CreateAttachmentFromSprite(name.c_str(), sprite, frame, KWGetFloat(args, 3), KWGetFloat(args, 4),
                                 KWGetFloat(args, 5), KWGetFloat(args, 6), KWGetFloat(args, 7));
  RValue_SetReal(result, 1);
}

GG_BUILTIN(F_SkeletonCollisionDrawSet) {
  RValue_SetReal(result, -1);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  // Any true value is stored as 1 and false as 0.
  sk->drawBounds = KWGetBool(args, 0) ? 1 : 0;
  RValue_SetReal(result, 1);
}

// The four bone builtins share their argument handling: a bone name and a map index. The result is
// -1 without a skeleton; otherwise it is 1 or 0, whichever the skeleton call reports.
enum class BoneOp { DataGet, DataSet, StateGet, StateSet };
void BoneBuiltin(RValue* result, CInstance* self, RValue* args, BoneOp op) {
  RValue_SetReal(result, -1);
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  if (!sk) return;
  const std::string bone = Str(args, 0);
  const int32_t map = KWGetInt32(args, 1);
  bool ok = false;
  switch (op) {
    case BoneOp::DataGet: ok = sk->GetBoneData(bone.c_str(), map); break;
    case BoneOp::DataSet: ok = sk->SetBoneData(bone.c_str(), map); break;
    case BoneOp::StateGet: ok = sk->GetBoneState(bone.c_str(), map); break;
    case BoneOp::StateSet: ok = sk->SetBoneState(bone.c_str(), map); break;
  }
  RValue_SetReal(result, ok ? 1 : 0);
}
GG_BUILTIN(F_SkeletonBoneDataGet) { BoneBuiltin(result, self, args, BoneOp::DataGet); }
GG_BUILTIN(F_SkeletonBoneDataSet) { BoneBuiltin(result, self, args, BoneOp::DataSet); }
GG_BUILTIN(F_SkeletonBoneStateGet) { BoneBuiltin(result, self, args, BoneOp::StateGet); }
GG_BUILTIN(F_SkeletonBoneStateSet) { BoneBuiltin(result, self, args, BoneOp::StateSet); }

GG_BUILTIN(F_SkeletonGetMinmax) {
  float box[4] = {0, 0, 0, 0};
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  // The array always has four cells, all zero when there is no skeleton or GetMinMax fails.
  if (sk && !sk->GetMinMax(&box[0], &box[1], &box[2], &box[3])) box[0] = box[1] = box[2] = box[3] = 0;
  SetArray(result, {RValue_Real(box[0]), RValue_Real(box[1]), RValue_Real(box[2]), RValue_Real(box[3])});
}

GG_BUILTIN(F_SkeletonGetNumBounds) {
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  RValue_SetReal(result, sk ? sk->GetBoundsCount() : 0);
}

GG_BUILTIN(F_SkeletonGetBounds) {
  CSkeletonInstance* sk = Skeleton_ForInstance(self);
  std::string name;
  int32_t count = 0;
  std::vector<float> coords;
  // The array holds the point count, then the name, then each value in coords; without a skeleton
  // it is just 0 and the empty text.
  const bool found = sk && sk->GetBoundsPolygon(KWGetInt32(args, 0), &name, &count, &coords);
  std::vector<RValue> cells;
  cells.push_back(RValue_Real(found ? count : 0));
  RValue text;
  RValue_SetUndefined(&text);
  RValue_SetString(&text, found ? name.c_str() : "");
  cells.push_back(text);
  for (float c : coords) cells.push_back(RValue_Real(c));
  SetArray(result, cells);
  // The local string value is released only after the array has been filled from cells.
  RValue_Release(&text);
}

// ---- sprite-bound ----

GG_BUILTIN(F_DrawSkeleton) {
  // The result is -1 and nothing is drawn when the sprite is not a skeleton; argument 9 is cast to
  // an unsigned 32-bit value.
  RValue_SetReal(result, -1);
  CSkeletonSprite* s = SkeletonSprite(KWGetInt32(args, 0));
  if (!s) return;
  const std::string animation = Str(args, 1), skin = Str(args, 2);
  s->DrawSkeleton(animation.c_str(), skin.c_str(), KWGetInt32(args, 3), KWGetFloat(args, 4), KWGetFloat(args, 5),
                  KWGetFloat(args, 6), KWGetFloat(args, 7), KWGetFloat(args, 8), uint32_t(KWGetInt32(args, 9)),
                  KWGetFloat(args, 10), self);
}

GG_BUILTIN(F_DrawSkeletonTime) {
  RValue_SetReal(result, -1);
  CSkeletonSprite* s = SkeletonSprite(KWGetInt32(args, 0));
  if (!s) return;
  const std::string animation = Str(args, 1), skin = Str(args, 2);
  s->DrawTime(animation.c_str(), skin.c_str(), KWGetFloat(args, 3), KWGetFloat(args, 4), KWGetFloat(args, 5),
              KWGetFloat(args, 6), KWGetFloat(args, 7), KWGetFloat(args, 8), uint32_t(KWGetInt32(args, 9)),
              KWGetFloat(args, 10));
}

GG_BUILTIN(F_DrawSkeletonCollision) {
  RValue_SetReal(result, -1);
  CSkeletonSprite* s = SkeletonSprite(KWGetInt32(args, 0));
  if (!s) return;
  const std::string animation = Str(args, 1);
  KWGetInt32(args, 8);  // the colour is read and has no effect
  s->DrawCollision(animation.c_str(), KWGetInt32(args, 2), KWGetFloat(args, 3), KWGetFloat(args, 4),
                   KWGetFloat(args, 5), KWGetFloat(args, 6), KWGetFloat(args, 7));
}

GG_BUILTIN(F_DrawSkeletonInstance) {
  RValue_SetReal(result, -1);
  const int32_t id = KWGetInt32(args, 0);
  // A negative id is not looked up and reports as not found.
  CInstance* inst = id >= 0 ? InstanceById(id) : nullptr;
  if (!inst) {
    err_csol->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  CSkeletonInstance* sk = Skeleton_ForInstance(inst);
  if (!sk) {
    err_csol->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  // Draws with the instance's own skeleton state and the data of its current sprite; if that
  // sprite is not a skeleton, the call returns silently.
  CSkeletonSprite* s = SkeletonSprite(inst->sprite_index);
  if (!s) return;
  const std::string animation = Str(args, 1), skin = Str(args, 2);
  s->DrawInstance(sk, animation.c_str(), skin.c_str(), KWGetFloat(args, 3), KWGetFloat(args, 4), KWGetFloat(args, 5),
                  KWGetFloat(args, 6), KWGetFloat(args, 7), KWGetFloat(args, 8), uint32_t(KWGetInt32(args, 9)),
                  KWGetFloat(args, 10));
}

enum class ListKind { Animations, Skins, Slots };
// The sprite is checked before the list, so each call reports at most one of the two errors.
void ListBuiltin(RValue* result, RValue* args, ListKind kind, const char* notSkeleton) {
  RValue_SetReal(result, -1);
  CSkeletonSprite* s = SkeletonSprite(KWGetInt32(args, 0));
  if (!s) {
    ReportError(notSkeleton, false);
    return;
  }
  const int32_t list = KWGetInt32(args, 1);
  if (!g_DsLists.Get(list)) {
    ReportError("Data structure with index does not exist.", false);
    return;
  }
  switch (kind) {
    case ListKind::Animations: s->ListAnimations(list); break;
    case ListKind::Skins: s->ListSkins(list); break;
    case ListKind::Slots: s->ListSlots(list); break;
  }
}
GG_BUILTIN(F_SkeletonAnimationList) {
  ListBuiltin(result, args, ListKind::Animations, "skeleton_animation_list: Sprite is not a Skeleton");
}
GG_BUILTIN(F_SkeletonSkinList) {
  ListBuiltin(result, args, ListKind::Skins, "skeleton_skin_list: Sprite is not a Skeleton");
}
GG_BUILTIN(F_SkeletonSlotData) {
  ListBuiltin(result, args, ListKind::Slots, "skeleton_slot_map: Sprite is not a Skeleton");
}

// ---- hooks ----

CSkeletonSprite* LoadFromChunk(const uint8_t* body) {
  // Reads a little-endian 32-bit word at byte 4 * n of the body; the bytes 0x10 0 0 0 give 16.
  auto word = [body](int n) {
    const uint8_t* p = body + 4 * n;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  // Words 1 to 3 give the lengths of the JSON, the atlas and the texture, which lie back to back
  // from SPRITE_SKELETON_HEAD on; with a JSON length of 100 and an atlas length of 40, the atlas
  // starts at json + 100 and the texture at json + 140.
  const uint32_t jsonLength = word(1), atlasLength = word(2), textureSize = word(3);
  const uint8_t* json = body + SPRITE_SKELETON_HEAD;
  auto* s = new CSkeletonSprite;
  if (!s->LoadFromChunk(json, jsonLength, json + jsonLength, atlasLength, json + jsonLength + atlasLength,
                        textureSize, int32_t(word(4)), int32_t(word(5)))) {
    // A sprite that fails to load is deleted here and null is returned.
    delete s;
    return nullptr;
  }
  return s;
}

CSkeletonSprite* LoadFromFile(const char* path) {
  auto* s = new CSkeletonSprite;
  // The sprite is kept only if the file loads and IsLoaded confirms it.
  if (s->LoadFromFile(path) && s->IsLoaded()) return s;
  delete s;
  return nullptr;
}

void DrawSprite(CSkeletonSprite* s, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha) {
  s->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
}

}  // namespace

CSkeletonInstance* Skeleton_ForInstance(CInstance* instance) {
  if (!instance) return nullptr;
  // Created on the first call from the sprite's skeleton and cached on the instance; later calls
  // return the cached skeleton without looking at sprite_index again.
  if (instance->skeleton) return instance->skeleton;
  CSprite* s = Sprite_Data(instance->sprite_index);
  // Null when the sprite is missing, not a skeleton, has no skeleton data or is not loaded.
  if (!s || s->kind != kSpriteSkeleton || !s->skeleton || !s->skeleton->IsLoaded()) return nullptr;
  instance->skeleton = new CSkeletonInstance(s->skeleton);
  return instance->skeleton;
}

void Graphic_RegisterSkeletonFunctions() {
  // The third field matches the number of arguments each function reads; for example,
  // skeleton_attachment_create reads arguments 0 to 7, so it is 8.
  static const BuiltinSpec kSkeleton[] = {
      {"skeleton_animation_set", F_SkeletonAnimationSet, 1, 1},
      {"skeleton_animation_get", F_SkeletonAnimationGet, 0, 1},
      {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1, 1},
      {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2, 1},
      {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1, 1},
      {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1, 1},
      {"skeleton_animation_clear", F_SkeletonAnimationClear, 1, 1},
      {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1, 1},
      {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2, 1},
      {"skeleton_animation_mix", F_SkeletonAnimationMix, 3, 1},
      {"skeleton_skin_set", F_SkeletonSkinSet, 1, 1},
      {"skeleton_skin_get", F_SkeletonSkinGet, 0, 1},
      {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2, 1},
      {"skeleton_attachment_get", F_SkeletonAttachmentGet, 1, 1},
      {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8, 1},
      {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1, 1},
      {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2, 1},
      {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2, 1},
      {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2, 1},
      {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2, 1},
      {"skeleton_get_minmax", F_SkeletonGetMinmax, 0, 1},
      {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0, 1},
      {"skeleton_get_bounds", F_SkeletonGetBounds, 1, 1},
      {"draw_skeleton", F_DrawSkeleton, 11, 1},
      {"draw_skeleton_time", F_DrawSkeletonTime, 11, 1},
      {"draw_skeleton_collision", F_DrawSkeletonCollision, 9, 1},
      {"draw_skeleton_instance", F_DrawSkeletonInstance, 11, 1},
      {"skeleton_animation_list", F_SkeletonAnimationList, 2, 1},
      {"skeleton_skin_list", F_SkeletonSkinList, 2, 1},
      {"skeleton_slot_data", F_SkeletonSlotData, 2, 1},
  };
  Function_RegisterTable(kSkeleton);
}

void Skeleton_Install() {
  g_SpriteSkeletonHooks.loadFromChunk = LoadFromChunk;
  g_SpriteSkeletonHooks.loadFromFile = LoadFromFile;
  // The free hook deletes the sprite that LoadFromChunk or LoadFromFile allocated.
  g_SpriteSkeletonHooks.free = [](CSkeletonSprite* s) { delete s; };
  g_SpriteSkeletonHooks.draw = DrawSprite;
  // Registers the skeleton builtins through the world registrar rather than registering them here
  // directly.
  g_WorldRegistrars.graphicSkeleton = Graphic_RegisterSkeletonFunctions;
}
