/*
 * Runs the game's code and answers its calls back into the engine. Builtin_Call copies a call's
 * arguments and runs the handler found by id, or passes ids from the extension base to the
 * extension hook. With_Begin gathers a target's instances into a list with a null marker at index
 * 0 and puts the last of them in self; With_Next then walks back toward the first, and With_End
 * frees the list and restores self and other. Code_Add fills a growable table of CCode records
 * that also link into one newest-first list, and Code_Execute runs a record as bytecode, as a
 * compiled event, or by copying its constant. In compiled mode Code_SetCompiledTable must come
 * before Code_Add, since each CCode constructor looks its entry up in that table.
 */
#include "object/code_main.h"

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/value_convert.h"
#include "object/game_descriptor.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "object/vm.h"
#include "object/world_iface.h"

// Saved and restored around each handler in Builtin_Call, so after a nested built-in returns this
// names the outer one again.
BuiltinFunction* g_CurrentBuiltin = nullptr;
bool g_ErrorRaisedInRun = false;

namespace {

ScriptFrame* s_engineFrameChain = nullptr;

ScriptFrame* FrameChainHead() { return *g_FrameChainHead; }

struct FrameChainStartup {
  FrameChainStartup() { g_ErrorHooks.frameChainHead = FrameChainHead; }
} s_frameChainStartup;

const CompiledFunctionEntry* s_compiledTable = nullptr;
int32_t s_compiledCount = 0;

struct CodeTable {
  CCode** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
} s_codeTable;

// Intrusive list through CCode::next of the records with a non-negative code index, newest at the
// head; s_recordCount tracks its length.
CCode* s_allRecords = nullptr;
int32_t s_recordCount = 0;

// Arguments of most calls fit here; longer lists take a heap block.
constexpr int32_t kStackArgs = 32;

}  // namespace

ScriptFrame** g_FrameChainHead = &s_engineFrameChain;

void Code_SetFrameChain(ScriptFrame** head) {
  g_FrameChainHead = head ? head : &s_engineFrameChain;
  g_ErrorHooks.frameChainHead = FrameChainHead;
}

const char* ScriptFrame_CurrentName() { return ""; }

RValue* Builtin_Call(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t functionId,
                     RValue** args) {
  BuiltinFunction* record = Function_Record(functionId);
  // The extension path is taken for any id from FUNCTION_ID_EXTENSION_BASE upward while the hook
  // is set, even when a record exists, and the hook gets the id rebased so the first extension id
  // becomes 0.
  if (functionId >= FUNCTION_ID_EXTENSION_BASE && g_ExtensionFunctionCall) {
    // Extension functions take at most 16 arguments: a call with more can
    // match no definition and answers the real 0.
    if (argc < 0 || !args) argc = 0;
    RValue_Release(result);
    RValue_SetReal(result, 0.0);
    if (argc > 16) return result;
    alignas(16) RValue copies[16];
    for (int32_t i = 0; i < argc; ++i) std::memcpy(&copies[i], args[i], sizeof(RValue));
    g_ExtensionFunctionCall(functionId - FUNCTION_ID_EXTENSION_BASE, argc, copies, result);
    return result;
  }
  // An unknown id, or a record with no handler, leaves the result released and raises an error
  // that names the id.
  if (!record || !record->handler) {
    RValue_Release(result);
    KWError("Calling an unknown built-in function (id %d)", functionId);
    return result;
  }
  if (argc < 0 || !args) argc = 0;
  // Bit copies: the caller keeps ownership of its values.
  alignas(16) RValue local[kStackArgs];
  RValue* array = local;
  if (argc > kStackArgs) {
    array = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(argc)));
    if (!array) MemoryManager_OutOfMemory(sizeof(RValue) * size_t(argc));
  }
  for (int32_t i = 0; i < argc; ++i) std::memcpy(&array[i], args[i], sizeof(RValue));
  RValue_Release(result);
  // Saving both globals lets a handler call further built-ins: each call restores whatever was
  // current when it started.
  BuiltinFunction* saved = g_CurrentBuiltin;
  const char* savedName = g_CurrentBuiltinName;
  g_CurrentBuiltin = record;
  g_CurrentBuiltinName = record->name;
  record->handler(result, self, other, argc, array);
  g_CurrentBuiltin = saved;
  g_CurrentBuiltinName = savedName;
  if (array != local) MemoryManager::Free(array);
  return result;
}

// Lists the frames from the innermost outward as "name:line", showing the stored 0-based line plus
// one (4 prints "name:5"), or the name alone when the line is negative. Cell n holds the real 0
// and is never overwritten, so three frames give four cells.
void F_DebugGetCallstack(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  int32_t n = 0;
  for (ScriptFrame* f = *g_FrameChainHead; f; f = f->previous) ++n;
  RValue_Release(result);
  RValue zero = RValue_Real(0.0);
  // Setting the last cell first sizes the row once.
  Array_SetElement(result, &zero, n);
  int32_t k = 0;
  for (ScriptFrame* f = *g_FrameChainHead; f; f = f->previous, ++k) {
    char text[512];
    const char* name = f->name ? f->name : "";
    if (f->line < 0) std::snprintf(text, sizeof text, "%s", name);
    else std::snprintf(text, sizeof text, "%s:%d", name, f->line + 1);
    RValue s;
    RValue_SetUndefined(&s);
    RValue_SetString(&s, text);
    Array_SetElement(result, &s, k);
    RValue_Release(&s);
  }
}

// ---- with ----

namespace {

// The collection list: each gathered instance once, in gathering order;
// gathering one again moves it to the tail.
CInstance* s_collectHead = nullptr;
CInstance* s_collectTail = nullptr;
int32_t s_collectCount = 0;

void Collect_Unlink(CInstance* i) {
  if (i->collectPrevious) i->collectPrevious->collectNext = i->collectNext;
  else s_collectHead = i->collectNext;
  if (i->collectNext) i->collectNext->collectPrevious = i->collectPrevious;
  else s_collectTail = i->collectPrevious;
  i->collectNext = i->collectPrevious = nullptr;
  i->collected = false;
  --s_collectCount;
}

void Collect_Link(CInstance* i) {
  if (i->collected) Collect_Unlink(i);
  i->collectPrevious = s_collectTail;
  i->collectNext = nullptr;
  if (s_collectTail) s_collectTail->collectNext = i;
  else s_collectHead = i;
  s_collectTail = i;
  i->collected = true;
  ++s_collectCount;
}

void Collect_Clear() {
  while (s_collectHead) Collect_Unlink(s_collectHead);
}

// Adds the live instances of a pending list whose object_index equals index exactly; an instance
// that was already gathered moves to the tail.
void Collect_Pending(const PtrArray* list, int32_t index) {
  for (int32_t k = 0; k < list->count; ++k) {
    auto* i = static_cast<CInstance*>(list->items[k]);
    if (i && Instance_IsLive(i) && i->object_index == index) Collect_Link(i);
  }
}

// The block is zeroed, and that zero is what leaves the null end marker at list[0] for With_Next.
CInstance** NewList(int32_t words) {
  auto* list = static_cast<CInstance**>(MEM_ALLOC_CLEAR(sizeof(CInstance*) * size_t(words)));
  if (!list) MemoryManager_OutOfMemory(sizeof(CInstance*) * size_t(words));
  return list;
}

CInstance** SingleList() { return NewList(1); }

}  // namespace

// The list is shifted by one: for gathered A, B, C it holds null, A, B, self gets C, and With_Next
// then yields B and A, so instances are visited in reverse gathering order. An unknown object, or
// one with no live instance, returns 0 and leaves self, other and the list untouched.
int32_t With_CollectObject(WithIterator* it, CInstance** self, CInstance** other, int32_t objectIndex) {
  CObjectDef* def = g_InstanceWorld->ObjectByIndex(objectIndex);
  if (!def) return 0;
  Collect_Clear();
  CInstance* const* items = nullptr;
  int32_t n = g_InstanceWorld->ObjectInstances(def, &items);
  for (int32_t k = 0; k < n; ++k)
    if (Instance_IsLive(items[k])) Collect_Link(items[k]);
  Collect_Pending(&g_ChangedObjectList, objectIndex);
  Collect_Pending(&g_ActivationList, objectIndex);
  const int32_t count = s_collectCount;
  if (count == 0) return 0;
  it->list = NewList(count);
  *other = it->savedSelf;
  CInstance* previous = nullptr;
  int32_t w = 0;
  while (CInstance* i = s_collectHead) {
    it->list[w++] = previous;
    previous = i;
    Collect_Unlink(i);
  }
  *self = previous;
  it->cursor = it->list + count;
  return count;
}

// Returns how many instances the body runs for, with the first one already in self; it returns -1
// for targets -4, -5 and -7 and 0 when there is nothing to visit. self and other are saved first
// so that With_End can write them back.
int32_t With_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t target) {
  it->savedSelf = *self;
  it->savedOther = *other;
  it->list = nullptr;
  it->cursor = nullptr;
  if (target == -1 || target == -6) {
    // This one-slot list holds only the null marker: the single instance is already in self, so
    // the first With_Next returns false.
    it->list = SingleList();
    it->cursor = it->list + 1;
    *other = it->savedSelf;
    return 1;
  }
  if (target == -2) {
    it->list = SingleList();
    it->cursor = it->list + 1;
    *self = it->savedOther;
    *other = it->savedSelf;
    return 1;
  }
  if (target == -3) {
    // Counts first so the list is sized exactly, then fills it in the same shifted way as
    // With_CollectObject, so the room's live instances run from the last back to the head.
    InstanceList* room = g_InstanceWorld->RoomActiveList();
    int32_t count = 0;
    for (CInstance* i = room ? room->head : nullptr; i; i = i->next)
      if (Instance_IsLive(i)) ++count;
    if (count == 0) return 0;
    it->list = NewList(count);
    CInstance* previous = nullptr;
    int32_t w = 0;
    for (CInstance* i = room->head; i; i = i->next) {
      if (!Instance_IsLive(i)) continue;
      it->list[w++] = previous;
      previous = i;
    }
    *self = previous;
    *other = it->savedSelf;
    it->cursor = it->list + count;
    return count;
  }
  if (target == -4 || target == -5 || target == -7) return -1;
  if (target < 0) return 0;
  // Non-negative targets below INSTANCE_ID_FIRST are object indexes; larger ones are instance ids,
  // and a missing or dead instance gives 0.
  if (target < INSTANCE_ID_FIRST) return With_CollectObject(it, self, other, target);
  CInstance* i = InstanceById(target);
  if (!i || !Instance_IsLive(i)) return 0;
  it->list = SingleList();
  it->cursor = it->list + 1;
  *self = i;
  *other = it->savedSelf;
  return 1;
}

// Steps the cursor back one slot per call and returns false when there is no list, when the cursor
// is at the start, or when it lands on the null marker.
bool With_Next(WithIterator* it, CInstance** self) {
  if (!it->list || it->cursor <= it->list) return false;
  --it->cursor;
  CInstance* i = *it->cursor;
  if (!i) return false;
  *self = i;
  return true;
}

void With_End(WithIterator* it, CInstance** self, CInstance** other) {
  MemoryManager::Free(it->list);
  it->list = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}

// ---- code records ----

void Code_SetCompiledTable(const CompiledFunctionEntry* table, int32_t count) {
  s_compiledTable = table;
  s_compiledCount = table && count > 0 ? count : 0;
}

int32_t Code_CompiledCount() { return s_compiledCount; }

const CompiledFunctionEntry* Code_CompiledEntry(int32_t codeIndex) {
  if (codeIndex >= 0 && codeIndex < s_compiledCount) return &s_compiledTable[codeIndex];
  char text[128];
  std::snprintf(text, sizeof text, "No compiled function for code index %d (the game has %d)", codeIndex,
                s_compiledCount);
  ReportError(text, false);
  return nullptr;
}

void (*g_CodeAttachBytecode)(CCode*) = nullptr;

// The constant slot starts undefined, and then only its kind is set to real. In compiled mode the
// entry and name come from the table, and a missing entry leaves both null. Flag 1 makes a flagged
// record; any other flag makes a plain code record.
CCode::CCode(int32_t index, int32_t flag) : codeIndex(index) {
  RValue_SetUndefined(&constantValue);
  constantValue.kind = VALUE_REAL;
  if (g_ObjectModes.compiledCode) {
    compiledEntry = Code_CompiledEntry(index);
    name = compiledEntry ? compiledEntry->name : nullptr;
  }
  sourceText = "";
  text = sourceText;
  kind = flag == 1 ? CODE_KIND_FLAGGED : CODE_KIND_CODE;
  if (codeIndex >= 0) {
    next = s_allRecords;
    s_allRecords = this;
    ++s_recordCount;
    if (g_CodeAttachBytecode) g_CodeAttachBytecode(this);
  }
}

CCode::~CCode() {
  if (!keepInList && codeIndex >= 0) {
    for (CCode** p = &s_allRecords; *p; p = &(*p)->next) {
      if (*p == this) {
        *p = next;
        --s_recordCount;
        break;
      }
    }
  }
  if (kind == CODE_KIND_CONSTANT) RValue_Release(&constantValue);
  delete bytecode;
  delete lineTable;
}

int32_t Code_Add(int32_t codeIndex, int32_t flag) {
  CodeTable& t = s_codeTable;
  if (t.count + 1 > t.capacity) {
    // Capacity grows by half, so 4 becomes 6. From 0 the formula gives 0, which the next check
    // raises to 1, and the result is never below the compiled-function count.
    int32_t grown = (t.capacity * 3 + 1) / 2;
    if (grown <= t.count) grown = t.count + 1;
    if (grown < s_compiledCount) grown = s_compiledCount;
    auto* items = static_cast<CCode**>(MEM_REALLOC(t.items, sizeof(CCode*) * size_t(grown)));
    if (!items) return 0;
    t.items = items;
    t.capacity = grown;
  }
  const bool runsCode = g_ObjectModes.compiledCode || g_ObjectModes.hasCodeChunk;
  // A slot is used even when no record is made, so indexes stay in step with the calls. A record
  // is made only when either code mode is on and the index is not -1.
  t.items[t.count] = (runsCode && codeIndex != -1) ? new CCode(codeIndex, flag) : nullptr;
  return t.count++;
}

CCode* Code_Get(int32_t index) {
  return (index >= 0 && index < s_codeTable.count) ? s_codeTable.items[index] : nullptr;
}

int32_t Code_Count() { return s_codeTable.count; }
int32_t Code_RecordCount() { return s_recordCount; }
const CCode* Code_Records() { return s_allRecords; }

void Code_Free() {
  for (int32_t i = 0; i < s_codeTable.count; ++i) delete s_codeTable.items[i];
  MemoryManager::Free(s_codeTable.items);
  s_codeTable = CodeTable{};
}

// Returns true and does nothing when execution is off or code is null. Code and flagged records
// that have bytecode but no native function run in the VM; otherwise their native function, if
// any, runs as an event. Constant records copy their value into result.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args) {
  if (!g_ObjectModes.codeExecution || !code) return true;
  g_ErrorRaisedInRun = false;
  if ((code->kind == CODE_KIND_CODE || code->kind == CODE_KIND_FLAGGED) && code->bytecode &&
      !(code->compiledEntry && code->compiledEntry->fn)) {
    // Code without a native entry runs as bytecode, with the arguments of
    // the run in progress.
    const bool profiled = VM_Profiling();
    if (profiled) g_VMProfile.push(1, uint32_t(code->codeIndex));
    VM_Execute(code, self, other, result, nullptr, args ? CurrentArguments.count : 0, args, nullptr);
    if (profiled && VM_Profiling()) g_VMProfile.pop();
  } else if (code->kind == CODE_KIND_CODE || code->kind == CODE_KIND_FLAGGED) {
    // An entry without a function is game code not written yet: it runs as
    // an empty event.
    if (code->compiledEntry && code->compiledEntry->fn) CompiledFunction_AsEvent(*code->compiledEntry)(self, other);
  } else if (code->kind == CODE_KIND_CONSTANT && result) {
    RValue_Release(result);
    RValue_Copy(result, &code->constantValue);
  }
  return true;
}

bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args) {
  if (!Code_Execute(self, other, code, result, args)) ReportError(ErrorState_LastError(), false);
  return true;
}

bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args) {
  if (!Code_Execute(self, other, code, result, args) && result) RValue_SetString(result, "ERROR");
  return true;
}

void VM_ShutdownHook() {}
void Code_ShutdownHook() {}
