// Storing into container slots: the slot's old value is released, then a
// copy of the new one stored (strings and arrays shared by reference).
#pragma once

#include "core/value.h"

inline void Ds_Store(RValue* slot, const RValue* value) {
  if (slot == value) return;
  RValue_Free(slot);
  RValue_Copy(slot, value);
}
