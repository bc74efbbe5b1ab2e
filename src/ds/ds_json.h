// JSON conversion of maps and lists: a ds_map (with the maps and lists its
// marked values own) to JSON text, and JSON text to a new ds_map.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
struct json_object;

// The JSON value of one value (null for a value JSON cannot hold): nested
// maps and lists, numbers, texts, arrays, and script objects through the
// writer below.
json_object* Json_FromValue(const RValue* value);
// Writes a script object as JSON; the script-object runtime installs it.
// Without it an object gives no value.
extern json_object* (*g_JsonFromScriptObject)(const RValue* value);

// The JSON text of a live map; false (out untouched) for an id that names no map.
bool Json_MapToText(int32_t mapIndex, std::string* out);

// The JSON text of a live map, or the empty text for an id that names no map.
std::string Json_Encode(int32_t mapIndex);

// Parses text as a JSON object without any wrapping. With mapIndex below 0
// a new map is made and its id returned; otherwise the members are added to
// that existing map and -1 is returned. -1 and no change when the text is not
// a JSON object (or the map does not exist).
int32_t Json_MapFromText(const char* text, int32_t mapIndex);

// The decoder of json_decode: text that is not an object is wrapped as the
// member "default" (an array as it stands, anything else as a string); a
// null text stands for the number given. The new map's id, or -1 when
// neither the text nor its wrapped form parses.
int32_t Json_Decode(const char* text, double number = 0.0);
