/*
 * Sets up and runs the built-in test fixture. SetUp clears the function registry, registers the
 * library through InitMVLFunctions, and fixes the comparison epsilon, local (not UTC) date
 * handling, and the random generator's version and seed, so every test starts alike. TearDown
 * releases the last result and clears the registry again. Call copies the arguments into a vector,
 * passes pointers to those copies along with the looked-up id, then releases the copies.
 */
#include "tests/builtins/builtins_fixture.h"

#include <vector>

#include "builtins/builtins.h"
#include "core/value_convert.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/random.h"

RValue Num(double d) { return RValue_Real(d); }

RValue Str(const char* text) {
  RValue v;
  RValue_SetUndefined(&v);
  RValue_SetString(&v, text);
  return v;
}

RValue Share(const RValue* v) {
  RValue copy;
  RValue_Copy(&copy, v);
  return copy;
}

void BuiltinsTest::SetUp() {
  RValue_SetUndefined(&result);
  Function_Free();
  InitMVLFunctions();
  g_CompareEpsilon = 1e-10;
  g_DateTimezoneUTC = false;
  Random_UseOldVersion(false);
  Random_Seed(0);
}

void BuiltinsTest::TearDown() {
  RValue_Release(&result);
  Function_Free();
}

const RValue& BuiltinsTest::Call(const char* name, std::initializer_list<RValue> args) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindId(name, &id)) << name << " is not registered";
  std::vector<RValue> values(args);
  std::vector<RValue*> pointers;
  for (RValue& v : values) pointers.push_back(&v);
  Builtin_Call(nullptr, nullptr, &result, int32_t(values.size()), id, pointers.data());
  for (RValue& v : values) RValue_Release(&v);
  return result;
}

double BuiltinsTest::Real(const char* name, std::initializer_list<RValue> args) {
  const RValue& r = Call(name, args);
  EXPECT_EQ(r.kind, uint32_t(VALUE_REAL)) << name << " gave a " << RValue_KindName(&r);
  // -12345.0 is returned only after the expectation above has already failed, so the test keeps
  // running with a value that is easy to recognise.
  return r.kind == VALUE_REAL ? r.val : -12345.0;
}

std::string BuiltinsTest::Text(const char* name, std::initializer_list<RValue> args) {
  const RValue& r = Call(name, args);
  EXPECT_EQ(r.kind, uint32_t(VALUE_STRING)) << name << " gave a " << RValue_KindName(&r);
  const char* s = RValue_Kind(&r) == VALUE_STRING ? RValue_GetString(&r) : nullptr;
  return s ? s : "<no text>";
}
