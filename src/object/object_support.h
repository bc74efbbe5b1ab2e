// Small routines shared by the instance and object code: growable pointer
// arrays, the reference-count and write-barrier hooks, and tracing a value.
#pragma once

#include <cstdint>

struct RValue;

struct PtrArray {
  void** items;
  int32_t capacity;
  int32_t count;
};

// Starts the array with a positive capacity (zero-filled).
void PtrArray_Init(PtrArray* array, int32_t capacity);
void PtrArray_Free(PtrArray* array);
void PtrArray_Add(PtrArray* array, void* p);
void PtrArray_AddUnique(PtrArray* array, void* p);
inline void* PtrArray_Get(const PtrArray* array, int32_t i) {
  return (i >= 0 && i < array->count) ? array->items[i] : nullptr;
}

// Places where reference counting and object stores would synchronise; they
// take no lock.
inline void LockStub() {}
inline void UnlockStub() {}
class KWObjectBase;
inline void GC_WriteHook(KWObjectBase*, KWObjectBase*) {}

void RValue_TraceObject(const RValue* value, uint32_t* liveBits, int32_t tableCount);

// The runner's message box (Show_Message); the world installs its own, and
// tests catch the text.
extern void (*g_ShowMessageHook)(const char* text);
void Object_ShowMessage(const char* text);
// The runner's yes-or-no question (Show_Question), installed the same way;
// true for Yes.
extern bool (*g_ShowQuestionHook)(const char* text);
bool Object_ShowQuestion(const char* text);
