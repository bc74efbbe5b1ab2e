// The room variables: the current room's index, size, caption, speed and
// colour, and its eight background and eight view records.
#include "core/error.h"
#include "core/memory.h"
#include "object/builtin_variable.h"
#include "object/builtin_variables.h"
#include "object/builtin_variables_internal.h"
#include "object/object_modes.h"
#include "object/world_iface.h"

namespace {

// Every room getter and setter goes through this; it is null when no room is current, and each
// caller checks for that before touching a field.
inline RoomVars* Room() { return g_InstanceWorld->CurrentRoomVars(); }

// With no room current this reads -1, unlike the other room fields below, which read 0.
bool GV_Room(CInstance*, int32_t, RValue* out) {
  RoomVars* r = Room();
  return BV_Out(out, r ? double(r->index) : -1.0);
}
// The value is rounded half to even, so 2.5 asks for room 2 and 3.5 for room 4; the setter reports
// success whatever RoomGoto does with the index.
bool SV_Room(CInstance*, int32_t, const RValue* value) {
  g_InstanceWorld->RoomGoto(BV_Int(value));
  return true;
}
bool GV_RoomFirst(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_InstanceWorld->RoomFirst())); }
bool GV_RoomLast(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_InstanceWorld->RoomLast())); }

// A room field; with no room current reads give 0 and writes do nothing.
#define BV_ROOM_INT(Name, field)                                       \
  bool GV_##Name(CInstance*, int32_t, RValue* out) {                   \
    RoomVars* r = Room();                                              \
    return BV_Out(out, r ? double(r->field) : 0.0);                    \
  }                                                                    \
  bool SV_##Name(CInstance*, int32_t, const RValue* value) {           \
    if (RoomVars* r = Room()) r->field = BV_Int(value);                \
    return true;                                                       \
  }
// Like BV_ROOM_INT, but the setter stores 0 or 1 by the flag rule: 0.6 rounds to 1 and stores 1,
// 0.5 rounds to 0 and stores 0, and any negative value stores 0.
#define BV_ROOM_FLAG(Name, field)                                      \
  bool GV_##Name(CInstance*, int32_t, RValue* out) {                   \
    RoomVars* r = Room();                                              \
    return BV_Out(out, r ? double(r->field) : 0.0);                    \
  }                                                                    \
  bool SV_##Name(CInstance*, int32_t, const RValue* value) {           \
    if (RoomVars* r = Room()) r->field = BV_Flag(value);               \
    return true;                                                       \
  }

BV_ROOM_INT(RoomWidth, width)
BV_ROOM_INT(RoomHeight, height)
BV_ROOM_FLAG(RoomPersistent, persistent)
BV_ROOM_FLAG(BackgroundShowcolor, showColour)
BV_ROOM_FLAG(ViewEnabled, viewsEnabled)

bool GV_BackgroundColor(CInstance*, int32_t, RValue* out) {
  RoomVars* r = Room();
  return BV_Out(out, r ? double(r->colour) : 0.0);
}
// The colour goes through BV_Uint, which keeps the low 32 bits of the rounded 64-bit integer: -1
// is stored as 4294967295, and the getter then reads back that value, not -1.
bool SV_BackgroundColor(CInstance*, int32_t, const RValue* value) {
  if (RoomVars* r = Room()) r->colour = BV_Uint(value);
  return true;
}

// An empty string stands both for no current room and for a room with no caption.
bool GV_RoomCaption(CInstance*, int32_t, RValue* out) {
  RoomVars* r = Room();
  RValue_SetString(out, r && r->caption ? r->caption : "");
  return true;
}
bool SV_RoomCaption(CInstance*, int32_t, const RValue* value) {
  RoomVars* r = Room();
  if (!r) return true;
  // The old caption is freed and cleared before the new value is read, so a value that yields no
  // string leaves the room with no caption; a string is stored as the room's own copy.
  MemoryManager::Free(r->caption);
  r->caption = nullptr;
  if (const char* text = RValue_GetString(value)) r->caption = KWStrDup(text);
  return true;
}

// In the new format the speed is one game-wide runner value; otherwise it belongs to the current
// room and reads 0 when there is none.
bool GV_RoomSpeed(CInstance*, int32_t, RValue* out) {
  if (g_ObjectModes.newFormat) return BV_Out(out, double(g_RunnerVars.gameSpeed));
  RoomVars* r = Room();
  return BV_Out(out, r ? double(r->speed) : 0.0);
}
bool SV_RoomSpeed(CInstance*, int32_t, const RValue* value) {
  double v = BV_Real(value);
  // The check rounds but the stored value truncates: 1.5 passes as 2 and stores 1, while 0.5
  // rounds to 0 and fails, leaving both speeds unchanged.
  if (RoundHalfEven(v) < 1.0) {
    ReportError("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  if (g_ObjectModes.newFormat) {
    // The hook, when installed, sees the unrounded value before the truncated one is stored.
    if (g_BuiltinVariableHooks.setGameSpeed) g_BuiltinVariableHooks.setGameSpeed(v);
    g_RunnerVars.gameSpeed = TruncToInt32(v);
  } else if (RoomVars* r = Room()) {
    r->speed = TruncToInt32(v);
  }
  return true;
}

// ---- backgrounds 0..7 ----
inline RoomBackgroundVars* Background(int32_t arrayIndex) {
  // Indexes outside 0..7 fall back to background 0, so background_x[9] and background_x[-1] both
  // touch background 0.
  RoomVars* r = Room();
  return r ? &r->backgrounds[BV_Element(arrayIndex, 8)] : nullptr;
}
// Each expansion is a getter and setter pair over one field of the indexed background, with
// convert choosing how a written value is rounded; with no room, reads give 0 and writes are
// dropped.
#define BV_BACKGROUND(Name, field, convert)                            \
  bool GV_##Name(CInstance*, int32_t i, RValue* out) {                 \
    RoomBackgroundVars* b = Background(i);                             \
    return BV_Out(out, b ? double(b->field) : 0.0);                    \
  }                                                                    \
  bool SV_##Name(CInstance*, int32_t i, const RValue* value) {         \
    if (RoomBackgroundVars* b = Background(i)) b->field = convert(value); \
    return true;                                                       \
  }
// Flags are stored as 0 or 1, index and blend as rounded integers, and positions, scales, speeds
// and alpha as single-precision floats, so a read may differ slightly from what was written.
BV_BACKGROUND(BackgroundVisible, visible, BV_Flag)
BV_BACKGROUND(BackgroundForeground, foreground, BV_Flag)
BV_BACKGROUND(BackgroundIndex, index, BV_Int)
BV_BACKGROUND(BackgroundX, x, BV_Float)
BV_BACKGROUND(BackgroundY, y, BV_Float)
BV_BACKGROUND(BackgroundHtiled, htiled, BV_Flag)
BV_BACKGROUND(BackgroundVtiled, vtiled, BV_Flag)
BV_BACKGROUND(BackgroundXscale, xscale, BV_Float)
BV_BACKGROUND(BackgroundYscale, yscale, BV_Float)
BV_BACKGROUND(BackgroundHspeed, hspeed, BV_Float)
BV_BACKGROUND(BackgroundVspeed, vspeed, BV_Float)
BV_BACKGROUND(BackgroundBlend, blend, BV_Uint)
BV_BACKGROUND(BackgroundAlpha, alpha, BV_Float)

double BackgroundAssetSize(int32_t i, bool height) {
  // The width or height of the asset named by the background's index, as the world reports it; 0
  // when there is no room or the world gives no size. Both rows have no setter.
  RoomBackgroundVars* b = Background(i);
  int32_t w = 0, h = 0;
  if (!b || !g_InstanceWorld->BackgroundSize(b->index, &w, &h)) return 0.0;
  return double(height ? h : w);
}
bool GV_BackgroundWidth(CInstance*, int32_t i, RValue* out) { return BV_Out(out, BackgroundAssetSize(i, false)); }
bool GV_BackgroundHeight(CInstance*, int32_t i, RValue* out) { return BV_Out(out, BackgroundAssetSize(i, true)); }

// ---- views 0..7 ----
inline RoomViewVars* View(int32_t arrayIndex) {
  RoomVars* r = Room();
  return r ? &r->views[BV_Element(arrayIndex, 8)] : nullptr;
}
#define BV_VIEW(Name, field, convert)                                  \
  bool GV_##Name(CInstance*, int32_t i, RValue* out) {                 \
    RoomViewVars* v = View(i);                                         \
    return BV_Out(out, v ? double(v->field) : 0.0);                    \
  }                                                                    \
  bool SV_##Name(CInstance*, int32_t i, const RValue* value) {         \
    if (RoomViewVars* v = View(i)) v->field = convert(value);          \
    return true;                                                       \
  }

// Read from the runner state rather than the room, so it has a value even when no room is current;
// it is registered read-only.
bool GV_ViewCurrent(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.viewCurrent)); }
// View extents and angle are stored as floats; borders, speeds and object as integers rounded half
// to even.
BV_VIEW(ViewXview, xview, BV_Float)
BV_VIEW(ViewYview, yview, BV_Float)
BV_VIEW(ViewWview, wview, BV_Float)
BV_VIEW(ViewHview, hview, BV_Float)
BV_VIEW(ViewAngle, angle, BV_Float)
BV_VIEW(ViewHborder, hborder, BV_Int)
BV_VIEW(ViewVborder, vborder, BV_Int)
BV_VIEW(ViewHspeed, hspeed, BV_Int)
BV_VIEW(ViewVspeed, vspeed, BV_Int)
BV_VIEW(ViewObject, object, BV_Int)

}  // namespace

// The view code calls these by name.
BV_VIEW(ViewVisible, visible, BV_Flag)
BV_VIEW(ViewXport, xport, BV_Int)
BV_VIEW(ViewYport, yport, BV_Int)
BV_VIEW(ViewWport, wport, BV_Int)
BV_VIEW(ViewHport, hport, BV_Int)
BV_VIEW(ViewSurfaceId, surfaceId, BV_Int)
BV_VIEW(ViewCamera, camera, BV_Int)

void Registrar_RoomIndexVariables() {
  BuiltinVariable_Register("room", GV_Room, SV_Room, 1);
  BuiltinVariable_Register("room_first", GV_RoomFirst, nullptr, 0);
  BuiltinVariable_Register("room_last", GV_RoomLast, nullptr, 0);
}

void Registrar_RoomFieldVariables() {
  // A name with its getter and setter; a null setter makes the variable read-only.
  struct Row {
    const char* name;
    BuiltinGetter get;
    BuiltinSetter set;
  };
  // The color and colour spellings map to the same functions, so either name reads and writes the
  // same room field.
  const Row rows[] = {
      {"room_width", GV_RoomWidth, SV_RoomWidth},
      {"room_height", GV_RoomHeight, SV_RoomHeight},
      {"room_caption", GV_RoomCaption, SV_RoomCaption},
      {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
      {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
      {"background_color", GV_BackgroundColor, SV_BackgroundColor},
      {"background_showcolor", GV_BackgroundShowcolor, SV_BackgroundShowcolor},
      {"background_colour", GV_BackgroundColor, SV_BackgroundColor},
      {"background_showcolour", GV_BackgroundShowcolor, SV_BackgroundShowcolor},
      {"background_visible", GV_BackgroundVisible, SV_BackgroundVisible},
      {"background_foreground", GV_BackgroundForeground, SV_BackgroundForeground},
      {"background_index", GV_BackgroundIndex, SV_BackgroundIndex},
      {"background_x", GV_BackgroundX, SV_BackgroundX},
      {"background_y", GV_BackgroundY, SV_BackgroundY},
      {"background_width", GV_BackgroundWidth, nullptr},
      {"background_height", GV_BackgroundHeight, nullptr},
      {"background_htiled", GV_BackgroundHtiled, SV_BackgroundHtiled},
      {"background_vtiled", GV_BackgroundVtiled, SV_BackgroundVtiled},
      {"background_xscale", GV_BackgroundXscale, SV_BackgroundXscale},
      {"background_yscale", GV_BackgroundYscale, SV_BackgroundYscale},
      {"background_hspeed", GV_BackgroundHspeed, SV_BackgroundHspeed},
      {"background_vspeed", GV_BackgroundVspeed, SV_BackgroundVspeed},
      {"background_blend", GV_BackgroundBlend, SV_BackgroundBlend},
      {"background_alpha", GV_BackgroundAlpha, SV_BackgroundAlpha},
      {"view_enabled", GV_ViewEnabled, SV_ViewEnabled},
      {"view_current", GV_ViewCurrent, nullptr},
      {"view_visible", GV_ViewVisible, SV_ViewVisible},
      {"view_xview", GV_ViewXview, SV_ViewXview},
      {"view_yview", GV_ViewYview, SV_ViewYview},
      {"view_wview", GV_ViewWview, SV_ViewWview},
      {"view_hview", GV_ViewHview, SV_ViewHview},
      {"view_xport", GV_ViewXport, SV_ViewXport},
      {"view_yport", GV_ViewYport, SV_ViewYport},
      {"view_wport", GV_ViewWport, SV_ViewWport},
      {"view_hport", GV_ViewHport, SV_ViewHport},
      {"view_angle", GV_ViewAngle, SV_ViewAngle},
      {"view_hborder", GV_ViewHborder, SV_ViewHborder},
      {"view_vborder", GV_ViewVborder, SV_ViewVborder},
      {"view_hspeed", GV_ViewHspeed, SV_ViewHspeed},
      {"view_vspeed", GV_ViewVspeed, SV_ViewVspeed},
      {"view_object", GV_ViewObject, SV_ViewObject},
      {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
      {"view_camera", GV_ViewCamera, SV_ViewCamera},
  };
  // Writability is derived from the setter, so background_width, background_height and
  // view_current are registered with 0.
  for (const Row& r : rows) BuiltinVariable_Register(r.name, r.get, r.set, r.set ? 1 : 0);
}
