// The JSON object: parse (plain JSON through the shared plain reader, the
// rest through json-c) and stringify over json-c.
#include <json-c/json.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ds/ds_json.h"
#include "ds/ds_json_plain.h"
#include "object/gc.h"
#include "object/variable_names.h"
#include "script/js.h"

namespace {

// Nesting the tokener accepts; deeper text is a syntax error, never a crash.
constexpr int kMaxJsonDepth = 512;

void JsonToValue(json_object* j, RValue* out);

KWObjectBase* JsonToObject(json_object* j) {
  KWObjectBase* o = JS_NewPlainObject();
  ContextGuard guard(o);
  json_object_object_foreach(j, key, member) {
    RValue v;
    RValue_SetUndefined(&v);
    JsonToValue(member, &v);
    JS_DefineValue(o, key, &v, JS_ATTR_ALL);
    RValue_Release(&v);
  }
  return o;
}

KWObjectBase* JsonToArray(json_object* j) {
  const size_t n = json_object_array_length(j);
  KWObjectBase* a = JS_NewArray(0, nullptr);
  ContextGuard guard(a);
  KWObjectBase* store = JS_ElementStore(a);
  for (size_t i = 0; i < n; ++i) {
    RValue v;
    RValue_SetUndefined(&v);
    JsonToValue(json_object_array_get_idx(j, i), &v);
    const bool ok = JS_Array_WriteElement(store, uint32_t(i), &v, JS_ATTR_HIDDEN);
    RValue_Release(&v);
    if (!ok) break;
  }
  return a;
}

void JsonToValue(json_object* j, RValue* out) {
  RValue_Release(out);
  switch (json_object_get_type(j)) {
    case json_type_null: RValue_SetUndefined(out); break;
    case json_type_boolean: RValue_SetReal(out, json_object_get_boolean(j) ? 1.0 : 0.0); break;
    case json_type_double: RValue_SetReal(out, json_object_get_double(j)); break;
    case json_type_int: RValue_SetReal(out, double(json_object_get_int(j))); break;
    case json_type_string: RValue_SetString(out, json_object_get_string(j)); break;
    case json_type_object: *out = JS_ObjectValue(JsonToObject(j)); break;
    case json_type_array: *out = JS_ObjectValue(JsonToArray(j)); break;
  }
}

// JSON.parse's script values straight from plain JSON text, the same values
// the conversion of the library's document gives: null as undefined (a
// member holding it is still defined), integers as json-c's 32-bit integer
// gives them. The objects being filled are held on the context stack, safe
// from a collection their members' allocations may start.
class ScriptBuilder final : public JsonPlainBuilder {
 public:
  ~ScriptBuilder() override {
    for (size_t i = 0; i < frames_.size(); ++i) ContextStack_Pop();
  }
  void BeginObject() override { Push(JS_NewPlainObject(), nullptr); }
  void Member(const char* name, RValue* value, bool isNull) override {
    if (isNull) RValue_SetUndefined(value);
    JS_DefineValue(frames_.back().object, name, value, JS_ATTR_ALL);
    RValue_Release(value);
  }
  void EndObject(RValue* out) override { *out = JS_ObjectValue(Pop()); }
  void BeginArray() override {
    KWObjectBase* a = JS_NewArray(0, nullptr);
    Push(a, JS_ElementStore(a));
  }
  void Element(RValue* value, bool isNull) override {
    if (isNull) RValue_SetUndefined(value);
    Frame& f = frames_.back();
    // As the document's conversion does, the elements after one the store
    // refuses are dropped.
    if (!f.refused) f.refused = !JS_Array_WriteElement(f.store, f.count++, value, JS_ATTR_HIDDEN);
    RValue_Release(value);
  }
  void EndArray(RValue* out) override { *out = JS_ObjectValue(Pop()); }
  double Integer(int64_t value) override {
    return double(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
  }

 private:
  struct Frame {
    KWObjectBase* object;
    KWObjectBase* store;
    uint32_t count;
    bool refused;
  };
  void Push(KWObjectBase* o, KWObjectBase* store) {
    ContextStack_Push(o);
    frames_.push_back(Frame{o, store, 0, false});
  }
  KWObjectBase* Pop() {
    KWObjectBase* o = frames_.back().object;
    frames_.pop_back();
    ContextStack_Pop();
    return o;
  }
  std::vector<Frame> frames_;
};

// The objects being written, innermost last: a structure that holds itself
// writes the inner occurrence as null.
std::vector<KWObjectBase*> s_writing;

json_object* ValueToJson(const RValue* v);

json_object* ObjectToJson(KWObjectBase* o) {
  if (std::find(s_writing.begin(), s_writing.end(), o) != s_writing.end() ||
      s_writing.size() >= size_t(kMaxJsonDepth))
    return nullptr;
  s_writing.push_back(o);
  json_object* out;
  if (JS_IsArray(o)) {
    out = json_object_new_array();
    KWObjectBase* store = JS_ElementStore(o);
    for (int32_t i = 0; store && i < store->slotCount; ++i) {
      const RValue& e = store->slots[i];
      json_object_array_add(out, RValue_Kind(&e) == VALUE_UNSET ? nullptr : ValueToJson(&e));
    }
  } else {
    out = json_object_new_object();
    PropertyIterator it(o, 1);
    RValue name;
    RValue_SetUndefined(&name);
    while (it.Next(&name)) {
      RValue value = JS_Unset();
      JS_GetPropertyCall(o, &value, RValue_GetString(&name));
      if (!JS_IsCallable(&value) && RValue_Kind(&value) != VALUE_UNSET)
        json_object_object_add(out, RValue_GetString(&name), ValueToJson(&value));
      RValue_Release(&value);
      RValue_Release(&name);
      if (g_JSException.pending) break;
    }
  }
  s_writing.pop_back();
  return out;
}

json_object* ValueToJson(const RValue* v) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL: return json_object_new_double(v->val);
    case VALUE_INT32: return json_object_new_int(v->v32);
    case VALUE_INT64: return json_object_new_int64(v->v64);
    case VALUE_BOOL: return json_object_new_boolean(v->val != 0.0);
    case VALUE_STRING: return json_object_new_string(RValue_GetString(v) ? RValue_GetString(v) : "");
    case VALUE_OBJECT: return v->pObj ? ObjectToJson(v->pObj) : nullptr;
    case VALUE_ARRAY: {
      json_object* arr = json_object_new_array();
      const RefArray* a = v->pRefArray;
      for (int32_t r = 0; a && r < a->rowCount; ++r)
        for (int32_t c = 0; c < a->rows[r].length; ++c) json_object_array_add(arr, ValueToJson(&a->rows[r].items[c]));
      return arr;
    }
    default: return nullptr;
  }
}

void F_JS_JSON_parse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  RValue_SetUndefined(&text);
  RValue none;
  RValue_SetUndefined(&none);
  const int32_t status = JS_ToString(&text, argc > 0 ? &args[0] : &none);
  if (status != JS_OK) {
    RValue_Release(&text);
    if (status == JS_CANNOT_CONVERT) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  const char* s = RValue_GetString(&text);
  JS_JsonParse(s, std::strlen(s), result);
  RValue_Release(&text);
}

void F_JS_JSON_stringify(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue none;
  RValue_SetUndefined(&none);
  JS_JsonStringify(argc > 0 ? &args[0] : &none, result);
}

}  // namespace

namespace {

// The objects json_encode is writing, innermost last: an object that holds
// itself (directly or further down) writes the inner occurrence as null, and
// nesting beyond the limit stops there too.
std::vector<KWObjectBase*> s_encoding;
constexpr size_t kMaxEncodeDepth = 256;

}  // namespace

json_object* JS_ObjectToJson(const RValue* value) {
  if (RValue_Kind(value) != VALUE_OBJECT || !value->pObj) return nullptr;
  KWObjectBase* o = value->pObj;
  if (std::find(s_encoding.begin(), s_encoding.end(), o) != s_encoding.end() ||
      s_encoding.size() >= kMaxEncodeDepth)
    return nullptr;
  s_encoding.push_back(o);
  json_object* out = json_object_new_object();
  PropertyIterator it(o, 1);
  RValue name;
  RValue_SetUndefined(&name);
  while (it.Next(&name)) {
    const char* text = RValue_GetString(&name);
    RValue member = JS_Unset();
    JS_GetProperty(o, &member, text);
    if (RValue_Kind(&member) == VALUE_UNSET) {
      // Without the runtime's methods (script objects off) the own cell is
      // the property.
      const int32_t id = o->slotMap ? Variable_FindSlot(o, text) : -1;
      if (const RValue* cell = id >= 0 ? o->FindMapSlot(id) : nullptr) member = *cell;
    }
    json_object_object_add(out, text, Json_FromValue(&member));
    RValue_Release(&name);
  }
  s_encoding.pop_back();
  return out;
}

void JS_Install() { g_JsonFromScriptObject = &JS_ObjectToJson; }

bool JS_JsonParse(const char* text, size_t length, RValue* result) {
  if (length >= size_t(INT32_MAX)) {
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return false;
  }
  {
    // Objects and arrays in plain JSON are read without the library's
    // document (several times the text's size, and a second walk); all else,
    // errors included, goes the library's way.
    ScriptBuilder builder;
    RValue made;
    if (JsonPlain_Read(text, length, true, &builder, &made)) {
      RValue_Release(result);
      *result = made;
      return true;
    }
  }
  json_tokener* tok = json_tokener_new_ex(kMaxJsonDepth);
  if (!tok) {
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return false;
  }
  // The terminating zero byte goes in too: it tells the tokener that a
  // number or literal at the very end is complete.
  const std::string owned(text, length);
  json_object* j = json_tokener_parse_ex(tok, owned.c_str(), int(length) + 1);
  const json_tokener_error error = json_tokener_get_error(tok);
  const size_t offset = json_tokener_get_parse_end(tok);
  json_tokener_free(tok);
  if (error == json_tokener_success && offset < length) {
    // Text after the value: only white space may follow.
    size_t p = offset;
    while (p < length && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
    if (p < length) {
      if (j) json_object_put(j);
      char message[128];
      std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                    int(offset));
      JS_ThrowSyntaxError(message);
      return false;
    }
  }
  if (error != json_tokener_success) {
    if (j) json_object_put(j);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return false;
  }
  RValue made;
  RValue_SetUndefined(&made);
  JsonToValue(j, &made);
  json_object_put(j);
  RValue_Release(result);
  *result = made;
  return true;
}

void JS_JsonStringify(const RValue* value, RValue* result) {
  json_object* j = ValueToJson(value);
  JS_SetText(result, j ? json_object_to_json_string(j) : "null");
  if (j) json_object_put(j);
}

void JS_InitJSON(KWObjectBase* global) {
  KWObjectBase* o = JS_NewPlainObject();
  o->className = "JSON";
  ContextGuard guard(o);
  JS_AddMethod(o, "parse", &F_JS_JSON_parse, 0, JS_ATTR_HIDDEN);
  JS_AddMethod(o, "stringify", &F_JS_JSON_stringify, 0, JS_ATTR_HIDDEN);
  const RValue v = JS_ObjectValue(o);
  JS_DefineValue(global, "JSON", &v, JS_ATTR_NONE);
}
