// Small pieces the store's built-ins share: the library check every call
// starts with, a yes/no answer, and a text argument that may be missing.
#pragma once

#include "core/value.h"
#include "core/value_convert.h"
#include "store/store_backend.h"
#include "store/store_client.h"

// The library when the client is on; else the result holds the real -1.
inline StoreBackend* Store_On(RValue* result) {
  StoreBackend* b = Store_Backend();
  if (!b) RValue_SetReal(result, -1.0);
  return b;
}

// 1 for yes, 0 for no.
inline void Store_Answer(RValue* result, bool ok) { RValue_SetReal(result, ok ? 1.0 : 0.0); }

// A missing text as the empty one.
inline const char* Store_Text(const char* text) { return text ? text : ""; }
