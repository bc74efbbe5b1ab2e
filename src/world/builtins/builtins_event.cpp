// The event, alarm, game-speed and debug-message built-ins of the
// miscellaneous family: running events of the caller's object, of its
// parent or of another object on the caller, and the game timer's speed.
#include <cstring>

#include "builtins/builtins.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/debug_overlay.h"
#include "object/builtin_variables.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/variable_access.h"
#include "object/vm.h"
#include "object/variable_names.h"
#include "world/rooms/instance_iterator.h"
#include "world/builtins/builtins_world.h"
#include "world/rooms/event_dispatch.h"
#include "world/runner/main_loop.h"
#include "world/runner/runner_globals.h"
#include "world/rooms/object_def.h"

namespace {

// User event n runs as subtype n + 10 of ev_other; for example, event_user(3) runs subtype 13.
constexpr int32_t kUserEventBase = 10;
// Texts of up to 1024 characters go out in one call, and longer ones go out in 1023-character
// pieces.
constexpr size_t kDebugLineLimit = 1024;
constexpr size_t kDebugPiece = 1023;

// The event being run is not passed in; Event_PerformInherited takes it from the runner's
// variables.
GG_BUILTIN(F_EventInherited) { Event_PerformInherited(self, other); }

GG_BUILTIN(F_EventPerform) {
  const int32_t type = KWGetInt32(args, 0);
  const int32_t number = KWGetInt32(args, 1);
  // Type and number are passed on without any range check here.
  Instance_PerformEvent(self, other, type, number);
}

GG_BUILTIN(F_EventUser) {
  const int32_t number = KWGetInt32(args, 0);
  // Far out-of-range numbers would overflow the subtype; no object has them.
  if (number < -kUserEventBase || number > EVENT_LIST_SUBTYPES) return;
  // Only numbers from -10 to EVENT_LIST_SUBTYPES reach this line, giving subtypes 0 to
  // EVENT_LIST_SUBTYPES + 10.
  Instance_PerformEvent(self, other, ev_other, number + kUserEventBase);
}

GG_BUILTIN(F_EventPerformObject) {
  const int32_t object = KWGetInt32(args, 0);
  const int32_t type = KWGetInt32(args, 1);
  const int32_t number = KWGetInt32(args, 2);
  // The arguments are read first, but without a calling instance nothing runs.
  if (!self) return;
  PerformEventChecked(self, other, object, type, number);
}

GG_BUILTIN(F_AlarmSet) {
  const int32_t index = KWGetInt32(args, 0);
  const int32_t steps = KWGetInt32(args, 1);
  // The index and the step count are passed as they are; without a calling instance the call does
  // nothing.
  if (self) self->SetAlarm(index, steps);
}

GG_BUILTIN(F_AlarmGet) {
  // -1 is the result when there is no calling instance.
  RValue_SetReal(result, -1);
  const int32_t index = KWGetInt32(args, 0);
  if (self) RValue_SetReal(result, self->GetAlarm(index));
}

GG_BUILTIN(F_GameSetSpeed) {
  const double value = KWGetReal(args, 0);
  const int32_t type = KWGetInt32(args, 1);
  if (value < 0) {
    ShowErrorMessage("game_set_speed() - game time can't run backwards", false);
    return;
  }
  // A value of 0 sets speed 0 whatever the type. Types other than 0 and 1 leave the speed
  // unchanged with no message.
  if (value == 0) {
    g_GameTimer.SetSpeed(0);
  } else if (type == 0) {
    g_GameTimer.SetSpeed(value);
  } else if (type == 1) {
    // For example, a value of 20000 with type 1 sets speed 50.
    g_GameTimer.SetSpeed(1000000.0 / value);
  }
}

GG_BUILTIN(F_GameGetSpeed) {
  RValue_SetReal(result, 0);
  const int32_t type = KWGetInt32(args, 0);
  const double speed = g_GameTimer.speed;
  // A speed that is zero, negative or NaN returns 0, which also keeps the type-1 division below
  // from dividing by zero.
  if (!(speed > 0)) return;
  RValue_SetReal(result, type == 0 ? speed : 1000000.0 / speed);
}

GG_BUILTIN(F_ShowDebugMessage) {
  char* owned = nullptr;
  const char* text = nullptr;
  // Strings are printed from their own storage. Any other kind is converted into new text, which
  // is freed at the end.
  if (RValue_Kind(args) == VALUE_STRING) {
    text = RValue_GetString(args);
  } else {
    owned = RValue_ToNewText(args);
    text = owned;
  }
  // A failed conversion prints an empty line.
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (length <= kDebugLineLimit) {
    rel_csol->Output("%s\n", text);
  } else {
    // Long texts go out in pieces that the console's line buffer holds.
    char piece[kDebugPiece + 1];
    // For example, a 2500-character text goes out as 1023, 1023 and then the remaining 454
    // characters followed by the newline.
    while (length > kDebugPiece) {
      std::memcpy(piece, text, kDebugPiece);
      // Each piece is terminated because Output reads it through %s.
      piece[kDebugPiece] = '\0';
      rel_csol->Output("%s", piece);
      text += kDebugPiece;
      length -= kDebugPiece;
    }
    rel_csol->Output("%s\n", text);
  }
  if (owned) MemoryManager::Free(owned);
}

GG_BUILTIN(F_ShowDebugOverlay) {
  // Only the FPS bit is changed, and any other overlay flags are kept.
  if (KWGetBool(args, 0)) DebugOverlayFlags |= DEBUG_OVERLAY_FPS;
  else DebugOverlayFlags &= ~DEBUG_OVERLAY_FPS;
}

// Control words compare only their own length of leading characters; the
// collector has no threaded mode to switch here.
GG_BUILTIN(F_DebugEvent) {
  const char* text = KWGetString(args, 0);
  if (!text) return;
  // Every text is echoed to the debug console before the control words are matched.
  dbg_csol->Output("debug_event: %s\n", text);
  if (std::strncmp(text, "DumpMemory", 6) == 0) MemoryManager::DumpTotals();
  else if (std::strncmp(text, "VMTraceOn", 9) == 0) g_VMTraceCreation = true;
  else if (std::strncmp(text, "VMTraceOff", 10) == 0) g_VMTraceCreation = false;
  else if (std::strncmp(text, "VMBadRefsIgnore", 15) == 0) g_VMBadRefsIgnore = true;
  else if (std::strncmp(text, "VMBadRefsCrash", 14) == 0) g_VMBadRefsIgnore = false;
}

// ---- variables by name ----

void RValue_SetBool(RValue* v, bool b) {
  // The fields are written directly, and whatever the value held before is not released.
  v->val = b ? 1.0 : 0.0;
  v->flags = 0;
  v->kind = VALUE_BOOL;
}

void RValue_SetUnset(RValue* v) {
  // The whole 64-bit payload is zeroed, so no earlier pointer bits remain.
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}

// Ids below g_BuiltinInstanceVariableCount are treated as per-instance built-ins, which the global
// get and set skip.
bool IsInstanceBuiltin(int32_t id) { return id >= 0 && id < g_BuiltinInstanceVariableCount; }

// The built-in variable id of a name, or -1.
int32_t BuiltinId(const char* name) { return name ? BuiltinVariable_Find(name) : -1; }

// Leaves the result undefined when the read found nothing set.
void TakeRead(RValue* result, bool found, RValue* value) {
  // On a hit, the value is moved into result after result's old content is released. value is then
  // made undefined, so the release below does not free what result now holds. On a miss, result is
  // left untouched.
  if (found && RValue_Kind(value) != VALUE_UNSET && RValue_Kind(value) != VALUE_UNDEFINED) {
    RValue_Release(result);
    *result = *value;
    RValue_SetUndefined(value);
  }
  RValue_Release(value);
}

GG_BUILTIN(F_VariableGlobalExists) {
  RValue_SetBool(result, false);
  const char* name = KWGetString(args, 0);
  if (!name) return;
  // Any built-in name counts as an existing global, without reading it.
  if (BuiltinId(name) >= 0) {
    RValue_SetBool(result, true);
    return;
  }
  const int32_t slot = Variable_FindGlobalName(name);
  // A global exists only if its name has a slot, the global object exists, and the slot holds a
  // set value.
  if (slot < 0 || !g_GlobalObject) return;
  RValue value;
  RValue_SetUnset(&value);
  const bool found = VM_GetGlobal(VARIABLE_ID_SLOT_BASE + slot, ARRAY_INDEX_NONE, &value);
  RValue_SetBool(result, found && RValue_Kind(&value) != VALUE_UNSET);
  RValue_Release(&value);
}

GG_BUILTIN(F_VariableGlobalGet) {
  const char* name = KWGetString(args, 0);
  if (!name) return;
  const int32_t id = BuiltinId(name);
  RValue value;
  RValue_SetUnset(&value);
  if (id >= 0) {
    // Per-instance built-ins leave result untouched, as does an unknown name.
    if (IsInstanceBuiltin(id)) return;
    TakeRead(result, Variable_GetDirect(nullptr, id, ARRAY_INDEX_NONE, &value), &value);
    return;
  }
  const int32_t slot = Variable_FindGlobalName(name);
  if (slot < 0) return;
  TakeRead(result, VM_GetGlobal(VARIABLE_ID_SLOT_BASE + slot, ARRAY_INDEX_NONE, &value), &value);
}

GG_BUILTIN(F_VariableGlobalSet) {
  const char* name = KWGetString(args, 0);
  if (!name) return;
  const int32_t id = BuiltinId(name);
  if (id >= 0) {
    // Per-instance built-ins are ignored. args[1] is the value to store.
    if (!IsInstanceBuiltin(id)) Variable_SetDirect(nullptr, id, ARRAY_INDEX_NONE, &args[1]);
    return;
  }
  if (!g_GlobalObject) return;
  // Unlike the get, a name not yet known gets a new slot on the global object.
  const int32_t slot = Variable_FindOrAddSlot(g_GlobalObject, name);
  if (slot >= 0) VM_SetGlobal(VARIABLE_ID_SLOT_BASE + slot, ARRAY_INDEX_NONE, &args[1]);
}

// A built-in name counts as present on every instance; another name must
// be known and set in the instance's slot.
bool InstanceHasVariable(CInstance* i, const char* name) {
  if (BuiltinId(name) >= 0) return true;
  const int32_t slot = Variable_FindSlot(i, name);
  if (slot < 0) return false;
  RValue value;
  RValue_SetUnset(&value);
  const bool found = Variable_GetDirect(i, VARIABLE_ID_SLOT_BASE + slot, ARRAY_INDEX_NONE, &value) &&
                     RValue_Kind(&value) != VALUE_UNSET;
  RValue_Release(&value);
  return found;
}

GG_BUILTIN(F_VariableInstanceExists) {
  RValue_SetBool(result, false);
  const int32_t target = KWGetInt32(args, 0);
  const char* name = KWGetString(args, 1);
  if (!name) return;
  InstanceIterator it;
  // The target may cover several instances. The result is true if any live, active one has the
  // variable.
  it.Init(target, self, other, false);
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current()) {
    if (i->marked || i->deactivated) continue;
    if (InstanceHasVariable(i, name)) {
      RValue_SetBool(result, true);
      return;
    }
  }
}

CInstance* InstanceOfId(int32_t id) {
  // Ids below INSTANCE_ID_FIRST, and marked instances, give null, so only a concrete, unmarked
  // instance is used.
  if (id < INSTANCE_ID_FIRST) return nullptr;
  CInstance* i = InstanceById(id);
  return i && !i->marked ? i : nullptr;
}

GG_BUILTIN(F_VariableInstanceGet) {
  CInstance* i = InstanceOfId(KWGetInt32(args, 0));
  const char* name = KWGetString(args, 1);
  if (!i || !name) return;
  int32_t id = BuiltinId(name);
  if (id < 0) {
    const int32_t slot = Variable_FindSlot(i, name);
    // Reading never creates a slot, and an unknown name leaves result untouched.
    if (slot < 0) return;
    id = VARIABLE_ID_SLOT_BASE + slot;
  }
  RValue value;
  RValue_SetUnset(&value);
  TakeRead(result, Variable_GetDirect(i, id, ARRAY_INDEX_NONE, &value), &value);
}

GG_BUILTIN(F_VariableInstanceSet) {
  CInstance* i = InstanceOfId(KWGetInt32(args, 0));
  const char* name = KWGetString(args, 1);
  if (!i || !name) return;
  int32_t id = BuiltinId(name);
  if (id < 0) {
    // Setting creates the variable's slot when the name is not yet known.
    const int32_t slot = Variable_FindOrAddSlot(i, name);
    if (slot < 0) return;
    id = VARIABLE_ID_SLOT_BASE + slot;
  }
  Variable_SetDirect(i, id, ARRAY_INDEX_NONE, &args[2]);
}

GG_BUILTIN(F_VariableInstanceGetNames) {
  // The result always becomes a new array, which stays empty when the instance is missing, has
  // slots, or has no slotMap.
  RValue_Release(result);
  result->kind = VALUE_ARRAY;
  result->flags = 0;
  result->pRefArray = NewRefArray(result);
  CInstance* i = InstanceOfId(KWGetInt32(args, 0));
  if (!i || i->slots || !i->slotMap) return;
  int32_t n = 0, key = 0;
  for (int32_t cursor = 0; RValue** cell = i->slotMap->Next(&cursor, &key);) {
    // Unset cells are skipped, and n counts only the names written, so the array has no gaps.
    if (!*cell || RValue_Kind(*cell) == VALUE_UNSET) continue;
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, Variable_NameFromId(nullptr, VARIABLE_SCOPE_SELF, VARIABLE_ID_SLOT_BASE + key));
    Array_SetElement(result, &text, n++);
    RValue_Release(&text);
  }
}

}  // namespace

void Event_PerformInherited(CInstance* self, CInstance* other) {
  if (!self) return;
  const RunnerVariables& v = g_RunnerVars;
  // The event's owning object comes from the runner's current event, not from self's own object.
  const CObjectDef* owner = Object_ByIndex(v.eventObject);
  // If the owner has no existing parent, nothing runs. Otherwise the parent's handler for the same
  // type and number runs on self.
  if (!owner || !Object_Exists(owner->parent)) return;
  PerformEventChecked(self, other, owner->parent, v.eventType, v.eventNumber);
}

void Misc_RegisterEventFunctions() {
  static const BuiltinSpec kEvent[] = {
      {"event_inherited", F_EventInherited, 0, 1},
      {"event_perform", F_EventPerform, 2, 1},
      {"event_user", F_EventUser, 1, 1},
      {"event_perform_object", F_EventPerformObject, 3, 1},
      {"show_debug_message", F_ShowDebugMessage, 1, 1},
      {"alarm_set", F_AlarmSet, 2, 1},
      {"alarm_get", F_AlarmGet, 1, 1},
      {"game_set_speed", F_GameSetSpeed, 2, 1},
      {"game_get_speed", F_GameGetSpeed, 2, 1},
      {"variable_global_exists", F_VariableGlobalExists, 1, 1},
      {"variable_global_get", F_VariableGlobalGet, 1, 1},
      {"variable_global_set", F_VariableGlobalSet, 2, 1},
      {"variable_instance_exists", F_VariableInstanceExists, 2, 1},
      {"variable_instance_get", F_VariableInstanceGet, 2, 1},
      {"variable_instance_set", F_VariableInstanceSet, 3, 1},
      {"variable_instance_get_names", F_VariableInstanceGetNames, 1, 1},
      {"show_debug_overlay", F_ShowDebugOverlay, 1, 1},
      {"debug_event", F_DebugEvent, 1, 1},
      {"debug_get_callstack", F_DebugGetCallstack, 0, 1},
  };
  Function_RegisterTable(kEvent);
}
