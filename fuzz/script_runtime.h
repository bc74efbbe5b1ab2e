// The script fuzz targets share one runtime for the whole run: the global
// object is the collector's root, and what an input leaves is collected
// after it.
#pragma once

#include "object/gc.h"
#include "object/variable_access.h"
#include "quiet_console.h"
#include "script/js.h"

inline void Fuzz_StartScriptRuntime() {
  Fuzz_QuietConsoles();
  g_ScriptObjectMode = true;
  g_GlobalObject = AllocObject(0, int32_t(VALUE_UNSET), false);
  g_GlobalObject->CreateSlotMap();
  JS_InitPrototypes(g_GlobalObject);
}

inline void Fuzz_EndScriptInput() {
  JS_ClearException();
  GC_Collect(nullptr);
}
