// Library calls through the external_ built-ins against the small test
// library: every argument shape, both result kinds, the definition limits,
// the callbacks a library registers, freeing, and the "-ext" switch.
#include <gmock/gmock.h>

#include <string>

#include "async/async_queue.h"
#include "core/console.h"
#include "ds/ds_containers.h"
#include "external/dll_call.h"
#include "files/loadsave.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "tests/builtins/builtins_fixture.h"

using ::testing::HasSubstr;

namespace {

// The path of the test library. The folder is everything up to and including its last slash:
// "/x/y/lib.so" gives "/x/y/". A path with no slash gives an empty folder, because npos + 1 wraps
// to 0.
const char* const kLib = GG_TEST_LIBRARY;
// The test library's folder stands as the game's folder, where a library
// is loaded from.
const std::string kLibFolder = std::string(kLib).substr(0, std::string(kLib).rfind('/') + 1);

// Runs the external_ built-ins by name, with the library's folder as the program folder and no
// save area, so the library loads from where it lies.
class ExternalCalls : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    // Cleared here and in TearDown because ExtSwitchCallsNothing sets it, and a failing assertion
    // there would otherwise leave calls off for later tests.
    g_DllCallsOff = false;
    LoadSave_SetRoots("", kLibFolder, kLibFolder);
  }
  void TearDown() override {
    LoadSave_SetRoots("", "", "");
    g_DllCallsOff = false;
    // Drops queued events and any maps a test made, such as the one lib_post posts, so none reach
    // the next test.
    Async_Shutdown();
    DS_FreeAll();
    BuiltinsTest::TearDown();
  }
  // external_define with an explicit argument list.
  double Define(const char* name, int restype, std::initializer_list<int> argtypes) {
    // Builds the arguments for external_define: library, name, 0, result kind, count, then one
    // kind per argument. Kind 0 is a real and 1 a text, so Define("lib_mixed4", 1, {0, 1, 0, 1})
    // passes nine values.
    std::vector<RValue> args = {Str(kLib), Str(name), Num(0), Num(restype), Num(double(argtypes.size()))};
    for (int t : argtypes) args.push_back(Num(t));
    return CallList("external_define", args).val;
  }
  // Returns the fixture's result, which the next call overwrites. Every argument is released after
  // the call, so a caller must assign fresh values before using the vector again.
  const RValue& CallList(const char* name, std::vector<RValue>& args) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id));
    std::vector<RValue*> pointers;
    for (RValue& v : args) pointers.push_back(&v);
    Builtin_Call(nullptr, nullptr, &result, int32_t(args.size()), id, pointers.data());
    for (RValue& v : args) RValue_Release(&v);
    return result;
  }
};

}  // namespace

// The fixed-count defines take the argument kinds first and the result kind last. For example,
// lib_text_real's (1, 0, 0) means a text and a real giving a real.
TEST_F(ExternalCalls, RealsTextsAndMixedShapes) {
  const double add = Real("external_define2", {Str(kLib), Str("lib_add"), Num(0), Num(0), Num(0)});
  ASSERT_GE(add, 0);
  EXPECT_EQ(Real("external_call2", {Num(add), Num(1.25), Num(2.5)}), 3.75);
  // A text in a real position arrives as its numeric value.
  EXPECT_EQ(Real("external_call2", {Num(add), Str("40"), Num(2)}), 42);

  // external_define0 takes only the result kind: 0 gives a real, 1 gives a text.
  const double none = Real("external_define0", {Str(kLib), Str("lib_none"), Num(0)});
  EXPECT_EQ(Real("external_call0", {Num(none)}), 42);
  const double hello = Real("external_define0", {Str(kLib), Str("lib_hello"), Num(1)});
  EXPECT_EQ(Text("external_call0", {Num(hello)}), "hello");

  const double join = Real("external_define2", {Str(kLib), Str("lib_join"), Num(1), Num(1), Num(1)});
  EXPECT_EQ(Text("external_call2", {Num(join), Str("ab"), Str("cd")}), "ab+cd");
  // A real in a text position arrives as a null pointer.
  EXPECT_EQ(Text("external_call2", {Num(join), Num(5), Str("cd")}), "(null)+cd");

  // Doubles and pointers interleaved both ways round.
  const double tr = Real("external_define2", {Str(kLib), Str("lib_text_real"), Num(1), Num(0), Num(0)});
  // strlen("abc") is 3, so 3 * 1000 + 7 = 3007. The digits show that each argument landed in its
  // own slot.
  EXPECT_EQ(Real("external_call2", {Num(tr), Str("abc"), Num(7)}), 3007);
  const double rt = Real("external_define2", {Str(kLib), Str("lib_real_text"), Num(0), Num(1), Num(0)});
  // "abcd" has length 4, so 4 * 1000 + 9 = 4009.
  EXPECT_EQ(Real("external_call2", {Num(rt), Num(9), Str("abcd")}), 4009);
  const double m4 = Define("lib_mixed4", 1, {0, 1, 0, 1});
  // The library formats with %g, so 1.5 and -2 come back without trailing zeros.
  EXPECT_EQ(Text("external_call", {Num(m4), Num(1.5), Str("x"), Num(-2), Str("yz")}), "1.5|x|-2|yz");
  const double isNull = Real("external_define1", {Str(kLib), Str("lib_is_null"), Num(1), Num(0)});
  // A real in a text slot arrives as null, giving 1. An empty text is still a pointer, giving 0.
  EXPECT_EQ(Real("external_call1", {Num(isNull), Num(3)}), 1);
  EXPECT_EQ(Real("external_call1", {Num(isNull), Str("")}), 0);

  // A null text result gives a string value without text.
  const double nullText = Real("external_define0", {Str(kLib), Str("lib_null_text"), Num(1)});
  const RValue& r = Call("external_call0", {Num(nullText)});
  EXPECT_EQ(r.kind, uint32_t(VALUE_STRING));
  EXPECT_EQ(RValue_GetString(&r), nullptr);
  EXPECT_EQ(TakeError(), "");
}

// lib_sum16 weights argument i by i, so ten times i per slot gives 10 * (1² + … + 16²) = 10 * 1496
// = 14960.
TEST_F(ExternalCalls, SixteenRealsAndRealOnlyForms) {
  const double sum = Define("lib_sum16", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_GE(sum, 0);
  std::vector<RValue> args = {Num(sum)};
  double expected = 0;
  for (int i = 1; i <= 16; ++i) {
    args.push_back(Num(i * 10));
    expected += i * i * 10.0;
  }
  EXPECT_EQ(CallList("external_call", args).val, expected);

  // The real-only forms name just the result kind. Here five reals give a text.
  const double five = Real("external_define5", {Str(kLib), Str("lib_text5"), Num(1)});
  EXPECT_EQ(Text("external_call5", {Num(five), Num(1), Num(2), Num(3), Num(4), Num(5)}), "1,2,3,4,5");
  EXPECT_EQ(TakeError(), "");
}

TEST_F(ExternalCalls, DefinitionErrors) {
  // 17 arguments, a text among 6, and a count that does not match.
  std::vector<RValue> args = {Str(kLib), Str("lib_add"), Num(0), Num(0), Num(17)};
  for (int i = 0; i < 17; ++i) args.push_back(Num(0));
  // Seventeen argument kinds exceed the limit of sixteen.
  EXPECT_EQ(CallList("external_define", args).val, -1);
  EXPECT_THAT(TakeError(), HasSubstr("DLL functions can have at most 16 arguments"));

  args = {Str(kLib), Str("lib_add"), Num(0), Num(0), Num(6)};
  // Index 3 is a text in a list of six, and texts are refused once there are more than four
  // arguments.
  for (int i = 0; i < 6; ++i) args.push_back(Num(i == 3 ? 1 : 0));
  EXPECT_EQ(CallList("external_define", args).val, -1);
  EXPECT_THAT(TakeError(), HasSubstr("DLL functions with more than 4 arguments cannot have string arguments"));

  // The count says two, but only one kind follows.
  args = {Str(kLib), Str("lib_add"), Num(0), Num(0), Num(2), Num(0)};
  EXPECT_EQ(CallList("external_define", args).val, -1);
  EXPECT_THAT(TakeError(), HasSubstr("Wrong number of arguments to external_define()"));

  // A missing library and a missing function.
  EXPECT_EQ(Real("external_define0", {Str("/nonexistent/libnothing.so"), Str("f"), Num(0)}), -1);
  EXPECT_THAT(TakeError(), HasSubstr("Error defining an external function."));
  EXPECT_EQ(Real("external_define0", {Str(kLib), Str("no_such_function"), Num(0)}), -1);
  EXPECT_THAT(TakeError(), HasSubstr("Error defining an external function."));

  // The engine's own limits: 17 arguments, texts beyond four.
  int32_t kinds[17] = {};
  // DLL_Define checks the same limits itself, apart from the built-in.
  EXPECT_EQ(DLL_Define(kLib, "lib_sum16", 0, 17, kinds, 0), -1);
  kinds[4] = DLL_STRING;
  EXPECT_EQ(DLL_Define(kLib, "lib_text5", 0, 5, kinds, 0), -1);
}

TEST_F(ExternalCalls, BadHandlesAndCountsAnswerZero) {
  const double add = Real("external_define2", {Str(kLib), Str("lib_add"), Num(0), Num(0), Num(0)});
  // The handle was defined with two arguments, so calling it with one answers 0 and reports
  // nothing.
  EXPECT_EQ(Real("external_call1", {Num(add), Num(1)}), 0) << "wrong argument count";
  EXPECT_EQ(Real("external_call2", {Num(9999), Num(1), Num(2)}), 0) << "no such handle";
  // Handle -1, the value a failed define returns, answers -1 rather than 0.
  EXPECT_EQ(Real("external_call", {Num(-1), Num(1), Num(2)}), -1);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(ExternalCalls, FreeUnloadsEveryDefinitionOfTheLibrary) {
  const double add = Real("external_define2", {Str(kLib), Str("lib_add"), Num(0), Num(0), Num(0)});
  const double none = Real("external_define0", {Str(kLib), Str("lib_none"), Num(0)});
  EXPECT_EQ(Real("external_call0", {Num(none)}), 42);
  // Freeing by library name ends both definitions from it, not only the last one.
  Call("external_free", {Str(kLib)});
  EXPECT_EQ(Real("external_call2", {Num(add), Num(1), Num(2)}), 0);
  EXPECT_EQ(Real("external_call0", {Num(none)}), 0);
  // A new definition loads the library again.
  const double again = Real("external_define0", {Str(kLib), Str("lib_none"), Num(0)});
  EXPECT_EQ(Real("external_call0", {Num(again)}), 42);
  // An empty name matches no loaded library, so the definition made after the earlier free still
  // works.
  Call("external_free", {Str("")});  // nothing
  EXPECT_EQ(Real("external_call0", {Num(again)}), 42);
}

TEST_F(ExternalCalls, ExtSwitchCallsNothing) {
  const double bump = Real("external_define0", {Str(kLib), Str("lib_bump"), Num(0)});
  const double calls = Real("external_define0", {Str(kLib), Str("lib_calls"), Num(0)});
  // lib_calls reads the count that lib_bump raises. Comparing it after the switch goes off again
  // shows whether lib_bump ran while calls were off.
  const double before = Real("external_call0", {Num(calls)});
  g_DllCallsOff = true;
  EXPECT_EQ(Real("external_call0", {Num(bump)}), 0);
  EXPECT_EQ(Real("external_call0", {Num(calls)}), 0);
  g_DllCallsOff = false;
  EXPECT_EQ(Real("external_call0", {Num(calls)}), before) << "no library code ran";
}

TEST_F(ExternalCalls, RegisteredCallbacksPostAnAsyncEvent) {
  // lib_post answers -1 until its callbacks are set. A non-negative map from it therefore shows
  // that defining RegisterCallbacks handed the library the engine's callbacks.
  ASSERT_GE(Real("external_define4", {Str(kLib), Str("RegisterCallbacks"), Num(1), Num(1), Num(1), Num(1), Num(0)}),
            0);
  const double post = Real("external_define2", {Str(kLib), Str("lib_post"), Num(0), Num(1), Num(0)});
  const double map = Real("external_call2", {Num(post), Num(70), Str("grub")});
  ASSERT_GE(map, 0);
  // The handler is a lambda without captures, so it reaches test state only through statics.
  static int32_t s_Subtype;
  static std::string s_Seen;
  s_Subtype = -1;
  s_Seen.clear();
  int32_t asyncLoad = -1;
  static int32_t* s_Load;
  // Async_HandleEvents writes each event's map index into asyncLoad before calling the handler,
  // which reads it through s_Load.
  s_Load = &asyncLoad;
  Async_HandleEvents(
      [](int32_t subtype) {
        s_Subtype = subtype;
        CDS_Map* m = g_DsMaps.Get(*s_Load);
        if (!m) return;
        // Keys are looked up in a fixed order so s_Seen has a known order. Reals are written as
        // int(val * 10): 7.5 becomes "75" and 3.0 becomes "30".
        for (const char* key : {"value", "name", "extra", "note"}) {
          RValue k;
          RValue_SetUndefined(&k);
          RValue_SetString(&k, key);
          CDS_MapPair* p = m->Find(&k);
          RValue_Release(&k);
          if (!p) continue;
          const RValue& v = p->value;
          s_Seen += std::string(key) + "=" +
                    (RValue_Kind(&v) == VALUE_STRING ? std::string(RValue_GetString(&v))
                                                     : std::to_string(int(v.val * 10))) +
                    ";";
        }
      },
      &asyncLoad);
  EXPECT_EQ(s_Subtype, 70);
  EXPECT_EQ(s_Seen, "value=75;name=grub;extra=30;note=posted;");
  // The event's map is freed once its event has been handled, so the index lib_post returned no
  // longer names a map.
  EXPECT_EQ(g_DsMaps.Get(int32_t(map)), nullptr) << "the map goes with its event";
}
