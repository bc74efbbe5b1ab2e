// +, -, * and / on values for compiled game code. The left operand's kind
// decides the result's kind: integers stay integers (wrapping), a bool stays
// a bool. Results of the two-operand forms go to uninitialised or undefined
// storage.
#pragma once

#include <cstdint>

#include "core/value.h"

RValue* RValue_AddAssign(RValue* lhs, const RValue* rhs);
RValue* RValue_SubtractAssign(RValue* lhs, const RValue* rhs);
RValue* RValue_MultiplyAssign(RValue* lhs, const RValue* rhs);
RValue* RValue_DivideAssign(RValue* lhs, const RValue* rhs);

RValue* RValue_Add(RValue* result, const RValue* lhs, const RValue* rhs);
RValue* RValue_Subtract(RValue* result, const RValue* lhs, const RValue* rhs);
RValue* RValue_Multiply(RValue* result, const RValue* lhs, const RValue* rhs);
RValue* RValue_Divide(RValue* result, const RValue* lhs, const RValue* rhs);

RValue* RValue_AddInt(RValue* result, const RValue* value, int32_t n);
RValue* RValue_AddDouble(RValue* result, const RValue* value, double d);
RValue* RValue_SubtractInt(RValue* result, const RValue* value, int32_t n);
RValue* RValue_SubtractDouble(RValue* result, const RValue* value, double d);
RValue* RValue_MultiplyInt(RValue* result, const RValue* value, int32_t n);
RValue* RValue_MultiplyDouble(RValue* result, const RValue* value, double d);
RValue* RValue_DivideDouble(RValue* result, const RValue* value, double d);

RValue* RValue_IntPlus(RValue* result, int32_t n, const RValue* value);
RValue* RValue_DoublePlus(RValue* result, double d, const RValue* value);
RValue* RValue_IntMinus(RValue* result, int32_t n, const RValue* value);
RValue* RValue_DoubleMinus(RValue* result, double d, const RValue* value);
RValue* RValue_IntTimes(RValue* result, int32_t n, const RValue* value);

void RValue_OperatorTypeError(const char* op, const RValue* lhs, const RValue* rhs);

// Text of an integer division by zero, and of the one quotient (the most
// negative integer by -1) that does not fit.
extern const char* const kDivideByZeroText;
extern const char* const kDivideOverflowText;
