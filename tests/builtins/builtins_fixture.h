// Calls built-ins by name through the bridge, as compiled code does, with
// every family of the library registered and error reports captured.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/error_capture.h"
#include "core/value.h"

// Argument makers. Call takes ownership: strings and shared arrays are
// released after the call.
RValue Num(double d);
RValue Str(const char* text);
// A new reference to the array held by v (the caller keeps its own).
RValue Share(const RValue* v);

class BuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The result of the named built-in; valid until the next call.
  const RValue& Call(const char* name, std::initializer_list<RValue> args = {});
  // The result as a real; fails the test when it is of another kind.
  double Real(const char* name, std::initializer_list<RValue> args = {});
  // The result as a text; fails the test when it is no string.
  std::string Text(const char* name, std::initializer_list<RValue> args = {});
  // The last report's message ("" when none), and a clean state.
  std::string TakeError() { return errors.Take(); }

  ErrorCapture errors;
  RValue result;
};
