/*
 * Binds a compiled game descriptor to the runner: it installs the function table and frame chain,
 * sets the instance slot count, creates the global object, then resolves each variable and
 * function name reference to an id. Reference arrays stop at their first null entry, and a null
 * array binds nothing. An unknown function name is reported, counted and left with id -1.
 */
#include "object/compiled_binding.h"

#include <cstdio>

#include "core/error.h"
#include "object/game_descriptor.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/variable_access.h"
#include "object/variable_names.h"

void Code_BindVariableRefs(CodeNameRef** refs) {
  for (CodeNameRef** r = refs; r && *r; ++r) (*r)->id = Variable_FindId((*r)->name);
}

int32_t Code_BindFunctionRefs(CodeNameRef** refs) {
  int32_t failed = 0;
  for (CodeNameRef** r = refs; r && *r; ++r) {
    int32_t id = -1;
    if (!Function_FindId((*r)->name, &id)) {
      char text[160];
      std::snprintf(text, sizeof text, "Unknown built-in function %s referenced by the game code",
                    (*r)->name ? (*r)->name : "(null)");
      ReportError(text, false);
      ++failed;
    }
    (*r)->id = id;
  }
  return failed;
}

int32_t Code_BindDescriptor(const CompiledGameDescriptor* d) {
  if (!d) return 0;
  Code_SetCompiledTable(d->function_table, d->compiled_function_count);
  Code_SetFrameChain(d->frame_chain_head);
  // Negative counts from the descriptor are clamped to zero.
  g_InstanceVariableCount = d->instance_variable_count > 0 ? d->instance_variable_count : 0;
  GlobalObject_Create(d->global_variable_count > 0 ? d->global_variable_count : 0);
  Code_BindVariableRefs(d->variable_refs);
  return Code_BindFunctionRefs(d->function_refs);
}
