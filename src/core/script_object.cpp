/*
 * Passes object queries to the hooks the script-object runtime installs; with no hook or no
 * object, nothing is a function and a property reads as the unset marker.
 */
#include "core/script_object.h"

#include "core/value.h"

bool g_ScriptObjectMode = false;
ScriptObjectHooks g_ScriptObjectHooks = {nullptr, nullptr, nullptr};

bool JS_IsCallable(const RValue* value) {
  return RValue_Kind(value) == VALUE_OBJECT && value->pObj && JS_IsFunctionObject(value->pObj);
}

bool JS_IsFunctionObject(const KWObjectBase* object) {
  return object && g_ScriptObjectHooks.isFunctionObject && g_ScriptObjectHooks.isFunctionObject(object);
}

void JS_GetProperty(KWObjectBase* object, RValue* out, const char* name) {
  if (object && g_ScriptObjectHooks.getProperty) {
    g_ScriptObjectHooks.getProperty(object, out, name);
    return;
  }
  // The whole value is cleared before it is marked unset.
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
}
