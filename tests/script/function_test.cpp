// Function objects, calls, bind/apply/call, construction and exceptions.
#include "tests/script/script_fixture.h"

namespace {

class Functions : public ScriptTest {};

// Answers [this.tag, argc, argument 0, argument 1] joined as text.
void Echo(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  std::string text;
  RValue tag = JS_Unset();
  // With no object as this, or a tag that is not a string, the tag part prints as "-".
  if (KWObjectBase* o = JS_SelfObject(self)) JS_GetProperty(o, &tag, "tag");
  text += RValue_Kind(&tag) == VALUE_STRING ? RValue_GetString(&tag) : "-";
  text += "|" + std::to_string(argc);
  // At most three arguments are written, while argc is shown in full, as the bound call below
  // shows with 3.
  for (int32_t i = 0; i < argc && i < 3; ++i) {
    RValue t;
    RValue_SetUndefined(&t);
    // An unset argument, such as an index an array-like never set, prints as "unset" instead of
    // going through JS_ToString.
    if (RValue_Kind(&args[i]) == VALUE_UNSET)
      RValue_SetString(&t, "unset");
    else
      JS_ToString(&t, &args[i]);
    text += std::string("|") + RValue_GetString(&t);
    RValue_Release(&t);
  }
  JS_SetText(result, text.c_str());
}

void Thrower(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowRangeError("out of range"); }

TEST_F(Functions, CallApplyAndBind) {
  JsVal echo = Native(&Echo, 3);
  JsVal me = NewObject();
  Put(me, "tag", JsVal("me"));
  // call passes me as this and the rest as arguments, giving tag, argc 2, then 1 and 2.
  EXPECT_EQ(Call(echo, "call", {me, JsVal(1.0), JsVal(2.0)}).text(), "me|2|1|2");
  // A null argument list gives no arguments at all.
  EXPECT_EQ(Call(echo, "apply", {me, NullV()}).text(), "me|0");
  JsVal arrayLike = NewObject();
  Put(arrayLike, "length", JsVal(2.0));
  Put(arrayLike, "0", JsVal("a"));
  // apply reads length 2 from the array-like; index 1 was never put, so it arrives unset.
  EXPECT_EQ(Call(echo, "apply", {me, arrayLike}).text(), "me|2|a|unset");
  // A number as the argument list throws a TypeError and the call answers undefined.
  EXPECT_EQ(Call(echo, "apply", {me, JsVal(3.0)}).text(), "undefined");
  EXPECT_EQ(TakeThrown(), "TypeError: Second argument to Function.prototype.apply is not an object");

  JsVal bound = Call(echo, "bind", {me, JsVal(1.0), JsVal(2.0)});
  // The bound length is the target's 3 less the 2 bound arguments; with a target of length 1 and
  // one bound argument it is 0.
  EXPECT_EQ(Get(bound, "length").num(), 1.0);
  JsVal other = NewObject();
  Put(other, "tag", JsVal("other"));
  // The bound this wins over the call's this; bound arguments come first.
  EXPECT_EQ(Call(bound, "call", {other, JsVal(3.0)}).text(), "me|3|1|2|3");
  EXPECT_EQ(Get(Call(Native(&Echo, 1), "bind", {me, JsVal(5.0)}), "length").num(), 0.0);
  // Reading caller on a bound function throws.
  Get(bound, "caller");
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
  Call(Get("Function.prototype"), "toString");
  EXPECT_EQ(TakeThrown(), "TypeError: NoMessage");
}

// The engine's bare method values (a built-in read as a value) share the
// function kind without being the runtime's function objects: a call through
// the runtime runs their handler with the call's this.
TEST_F(Functions, BareMethodValuesAreCalledThroughTheirHandler) {
  // The value has the function kind, yet JS_AsFunction does not accept it as a runtime function
  // object; JS_CallFunctionValue still runs its nativeEntry.
  RValue bare;
  MakeScriptRefValue(&bare);
  static_cast<CScriptRef*>(bare.pObj)->nativeEntry = &Echo;
  EXPECT_EQ(JS_AsFunction(bare.pObj), nullptr);
  JsVal me = NewObject();
  Put(me, "tag", JsVal("me"));
  RValue args[2] = {RValue_Real(1), RValue_Real(2)};
  JsVal result;
  // The handler gets me as this and both arguments, just as a call through call would.
  EXPECT_EQ(JS_CallFunctionValue(&me.v, &result.v, &bare, 2, args), JS_OK);
  EXPECT_EQ(result.text(), "me|2|1|2");
  RValue_Release(&bare);
}

TEST_F(Functions, ExceptionsReachTheNearestCatch) {
  JsVal thrower = Native(&Thrower);
  // TakeThrown collects the pending RangeError, so nothing is left pending afterwards.
  JsVal r = Call(thrower, "call", {Undef()});
  EXPECT_EQ(TakeThrown(), "RangeError: out of range");
  EXPECT_FALSE(g_JSException.pending);
  // Error objects made by the constructors.
  JsVal e = New("TypeError", {JsVal("bad")});
  EXPECT_EQ(Get(e, "name").text(), "TypeError");
  EXPECT_EQ(Get(e, "message").text(), "bad");
  EXPECT_EQ(Call(e, "toString").text(), "TypeError: bad");
  // Error called without new still makes an error object, with an empty message, whose toString is
  // only the name.
  JsVal plain = Call("Error");
  EXPECT_EQ(Get(plain, "message").text(), "");
  EXPECT_EQ(Call(plain, "toString").text(), "Error");
  // JS_HasInstance answers 1 along the prototype chain: a TypeError is also an Error, but not a
  // RangeError.
  EXPECT_EQ(JS_HasInstance(Get("TypeError").obj(), &e.v), 1);
  EXPECT_EQ(JS_HasInstance(Get("Error").obj(), &e.v), 1);
  EXPECT_EQ(JS_HasInstance(Get("RangeError").obj(), &e.v), 0);
}

TEST_F(Functions, UncaughtThrowIsTheEnginesFatalError) {
  JsVal value("boom");
  // With no catch anywhere, the throw is reported through the engine's error output and the
  // pending flag is cleared.
  JS_Throw(&value.v);
  const std::string message = errors.Take();
  EXPECT_NE(message.find("Unable to find a handler for exception boom\nNO CALLSTACK"), std::string::npos) << message;
  EXPECT_FALSE(g_JSException.pending);
}

void Recurse(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  // Each call looks up "again" on its own this and calls it with that this, so it recurses until
  // the depth limit throws.
  const RValue thisValue = JS_ObjectValue(JS_SelfObject(self));
  RValue f = JS_Unset();
  JS_GetProperty(JS_SelfObject(self), &f, "again");
  JS_CallFunctionValue(&thisValue, result, &f, 0, nullptr);
}

TEST_F(Functions, RunawayRecursionEndsInARangeError) {
  JsVal o = NewObject();
  Put(o, "again", Native(&Recurse));
  Call(o, "again");
  EXPECT_EQ(TakeThrown(), "RangeError: Maximum call stack size exceeded");
  // Every frame has unwound, so the call depth is back at 0.
  EXPECT_EQ(g_JSCallDepth, 0);
}

TEST_F(Functions, ConstructAndArguments) {
  JsVal made = New("Object");
  EXPECT_EQ(made.obj()->prototype, g_JSRoots.object);
  JsVal wrapped = New("Object", {JsVal(5.0)});
  // new Object(5) wraps the number in an object of class Number.
  EXPECT_STREQ(wrapped.obj()->className, "Number");
  JsVal args;
  RValue list[1];
  RValue_SetUndefined(&list[0]);
  RValue_SetString(&list[0], "x");
  JsVal f = Native(&Echo, 3);
  // One argument is given while f declares three: length counts only the given one, and callee
  // points back at f.
  JS_CreateArgumentsObject(&args.v, f.obj(), 1, list, false);
  RValue_Release(&list[0]);
  EXPECT_EQ(Get(args, "length").num(), 1.0);
  EXPECT_EQ(Get(args, "0").text(), "x");
  EXPECT_EQ(Get(args, "2").kind(), VALUE_UNDEFINED);  // declared but not given
  EXPECT_EQ(Get(args, "callee").obj(), f.obj());
  // new on a function whose prototype property is no object gives an object without prototype.
  JsVal script = Obj(JS_NewScriptFunction(nullptr, reinterpret_cast<void*>(1), 0, nullptr));
  Put(script, "prototype", JsVal(3.0));
  JsVal bare;
  ASSERT_EQ(JS_Construct(&bare.v, &script.v, 0, nullptr), JS_OK);
  EXPECT_EQ(bare.obj()->prototype, nullptr);
}

// Shared by both accessors: the value they read and write, and the array index each was last
// given.
double g_variable = 0;
int32_t g_variableIndex = -1;
bool ReadVariable(CInstance*, int32_t arrayIndex, RValue* out) {
  g_variableIndex = arrayIndex;
  RValue_SetReal(out, g_variable);
  return true;
}
bool WriteVariable(CInstance*, int32_t arrayIndex, const RValue* in) {
  g_variableIndex = arrayIndex;
  g_variable = JS_NumberValue(in);
  return true;
}

TEST_F(Functions, BuiltinVariableAccessors) {
  JsVal o = NewObject();
  // The read and write callbacks become one enumerable accessor property; a read or a store goes
  // through them with array index 0.
  RValue pair = JS_ObjectValue(JS_NewAccessorProperty(&ReadVariable, &WriteVariable), JS_ATTR_ENUMERABLE);
  JS_DefineOwnProperty(o.obj(), "score", &pair, false);
  g_variable = 12;
  EXPECT_EQ(Get(o, "score").num(), 12.0);
  EXPECT_EQ(g_variableIndex, 0);
  Put(o, "score", JsVal(30.0));
  EXPECT_EQ(g_variable, 30.0);
  // With no write callback the property cannot be put.
  RValue readOnly = JS_ObjectValue(JS_NewAccessorProperty(&ReadVariable, nullptr), JS_ATTR_ENUMERABLE);
  JS_DefineOwnProperty(o.obj(), "fps", &readOnly, false);
  EXPECT_FALSE(JS_CanPut(o.obj(), "fps"));
}

}  // namespace
