/*
 * Holds the engine-side commands behind the instance and room built-ins. The create commands check
 * the object, need a room, and then Finish runs pre-create and create before setting createDone.
 * Destroy and change run destroy and clean-up. A destroyed instance is marked rather than removed,
 * and Counts skips marked and deactivated instances in every count and search. Room commands only
 * set New_Room and clear the transition kind. A bad target reports an error flagged fatal and sets
 * kNewRoomAbort. Failure texts are composed in the shared s_message buffer.
 */
#include "world/runner/run_command.h"

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "builtins/input_query.h"
#include "core/error.h"
#include "files/loadsave.h"
#include "files/zip_reader.h"
#include "gfx/frame.h"
#include "net/debugger.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "os/dialog.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/game_window.h"
#include "world/runner/main_loop.h"

namespace {

// Composed failure texts share one buffer, as every report copies its text.
char s_message[512];

// Returns the shared buffer, so the next call overwrites it. ("Unexisting room number: ", 7) gives
// "Unexisting room number: 7". Texts longer than 511 bytes are cut.
const char* WithIndex(const char* text, int32_t index) {
  std::snprintf(s_message, sizeof s_message, "%s%d", text, index);
  return s_message;
}

bool Counts(const CInstance* i) { return !i->marked && !i->deactivated; }

// Pre-create runs before create; createDone is set only after both events return.
CInstance* Finish(CInstance* i) {
  Instance_PerformEvent(i, i, ev_pre_create, 0);
  Instance_PerformEvent(i, i, ev_create, 0);
  i->createDone = 1;
  return i;
}

// Walks the instances of -3 (the room list) or of an object with its
// descendants; an id target walks nothing.
template <typename Fn>
void ForTarget(int32_t target, Fn fn) {
  if (target == -3) {
    if (!Run_Room) return;
    for (CInstance* i = Run_Room->active.head; i; i = i->next) {
      if (Counts(i)) fn(i);
    }
    return;
  }
  // Any other negative target, and any instance id, walks nothing.
  if (target < 0 || target >= INSTANCE_ID_FIRST) return;
  CObjectDef* d = Object_ByIndex(target);
  if (!d) return;
  for (size_t n = 0; n < d->instancesWithChildren.size(); ++n) {
    CInstance* i = d->instancesWithChildren[n];
    if (Counts(i)) fn(i);
  }
}

}  // namespace

// Null for a missing object (non-fatal report) or, silently, for no room. The object check comes
// first, so it reports even without a room.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
  if (!Object_Exists(objectIndex)) {
    ReportError(WithIndex("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  if (!Run_Room) return nullptr;
  return Finish(Run_Room->CreateInstance(x, y, objectIndex));
}

CInstance* Command_CreateInstanceMoving(int32_t objectIndex, float x, float y, float speed, float direction) {
  if (!Object_Exists(objectIndex)) {
    ReportError(WithIndex("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  if (!Run_Room) return nullptr;
  CInstance* i = Run_Room->CreateInstance(x, y, objectIndex);
  i->SetSpeed(speed);
  i->SetDirection(direction);
  return Finish(i);
}

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth) {
  if (!Object_Exists(objectIndex)) {
    ReportError(WithIndex("Creating instance for non-existing object: ", objectIndex), false);
    return nullptr;
  }
  if (!Run_Room) return nullptr;
  return Finish(Run_Room->CreateInstanceDepth(x, y, depth, objectIndex));
}

void Command_DestroyInstance(CInstance* i) {
  // destroyDone is set before the events, so an instance destroyed again from its own destroy or
  // clean-up event returns here instead of repeating them.
  if (!i || i->destroyDone) return;
  i->destroyDone = 1;
  Instance_PerformEvent(i, i, ev_destroy, 0);
  Instance_PerformEvent(i, i, ev_clean_up, 0);
  // Only marked; g_DeletionCount counts the marks.
  i->marked = 1;
  ++g_DeletionCount;
}

void Command_ChangeInstance(CInstance* i, int32_t objectIndex, bool performEvents) {
  if (!Object_Exists(objectIndex)) {
    ReportError(WithIndex("Asking to change into non-existing object: ", objectIndex), false);
    return;
  }
  // Changing into the object it already has does nothing, events included.
  if (!i || i->object_index == objectIndex) return;
  // An instance already destroyed skips destroy and clean-up but still gets pre-create and create
  // after the change.
  if (performEvents && !i->destroyDone) {
    Instance_PerformEvent(i, i, ev_destroy, 0);
    Instance_PerformEvent(i, i, ev_clean_up, 0);
  }
  i->ChangeObject(objectIndex);
  if (performEvents) {
    Instance_PerformEvent(i, i, ev_pre_create, 0);
    Instance_PerformEvent(i, i, ev_create, 0);
  }
}

void Command_SetSprite(CInstance* i, int32_t spriteIndex) {
  SpriteInfo info{};
  // The sprite is checked even when the instance is null.
  if (!g_InstanceWorld->Sprite(spriteIndex, &info)) {
    ReportError(WithIndex("Setting instance to non-existing sprite: ", spriteIndex), false);
    return;
  }
  if (i) i->SetSpriteIndex(spriteIndex);
}

int32_t Command_InstanceNumber(int32_t target) {
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* i = InstanceById(target);
    return (i && Counts(i)) ? 1 : 0;
  }
  int32_t count = 0;
  ForTarget(target, [&count](CInstance*) { ++count; });
  // Object targets also count changed-object entries whose object_index is exactly the target, not
  // its descendants; -3 does not.
  if (target >= 0) {
    for (int32_t n = 0; n < g_ChangedObjectList.count; ++n) {
      const CInstance* i = static_cast<const CInstance*>(g_ChangedObjectList.items[n]);
      if (i->object_index == target && Counts(i)) ++count;
    }
  }
  return count;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
  CInstance* best = nullptr;
  // Squared distances order the same as distances, so no square root is taken. Strict comparison
  // keeps the earliest instance on ties.
  double bestDistance = double(FLT_MAX);
  ForTarget(target, [&](CInstance* i) {
    const double dx = double(i->x) - x, dy = double(i->y) - y;
    double d = dx * dx + dy * dy;
    // An object target compares in single precision.
    if (target != -3) d = double(float(d));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  });
  return best;
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
  CInstance* best = nullptr;
  // Starting at -1 lets the first instance, at distance 0 or more, always win.
  double bestDistance = -1;
  ForTarget(target, [&](CInstance* i) {
    const double dx = double(i->x) - x, dy = double(i->y) - y;
    double d = dx * dx + dy * dy;
    if (target != -3) d = double(float(d));
    if (d > bestDistance) {
      bestDistance = d;
      best = i;
    }
  });
  return best;
}

void Command_RoomGoto(int32_t room) {
  // Set first and replaced by the abort value when the room does not exist.
  New_Room = room;
  g_RunnerVars.transitionKind = 0;
  if (!Room_Exists(room)) {
    ReportError(WithIndex("Unexisting room number: ", room), true);
    New_Room = kNewRoomAbort;
  }
}

void Command_RoomPrevious() {
  if (Run_RoomIndex == Room_First()) {
    g_RunnerVars.transitionKind = 0;
    ReportError("Moving to previous room before the first room.", true);
    New_Room = kNewRoomAbort;
    return;
  }
  // Through Command_RoomGoto, so the room's existence is checked again.
  Command_RoomGoto(Room_Previous(Run_RoomIndex));
}

void Command_RoomNext() {
  if (Run_RoomIndex == Room_Last()) {
    g_RunnerVars.transitionKind = 0;
    ReportError("Moving to next room after the last room.", true);
    New_Room = kNewRoomAbort;
    return;
  }
  Command_RoomGoto(Room_Next(Run_RoomIndex));
}

void Command_RoomRestart() { Command_RoomGoto(Run_RoomIndex); }

void Command_GameEnd() {
  g_RunnerVars.transitionKind = 0;
  New_Room = kNewRoomEndGame;
}

void Command_GameRestart() {
  g_RunnerVars.transitionKind = 0;
  New_Room = kNewRoomRestart;
}

// Unlike Show_Message, this neither leaves full screen nor opens a debugger scope.
bool Show_Question(const char* text) { return InputQuery_ShowQuestion(g_Window.caption.c_str(), text); }

int32_t Show_Message(const char* text) {
  // Full screen is left first. The debugger scope lasts for the box's lifetime. The result is
  // always 1.
  GR_Display_LeaveFullscreenForDialog();
  DebugModalScope debugger;
  os::Dialogs().MessageBox(g_Window.caption.c_str(), text ? text : "", os::MessageBoxIcon::Information);
  return 1;
}

int32_t Command_Unzip(const char* zip, const char* folder, int32_t capacity, int32_t stride, char* names) {
  // The names are mapped as every file name is: the archive read from
  // either root, the folder made in the save area. The entries are listed
  // under the folder as it was given.
  const std::string given = folder ? folder : "";
  // The archive is taken from the save area when it exists there, otherwise from the bundle.
  const LoadSave_MappedPath archive =
      LoadSave_SaveFileExists(zip) ? LoadSave_SaveFileName(zip) : LoadSave_BundleFileName(zip);
  const LoadSave_MappedPath place = LoadSave_SaveFileName(given.c_str());
  std::vector<std::string> listed;
  // A folder that maps to nothing unpacks nothing and returns 0.
  const int32_t count = place.empty() ? 0 : Zip_UnzipToFolder(archive, place, &listed);
  for (int32_t i = 0; names && stride > 0 && i < capacity && size_t(i) < listed.size(); ++i) {
    // The offset is widened to 64 bits so i * stride cannot overflow 32 bits.
    char* slot = names + int64_t(i) * stride;
    // Each entry is a mapped path: the mapped folder's prefix is cut and the folder as given is
    // put in front. snprintf stops at stride - 1 bytes and a NUL.
    std::snprintf(slot, size_t(stride), "%s", (given + listed[size_t(i)].substr(place.str().size())).c_str());
  }
  return count;
}
