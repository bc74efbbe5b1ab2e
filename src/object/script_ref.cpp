/*
 * Builds function objects. The constructor sets both bound values to unset, marks the object as a
 * function and registers it in the object table. The trace step marks whatever those two bound
 * values refer to.
 */
#include "object/script_ref.h"

#include <initializer_list>

#include "object/instance.h"
#include "object/object_support.h"

CScriptRef::CScriptRef(int32_t count, int32_t defKind) : KWObjectBase(count, defKind) {
  for (RValue* v : {&bound1, &bound2}) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
  }
  kind = OBJECT_KIND_FUNCTION;
  ObjectTable_Add(this);
}

void MakeScriptRefValue(RValue* out) {
  out->kind = VALUE_OBJECT;
  out->pObj = new CScriptRef(g_InstanceVariableCount, int32_t(VALUE_UNSET));
}

void ScriptRef_TraceBound(KWObjectBase* object, uint32_t* liveBits, int32_t tableCount) {
  auto* ref = static_cast<CScriptRef*>(object);
  RValue_TraceObject(&ref->bound1, liveBits, tableCount);
  RValue_TraceObject(&ref->bound2, liveBits, tableCount);
}
