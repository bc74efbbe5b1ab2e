// Function objects: script-visible values that refer to something callable,
// such as a built-in read through an unset global of its name.
#pragma once

#include <cstdint>

#include "object/function_registry.h"
#include "object/object_base.h"

class CScriptRef : public KWObjectBase {
 public:
  CScriptRef(int32_t slotCount, int32_t defaultKind);

  void* entry = nullptr;
  BuiltinHandler nativeEntry = nullptr;
  RValue bound1;
  RValue bound2;
  uint32_t runtimeWords[3] = {0, 0, 0};
};

// out becomes an object value holding a new function object.
void MakeScriptRefValue(RValue* out);
// Trace step of a function object's bound values (the collector's mark).
void ScriptRef_TraceBound(KWObjectBase* object, uint32_t* liveBits, int32_t tableCount);
