// The "resource" object: every game resource's name with its index, for
// script code that names resources as properties.
#include "script/js.h"

#include "object/gc.h"

JSResourceHooks g_JSResourceHooks;

void JS_CreateResourceObjects() {
  KWObjectBase* global = g_JSRoots.global;
  if (!global) return;
  KWObjectBase* r = JS_NewPlainObject();
  ContextGuard guard(r);
  const JSResourceKind* kinds[] = {
      &g_JSResourceHooks.objects, &g_JSResourceHooks.sprites,   &g_JSResourceHooks.sounds,
      &g_JSResourceHooks.audio,   &g_JSResourceHooks.backgrounds, &g_JSResourceHooks.paths,
      &g_JSResourceHooks.fonts,   &g_JSResourceHooks.timeLines, &g_JSResourceHooks.scripts,
      &g_JSResourceHooks.rooms,   &g_JSResourceHooks.shaders,
  };
  for (const JSResourceKind* kind : kinds) {
    if (!kind->count || !kind->name) continue;
    const int32_t count = kind->count();
    for (int32_t index = 0; index < count; ++index) {
      const char* name = kind->name(index);
      if (!name || !*name) continue;
      // A later kind's resource of the same name replaces the earlier one.
      const RValue v = RValue_Real(double(index));
      r->AddRValue(name, &v, JS_ATTR_ENUMERABLE);
    }
  }
  global->AddObject("resource", r, JS_ATTR_ENUMERABLE);
}
