// Conversions shared by the built-in variable families: how a setter reads
// its value and rounds it, and how getters write theirs.
#pragma once

#include <cstdint>

#include "core/numeric.h"
#include "core/value.h"
#include "core/value_convert.h"

inline double BV_Real(const RValue* v) {
  return RValue_Kind(v) == VALUE_REAL ? v->val : RValue_ToReal(const_cast<RValue*>(v));
}
// Integer fields: the nearest integer, halves to even.
inline int32_t BV_Int(const RValue* v) { return TruncToInt32(RoundHalfEven(BV_Real(v))); }
inline uint32_t BV_Uint(const RValue* v) {
  return uint32_t(TruncToInt64(RoundHalfEven(BV_Real(v))));
}
// Flag fields: 1 when the nearest integer is above 0.5.
inline uint8_t BV_Flag(const RValue* v) { return RoundHalfEven(BV_Real(v)) > 0.5 ? 1 : 0; }
// solid, visible and persistent: the value made single precision, then the
// nearest integer, not 0.
inline uint8_t BV_InstanceFlag(const RValue* v) {
  return RoundHalfEven(double(DoubleToFloat(BV_Real(v)))) != 0.0 ? 1 : 0;
}
inline float BV_Float(const RValue* v) { return DoubleToFloat(BV_Real(v)); }

inline bool BV_Out(RValue* out, double d) {
  RValue_SetReal(out, d);
  return true;
}
// Rows that free out release what it held first.
inline bool BV_OutFreed(RValue* out, double d) {
  RValue_Release(out);
  RValue_SetReal(out, d);
  return true;
}

// Alarms (0..11) and the room's backgrounds and views (0..7): an index
// outside the range, the no-index marker included, means element 0.
inline int32_t BV_Element(int32_t arrayIndex, int32_t count) {
  return (arrayIndex >= 0 && arrayIndex < count) ? arrayIndex : 0;
}
