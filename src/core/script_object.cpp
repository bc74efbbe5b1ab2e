#include "core/script_object.h"

#include "core/value.h"

bool g_ScriptObjectMode = false;

bool JS_IsCallable(const RValue*) { return false; }
bool JS_IsFunctionObject(const KWObjectBase*) { return false; }

void JS_GetProperty(KWObjectBase*, RValue* out, const char*) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
}
