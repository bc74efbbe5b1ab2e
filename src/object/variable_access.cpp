/*
 * Routes reads and writes of game variables by id. Ids below the built-in limit go to the built-in
 * table's getter or setter, and ids from the slot base upward index the object's slots; ids in
 * between fail. Targets resolve to instances: TARGET_ALL means the live instances of the room's
 * active list, values from INSTANCE_ID_FIRST up are instance ids, and smaller non-negative values
 * are object indices. Object indices also reach instances pending in the changed-object and
 * activation lists. Reads take the first match and flag failure in g_VariableAccessFailed; writes
 * go to every match. The VM_ functions handle globals, on the single global object or along the
 * scope chain.
 */
#include "object/variable_access.h"

#include <initializer_list>

#include "core/error.h"
#include "core/value.h"
#include "object/builtin_variable.h"
#include "object/function_registry.h"
#include "object/gc.h"
#include "object/instance.h"
#include "object/object_base.h"
#include "object/script_ref.h"
#include "object/variable_names.h"
#include "object/world_iface.h"

KWObjectBase* g_GlobalObject = nullptr;
KWObjectBase* g_GlobalScopeHead = nullptr;
uint8_t g_VariableAccessFailed = 0;

namespace {

const char* const kNoInstance = "Unable to find any instance for object index '%d'";
const char* const kNoObjectInstance = "Unable to find any instance for object index '%d' name '%s'";

// Built-in getters read instance fields: only an instance is passed on.
inline CInstance* AsInstance(KWObjectBase* o) {
  return (o && o->kind == OBJECT_KIND_INSTANCE) ? static_cast<CInstance*>(o) : nullptr;
}

// The slot cell of a game variable; null when the object holds no such slot.
inline RValue* SlotCell(KWObjectBase* self, int32_t n) {
  // Rejects null, slotless objects and negative n. The upper bound is checked only when a dense
  // slots array exists; otherwise SlotAt resolves n.
  if (!self || self->slotCount <= 0 || n < 0) return nullptr;
  if (self->slots && n >= self->slotCount) return nullptr;
  return self->SlotAt(n);
}

// False when there is no cell; otherwise returns whatever Array_GetElement reports, and out is
// untouched on a missing cell.
bool ReadSlot(KWObjectBase* self, int32_t n, int32_t arrayIndex, RValue* out) {
  RValue* cell = SlotCell(self, n);
  if (!cell) return false;
  return Array_GetElement(out, cell, arrayIndex);
}

// A null or slotless object counts as a successful write that changes nothing. A missing cell on
// an object that has slots is a failure.
bool WriteSlot(KWObjectBase* self, int32_t n, int32_t arrayIndex, const RValue* value) {
  if (!self || self->slotCount <= 0) return true;
  RValue* cell = SlotCell(self, n);
  if (!cell) return false;
  Array_SetElement(cell, value, arrayIndex);
  return true;
}

// Null when the room has no active list or none of its instances is live.
CInstance* FirstLiveInRoom() {
  InstanceList* list = g_InstanceWorld->RoomActiveList();
  for (CInstance* i = list ? list->head : nullptr; i; i = i->next)
    if (Instance_IsLive(i)) return i;
  return nullptr;
}

// Whether the instance's object is the index or descends from it.
bool ObjectIsOrDescends(const CInstance* inst, int32_t index) {
  // Without an object definition, only the instance's own object_index can match, with no parents
  // checked.
  CObjectDef* def = inst->object;
  if (!def) return inst->object_index == index;
  ObjectDefInfo info{};
  // Parent chains are short; the bound stops a malformed cycle.
  for (int32_t depth = 0; def && depth < 10000; ++depth) {
    // If the definition info cannot be read, the walk stops with no match.
    if (!g_InstanceWorld->ObjectInfo(def, &info)) return false;
    if (info.index == index) return true;
    // A negative parentIndex, or an index with no object, ends the chain.
    def = info.parentIndex >= 0 ? g_InstanceWorld->ObjectByIndex(info.parentIndex) : nullptr;
  }
  return false;
}

// Scans in list order, skipping null and non-live entries. withAncestors chooses between an exact
// object index and a match through parents.
CInstance* FirstPending(const PtrArray* list, int32_t index, bool withAncestors) {
  for (int32_t k = 0; k < list->count; ++k) {
    auto* i = static_cast<CInstance*>(list->items[k]);
    if (!i || !Instance_IsLive(i)) continue;
    if (withAncestors ? ObjectIsOrDescends(i, index) : i->object_index == index) return i;
  }
  return nullptr;
}

// Search order is the object's own instance list, then the changed-object list, then the
// activation list, which is searched only when ancestors count.
CInstance* FirstOfObject(int32_t index, bool withAncestors) {
  if (CObjectDef* def = g_InstanceWorld->ObjectByIndex(index)) {
    CInstance* const* items = nullptr;
    int32_t n = g_InstanceWorld->ObjectInstances(def, &items);
    for (int32_t k = 0; k < n; ++k)
      if (Instance_IsLive(items[k])) return items[k];
  }
  if (CInstance* i = FirstPending(&g_ChangedObjectList, index, withAncestors)) return i;
  if (withAncestors) return FirstPending(&g_ActivationList, index, true);
  return nullptr;
}

// Null when the index has no object, its info cannot be read, or it has no name.
const char* ObjectNameOf(int32_t index) {
  ObjectDefInfo info{};
  CObjectDef* def = g_InstanceWorld->ObjectByIndex(index);
  if (!def || !g_InstanceWorld->ObjectInfo(def, &info) || !info.name) return nullptr;
  return info.name;
}

bool IsSet(const RValue* v) { return RValue_Kind(v) != VALUE_UNSET; }

}  // namespace

// Any previous global object is freed first, and the new one becomes the head of the scope chain.
KWObjectBase* GlobalObject_Create(int32_t globalSlotCount) {
  GlobalObject_Free();
  g_GlobalObject = new KWObjectBase(globalSlotCount, int32_t(VALUE_UNSET));
  ObjectTable_Add(g_GlobalObject);
  g_GlobalScopeHead = g_GlobalObject;
  return g_GlobalObject;
}

// Does nothing without a global object. The scope head is cleared too, because it pointed at the
// freed object.
void GlobalObject_Free() {
  if (!g_GlobalObject) return;
  ObjectTable_Remove(g_GlobalObject);
  delete g_GlobalObject;
  g_GlobalObject = nullptr;
  g_GlobalScopeHead = nullptr;
}

// For example, id VARIABLE_ID_SLOT_BASE + 3 reads slot 3. A built-in id past the registered count,
// or one without a getter, fails. A getter receives null when self is not an instance.
bool Variable_GetDirect(KWObjectBase* self, int32_t id, int32_t arrayIndex, RValue* out) {
  if (id >= 0 && id < VARIABLE_ID_BUILTIN_LIMIT) {
    if (id >= g_BuiltinVariableCount || !g_BuiltinVariables[id].getter) return false;
    return g_BuiltinVariables[id].getter(AsInstance(self), arrayIndex, out);
  }
  if (id < VARIABLE_ID_SLOT_BASE) return false;
  return ReadSlot(self, id - VARIABLE_ID_SLOT_BASE, arrayIndex, out);
}

// A built-in store needs both the writable flag and a setter, or it fails.
bool Variable_SetDirect(KWObjectBase* self, int32_t id, int32_t arrayIndex, const RValue* value) {
  if (id >= 0 && id < VARIABLE_ID_BUILTIN_LIMIT) {
    if (id >= g_BuiltinVariableCount) return false;
    const BuiltinVariable& v = g_BuiltinVariables[id];
    if (!v.writable || !v.setter) return false;
    return v.setter(AsInstance(self), arrayIndex, value);
  }
  if (id < VARIABLE_ID_SLOT_BASE) return false;
  return WriteSlot(self, id - VARIABLE_ID_SLOT_BASE, arrayIndex, value);
}

// An instance with marked set is treated as missing. This sets the failure flag but never clears
// it; only Variable_GetOn does.
bool Variable_GetOnId(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  CInstance* i = InstanceById(target);
  if (!i || i->marked) {
    g_VariableAccessFailed = 1;
    return false;
  }
  return Variable_GetDirect(i, id, arrayIndex, out);
}

// Reads from the first live instance of the object or of a descendant, in FirstOfObject's order.
bool Variable_GetOnObject(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  CInstance* i = FirstOfObject(target, true);
  if (!i) {
    g_VariableAccessFailed = 1;
    return false;
  }
  return Variable_GetDirect(i, id, arrayIndex, out);
}

// Other negative targets, such as self, other or global, are not resolved here and fail. For
// example, INSTANCE_ID_FIRST itself is read as an instance id, while one less is an object index.
bool Variable_GetOn(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
  g_VariableAccessFailed = 0;
  if (target == TARGET_ALL) {
    CInstance* i = FirstLiveInRoom();
    if (!i) {
      g_VariableAccessFailed = 1;
      return false;
    }
    return Variable_GetDirect(i, id, arrayIndex, out);
  }
  if (target < 0) {
    g_VariableAccessFailed = 1;
    return false;
  }
  if (target >= INSTANCE_ID_FIRST) return Variable_GetOnId(target, id, arrayIndex, out);
  return Variable_GetOnObject(target, id, arrayIndex, out);
}

// Writes every matching instance and returns the result of the last write, so an earlier failure
// is hidden by a later success.
bool Variable_SetOn(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value) {
  bool result = false;
  int32_t written = 0;
  if (target == TARGET_ALL) {
    InstanceList* list = g_InstanceWorld->RoomActiveList();
    for (CInstance* i = list ? list->head : nullptr; i; i = i->next) {
      if (!Instance_IsLive(i)) continue;
      result = Variable_SetDirect(i, id, arrayIndex, value);
      ++written;
    }
    if (!written) KWError(kNoInstance, TARGET_ALL);
    return result;
  }
  // Other negative targets fail without an error message.
  if (target < 0) return false;
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* i = InstanceById(target);
    if (!i || i->marked) {
      KWError(kNoInstance, target);
      return false;
    }
    return Variable_SetDirect(i, id, arrayIndex, value);
  }
  if (CObjectDef* def = g_InstanceWorld->ObjectByIndex(target)) {
    CInstance* const* items = nullptr;
    int32_t n = g_InstanceWorld->ObjectInstances(def, &items);
    for (int32_t k = 0; k < n; ++k) {
      if (!Instance_IsLive(items[k])) continue;
      result = Variable_SetDirect(items[k], id, arrayIndex, value);
      ++written;
    }
  }
  // Instances in both pending lists match the object or any descendant.
  for (const PtrArray* list : {&g_ChangedObjectList, &g_ActivationList}) {
    for (int32_t k = 0; k < list->count; ++k) {
      auto* i = static_cast<CInstance*>(list->items[k]);
      if (!i || !Instance_IsLive(i) || !ObjectIsOrDescends(i, target)) continue;
      result = Variable_SetDirect(i, id, arrayIndex, value);
      ++written;
    }
  }
  // The error is raised only when no live instance was written at all.
  if (!written) {
    const char* name = ObjectNameOf(target);
    KWError(kNoObjectInstance, target, name ? name : "(null)");
  }
  return result;
}

// Returns true when the instance exists, whether or not the slot read succeeded.
bool Variable_GetSlotOnId(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out) {
  CInstance* i = InstanceById(target);
  if (!i || i->marked) return false;
  ReadSlot(i, slot, arrayIndex, out);
  return true;
}

bool Variable_GetSlotOnObject(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out) {
  // Exact object match only: the changed-object list is searched, but not the activation list.
  CInstance* i = FirstOfObject(target, false);
  if (!i) return false;
  ReadSlot(i, slot, arrayIndex, out);
  return true;
}

// Unlike Variable_GetOn, this neither sets nor clears g_VariableAccessFailed.
bool Variable_GetSlotOn(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out) {
  if (target == TARGET_ALL) {
    CInstance* i = FirstLiveInRoom();
    if (!i) return false;
    ReadSlot(i, slot, arrayIndex, out);
    return true;
  }
  if (target < 0) return false;
  if (target >= INSTANCE_ID_FIRST) return Variable_GetSlotOnId(target, slot, arrayIndex, out);
  return Variable_GetSlotOnObject(target, slot, arrayIndex, out);
}

// Returns true for TARGET_ALL, instance ids and object indices, whether or not anything was
// written; only other negative targets give false.
bool Variable_SetSlotOn(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value) {
  if (target == TARGET_ALL) {
    InstanceList* list = g_InstanceWorld->RoomActiveList();
    for (CInstance* i = list ? list->head : nullptr; i; i = i->next)
      if (Instance_IsLive(i)) WriteSlot(i, slot, arrayIndex, value);
    return true;
  }
  if (target < 0) return false;
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* i = InstanceById(target);
    if (i && !i->marked) WriteSlot(i, slot, arrayIndex, value);
    return true;
  }
  if (CObjectDef* def = g_InstanceWorld->ObjectByIndex(target)) {
    CInstance* const* items = nullptr;
    int32_t n = g_InstanceWorld->ObjectInstances(def, &items);
    for (int32_t k = 0; k < n; ++k)
      if (Instance_IsLive(items[k])) WriteSlot(items[k], slot, arrayIndex, value);
  }
  // Only the changed-object list is checked here, with an exact object index.
  for (int32_t k = 0; k < g_ChangedObjectList.count; ++k) {
    auto* i = static_cast<CInstance*>(g_ChangedObjectList.items[k]);
    if (i && Instance_IsLive(i) && i->object_index == target) WriteSlot(i, slot, arrayIndex, value);
  }
  return true;
}

// Gives a name for messages: "<unknown_object>" for a negative target or no instance,
// "<undefined>" when the object has no name. Only the TARGET_ALL path sets the failure flag.
const char* Target_ObjectName(int32_t target) {
  const char* const unknown = "<unknown_object>";
  if (target == TARGET_ALL) {
    CInstance* i = FirstLiveInRoom();
    if (!i) {
      g_VariableAccessFailed = 1;
      return unknown;
    }
    const char* name = ObjectNameOf(i->object_index);
    return name ? name : "<undefined>";
  }
  if (target < 0) return unknown;
  if (target < INSTANCE_ID_FIRST) {
    const char* name = ObjectNameOf(target);
    return name ? name : "<undefined>";
  }
  CInstance* i = InstanceById(target);
  if (!i || i->marked) return unknown;
  const char* name = ObjectNameOf(i->object_index);
  return name ? name : "<undefined>";
}

namespace {

// An unset global named like a built-in function reads as a method value.
bool BuiltinFunctionFallback(int32_t id, RValue* out) {
  // Any set value counts as found and is kept. Otherwise the global's name is looked up among
  // built-in functions, and a match turns out into a new function object carrying that handler.
  if (IsSet(out)) return true;
  const char* name = Variable_NameFromId(nullptr, TARGET_GLOBAL, id);
  int32_t fn = -1;
  if (!name || !Function_FindId(name, &fn) || fn < 0 || fn >= Function_Count()) return false;
  // Releases the old contents before out is overwritten with the new object.
  RValue_Release(out);
  MakeScriptRefValue(out);
  static_cast<CScriptRef*>(out->pObj)->nativeEntry = Function_Handler(fn);
  return true;
}

}  // namespace

// If the slot read fails, out stays as the caller passed it, and the fallback then treats a set
// value as found.
bool VM_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out) {
  if (g_GlobalObject && g_GlobalObject->slotCount > 0) ReadSlot(g_GlobalObject, id - VARIABLE_ID_SLOT_BASE, arrayIndex, out);
  return BuiltinFunctionFallback(id, out);
}

// Without a global object that has slots, the store is dropped silently.
void VM_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value) {
  if (!g_GlobalObject || g_GlobalObject->slotCount <= 0) return;
  ContextGuard guard(g_GlobalObject);
  RValue* cell = SlotCell(g_GlobalObject, id - VARIABLE_ID_SLOT_BASE);
  if (!cell) return;
  bool wasUnset = !IsSet(cell);
  uint32_t keptFlags = cell->flags;
  Array_SetElement(cell, value, arrayIndex);
  // A first store into an unset cell gives it the enumerable, configurable and writable flags;
  // otherwise the cell's earlier flags are put back after the store.
  cell->flags = wasUnset ? (RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE) : keptFlags;
}

namespace {
// A scope object's cell of slot n: dense slots, or the slot map that the
// scope objects of script code use (created for a store only).
RValue* ScopeCell(KWObjectBase* o, int32_t n, bool create) {
  // Dense slots take priority over the map. With neither, there is no cell; only create adds a map
  // entry.
  if (!o || n < 0) return nullptr;
  if (o->slots) return n < o->slotCount ? &o->slots[n] : nullptr;
  if (!o->slotMap) return nullptr;
  return create ? o->FindOrAddMapSlot(n) : o->FindMapSlot(n);
}
}  // namespace

// out starts unset, so when no scope holds a set value the built-in fallback decides. The first
// scope from the head with a set cell wins.
bool VM_GetGlobalScoped(int32_t id, int32_t arrayIndex, RValue* out) {
  RValue_Release(out);
  out->kind = VALUE_UNSET;
  for (KWObjectBase* o = g_GlobalScopeHead; o; o = o->scopeNext) {
    RValue* cell = ScopeCell(o, id - VARIABLE_ID_SLOT_BASE, false);
    if (cell && IsSet(cell)) {
      Array_GetElement(out, cell, arrayIndex);
      break;
    }
  }
  // Accessor pairs belong to the script-object runtime, which is off here.
  return BuiltinFunctionFallback(id, out);
}

// Stores into the nearest scope where the variable is already set.
void VM_SetGlobalScoped(int32_t id, int32_t arrayIndex, const RValue* value) {
  KWObjectBase* into = nullptr;
  for (KWObjectBase* o = g_GlobalScopeHead; o && !into; o = o->scopeNext) {
    RValue* cell = ScopeCell(o, id - VARIABLE_ID_SLOT_BASE, false);
    if (cell && IsSet(cell)) into = o;
  }
  // Otherwise the head scope receives the variable, with a map cell created for it if needed.
  if (!into) into = g_GlobalScopeHead;
  if (!into) return;
  ContextGuard guard(into);
  RValue* cell = ScopeCell(into, id - VARIABLE_ID_SLOT_BASE, true);
  if (!cell) return;
  bool wasUnset = !IsSet(cell);
  uint32_t keptFlags = cell->flags;
  Array_SetElement(cell, value, arrayIndex);
  cell->flags = wasUnset ? (RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE) : keptFlags;
}

// Clears the variable in the nearest scope where it is set. A variable set nowhere counts as
// deleted and gives true.
bool VM_DeleteGlobalScoped(int32_t id, int32_t arrayIndex) {
  for (KWObjectBase* o = g_GlobalScopeHead; o; o = o->scopeNext) {
    RValue* cell = ScopeCell(o, id - VARIABLE_ID_SLOT_BASE, false);
    if (!cell || !IsSet(cell)) continue;
    // A cell without the configurable flag blocks the delete and leaves every scope unchanged.
    if (!(cell->flags & RVALUE_FLAG_CONFIGURABLE)) return false;
    ContextGuard guard(o);
    RValue unset;
    unset.v64 = 0;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    Array_SetElement(cell, &unset, arrayIndex);
    return true;
  }
  return true;
}
