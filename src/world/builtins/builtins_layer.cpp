// The layer built-ins: the target room, finding, making and destroying
// layers, their fields, their elements and the instances on them; and the
// registrar of every layer, element, tile-map and tile built-in.
#include <cstdio>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/error.h"
#include "core/value_convert.h"
#include "object/instance.h"
#include "world/builtins/builtins_layer_internal.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

// ---- shared conventions ----

void LayerBuiltin_ShowError(const char* text) { ShowErrorMessage(text, false); }

// Passes only an exact count; on any other count it reports through Builtin_ReportArgumentCount
// under the given name and returns false, leaving the caller's result at whatever the caller set
// before the check.
bool LayerBuiltin_CheckCount(int32_t argc, int32_t expected, const char* name) {
  if (argc == expected) return true;
  Builtin_ReportArgumentCount(name);
  return false;
}

// Resolves the layer argument in one of two ways: a string value is matched against layer names,
// and any other value is converted to an int32 id. A null room yields null before the argument is
// looked at.
CLayer* LayerBuiltin_FindLayer(CRoom* room, const RValue* arg) {
  if (!room) return nullptr;
  if (RValue_Kind(arg) == VALUE_STRING) return Layer_FindByName(room, RValue_GetString(arg));
  return Layer_FindById(room, KWGetInt32(arg, 0));
}

// Searches the target room by element id and also checks the element's type. Callers get null both
// for a missing id and for an element of another kind, so they may static_cast to that kind's
// subclass without checking again.
CLayerElement* LayerBuiltin_FindElement(int32_t elementId, int32_t kind) {
  CLayerElement* e = Layer_FindElementById(Layer_GetTargetRoom(), elementId, nullptr);
  return e && e->type == kind ? e : nullptr;
}

// Removing does nothing when the id is unknown or the element has no owning layer. Once the
// element is removed, a dynamic layer left with zero elements is destroyed as well, while a
// non-dynamic layer stays even when empty.
void LayerBuiltin_DestroyElement(int32_t elementId) {
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = nullptr;
  CLayerElement* e = Layer_FindElementById(room, elementId, &layer);
  if (!e || !layer) return;
  Layer_RemoveElement(room, layer, e, false);
  if (layer->dynamic && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

// Releases the old contents of result before turning it into a new reference array, then stores
// each value as a real at its own index, so values {3, 5} become the array [3, 5]. A count of zero
// leaves an empty array.
void LayerBuiltin_ReturnArray(RValue* result, const int32_t* values, int32_t count) {
  RValue_Release(result);
  result->kind = VALUE_ARRAY;
  result->flags = 0;
  result->pRefArray = NewRefArray(result);
  for (int32_t n = 0; n < count; ++n) {
    RValue cell;
    RValue_SetReal(&cell, values[n]);
    Array_SetElement(result, &cell, n);
  }
}

namespace {

// The text goes in as a %s argument rather than as the format itself, so a percent sign inside a
// message is printed as it stands.
void Console(const char* text) { err_csol->Output("%s", text); }

// A layer of the target room named by the first argument, after the count
// check; the console line (when given) for a missing layer.
CLayer* LayerArg(RValue* result, int32_t argc, RValue* args, int32_t expected, const char* name, double init,
                 const char* missing) {
  // The default is stored before the count check, so every early return, including a failed check,
  // hands back init.
  RValue_SetReal(result, init);
  if (!LayerBuiltin_CheckCount(argc, expected, name)) return nullptr;
  CLayer* layer = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0]);
  // A null missing text keeps the lookup silent; layer_exists and the macro-built field accessors
  // rely on this.
  if (!layer && missing) Console(missing);
  return layer;
}

// ---- finding, making and destroying ----

GG_BUILTIN(F_LayerGetId) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 1, "layer_get_id")) return;
  // A null string from the argument is looked up as the empty name instead; the result stays -1
  // when nothing matches.
  const char* name = KWGetString(args, 0);
  if (CLayer* l = Layer_FindByName(Layer_GetTargetRoom(), name ? name : "")) RValue_SetReal(result, l->id);
}

// Always returns an array, never a bare number: a wrong count or no match gives the one-cell array
// [-1]. Dynamic layers are skipped, so with non-dynamic layers 3 and 5 at depth 100 and 7 at depth
// 200, depth 100 gives [3, 5] in list order.
GG_BUILTIN(F_LayerGetIdAtDepth) {
  const int32_t none = -1;
  CRoom* room = Layer_GetTargetRoom();
  if (argc != 1) {
    LayerBuiltin_ShowError("layer_get_id_at_depth() - takes a single argument");
    LayerBuiltin_ReturnArray(result, &none, 1);
    return;
  }
  const int32_t depth = KWGetInt32(args, 0);
  std::vector<int32_t> ids;
  if (room) {
    for (CLayer* l = room->layers->first; l; l = l->next) {
      if (l->depth == depth && !l->dynamic) ids.push_back(l->id);
    }
  }
  if (ids.empty()) LayerBuiltin_ReturnArray(result, &none, 1);
  else LayerBuiltin_ReturnArray(result, ids.data(), int32_t(ids.size()));
}

GG_BUILTIN(F_LayerGetDepth) {
  if (CLayer* l = LayerArg(result, argc, args, 1, "layer_get_depth", -1,
                           "layer_get_depth() - layer not found in current room\n")) {
    RValue_SetReal(result, l->depth);
  }
}

GG_BUILTIN(F_LayerCreate) {
  RValue_SetReal(result, -1);
  // Only the depth is required. A second argument, when present, becomes the layer's name; with
  // just one argument the name passed on is null.
  if (argc < 1) {
    LayerBuiltin_ShowError("layer_create() - must have at least 1 argument");
    return;
  }
  const char* name = argc >= 2 ? KWGetString(args, 1) : nullptr;
  // Without a room there is nowhere to put the layer: refused like a failed make.
  CLayer* l = Layer_Create(Layer_GetTargetRoom(), KWGetInt32(args, 0), name);
  if (!l) {
    LayerBuiltin_ShowError("layer_create() - can't create layer");
    return;
  }
  // On success the result is the new layer's id; every failure leaves -1.
  RValue_SetReal(result, l->id);
}

GG_BUILTIN(F_LayerDestroy) {
  // The layer is destroyed by its id in the target room; the result stays -1 whether or not the
  // layer was found.
  if (CLayer* l = LayerArg(result, argc, args, 1, "layer_destroy", -1,
                           "layer_destroy() - layer not found in current room\n")) {
    Layer_Destroy(Layer_GetTargetRoom(), l->id);
  }
}

GG_BUILTIN(F_LayerDestroyInstances) {
  RValue_SetReal(result, -1);
  if (argc != 1) {
    LayerBuiltin_ShowError("layer_destroy_instances() - takes one argument");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerBuiltin_FindLayer(room, &args[0]);
  if (!l) {
    Console("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // Each destroy event runs game code that may change the layer, so the
  // walk starts again from the front after every removal.
  const int32_t layerId = l->id;
  for (;;) {
    // Only instance elements are removed; elements of other kinds stay on the layer, and the loop
    // ends once none of its elements is an instance.
    CLayerElement* e = l->first;
    while (e && e->type != eLayerElement_Instance) e = e->next;
    if (!e) break;
    Layer_RemoveElement(room, l, e, true);
    // If the id no longer maps to the same layer object, l may be gone, so the walk stops instead
    // of touching it.
    if (Layer_FindById(room, layerId) != l) break;
  }
}

GG_BUILTIN(F_LayerAddInstance) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 2, "layer_add_instance")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerBuiltin_FindLayer(room, &args[0]);
  if (!l) {
    LayerBuiltin_ShowError("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = KWGetInt32(args, 1);
  // In the running room the live instance itself is moved: Layer_RemoveInstance takes it off its
  // current layer, and it is then added to this one.
  if (room == Run_Room) {
    CInstance* i = InstanceById(id);
    if (!i) {
      LayerBuiltin_ShowError("layer_add_instance() - could not find specified instance");
      return;
    }
    Layer_RemoveInstance(room, i);
    Layer_AddInstance(room, l, i);
    return;
  }
  // For a room that is not running, only an element holding the instance id is recorded. Any
  // element already recorded for that id in instanceElementById is dropped from its layer before
  // the new one is inserted.
  if (CLayerElement** named = room->layers->instanceElementById.Find(id)) {
    Layer_RemoveInstanceIdFromLayer(room, (*named)->layer, id);
  }
  auto* e = new CLayerInstanceElement();
  // Element ids come from the shared counter g_LayerNextElementId, read before it is incremented.
  e->id = g_LayerNextElementId++;
  e->instanceId = id;
  Layer_InsertElement(room, l, e, false);
}

GG_BUILTIN(F_LayerHasInstance) {
  CLayer* l = LayerArg(result, argc, args, 2, "layer_has_instance", -1,
                       "layer_has_instance() - could not find specified layer in current room\n");
  if (!l) return;
  const int32_t target = KWGetInt32(args, 1);
  // The second argument has two meanings. A value at or above INSTANCE_ID_FIRST is an instance id,
  // checked through the instance's own onLayer and layer fields; a lower value is an object index,
  // matched by scanning the layer.
  if (target >= INSTANCE_ID_FIRST) {
    CInstance* i = InstanceById(target);
    if (!i) {
      Console("layer_has_instance() - could not find specified instance\n");
      return;
    }
    // A found instance that is on another layer, or on none, leaves the result at -1, not 0.
    if (i->onLayer == 1 && i->layer == l->id) RValue_SetReal(result, 1);
    return;
  }
  for (CLayerElement* e = l->first; e; e = e->next) {
    if (e->type != eLayerElement_Instance) continue;
    CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    // Elements whose instance pointer is null are skipped, so only elements backed by an instance
    // can match.
    if (!i) continue;
    CObjectDef* def = Object_ByIndex(i->object_index);
    // An instance matches when its object is the target or descends from it, so asking for a
    // parent object index finds instances of its child objects too.
    if (i->object_index == target || (def && def->IsChildOf(target))) {
      RValue_SetReal(result, 1);
      return;
    }
  }
}

GG_BUILTIN(F_LayerExists) {
  // The lookup is silent and the result defaults to 0, so a count error and a missing layer both
  // read as 0, and a found layer reads as 1.
  if (LayerArg(result, argc, args, 1, "layer_exists", 0, nullptr)) RValue_SetReal(result, 1);
}

// ---- layer fields ----

GG_BUILTIN(F_LayerSetVisible) {
  if (CLayer* l = LayerArg(result, argc, args, 2, "layer_set_visible", -1,
                           "layer_set_visible() - could not find specified layer in current room\n")) {
    // Any truthy argument is stored as 1 and any falsy one as 0.
    l->visible = KWGetBool(args, 1) ? 1 : 0;
  }
}

GG_BUILTIN(F_LayerGetVisible) {
  if (CLayer* l = LayerArg(result, argc, args, 1, "layer_get_visible", 0,
                           "layer_get_visible() - could not find specified layer in current room\n")) {
    RValue_SetReal(result, l->visible ? 1 : 0);
  }
}

// Setters built here take (layer, value), write one field and always leave -1 in the result; a
// missing layer is not reported.
#define GG_LAYER_SET_FLOAT(fn, name, field)                                   \
  GG_BUILTIN(fn) {                                                      \
    if (CLayer* l = LayerArg(result, argc, args, 2, name, -1, nullptr)) {      \
      l->field = KWGetFloat(args, 1);                                         \
    }                                                                         \
  }
#define GG_LAYER_SET_INT(fn, name, field)                                     \
  GG_BUILTIN(fn) {                                                      \
    if (CLayer* l = LayerArg(result, argc, args, 2, name, -1, nullptr)) {      \
      l->field = KWGetInt32(args, 1);                                         \
    }                                                                         \
  }
// Getters built here take only the layer and return init when the count is wrong or the layer is
// missing, so layer_get_x gives 0 but layer_get_shader gives -1 for an unknown layer.
#define GG_LAYER_GET(fn, name, init, field)                                   \
  GG_BUILTIN(fn) {                                                      \
    if (CLayer* l = LayerArg(result, argc, args, 1, name, init, nullptr)) {    \
      RValue_SetReal(result, l->field);                                       \
    }                                                                         \
  }

GG_LAYER_SET_FLOAT(F_LayerX, "layer_x", x)
GG_LAYER_SET_FLOAT(F_LayerY, "layer_y", y)
GG_LAYER_SET_FLOAT(F_LayerHSpeed, "layer_hspeed", hspeed)
GG_LAYER_SET_FLOAT(F_LayerVSpeed, "layer_vspeed", vspeed)
GG_LAYER_GET(F_LayerGetX, "layer_get_x", 0, x)
GG_LAYER_GET(F_LayerGetY, "layer_get_y", 0, y)
GG_LAYER_GET(F_LayerGetHSpeed, "layer_get_hspeed", 0, hspeed)
GG_LAYER_GET(F_LayerGetVSpeed, "layer_get_vspeed", 0, vspeed)
GG_LAYER_SET_INT(F_LayerScriptBegin, "layer_script_begin", beginScript)
GG_LAYER_SET_INT(F_LayerScriptEnd, "layer_script_end", endScript)
GG_LAYER_SET_INT(F_LayerShader, "layer_shader", shader)
GG_LAYER_GET(F_LayerGetScriptBegin, "layer_get_script_begin", -1, beginScript)
GG_LAYER_GET(F_LayerGetScriptEnd, "layer_get_script_end", -1, endScript)
GG_LAYER_GET(F_LayerGetShader, "layer_get_shader", -1, shader)

#undef GG_LAYER_SET_FLOAT
#undef GG_LAYER_SET_INT
#undef GG_LAYER_GET

GG_BUILTIN(F_LayerGetAll) {
  // Both a wrong count and a missing target room give -1. A room with no non-dynamic layers gives
  // an empty array, unlike layer_get_id_at_depth, which gives [-1].
  RValue_SetReal(result, -1);
  if (argc != 0) {
    LayerBuiltin_ShowError("layer_get_all() - doesn't take any arguments");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  std::vector<int32_t> ids;
  for (CLayer* l = room->layers->first; l; l = l->next) {
    if (!l->dynamic) ids.push_back(l->id);
  }
  LayerBuiltin_ReturnArray(result, ids.data(), int32_t(ids.size()));
}

GG_BUILTIN(F_LayerGetAllElements) {
  RValue_SetReal(result, -1);
  if (argc != 1) {
    LayerBuiltin_ShowError("layer_get_all_elements() - takes one argument");
    return;
  }
  CLayer* l = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0]);
  if (!l) {
    Console("layer_get_all_elements() - can't find specified layer\n");
    return;
  }
  std::vector<int32_t> ids;
  // Every element id on the layer is collected in list order, whatever its kind.
  for (CLayerElement* e = l->first; e; e = e->next) ids.push_back(e->id);
  LayerBuiltin_ReturnArray(result, ids.data(), int32_t(ids.size()));
}

GG_BUILTIN(F_LayerGetName) {
  RValue_SetReal(result, -1);
  if (argc != 1) {
    LayerBuiltin_ShowError("layer_get_name() - takes a layer name or ID");
    return;
  }
  if (CLayer* l = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0])) {
    // A layer without a name is returned as the empty string rather than left at -1.
    Builtin_ReturnText(result, l->name ? l->name : "");
  }
}

GG_BUILTIN(F_LayerDepth) {
  RValue_SetReal(result, -1);
  if (argc != 2) {
    LayerBuiltin_ShowError("layer_depth() - wrong number of parameters");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CLayer* l = LayerBuiltin_FindLayer(room, &args[0]);
  if (!l) {
    Console("layer_depth() - can't find specified layer\n");
    return;
  }
  const int32_t depth = KWGetInt32(args, 1);
  // Layer_SetDepth runs only when the depth actually changes, but the instance pass below runs on
  // every call. The instances are therefore re-synced even when the layer already sat at that
  // depth.
  if (l->depth != depth) Layer_SetDepth(room, l, depth, false);
  for (CLayerElement* e = l->first; e; e = e->next) {
    if (e->type != eLayerElement_Instance) continue;
    CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!i) continue;
    i->depth = float(depth);
    // Each instance's depth is set to the layer depth, and the instance is queued in
    // g_DepthChangedList through PtrArray_AddUnique.
    PtrArray_AddUnique(&g_DepthChangedList, i);
  }
}

// The element named by the only argument, with the room-less and missing
// reports of the element built-ins.
CLayerElement* ElementArg(RValue* result, int32_t argc, RValue* args, const char* name, int32_t expected) {
  // The result is -1 for every failure here. Any expected value other than 1 gets the
  // two-parameter wording, and snprintf cuts the message to fit the 160-byte buffer.
  RValue_SetReal(result, -1);
  char text[160];
  if (argc != expected) {
    std::snprintf(text, sizeof text, expected == 1 ? "%s() - takes a single parameter" : "%s() - takes two parameters",
                  name);
    LayerBuiltin_ShowError(text);
    return nullptr;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (!room) {
    err_csol->Output("%s() - room is invalid\n", name);
    return nullptr;
  }
  CLayerElement* e = Layer_FindElementById(room, KWGetInt32(args, 0), nullptr);
  // A missing element is logged and null is returned; callers then simply return with -1 in place.
  if (!e) err_csol->Output("%s() - can't find specified element\n", name);
  return e;
}

GG_BUILTIN(F_LayerGetElementLayer) {
  CLayerElement* e = ElementArg(result, argc, args, "layer_get_element_layer", 1);
  if (!e) return;
  // An element found by id may still have no layer pointer; that case is logged and the result
  // stays -1.
  if (!e->layer) {
    Console("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  RValue_SetReal(result, e->layer->id);
}

GG_BUILTIN(F_LayerGetElementType) {
  if (CLayerElement* e = ElementArg(result, argc, args, "layer_get_element_type", 1)) RValue_SetReal(result, e->type);
}

GG_BUILTIN(F_LayerElementMove) {
  CLayerElement* e = ElementArg(result, argc, args, "layer_element_move", 2);
  if (!e) return;
  CRoom* room = Layer_GetTargetRoom();
  // The target argument is converted with KWGetInt32 and looked up by id only, through
  // Layer_FindById, not through the name-or-id lookup used for first arguments.
  CLayer* target = Layer_FindById(room, KWGetInt32(args, 1));
  if (!target) {
    Console("layer_element_move() - can't find target layer\n");
    return;
  }
  Layer_MoveElement(room, e, target);
}

GG_BUILTIN(F_LayerInstanceGetInstance) {
  // Here the default is -4 rather than -1. It stays when the count is wrong or the id is not an
  // instance element; otherwise the element's recorded instanceId is returned.
  RValue_SetReal(result, -4);
  if (!LayerBuiltin_CheckCount(argc, 1, "layer_instance_get_instance")) return;
  if (CLayerElement* e = LayerBuiltin_FindElement(KWGetInt32(args, 0), eLayerElement_Instance)) {
    RValue_SetReal(result, static_cast<CLayerInstanceElement*>(e)->instanceId);
  }
}

// Sets the flag at once and appends the instance to g_ActivationList. When a room is running, it
// also marks that room as having activations pending.
void MarkActivation(CInstance* i, bool deactivated) {
  i->deactivated = deactivated ? 1 : 0;
  PtrArray_Add(&g_ActivationList, i);
  if (Run_Room) Run_Room->activationsPending = true;
}

GG_BUILTIN(F_InstanceActivateLayer) {
  CLayer* l = LayerArg(result, argc, args, 1, "instance_activate_layer", 0, nullptr);
  if (!l) return;
  RValue_SetReal(result, 0);
  // The walk goes from the last element backwards, skipping non-instance elements and null
  // instances, and stops at the first instance that is already active. The result is 0 whenever
  // the layer was found.
  for (CLayerElement* e = l->last; e; e = e->prev) {
    if (e->type != eLayerElement_Instance) continue;
    CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!i) continue;
    if (!i->deactivated) break;
    MarkActivation(i, false);
  }
}

GG_BUILTIN(F_InstanceDeactivateLayer) {
  CLayer* l = LayerArg(result, argc, args, 1, "instance_deactivate_layer", 0, nullptr);
  if (!l) return;
  RValue_SetReal(result, 0);
  // Mirrors the activation walk, but runs front to back and stops at the first instance already
  // deactivated.
  for (CLayerElement* e = l->first; e; e = e->next) {
    if (e->type != eLayerElement_Instance) continue;
    CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!i) continue;
    if (i->deactivated) break;
    MarkActivation(i, true);
  }
}

// ---- target room and forced depth ----

GG_BUILTIN(F_LayerSetTargetRoom) {
  // Any call with at least one argument is accepted without an error, and extra arguments are
  // ignored. A call with none changes nothing, and the result is not set either way.
  if (argc >= 1) g_LayerTargetRoom = KWGetInt32(args, 0);
}

GG_BUILTIN(F_LayerGetTargetRoom) { RValue_SetReal(result, g_LayerTargetRoom); }

// -1 is the value layer_get_target_room then reports after a reset.
GG_BUILTIN(F_LayerResetTargetRoom) { g_LayerTargetRoom = -1; }

GG_BUILTIN(F_LayerForceDrawDepth) {
  if (argc != 2) {
    LayerBuiltin_ShowError("layer_force_draw_depth() - takes two parameters");
    return;
  }
  // The depth is stored even when forcing is switched off, so layer_get_forced_depth still returns
  // it.
  g_LayerForceDrawDepth = KWGetBool(args, 0) ? 1 : 0;
  g_LayerForcedDepth = KWGetInt32(args, 1);
}

GG_BUILTIN(F_LayerIsDrawDepthForced) { RValue_SetReal(result, g_LayerForceDrawDepth ? 1 : 0); }

GG_BUILTIN(F_LayerGetForcedDepth) { RValue_SetReal(result, g_LayerForcedDepth); }

}  // namespace

void InitLayerFunctions() {
  static const BuiltinSpec kLayer[] = {
      {"layer_get_id", F_LayerGetId, 1, 1},
      {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1, 1},
      {"layer_get_depth", F_LayerGetDepth, 1, 1},
      {"layer_create", F_LayerCreate, 2, 1},
      {"layer_destroy", F_LayerDestroy, 1, 1},
      {"layer_destroy_instances", F_LayerDestroyInstances, 1, 1},
      {"layer_add_instance", F_LayerAddInstance, 2, 1},
      {"layer_has_instance", F_LayerHasInstance, 2, 1},
      {"layer_set_visible", F_LayerSetVisible, 2, 1},
      {"layer_get_visible", F_LayerGetVisible, 1, 1},
      {"layer_exists", F_LayerExists, 1, 1},
      {"layer_x", F_LayerX, 2, 1},
      {"layer_y", F_LayerY, 2, 1},
      {"layer_get_x", F_LayerGetX, 1, 1},
      {"layer_get_y", F_LayerGetY, 1, 1},
      {"layer_hspeed", F_LayerHSpeed, 2, 1},
      {"layer_vspeed", F_LayerVSpeed, 2, 1},
      {"layer_get_hspeed", F_LayerGetHSpeed, 1, 1},
      {"layer_get_vspeed", F_LayerGetVSpeed, 1, 1},
      {"layer_script_begin", F_LayerScriptBegin, 2, 1},
      {"layer_script_end", F_LayerScriptEnd, 2, 1},
      {"layer_shader", F_LayerShader, 2, 1},
      {"layer_get_script_begin", F_LayerGetScriptBegin, 1, 1},
      {"layer_get_script_end", F_LayerGetScriptEnd, 1, 1},
      {"layer_get_shader", F_LayerGetShader, 1, 1},
      {"layer_set_target_room", F_LayerSetTargetRoom, 1, 1},
      {"layer_get_target_room", F_LayerGetTargetRoom, 0, 1},
      {"layer_reset_target_room", F_LayerResetTargetRoom, 0, 1},
      {"layer_get_all", F_LayerGetAll, 0, 1},
      {"layer_get_all_elements", F_LayerGetAllElements, 1, 1},
      {"layer_get_name", F_LayerGetName, 1, 1},
      {"layer_depth", F_LayerDepth, 2, 1},
      {"layer_get_element_layer", F_LayerGetElementLayer, 1, 1},
      {"layer_get_element_type", F_LayerGetElementType, 1, 1},
      {"layer_element_move", F_LayerElementMove, 2, 1},
      {"layer_force_draw_depth", F_LayerForceDrawDepth, 2, 1},
      {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0, 1},
      {"layer_get_forced_depth", F_LayerGetForcedDepth, 0, 1},
      {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1, 1},
      {"instance_activate_layer", F_InstanceActivateLayer, 1, 1},
      {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1, 1},
  };
  // Registers this file's table, then the element and tile-map built-ins, which are kept in their
  // own registrars.
  Function_RegisterTable(kLayer);
  Layer_RegisterElementFunctions();
  Layer_RegisterTilemapFunctions();
}
