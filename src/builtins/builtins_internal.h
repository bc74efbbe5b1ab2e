// What the family files share: the parts of the mathematics registrar kept in
// their own files, and small result helpers.
#pragma once

#include <cstdint>

#include "core/value.h"

void Math_RegisterArrayFunctions();
void Math_RegisterStringFunctions();
void Misc_RegisterDateFunctions();

// The bare (unframed, non-fatal) report of a fixed-count built-in called
// with another count: "<name>() - wrong number of arguments".
void Builtin_ReportArgumentCount(const char* name);

// The result as a new string copied from text (a null text gives "").
void Builtin_ReturnText(RValue* result, const char* text);
// As Builtin_ReturnText, taking a text from the memory manager and freeing it.
void Builtin_ReturnOwnedText(RValue* result, char* text);

// The result as a new one-row array of count reals.
void Builtin_ReturnReals(RValue* result, const double* values, int count);
// The camera family, registered ahead of the view getters and setters.
void Camera_RegisterCameraBuiltins();
