// The script runtime set up on a fresh global object for each test, with
// helpers to read properties and call members directly.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/error_capture.h"
#include "core/number_text.h"
#include "script/js.h"

// A value holder that releases on scope exit.
struct JsVal {
  RValue v;
  JsVal() { RValue_SetUndefined(&v); }
  explicit JsVal(double d) { RValue_SetReal(&v, d); }
  explicit JsVal(const char* s) {
    RValue_SetUndefined(&v);
    RValue_SetString(&v, s);
  }
  explicit JsVal(const RValue& r) { RValue_Copy(&v, &r); }
  JsVal(const JsVal& o) { RValue_Copy(&v, &o.v); }
  JsVal& operator=(const JsVal& o) {
    if (this != &o) {
      RValue_Release(&v);
      RValue_Copy(&v, &o.v);
    }
    return *this;
  }
  ~JsVal() { RValue_Release(&v); }
  RValue* p() { return &v; }
  const RValue* cp() const { return &v; }
  uint32_t kind() const { return RValue_Kind(&v); }
  double num() const { return JS_NumberValue(&v); }
  KWObjectBase* obj() const { return JS_IsObject(&v) ? v.pObj : nullptr; }
  // The value as script text (ToString).
  std::string text() const;
};

JsVal Obj(KWObjectBase* o);
JsVal Bool(bool b);
JsVal Undef();
JsVal NullV();

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // [[Get]] with getters of a dotted path from the global object
  // ("Math.PI") or from a value.
  JsVal Get(const char* path);
  JsVal Get(const JsVal& from, const char* name);
  void Put(const JsVal& on, const char* name, const JsVal& value);
  // Calls the member name of receiver (a path from the global object when
  // receiver is undefined) with the arguments; the exception, if one was
  // thrown, is taken into `thrown`.
  JsVal Call(const JsVal& receiver, const char* name, std::initializer_list<JsVal> args = {});
  JsVal Call(const char* path, std::initializer_list<JsVal> args = {});
  JsVal New(const char* path, std::initializer_list<JsVal> args = {});
  // A native function object running fn.
  JsVal Native(JSNative fn, int32_t length = 0);
  // The name of the last thrown error ("" when none), then cleared.
  std::string TakeThrown();
  JsVal NewObject();
  JsVal Array(std::initializer_list<JsVal> items);

  KWObjectBase* global = nullptr;
  JsVal thrown;
  ErrorCapture errors;
};
