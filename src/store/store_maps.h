// The result maps the store client posts to the game, and the request ids
// they carry: shared by the store's result handlers.
#pragma once

#include <cstdint>
#include <string>

#include "async/async_queue.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"

// The asynchronous event subtype of every store result.
constexpr int32_t kStoreSubtype = 69;

// The next id of the asynchronous queue's counter.
inline int32_t Store_TakeRequestId() {
  DsMutexHold hold;
  return g_AsyncRequestNextId++;
}

// Map fields; the caller holds the data-structure lock.
inline void Store_Put(CDS_Map* m, const char* key, const RValue& value) {
  RValue k;
  RValue_SetUndefined(&k);
  RValue_SetString(&k, key);
  m->Set(&k, &value, nullptr);
  RValue_Release(&k);
}
inline void Store_PutReal(CDS_Map* m, const char* key, double d) { Store_Put(m, key, RValue_Real(d)); }
inline void Store_PutInt64(CDS_Map* m, const char* key, uint64_t v) {
  Store_Put(m, key, RValue_Int64(int64_t(v)));
}
inline void Store_PutText(CDS_Map* m, const char* key, const std::string& text) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, text.c_str());
  Store_Put(m, key, v);
  RValue_Release(&v);
}

// A new empty map's id.
inline int32_t Store_NewMap() {
  DsMutexHold hold;
  const int32_t id = DsMap_NewIndex();
  g_DsMaps.entries[id] = new CDS_Map();
  return id;
}
