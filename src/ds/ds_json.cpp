#include "ds/ds_json.h"

#include <json-c/json.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/console.h"
#include "ds/ds_containers.h"
#include "ds/ds_json_convert.h"
#include "ds/ds_json_plain.h"

namespace {

// Nesting the parser accepts; deeper input fails to parse instead of
// recursing without bound.
constexpr int kMaxDepth = 64;
// Nesting the writer follows (maps, lists and arrays inside one another).
constexpr size_t kMaxEncodeDepth = 256;

json_object* FromValue(const RValue* v);

}  // namespace

json_object* (*g_JsonFromScriptObject)(const RValue* value) = nullptr;

json_object* Json_FromValue(const RValue* value) { return FromValue(value); }

namespace {

json_object* ObjectFromMap(const CDS_Map* map) {
  json_object* obj = json_object_new_object();
  for (CDS_MapPair* p = map->FindFirst(); p; p = map->FindNext(&p->key)) {
    std::string name;
    const uint32_t kind = RValue_Kind(&p->key);
    if (kind == VALUE_STRING) {
      const char* s = RValue_GetString(&p->key);
      name = s ? s : "";
    } else {
      double d = 0.0;
      if (kind == VALUE_REAL || kind == VALUE_BOOL) d = p->key.val;
      else if (kind == VALUE_INT32) d = p->key.v32;
      else if (kind == VALUE_INT64) d = static_cast<double>(p->key.v64);
      // Out-of-range and non-finite keys are clamped rather than converted
      // with undefined behaviour.
      long long whole = 0;
      if (std::isfinite(d)) whole = d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<long long>(d);
      name = std::to_string(whole);
    }
    // A later member of the same name replaces the earlier one at the end.
    json_object_object_del(obj, name.c_str());
    json_object_object_add(obj, name.c_str(), FromValue(&p->value));
  }
  return obj;
}

json_object* ArrayFromList(const CDS_List* list) {
  json_object* arr = json_object_new_array();
  for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(arr, FromValue(list->GetItem(i)));
  return arr;
}

json_object* ArrayFromArray(const RValue* v) {
  json_object* arr = json_object_new_array();
  const RefArray* a = v->pRefArray;
  if (!a) return arr;
  for (int32_t r = 0; r < a->rowCount; ++r)
    for (int32_t c = 0; c < a->rows[r].length; ++c) json_object_array_add(arr, FromValue(&a->rows[r].items[c]));
  return arr;
}

// Nested maps, lists and arrays being written, outermost first. Writing
// recurses once per level, so nesting deeper than kMaxEncodeDepth writes the
// deeper value as null (with one console line per text), as does a container
// that holds itself.
std::vector<const void*> s_encoding;
bool s_depthReported = false;

struct EncodingLevel {
  bool entered = false;
  explicit EncodingLevel(const void* container) {
    if (std::find(s_encoding.begin(), s_encoding.end(), container) != s_encoding.end()) return;
    if (s_encoding.size() >= kMaxEncodeDepth) {
      if (!s_depthReported)
        rel_csol->Output("json_encode: nesting deeper than %zu levels is written as null\n", kMaxEncodeDepth);
      s_depthReported = true;
      return;
    }
    s_encoding.push_back(container);
    entered = true;
  }
  ~EncodingLevel() {
    if (entered) s_encoding.pop_back();
    if (s_encoding.empty()) s_depthReported = false;
  }
  EncodingLevel(const EncodingLevel&) = delete;
  EncodingLevel& operator=(const EncodingLevel&) = delete;
};

json_object* FromValue(const RValue* v) {
  DsMutexHold hold;
  if (v->kind & KIND_MARK_DS_MAP) {
    const double d = v->val;
    if (!(d >= 0.0 && d < g_DsMaps.count)) return nullptr;
    const CDS_Map* m = g_DsMaps.Get(static_cast<int32_t>(d));
    if (!m) return nullptr;
    EncodingLevel level(m);
    return level.entered ? ObjectFromMap(m) : nullptr;
  }
  if (v->kind & KIND_MARK_DS_LIST) {
    const double d = v->val;
    if (!(d >= 0.0 && d < g_DsLists.count)) return nullptr;
    const CDS_List* l = g_DsLists.Get(static_cast<int32_t>(d));
    if (!l) return nullptr;
    EncodingLevel level(l);
    return level.entered ? ArrayFromList(l) : nullptr;
  }
  if (RValue_Kind(v) == VALUE_ARRAY && v->pRefArray) {
    EncodingLevel level(v->pRefArray);
    return level.entered ? ArrayFromArray(v) : nullptr;
  }
  switch (RValue_Kind(v)) {
    case VALUE_INT32:
      return json_object_new_int(v->v32);
    case VALUE_INT64:
      return json_object_new_int(static_cast<int32_t>(static_cast<uint32_t>(v->v64)));
    case VALUE_BOOL:
      return json_object_new_boolean(v->val != 0.0);
    case VALUE_REAL:
      return json_object_new_double(v->val);
    case VALUE_PTR: {
      char text[32];
      std::snprintf(text, sizeof text, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(v->ptr));
      return json_object_new_string(text);
    }
    case VALUE_STRING: {
      const char* s = RValue_GetString(v);
      return json_object_new_string(s ? s : "");
    }
    case VALUE_ARRAY:
      return ArrayFromArray(v);
    case VALUE_UNDEFINED:
      return json_object_new_null();
    case VALUE_OBJECT:
      return v->pObj && g_JsonFromScriptObject ? g_JsonFromScriptObject(v) : nullptr;
    default:
      return nullptr;
  }
}

void AppendEscaped(std::string* out, const char* s, size_t n) {
  out->push_back('"');
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\b': *out += "\\b"; break;
      case '\t': *out += "\\t"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '/': *out += "\\/"; break;
      default:
        if (c < 32) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          *out += esc;
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

// The printed form: spaces inside brackets and braces, reals with six
// decimals. Non-finite reals print as null so the text stays JSON.
void Print(std::string* out, json_object* j) {
  char num[400];
  switch (json_object_get_type(j)) {
    case json_type_null:
      *out += "null";
      break;
    case json_type_boolean:
      *out += json_object_get_boolean(j) ? "true" : "false";
      break;
    case json_type_double: {
      const double d = json_object_get_double(j);
      if (!std::isfinite(d)) {
        *out += "null";
      } else {
        std::snprintf(num, sizeof num, "%lf", d);
        *out += num;
      }
      break;
    }
    case json_type_int:
      std::snprintf(num, sizeof num, "%d", json_object_get_int(j));
      *out += num;
      break;
    case json_type_string:
      AppendEscaped(out, json_object_get_string(j), static_cast<size_t>(json_object_get_string_len(j)));
      break;
    case json_type_object: {
      *out += "{";
      bool first = true;
      json_object_object_foreach(j, key, val) {
        if (!first) *out += ",";
        first = false;
        *out += " ";
        AppendEscaped(out, key, std::strlen(key));
        *out += ": ";
        Print(out, val);
      }
      *out += " }";
      break;
    }
    case json_type_array: {
      *out += "[";
      const size_t n = json_object_array_length(j);
      for (size_t i = 0; i < n; ++i) {
        *out += i == 0 ? " " : ", ";
        Print(out, json_object_array_get_idx(j, i));
      }
      *out += " ]";
      break;
    }
  }
}

// A scalar's script value; objects and arrays leave out as it is.
void ToValue(json_object* j, RValue* out) {
  switch (json_object_get_type(j)) {
    case json_type_null:
      RValue_Release(out);
      break;
    case json_type_boolean:
      RValue_Release(out);
      RValue_SetReal(out, json_object_get_boolean(j) ? 1.0 : 0.0);
      break;
    case json_type_double:
    case json_type_int:
      RValue_Release(out);
      RValue_SetReal(out, json_object_get_double(j));
      break;
    case json_type_string:
      RValue_Release(out);
      RValue_SetString(out, json_object_get_string(j));
      break;
    default:
      break;
  }
}

int32_t NewMapFromObject(json_object* obj);
int32_t NewListFromArray(json_object* arr);

RValue Marked(int32_t id, uint32_t mark) {
  RValue v = RValue_Real(id);
  v.kind |= mark;
  return v;
}

// A member's or element's value: nested objects and arrays become new
// marked maps and lists, scalars their script values.
RValue ElementValue(json_object* j) {
  RValue value;
  RValue_SetUndefined(&value);
  switch (json_object_get_type(j)) {
    case json_type_object:
      return Marked(NewMapFromObject(j), KIND_MARK_DS_MAP);
    case json_type_array:
      return Marked(NewListFromArray(j), KIND_MARK_DS_LIST);
    default:
      ToValue(j, &value);
      return value;
  }
}

// Member names met while one document is converted: every map of a
// document usually repeats the same few names, which then share one text
// rather than each holding a copy (texts are never changed in place while
// shared). Lives while the outermost conversion holds the lock.
class SharedNames {
 public:
  ~SharedNames() {
    for (auto& [name, text] : names_) text->Release();
  }
  void SetKey(RValue* key, const char* name) {
    const auto found = names_.find(std::string_view(name));
    if (found != names_.end()) {
      RValue_Release(key);
      key->kind = VALUE_STRING;
      key->pRefString = found->second;
      ++found->second->refCount;
      return;
    }
    RValue_SetString(key, name);
    // Bounded: a document of ever new names gains nothing from sharing.
    if (names_.size() < kMaxSharedNames && key->pRefString && key->pRefString->text) {
      ++key->pRefString->refCount;
      names_.emplace(std::string_view(key->pRefString->text), key->pRefString);
    }
  }

 private:
  static constexpr size_t kMaxSharedNames = 1024;
  std::unordered_map<std::string_view, RefString*> names_;
};
SharedNames* s_names = nullptr;
int32_t s_conversionDepth = 0;
std::optional<SharedNames> s_namesHolder;

}  // namespace

JsonConvertLevel::JsonConvertLevel() {
  if (s_conversionDepth++ == 0) s_names = &s_namesHolder.emplace();
}

JsonConvertLevel::~JsonConvertLevel() {
  if (--s_conversionDepth == 0) {
    s_names = nullptr;
    s_namesHolder.reset();
  }
}

int32_t JsonConvert_NewMap(CDS_Map** map) {
  *map = new CDS_Map();
  const int32_t id = DsMap_NewIndex();
  g_DsMaps.entries[id] = *map;
  return id;
}

int32_t JsonConvert_NewList(CDS_List** list) {
  *list = new CDS_List();
  const int32_t id = DsList_NewIndex();
  g_DsLists.entries[id] = *list;
  return id;
}

void JsonConvert_AddMember(CDS_Map* map, const char* name, const RValue* value) {
  RValue key;
  RValue_SetUndefined(&key);
  s_names->SetKey(&key, name);
  map->Add(&key, value);
  RValue_Release(&key);
}

namespace {

// Each member and element is freed from the parsed document as soon as it
// is converted, so the document and its maps and lists are not all held at
// once (and the memory of the one is reused for the other).
void MapFromObject(json_object* obj, CDS_Map* map) {
  JsonConvertLevel level;
  map->ReservePairs(json_object_object_length(obj));
  json_object_object_foreach(obj, name, member) {
    if (json_object_get_type(member) == json_type_null) continue;
    RValue value = ElementValue(member);
    JsonConvert_AddMember(map, name, &value);
    RValue_Release(&value);
    const json_type type = json_object_get_type(member);
    if (type == json_type_object || type == json_type_array) json_object_object_add(obj, name, nullptr);
  }
}

int32_t NewMapFromObject(json_object* obj) {
  JsonConvertLevel level;
  CDS_Map* m;
  const int32_t id = JsonConvert_NewMap(&m);
  MapFromObject(obj, m);
  return id;
}

int32_t NewListFromArray(json_object* arr) {
  JsonConvertLevel level;
  CDS_List* l;
  const int32_t id = JsonConvert_NewList(&l);
  const size_t n = json_object_array_length(arr);
  l->Reserve(int32_t(n));
  for (size_t i = 0; i < n; ++i) {
    json_object* e = json_object_array_get_idx(arr, i);
    RValue value = json_object_get_type(e) == json_type_null ? RValue_Real(0.0) : ElementValue(e);
    l->Add(&value);
    RValue_Release(&value);
    json_object_array_put_idx(arr, i, nullptr);
  }
  return id;
}

// The whole text parsed as one JSON value, or null (bad, cut or too deep).
json_object* Parse(const char* text, size_t length) {
  json_tokener* tok = json_tokener_new_ex(kMaxDepth);
  if (!tok) return nullptr;
  json_object* j = json_tokener_parse_ex(tok, text, static_cast<int>(length));
  if (json_tokener_get_error(tok) != json_tokener_success) {
    if (j) json_object_put(j);
    j = nullptr;
  }
  json_tokener_free(tok);
  return j;
}
json_object* Parse(const std::string& text) { return Parse(text.c_str(), text.size()); }

}  // namespace

bool Json_MapToText(int32_t mapIndex, std::string* out) {
  DsMutexHold hold;
  const CDS_Map* m = g_DsMaps.Get(mapIndex);
  if (!m) return false;
  json_object* obj;
  {
    EncodingLevel level(m);
    obj = ObjectFromMap(m);
  }
  std::string text;
  Print(&text, obj);
  json_object_put(obj);
  *out = std::move(text);
  return true;
}

std::string Json_Encode(int32_t mapIndex) {
  std::string text;
  Json_MapToText(mapIndex, &text);
  return text;
}

int32_t Json_MapFromText(const char* text, int32_t mapIndex) {
  if (!text) return -1;
  json_object* j = Parse(text);
  if (!j || json_object_get_type(j) != json_type_object) {
    if (j) json_object_put(j);
    return -1;
  }
  int32_t result = -1;
  {
    DsMutexHold hold;
    if (mapIndex < 0) {
      result = NewMapFromObject(j);
    } else if (CDS_Map* m = g_DsMaps.Get(mapIndex)) {
      MapFromObject(j, m);
    }
  }
  json_object_put(j);
  return result;
}

int32_t Json_Decode(const char* text, double number) {
  // The text is copied only when it has to be wrapped: a document that is
  // an object is parsed where it lies.
  std::string src;
  if (!text || !*text) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "{ \"default\" : \"%.2f\" }", number);
    src = buf;
    text = src.c_str();
  }
  const size_t size = std::strlen(text);
  size_t first = 0, last = size;
  while (first < size && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  const char a = first < last ? text[first] : '\0';
  const char z = first < last ? text[last - 1] : '\0';
  json_object* j = nullptr;
  if (a == '{' && z == '}') {
    const int32_t plain = JsonPlain_Decode(text, size);
    if (plain >= 0) return plain;
    j = Parse(text, size);
    if (!j && text != src.c_str()) src.assign(text, size);
  } else {
    const std::string whole(text, size);
    if (a == '[' && z == ']') src = "{ \"default\" : " + whole + " }";
    else src = "{ \"default\" : \"" + whole + "\" }";
    j = Parse(src);
  }
  if (!j) {
    src = "{ \"default\" : \"" + src + "\" }";
    j = Parse(src);
  }
  if (!j) return -1;
  int32_t id = -1;
  if (json_object_get_type(j) == json_type_object) id = NewMapFromObject(j);
  json_object_put(j);
  return id;
}
