// Binding the compiled game to the runner: its function table, its call-frame
// chain, its slot counts, and the ids of the variable and built-in function
// names its code refers to.
#pragma once

#include <cstdint>

struct CodeNameRef;
struct CompiledGameDescriptor;

// Resolves every reference of the null-terminated array: variables to a
// built-in variable id or 100000 + a compiled name's index.
void Code_BindVariableRefs(CodeNameRef** refs);
// Functions to a built-in, script or extension id; a name that resolves to
// nothing keeps id -1 and is reported (non-fatal). Answers how many failed.
int32_t Code_BindFunctionRefs(CodeNameRef** refs);
// Everything above from one descriptor, plus the global object. Answers the
// number of unresolved function names.
int32_t Code_BindDescriptor(const CompiledGameDescriptor* descriptor);
