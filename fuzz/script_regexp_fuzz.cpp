// Regular expressions: the input's first byte picks the flags, the bytes up
// to the first newline are the pattern and the rest the subject. Each input
// compiles the pattern and runs exec, test, match, search, replace and split,
// then takes the pattern as a search string through the string members that
// search and the subject through those that walk it; slice(0) must give the
// subject's bytes back.
// A finding is a crash, a sanitizer report, a hang or runaway memory.
#include <cstdint>
#include <cstring>
#include <string>

#include "script_runtime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartScriptRuntime();
  return 0;
}

namespace {

void Text(RValue* v, const std::string& s) {
  RValue_SetUndefined(v);
  RValue_SetString(v, s.c_str());
}

void CallMember(const RValue* receiver, const char* name, int32_t argc, RValue* args) {
  RValue f = JS_Unset();
  JS_GetProperty(receiver->pObj, &f, name);
  RValue result;
  RValue_SetUndefined(&result);
  JS_CallFunctionValue(receiver, &result, &f, argc, args);
  RValue_Release(&result);
  JS_ClearException();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const char* const kFlags[] = {"", "g", "i", "m", "gi", "gm", "im", "gim"};
  const std::string flags = kFlags[data[0] & 7];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.find('\n');
  const std::string pattern = rest.substr(0, cut);
  const std::string subject = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  if (pattern.find('\0') != std::string::npos || subject.find('\0') != std::string::npos) return 0;

  {
    JSNativeCatch guard;
    RValue p, f, re, s, str;
    Text(&p, pattern);
    Text(&f, flags);
    Text(&s, subject);
    RValue_SetUndefined(&re);
    RValue_SetUndefined(&str);
    JS_NewRegExp(&re, &p, &f);
    JS_ClearException();
    F_JS_ToObject(&str, &s);
    if (JS_IsObject(&re)) {
      CallMember(&re, "exec", 1, &s);
      CallMember(&re, "test", 1, &s);
      CallMember(&re, "toString", 0, nullptr);
      RValue two[2];
      two[0] = re;
      Text(&two[1], "<$1$&$`$'$$$10>");
      CallMember(&str, "match", 1, two);
      CallMember(&str, "search", 1, two);
      CallMember(&str, "replace", 2, two);
      CallMember(&str, "split", 1, two);
      RValue_Release(&two[1]);
    }
    // The pattern's text as a search string through every member that
    // searches, and the subject through every member that walks it.
    RValue two[2];
    Text(&two[0], pattern);
    Text(&two[1], "<$&$`$'$$>");
    for (const char* name : {"indexOf", "lastIndexOf", "replace", "split"}) CallMember(&str, name, 2, two);
    for (const char* name : {"toUpperCase", "toLowerCase", "trim", "charAt", "charCodeAt", "substring"})
      CallMember(&str, name, 0, nullptr);
    // A text written back whole from its units is its own bytes: no member
    // may end it early or change a character it does not mean to.
    RValue whole = JS_Unset();
    RValue slice = JS_Unset();
    JS_GetProperty(str.pObj, &slice, "slice");
    RValue zero = RValue_Real(0);
    RValue_SetUndefined(&whole);
    JS_CallFunctionValue(&str, &whole, &slice, 1, &zero);
    if (RValue_Kind(&whole) != VALUE_STRING || subject != RValue_GetString(&whole)) __builtin_trap();
    RValue_Release(&whole);
    JS_ClearException();
    RValue_Release(&two[0]);
    RValue_Release(&two[1]);
    RValue_Release(&p);
    RValue_Release(&f);
    RValue_Release(&s);
    RValue_Release(&re);
    RValue_Release(&str);
  }
  Fuzz_EndScriptInput();
  return 0;
}
