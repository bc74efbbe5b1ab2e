// The object model: plain objects, named properties in the slot map keyed by
// the variable-name table, element stores, the property iterator, property
// descriptors and the internal methods along the prototype chain.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/memory.h"
#include "core/number_text.h"
#include "core/value_convert.h"
#include "object/gc.h"
#include "object/instance.h"
#include "object/variable_names.h"
#include "script/js.h"

// Implements the script object model on the engine's objects. Each object carries three
// internal-method pointers (own lookup, delete, define), and the *Nearest dispatchers find them
// along the prototype chain. The generic versions read and write named cells in a slot map keyed
// by variable-name ids, while Array and Arguments objects keep indexed values in a separate
// element-store object held in a named cell. Stores go through JS_Put, which tries a one-lookup
// path for an existing writable own data cell before the full CanPut and descriptor steps.
// Descriptors are RValues whose flags carry the attribute bits, with accessors as a two-slot
// getter/setter object, and JS_InstallCoreHooks lends the chain read, dispose call and instance
// accessors to the value core.
JSRoots g_JSRoots;

namespace {

// Built-in variable names that AddInstanceAccessors leaves out of each instance's accessor
// properties; lookups are a linear strcmp scan, so the order here does not matter.
constexpr const char* kReservedNames[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load",
    "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
    "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
    "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
    "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
    "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
    "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
    "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
    "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
    "game_save_id", "morvane_version", "health", "instance_count", "instance_id", "keyboard_key",
    "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
    "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
    "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
    "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score",
    "temp_directory", "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle",
    "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
    "view_surface_id", "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview",
    "view_xport", "view_xview", "view_yport", "view_yview"};
// Pins the table's length so that an added or dropped name is noticed at compile time.
static_assert(sizeof(kReservedNames) / sizeof(kReservedNames[0]) == 126);

// Slots 0, 1 and 2 of internalMethods hold the own lookup, delete and define, in the order
// JS_SetGenericMethods writes them; a null slot makes the dispatchers look further up the
// prototype chain.
JSGetOwnProperty GetOwnOf(KWObjectBase* o) { return reinterpret_cast<JSGetOwnProperty>(o->internalMethods[0]); }
JSDelete DeleteOf(KWObjectBase* o) { return reinterpret_cast<JSDelete>(o->internalMethods[1]); }
JSDefineOwnProperty DefineOf(KWObjectBase* o) { return reinterpret_cast<JSDefineOwnProperty>(o->internalMethods[2]); }

// The named cell of name, or null when the object has none.
RValue* FindNamedCell(KWObjectBase* o, const char* name) {
  // Objects without a slot map have no named cells, so no name id lookup is attempted.
  if (!o->slotMap || !name) return nullptr;
  // A negative id means the name was never registered for this object, so it cannot have a cell.
  int32_t id = Variable_FindSlot(o, name);
  return id < 0 ? nullptr : o->FindMapSlot(id);
}

// Frees what the cell holds and marks it unset, the state the lookups treat as absent.
void ReleaseToUnset(RValue* cell) {
  RValue_Free(cell);
  *cell = JS_Unset();
}

// Replaces a cell's value with a copy of value and gives it the given attributes, holding a
// ContextGuard on o across the free and the copy.
void StoreCopy(KWObjectBase* o, RValue* cell, const RValue* value, uint32_t attributes) {
  ContextGuard guard(o);
  RValue_Free(cell);
  Object_CopyValue(cell, value);
  cell->flags = attributes;
}

// Parses an all-digit name to a 32-bit index: "42" gives 42, while "4294967296" exceeds 0xFFFFFFFF
// and is refused, as is any name with a sign or another non-digit.
bool ParseIndex(const char* name, uint32_t* index) {
  if (!JS_IsIndexName(name)) return false;
  errno = 0;
  unsigned long long n = std::strtoull(name, nullptr, 10);
  if (errno != 0 || n > 0xFFFFFFFFull) return false;
  *index = uint32_t(n);
  return true;
}

// Asked on every store: the first letter turns most classes away unread.
bool IsClass(const KWObjectBase* o, const char* name) {
  return o->className && o->className[0] == name[0] && std::strcmp(o->className, name) == 0;
}

}  // namespace

// Linear scan of the table; a null name is not reserved.
bool JS_IsReservedVariableName(const char* name) {
  if (!name) return false;
  for (const char* r : kReservedNames)
    if (std::strcmp(r, name) == 0) return true;
  return false;
}

// True only for a non-empty run of ASCII digits, so "", "-1" and "1.5" are not index names, while
// leading zeros such as "007" pass.
bool JS_IsIndexName(const char* name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Numeric view of a value: reals and bools are read from the double field and integers are
// widened; every other kind, strings included, gives NaN.
double JS_NumberValue(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->val;
    case VALUE_INT32: return double(v->v32);
    case VALUE_INT64: return double(v->v64);
    default: return JS_NaN();
  }
}

// A null text is stored as the empty string.
void JS_SetText(RValue* result, const char* text) {
  RValue_Release(result);
  RValue_SetString(result, text ? text : "");
}

// A null object becomes the null value rather than an object value.
void JS_SetResultObject(RValue* result, KWObjectBase* o) {
  RValue_Release(result);
  *result = o ? JS_ObjectValue(o) : JS_Null();
}

// Arguments past argc read as a shared static undefined, which is reset to undefined on every
// call.
const RValue* JS_Arg(int32_t argc, const RValue* args, int32_t n) {
  static RValue undefinedValue;
  RValue_SetUndefined(&undefinedValue);
  return n < argc ? &args[n] : &undefinedValue;
}

// Throws only for JS_CANNOT_CONVERT; any other non-OK status returns false without a throw here.
bool JS_ToStringOrThrow(RValue* out, const RValue* value, const char* message) {
  const int32_t status = JS_ToString(out, value);
  if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError(message);
  return status == JS_OK;
}

// ---- objects ----

void JS_SetGenericMethods(KWObjectBase* o) {
  // Installs the generic methods into the three dispatch slots; the fast paths compare these slots
  // against them to recognise ordinary objects.
  o->internalMethods[0] = reinterpret_cast<InternalMethod>(&JS_GetOwnProperty);
  o->internalMethods[1] = reinterpret_cast<InternalMethod>(&JS_DeleteProperty);
  o->internalMethods[2] = reinterpret_cast<InternalMethod>(&JS_DefineOwnProperty);
}

// A plain object inherits from the Object root prototype, starts extensible and has a slot map, so
// FindNamedCell and the define path work on it at once.
KWObjectBase* JS_NewPlainObject() {
  KWObjectBase* o = AllocObject(0, int32_t(VALUE_UNSET), false);
  o->prototype = g_JSRoots.object;
  o->flags |= OBJECT_FLAG_EXTENSIBLE;
  o->className = "Object";
  JS_SetGenericMethods(o);
  if (!o->slotMap) o->CreateSlotMap();
  return o;
}

void JS_NewPlainObjectValue(RValue* result) {
  RValue_Release(result);
  *result = JS_ObjectValue(JS_NewPlainObject());
}

// Slot 0 is the getter and slot 1 the setter, both starting unset; descriptors use this object to
// stand for accessor properties.
KWObjectBase* JS_NewAccessorPair() {
  KWObjectBase* o = AllocObject(2, int32_t(VALUE_UNSET), true);
  o->kind = OBJECT_KIND_ACCESSOR;
  o->className = "Accessor";
  o->slots[0] = JS_Unset();
  o->slots[1] = JS_Unset();
  return o;
}

// ---- element stores ----

KWObjectBase* JS_ElementStore(KWObjectBase* o) {
  // The element store is an object held in the named cell JS_ELEMENTS_NAME; any non-object value
  // there counts as no store.
  RValue* cell = o ? FindNamedCell(o, JS_ELEMENTS_NAME) : nullptr;
  return (cell && JS_IsObject(cell)) ? cell->pObj : nullptr;
}

// The length is the store's slotCount, or 0 without a store.
uint32_t JS_ElementCount(KWObjectBase* o) {
  KWObjectBase* store = JS_ElementStore(o);
  return store ? uint32_t(store->slotCount) : 0;
}

// Sets the store's length. Shrinking frees the dropped slots to unset; growing enlarges capacity
// by half again, or straight to the length if that is more, capped at JS_MAX_ELEMENTS. For
// example, capacity 10 and length 12 grows to 15, and length 40 grows to 40. The new tail is
// filled with unset holes or with undefined.
bool JS_ElementStoreResize(KWObjectBase* store, uint32_t length, bool holes) {
  // Lengths beyond the cap are refused before the store is touched.
  if (length > JS_MAX_ELEMENTS) return false;
  const int32_t n = int32_t(length);
  // Slots past the new length are released first, so shrinking leaves no references in the spare
  // capacity.
  for (int32_t i = n; i < store->slotCount; ++i) ReleaseToUnset(&store->slots[i]);
  if (n > store->slotCapacity) {
    int32_t capacity = store->slotCapacity * 3 / 2;
    if (capacity < n) capacity = n;
    if (capacity > int32_t(JS_MAX_ELEMENTS)) capacity = int32_t(JS_MAX_ELEMENTS);
    auto* grown = static_cast<RValue*>(MEM_REALLOC(store->slots, sizeof(RValue) * size_t(capacity)));
    if (!grown) MemoryManager_OutOfMemory(sizeof(RValue) * size_t(capacity));
    store->slots = grown;
    // Spare capacity beyond the count is kept unset, so later growth only has to set the used
    // part.
    for (int32_t i = store->slotCapacity; i < capacity; ++i) store->slots[i] = JS_Unset();
    store->slotCapacity = capacity;
  }
  for (int32_t i = store->slotCount; i < n; ++i) {
    if (holes)
      store->slots[i] = JS_Unset();
    else
      RValue_SetUndefined(&store->slots[i]);
  }
  store->slotCount = n;
  return true;
}

// Writes the element at index, growing the store so that index becomes the last element; slots
// between the old end and index are filled with undefined rather than holes.
bool JS_Array_WriteElement(KWObjectBase* store, uint32_t index, const RValue* value, uint32_t attributes) {
  ContextGuard guard(store);
  if (index >= JS_MAX_ELEMENTS) {
    JS_ThrowRangeError("Unable to resize array");
    return false;
  }
  // index + 1 cannot wrap, because index is below JS_MAX_ELEMENTS here.
  if (index >= uint32_t(store->slotCount)) JS_ElementStoreResize(store, index + 1, false);
  StoreCopy(store, &store->slots[index], value, attributes);
  return true;
}

// ---- the property iterator ----

PropertyIterator::PropertyIterator(KWObjectBase* o, uint32_t m) : object(o), mode(m) {
  // Phase 0 walks the slot map, phase 1 the element store, and phase 2 means finished; an object
  // with neither starts finished.
  phase = (o && (o->slotMap || JS_ElementStore(o))) ? 0 : 2;
}

// The one-argument form uses mode 1, so Next keeps only entries whose flags have that bit set.
PropertyIterator::PropertyIterator(KWObjectBase* o) : PropertyIterator(o, 1) {}

// The nested iterator for the prototype is owned here and deleted with this one.
PropertyIterator::~PropertyIterator() { delete inner; }

// Yields the next own entry by name and value without filtering, and returns false once both
// phases are exhausted.
bool PropertyIterator::NextOwn(RValue* name, RValue* value) {
  if (phase == 0) {
    // The index-th used entry of the slot map, in the map's own order.
    int32_t key = 0;
    // The map is re-walked from its start on each call, stepping past index entries, because only
    // the count already returned is kept between calls.
    int32_t cursor = 0;
    RValue** cell = nullptr;
    for (int32_t i = 0; object->slotMap && i <= index; ++i) {
      cell = object->slotMap->Next(&cursor, &key);
      if (!cell) break;
    }
    ++index;
    // When the map runs out, the iterator switches to the element phase and recurses once to
    // return its first element.
    if (!cell) {
      phase = 1;
      index = 0;
      return NextOwn(name, value);
    }
    const char* text = Variable_InstanceName(key);
    // The element-store cell and nameless entries come back with an unset value and an empty name,
    // which Next skips.
    if (!text || std::strcmp(text, JS_ELEMENTS_NAME) == 0) {
      // The element store is listed element by element in the next phase.
      *value = JS_Unset();
      RValue_SetString(name, "");
      return true;
    }
    RValue_SetString(name, text);
    *value = **cell;
    return true;
  }
  if (phase == 1) {
    KWObjectBase* store = JS_ElementStore(object);
    // Past the last element the iterator moves to phase 2 and stays finished.
    if (!store || index >= store->slotCount) {
      phase = 2;
      return false;
    }
    // 16 bytes hold any int32 in decimal with its sign and terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", index);
    RValue_SetString(name, digits);
    *value = store->slots[index];
    ++index;
    return true;
  }
  return false;
}

// Returns the next name that passes the filters. If walkPrototypes is set, it then continues with
// a nested iterator over the prototype; when nothing is left, name is released and false is
// returned.
bool PropertyIterator::Next(RValue* name) {
  while (phase != 2) {
    RValue value = JS_Unset();
    RValue_SetUndefined(name);
    if (!NextOwn(name, &value)) break;
    const char* text = RValue_GetString(name);
    // Unset values, such as holes, the element-store entry and deleted cells, are never listed.
    bool skip = !text || RValue_Kind(&value) == VALUE_UNSET;
    // Names starting with "[[" are internal and stay hidden unless includeInternal is set.
    if (!skip && !includeInternal && std::strlen(text) >= 3 && text[0] == '[' && text[1] == '[') skip = true;
    // With bit 0 of mode set, an entry is kept only if its flags share a bit with mode.
    if (!skip && (mode & 1) && (value.flags & mode) == 0) skip = true;
    if (!skip && origin) {
      // An inherited name counts only while nothing nearer shadows it.
      RValue viaOrigin = JS_Unset(), here = JS_Unset();
      JS_GetProperty(origin, &viaOrigin, text);
      JS_GetProperty(object, &here, text);
      // Values are compared by kind and raw 64-bit payload, so a nearer property holding a
      // different value hides this one.
      if (!(RValue_Kind(&viaOrigin) == RValue_Kind(&here) && viaOrigin.v64 == here.v64)) skip = true;
    }
    if (!skip) return true;
    RValue_Release(name);
  }
  RValue_Release(name);
  if (!walkPrototypes) return false;
  // The nested iterator is made on first need and records the object where the walk started as
  // origin, so every level compares against that same start.
  if (!inner) {
    if (!object || !object->prototype) return false;
    inner = new PropertyIterator(object->prototype, mode);
    inner->walkPrototypes = true;
    inner->includeInternal = includeInternal;
    inner->origin = origin ? origin : object;
  }
  if (inner->Next(name)) return true;
  // When the prototype's walk ends, the nested iterator is freed.
  delete inner;
  inner = nullptr;
  return false;
}

// ---- descriptors ----

int32_t JS_ToPropertyDescriptor(RValue* desc, const RValue* value) {
  // Turns an object like {value, writable, enumerable, configurable, get, set} into a descriptor:
  // either the value itself or an accessor pair, with flags carrying the attribute bits. Returns 0
  // on success, and 1 when value is not an object or when get or set is neither callable nor
  // undefined or is mixed with value or writable.
  if (!JS_IsObject(value)) return 1;
  KWObjectBase* o = value->pObj;
  RValue_Release(desc);
  RValue_SetUndefined(desc);
  uint32_t flags = 0;
  bool dataField = false;
  RValue field = JS_Unset();
  JS_GetProperty(o, &field, "value");
  // A present value field makes this a data descriptor, which later forbids get and set.
  if (RValue_Kind(&field) != VALUE_UNSET) {
    Object_CopyValue(desc, &field);
    dataField = true;
  }
  const struct {
    const char* name;
    uint32_t bit;
  } bits[] = {{"enumerable", JS_ATTR_ENUMERABLE}, {"configurable", JS_ATTR_CONFIGURABLE}, {"writable", JS_ATTR_WRITABLE}};
  for (const auto& b : bits) {
    field = JS_Unset();
    JS_GetProperty(o, &field, b.name);
    if (RValue_Kind(&field) == VALUE_UNSET) continue;
    if (JS_ToBoolean(&field)) flags |= b.bit;
    // Only a present writable field marks data, since enumerable and configurable suit both kinds.
    if (b.bit == JS_ATTR_WRITABLE) dataField = true;
  }
  KWObjectBase* pair = nullptr;
  for (int32_t slot = 0; slot < 2; ++slot) {
    field = JS_Unset();
    JS_GetProperty(o, &field, slot == 0 ? "get" : "set");
    if (RValue_Kind(&field) == VALUE_UNSET) continue;
    const bool callable = JS_IsCallable(&field);
    // Rejects {get: 5} or {value: 1, get: f}; get: undefined is allowed and leaves its slot unset.
    if ((!callable && RValue_Kind(&field) != VALUE_UNDEFINED) || dataField) {
      RValue_Release(desc);
      return 1;
    }
    // The pair replaces desc at the first get or set field, and a later one reuses it.
    if (!pair) {
      pair = JS_NewAccessorPair();
      RValue_Release(desc);
      *desc = JS_ObjectValue(pair);
    }
    if (callable) {
      // The function is stored by pointer with kind VALUE_ACCESSOR, the kind
      // JS_FromPropertyDescriptor checks when reading it back.
      pair->slots[slot].pObj = field.pObj;
      pair->slots[slot].kind = VALUE_ACCESSOR;
      pair->slots[slot].flags = 0;
    }
  }
  // The attribute bits are written last, onto whichever form desc ended in.
  desc->flags = flags;
  return 0;
}

void JS_FromPropertyDescriptor(RValue* result, const RValue* desc) {
  RValue_Release(result);
  // Builds a plain object from a descriptor: get and set for an accessor pair, value and writable
  // otherwise, then enumerable and configurable, each defined with all attributes. An unset or
  // undefined descriptor gives undefined.
  if (JS_IsUnsetOrUndefined(desc)) {
    RValue_SetUndefined(result);
    return;
  }
  KWObjectBase* o = JS_NewPlainObject();
  *result = JS_ObjectValue(o);
  ContextGuard guard(o);
  if (JS_IsAccessorPair(desc)) {
    for (int32_t slot = 0; slot < 2; ++slot) {
      const RValue& a = desc->pObj->slots[slot];
      RValue f = (RValue_Kind(&a) == VALUE_ACCESSOR && a.pObj) ? JS_ObjectValue(a.pObj) : RValue{};
      // A slot without a function becomes undefined, so the result still gets its get or set key.
      if (!(RValue_Kind(&a) == VALUE_ACCESSOR && a.pObj)) RValue_SetUndefined(&f);
      f.flags = JS_ATTR_ALL;
      JS_DefineOwnPropertyNearest(o, slot == 0 ? "get" : "set", &f, false);
    }
  } else {
    // The descriptor is itself the value; only its flags are replaced.
    RValue v = *desc;
    v.flags = JS_ATTR_ALL;
    JS_DefineOwnPropertyNearest(o, "value", &v, false);
    RValue w = RValue_Bool((desc->flags & JS_ATTR_WRITABLE) != 0);
    w.flags = JS_ATTR_ALL;
    JS_DefineOwnPropertyNearest(o, "writable", &w, false);
  }
  RValue e = RValue_Bool((desc->flags & JS_ATTR_ENUMERABLE) != 0);
  e.flags = JS_ATTR_ALL;
  JS_DefineOwnPropertyNearest(o, "enumerable", &e, false);
  RValue c = RValue_Bool((desc->flags & JS_ATTR_CONFIGURABLE) != 0);
  c.flags = JS_ATTR_ALL;
  JS_DefineOwnPropertyNearest(o, "configurable", &c, false);
}

// Any set descriptor that is not an accessor pair counts as data.
bool JS_IsDataDescriptor(const RValue* desc) {
  if (RValue_Kind(desc) == VALUE_UNSET) return false;
  return !JS_IsAccessorPair(desc);
}

bool JS_IsGenericDescriptor(const RValue* desc) { return RValue_Kind(desc) == VALUE_UNSET; }

// ---- internal-method dispatch ----

void JS_GetOwnPropertyNearest(KWObjectBase* object, RValue* out, const char* name) {
  *out = JS_Unset();
  // Finds the nearest object on the chain that has an own-lookup method and runs it on the
  // original object, not on the prototype that supplied it; if none has one, out stays unset.
  for (KWObjectBase* o = object; o; o = o->prototype) {
    if (JSGetOwnProperty f = GetOwnOf(o)) {
      f(object, out, name);
      return;
    }
  }
}

int32_t JS_DefineOwnPropertyNearest(KWObjectBase* object, const char* name, const RValue* desc, bool throwFlag) {
  // Uses the same search for a define method and returns the chosen method's result; with none
  // anywhere, the generic define runs.
  for (KWObjectBase* o = object; o; o = o->prototype)
    if (JSDefineOwnProperty f = DefineOf(o)) return f(object, name, desc, throwFlag);
  return JS_DefineOwnProperty(object, name, desc, throwFlag);
}

int32_t JS_DefineOwnPropertyByValue(KWObjectBase* object, const RValue* name, const RValue* desc, bool throwFlag) {
  RValue text = JS_Unset();
  RValue_SetUndefined(&text);
  // A key that cannot become a string is rejected the way a failed define is.
  if (JS_ToString(&text, name) != JS_OK) {
    RValue_Release(&text);
    return throwFlag ? 2 : 0;
  }
  int32_t r = JS_DefineOwnPropertyNearest(object, RValue_GetString(&text), desc, throwFlag);
  RValue_Release(&text);
  return r;
}

void JS_DeletePropertyNearest(KWObjectBase* object, RValue* result, const char* name, bool strict) {
  // Delete is dispatched the same way, falling back to the generic delete.
  for (KWObjectBase* o = object; o; o = o->prototype) {
    if (JSDelete f = DeleteOf(o)) {
      f(object, result, name, strict);
      return;
    }
  }
  JS_DeleteProperty(object, result, name, strict);
}

// ---- the generic internal methods ----

void JS_GetOwnProperty(KWObjectBase* o, RValue* out, const char* name) {
  *out = JS_Unset();
  // Only this object's named cells are read; the prototype is not consulted.
  if (RValue* cell = FindNamedCell(o, name)) *out = *cell;
}

// Walks the chain, asking each object through its dispatched own lookup, and stops at the first
// result that is not unset; the core uses this as its property-read hook.
static void JS_GetPropertyChain(KWObjectBase* object, RValue* out, const char* name) {
  *out = JS_Unset();
  for (KWObjectBase* cur = object; cur; cur = cur->prototype) {
    JS_GetOwnPropertyNearest(cur, out, name);
    if (RValue_Kind(out) != VALUE_UNSET) return;
  }
}

// The common read of a script-object program: every object along the
// chain keeps its own properties in its named cells (the generic own
// lookup), so the name's slot is found once and each object is asked by
// slot. Objects with a lookup of their own (arrays, texts, arguments) are
// left to the general walk.
bool JS_FindOnGenericChain(KWObjectBase* object, const char* name, RValue* found) {
  // False means it cannot decide (not in script-object mode, a null name, or a non-generic object
  // on the chain), and the caller takes the general path. True means found holds the answer, which
  // is unset when the property is absent.
  if (!g_ScriptObjectMode || !name) return false;
  return JS_FindOnGenericChainSlot(object, Variable_FindInstanceName(name), found);
}

// A negative id means no object can have the name; found then becomes unset once every object on
// the chain has proved to be generic.
bool JS_FindOnGenericChainSlot(KWObjectBase* object, int32_t id, RValue* found) {
  if (!g_ScriptObjectMode) return false;
  for (KWObjectBase* cur = object; cur; cur = cur->prototype) {
    // Reaching an object with its own lookup before a hit voids the fast path.
    if (GetOwnOf(cur) != &JS_GetOwnProperty) return false;
    if (const RValue* cell = id >= 0 ? cur->FindMapSlot(id) : nullptr) {
      // An unset cell is a deleted property, so the search goes on to the prototype.
      if (RValue_Kind(cell) == VALUE_UNSET) continue;
      *found = *cell;
      return true;
    }
  }
  *found = JS_Unset();
  return true;
}

// Reads a property for a call. Data values are copied out with their flags; an accessor pair runs
// its getter with object as this, and the getter's status is returned.
int32_t JS_GetPropertyCall(KWObjectBase* object, RValue* out, const char* name) {
  RValue found = JS_Unset();
  if (!JS_FindOnGenericChain(object, name, &found)) JS_GetProperty(object, &found, name);
  if (!JS_IsAccessorPair(&found)) {
    RValue_Copy(out, &found);
    out->flags = found.flags;
    return JS_OK;
  }
  RValue_SetUndefined(out);
  return JS_CallGetter(object, out, &found);
}

bool JS_CanPut(KWObjectBase* o, const char* name) {
  RValue desc = JS_Unset();
  // [[CanPut]]: an own property decides first, then an inherited one, then the object's
  // extensibility. An accessor allows a put only if it has a setter, and a data property only if
  // it is writable.
  JS_GetOwnPropertyNearest(o, &desc, name);
  auto decide = [](const RValue* d) {
    if (JS_IsAccessorPair(d)) return !JS_IsUnsetOrUndefined(&d->pObj->slots[1]) && d->pObj->slots[1].pObj;
    return (d->flags & JS_ATTR_WRITABLE) != 0;
  };
  if (!JS_IsUnsetOrUndefined(&desc)) return decide(&desc);
  if (o->prototype) {
    RValue inherited = JS_Unset();
    JS_GetProperty(o, &inherited, name);
    // An inherited undefined counts as absent, so the decision falls through to extensibility.
    if (!JS_IsUnsetOrUndefined(&inherited)) return decide(&inherited);
  }
  return o->IsExtensible();
}

namespace {

// The objects whose stores the common case below may make: ordinary ones
// with the generic own lookup and define.
bool OrdinaryForPut(KWObjectBase* o) {
  // Arrays and Arguments are excluded by class name even with generic methods, because JS_Put
  // routes their stores through their element paths.
  return GetOwnOf(o) == &JS_GetOwnProperty && DefineOf(o) == &JS_DefineOwnProperty && !IsClass(o, "Array") &&
         !IsClass(o, "Arguments");
}

// PutOwnData's store into cell, o's named cell of the name (null for none).
bool PutOwnDataCell(KWObjectBase* o, RValue* cell, const RValue* value) {
  // Only an existing, writable data cell qualifies; unset, undefined, accessor or read-only cells
  // fall back to the full put.
  if (!cell || JS_IsUnsetOrUndefined(cell) || JS_IsAccessorPair(cell) || !(cell->flags & JS_ATTR_WRITABLE))
    return false;
  // A store of the same value (by JS_SameValue) is skipped, and an unset value writes nothing but
  // still counts as done; the cell keeps its own flags either way.
  if (RValue_Kind(value) != VALUE_UNSET && !JS_SameValue(cell, value)) StoreCopy(o, cell, value, cell->flags);
  return true;
}

// [[Put]] over an ordinary object's existing, writable own data property,
// the common store: the outcome of the general steps of JS_Put (the value
// kept when it is the same value, the property's attributes kept), without
// their three lookups of the name. False when the case is another.
bool PutOwnData(KWObjectBase* o, const RValue* value, const char* name) {
  return OrdinaryForPut(o) && PutOwnDataCell(o, FindNamedCell(o, name), value);
}

}  // namespace

// Slot-id form of PutOwnData for callers that resolved the name earlier; false sends them to the
// general put.
bool JS_PutOwnDataSlot(KWObjectBase* o, const RValue* value, int32_t slot) {
  // Only script-object mode resolves every object's names in the instance
  // table, as the slot was resolved.
  if (!g_ScriptObjectMode || !OrdinaryForPut(o) || !o->slotMap || slot < 0) return false;
  return PutOwnDataCell(o, o->FindMapSlot(slot), value);
}

void JS_Put(KWObjectBase* o, const RValue* value, const char* name, bool throwFlag) {
  // The one-lookup path handles an existing writable own data property, and everything else takes
  // the general steps.
  if (PutOwnData(o, value, name)) return;
  // A refused put throws a TypeError only when throwFlag is set; otherwise it is dropped.
  if (!JS_CanPut(o, name)) {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue own = JS_Unset();
  JS_GetOwnPropertyNearest(o, &own, name);
  // With no own data property, an inherited accessor has its setter called; otherwise a new own
  // property is created with all attributes.
  if (RValue_Kind(&own) == VALUE_UNSET || JS_IsAccessorPair(&own)) {
    RValue desc = JS_Unset();
    JS_GetProperty(o, &desc, name);
    if (JS_IsAccessorPair(&desc)) {
      JS_CallSetter(o, value, &desc);
      return;
    }
    RValue d = *value;
    d.flags = JS_ATTR_ALL;
    JS_DefineOwnPropertyNearest(o, name, &d, throwFlag);
    return;
  }
  // An existing own data property keeps its attributes and only its value changes; Arrays and
  // Arguments go through their element-aware stores.
  RValue d = *value;
  d.flags = own.flags;
  if (IsClass(o, "Array")) {
    JS_Array_DefineOwnProperty(o, name, &d, throwFlag);
  } else if (IsClass(o, "Arguments")) {
    JS_Arguments_PutElement(o, &d, name);
  } else {
    JS_DefineOwnPropertyNearest(o, name, &d, throwFlag);
  }
}

// Kinds must match, so int32 1 and real 1 differ. Numbers compare as doubles, so NaN differs from
// itself and 0 equals -0. Strings compare by content with null as empty, objects by identity, and
// every other kind is never equal.
bool JS_SameValue(const RValue* a, const RValue* b) {
  const uint32_t ka = RValue_Kind(a);
  if (ka != RValue_Kind(b)) return false;
  switch (ka) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return JS_NumberValue(a) == JS_NumberValue(b);
    case VALUE_STRING: {
      const char* x = RValue_GetString(a);
      const char* y = RValue_GetString(b);
      return std::strcmp(x ? x : "", y ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return a->pObj == b->pObj;
    default: return false;
  }
}

int32_t JS_DefineOwnProperty(KWObjectBase* o, const char* name, const RValue* desc, bool throwFlag) {
  // Generic [[DefineOwnProperty]]: returns 1 on success, and on rejection 2 when throwFlag is set,
  // else 0. A missing property is added if the object is extensible, and an existing one is
  // changed within what its attribute bits allow.
  ContextGuard guard(o);
  const int32_t reject = throwFlag ? 2 : 0;
  RValue current = JS_Unset();
  JS_GetOwnPropertyNearest(o, &current, name);
  // A current value of undefined is treated as absent, like an unset one.
  if (JS_IsUnsetOrUndefined(&current)) {
    if (!o->IsExtensible()) return reject;
    if (!name) return 1;
    const int32_t id = Variable_FindOrAddSlot(o, name);
    if (id < 0) return 1;
    StoreCopy(o, o->FindOrAddMapSlot(id), desc, desc->flags);
    return 1;
  }
  // An unset descriptor changes nothing.
  if (RValue_Kind(desc) == VALUE_UNSET) return 1;
  // Redefining with the same value and the same flags is a no-op.
  if (JS_SameValue(&current, desc) && current.flags == desc->flags) return 1;
  const bool configurable = (current.flags & JS_ATTR_CONFIGURABLE) != 0;
  // A non-configurable property can be made neither configurable nor enumerable if it was not.
  if (!configurable) {
    if (desc->flags & JS_ATTR_CONFIGURABLE) return reject;
    if ((desc->flags & JS_ATTR_ENUMERABLE) && !(current.flags & JS_ATTR_ENUMERABLE)) return reject;
  }
  uint32_t attrs = desc->flags;
  const bool currentData = JS_IsDataDescriptor(&current);
  const bool descData = JS_IsDataDescriptor(desc);
  // Switching between data and accessor needs configurable, and the new attributes keep the two
  // lowest bits only where the current property has them.
  if (currentData != descData) {
    if (!configurable) return reject;
    attrs &= current.flags | ~uint32_t(3);
  } else if (!currentData) {
    // Two accessor pairs: the new pair replaces the old one when allowed.
    if (!configurable) return reject;
  } else if (!configurable && !(current.flags & JS_ATTR_WRITABLE)) {
    // Non-configurable, read-only data can be neither made writable nor given a different value.
    if (desc->flags & JS_ATTR_WRITABLE) return reject;
    if (!JS_SameValue(&current, desc)) return reject;
  }
  // A property found through another object's own lookup may have no named cell here, so it is
  // added rather than overwritten.
  RValue* cell = FindNamedCell(o, name);
  if (!cell) {
    o->AddRValue(name, desc, attrs);
    return 1;
  }
  StoreCopy(o, cell, desc, attrs);
  return 1;
}

void JS_DeleteProperty(KWObjectBase* o, RValue* result, const char* name, bool strict) {
  // The result starts as true, and its val is set to 0 to report false.
  RValue_Release(result);
  *result = RValue_Bool(true);
  uint32_t index;
  // Index names on Arrays and Arguments address the element store; an out-of-range index or an
  // unparsable name reports false.
  if ((IsClass(o, "Array") || IsClass(o, "Arguments")) && JS_IsIndexName(name)) {
    KWObjectBase* store = JS_ElementStore(o);
    if (!ParseIndex(name, &index) || !store || index >= uint32_t(store->slotCount)) {
      result->val = 0.0;
      return;
    }
    // A deleted element becomes undefined in place, so the length does not change.
    RValue_Free(&store->slots[index]);
    RValue_SetUndefined(&store->slots[index]);
    return;
  }
  RValue* cell = FindNamedCell(o, name);
  // Deleting an absent property reports success.
  if (!cell || RValue_Kind(cell) == VALUE_UNSET) return;
  if (cell->flags & JS_ATTR_CONFIGURABLE) {
    ReleaseToUnset(cell);
    return;
  }
  // For a non-configurable property, strict code throws; otherwise the result is false.
  if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
  result->val = 0.0;
}

void JS_Array_GetOwnProperty(KWObjectBase* o, RValue* out, const char* name) {
  // Index names are answered from the element store only, as undefined when past the end, so they
  // never reach the named cells.
  if (JS_IsIndexName(name)) {
    *out = JS_Unset();
    RValue_SetUndefined(out);
    uint32_t index;
    KWObjectBase* store = JS_ElementStore(o);
    if (store && ParseIndex(name, &index) && index < uint32_t(store->slotCount)) *out = store->slots[index];
    return;
  }
  JS_GetOwnProperty(o, out, name);
}

void JS_Arguments_GetOwnProperty(KWObjectBase* o, RValue* out, const char* name) {
  uint32_t index;
  KWObjectBase* store = JS_ElementStore(o);
  // Unlike arrays, an index past the end falls back to the named cells.
  if (store && ParseIndex(name, &index) && index < uint32_t(store->slotCount)) {
    *out = store->slots[index];
    return;
  }
  JS_GetOwnProperty(o, out, name);
}

void JS_Arguments_PutElement(KWObjectBase* o, const RValue* desc, const char* name) {
  uint32_t index;
  KWObjectBase* store = JS_ElementStore(o);
  // An in-range index writes the element in place with the descriptor's flags; anything else
  // becomes a named property defined without throwing.
  if (store && ParseIndex(name, &index) && index < uint32_t(store->slotCount)) {
    StoreCopy(store, &store->slots[index], desc, desc->flags);
    return;
  }
  JS_DefineOwnPropertyNearest(o, name, desc, false);
}

int32_t JS_Array_DefineOwnProperty(KWObjectBase* o, const char* name, const RValue* desc, bool throwFlag) {
  uint32_t index;
  KWObjectBase* store = JS_ElementStore(o);
  // With a store, index names write the element and grow the array; accessor descriptors store
  // undefined, and elements get JS_ATTR_HIDDEN. This branch returns 1 or 0, never 2.
  if (store && ParseIndex(name, &index)) {
    RValue v = *desc;
    if (JS_IsAccessorPair(desc)) RValue_SetUndefined(&v);
    return JS_Array_WriteElement(store, index, &v, JS_ATTR_HIDDEN) ? 1 : 0;
  }
  return JS_DefineOwnProperty(o, name, desc, throwFlag);
}

bool JS_ObjectGetValue(const RValue* a, const RValue* key, RValue* out) {
  // Keyed read for the core. It returns false when it cannot answer (not an object, an
  // unconvertible key, or no such named cell), leaving out untouched.
  if (!JS_IsObject(a)) return false;
  KWObjectBase* o = a->pObj;
  if (IsClass(o, "Array")) {
    RValue_Release(out);
    RValue_SetUndefined(out);
    // Array keys are used as numbers: 2.7 reads element 2, while negative, NaN, string and
    // out-of-range keys give undefined, and an array read returns true either way.
    if (RValue_Kind(key) != VALUE_UNDEFINED) {
      KWObjectBase* store = JS_ElementStore(o);
      const double d = JS_NumberValue(key);
      if (store && d >= 0 && d < double(store->slotCount)) Object_CopyValue(out, &store->slots[int32_t(d)]);
    }
    return true;
  }
  // Other objects look only at their own named cells; the prototype is not searched.
  RValue text = JS_Unset();
  RValue_SetUndefined(&text);
  if (JS_ToString(&text, key) != JS_OK) {
    RValue_Release(&text);
    return false;
  }
  RValue* cell = FindNamedCell(o, RValue_GetString(&text));
  RValue_Release(&text);
  if (!cell || RValue_Kind(cell) == VALUE_UNSET) return false;
  RValue_Release(out);
  Object_CopyValue(out, cell);
  return true;
}

// Defines with the given attributes without throwing and returns the define's status.
int32_t JS_DefineValue(KWObjectBase* o, const char* name, const RValue* value, uint32_t attributes) {
  RValue d = *value;
  d.flags = attributes;
  return JS_DefineOwnProperty(o, name, &d, false);
}

void F_JS_Array_getLength(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_SelfObject(self);
  RValue_Release(result);
  // The length of an Array is its element count; any other self reads 0.
  RValue_SetReal(result, (o && IsClass(o, "Array")) ? double(JS_ElementCount(o)) : 0.0);
}

void F_JS_Array_setLength(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_SelfObject(self);
  if (!o || !IsClass(o, "Array") || argc < 1) return;
  RValue n = RValue_Real(0);
  // The new length is the argument converted to uint32; a failed conversion leaves the array
  // unchanged.
  if (JS_ToUint32(&n, &args[0]) != JS_OK) return;
  KWObjectBase* store = JS_ElementStore(o);
  // A length above JS_MAX_ELEMENTS raises a RangeError, and an array with no store is left as it
  // is.
  if (store && !JS_ElementStoreResize(store, uint32_t(n.val), false)) JS_ThrowRangeError("Unable to resize array");
}

// ---- hooks lent to the value core ----

namespace {
bool HookIsFunction(const KWObjectBase* o) { return o->kind == OBJECT_KIND_FUNCTION; }

// A plain object about to be recycled calls its "dispose" method (own or
// inherited) with itself as this and no arguments.
void DisposeObject(KWObjectBase* o) {
  // The method is looked up along the whole chain and called only if callable, and its result is
  // discarded.
  RValue f = JS_Unset();
  JS_GetPropertyChain(o, &f, "dispose");
  if (!JS_IsCallable(&f)) return;
  const RValue self = JS_ObjectValue(o);
  RValue result;
  RValue_SetUndefined(&result);
  JS_CallFunction(&self, &result, f.pObj, 0, nullptr);
  RValue_Release(&result);
}

// A new instance's accessor properties: one per built-in variable that is
// not game-wide, in table order, enumerable.
void AddInstanceAccessors(CInstance* instance) {
  // Instances are engine objects, so the cast gives their object view.
  KWObjectBase* o = static_cast<KWObjectBase*>(instance);
  ContextGuard guard(o);
  for (int32_t id = 0; id < g_BuiltinVariableCount; ++id) {
    const BuiltinVariable& var = g_BuiltinVariables[id];
    // Unnamed entries and the reserved names are skipped.
    if (!var.name || JS_IsReservedVariableName(var.name)) continue;
    // Each accessor wraps the variable's getter and setter.
    o->AddObject(var.name, JS_NewAccessorProperty(var.getter, var.setter), JS_ATTR_ENUMERABLE);
  }
}
}  // namespace

void JS_InstallCoreHooks() {
  // The core reaches this file's object model only through these hook pointers.
  g_ScriptObjectHooks.isFunctionObject = &HookIsFunction;
  g_ScriptObjectHooks.getProperty = &JS_GetPropertyChain;
  g_ScriptObjectHooks.toPrimitive = &F_JS_ToPrimitive;
  g_ObjectDisposeHook = &DisposeObject;
  g_InstanceAccessorsHook = &AddInstanceAccessors;
}
