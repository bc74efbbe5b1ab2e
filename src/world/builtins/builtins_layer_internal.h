// What the three layer built-in files share: the conventions of their
// handlers (result first, argument count, target room, layer and element
// arguments) and the registrars of the element and tile-map families.
#pragma once

#include <cstdint>

#include "core/value.h"
#include "object/function_registry.h"
#include "world/rooms/layers.h"

class CInstance;

// "<name>() - wrong number of arguments" (or the given text) as a non-fatal
// dialog when argc differs; false then.
bool LayerBuiltin_CheckCount(int32_t argc, int32_t expected, const char* name);
void LayerBuiltin_ShowError(const char* text);
// A text argument names a layer, any other value is its id.
CLayer* LayerBuiltin_FindLayer(CRoom* room, const RValue* arg);
// The element of the target room with the id, when it has the kind.
CLayerElement* LayerBuiltin_FindElement(int32_t elementId, int32_t kind);
// Element removal of the destroy built-ins: any kind, no instance
// destroyed, an emptied dynamic layer destroyed.
void LayerBuiltin_DestroyElement(int32_t elementId);
// A new one-row array of reals.
void LayerBuiltin_ReturnArray(RValue* result, const int32_t* values, int32_t count);

void Layer_RegisterElementFunctions();
void Layer_RegisterTilemapFunctions();
void InitLayerFunctions();
