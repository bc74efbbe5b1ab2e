/*
 * Growable pointer arrays, the collector's step from a value to the object it holds, and message
 * and question dialogs that go to an installed hook when there is one and to the platform dialogs
 * otherwise.
 */
#include "object/object_support.h"

#include "core/memory.h"
#include "core/value.h"
#include "object/object_base.h"
#include "os/dialog.h"

void PtrArray_Init(PtrArray* array, int32_t capacity) {
  // A capacity below 1 becomes 1, so the items pointer is never an empty allocation.
  if (capacity < 1) capacity = 1;
  array->items = static_cast<void**>(MEM_ALLOC_CLEAR(sizeof(void*) * size_t(capacity)));
  if (!array->items) MemoryManager_OutOfMemory(sizeof(void*) * size_t(capacity));
  array->capacity = capacity;
  array->count = 0;
}

void PtrArray_Free(PtrArray* array) {
  MemoryManager::Free(array->items);
  *array = {nullptr, 0, 0};
}

void PtrArray_Add(PtrArray* array, void* p) {
  if (array->count >= array->capacity) {
    // Capacity doubles, 1 to 2 to 4; an array reset by PtrArray_Free (capacity 0) restarts at 8.
    int32_t grown = array->capacity > 0 ? array->capacity * 2 : 8;
    auto* items = static_cast<void**>(MEM_REALLOC(array->items, sizeof(void*) * size_t(grown)));
    if (!items) MemoryManager_OutOfMemory(sizeof(void*) * size_t(grown));
    array->items = items;
    array->capacity = grown;
  }
  array->items[array->count++] = p;
}

void PtrArray_AddUnique(PtrArray* array, void* p) {
  // A linear scan, so adding n distinct pointers takes on the order of n squared comparisons.
  for (int32_t i = 0; i < array->count; ++i)
    if (array->items[i] == p) return;
  PtrArray_Add(array, p);
}

void RValue_TraceObject(const RValue* value, uint32_t* liveBits, int32_t tableCount) {
  uint32_t k = RValue_Kind(value);
  // Only object and accessor values with a non-null pointer lead to a Trace.
  if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value->pObj) value->pObj->Trace(liveBits, tableCount);
}

void (*g_ShowMessageHook)(const char* text) = nullptr;
bool (*g_ShowQuestionHook)(const char* text) = nullptr;

// An installed hook is used instead of the platform dialog, and null text becomes empty for both.
bool Object_ShowQuestion(const char* text) {
  if (g_ShowQuestionHook) return g_ShowQuestionHook(text ? text : "");
  return os::Dialogs().Question("", text ? text : "");
}

void Object_ShowMessage(const char* text) {
  if (g_ShowMessageHook) {
    g_ShowMessageHook(text ? text : "");
    return;
  }
  os::Dialogs().MessageBox("", text ? text : "", os::MessageBoxIcon::Information);
}
