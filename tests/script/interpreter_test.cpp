// Assembled bytecode run with script objects on: the operators' script
// forms, the object, element, scoped-global and closure scopes, delete,
// calls of function values both ways, with over an object, and try
// statements catching what script and native code throw.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/gc.h"
#include "object/object_modes.h"
#include "object/script_ref.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "object/vm_assembler.h"
#include "tests/script/script_fixture.h"

namespace {

std::vector<std::string> s_strings;
const char* StringAt(int32_t i) { return i >= 0 && size_t(i) < s_strings.size() ? s_strings[size_t(i)].c_str() : nullptr; }

class Interpreter : public ScriptTest {
 protected:
  static void SetUpTestSuite() {
    int32_t id = -1;
    if (!Function_FindId("@@throw@@", &id)) JS_RegisterBuiltins();
  }
  static void TearDownTestSuite() { Function_Free(); }

  void SetUp() override {
    ScriptTest::SetUp();
    JS_InstallInterpreterHooks();
    s_strings.clear();
    g_VMStringAt = StringAt;
    g_GlobalScopeHead = global;
  }
  void TearDown() override {
    for (CCode* c : codes) delete c;
    codes.clear();
    g_VMStringAt = nullptr;
    g_GlobalScopeHead = nullptr;
    ScriptTest::TearDown();
    JS_RemoveInterpreterHooks();
  }

  // Locals are numbered per code; every other name is a property name.
  CCode* Assemble(const std::string& text, int32_t argumentFlags = 0) {
    std::map<std::string, int32_t> locals;
    VMAssemblerNames names = VM_EngineNames(&s_strings);
    names.variable = [&](const std::string& scope, const std::string& name, uint32_t) -> int32_t {
      if (scope == "local") {
        auto it = locals.try_emplace(name, int32_t(locals.size()) + 1).first;  // slot 0: the arguments
        return VARIABLE_ID_SLOT_BASE + it->second;
      }
      return VARIABLE_ID_SLOT_BASE + Variable_FindOrAddSlot(global, name.c_str());
    };
    std::vector<uint32_t> words;
    std::string error;
    EXPECT_TRUE(VM_Assemble(text, names, &words, &error)) << error;
    const bool compiled = g_ObjectModes.compiledCode;
    g_ObjectModes.compiledCode = false;
    auto* code = new CCode(-1, 0);
    g_ObjectModes.compiledCode = compiled;
    code->name = "gml_test";
    code->bytecode = new VMBuffer();
    code->bytecode->SetOwnedCode(words.data(), int32_t(words.size()));
    code->bytecode->argsCount = argumentFlags << 13;
    code->localsCount = 8;
    codes.push_back(code);
    return code;
  }

  JsVal Run(const std::string& text, std::vector<RValue> args = {}, KWObjectBase* self = nullptr) {
    CCode* code = Assemble(text);
    JsVal result;
    VM_Execute(code, JS_AsInstance(self), JS_AsInstance(self), &result.v, nullptr, int32_t(args.size()),
               args.empty() ? nullptr : args.data(), nullptr);
    return result;
  }

  // A script function object running text.
  JsVal Function(const std::string& text, int32_t length = 0, KWObjectBase* scope = nullptr) {
    CCode* code = Assemble(text);
    const RValue s = scope ? JS_ObjectValue(scope) : JS_Unset();
    return Obj(JS_NewScriptFunction(nullptr, code, length, &s));
  }

  // A new object over a new *proto {inherited, accessor}, the accessor
  // pair's getter and setter native.
  JsVal OverAccessor(JsVal* proto, double inherited, const char* accessor, JSNative getter, JSNative setter) {
    *proto = NewObject();
    Put(*proto, "inherited", JsVal(inherited));
    const RValue pair = JS_ObjectValue(JS_NewNativeAccessorPair(getter, setter));
    JS_DefineValue(proto->obj(), accessor, &pair, JS_ATTR_NONE);
    JsVal o = NewObject();
    o.obj()->prototype = proto->obj();
    return o;
  }

  std::vector<CCode*> codes;
};

// ---- operators ----

struct OperatorCase {
  const char* code;
  const char* text;
};

TEST_F(Interpreter, OperatorsInTheirScriptFormsConvertTheirOperands) {
  const OperatorCase cases[] = {
      // "1" + 2 joins texts; the numeric addition converts the text
      {"push.s \"1\"\nconv.s.v\npush.i 2\nconv.i.v\nadd.v.v 256\nret.v", "12"},
      {"push.s \"1\"\nconv.s.v\npush.i 2\nconv.i.v\nadd.v.v 512\nret.v", "3"},
      {"push.s \"5\"\nconv.s.v\npush.i 2\nconv.i.v\nsub.v.v 256\nret.v", "3"},
      {"push.s \"4\"\nconv.s.v\npush.s \"2.5\"\nconv.s.v\nmul.v.v 256\nret.v", "10"},
      {"push.i 1\nconv.i.v\npush.i 4\nconv.i.v\ndiv.v.v 256\nret.v", "0.25"},
      {"push.i 5\nconv.i.v\npush.i 0\nconv.i.v\nmod.v.v 256\nret.v", "NaN"},
      {"push.d -5.5\nconv.d.v\npush.i 2\nconv.i.v\nmod.v.v 256\nret.v", "-1.5"},
      {"push.s \"12\"\nconv.s.v\npush.i 10\nconv.i.v\nand.v.v 256\nret.v", "8"},
      {"push.i 12\nconv.i.v\npush.i 3\nconv.i.v\nor.v.v 256\nret.v", "15"},
      {"push.i 1\nconv.i.v\npush.i 33\nconv.i.v\nshl.v.v 256\nret.v", "2"},
      // >> keeps the sign; >>> (bit 15) does not
      {"push.i -1\nconv.i.v\npush.i 28\nconv.i.v\nshr.v.v 256\nret.v", "-1"},
      {"push.i -1\nconv.i.v\npush.i 28\nconv.i.v\nshr.v.v 33024\nret.v", "15"},
      {"push.s \"3\"\nconv.s.v\nneg.v 256\nret.v", "-3"},
      {"push.s \"3\"\nconv.s.v\nneg.v 512\nret.v", "3"},
      {"push.i 5\nconv.i.v\nnot.v 512\nret.v", "-6"},
      {"push.s \"\"\nconv.s.v\nnot.v 256\nconv.b.v\nret.v", "true"},
      // comparisons: abstract and strict equality, texts against numbers
      {"push.i 1\nconv.i.v\npush.s \"1\"\nconv.s.v\nset.v.v 12\nconv.b.v\nret.v", "true"},
      {"push.i 1\nconv.i.v\npush.s \"1\"\nconv.s.v\nset.v.v 14\nconv.b.v\nret.v", "false"},
      {"push.i 1\nconv.i.v\npush.s \"1\"\nconv.s.v\nset.v.v 15\nconv.b.v\nret.v", "true"},
      {"push.s \"10\"\nconv.s.v\npush.s \"9\"\nconv.s.v\nset.v.v 7\nconv.b.v\nret.v", "true"},
      {"push.i 10\nconv.i.v\npush.s \"9\"\nconv.s.v\nset.v.v 7\nconv.b.v\nret.v", "false"},
      {"push.i 10\nconv.i.v\npush.s \"9\"\nconv.s.v\nset.v.v 8\nconv.b.v\nret.v", "true"},
      {"push.i 3\nconv.i.v\npush.i 3\nconv.i.v\nset.v.v 10\nconv.b.v\nret.v", "true"},
      {"push.i 3\nconv.i.v\npush.s \"x\"\nconv.s.v\nset.v.v 9\nconv.b.v\nret.v", "false"},
      // conversions to a bool and to a number
      {"push.s \"x\"\nconv.s.v\nconv.v.b 256\nconv.b.v\nret.v", "true"},
      {"push.s \" 42 \"\nconv.s.v\nconv.v.v 512\nret.v", "42"},
  };
  for (const OperatorCase& c : cases) {
    JsVal r = Run(c.code);
    EXPECT_EQ(r.text(), c.text) << c.code;
    EXPECT_EQ(errors.Take(), "") << c.code;
  }
}

// The interpreter answers the script forms for two numbers (and + for two
// texts) without the runtime's conversions: every answer must be the one
// the runtime's own operator gives for the same operands, bit for bit.
TEST_F(Interpreter, ScriptFormsOnNumbersAnswerAsTheRuntimeDoes) {
  const double nan = JS_NaN(), inf = INFINITY;
  const RValue operands[] = {
      RValue_Real(0.0),  RValue_Real(-0.0),  RValue_Real(1.5), RValue_Real(-3.0), RValue_Real(nan),
      RValue_Real(inf),  RValue_Real(-inf),  RValue_Real(1e308), RValue_Int32(7), RValue_Int32(-2),
      RValue_Int64(int64_t(1) << 60), RValue_Bool(true), Undef().v,
  };
  const uint32_t arith[] = {0x0C, 0x0D, 0x08, 0x09};  // add sub mul div
  for (const RValue& l : operands) {
    for (const RValue& r : operands) {
      JsVal left(l), right(r);
      const std::vector<RValue> args = {left.v, right.v};
      for (const uint32_t slot : arith) {
        for (const uint32_t mode : {1u, 2u}) {
          if (mode == 2 && slot != 0x0C) continue;
          const uint32_t word = (slot << 24) | (uint32_t(VM_VARIABLE) << 20) | (uint32_t(VM_VARIABLE) << 16) | (mode << 8);
          JsVal want;
          ASSERT_TRUE(g_VMScriptObjects.binary(int32_t(slot), word, &left.v, &right.v, &want.v));
          char code[128];
          std::snprintf(code, sizeof code, "push.v arg.0\npush.v arg.1\n%s.v.v %u\nret.v",
                        slot == 0x0C ? "add" : slot == 0x0D ? "sub" : slot == 0x08 ? "mul" : "div", mode << 8);
          JsVal got = Run(code, args);
          ASSERT_EQ(got.kind(), want.kind()) << code << " on " << left.text() << ", " << right.text();
          uint64_t a, b;
          std::memcpy(&a, &got.v.val, 8);
          std::memcpy(&b, &want.v.val, 8);
          EXPECT_EQ(a, b) << code << " on " << left.text() << ", " << right.text();
        }
      }
      for (const int32_t kind : {7, 8, 9, 10, 12, 13, 14, 15}) {
        JsVal want;
        ASSERT_TRUE(g_VMScriptObjects.compare(kind, &left.v, &right.v, &want.v));
        // Answered on its own and as the condition of a branch.
        const std::string set = "push.v arg.0\npush.v arg.1\nset.v.v " + std::to_string(kind) + "\n";
        EXPECT_EQ(Run(set + "conv.b.v\nret.v", args).text(), want.text())
            << "kind " << kind << " on " << left.text() << ", " << right.text();
        EXPECT_EQ(Run(set + "bf no\npush.s \"true\"\nconv.s.v\nret.v\nno: push.s \"false\"\nconv.s.v\nret.v", args)
                      .text(),
                  want.text())
            << "branch on kind " << kind << " on " << left.text() << ", " << right.text();
      }
    }
  }
  EXPECT_EQ(errors.Take(), "");
}

// s = s + "x" may grow s's text in place only when nothing else holds it.
TEST_F(Interpreter, ScriptJoiningOfTextsLeavesOtherHoldersAlone) {
  // t = s; s = s + "x"; u = s + "y"; o.k = s; s = s + "z"; t | s | u | o.k
  const char* code =
      "push.s \"ab\"\nconv.s.v\npop.v.v local.s\n"
      "push.v local.s\npop.v.v local.t\n"
      "push.v local.s\npush.s \"x\"\nconv.s.v\nadd.v.v 256\npop.v.v local.s\n"
      "push.v local.s\npush.s \"y\"\nconv.s.v\nadd.v.v 256\npop.v.v local.u\n"
      "push.v local.s\npush.v arg.0\npop.v.v -9.k\n"
      "push.v local.s\npush.s \"z\"\nconv.s.v\nadd.v.v 256\npop.v.v local.s\n"
      "push.v local.t\npush.s \"|\"\nconv.s.v\nadd.v.v 256\npush.v local.s\nadd.v.v 256\n"
      "push.s \"|\"\nconv.s.v\nadd.v.v 256\npush.v local.u\nadd.v.v 256\n"
      "push.s \"|\"\nconv.s.v\nadd.v.v 256\npush.v arg.0\npush.v -9.k\nadd.v.v 256\nret.v";
  JsVal o = NewObject();
  EXPECT_EQ(Run(code, {o.v}).text(), "ab|abxz|abxy|abx");
  EXPECT_EQ(Get(o, "k").text(), "abx");
  // A text built a piece at a time, with a copy taken half way.
  JsVal built = Run(
      "push.s \"\"\nconv.s.v\npop.v.v local.s\npush.i 0\nconv.i.v\npop.v.v local.i\n"
      "top: push.v local.i\npush.i 300\nconv.i.v\nset.v.v 7\nbf done\n"
      "push.v local.i\npush.i 150\nconv.i.v\nset.v.v 12\nbf skip\npush.v local.s\npop.v.v local.t\n"
      "skip: push.v local.s\npush.s \"x\"\nconv.s.v\nadd.v.v 256\npop.v.v local.s\n"
      "push.v local.i\npush.i 1\nconv.i.v\nadd.v.v 256\npop.v.v local.i\nb top\n"
      "done: push.v local.t\npush.s \"|\"\nconv.s.v\nadd.v.v 256\npush.v local.s\nadd.v.v 256\nret.v");
  EXPECT_EQ(built.text(), std::string(150, 'x') + "|" + std::string(300, 'x'));
  // A text and a number still join as texts; s + s doubles.
  EXPECT_EQ(Run("push.s \"a\"\nconv.s.v\npush.i 2\nconv.i.v\nadd.v.v 256\nret.v").text(), "a2");
  EXPECT_EQ(Run("push.s \"ab\"\nconv.s.v\npop.v.v local.s\npush.v local.s\npush.v local.s\nadd.v.v 256\n"
                "pop.v.v local.s\npush.v local.s\nret.v")
                .text(),
            "abab");
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, InTestsThePrototypeChain) {
  JsVal o = NewObject();
  Put(o, "k", JsVal(1.0));
  const char* code = "push.v arg.0\npush.v arg.1\nset.v.v 11\nconv.b.v\nret.v";
  EXPECT_EQ(Run(code, {JsVal("k").v, o.v}).text(), "true");
  EXPECT_EQ(Run(code, {JsVal("toString").v, o.v}).text(), "true");
  EXPECT_EQ(Run(code, {JsVal("q").v, o.v}).text(), "false");
}

// ---- scopes ----

TEST_F(Interpreter, MembersAndElementsReadAndWriteThroughTheObjectScopes) {
  // o = {x: 7}; o.y = 9; sum = o.x + o.y; a = [10, 20, 30]; a[5] = a[0] + sum;
  // a["5"] + a.length (26 + 6)
  JsVal r = Run(
      "push.i 7\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 2\npop.v.v local.o\n"
      "push.i 9\nconv.i.v\npush.v local.o\npop.v.v -9.y\n"
      "push.i 30\nconv.i.v\npush.i 20\nconv.i.v\npush.i 10\nconv.i.v\ncall.i @@NewArray@@ 3\npop.v.v local.a\n"
      "push.v local.o\npush.v -9.x\npush.v local.o\npush.v -9.y\nadd.v.v 256\npop.v.v -11.sum\n"
      "push.v local.a\npush.v -9.0\npush.v -11.sum\nadd.v.v 256\n"
      "push.i 5\nconv.i.v\npush.v local.a\npop.v.v -10.@0\n"
      "push.s \"5\"\nconv.s.v\npush.v local.a\npush.v -10.@0\n"
      "push.v local.a\npush.v -9.length\nadd.v.v 256\nret.v");
  EXPECT_EQ(Get("sum").num(), 16.0);  // o.x + o.y
  EXPECT_EQ(r.text(), "32");
  EXPECT_EQ(errors.Take(), "");
  // A member that is nowhere reads as undefined; a text is read as its wrapper.
  EXPECT_EQ(Run("push.v arg.0\npush.v -9.nothing\ncall.i @@typeof@@ 1\nret.v", {NewObject().v}).text(), "undefined");
  EXPECT_EQ(Run("push.s \"abc\"\nconv.s.v\npush.v -9.length\nret.v").text(), "3");
  // Its length counts UTF-16 code units: two for a character past U+FFFF.
  EXPECT_EQ(Run("push.s \"a\u00e9\U0001F600\"\nconv.s.v\npush.v -9.length\nret.v").text(), "4");
  EXPECT_EQ(Run("push.s \"\"\nconv.s.v\npush.v -9.length\nret.v").text(), "0");
}

// A getter that answers its receiver's k.
void ReceiversK(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  JS_GetPropertyCall(JS_SelfObject(self), result, "k");
}

TEST_F(Interpreter, MemberReadsFollowThePrototypeChainWithGettersAndOwnLookups) {
  // o.k = 11 over proto {inherited: 5, get g() { return this.k }}; a second
  // object inherits from an array, whose own lookup serves its elements.
  JsVal proto;
  JsVal o = OverAccessor(&proto, 5.0, "g", &ReceiversK, &ReceiversK);
  Put(o, "k", JsVal(11.0));
  JsVal overArray = NewObject();
  JsVal items = Array({JsVal(7.0), JsVal(8.0)});
  overArray.obj()->prototype = items.obj();
  struct Case {
    const JsVal* object;
    const char* member;
    const char* expected;
  } cases[] = {
      {&o, "k", "11"},  {&o, "inherited", "5"}, {&o, "g", "11"},  // the getter sees the receiver
      {&proto, "g", "undefined"},                                  // ... which has no k
      {&o, "toString", "function"},                                // from the root of the chain
      {&o, "missing", "undefined"},                                // nowhere on the chain
      {&overArray, "1", "8"},
  };
  for (const Case& c : cases) {
    const std::string read = std::string("push.v arg.0\npush.v -9.") + c.member + "\n";
    const std::string asText = std::string(c.member) == "toString" ? "call.i @@typeof@@ 1\n" : "";
    EXPECT_EQ(Run(read + asText + "ret.v", {c.object->v}).text(), c.expected) << c.member;
  }
  EXPECT_EQ(errors.Take(), "");
}

// An accessor pair over the receiver's "seen": the setter keeps what it is
// given there, the getter answers it.
void SetSeen(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  RValue v = args[0];
  v.flags = JS_ATTR_ALL;
  JS_Put(JS_SelfObject(self), &v, "seen", false);
}
void GetSeen(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  JS_GetPropertyCall(JS_SelfObject(self), result, "seen");
}

TEST_F(Interpreter, MemberStoresKeepReadOnlyFrozenInheritedAndAccessorRules) {
  // o over proto {inherited: 1, set s(v) { this.seen = v }}; o's own w = 1,
  // an unwritable ro = 1, u = undefined; a frozen {w: 1}.
  JsVal proto;
  JsVal o = OverAccessor(&proto, 1.0, "s", &GetSeen, &SetSeen);
  Put(o, "w", JsVal(1.0));
  Put(o, "u", Undef());
  const RValue one = RValue_Real(1.0);
  JS_DefineValue(o.obj(), "ro", &one, JS_ATTR_NONE);
  JsVal frozen = NewObject();
  Put(frozen, "w", JsVal(1.0));
  Call("Object.freeze", {frozen});
  struct Case {
    const JsVal* object;
    const char* member;
    JsVal value;
    const char* readBack;  // the member read after the store, twice
  } cases[] = {
      {&o, "w", JsVal(5.0), "5"},       {&o, "w", JsVal("text"), "text"},
      {&o, "u", JsVal(5.0), "5"},       {&o, "ro", JsVal(5.0), "1"},  // ignored, nothing thrown
      {&frozen, "w", JsVal(5.0), "1"},  {&o, "inherited", JsVal(5.0), "5"},
      {&o, "s", JsVal(7.0), "7"},  // through the setter and the getter
  };
  for (const Case& c : cases) {
    const std::string m = c.member;
    JsVal r = Run("push.v arg.1\npush.v arg.0\npop.v.v -9." + m + "\npush.v arg.0\npush.v -9." + m +
                      "\npopz.v\npush.v arg.0\npush.v -9." + m + "\nret.v",
                  {c.object->v, c.value.v});
    EXPECT_EQ(r.text(), c.readBack) << m;
  }
  EXPECT_EQ(Get(o, "seen").num(), 7.0);
  EXPECT_EQ(Get(proto, "inherited").num(), 1.0);  // the store made o's own
  EXPECT_FALSE(proto.obj()->HasProperty("seen"));
  EXPECT_EQ(TakeThrown(), "");
  EXPECT_EQ(errors.Take(), "");
}

// What a rebound @@This@@ answers instead of self.
void FortyTwo(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_Release(result);
  RValue_SetReal(result, 42.0);
}

TEST_F(Interpreter, ThisIsSelfUnlessTheNameIsBoundToAnotherBuiltIn) {
  JsVal o = NewObject();
  const char* code = "call.i @@This@@ 0\ncall.i @@typeof@@ 1\ncall.i @@This@@ 0\nadd.v.v 256\nret.v";
  EXPECT_EQ(Run(code, {}, o.obj()).text(), "object[object Object]");
  EXPECT_EQ(Run(code, {}, nullptr).text(), "objectnull");
  struct Restore {
    ~Restore() { Function_Replace("@@This@@", F_JS_This); }
  } restore;
  Function_Replace("@@This@@", FortyTwo);
  EXPECT_EQ(Run(code, {}, o.obj()).text(), "number42");
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, DeleteAnswersAndRemoves) {
  JsVal o = NewObject();
  Put(o, "x", JsVal(1.0));
  EXPECT_EQ(Run("push.v arg.0\npop.v.~ -9.x\nret.v", {o.v}).text(), "true");
  EXPECT_EQ(Get(o, "x").kind(), uint32_t(VALUE_UNSET));  // no such property
  // An element by key, and a property that cannot be configured.
  JsVal a = Array({JsVal(1.0), JsVal(2.0)});
  EXPECT_EQ(Run("push.i 0\nconv.i.v\npush.v arg.0\npop.v.~ -10.@0\nret.v", {a.v}).text(), "true");
  const RValue one = RValue_Real(1);
  JS_DefineValue(o.obj(), "fixed", &one, JS_ATTR_WRITABLE);
  EXPECT_EQ(Run("push.v arg.0\npop.v.~ -9.fixed\nret.v", {o.v}).text(), "false");
  EXPECT_EQ(Get(o, "fixed").num(), 1.0);
  // Deleting a member of a variable never set is a ReferenceError.
  JsVal caught = Run(
      "push.i -1\nconv.i.v\npush.i &h\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "push.v local.never\npop.v.~ -9.x\nret.v\n"
      "h: call.i @@finish_catch@@ 0\npopz.v\npush.v -9.name\nret.v");
  EXPECT_EQ(caught.text(), "ReferenceError");
}

TEST_F(Interpreter, ScopedGlobalsAndEnclosingLocals) {
  Run("push.i 4\nconv.i.v\npop.v.v -11.g\n");
  EXPECT_EQ(Get("g").num(), 4.0);
  // A function whose scope is an enclosing call's locals reads and writes
  // that call's slot through the chain.
  KWObjectBase* outer = NewLocalsObject(4);
  ContextGuard keep(outer);
  *outer->SlotAt(1) = RValue_Real(40);
  JsVal f = Function("push.v -12.@100001\npush.i 2\nconv.i.v\nadd.v.v 256\npop.v.v -12.@100001\n"
                     "push.v -12.@100001\nret.v",
                     0, outer);
  JsVal r;
  const RValue self = JS_ObjectValue(global);
  EXPECT_EQ(JS_CallFunction(&self, &r.v, f.obj(), 0, nullptr), JS_OK);
  EXPECT_EQ(r.num(), 42.0);
  EXPECT_EQ(outer->SlotAt(1)->val, 42.0);
  outer->Recycle();
}

// ---- calls ----

TEST_F(Interpreter, CallvRunsScriptFunctionsInTheRunWithThisAndPaddedArguments) {
  // function (a, b, c) { return typeof c + this.tag + a; }
  JsVal f = Function(
      "push.v arg.2\ncall.i @@typeof@@ 1\ncall.i @@This@@ 0\npush.v -9.tag\nadd.v.v 256\n"
      "push.v arg.0\nadd.v.v 256\nret.v",
      3);
  JsVal target = NewObject();
  Put(target, "tag", JsVal(":t:"));
  JsVal r = Run("push.i 5\nconv.i.v\npush.v arg.1\npush.v arg.0\ncallv.v 1\nret.v", {f.v, target.v});
  EXPECT_EQ(r.text(), "undefined:t:5");
  EXPECT_EQ(errors.Take(), "");
  // A native function value: Math.max(3, 8).
  EXPECT_EQ(Run("push.i 8\nconv.i.v\npush.i 3\nconv.i.v\npush.v arg.0\npush.v arg.0\npush.v -9.max\ncallv.v 2\nret.v",
                {Get("Math").v})
                .num(),
            8.0);
}

TEST_F(Interpreter, CallsPassAtLeastTheArgumentsTheFunctionDeclares) {
  // function (a, b, c) { return c; } called with one argument: c is there,
  // undefined; a function declaring one has no third argument to read.
  for (int32_t declared : {3, 1}) {
    JsVal f = Function("push.v arg.2\nret.v", declared);
    JsVal r = Run("push.i 5\nconv.i.v\ncall.i @@GlobalScope@@ 0\npush.v arg.0\ncallv.v 1\nret.v", {f.v});
    EXPECT_EQ(r.kind(), uint32_t(VALUE_UNDEFINED)) << declared;
    const std::string error = errors.Take();
    EXPECT_EQ(error.find("not set before reading it") != std::string::npos, declared == 1) << declared << error;
  }
  EXPECT_EQ(TakeThrown(), "");
}

TEST_F(Interpreter, NativeCodeCallsScriptFunctions) {
  // [1, 2, 3].map(function (v) { return v * 10; }).join()
  JsVal f = Function("push.v arg.0\npush.i 10\nconv.i.v\nmul.v.v 256\nret.v", 1);
  JsVal a = Array({JsVal(1.0), JsVal(2.0), JsVal(3.0)});
  JsVal mapped = Call(a, "map", {f});
  EXPECT_EQ(Call(mapped, "join").text(), "10,20,30");
  EXPECT_EQ(TakeThrown(), "");
}

TEST_F(Interpreter, EndlessRecursionThroughFunctionValuesIsAStackOverflow) {
  const std::string global = "call.i @@GlobalScope@@ 0\n";
  // function f() { return f(); }: through callv.
  Put(Obj(this->global), "f", Function(global + global + "push.v -9.f\ncallv.v 0\nret.v"));
  // function g() { return [1].map(g); }: through native code calling back.
  Put(Obj(this->global), "arr", Array({JsVal(1.0)}));
  Put(Obj(this->global), "g",
      Function(global + "push.v -9.g\n" + global + "push.v -9.arr\n" + global +
               "push.v -9.arr\npush.v -9.map\ncallv.v 1\nret.v"));
  for (const char* name : {"f", "g"}) {
    SCOPED_TRACE(name);
    Run(global + global + "push.v -9." + name + "\ncallv.v 0\nret.v");
    EXPECT_NE(errors.Take().find("Stack overflow detected - gml_test"), std::string::npos);
    EXPECT_EQ(g_VMCurrent, nullptr);
    TakeThrown();
  }
  // The calls were all given back: a plain call runs as before.
  EXPECT_EQ(Run("push.i 2\nconv.i.v\nret.v").num(), 2.0);
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, WithOverAnObjectMakesItSelf) {
  JsVal o = NewObject();
  Put(o, "x", JsVal(3.0));
  JsVal r = Run(
      "push.v arg.0\npushenv.v end\nbody: call.i @@This@@ 0\npush.v -9.x\npop.v.v -11.seen\nend: popenv body\n"
      "call.i @@This@@ 0\npush.v arg.0\nset.v.v 14\nconv.b.v\nret.v",
      {o.v}, global);
  EXPECT_EQ(Get("seen").num(), 3.0);
  // self is the global object again after the statement.
  EXPECT_EQ(r.text(), "false");
  EXPECT_EQ(errors.Take(), "");
}

void F_Twice(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_SetReal(result, argc > 0 ? 2 * args[0].val : -1);
}

TEST_F(Interpreter, CallvOfTheEnginesMethodValuesRunsTheirNativeEntry) {
  JsVal method;
  MakeScriptRefValue(&method.v);
  JsVal bare;
  MakeScriptRefValue(&bare.v);
  static_cast<CScriptRef*>(method.obj())->nativeEntry = F_Twice;
  EXPECT_EQ(Run("push.i 21\nconv.i.v\ncall.i @@GlobalScope@@ 0\npush.v arg.0\ncallv.v 1\nret.v", {method.v}).num(),
            42.0);
  // Without an entry there is nothing to call.
  JsVal r = Run(std::string("push.i -1\nconv.i.v\npush.i &h\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n") +
                "call.i @@GlobalScope@@ 0\npush.v arg.0\ncallv.v 0\nret.v\n"
                "h: call.i @@finish_catch@@ 0\npopz.v\npush.v -9.message\nret.v",
                {bare.v});
  EXPECT_EQ(r.text(), "Invalid callv target #1");
}

// ---- exceptions ----

// The try statement used below: catch at label h, no finally.
const char* const kTry = "push.i -1\nconv.i.v\npush.i &h\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
const char* const kCatch = "h: call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n";

TEST_F(Interpreter, TryCatchesThrownValuesWithTheStackOfTheTry) {
  // Items pushed inside the try are gone when the handler runs: the value
  // is the one thing the handler finds above what the try began with.
  JsVal r = Run(std::string("push.i 100\nconv.i.v\n") + kTry +
                "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npush.s \"boom\"\nconv.s.v\ncall.i @@throw@@ 1\n"
                "popz.v\npush.i 0\nconv.i.v\nret.v\n" +
                kCatch + "add.v.v 256\nret.v");
  EXPECT_EQ(r.text(), "100boom");
  EXPECT_FALSE(g_JSException.pending);
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, ErrorsOfTheInstructionsAreCatchable) {
  const OperatorCase cases[] = {
      {"push.v local.never\npush.i 1\nconv.i.v\nadd.v.v 256\n", "could not find variable before '+' operator"},
      {"push.v arg.0\npush.v -9.x\n", "Variable"},  // undefined.x
      {"push.i 1\nconv.i.v\ncall.i @@This@@ 0\npush.i 5\nconv.i.v\ncallv.v 0\n", "Invalid callv target #2"},
      {"push.v local.never\npop.v.v local.x\n", "Attempting to set variable"},
      {"push.v local.never\npopz.v\n", "DoPopNull : Could not find variable"},
  };
  for (const OperatorCase& c : cases) {
    JsVal r = Run(std::string(kTry) + c.code + "push.i 0\nconv.i.v\nret.v\n" + kCatch + "push.v -9.message\nret.v",
                  {Undef().v}, global);
    EXPECT_NE(r.text().find(c.text), std::string::npos) << c.code << " gave " << r.text();
  }
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, AFailedMemberAccessNamesTheMemberOrKey) {
  // The text is composed only when an access fails: after accesses that
  // succeed, it still names the one that failed.
  const std::string ok = "push.v arg.1\npush.v -9.n\npopz.v\npush.v arg.1\npush.v -9.n\npopz.v\n";
  struct Case {
    const char* code;
    const char* member;  // whose id the text shows
    const char* text;    // %d: that id
  };
  const Case cases[] = {
      // undefined.missing, unset.gone, (5).width = 1, undefined["k%s"]
      {"push.v arg.0\npush.v -9.missing\n", "missing", "Variable <unknown_object>.missing(%d, -2147483648) cannot be resolved."},
      {"push.v local.never\npush.v -9.gone\n", "gone", "Variable <unknown_object>.gone(%d, -2147483648) cannot be resolved."},
      {"push.i 1\nconv.i.v\npush.i 5\nconv.i.v\npop.v.v -9.width\n", "width",
       "Variable <unknown_object>.width(%d, -2147483648) cannot be resolved."},
      {"push.s \"k%s\"\nconv.s.v\npush.v arg.0\npush.v -10.x\n", "x",
       "Variable <unknown_object>[k%%s](%d, -2147483648) cannot be resolved."},
  };
  for (const Case& c : cases) {
    JsVal object = NewObject();
    Put(object, "n", JsVal(1.0));
    JsVal r = Run(std::string(kTry) + ok + c.code + "push.i 0\nconv.i.v\nret.v\n" + kCatch + "push.v -9.message\nret.v",
                  {Undef().v, object.v}, global);
    char expected[256];
    std::snprintf(expected, sizeof expected, c.text, VARIABLE_ID_SLOT_BASE + Variable_FindOrAddSlot(global, c.member));
    EXPECT_EQ(r.text(), expected) << c.code;
  }
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, ABuiltInInstanceVariableOnAnObjectSelfIsReportedWithoutAnInstanceId) {
  // The global object as self has no instance behind it to read from or name.
  Run("push.v self.#0\nret.v", {}, global);
  EXPECT_NE(errors.Take().find("Variable <unknown_object>.<unknown built-in variable>(0, -2147483648) not set before "
                               "reading it."),
            std::string::npos);
}

TEST_F(Interpreter, IgnoredBadReferencesReadUndefinedAndCallNothing) {
  g_VMBadRefsIgnore = true;
  JsVal member = Run("push.v arg.0\npush.v -9.x\nret.v", {Undef().v}, global);
  EXPECT_EQ(RValue_Kind(&member.v), VALUE_UNDEFINED);
  // Only the function value is passed over: what lay below it is the result.
  JsVal called = Run("push.i 7\nconv.i.v\npush.i 5\nconv.i.v\ncallv.v 0\nret.v", {}, global);
  EXPECT_EQ(RValue_Kind(&called.v), VALUE_REAL);
  EXPECT_EQ(called.v.val, 7.0);
  g_VMBadRefsIgnore = false;
  EXPECT_FALSE(g_JSException.pending);
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, FinallyRunsAndPassesTheExceptionOutwards) {
  JsVal r = Run(
      "push.i -1\nconv.i.v\npush.i &outer\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "push.i &fin\nconv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
      "push.s \"x\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n"
      "fin: call.i @@try_unhook@@ 0\npopz.v\npopz.v\n"
      "push.i 5\nconv.i.v\npop.v.v local.ran\n"
      "call.i @@finish_finally@@ 0\npopz.v\npush.i 0\nconv.i.v\nret.v\n"
      "outer: call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
      "push.v local.ran\nadd.v.v 256\nret.v");
  EXPECT_EQ(r.text(), "x5");
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, ThrowsInCalledFunctionsReachTheCallersTry) {
  // The callee (in the same run) has no try: its call is left.
  JsVal thrower = Function("push.s \"deep\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\npush.i 1\nconv.i.v\nret.v");
  JsVal viaCallv = Run(std::string(kTry) +
                       "push.i 7\nconv.i.v\ncall.i @@GlobalScope@@ 0\npush.v arg.0\ncallv.v 1\nret.v\n" + kCatch +
                       "ret.v",
                       {thrower.v});
  EXPECT_EQ(viaCallv.text(), "deep");
  // Through native code: the callback of forEach runs in a run of its own;
  // forEach gives up and the outer run's handler takes the exception.
  JsVal a = Array({JsVal(1.0)});
  JsVal viaNative = Run(std::string(kTry) +
                            "push.v arg.0\npush.v arg.1\npush.v arg.1\npush.v -9.forEach\ncallv.v 1\n"
                            "push.s \"missed\"\nconv.s.v\nret.v\n" +
                            kCatch + "ret.v",
                        {thrower.v, a.v});
  EXPECT_EQ(viaNative.text(), "deep");
  EXPECT_FALSE(g_JSException.pending);
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, NativeCallersSeeUncaughtScriptExceptions) {
  JsVal thrower = Function("push.s \"up\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\npush.i 1\nconv.i.v\nret.v");
  JSNativeCatch guard;
  JsVal r;
  const RValue self = JS_ObjectValue(global);
  EXPECT_EQ(JS_CallFunction(&self, &r.v, thrower.obj(), 0, nullptr), JS_EXCEPTION);
  ASSERT_TRUE(guard.Caught());
  JsVal value;
  guard.Take(&value.v);
  EXPECT_EQ(value.text(), "up");
}

TEST_F(Interpreter, AnExceptionWithoutAHandlerIsReported) {
  Run("push.s \"lost\"\nconv.s.v\ncall.i @@throw@@ 1\npopz.v\n");
  EXPECT_TRUE(errors.Reported("Unable to find a handler for exception lost"));
}


// ---- comparisons through the runtime's operators ----

std::string s_conversions;

void LeftValueOf(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  s_conversions += 'L';
  JS_SetResultReal(result, 1.0);
}

void RightValueOf(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  s_conversions += 'R';
  JS_SetResultReal(result, 2.0);
}

// The value of left (kind) right, left pushed first.
std::string CompareCode(int kind) {
  return "push.v arg.0\npush.v arg.1\nset.v.v " + std::to_string(kind) + "\nconv.b.v\nret.v";
}

TEST_F(Interpreter, ComparisonsFollowTheRuntimesEqualityAndRelationalOperators) {
  JsVal one = NewObject();  // valueOf answers 1
  Put(one, "valueOf", Native(&LeftValueOf));
  JsVal other = NewObject();
  const JsVal nan(std::nan("")), inf(INFINITY), minusInf(-INFINITY);
  // Texts differing in a malformed byte: code point order puts the
  // replacement character U+FFFD before U+FFFE, byte order after it.
  const JsVal malformed("\xFF"), fffe("\xEF\xBF\xBE");
  struct Case {
    const char* what;
    JsVal left;
    int kind;
    JsVal right;
    bool expected;
  };
  const Case cases[] = {
      {"object < 2", one, 7, JsVal(2.0), true},
      {"object > 2", one, 8, JsVal(2.0), false},
      {"object <= 1", one, 9, JsVal(1.0), true},
      {"object >= 1", one, 10, JsVal(1.0), true},
      {"object == 1", one, 12, JsVal(1.0), true},
      {"1 == object", JsVal(1.0), 12, one, true},
      {"object == '1'", one, 12, JsVal("1"), true},
      {"object != 1", one, 13, JsVal(1.0), false},
      {"object === 1", one, 14, JsVal(1.0), false},
      {"object == itself", one, 12, one, true},
      {"object == another", one, 12, other, false},
      {"NaN < 1", nan, 7, JsVal(1.0), false},
      {"NaN >= 1", nan, 10, JsVal(1.0), false},
      {"1 <= NaN", JsVal(1.0), 9, nan, false},
      {"NaN == NaN", nan, 12, nan, false},
      {"NaN != NaN", nan, 13, nan, true},
      {"undefined == null", Undef(), 12, NullV(), true},
      {"null != undefined", NullV(), 13, Undef(), false},
      {"undefined === null", Undef(), 14, NullV(), false},
      {"undefined >= 0", Undef(), 10, JsVal(0.0), false},
      {"undefined == 0", Undef(), 12, JsVal(0.0), false},
      {"null >= 0", NullV(), 10, JsVal(0.0), true},
      {"null == 0", NullV(), 12, JsVal(0.0), false},
      {"undefined == false", Undef(), 12, Bool(false), false},
      {"true == 1", Bool(true), 12, JsVal(1.0), true},
      {"'' == 0", JsVal(""), 12, JsVal(0.0), true},
      {"'abc' < 1", JsVal("abc"), 7, JsVal(1.0), false},
      {"'abc' >= 1", JsVal("abc"), 10, JsVal(1.0), false},
      {"'10' < '9'", JsVal("10"), 7, JsVal("9"), true},
      {"10 < '9'", JsVal(10.0), 7, JsVal("9"), false},
      {"'ab' > 'a'", JsVal("ab"), 8, JsVal("a"), true},
      {"'a' >= 'ab'", JsVal("a"), 10, JsVal("ab"), false},
      {"malformed < U+FFFE", malformed, 7, fffe, true},
      {"-Infinity < Infinity", minusInf, 7, inf, true},
      {"Infinity <= Infinity", inf, 9, inf, true},
  };
  for (const Case& c : cases) {
    JsVal r = Run(CompareCode(c.kind), {c.left.v, c.right.v});
    EXPECT_EQ(r.text(), c.expected ? "true" : "false") << c.what;
    EXPECT_FALSE(g_JSException.pending) << c.what;
  }
  EXPECT_EQ(errors.Take(), "");
}

TEST_F(Interpreter, ComparisonsConvertTheLeftOperandFirst) {
  JsVal left = NewObject();
  Put(left, "valueOf", Native(&LeftValueOf));
  JsVal right = NewObject();
  Put(right, "valueOf", Native(&RightValueOf));
  const struct {
    int kind;
    bool expected;  // 1 (kind) 2
  } cases[] = {{7, true}, {8, false}, {9, true}, {10, false}};
  for (const auto& c : cases) {
    s_conversions.clear();
    EXPECT_EQ(Run(CompareCode(c.kind), {left.v, right.v}).text(), c.expected ? "true" : "false") << c.kind;
    EXPECT_EQ(s_conversions, "LR") << c.kind;
  }
  // Equality converts the object side once.
  s_conversions.clear();
  EXPECT_EQ(Run(CompareCode(12), {JsVal(2.0).v, right.v}).text(), "true");
  EXPECT_EQ(s_conversions, "R");
}

TEST_F(Interpreter, ComparisonsOfObjectsWithoutAPrimitiveValueThrowCatchably) {
  JsVal bare = Call("Object.create", {NullV()});
  const struct {
    int kind;
    bool bareLeft;
    const char* message;
  } cases[] = {
      {7, true, "Comparison failed to convert left argument to primitive value."},
      {8, false, "Comparison failed to convert left argument to primitive value."},
      {12, true, "Failed to convert left-hand-side of == to a primitive."},
      {13, false, "Failed to convert right-hand-side of == to a primitive."},
  };
  for (const auto& c : cases) {
    const JsVal one(1.0);
    JsVal r = Run(std::string(kTry) + "push.v arg.0\npush.v arg.1\nset.v.v " + std::to_string(c.kind) +
                      "\nconv.b.v\nret.v\n" + kCatch + "push.v -9.message\nret.v",
                  {c.bareLeft ? bare.v : one.v, c.bareLeft ? one.v : bare.v});
    EXPECT_EQ(r.text(), c.message) << c.kind;
  }
  EXPECT_FALSE(g_JSException.pending);
  EXPECT_EQ(errors.Take(), "");
}

}  // namespace
