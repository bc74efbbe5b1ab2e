// The resource family's blocks over the world's tables: paths, scripts and
// time lines, then object and room definitions. Editing a room here changes
// its definition, so the change shows the next time the room is entered.
#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "audio/audio_system.h"
#include "audio/legacy_sound.h"
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/background.h"
#include "gfx/shader.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "object/constants.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "world/builtins/builtins_resource_world.h"
#include "world/collision/collision.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/object_def.h"
#include "world/rooms/path.h"
#include "world/rooms/room.h"
#include "world/rooms/timeline.h"

namespace {

// Number of background and view records each room holds; RecordArg rejects any index outside 0 to
// 7.
constexpr int32_t kRoomRecordCount = 8;

// Encodes a flag as the real 1 or 0, the form the boolean queries return.
void SetBool(RValue* result, bool flag) { RValue_SetReal(result, flag ? 1.0 : 0.0); }

// ---- paths ----

CPath* PathArg(RValue* args) { return Path_Data(KWGetInt32(args, 0)); }

// A path exists when Path_Data finds it.
void F_PathExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, PathArg(args) != nullptr);
}
void F_PathName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, Path_Name(KWGetInt32(args, 0)));
}
void F_PathGetLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args);
  // A missing path gives -1, which an existing path's length cannot produce.
  RValue_SetReal(result, path ? double(path->GetLength()) : -1.0);
}
void F_PathGetTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args);
  const double factor = KWGetReal(args, 1);
  // The stored time is multiplied by the factor argument; a missing path gives -1 unscaled.
  RValue_SetReal(result, path ? double(path->GetTime()) * factor : -1.0);
}
// One handler per integer accessor passed as a template argument; a missing path gives -1.
template <int32_t (*Field)(const CPath&)>
void F_PathField(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args);
  RValue_SetReal(result, path ? double(Field(*path)) : -1.0);
}
int32_t PathKind(const CPath& p) { return p.GetKind(); }
int32_t PathPrecision(const CPath& p) { return p.GetPrecision(); }
int32_t PathNumber(const CPath& p) { return p.GetNumberOfPoints(); }

void F_PathGetClosed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args);
  SetBool(result, path && path->GetClosed());
}

// The point index goes to GetPoint as given; only a missing path yields -1 here.
template <float (*Field)(const PathControlPoint&)>
void F_PathPoint(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args);
  const int32_t n = KWGetInt32(args, 1);
  RValue_SetReal(result, path ? double(Field(path->GetPoint(n))) : -1.0);
}
float PointX(const PathControlPoint& p) { return p.x; }
float PointY(const PathControlPoint& p) { return p.y; }
float PointSpeed(const PathControlPoint& p) { return p.speed; }

// A pointer to a CPath position query lets the x, y and speed lookups at position t share one
// body.
template <float (CPath::*At)(float) const>
void F_PathAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CPath* path = PathArg(args);
  const float t = KWGetFloat(args, 1);
  RValue_SetReal(result, path ? double((path->*At)(t)) : -1.0);
}

void F_PathSetKind(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const int32_t kind = KWGetInt32(args, 1);
  // Kinds above 1 become 0, and lower values pass unchanged: 2 gives 0, 1 stays 1.
  if (path) path->SetKind(kind > 1 ? 0 : kind);
}
void F_PathSetClosed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const bool closed = KWGetBool(args, 1);
  if (path) path->SetClosed(closed);
}
void F_PathSetPrecision(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const int32_t precision = KWGetInt32(args, 1);
  // Precision is clamped to 0 through 8, so 12 becomes 8 and -3 becomes 0.
  if (path) path->SetPrecision(std::clamp(precision, 0, 8));
}
void F_PathAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Path_Add()); }
void F_PathDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // A missing source reports a non-fatal error and returns 0.
  RValue_SetReal(result, 0.0);
  const int32_t index = KWGetInt32(args, 0);
  if (!Path_Exists(index)) {
    ReportError("Trying to duplicate non-existing path.", false);
    return;
  }
  RValue_SetReal(result, Path_Duplicate(index));
}
void F_PathAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t target = KWGetInt32(args, 0);
  const int32_t source = KWGetInt32(args, 1);
  // Failure is whatever Path_Assign reports as false; only then is an error shown.
  if (!Path_Assign(target, source)) ReportError("Error assigning a path.", false);
}
void F_PathAppend(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* target = Path_Data(KWGetInt32(args, 0));
  const CPath* source = Path_Data(KWGetInt32(args, 1));
  // Each missing side is reported on its own, so both messages can appear. The append runs only
  // when both paths exist.
  if (!target) ReportError("Appending to non-existing path.", false);
  if (!source) ReportError("Appending a non-existing path.", false);
  if (target && source) target->Append(*source);
}
void F_PathDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  const int32_t index = KWGetInt32(args, 0);
  if (!Path_Exists(index)) {
    ReportError("Trying to delete non-existing path.", false);
    return;
  }
  SetBool(result, Path_Delete(index));
}
void F_PathAddPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const float x = KWGetFloat(args, 1), y = KWGetFloat(args, 2), speed = KWGetFloat(args, 3);
  if (path) path->AddPoint(x, y, speed);
}
void F_PathInsertPoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const int32_t n = KWGetInt32(args, 1);
  const float x = KWGetFloat(args, 2), y = KWGetFloat(args, 3), speed = KWGetFloat(args, 4);
  // An index equal to the point count appends, and any other index outside 0..count is ignored.
  // With 3 points, n = 3 adds a point at the end, while n = 4 does nothing.
  if (!path || n < 0 || n > path->GetNumberOfPoints()) return;
  if (n == path->GetNumberOfPoints()) path->AddPoint(x, y, speed);
  else path->InsertPoint(n, x, y, speed);
}
void F_PathChangePoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const int32_t n = KWGetInt32(args, 1);
  const float x = KWGetFloat(args, 2), y = KWGetFloat(args, 3), speed = KWGetFloat(args, 4);
  // Only existing indices 0..count-1 are changed.
  if (path && n >= 0 && n < path->GetNumberOfPoints()) path->ChangePoint(n, x, y, speed);
}
void F_PathDeletePoint(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const int32_t n = KWGetInt32(args, 1);
  // Deletion follows the same range rule.
  if (path && n >= 0 && n < path->GetNumberOfPoints()) path->DeletePoint(n);
}
void F_PathClearPoints(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPath* path = PathArg(args)) path->Clear();
}
void F_PathReverse(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPath* path = PathArg(args)) path->Reverse();
}
void F_PathMirror(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPath* path = PathArg(args)) path->MirrorX();
}
void F_PathFlip(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CPath* path = PathArg(args)) path->FlipY();
}
void F_PathRotate(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const float angle = KWGetFloat(args, 1);
  if (path) path->Rotate(angle);
}
void F_PathRescale(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const float sx = KWGetFloat(args, 1), sy = KWGetFloat(args, 2);
  if (path) path->Scale(sx, sy);
}
void F_PathShift(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CPath* path = PathArg(args);
  const float dx = KWGetFloat(args, 1), dy = KWGetFloat(args, 2);
  if (path) path->Shift(dx, dy);
}

// ---- scripts and time lines ----

void F_ScriptExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Script_Exists(KWGetInt32(args, 0)));
}
void F_ScriptName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, Script_GetName(KWGetInt32(args, 0)));
}

void F_ScriptGetText(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CScript* script = Script_Data(KWGetInt32(args, 0));
  // A missing script, or one without text, returns an empty string.
  const char* text = script ? script->GetText() : nullptr;
  Builtin_ReturnText(result, text ? text : "");
}

CTimeLine* TimeLineArg(RValue* args) { return TimeLine_Data(KWGetInt32(args, 0)); }

void F_TimeLineExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, TimeLineArg(args) != nullptr);
}
void F_TimeLineName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, TimeLine_Name(KWGetInt32(args, 0)));
}
void F_TimeLineAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(result, TimeLine_Add());
}
// Mirrors path_delete: a missing timeline gives an error and 0, otherwise the result of
// TimeLine_Delete.
void F_TimeLineDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, 0.0);
  const int32_t index = KWGetInt32(args, 0);
  if (!TimeLine_Exists(index)) {
    ReportError("Trying to delete non-existing timeline.", false);
    return;
  }
  SetBool(result, TimeLine_Delete(index));
}
void F_TimeLineMomentClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CTimeLine* line = TimeLineArg(args);
  const int32_t step = KWGetInt32(args, 1);
  if (line) line->ClearMoment(step);
}
void F_TimeLineClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CTimeLine* line = TimeLineArg(args)) line->Clear();
}
void F_TimeLineMomentAdd(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Only logs a deprecation notice; the timeline is left untouched.
  err_csol->Output("timeline_moment_add :: deprecated function\n");
}
void F_TimeLineMomentAddScript(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CTimeLine* line = TimeLineArg(args);
  const int32_t step = KWGetInt32(args, 1);
  const int32_t script = KWGetInt32(args, 2);
  if (line) line->AddScriptMoment(step, script);
}
void F_TimeLineSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CTimeLine* line = TimeLineArg(args);
  // A missing timeline gives -1.
  RValue_SetReal(result, line ? line->GetMomentCount() : -1.0);
}
void F_TimeLineMaxMoment(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CTimeLine* line = TimeLineArg(args);
  if (!line) {
    RValue_SetReal(result, -1.0);
    return;
  }
  const int32_t count = line->GetMomentCount();
  // Reads the time of the moment stored last (index count - 1). An empty timeline gives 0 and a
  // missing one -1.
  RValue_SetReal(result, count > 0 ? line->GetMomentTime(count - 1) : 0.0);
}

// ---- objects ----

CObjectDef* ObjectArg(RValue* args) { return Object_ByIndex(KWGetInt32(args, 0)); }

void F_ObjectExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Object_Exists(KWGetInt32(args, 0)));
}
void F_ObjectName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, Object_Name(KWGetInt32(args, 0)));
}

// A pointer to an int field lets the sprite, depth and mask queries share one body; a missing
// object gives -1.
template <int32_t CObjectDef::*Field>
void F_ObjectGet(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectDef* def = ObjectArg(args);
  RValue_SetReal(result, def ? double(def->*Field) : -1.0);
}
// The integer is stored as given; only a missing object is skipped.
template <int32_t CObjectDef::*Field>
void F_ObjectSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CObjectDef* def = ObjectArg(args);
  const int32_t value = KWGetInt32(args, 1);
  if (def) def->*Field = value;
}
// True only when the object exists and the flag bit is set.
template <uint32_t Flag>
void F_ObjectGetFlag(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectDef* def = ObjectArg(args);
  SetBool(result, def && (def->flags & Flag) != 0);
}
template <uint32_t Flag>
void F_ObjectSetFlag(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CObjectDef* def = ObjectArg(args);
  const bool on = KWGetBool(args, 1);
  if (!def) return;
  if (on) def->flags |= Flag;
  else def->flags &= ~Flag;
  // Only the spatial-index flag changes the collision lists, so only it triggers the rebuild; the
  // test is on a template constant.
  if (Flag == OBJECT_FLAG_SPATIAL_INDEX) Collision_ListsChanged();
}
// The image marks "no parent" with its own negative value; scripts see -1.
void F_ObjectGetParent(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectDef* def = ObjectArg(args);
  RValue_SetReal(result, def && def->parent >= 0 ? double(def->parent) : -1.0);
}
void F_ObjectGetPhysics(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectDef* def = ObjectArg(args);
  SetBool(result, def && def->usesPhysics);
}
void F_ObjectIsAncestor(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CObjectDef* def = ObjectArg(args);
  const int32_t ancestor = KWGetInt32(args, 1);
  // A missing object is never a descendant.
  SetBool(result, def && def->IsChildOf(ancestor));
}

// Setting an object as its own parent, or naming a missing object, is ignored silently. A negative
// parent clears the relation, and any other value must name an existing object outside the
// object's own subtree.
void F_ObjectSetParent(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  const int32_t parent = KWGetInt32(args, 1);
  CObjectDef* def = Object_ByIndex(index);
  if (index == parent || !def) return;
  if (parent < 0) {
    def->parent = -1;
    def->parentDef = nullptr;
    Object_DefinitionsChanged();
    Collision_ListsChanged();
    return;
  }
  CObjectDef* parentDef = Object_ByIndex(parent);
  if (!parentDef) {
    ReportError("Setting a non-existing parent.", false);
    return;
  }
  // Rejects the new parent if it already descends from this object. For example, if A is B's
  // parent, object_set_parent(A, B) finds B IsChildOf A and reports a cycle.
  if (parentDef->IsChildOf(index)) {
    ReportError("Creating a cycle in the parent relation.", false);
    return;
  }
  def->parent = parent;
  // The parent definition pointer is kept only for indices below 1000000; from there on only the
  // number is stored.
  def->parentDef = parent < 1000000 ? parentDef : nullptr;
  // Setting a parent rebuilds the object lists, while clearing one calls
  // Object_DefinitionsChanged; both then refresh the collision lists.
  ObjectLists_Rebuild();
  Collision_ListsChanged();
}

void F_ObjectAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Object_Add()); }
void F_ObjectDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // 0 for a missing object; 1 once it is deleted and the collision lists are refreshed.
  RValue_SetReal(result, 0.0);
  const int32_t index = KWGetInt32(args, 0);
  if (!Object_Exists(index)) {
    ReportError("Trying to delete non-existing object.", false);
    return;
  }
  Object_Delete(index);
  Collision_ListsChanged();
  RValue_SetReal(result, 1.0);
}
// The event keeps its code (compiled code cannot be unbound); only the
// per-event object lists are rebuilt.
void F_ObjectEventClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CObjectDef* def = ObjectArg(args);
  const int32_t type = KWGetInt32(args, 1);
  const int32_t subtype = KWGetInt32(args, 2);
  if (def && def->GetEvent(type, subtype)) ObjectLists_Rebuild();
}
void F_ObjectEventAdd(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  err_csol->Output("object_event_add :: deprecated function\n");
}

// ---- rooms ----

CRoom* RoomArg(RValue* args) { return Room_Data(KWGetInt32(args, 0)); }
// A background or view record number (0 to 7), else -1.
int32_t RecordArg(RValue* args, int32_t n) {
  const int32_t record = KWGetInt32(args, n);
  // For example, 8 or -1 both become -1, which the room setters and getters treat as "do nothing".
  return record >= 0 && record < kRoomRecordCount ? record : -1;
}

void F_RoomExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetBool(result, Room_Exists(KWGetInt32(args, 0)));
}
void F_RoomName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, Room_Name(KWGetInt32(args, 0)));
}
void F_RoomSetWidth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const int32_t value = KWGetInt32(args, 1);
  if (room) room->width = value;
}
void F_RoomSetHeight(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const int32_t value = KWGetInt32(args, 1);
  if (room) room->height = value;
}
void F_RoomSetCaption(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const char* text = KWGetString(args, 1);
  // A missing string sets an empty caption.
  if (room) room->SetCaption(text ? text : "");
}
void F_RoomSetPersistent(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const bool flag = KWGetBool(args, 1);
  if (room) room->persistent = flag ? 1 : 0;
}
void F_RoomSetCode(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const char* text = KWGetString(args, 1);
  if (!room) return;
  // The old creation code text is freed before its replacement is duplicated, so the room owns
  // exactly one copy.
  MemoryManager::Free(room->creationCodeText);
  room->creationCodeText = KWStrDup(text ? text : "");
}
void F_RoomSetBackgroundColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const uint32_t colour = KWGetUint32(args, 1);
  const bool show = KWGetBool(args, 2);
  if (!room) return;
  room->colour = colour;
  room->showColour = show ? 1 : 0;
}
// All twelve arguments are read before the room and record are checked. Every field of the record
// is replaced except blend, which is kept, while both scales are reset to 1.
void F_RoomSetBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const int32_t n = RecordArg(args, 1);
  RoomBackgroundVars b{};
  b.visible = KWGetBool(args, 2) ? 1 : 0;
  b.foreground = KWGetBool(args, 3) ? 1 : 0;
  b.index = KWGetInt32(args, 4);
  b.x = KWGetFloat(args, 5);
  b.y = KWGetFloat(args, 6);
  b.htiled = KWGetBool(args, 7) ? 1 : 0;
  b.vtiled = KWGetBool(args, 8) ? 1 : 0;
  b.hspeed = KWGetFloat(args, 9);
  b.vspeed = KWGetFloat(args, 10);
  b.alpha = KWGetFloat(args, 11);
  if (!room || n < 0) return;
  RoomBackgroundVars& target = room->backgrounds[n];
  b.blend = target.blend;
  b.xscale = b.yscale = 1.0f;
  target = b;
}
// Overwrites the visibility, view area, port, borders, speeds and followed object of the record;
// any other field, such as camera, keeps its value.
void F_RoomSetView(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const int32_t n = RecordArg(args, 1);
  const bool visible = KWGetBool(args, 2);
  const float xview = KWGetFloat(args, 3), yview = KWGetFloat(args, 4);
  const float wview = KWGetFloat(args, 5), hview = KWGetFloat(args, 6);
  const int32_t xport = KWGetInt32(args, 7), yport = KWGetInt32(args, 8);
  const int32_t wport = KWGetInt32(args, 9), hport = KWGetInt32(args, 10);
  const int32_t hborder = KWGetInt32(args, 11), vborder = KWGetInt32(args, 12);
  const int32_t hspeed = KWGetInt32(args, 13), vspeed = KWGetInt32(args, 14);
  const int32_t object = KWGetInt32(args, 15);
  if (!room || n < 0) return;
  RoomViewVars& v = room->views[n];
  v.visible = visible ? 1 : 0;
  v.xview = xview;
  v.yview = yview;
  v.wview = wview;
  v.hview = hview;
  v.xport = xport;
  v.yport = yport;
  v.wport = wport;
  v.hport = hport;
  v.hborder = hborder;
  v.vborder = vborder;
  v.hspeed = hspeed;
  v.vspeed = vspeed;
  v.object = object;
}
// Changes only visibility and the port rectangle, leaving the view area, borders, speeds and
// object as they were.
void F_RoomSetViewport(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const int32_t n = RecordArg(args, 1);
  const bool visible = KWGetBool(args, 2);
  const int32_t xport = KWGetInt32(args, 3), yport = KWGetInt32(args, 4);
  const int32_t wport = KWGetInt32(args, 5), hport = KWGetInt32(args, 6);
  if (!room || n < 0) return;
  RoomViewVars& v = room->views[n];
  v.visible = visible ? 1 : 0;
  v.xport = xport;
  v.yport = yport;
  v.wport = wport;
  v.hport = hport;
}
// Returns a five-element array [visible, xport, yport, wport, hport], all zeros when the room or
// record is missing.
void F_RoomGetViewport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CRoom* room = RoomArg(args);
  const int32_t n = RecordArg(args, 1);
  double values[5] = {0, 0, 0, 0, 0};
  if (room && n >= 0) {
    const RoomViewVars& v = room->views[n];
    values[0] = v.visible;
    values[1] = v.xport;
    values[2] = v.yport;
    values[3] = v.wport;
    values[4] = v.hport;
  }
  for (int32_t i = 4; i >= 0; --i) {
    const RValue item = RValue_Real(values[i]);
    Array_SetElement(result, &item, i);
  }
}
void F_RoomGetCamera(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CRoom* room = RoomArg(args);
  const int32_t n = RecordArg(args, 1);
  // A missing room or invalid record gives -1.
  RValue_SetReal(result, room && n >= 0 ? room->views[n].camera : -1.0);
}
void F_RoomSetCamera(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const int32_t n = RecordArg(args, 1);
  const int32_t camera = KWGetInt32(args, 2);
  if (room && n >= 0) room->views[n].camera = camera;
}
void F_RoomSetViewEnabled(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const bool flag = KWGetBool(args, 1);
  if (room) room->viewsEnabled = flag ? 1 : 0;
}
void F_RoomAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Room_Add()); }
void F_RoomDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = KWGetInt32(args, 0);
  // Only an existing room is duplicated; otherwise -1, with no error shown.
  RValue_SetReal(result, Room_Exists(index) ? Room_Duplicate(index) : -1.0);
}
void F_RoomAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t target = KWGetInt32(args, 0);
  const int32_t source = KWGetInt32(args, 1);
  if (!Room_Assign(target, source)) ReportError("Error assigning a room.", false);
}
void F_RoomInstanceAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args);
  const float x = KWGetFloat(args, 1), y = KWGetFloat(args, 2);
  const int32_t object = KWGetInt32(args, 3);
  // Returns the id AddInstanceRecord gives, or -1 for a missing room.
  RValue_SetReal(result, room ? room->AddInstanceRecord(x, y, object) : -1.0);
}
void F_RoomInstanceClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->instanceRecords.clear();
}

// Shared body of both tile adders, reading arguments 1–8. The background is checked first, so its
// error appears even when the room is missing; a missing room just leaves -1.
void AddTile(RValue* result, RValue* args, float xscale, float yscale, uint32_t blend) {
  RValue_SetReal(result, -1.0);
  CRoom* room = RoomArg(args);
  const int32_t background = KWGetInt32(args, 1);
  const int32_t left = KWGetInt32(args, 2), top = KWGetInt32(args, 3);
  const int32_t width = KWGetInt32(args, 4), height = KWGetInt32(args, 5);
  const int32_t x = KWGetInt32(args, 6), y = KWGetInt32(args, 7);
  const int32_t depth = KWGetInt32(args, 8);
  if (!Background_Exists(background)) {
    ReportError("Background does not exist.", false);
    return;
  }
  if (!room) return;
  RValue_SetReal(result, room->AddTileRecord(background, left, top, width, height, x, y, depth, xscale, yscale, blend));
}
void F_RoomTileAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The plain form uses unit scale and a blend with every bit set, which is white at alpha 255 in
  // the layout tile_add_ext builds.
  AddTile(result, args, 1.0f, 1.0f, 0xFFFFFFFFu);
}
void F_RoomTileAddExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float xscale = KWGetFloat(args, 9), yscale = KWGetFloat(args, 10);
  // Alpha is clamped to 0..1 and placed in the top byte, with white in the lower 24 bits. For
  // example, 0.5 gives uint32(127.5) = 127, so the blend is 0x7FFFFFFF.
  const float alpha = std::clamp(KWGetFloat(args, 11), 0.0f, 1.0f);
  const uint32_t blend = 0x00FFFFFFu | (uint32_t(alpha * 255.0f) << 24);
  AddTile(result, args, xscale, yscale, blend);
}
void F_RoomTileClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  if (CRoom* room = RoomArg(args)) room->ClearTileRecords();
}

// ---- assets and scripts ----

void F_AssetGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // On success the found value replaces the result after the old result is released; otherwise
  // found is released and -1 returned.
  const char* name = KWGetString(args, 0);
  RValue found{};
  RValue_SetUndefined(&found);
  if (name && Asset_GetIndex(name, &found)) {
    RValue_Release(result);
    *result = found;
    return;
  }
  RValue_Release(&found);
  RValue_SetReal(result, -1.0);
}

// Tries the finders in a fixed order, and the first one returning an index of 0 or more decides
// the type. A name that is both an object and a sprite therefore reports 0. Sound and audio both
// map to 2, null finders are skipped, and no match leaves -1.
void F_AssetGetType(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  RValue_SetReal(result, -1.0);
  const char* name = KWGetString(args, 0);
  if (!name) return;
  const AssetFinders& f = g_AssetFinders;
  const struct {
    int32_t (*find)(const char*);
    int32_t type;
  } order[] = {{f.object, 0}, {f.sprite, 1},     {f.sound, 2},       {f.audio, 2}, {f.background, 4}, {f.path, 5},
               {f.font, 7},   {f.timeline, 8}, {Script_Find, 6}, {f.room, 3},  {f.shader, 10}};
  for (const auto& kind : order) {
    if (kind.find && kind.find(name) >= 0) {
      RValue_SetReal(result, kind.type);
      return;
    }
  }
}

// At most this many script arguments are passed on, so any after the fifteenth are dropped.
constexpr int32_t kScriptArgumentLimit = 15;

// Argument 0 is the script index and the rest are the script's arguments.
void F_ScriptExecute(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (argc < 1) {
    ReportError("Trying to execute non-existing script.", false);
    return;
  }
  const int32_t index = KWGetInt32(args, 0);
  if (!Script_Exists(index)) {
    ReportError("Trying to execute non-existing script.", false);
    return;
  }
  // The run releases the argument copies it is given; each copy holds its
  // own reference to the caller's string or array.
  const int32_t count = std::min(argc - 1, kScriptArgumentLimit);
  // For example, argc = 20 gives 19 extra arguments, capped to 15 copies.
  RValue copies[kScriptArgumentLimit + 1];
  for (int32_t i = 0; i < count; ++i) {
    RValue_SetUndefined(&copies[i]);
    RValue_Copy(&copies[i], &args[i + 1]);
  }
  ScriptArgs list{count, copies};
  // The script writes into a fresh undefined value, which then replaces the caller's result after
  // that result is released.
  RValue local{};
  RValue_SetUndefined(&local);
  Script_Perform(index, self, other, count, &local, &list);
  RValue_Release(result);
  *result = local;
}

void RegisterPathFunctions() {
  // Pairs such as path_name and path_get_name share one handler.
  static const BuiltinSpec kPath[] = {
      {"path_exists", F_PathExists, 1, 1},
      {"path_name", F_PathName, 1, 1},
      {"path_get_name", F_PathName, 1, 1},
      {"path_get_length", F_PathGetLength, 1, 1},
      {"path_get_time", F_PathGetTime, 2, 1},
      {"path_get_kind", F_PathField<PathKind>, 1, 1},
      {"path_get_closed", F_PathGetClosed, 1, 1},
      {"path_get_precision", F_PathField<PathPrecision>, 1, 1},
      {"path_get_number", F_PathField<PathNumber>, 1, 1},
      {"path_get_point_x", F_PathPoint<PointX>, 2, 1},
      {"path_get_point_y", F_PathPoint<PointY>, 2, 1},
      {"path_get_point_speed", F_PathPoint<PointSpeed>, 2, 1},
      {"path_get_x", F_PathAt<&CPath::XPosition>, 2, 1},
      {"path_get_y", F_PathAt<&CPath::YPosition>, 2, 1},
      {"path_get_speed", F_PathAt<&CPath::SpeedPosition>, 2, 1},
      {"path_set_kind", F_PathSetKind, 2, 1},
      {"path_set_closed", F_PathSetClosed, 2, 1},
      {"path_set_precision", F_PathSetPrecision, 2, 1},
      {"path_add", F_PathAdd, 0, 1},
      {"path_duplicate", F_PathDuplicate, 1, 1},
      {"path_assign", F_PathAssign, 2, 1},
      {"path_append", F_PathAppend, 2, 1},
      {"path_delete", F_PathDelete, 1, 1},
      {"path_add_point", F_PathAddPoint, 4, 1},
      {"path_insert_point", F_PathInsertPoint, 5, 1},
      {"path_change_point", F_PathChangePoint, 5, 1},
      {"path_delete_point", F_PathDeletePoint, 2, 1},
      {"path_clear_points", F_PathClearPoints, 1, 1},
      {"path_reverse", F_PathReverse, 1, 1},
      {"path_mirror", F_PathMirror, 1, 1},
      {"path_flip", F_PathFlip, 1, 1},
      {"path_rotate", F_PathRotate, 2, 1},
      {"path_rescale", F_PathRescale, 3, 1},
      {"path_shift", F_PathShift, 3, 1},
  };
  Function_RegisterTable(kPath);
}

void RegisterScriptAndTimeLineFunctions() {
  static const BuiltinSpec kScriptAndTimeLine[] = {
      {"script_exists", F_ScriptExists, 1, 1},
      {"script_name", F_ScriptName, 1, 1},
      {"script_get_name", F_ScriptName, 1, 1},
      {"script_get_text", F_ScriptGetText, 1, 1},
      {"timeline_exists", F_TimeLineExists, 1, 1},
      {"timeline_name", F_TimeLineName, 1, 1},
      {"timeline_get_name", F_TimeLineName, 1, 1},
      {"timeline_add", F_TimeLineAdd, 0, 1},
      {"timeline_delete", F_TimeLineDelete, 1, 1},
      {"timeline_moment_clear", F_TimeLineMomentClear, 2, 1},
      {"timeline_clear", F_TimeLineClear, 1, 1},
      {"timeline_moment_add", F_TimeLineMomentAdd, 3, 1},
      {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3, 1},
      {"timeline_size", F_TimeLineSize, 1, 1},
      {"timeline_max_moment", F_TimeLineMaxMoment, 1, 1},
  };
  Function_RegisterTable(kScriptAndTimeLine);
}

void RegisterObjectFunctions() {
  static const BuiltinSpec kObject[] = {
      {"object_exists", F_ObjectExists, 1, 1},
      {"object_name", F_ObjectName, 1, 1},
      {"object_get_name", F_ObjectName, 1, 1},
      {"object_get_sprite", F_ObjectGet<&CObjectDef::sprite>, 1, 1},
      {"object_get_solid", F_ObjectGetFlag<OBJECT_FLAG_SOLID>, 1, 1},
      {"object_get_visible", F_ObjectGetFlag<OBJECT_FLAG_VISIBLE>, 1, 1},
      {"object_get_depth", F_ObjectGet<&CObjectDef::depth>, 1, 1, BUILTIN_LEGACY_ONLY},
      {"object_get_persistent", F_ObjectGetFlag<OBJECT_FLAG_PERSISTENT>, 1, 1},
      {"object_get_mask", F_ObjectGet<&CObjectDef::mask>, 1, 1},
      {"object_get_parent", F_ObjectGetParent, 1, 1},
      {"object_get_physics", F_ObjectGetPhysics, 1, 1},
      {"object_is_ancestor", F_ObjectIsAncestor, 2, 1},
      {"object_set_sprite", F_ObjectSet<&CObjectDef::sprite>, 2, 1},
      {"object_set_solid", F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2, 1},
      {"object_set_visible", F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2, 1},
      {"object_set_depth", F_ObjectSet<&CObjectDef::depth>, 2, 1, BUILTIN_LEGACY_ONLY},
      {"object_set_persistent", F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2, 1},
      {"object_set_collisions", F_ObjectSetFlag<OBJECT_FLAG_SPATIAL_INDEX>, 2, 1},
      {"object_set_mask", F_ObjectSet<&CObjectDef::mask>, 2, 1},
      {"object_set_parent", F_ObjectSetParent, 2, 1},
      {"object_add", F_ObjectAdd, 0, 1},
      {"object_delete", F_ObjectDelete, 1, 1},
      {"object_event_clear", F_ObjectEventClear, 3, 1},
      {"object_event_add", F_ObjectEventAdd, 4, 1},
  };
  Function_RegisterTable(kObject, g_ObjectModes.newFormat);
}

void RegisterRoomFunctions() {
  static const BuiltinSpec kRoom[] = {
      {"room_exists", F_RoomExists, 1, 1},
      {"room_name", F_RoomName, 1, 1},
      {"room_get_name", F_RoomName, 1, 1},
      {"room_set_width", F_RoomSetWidth, 2, 1},
      {"room_set_height", F_RoomSetHeight, 2, 1},
      {"room_set_caption", F_RoomSetCaption, 2, 1},
      {"room_set_persistent", F_RoomSetPersistent, 2, 1},
      {"room_set_code", F_RoomSetCode, 2, 1},
      {"room_set_background_color", F_RoomSetBackgroundColour, 3, 1},
      {"room_set_background_colour", F_RoomSetBackgroundColour, 3, 1},
      {"room_set_background", F_RoomSetBackground, 12, 1},
      {"room_set_view", F_RoomSetView, 16, 1, BUILTIN_LEGACY_ONLY},
      {"room_set_viewport", F_RoomSetViewport, 7, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"room_get_viewport", F_RoomGetViewport, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"room_set_view_enabled", F_RoomSetViewEnabled, 2, 1},
      {"room_get_camera", F_RoomGetCamera, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"room_set_camera", F_RoomSetCamera, 3, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"room_add", F_RoomAdd, 0, 1},
      {"room_duplicate", F_RoomDuplicate, 1, 1},
      {"room_assign", F_RoomAssign, 2, 1},
      {"room_instance_add", F_RoomInstanceAdd, 4, 1},
      {"room_instance_clear", F_RoomInstanceClear, 1, 1},
      {"room_tile_add", F_RoomTileAdd, 9, 1},
      {"room_tile_add_ext", F_RoomTileAddExt, 12, 1},
      {"room_tile_clear", F_RoomTileClear, 1, 1},
  };
  Function_RegisterTable(kRoom, g_ObjectModes.newFormat);
}

void RegisterAssetFunctions() {
  static const BuiltinSpec kAsset[] = {
      {"asset_get_index", F_AssetGetIndex, 1, 1},
      {"asset_get_type", F_AssetGetType, 1, 1},
      {"script_execute", F_ScriptExecute, -1, 1},
  };
  Function_RegisterTable(kAsset);
}

}  // namespace

// Flags the box of every instance using the sprite, active or deactivated, as dirty and marks it
// for collision. Its box is then recomputed before the next use, such as the UpdateBox checks in
// the motion built-ins.
void Sprite_RefreshInstances(int32_t sprite) {
  if (!Run_Room) return;
  for (InstanceList* list : {&Run_Room->active, &Run_Room->deactivated}) {
    for (CInstance* i = list->head; i; i = i->next) {
      if (i->sprite_index != sprite) continue;
      i->bboxDirty = 1;
      Collision_MarkDirty(i);
    }
  }
}

// Installs the world registrar, the sprite refresh hook and the asset finders that asset_get_type
// consults. Until it runs, any finder still null is simply skipped by that lookup.
void ResourceWorld_Install() {
  g_WorldRegistrars.resourceWorld = Resource_RegisterWorldFunctions;
  g_BuiltinWorldHooks.spriteRefreshInstances = Sprite_RefreshInstances;
  g_AssetFinders.sprite = Sprite_Find;
  g_AssetFinders.object = Object_Find;
  g_AssetFinders.background = Background_Find;
  g_AssetFinders.font = Font_Find;
  g_AssetFinders.path = Path_Find;
  g_AssetFinders.timeline = TimeLine_Find;
  g_AssetFinders.room = Room_Find;
  g_AssetFinders.shader = Shader_Find;
  g_AssetFinders.sound = Sound_Find;
  g_AssetFinders.audio = Audio_FindSoundByName;
}

// Registers the path, script and timeline, object, room and asset tables in that order.
void Resource_RegisterWorldFunctions() {
  RegisterPathFunctions();
  RegisterScriptAndTimeLineFunctions();
  RegisterObjectFunctions();
  RegisterRoomFunctions();
  RegisterAssetFunctions();
}
