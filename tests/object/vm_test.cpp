// The bytecode interpreter run on assembled code against the object-model
// fixture: operators, variables, calls both ways, with-statements,
// breakpoints, bad code, the listing and source lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/value_convert.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "object/vm_assembler.h"
#include "os/dialog.h"
#include "support/boxes_on_stderr.h"
#include "object_fixture.h"

namespace {

// Strings the assembler collected for push.s and names, indexed by the ids it placed in the code;
// StringAt hands them to the interpreter.
std::vector<std::string> s_strings;
// The self id at each vm_visit call, in call order, so with-statements can be checked by the
// instances they visit.
std::vector<int32_t> s_visits;

// Bounds-checked: an id outside the list gives null instead of reading past it.
const char* StringAt(int32_t i) { return i >= 0 && size_t(i) < s_strings.size() ? s_strings[size_t(i)].c_str() : nullptr; }

// Records self's id, or -1 when there is none, and returns 0 so the call leaves a value for the
// code to pop.
void F_Visit(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  s_visits.push_back(self ? self->id : -1);
  RValue_SetReal(result, 0);
}

// A console keeping what it was given.
class Collect final : public tagIConsole {
 public:
  // Formats into a 1024-byte buffer; vsnprintf cuts longer output instead of overflowing, and each
  // piece is appended to text.
  void Output(const char* format, ...) override {
    char buffer[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    text += buffer;
  }
  std::string text;
};

class VMTest : public ObjectTest {
 protected:
  // Each test starts with empty string and visit lists, with the string hook pointing at
  // s_strings, and with vm_visit registered so assembled code can call it by name.
  void SetUp() override {
    ObjectTest::SetUp();
    s_strings.clear();
    s_visits.clear();
    g_VMStringAt = StringAt;
    Function_Add("vm_visit", F_Visit, 0, false);
    VM_Init();
  }
  // Code records are deleted before the base teardown. The string hook and debug hooks are reset
  // so no later test runs this test's callbacks.
  void TearDown() override {
    for (CCode* c : codes) delete c;
    codes.clear();
    g_VMStringAt = nullptr;
    g_VMDebug = VMDebugHooks{};
    ObjectTest::TearDown();
  }

  // A code record of no compiled function.
  static CCode* NewCode() {
    // compiledCode is off only while the constructor runs, so the record is built with no compiled
    // function; the mode is then restored.
    const bool compiled = g_ObjectModes.compiledCode;
    g_ObjectModes.compiledCode = false;
    auto* code = new CCode(-1, 0);
    g_ObjectModes.compiledCode = compiled;
    return code;
  }

  // Assembles text into words, resolving names against s_strings, and copies them into a buffer
  // the record owns. The record is kept in codes so teardown frees it, and a failed assembly fails
  // the test with the assembler's message.
  CCode* Assemble(const std::string& text, int32_t locals = 4) {
    std::vector<uint32_t> words;
    std::string error;
    EXPECT_TRUE(VM_Assemble(text, VM_EngineNames(&s_strings), &words, &error)) << error;
    CCode* code = NewCode();
    code->name = "gml_test";
    code->bytecode = new VMBuffer();
    code->bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
    code->localsCount = locals;
    codes.push_back(code);
    return code;
  }

  // Runs the code; the result value (undefined when nothing was returned).
  void Run(const std::string& text, RValue* result, CInstance* self = nullptr, CInstance* other = nullptr,
           int32_t argc = 0, RValue* args = nullptr) {
    // Each run assembles a fresh record, and the result starts undefined, so code that returns
    // nothing leaves it undefined.
    CCode* code = Assemble(text);
    RValue_SetUndefined(result);
    VM_Execute(code, self, other, result, nullptr, argc, args, nullptr);
  }

  std::vector<CCode*> codes;
};

// ---- operators, comparison and conversion ----

struct NumberCase {
  const char* code;
  uint32_t kind;
  double value;
};

TEST_F(VMTest, OperatorsComputeByTheirDeclaredTypes) {
  // Results to note: int32 addition wraps (2147483647 + 1 is -2147483648) and int32 division
  // truncates toward zero (-7 / 2 is -3). rem gives the truncated quotient (7.9 rem 2 is 3), and
  // mod keeps the dividend's sign (-5.5 mod 2 is -1.5). An int32 shift by 33 acts as a shift by 1,
  // but an int64 shift by 64 gives 0 and by 256 gives 1. shr with operand 0x8000 shifts unsigned,
  // and not flips every bit, so not 2.5 is -3.
  const NumberCase cases[] = {
      // declared double and int32: a raw double, made a value by conv
      {"push.i 5\npush.d 2.5\nadd.d.i\nconv.d.v\nret.v", VALUE_REAL, 7.5},
      // both declared values: the result keeps the value's kind
      {"push.i 5\nconv.i.v\npush.d 2.5\nconv.d.v\nadd.v.v\nret.v", VALUE_REAL, 7.5},
      {"push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.l\nconv.l.v\nret.v", VALUE_INT64, -2147483648.0},
      {"push.i 7\npush.i 2\ndiv.i.i\nconv.i.v\nret.v", VALUE_REAL, 3},
      {"push.i -7\npush.i 2\ndiv.i.i\nconv.i.v\nret.v", VALUE_REAL, -3},
      {"push.d 7\npush.i 2\ndiv.i.d\nconv.d.v\nret.v", VALUE_REAL, 3.5},
      {"push.d 7.9\npush.d 2\nrem.d.d\nconv.d.v\nret.v", VALUE_REAL, 3},
      {"push.d 5.5\npush.d 2\nmod.d.d\nconv.d.v\nret.v", VALUE_REAL, 1.5},
      {"push.d -5.5\npush.d 2\nmod.d.d\nconv.d.v\nret.v", VALUE_REAL, -1.5},
      {"push.i -7\npush.i 3\nmod.i.i\nconv.i.v\nret.v", VALUE_REAL, -1},
      {"push.i 1\npush.i 33\nshl.i.i\nconv.i.v\nret.v", VALUE_REAL, 2},
      {"push.l 1\npush.i 64\nshl.i.l\nconv.l.v\nret.v", VALUE_INT64, 0},
      {"push.l 1\npush.i 256\nshl.i.l\nconv.l.v\nret.v", VALUE_INT64, 1},
      {"push.i -8\npush.i 1\nshr.i.i\nconv.i.v\nret.v", VALUE_REAL, -4},
      {"push.i -8\npush.i 1\nshr.i.i 0x8000\nconv.i.v\nret.v", VALUE_REAL, 2147483644},
      {"push.d 5.7\npush.i 2\nor.i.d\nconv.d.v\nret.v", VALUE_REAL, 7},
      {"push.b 1\npush.b 0\nand.b.b\nconv.b.v\nret.v", VALUE_BOOL, 0},
      {"push.b 1\npush.b 1\nxor.b.b\nconv.b.v\nret.v", VALUE_BOOL, 0},
      {"push.i 0\nnot.i\nconv.i.v\nret.v", VALUE_REAL, -1},
      {"push.d 2.5\nnot.d\nconv.d.v\nret.v", VALUE_REAL, -3},
      {"push.b 0\nnot.b\nconv.b.v\nret.v", VALUE_BOOL, 1},
      // a bool value takes part as a double
      {"push.b 1\nconv.b.v\npush.i 1\nadd.i.v\nret.v", VALUE_REAL, 2},
      // comparisons push a bool
      {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nconv.b.v\nret.v", VALUE_BOOL, 1},
      {"push.d 1\npush.d 1.0000000002\nset.d.d eq\nconv.b.v\nret.v", VALUE_BOOL, 0},
      {"push.i -2147483648\npush.i 1\nset.i.i lt\nconv.b.v\nret.v", VALUE_BOOL, 0},
      {"push.d 0.5\npush.b 1\nset.b.d eq\nconv.b.v\nret.v", VALUE_BOOL, 1},
      {"push.d 1\npush.s \"a\"\nset.s.d ne\nconv.b.v\nret.v", VALUE_BOOL, 1},
      {"push.d 1\npush.s \"a\"\nset.s.d eq\nconv.b.v\nret.v", VALUE_BOOL, 0},
      {"push.s \"abc\"\npush.s \"abd\"\nset.s.s lt\nconv.b.v\nret.v", VALUE_BOOL, 1},
      {"push.s \"b\"\npush.s \"abc\"\nset.s.s gt\nconv.b.v\nret.v", VALUE_BOOL, 1},
      // conversions
      {"push.d 2.7\nconv.d.i\nconv.i.v\nret.v", VALUE_REAL, 2},
      {"push.d -2.7\nconv.d.i\nconv.i.v\nret.v", VALUE_REAL, -2},
      {"push.d 0.5\nconv.d.b\nconv.b.v\nret.v", VALUE_BOOL, 0},
      {"push.d 0.51\nconv.d.b\nconv.b.v\nret.v", VALUE_BOOL, 1},
      {"push.s \"12abc\"\nconv.s.i\nconv.i.v\nret.v", VALUE_REAL, 12},
      {"push.s \"abc\"\nconv.s.i\nconv.i.v\nret.v", VALUE_REAL, 0},
      {"push.s \"3.5\"\nconv.s.d\nconv.d.v\nret.v", VALUE_REAL, 3.5},
      {"push.s \"True\"\nconv.s.b\nconv.b.v\nret.v", VALUE_BOOL, 0},
      {"push.s \"true\"\nconv.s.b\nconv.b.v\nret.v", VALUE_BOOL, 1},
      // stack operations: dup of two int32 items, then the sum of all four
      {"push.i 1\npush.i 2\ndup.i 1\nadd.i.i\nadd.i.i\nadd.i.i\nconv.i.v\nret.v", VALUE_REAL, 6},
      // branches: bt on 2 jumps, the bool is popped either way
      {"push.i 2\nbt yes\npush.i 1\nconv.i.v\nret.v\nyes: push.i 9\nconv.i.v\nret.v", VALUE_REAL, 9},
      {"push.b 0\nbf yes\npush.i 1\nconv.i.v\nret.v\nyes: push.i 8\nconv.i.v\nret.v", VALUE_REAL, 8},
  };
  // More results: 0.1 + 0.2 eq 0.3 holds, while 1 and 1.0000000002 differ. A double becomes an
  // int32 by truncation and a bool only above 0.5. A text becomes a number by its leading digits
  // (12abc gives 12, abc gives 0), and a bool only from lowercase true. dup.i 1 copies the top two
  // items, so 1, 2 become 1, 2, 1, 2 and sum to 6.
  for (const NumberCase& c : cases) {
    Val r;
    Run(c.code, r.p());
    EXPECT_EQ(TakeError(), "") << c.code;
    EXPECT_EQ(r.kind(), c.kind) << c.code;
    // An int64 result lives in v64, so it is read there instead of val.
    const double got = r.kind() == VALUE_INT64 ? double(r.v.v64) : r.real();
    EXPECT_DOUBLE_EQ(got, c.value) << c.code;
  }
}

TEST_F(VMTest, StringOperatorsAndConversionsMakeNewTexts) {
  // mul repeats the text by the count truncated toward zero (2.9 gives two copies) and gives an
  // empty text for a negative count. The local cases check that a text grown in place is seen only
  // by its holder: t keeps a after s becomes ax, and a chain of appends gives axy.
  struct Case {
    const char* code;
    const char* text;
  } cases[] = {
      {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\nconv.s.v\nret.v", "abcd"},
      {"push.i 3\npush.s \"ab\"\nmul.s.i\nconv.s.v\nret.v", "ababab"},
      {"push.d 2.9\npush.s \"ab\"\nmul.s.d\nconv.s.v\nret.v", "abab"},
      {"push.i -2\npush.s \"ab\"\nmul.s.i\nconv.s.v\nret.v", ""},
      {"push.d 0.1\nconv.d.s\nconv.s.v\nret.v", "0.1"},
      {"push.i -5\nconv.i.s\nconv.s.v\nret.v", "-5"},
      {"push.b 1\nconv.b.s\nconv.s.v\nret.v", "true"},
      // a text grown in place is seen only by its own holder: s = "a"; t = s;
      // s = s + "x" leaves t alone; s + s, and a chain of appends
      {"push.s \"a\"\nconv.s.v\npop.v.v local.#100000\npush.l.v #100000\npop.v.v local.#100001\n"
       "push.l.v #100000\npush.s \"x\"\nadd.s.v\npop.v.v local.#100000\npush.l.v #100001\nret.v", "a"},
      {"push.s \"a\"\nconv.s.v\npop.v.v local.#100000\npush.l.v #100000\npop.v.v local.#100001\n"
       "push.l.v #100000\npush.s \"x\"\nadd.s.v\npop.v.v local.#100000\npush.l.v #100000\nret.v", "ax"},
      {"push.s \"ab\"\nconv.s.v\npop.v.v local.#100000\npush.l.v #100000\npush.l.v #100000\nadd.v.v\n"
       "pop.v.v local.#100000\npush.l.v #100000\nret.v", "abab"},
      {"push.s \"a\"\nconv.s.v\npop.v.v local.#100000\npush.l.v #100000\npush.s \"x\"\nadd.s.v\n"
       "pop.v.v local.#100000\npush.l.v #100000\npush.s \"y\"\nadd.s.v\npop.v.v local.#100000\n"
       "push.l.v #100000\npush.s \"z\"\nadd.s.v\npop.v.v local.#100001\npush.l.v #100000\nret.v", "axy"},
      {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\npush.s \"ef\"\nadd.s.s\nconv.s.v\nret.v", "abcdef"},
  };
  for (const Case& c : cases) {
    Val r;
    Run(c.code, r.p());
    EXPECT_EQ(TakeError(), "") << c.code;
    EXPECT_EQ(r.str(), c.text) << c.code;
  }
}

TEST_F(VMTest, OperatorErrorsNameTheOperator) {
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"push.i 7\npush.i 0\ndiv.i.i", "DoDiv :: Divide by zero"},
      {"push.d 5\npush.d 0.5\nrem.d.d", "DoRem :: Divide by zero"},
      {"push.d 1\npush.d 0.00000000001\nmod.d.d", "DoMod :: Divide by zero"},
      {"push.i 7\npush.i 0\nmod.i.i", "DoMod :: Divide by zero"},
      {"push.s \"ab\"\npush.i 3\nmul.i.s", "DoMul :: Execution Error"},
      {"push.i 1\npush.s \"ab\"\nadd.s.i", "DoAdd :: Execution Error"},
      {"push.s \"ab\"\npush.i 1\nsub.i.s", "DoSub :2: Execution Engine - Cannot operate on string type"},
      {"push.i 1\npush.i 1\npush.i 1\npush.i 2\ndup.i 0x112", "Argument type 2 currently unhandled by DoDup swap mode"},
  };
  // Only part of each text is matched, since the full report carries the code name and more around
  // it.
  for (const Case& c : cases) {
    Val r;
    Run(c.code, r.p());
    EXPECT_EQ(TakeError().find(c.error) != std::string::npos, true) << c.code;
  }
  // A float on either side has no addition.
  Val r;
  Run("push.f 1\npush.d 1\nadd.d.f", r.p());
  EXPECT_NE(TakeError().find("DoAdd :: Execution Error"), std::string::npos);
}

TEST_F(VMTest, DoubleDividedByZeroIsInfinityWithoutError) {
  Val r;
  // A double divided by zero is not an error and gives infinity, unlike the int32 division by zero
  // above.
  Run("push.d 1\npush.d 0\ndiv.d.d\nconv.d.v\nret.v", r.p());
  EXPECT_EQ(TakeError(), "");
  EXPECT_TRUE(std::isinf(r.real()));
}

// ---- variables ----

TEST_F(VMTest, VariablesAreReadAndWrittenByScope) {
  // a is self and supplies x = 3 for the last read; b is other, whose hp receives self.hp + 1.
  CInstance* a = Spawn(O_PARENT, 3, 4);
  CInstance* b = Spawn(O_OTHER);
  Val r;
  Run("push.i 41\nconv.i.v\npop.v.v self.hp\n"
      "push.v self.hp\npush.i 1\nadd.i.v\npop.v.v other.hp\n"
      "push.i 5\nconv.i.v\npop.v.v global.total\n"
      "push.i 2\nconv.i.v\npop.v.v local.#100001\n"
      "push.v other.hp\npush.g.v total\nadd.v.v\npush.l.v #100001\nadd.v.v\n"
      "push.v self.x\nadd.v.v\nret.v",
      r.p(), a, b);
  EXPECT_EQ(TakeError(), "");
  // other.hp 42, plus global total 5, local 2 and self.x 3.
  EXPECT_DOUBLE_EQ(r.real(), 42 + 5 + 2 + 3);
  Val hp;
  // The write through other.hp landed in b's own slot, read here without the interpreter.
  ASSERT_TRUE(Variable_GetDirect(b, VARIABLE_ID_SLOT_BASE + kSlotHp, ARRAY_INDEX_NONE, hp.p()));
  EXPECT_DOUBLE_EQ(hp.real(), 42);
  // An object index reads its first instance; an array element by index.
  Val r2;
  // Stores 7 at element 3 of self.hp, then reads element 3 through object index 0, whose first
  // instance is a.
  Run("push.i 7\nconv.i.v\npush.i 3\npop.v.v self.hp[]\npush.i 3\npush.v 0.hp[]\nret.v", r2.p(), a, b);
  EXPECT_EQ(TakeError(), "");
  EXPECT_DOUBLE_EQ(r2.real(), 7);
}

TEST_F(VMTest, VariableErrorsCarryTheirTexts) {
  CInstance* a = Spawn(O_PARENT);
  struct Case {
    const char* code;
    const char* error;
  } cases[] = {
      {"push.v self.hp\nret.v", "Variable o_parent.hp(100000, -2147483648) not set before reading it."},
      {"push.v 3.hp\nret.v", "Unable to find any instance for object index '3' name 'o_empty'"},
      {"push.i 1\nconv.i.v\npop.v.v noone.hp", "Pop :: Execution Error - Variable references invalid object (-4).hp"},
      {"push.i 1\nconv.i.v\npop.v.v all.hp", "Pop :: Execution Error - Variable references invalid object (-3).hp"},
      {"push.i 1\nconv.i.v\npop.v.v self.id", "Pop :: Execution Error - Variable set failed id - read only variable?"},
      {"push.l.v #100002\nret.v", "local variable"},
  };
  // The failures are: reading an unset self.hp, an object with no instances, writes to noone and
  // all, writing the read-only id, and reading an unset local.
  for (const Case& c : cases) {
    Val r;
    Run(c.code, r.p(), a);
    const std::string error = TakeError();
    EXPECT_NE(error.find(c.error), std::string::npos) << c.code << "\n" << error;
  }
}

TEST_F(VMTest, PushStringMakesAFreshTextEachTime) {
  Val r;
  // Each push.s makes its own text, so dropping the second one leaves the returned text with a
  // single reference.
  Run("push.s \"hi\"\nconv.s.v\npush.s \"hi\"\nconv.s.v\npopz.v\nret.v", r.p());
  EXPECT_EQ(r.str(), "hi");
  EXPECT_EQ(r.v.pRefString->refCount, 1);
}

TEST_F(VMTest, ArgumentsOfTheRunAreVisibleAndStayTheCallers) {
  // The args array belongs to the caller; the run reads it, and CurrentArguments is empty again
  // once the run ends.
  RValue args[3] = {RValue_Real(1), RValue_Real(2), RValue_Real(3)};
  Val r;
  const int32_t countId = g_Bound.argumentCount;
  // argument_count is read as a builtin by its bound id: 3 here, added to arg.1, which is 2.
  Run("push.v arg.1\npush.v builtin.#" + std::to_string(countId) + "\nadd.v.v\nret.v", r.p(), nullptr, nullptr, 3,
      args);
  EXPECT_EQ(TakeError(), "");
  EXPECT_DOUBLE_EQ(r.real(), 2 + 3);
  EXPECT_EQ(CurrentArguments.count, 0);
}

// ---- calls ----

TEST_F(VMTest, CallsReachBuiltinsBytecodeScriptsAndCompiledScripts) {
  // Bytecode script: returns argument0 * 10 + argument_count.
  CCode* script = Assemble("push.v arg.0\npush.i 10\nmul.i.v\npush.v builtin.#" +
                           std::to_string(g_Bound.argumentCount) + "\nadd.v.v\nret.v");
  // The hiding script gets this bytecode, so calls by its script id run it. The code is cleared at
  // the end so the record does not keep a code that teardown deletes.
  CScript* holder = Script_Data(CODE_SCRIPT_HIDE);
  ASSERT_NE(holder, nullptr);
  holder->code = script;
  Val r;
  // call.i takes the callee and the argument count: the script by VM_FUNCTION_SCRIPT_FIRST plus
  // its code index, the built-in and the compiled script by name.
  Run("push.i 4\nconv.i.v\npush.i 2\nconv.i.v\ncall.i #" + std::to_string(VM_FUNCTION_SCRIPT_FIRST + CODE_SCRIPT_HIDE) +
          " 2\n"
          "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npush.i 3\nconv.i.v\ncall.i test_add 3\nadd.v.v\n"
          "push.i 30\nconv.i.v\npush.i 12\nconv.i.v\ncall.i scr_sum 2\nadd.v.v\nret.v",
      r.p());
  EXPECT_EQ(TakeError(), "");
  // 2 * 10 + 2, + 6, + 42
  EXPECT_DOUBLE_EQ(r.real(), 22 + 6 + 42);
  // Native code enters the bytecode script by id and gets its result.
  RValue args[1] = {RValue_Real(7)};
  Val direct;
  // One argument of 7 gives 7 * 10 + 1 = 71.
  VM_CallScriptById(VM_FUNCTION_SCRIPT_FIRST + CODE_SCRIPT_HIDE, nullptr, nullptr, 1, args, direct.p());
  EXPECT_DOUBLE_EQ(direct.real(), 71);
  holder->code = nullptr;
}

TEST_F(VMTest, ScriptWithoutRetGivesZeroAndDeepRecursionGrowsTheStack) {
  // fact(n): n <= 1 ? 1 : n * fact(n - 1), 1500 frames deep with 16 locals.
  const std::string id = std::to_string(VM_FUNCTION_SCRIPT_FIRST + CODE_SCRIPT_HIDE);
  CCode* script = Assemble("push.v arg.0\npush.i 1\nset.i.v le\nbf rec\npush.i 1\nconv.i.v\nret.v\n"
                           "rec: push.v arg.0\npush.v arg.0\npush.i 1\nsub.i.v\ncall.i #" + id + " 1\n"
                           "mul.v.v\nret.v");
  // The script calls itself by the same id, so each level is a new bytecode frame.
  Script_Data(CODE_SCRIPT_HIDE)->code = script;
  Val r;
  // The 1500-deep result is popped; only fact(5) = 120 is returned. Reaching that depth without
  // error means the interpreter's stack grew.
  Run("push.i 1500\nconv.i.v\ncall.i #" + id + " 1\npopz.v\npush.i 5\nconv.i.v\ncall.i #" + id + " 1\nret.v", r.p());
  EXPECT_EQ(TakeError(), "");
  EXPECT_DOUBLE_EQ(r.real(), 120);
  // A script that ends without ret.v; its caller must get a real 0.
  CCode* empty = Assemble("push.i 1\npopz.i");
  Script_Data(CODE_SCRIPT_HIDE)->code = empty;
  Val z;
  Run("call.i #" + id + " 0\nret.v", z.p());
  EXPECT_EQ(z.kind(), VALUE_REAL);
  EXPECT_DOUBLE_EQ(z.real(), 0);
  Script_Data(CODE_SCRIPT_HIDE)->code = nullptr;
}

// The locals of a call that has returned are kept for the next call: what
// the earlier call stored there, a number or a text, is gone by then.
TEST_F(VMTest, EachCallStartsWithItsLocalsUnset) {
  const std::string id = std::to_string(VM_FUNCTION_SCRIPT_FIRST + CODE_SCRIPT_HIDE);
  // probe(x): stores x in a local unless x is 0, then reads the local.
  CCode* probe = Assemble("push.v arg.0\npush.i 0\nset.i.v eq\nbt skip\npush.v arg.0\npop.v.v local.#100001\n"
                          "skip: push.l.v #100001\nret.v");
  Script_Data(CODE_SCRIPT_HIDE)->code = probe;
  const struct {
    const char* first;  // pushes the first call's argument
  } cases[] = {{"push.i 7\nconv.i.v\n"}, {"push.s \"kept text\"\nconv.s.v\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Val stored, fresh;
    // The first call stores its argument in the local. The second call passes 0 and skips the
    // store, so reading the local must fail as unset instead of seeing the earlier number or text,
    // and the two results differ in kind.
    Run(std::string(c.first) + "call.i #" + id + " 1\nret.v", stored.p());
    EXPECT_EQ(TakeError(), "");
    EXPECT_NE(stored.kind(), VALUE_UNSET);
    Run("push.i 0\nconv.i.v\ncall.i #" + id + " 1\nret.v", fresh.p());
    EXPECT_NE(TakeError(), "");
    EXPECT_NE(fresh.kind(), stored.kind());
  }
  Script_Data(CODE_SCRIPT_HIDE)->code = nullptr;
}

// A built-in that runs script CODE_SCRIPT_HIDE again from native code, as
// script_execute and the callbacks of built-ins do.
int32_t s_reentries = 0;
// Runs the hiding script again from native code with the same self and other, writing its result
// straight into the built-in's result.
void F_Reenter(RValue* result, CInstance* self, CInstance* other, int32_t, RValue*) {
  ++s_reentries;
  VM_CallScriptById(VM_FUNCTION_SCRIPT_FIRST + CODE_SCRIPT_HIDE, self, other, 0, nullptr, result);
}

TEST_F(VMTest, EndlessRecursionIsAStackOverflowNamingTheScript) {
  Function_Add("vm_reenter", F_Reenter, 0, false);
  const std::string id = std::to_string(VM_FUNCTION_SCRIPT_FIRST + CODE_SCRIPT_HIDE);
  struct Case {
    const char* what;
    std::string body;
    // The most native re-entries allowed before the overflow stops the run: 0 for pure bytecode,
    // one past the run nesting limit for the native case.
    int32_t maxReentries;
  } cases[] = {
      // No arguments: the operand stack never grows, only the calls.
      {"bytecode calls", "call.i #" + id + " 0\nret.v", 0},
      // Through native code twice per level: stops once, not at 2^depth runs.
      {"native calls", "call.i vm_reenter 0\npopz.v\ncall.i vm_reenter 0\nret.v", VM_RUN_NESTING_LIMIT + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCode* script = Assemble(c.body);
    // The overflow report names the code, so the record is given this name.
    script->name = "gml_Script_scr_forever";
    Script_Data(CODE_SCRIPT_HIDE)->code = script;
    s_reentries = 0;
    Val r;
    Run("call.i #" + id + " 0\nret.v", r.p());
    EXPECT_NE(TakeError().find("Stack overflow detected - gml_Script_scr_forever"), std::string::npos);
    EXPECT_LE(s_reentries, c.maxReentries);
    // After the overflow unwinds, no execution is left current.
    EXPECT_EQ(g_VMCurrent, nullptr);
  }
  // With errors suppressed (the fuzz target, a debugger watch) the run ends
  // all the same; this is the fuzz seed's code, calling itself with nothing.
  CCode* self = Assemble("call.i #" + id + " 0");
  Script_Data(CODE_SCRIPT_HIDE)->code = self;
  g_ErrorState.suppressErrors = true;
  Val quiet;
  VM_Execute(self, nullptr, nullptr, quiet.p(), nullptr, 0, nullptr, nullptr);
  g_ErrorState.suppressErrors = false;
  // The error is recorded even though its report was suppressed.
  EXPECT_TRUE(g_ErrorState.errorOccurred);
  EXPECT_EQ(g_VMCurrent, nullptr);
  // Drains the recorded error so the next run starts clean.
  TakeError();
  // Every call was given back: a deep but finite recursion runs as before.
  CCode* countdown = Assemble("push.v arg.0\npush.i 0\nset.i.v le\nbf rec\npush.i 7\nconv.i.v\nret.v\n"
                              "rec: push.v arg.0\npush.i 1\nsub.i.v\ncall.i #" + id + " 1\nret.v");
  Script_Data(CODE_SCRIPT_HIDE)->code = countdown;
  Val r;
  // Ten calls short of the depth limit: the run must finish without an overflow and return 7 from
  // the bottom level.
  Run("push.i " + std::to_string(VM_CALL_DEPTH_LIMIT - 10) + "\nconv.i.v\ncall.i #" + id + " 1\nret.v", r.p());
  EXPECT_EQ(TakeError(), "");
  EXPECT_DOUBLE_EQ(r.real(), 7);
  Script_Data(CODE_SCRIPT_HIDE)->code = nullptr;
}

// The DeathTest suffix makes googletest run these tests before the others in the binary.
class VMDeathTest : public VMTest {};

// Without a return game pending a runaway recursion ends the process with 1:
// headless through the fatal error, with a window after a message box that
// names the code; the reason is on standard error either way.
TEST_F(VMDeathTest, ARunawayRecursionEndsTheProcessWithOne) {
  const std::string id = std::to_string(VM_FUNCTION_SCRIPT_FIRST + CODE_SCRIPT_HIDE);
  CCode* script = Assemble("call.i #" + id + " 0\nret.v");
  script->name = "gml_Script_scr_forever";
  Script_Data(CODE_SCRIPT_HIDE)->code = script;
  // Cleared so the overflow takes the fatal path; it is set back to true at the end.
  g_ErrorState.exitGamePending = false;
  Val r;
  EXPECT_EXIT(Run("call.i #" + id + " 0\nret.v", r.p()), ::testing::ExitedWithCode(1),
              "FATAL ERROR in(.|\n)*Stack overflow detected - gml_Script_scr_forever");
  // Message boxes are printed to standard error, so the windowed path's box appears in the output
  // the death test matches.
  BoxesOnStandardError boxes;
  os::SetDialogs(&boxes);
  // Not headless, so the fatal path shows the box before exiting.
  g_ConsoleSettings.headless = false;
  EXPECT_EXIT(Run("call.i #" + id + " 0\nret.v", r.p()), ::testing::ExitedWithCode(1),
              "^\\[box Stack overflow\\.\\.\\.: gml_Script_scr_forever\\]\n"
              "Stack overflow detected - gml_Script_scr_forever\n$");
  g_ConsoleSettings.headless = true;
  os::SetDialogs(nullptr);
  g_ErrorState.exitGamePending = true;
  Script_Data(CODE_SCRIPT_HIDE)->code = nullptr;
}

// Any other fatal error of the interpreter ends it with -1, its report on
// standard error.
TEST_F(VMDeathTest, AFatalInterpreterErrorEndsTheProcessWithMinusOne) {
  g_ErrorState.exitGamePending = false;
  Val r;
  // Exit code 255 is -1 as the process status reports it.
  EXPECT_EXIT(Run("push.i -7\npushenv x\nx: popenv x", r.p()), ::testing::ExitedWithCode(255),
              "FATAL ERROR in(.|\n)*Cannot use local in with statement");
  g_ErrorState.exitGamePending = true;
}

// ---- with ----

TEST_F(VMTest, WithVisitsInstancesLastGatheredFirstAndRestoresSelf) {
  CInstance* a = Spawn(O_PARENT);
  CInstance* b = Spawn(O_CHILD);
  CInstance* c = Spawn(O_OTHER);
  CInstance* gone = Spawn(O_OTHER);
  // Deactivated, so a with-statement must not visit it, even when it is named by id.
  gone->deactivated = true;
  Val r;
  Run("push.i -3\npushenv end\nbody: call.i vm_visit 0\npopz.v\nend: popenv body\n"
      "push.i 0\npushenv end2\nbody2: call.i vm_visit 0\npopz.v\nend2: popenv body2\n"
      "push.i " + std::to_string(c->id) + "\npushenv end3\nbody3: call.i vm_visit 0\npopz.v\nend3: popenv body3\n"
      "push.i " + std::to_string(gone->id) + "\npushenv end4\nbody4: call.i vm_visit 0\npopz.v\nend4: popenv body4\n"
      "push.i -2\npushenv end5\nbody5: call.i vm_visit 0\npopz.v\npopenv exit\nb out\nend5: popenv body5\n"
      "out: call.i vm_visit 0\nret.v",
      r.p(), a, c);
  EXPECT_EQ(TakeError(), "");
  // All gives c, b, a, the reverse of spawning order; o_parent gives b and a, its child included;
  // c's id gives c; the deactivated instance gives nothing. Other gives c, whose body leaves early
  // through popenv exit, and the last call sees self restored to a.
  const std::vector<int32_t> expected = {c->id, b->id, a->id, b->id, a->id, c->id, c->id, a->id};
  EXPECT_EQ(s_visits, expected);
  Val e;
  // The local scope (-7) cannot be a with target.
  Run("push.i -7\npushenv x\nx: popenv x", e.p(), a);
  EXPECT_NE(TakeError().find("Cannot use local in with statement"), std::string::npos);
  // Broken code that jumps back over a with's start opens one statement after
  // another: past the limit the run stops instead of growing without end.
  Val loop;
  // The branch jumps back before each popenv, so every turn opens another with-statement until the
  // limit stops the run.
  Run("again: push.i " + std::to_string(a->id) + "\npushenv done\nb again\ndone: popenv again\nret.v", loop.p(), a);
  EXPECT_NE(TakeError().find("Stack overflow detected"), std::string::npos);
}

// ---- breakpoints and stepping ----

int s_pauses = 0;
// Debugger hooks: always report a connection, and count each pause instead of waiting.
bool Connected() { return true; }
void Pause(VMExec*) { ++s_pauses; }

TEST_F(VMTest, BreakpointsPauseAndRunTheCoveredInstruction) {
  CCode* code = Assemble("push.i 5\npush.d 2.5\nadd.d.i\nconv.d.v\nret.v");
  uint32_t* words = code->bytecode->code;
  // The second instruction (with an operand) and its neighbour.
  Breakpoint_Add(words + 1, 0, nullptr);
  Breakpoint_Add(words + 1, 0, nullptr);
  Breakpoint_Add(words + 4, 0, nullptr);
  const uint32_t saved1 = words[1], saved4 = words[4];
  // Arming writes the break word over each breakpoint's instruction; the saved words let the check
  // below see that disarming puts the originals back.
  Breakpoints_Arm();
  EXPECT_EQ(words[1], VM_BREAK_WORD);
  s_pauses = 0;
  g_VMDebug.connected = Connected;
  g_VMDebug.pauseLoop = Pause;
  // One run with the debugger connected and one without. Both must execute the covered
  // instructions and return 7.5, and the break word must be back in place after each run.
  for (bool debugLoop : {true, false}) {
    if (!debugLoop) g_VMDebug.connected = nullptr;
    Val r;
    VM_Execute(code, nullptr, nullptr, r.p(), nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(TakeError(), "");
    EXPECT_DOUBLE_EQ(r.real(), 7.5);
    EXPECT_EQ(words[1], VM_BREAK_WORD) << "armed again after the pause";
  }
  EXPECT_EQ(s_pauses, 2);
  Breakpoints_Disarm();
  EXPECT_EQ(words[1], saved1);
  EXPECT_EQ(words[4], saved4);
  Breakpoint_ClearAll();
}

TEST_F(VMTest, ArrayIndexCheckOfTheBreakInstruction) {
  // 31999 is the last index accepted and 32000 the first refused; -1 fails the sign check.
  for (int32_t index : {31999, 32000, -1}) {
    Val r;
    Run("push.i " + std::to_string(index) + "\nbreak 65535\nconv.i.v\nret.v", r.p());
    const std::string error = TakeError();
    const char* expected = index == 31999 ? "" : index == 32000 ? "Array index must be < 32000" : "Array index must be positive";
    if (*expected) {
      EXPECT_NE(error.find(expected), std::string::npos) << index;
    } else {
      EXPECT_EQ(error, "") << index;
    }
  }
}

TEST_F(VMTest, BreakRequestStopsAtTheNextInstruction) {
  s_pauses = 0;
  g_VMDebug.connected = Connected;
  g_VMDebug.pauseLoop = Pause;
  // A pending break request pauses once at the next instruction and is cleared; the run then
  // completes with 1 + 2.
  g_VMStep.breakRequested = true;
  Val r;
  Run("push.i 1\npush.i 2\nadd.i.i\nconv.i.v\nret.v", r.p());
  EXPECT_EQ(s_pauses, 1);
  EXPECT_FALSE(g_VMStep.breakRequested);
  EXPECT_DOUBLE_EQ(r.real(), 3);
}

// ---- bad code ----

TEST_F(VMTest, BadCodeStopsWithAnErrorInsteadOfCrashing) {
  // Raw words the assembler would not produce; each must stop the run with its error text instead
  // of running off.
  struct Case {
    std::vector<uint32_t> words;
    const char* error;
  } cases[] = {
      {{0x01000000u}, "Unknown instruction"},
      {{0xB6000000u | 0x100}, "Branch to 1024 lies outside"},
      {{0xB6000000u | 0x7FFFFF}, "lies outside"},
      {{0x9E020000u}, "Stack underflow"},
      {{0x84020001u, 0x84020001u, 0x9E050000u}, "Operand type mismatch"},
      {{0xC0000000u}, "runs past the end"},
  };
  for (const Case& c : cases) {
    CCode* code = NewCode();
    code->name = "gml_bad";
    code->bytecode = new VMBuffer();
    code->bytecode->SetOwnedCode(c.words.data(), int32_t(c.words.size()));
    codes.push_back(code);
    Val r;
    VM_Execute(code, nullptr, nullptr, r.p(), nullptr, 0, nullptr, nullptr);
    EXPECT_NE(TakeError().find(c.error), std::string::npos) << c.error;
  }
  // An endless push overflows the stack.
  Val r;
  // An endless loop of pushes must stop at the stack limit.
  Run("top: push.i 1\nb top", r.p());
  EXPECT_NE(TakeError().find("Stack overflow"), std::string::npos);
}

TEST_F(VMTest, SuppressedErrorEndsTheRunBeforeTheNextInstruction) {
  // With reports suppressed, the division by zero still ends the run, so the vm_visit after it
  // never runs.
  g_ErrorState.suppressErrors = true;
  Val r;
  Run("push.i 1\npush.i 0\ndiv.i.i\ncall.i vm_visit 0\nret.v", r.p());
  EXPECT_TRUE(g_ErrorState.errorOccurred);
  EXPECT_TRUE(s_visits.empty());
  g_ErrorState.suppressErrors = false;
}

// ---- listing and lines ----

TEST_F(VMTest, ListingPrintsBytesMnemonicAndOperand) {
  CCode* code = Assemble("push.i 100000\ncall.i test_add 0\ncall.i #100003 0\npush.v self.hp\nhere: b here\n");
  Collect out;
  VM_ListCode("gml_test", code->bytecode, &out);
  std::vector<std::string> lines;
  size_t at = 0;
  // Splits the collected text at each newline; a last piece without a newline would be dropped.
  for (size_t nl; (nl = out.text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(out.text.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 5u);
  // The padding counts 11 for the address prefix and 2 a byte up to column
  // 36, then the mnemonic up to column 46.
  EXPECT_EQ(lines[0].substr(11), "00000000 : 000002c0a0860100         push.i    100000") << lines[0];
  EXPECT_NE(lines[1].find("call.i    test_add"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("call.i    100003"), std::string::npos) << lines[2];
  // A variable operand prints its name between dollar signs.
  EXPECT_NE(lines[3].find("push.v    $hp$"), std::string::npos) << lines[3];
  // A branch prints its target.
  EXPECT_NE(lines[4].find("b         0x00000020"), std::string::npos) << lines[4];
}

TEST_F(VMTest, SourceLinesFollowLineMarkers) {
  const char* text = "a = 1;\n#line scr_x 10\nfirst\nsecond\nthird line\n";
  const int32_t third = int32_t(std::strstr(text, "third") - text) + 2;
  LineTableEntry e{0, third};
  char* file = nullptr;
  // The file name comes back as an allocated copy, which the caller frees through MemoryManager.
  EXPECT_EQ(Code_GetLineNumber(&e, text, &file), 12);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, "scr_x");
  MemoryManager::Free(file);
  e.sourcePosition = int32_t(std::strstr(text, "first") - text);
  EXPECT_EQ(Code_GetLineNumber(&e, text, nullptr), 10);
  EXPECT_STREQ(Code_GetSourceLine(&e, text), "first");
  e.sourcePosition = 2;
  // Before any marker, lines count from 1 in the text itself.
  EXPECT_EQ(Code_GetLineNumber(&e, text, nullptr), 1);
  EXPECT_EQ(Code_GetLineNumber(nullptr, text, nullptr), -1);
  EXPECT_STREQ(Code_GetSourceLine(nullptr, text), "<unknown source line>");
  const std::string longLine(300, 'x');
  e.sourcePosition = 5;
  // A source line is cut to 255 characters.
  EXPECT_EQ(std::string(Code_GetSourceLine(&e, longLine.c_str())).size(), 255u);
}

}  // namespace

namespace {

TEST_F(VMTest, LoopOverLocalsPumpsMessagesEvery4096Branches) {
  static int32_t pumps = 0;
  pumps = 0;
  // Counts each message pump; the lambda writes a static because it captures nothing.
  g_VMProcessMessages = [] { ++pumps; };
  // Reset so the branch count starts from zero for this run.
  g_VMBranchCounter = 0;
  Val r;
  Run("push.i 0\nconv.i.v\npop.v.v local.#100000\n"
      "push.i 0\nconv.i.v\npop.v.v local.#100001\n"
      "top: push.l.v #100001\npush.i 4095\nset.i.v lt\nbf done\n"
      "push.l.v #100000\npush.l.v #100001\npush.i 2\nmul.i.v\nadd.v.v\npop.v.v local.#100000\n"
      "push.l.v #100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb top\n"
      "done: push.l.v #100000\nret.v\n",
      r.p());
  g_VMProcessMessages = nullptr;
  EXPECT_EQ(TakeError(), "");
  // The loop adds 2i for i from 0 to 4094, which is 4095 * 4094.
  EXPECT_DOUBLE_EQ(r.real(), 4095.0 * 4094.0);
  // Running the same record again must give the same sum each time.
  for (int k = 0; k < 3; ++k) {
    Val again;
    VM_Execute(codes.back(), nullptr, nullptr, again.p(), nullptr, 0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(again.real(), 4095.0 * 4094.0) << k;
  }
  // 4095 turns of two branches each, and the last bf: 8191 branches.
  EXPECT_EQ(pumps, 1);
}

// ---- fused sequences ----

// The plain loop runs some sequences at once (a local's arithmetic with a
// constant and its store, arithmetic and its store, a comparison and its
// branch, an argument push); the debugger's loop runs every instruction on
// its own. Both must give the same result and the same error.
struct FusedCase {
  const char* code;
  uint32_t kind;      // of the result when there is no error
  double value;
  const char* error;  // part of the error text, "" for none
};

TEST_F(VMTest, FusedSequencesGiveWhatTheirInstructionsGiveOneByOne) {
  // Every case first stores 2.5 in local 100000; with arg.0 = 3, local * 3 is 7.5 and arg.0 - 1 is
  // 2.
  const std::string set0 = "push.d 2.5\nconv.d.v\npop.v.v local.#100000\n";
  const FusedCase cases[] = {
      {"push.l.v #100000\npush.i 3\nmul.i.v\npop.v.v local.#100001\npush.l.v #100001\nret.v", VALUE_REAL, 7.5, ""},
      {"push.l.v #100000\npush.i 4\nsub.i.v\nret.v", VALUE_REAL, -1.5, ""},
      {"push.l.v #100000\npush.i 4\nadd.i.v\npop.v.v local.#100000\npush.l.v #100000\nret.v", VALUE_REAL, 6.5, ""},
      // an int64 local keeps its kind; a text cannot be added; unset is an error
      {"push.l 5\nconv.l.v\npop.v.v local.#100001\npush.l.v #100001\npush.i 3\nmul.i.v\nret.v", VALUE_INT64, 15, ""},
      {"push.s \"a\"\nconv.s.v\npop.v.v local.#100001\npush.l.v #100001\npush.i 3\nadd.i.v\nret.v", 0, 0,
       "DoAdd :: Execution Error"},
      {"push.l.v #100002\npush.i 1\nadd.i.v\nret.v", 0, 0, "not set before reading it"},
      // the store over a text releases it
      {"push.s \"a\"\nconv.s.v\npop.v.v local.#100001\npush.l.v #100000\npush.i 1\nadd.i.v\n"
       "pop.v.v local.#100001\npush.l.v #100001\nret.v", VALUE_REAL, 3.5, ""},
      {"push.l.v #100000\npush.l.v #100000\nadd.v.v\npop.v.v local.#100001\npush.l.v #100001\nret.v", VALUE_REAL, 5,
       ""},
      // a branch into the middle of a sequence runs the rest one by one
      {"push.l.v #100000\nb mid\npush.l.v #100000\nmid: push.i 2\nmul.i.v\nret.v", VALUE_REAL, 5, ""},
      // comparisons with their branches, both ways and across types
      {"push.l.v #100000\npush.i 3\nset.i.v lt\nbf no\npush.i 1\nconv.i.v\nret.v\nno: push.i 2\nconv.i.v\nret.v",
       VALUE_REAL, 1, ""},
      {"push.l.v #100000\npush.i 3\nset.i.v ge\nbt yes\npush.i 1\nconv.i.v\nret.v\nyes: push.i 2\nconv.i.v\nret.v",
       VALUE_REAL, 1, ""},
      {"push.i 7\npush.i 7\nset.i.i eq\nbt yes\npush.i 1\nconv.i.v\nret.v\nyes: push.i 2\nconv.i.v\nret.v", VALUE_REAL,
       2, ""},
      {"push.s \"x\"\nconv.s.v\npush.i 1\nset.i.v ne\nbf no\npush.i 1\nconv.i.v\nret.v\nno: push.i 2\nconv.i.v\nret.v",
       VALUE_REAL, 1, ""},
      {"push.s \"x\"\npush.i 1\nset.i.v eq\nbf no\npush.i 1\nconv.i.v\nret.v\nno: push.i 2\nconv.i.v\nret.v", 0, 0,
       "Stack underflow"},
      // two simple pushes (locals, arguments, push.i) compared and branched on
      {"push.l.v #100000\npush.v arg.0\nset.v.v lt\nbf no\npush.i 1\nconv.i.v\nret.v\nno: push.i 2\nconv.i.v\n"
       "ret.v", VALUE_REAL, 1, ""},
      {"push.v arg.1\npush.i 4\nset.i.v eq\nbt yes\npush.i 1\nconv.i.v\nret.v\nyes: push.i 2\nconv.i.v\nret.v",
       VALUE_REAL, 2, ""},
      {"push.i 2\npush.v arg.0\nset.v.i gt\nbt yes\npush.i 1\nconv.i.v\nret.v\nyes: push.i 2\nconv.i.v\nret.v",
       VALUE_REAL, 1, ""},
      {"push.l.v #100002\npush.v arg.0\nset.v.v lt\nbf no\nno: push.i 2\nconv.i.v\nret.v", 0, 0,
       "not set before reading it"},
      {"push.v arg.2\npush.i 1\nset.i.v lt\nbf no\nno: push.i 2\nconv.i.v\nret.v", 0, 0,
       "not set before reading it"},
      {"push.s \"a\"\nconv.s.v\npop.v.v local.#100001\npush.l.v #100001\npush.v arg.0\nset.v.v ne\nbt yes\n"
       "push.i 1\nconv.i.v\nret.v\nyes: push.i 2\nconv.i.v\nret.v", VALUE_REAL, 2, ""},
      // two simple pushes and their arithmetic, stored or not
      {"push.v arg.0\npush.i 1\nsub.i.v\nret.v", VALUE_REAL, 2, ""},
      {"push.i 10\npush.l.v #100000\nsub.v.i\npop.v.v local.#100001\npush.l.v #100001\nret.v", VALUE_REAL, 7.5,
       ""},
      {"push.v arg.0\npush.l.v #100000\nmul.v.v\npop.v.v local.#100000\npush.l.v #100000\nret.v", VALUE_REAL,
       7.5, ""},
      {"push.i 3\npush.i 4\nadd.i.i\nconv.i.v\nret.v", VALUE_REAL, 7, ""},
      {"push.v arg.0\npush.v arg.2\nadd.v.v\nret.v", 0, 0, "not set before reading it"},
      // three simple pushes: a op (b op c), stored or not
      {"push.l.v #100000\npush.v arg.0\npush.i 2\nmul.i.v\nadd.v.v\npop.v.v local.#100000\npush.l.v #100000\n"
       "ret.v", VALUE_REAL, 8.5, ""},
      {"push.i 1\npush.l.v #100000\npush.v arg.1\nsub.v.v\nsub.v.i\nret.v", VALUE_REAL, 2.5, ""},
      {"push.v arg.1\npush.i 3\npush.l.v #100000\nmul.v.i\nsub.v.v\npop.v.v local.#100001\npush.l.v #100001\n"
       "ret.v", VALUE_REAL, -3.5, ""},
      {"push.l.v #100000\npush.v arg.0\npush.v arg.2\nmul.v.v\nadd.v.v\nret.v", 0, 0, "not set before reading it"},
      {"push.s \"a\"\nconv.s.v\npop.v.v local.#100001\npush.l.v #100001\npush.v arg.0\npush.i 2\nmul.i.v\n"
       "add.v.v\nret.v", 0, 0, "DoAdd :: Execution Error"},
      // arguments
      {"push.v arg.0\npush.v arg.1\nmul.v.v\nret.v", VALUE_REAL, 12, ""},
      {"push.v arg.2\nret.v", 0, 0, "not set before reading it"},
  };
  for (const FusedCase& c : cases) {
    // Each code runs in the plain loop and then in the debugger's loop; for error cases, the two
    // error texts must match exactly.
    CCode* code = Assemble(set0 + c.code);
    std::string outcome[2];
    for (bool debugLoop : {false, true}) {
      g_VMDebug.connected = debugLoop ? Connected : nullptr;
      // arg.0 is 3 and arg.1 is 4; arg.2 is past the count, so reading it is the unset error.
      RValue args[2] = {RValue_Real(3), RValue_Real(4)};
      Val r;
      VM_Execute(code, nullptr, nullptr, r.p(), nullptr, 2, args, nullptr);
      const std::string error = TakeError();
      if (*c.error) {
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << "\n" << error;
        // The bool indexes outcome: 0 for the plain loop, 1 for the debugger's.
        outcome[debugLoop] = error;
      } else {
        EXPECT_EQ(error, "") << c.code;
        EXPECT_EQ(r.kind(), c.kind) << c.code;
        const double got = r.kind() == VALUE_INT64 ? double(r.v.v64) : r.real();
        EXPECT_DOUBLE_EQ(got, c.value) << c.code << (debugLoop ? " (debugger's loop)" : "");
      }
    }
    // Cases without an error leave both entries empty, so this comparison only matters for errors.
    EXPECT_EQ(outcome[0], outcome[1]) << c.code;
  }
  g_VMDebug.connected = nullptr;
}

TEST_F(VMTest, BreakpointOnAFusedInstructionPausesThere) {
  // After push.d (3 words), conv, pop (2): push.l.v (2) at word 6, then
  // push.i 3 at word 8 (two pushes, arithmetic, store), then from word 12
  // three pushes with two operations and a store, then from word 21 two
  // pushes, a comparison and its branch.
  struct Case {
    const char* code;
    std::vector<int32_t> words;  // each instruction inside a fused sequence
    double value;
  } cases[] = {
      {"push.d 2.5\nconv.d.v\npop.v.v local.#100000\npush.l.v #100000\npush.i 3\nmul.i.v\n"
       "pop.v.v local.#100000\npush.l.v #100000\nret.v",
       {8, 9, 10}, 7.5},
      {"push.d 2.5\nconv.d.v\npop.v.v local.#100000\npush.l.v #100000\npush.l.v #100000\npush.i 3\nmul.i.v\n"
       "add.v.v\npop.v.v local.#100000\npush.l.v #100000\npush.i 20\nset.i.v lt\nbf no\npush.l.v #100000\n"
       "ret.v\nno: push.i 0\nconv.i.v\nret.v",
       {8, 10, 11, 12, 13, 17, 18, 19}, 10},
  };
  // Counts calls of the debugger's paused hook; static so the capture-free lambda can reach it.
  static int32_t paused = 0;
  g_VMDebug.paused = [] { ++paused; };
  for (const Case& c : cases) {
    CCode* code = Assemble(c.code);
    Val first;
    VM_Execute(code, nullptr, nullptr, first.p(), nullptr, 0, nullptr, nullptr);  // predecoded unarmed
    EXPECT_DOUBLE_EQ(first.real(), c.value);
    uint32_t* words = code->bytecode->code;
    // One breakpoint at a time on each listed word inside a fused sequence. Each run must pause
    // exactly once there and still return the same value.
    for (int32_t at : c.words) {
      paused = 0;
      Breakpoint_Add(words + at, 0, nullptr);
      Breakpoints_Arm();
      Val r;
      VM_Execute(code, nullptr, nullptr, r.p(), nullptr, 0, nullptr, nullptr);
      Breakpoints_Disarm();
      Breakpoint_ClearAll();
      EXPECT_EQ(TakeError(), "");
      EXPECT_DOUBLE_EQ(r.real(), c.value) << at;
      EXPECT_EQ(paused, 1) << "word " << at;
    }
  }
}

}  // namespace

namespace {

// A code record over words it does not own, entered at entry.
CCode* SharedCode(uint32_t* words, int32_t count, int32_t entry) {
  // As in NewCode, compiledCode is off only while the record is built; the words are not owned, so
  // callers pass static arrays.
  const bool compiled = g_ObjectModes.compiledCode;
  g_ObjectModes.compiledCode = false;
  auto* code = new CCode(-1, 0);
  g_ObjectModes.compiledCode = compiled;
  code->bytecode = new VMBuffer();
  code->bytecode->code = words;
  code->bytecode->length = count * 4;
  code->bytecodeEntry = entry;
  return code;
}

TEST_F(VMTest, TheContainerOfAFunctionIsTheScriptBeginningItsBytecode) {
  // Only where each script starts in these words matters here: scr_outer at entry 0 and scr_inner
  // at entry 8 of the same words.
  static uint32_t outer[4] = {0x9D000000u, 0x9D000000u, 0x9D000000u, 0x9D000000u};
  static uint32_t other[1] = {0x9D000000u};
  const char* names[] = {"scr_outer", "scr_inner", "scr_other", nullptr};
  Script_SetTable(4, names, nullptr);
  Script_Data(0)->code = SharedCode(outer, 4, 0);
  Script_Data(1)->code = SharedCode(outer, 4, 8);  // a function inside scr_outer
  Script_Data(2)->code = SharedCode(other, 1, 0);
  EXPECT_EQ(Script_FindContainer("scr_inner"), Script_Data(0));
  EXPECT_EQ(Script_FindContainer("scr_outer"), Script_Data(0));
  EXPECT_EQ(Script_FindContainer("scr_other"), Script_Data(2));
  EXPECT_EQ(Script_FindContainer("scr_missing"), nullptr);
  // Releases the script table set up above.
  Script_Free();
}

}  // namespace
