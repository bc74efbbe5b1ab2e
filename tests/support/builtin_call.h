// Calling built-ins by name through the bridge, as compiled code calls
// them, with numbers and texts as arguments.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/value.h"
#include "object/code_main.h"
#include "object/function_registry.h"

using BuiltinArg = std::variant<double, std::string>;

// Calls a built-in by name through the bridge; the result stays in `last`.
class BuiltinCaller {
 public:
  BuiltinCaller() { RValue_SetUndefined(&last); }
  ~BuiltinCaller() { RValue_Release(&last); }
  double Call(const char* name, std::vector<BuiltinArg> list = {}) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    std::vector<RValue> args(list.size());
    std::vector<RValue*> pointers;
    for (size_t n = 0; n < list.size(); ++n) {
      // Each argument starts undefined and then takes a real, or the text of a string alternative.
      RValue_SetUndefined(&args[n]);
      if (const double* d = std::get_if<double>(&list[n])) RValue_SetReal(&args[n], *d);
      else RValue_SetString(&args[n], std::get<std::string>(list[n]).c_str());
      pointers.push_back(&args[n]);
    }
    // The first two arguments are passed as null, and the built-in's result lands in last.
    if (id >= 0) Builtin_Call(nullptr, nullptr, &last, int32_t(args.size()), id, pointers.data());
    for (RValue& v : args) RValue_Release(&v);
    // Any result that is not a real, a string for example, comes back as -12345.
    return RValue_Kind(&last) == VALUE_REAL ? last.val : -12345;
  }
  std::string Text(const char* name, std::vector<BuiltinArg> list = {}) {
    Call(name, std::move(list));
    // Text reads last after Call and gives "<not a string>" unless it holds a string.
    const char* s = RValue_Kind(&last) == VALUE_STRING ? RValue_GetString(&last) : nullptr;
    return s ? s : "<not a string>";
  }
  std::vector<double> Reals(const char* name, std::vector<BuiltinArg> list = {}) {
    Call(name, std::move(list));
    std::vector<double> out;
    if (RValue_Kind(&last) != VALUE_ARRAY) return out;
    // Elements are read from index 0 until Array_ElementPtr gives null, and each one's val is
    // taken whatever its kind.
    for (int32_t i = 0;; ++i) {
      const RValue* e = Array_ElementPtr(&last, i);
      if (!e) break;
      out.push_back(e->val);
    }
    return out;
  }
  RValue last;
};
