/*
 * Keeps the data image given to CompiledGame_SetDataImage and copies it, the shared variable count
 * and the compiled function and reference tables into a descriptor; CompiledGame_BoundCount counts
 * the table entries whose fn is set.
 */
#include "object/game_descriptor.h"

#include "game/game_ids.h"

// The descriptor receives this pointer's address, not its value, so writes through it change this
// global.
ScriptFrame* g_CompiledFrameChain = nullptr;

namespace {

const uint8_t* g_DataImage = nullptr;
uint32_t g_DataImageLength = 0;

// The game's one variable name space serves the global object and every
// instance, so both counts are the same.
constexpr int32_t kVariableCount = 290;

}  // namespace

void CompiledGame_SetDataImage(const uint8_t* image, uint32_t length) {
  g_DataImage = image;
  // A null image forces the length to 0.
  g_DataImageLength = image ? length : 0;
}

void CompiledGame_FillDescriptor(CompiledGameDescriptor* d) {
  d->data_image = g_DataImage;
  d->data_image_length = g_DataImageLength;
  d->global_variable_count = kVariableCount;
  d->instance_variable_count = kVariableCount;
  d->compiled_function_count = g_CompiledFunctionCount;
  d->variable_refs = g_CodeVariableRefs;
  d->function_refs = g_CodeFunctionRefs;
  d->function_table = g_CompiledFunctionTable;
  d->frame_chain_head = &g_CompiledFrameChain;
}

int32_t CompiledGame_BoundCount() {
  int32_t bound = 0;
  for (int32_t i = 0; i < g_CompiledFunctionCount; ++i)
    if (g_CompiledFunctionTable[i].fn) ++bound;
  return bound;
}
