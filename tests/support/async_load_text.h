// What an object's asynchronous event finds in async_load: the result map's
// values as text (numbers as whole numbers), by key.
#pragma once

#include <map>
#include <string>

#include "core/value.h"
#include "ds/ds_containers.h"
#include "object/builtin_variables.h"

using AsyncLoadText = std::map<std::string, std::string>;

inline AsyncLoadText AsyncLoad_Text() {
  AsyncLoadText text;
  if (CDS_Map* m = DsMap_Get(g_RunnerVars.asyncLoad)) {
    m->ForEach([&](const CDS_MapPair* pair) {
      const char* s = RValue_GetString(&pair->value);
      text[RValue_GetString(&pair->key)] = s ? s : std::to_string(int(pair->value.val));
    });
  }
  return text;
}
