// The runtime built-ins that script code reaches by their reserved names:
// type tests, throwing and finishing a catch, object and array literals,
// accessor pairs, for-in iteration and the test hooks. The try hooks belong
// to the bytecode interpreter's call records: it installs them.
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/value_convert.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/gc.h"
#include "object/scripts.h"
#include "object/variable_names.h"
#include "script/js.h"

// Supplies the native handlers behind the reserved built-in names and registers them all in one
// table through JS_RegisterBuiltins. Each handler takes result, self, other, argc and args, and
// writes its answer into result. The try built-ins forward to g_JSTryHook and g_JSTryUnhook, which
// stay null until installed, so before that they do nothing. Exception state lives in
// g_JSException: finish_catch clears it, and finish_finally resumes unwinding while it is still
// pending. The for-in handlers take a PropertyIterator in argument 0.
BuiltinHandler g_JSTryHook = nullptr;
BuiltinHandler g_JSTryUnhook = nullptr;

namespace {

// A text of a value for the test hooks (never calls script code).
std::string PlainText(const RValue* v) {
  // A null text becomes an empty string; the buffer is freed either way.
  char* text = RValue_ToNewText(v);
  std::string out = text ? text : "";
  MemoryManager::Free(text);
  return out;
}

void F_JS_Print(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Prints nothing when there is no error console.
  if (err_csol) err_csol->Output("%s\n", PlainText(JS_Arg(argc, args, 0)).c_str());
}

void F_JS_Fail(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWError("%s", PlainText(JS_Arg(argc, args, 0)).c_str());
}

void F_JS_Delete(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Releases the operand and leaves undefined in result.
  if (argc > 0) RValue_Release(&args[0]);
  RValue_Release(result);
  RValue_SetUndefined(result);
}

void F_JS_TryHook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  // Until the interpreter installs a hook, the try built-ins leave result untouched.
  if (g_JSTryHook) g_JSTryHook(result, self, other, argc, args);
}

void F_JS_TryUnhook(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (g_JSTryUnhook) g_JSTryUnhook(result, self, other, argc, args);
}

// A function object for the game script whose function id is argument 0.
void F_JS_ScriptRef(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  // Converts a function id to a script index, so id FUNCTION_ID_SCRIPT_BASE + 3 selects script 3.
  const int32_t index = KWGetInt32(args, 0) - FUNCTION_ID_SCRIPT_BASE;
  CScript* script = Script_Data(index);
  // An unknown index leaves result untouched.
  if (!script) return;
  // A fresh plain object serves as the function's scope.
  const RValue scope = JS_ObjectValue(JS_NewPlainObject());
  CCode* code = script->GetCode();
  // A script with no code gets an argument count of 0.
  JSFunction* f = JS_NewScriptFunction(script, code, code ? code->argumentCount : 0, &scope);
  const char* name = Script_GetName(index);
  RValue text;
  RValue_SetUndefined(&text);
  // A script with no name still gets a "[[Name]]" property, holding an empty string.
  RValue_SetString(&text, name ? name : "");
  JS_DefineValue(f, "[[Name]]", &text, JS_ATTR_NONE);
  RValue_Release(&text);
  JS_SetResultObject(result, f);
}

void F_JS_Throw(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) { JS_Throw(JS_Arg(argc, args, 0)); }

void F_JS_FinishCatch(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // Drops the caught value and clears both flags, so the catch has consumed the exception.
  RValue_Release(&g_JSException.value);
  g_JSException.pending = false;
  g_JSException.unwinding = false;
}

void F_JS_FinishFinally(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  if (!g_JSException.pending) return;
  JS_UnwindToHandler();
  // Only an exception still pending after unwinding is handed back through result.
  if (g_JSException.pending) *result = g_JSException.value;
}

void F_JS_Null(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_Release(result);
  *result = JS_Null();
}

void F_JS_Other(RValue* result, CInstance*, CInstance* other, int32_t, RValue*) {
  JS_SetResultObject(result, JS_SelfObject(other));
}

void F_JS_GlobalScope(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  JS_SetResultObject(result, g_JSRoots.global);
}

void F_JS_NewMVLArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue_Release(result);
  // With no arguments the result is an empty array.
  result->kind = VALUE_ARRAY;
  result->flags = 0;
  result->pRefArray = NewRefArray(result);
  // Stores from the last index down: for (a, b, c), c goes to 2, b to 1, a to 0.
  for (int32_t i = argc - 1; i >= 0; --i) Array_SetValue(result, &args[i], i);
}

void F_JS_NewObject(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* o = JS_NewPlainObject();
  JS_SetResultObject(result, o);
  ContextGuard guard(o);
  // Arguments come as name/value pairs: ("x", 1, "y", 2, "z") defines x and y, and the unpaired
  // "z" is ignored.
  for (int32_t i = 0; i + 1 < argc; i += 2) {
    const char* name = RValue_GetString(&args[i]);
    // A name argument that is not a string skips its pair.
    if (!name) continue;
    RValue v = args[i + 1];
    // Each literal property is defined with every attribute flag set.
    v.flags = JS_ATTR_ALL;
    JS_DefineOwnProperty(o, name, &v, false);
  }
}

void F_JS_NewProperty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  KWObjectBase* pair = JS_NewAccessorPair();
  JS_SetResultObject(result, pair);
  // Slot 0 takes argument 1 and slot 1 takes argument 0; a non-object argument leaves its slot as
  // the pair created it.
  for (int32_t slot = 0; slot < 2; ++slot) {
    const RValue* f = JS_Arg(argc, args, slot == 0 ? 1 : 0);  // the setter comes first
    if (!JS_IsObject(f)) continue;
    pair->slots[slot].pObj = f->pObj;
    pair->slots[slot].kind = VALUE_ACCESSOR;
  }
}

PropertyIterator* IteratorArg(int32_t argc, RValue* args) {
  // Reports a stack imbalance and yields null when argument 0 is missing or not an iterator.
  if (argc < 1 || RValue_Kind(&args[0]) != VALUE_ITERATOR) {
    KWError("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
    return nullptr;
  }
  return static_cast<PropertyIterator*>(args[0].ptr);
}

void F_JS_ForInIteratorGetNext(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  PropertyIterator* it = IteratorArg(argc, args);
  RValue_Release(result);
  RValue_SetUndefined(result);
  // Result stays undefined when the iterator is missing or has no further property.
  if (it && !it->Next(result)) RValue_SetUndefined(result);
}

void F_JS_ForInIteratorDelete(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // An undefined argument means the iterator has already been deleted, so a second delete on the
  // same slot does nothing.
  if (argc >= 1 && RValue_Kind(&args[0]) == VALUE_UNDEFINED) return;
  PropertyIterator* it = IteratorArg(argc, args);
  delete it;
  // Marks the slot undefined so the early return above catches a repeated delete.
  if (it) RValue_SetUndefined(&args[0]);
}

}  // namespace

void F_JS_This(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  JS_SetResultObject(result, JS_SelfObject(self));
}

void JS_RegisterBuiltins() {
  // $FAIL, $ERROR, ERROR and testFailed all map to F_JS_Fail.
  static const BuiltinSpec kRuntime[] = {
      {"$PRINT", F_JS_Print, 1, 1},
      {"$FAIL", F_JS_Fail, 1, 1},
      {"$ERROR", F_JS_Fail, 1, 1},
      {"ERROR", F_JS_Fail, 1, 1},
      {"testFailed", F_JS_Fail, 1, 1},
      {"@@typeof@@", F_JS_TypeOf, 1, 1},
      {"@@new@@", F_JS_New, 1, 1},
      {"@@delete@@", F_JS_Delete, 1, 1},
      {"@@try_hook@@", F_JS_TryHook, 2, 1},
      {"@@try_unhook@@", F_JS_TryUnhook, 0, 1},
      {"@@throw@@", F_JS_Throw, 1, 1},
      {"@@finish_catch@@", F_JS_FinishCatch, 0, 1},
      {"@@finish_finally@@", F_JS_FinishFinally, 0, 1},
      {"@@script_ref@@", F_JS_ScriptRef, 0, 1},
      {"@@instanceof@@", F_JS_InstanceOf, 2, 1},
      {"@@This@@", F_JS_This, 0, 1},
      {"@@Null@@", F_JS_Null, 0, 1},
      {"@@Other@@", F_JS_Other, 0, 1},
      {"@@GlobalScope@@", F_JS_GlobalScope, 0, 1},
      {"@@NewMVLArray@@", F_JS_NewMVLArray, 0, 1},
      {"@@NewArray@@", F_JS_NewArray, 0, 1},
      {"@@NewObject@@", F_JS_NewObject, 0, 1},
      {"@@NewProperty@@", F_JS_NewProperty, 0, 1},
      {"@@ForInIterator@@", F_JS_ForInIterator, 0, 1},
      {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0, 1},
      {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0, 1},
  };
  Function_RegisterTable(kRuntime);
}
