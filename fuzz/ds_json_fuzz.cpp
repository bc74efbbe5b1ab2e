// The JSON reader of the maps: the input is decoded (with the wrapping of
// text that is not an object) by the plain reader and by the JSON library
// alone, which must agree, written back as JSON, and that text read again
// as an object. A finding is a crash, a sanitizer report, a hang or
// runaway memory.
#include "quiet_console.h"
#include "ds/ds_containers.h"
#include "ds/ds_json.h"
#include "ds/ds_json_plain.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

namespace {

// The plain reader's maps and lists against the JSON library's reading of
// the same text: any difference aborts.
void Same(const RValue* a, const RValue* b) {
  if (a->kind != b->kind) std::abort();
  if (Ds_IsMarkedMap(a)) {
    const CDS_Map* x = g_DsMaps.Get(int32_t(a->val));
    const CDS_Map* y = g_DsMaps.Get(int32_t(b->val));
    if (!x || !y || x->Size() != y->Size()) std::abort();
    const CDS_MapPair* q = y->FindFirst();
    for (const CDS_MapPair* p = x->FindFirst(); p; p = x->FindNext(&p->key), q = y->FindNext(&q->key)) {
      if (!q || std::strcmp(RValue_GetString(&p->key), RValue_GetString(&q->key)) != 0) std::abort();
      Same(&p->value, &q->value);
    }
  } else if (Ds_IsMarkedList(a)) {
    const CDS_List* x = g_DsLists.Get(int32_t(a->val));
    const CDS_List* y = g_DsLists.Get(int32_t(b->val));
    if (!x || !y || x->Size() != y->Size()) std::abort();
    for (int32_t i = 0; i < x->Size(); ++i) Same(x->GetItem(i), y->GetItem(i));
  } else if (RValue_Kind(a) == VALUE_STRING) {
    if (std::strcmp(RValue_GetString(a), RValue_GetString(b)) != 0) std::abort();
  } else if (a->v64 != b->v64) {
    std::abort();
  }
}

RValue MapValue(int32_t id) {
  RValue v = RValue_Real(id);
  v.kind |= KIND_MARK_DS_MAP;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  g_JsonPlainEnabled = false;
  const int32_t library = Json_Decode(text.c_str());
  g_JsonPlainEnabled = true;
  const int32_t id = Json_Decode(text.c_str());
  if ((id >= 0) != (library >= 0)) std::abort();
  if (id >= 0) {
    const RValue a = MapValue(id), b = MapValue(library);
    Same(&a, &b);
  }
  if (id >= 0) {
    const std::string written = Json_Encode(id);
    Json_MapFromText(written.c_str(), -1);
    Json_MapFromText(written.c_str(), id);
  }
  Json_MapFromText(text.c_str(), -1);
  DS_FreeAll();
  return 0;
}
