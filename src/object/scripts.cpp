/*
 * Keeps the global script table as two parallel arrays: script objects and the table's own copies
 * of their names. The table is filled either from the SCPT chunk, which gives one image offset per
 * slot, or directly by Script_SetTable. Depending on the object modes, each CScript holds either
 * source text or a code index, and Compile turns that index into bytecode or a compiled entry.
 * Script_Prepare runs after loading: it compiles every script, runs the global-init codes and, in
 * script-object mode, each file's top-level code. Script_Perform swaps CurrentArguments around
 * each run and releases the arguments it was handed.
 */
#include "object/scripts.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/memory.h"
#include "core/script_object.h"
#include "object/game_descriptor.h"
#include "object/code_main.h"
#include "object/object_modes.h"
#include "object/variable_access.h"
#include "object/vm.h"

ArgumentList CurrentArguments = {0, nullptr};
void (*g_ScriptStartUpWait)() = nullptr;

namespace {

// scripts[i] and names[i] describe the same slot, and count is the length of both arrays. Either
// entry may be null for a slot that was skipped. The table owns the names and frees them in
// Script_Free.
struct ScriptTable {
  CScript** scripts = nullptr;
  char** names = nullptr;
  int32_t count = 0;
} s_table;

// memcpy reads the word without an alignment requirement, in host byte order.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Yields a string only if a NUL terminator lies inside the image. For example, with length 10 and
// offset 8, bytes 'a' then 0 give "a", but a nonzero byte at 9 gives null. Offset 0 means no
// string.
const char* ImageText(const uint8_t* image, uint32_t length, uint32_t offset) {
  if (!image || offset == 0 || offset >= length) return nullptr;
  return std::memchr(image + offset, 0, length - offset) ? reinterpret_cast<const char*>(image + offset) : nullptr;
}

// Frees any previous table first, so each load replaces the table rather than appending to it.
// Zero-filled arrays make every slot read as empty until it is filled.
void AllocateTable(int32_t n) {
  Script_Free();
  if (n <= 0) return;
  s_table.scripts = static_cast<CScript**>(MEM_ALLOC_CLEAR(sizeof(CScript*) * size_t(n)));
  s_table.names = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * size_t(n)));
  if (!s_table.scripts || !s_table.names) MemoryManager_OutOfMemory(sizeof(void*) * size_t(n));
  s_table.count = n;
}

}  // namespace

CScript::CScript(const char* scriptName) : name(scriptName) {}

// name is not freed: it points either into the image or at the table's copy, and neither is owned
// here.
CScript::~CScript() {
  delete code;
  MemoryManager::Free(sourceText);
}

// entry holds two 32-bit words. The first is the name's offset in the image. The second is the
// source text's offset in source mode, otherwise the code index. Any earlier code and compiled
// entry are dropped first. Always returns true.
bool CScript::LoadFromChunk(const uint8_t* entry, const uint8_t* image, uint32_t imageLength) {
  name = ImageText(image, imageLength, ReadU32(entry));
  delete code;
  code = nullptr;
  compiledEntry = nullptr;
  codeIndex = 0;
  uint32_t second = ReadU32(entry + 4);
  // Source mode means the image has neither a code chunk nor compiled code.
  if (!g_ObjectModes.hasCodeChunk && !g_ObjectModes.compiledCode) {
    const char* text = ImageText(image, imageLength, second);
    MemoryManager::Free(sourceText);
    sourceText = KWStrDup(text ? text : "");
  } else {
    codeIndex = int32_t(second);
  }
  return true;
}

// In compiled mode this returns true even when neither native code nor bytecode was found;
// Script_Perform then reports the missing function. In bytecode mode it rebuilds code from
// codeIndex. In source mode it returns false, which Script_Prepare reports as a compilation error.
bool CScript::Compile() {
  if (g_ObjectModes.compiledCode) {
    compiledEntry = Code_CompiledEntry(codeIndex);
    // A script without native code may still have bytecode in the image.
    if ((!compiledEntry || !compiledEntry->fn) && g_ObjectModes.hasCodeChunk && !code) {
      code = new CCode(codeIndex, 0);
      // A CCode without bytecode is discarded, so code stays null and Script_Perform takes the
      // compiled-entry path.
      if (!code->bytecode) {
        delete code;
        code = nullptr;
      }
    }
    return true;
  }
  if (!g_ObjectModes.hasCodeChunk) return false;
  delete code;
  code = new CCode(codeIndex, 0);
  return true;
}

// Never null: outside source mode, or with no text, it gives an empty string.
const char* CScript::GetText() const {
  return (sourceText && !g_ObjectModes.hasCodeChunk && !g_ObjectModes.compiledCode) ? sourceText : "";
}

// A missing or too-short chunk empties the table and still counts as success. This function always
// returns true.
bool SCPT_Load(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* image, uint32_t imageLength) {
  if (!chunk || chunkSize < 4) {
    AllocateTable(0);
    return true;
  }
  // For example, chunkSize 12 leaves room for (12 - 4) / 4 = 2 offsets, so a stored count of 5 is
  // cut to 2.
  uint32_t n = ReadU32(chunk);
  // Slots whose offset table would run past the chunk are not read.
  if (n > (chunkSize - 4) / 4) n = (chunkSize - 4) / 4;
  AllocateTable(int32_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t offset = ReadU32(chunk + 4 + 4 * i);
    // The 64-bit sum keeps offset + 8 from wrapping past imageLength. A zero or out-of-range
    // offset leaves that slot empty.
    if (offset == 0 || !image || uint64_t(offset) + 8 > imageLength) continue;
    auto* script = new CScript(nullptr);
    script->LoadFromChunk(image + offset, image, imageLength);
    MemoryManager::Free(s_table.names[i]);
    // The table keeps its own copy of the name; script->name still points into the image.
    s_table.names[i] = KWStrDup(script->name ? script->name : "");
    s_table.scripts[i] = script;
  }
  return true;
}

// names must have count entries. With codeIndices null, slot i gets code index i. Each script's
// name points at the table's copy, which is freed with the table.
void Script_SetTable(int32_t count, const char* const* names, const int32_t* codeIndices) {
  AllocateTable(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!names[i]) continue;
    s_table.names[i] = KWStrDup(names[i]);
    auto* script = new CScript(s_table.names[i]);
    script->codeIndex = codeIndices ? codeIndices[i] : i;
    s_table.scripts[i] = script;
  }
}

// Ends by resetting the table to empty, so a second call finds nothing to free.
void Script_Free() {
  for (int32_t i = 0; i < s_table.count; ++i) {
    delete s_table.scripts[i];
    MemoryManager::Free(s_table.names[i]);
  }
  MemoryManager::Free(s_table.scripts);
  MemoryManager::Free(s_table.names);
  s_table = ScriptTable{};
}

void Script_Clear() { Script_Free(); }

int32_t Script_Number() { return s_table.count; }

bool Script_Exists(int32_t index) { return index >= 0 && index < s_table.count && s_table.scripts[index]; }

const char* Script_GetName(int32_t index) {
  if (!Script_Exists(index) || !s_table.names[index]) return "<undefined>";
  return s_table.names[index];
}

// Searches from the last slot, so with duplicate names the highest index wins. Empty slots never
// match.
int32_t Script_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = s_table.count - 1; i >= 0; --i)
    if (s_table.scripts[i] && s_table.names[i] && std::strcmp(s_table.names[i], name) == 0) return i;
  return -1;
}

// Unlike Script_Exists, this returns null for an empty slot that is in range.
CScript* Script_Data(int32_t index) { return (index >= 0 && index < s_table.count) ? s_table.scripts[index] : nullptr; }

namespace {

// Two codes run the same bytecode words: shared words (or, for words the
// loader had to copy, equal copies).
bool SameBytecode(const VMBuffer* a, const VMBuffer* b) {
  // Equal only for the same pointer, or for matching length and bytes; length is the memcmp byte
  // count.
  if (!a || !b || !a->code || !b->code) return false;
  if (a->code == b->code) return true;
  return a->length == b->length && std::memcmp(a->code, b->code, size_t(a->length)) == 0;
}

}  // namespace

// Searches from the last slot for a script whose code starts at entry 0 of the same bytecode. The
// named script itself can be the answer if its own code starts at 0.
CScript* Script_FindContainer(const char* name) {
  const int32_t index = Script_Find(name);
  const CScript* named = Script_Data(index);
  const CCode* code = named ? named->code : nullptr;
  if (!code || !code->bytecode) return nullptr;
  for (int32_t i = s_table.count - 1; i >= 0; --i) {
    CScript* s = s_table.scripts[i];
    const CCode* c = s ? s->code : nullptr;
    if (c && c->bytecodeEntry == 0 && SameBytecode(c->bytecode, code->bytecode)) return s;
  }
  return nullptr;
}

// Returns false only for an empty slot, and then leaves the arguments alone. Otherwise it returns
// true even when nothing ran, and the first argc argument values are released, so the caller hands
// ownership over.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, ScriptArgs* args) {
  if (!Script_Exists(index)) return false;
  CScript* script = s_table.scripts[index];
  const ArgumentList saved = CurrentArguments;
  // A negative count or missing args counts as no arguments, so the release loops never touch
  // args.
  if (argc < 0 || !args) argc = 0;
  if (CCode* code = script->code) {
    // This early return comes before CurrentArguments is replaced, so the saved list needs no
    // restoring here.
    if (code->compiledEntry && !code->bytecode) {
      // Nothing runs, but the arguments handed over are still released.
      for (int32_t i = 0; i < argc; ++i) RValue_Release(&args->values[i]);
      return true;
    }
  }
  // Replaced for the run and restored afterwards, so a nested call sees its own arguments and the
  // caller's come back.
  CurrentArguments = {argc, args ? args->values : nullptr};
  if (!script->code) {
    const CompiledFunctionEntry* entry = script->compiledEntry;
    if (entry && entry->fn) {
      // Argument pointers on the stack for the usual short lists.
      RValue* local[16];
      RValue** pointers = local;
      // More than 16 arguments take a heap array, which is freed right after the call.
      if (argc > 16) pointers = static_cast<RValue**>(MEM_ALLOC(sizeof(RValue*) * size_t(argc)));
      for (int32_t i = 0; i < argc; ++i) pointers[i] = &args->values[i];
      CompiledFunction_AsScript(*entry)(self, other, result, argc, pointers);
      if (pointers != local) MemoryManager::Free(pointers);
    } else {
      // Game code not written yet: the run is reported and gives no result.
      char text[160];
      std::snprintf(text, sizeof text, "Script %s has no compiled function", Script_GetName(index));
      ReportError(text, false);
    }
  } else {
    Code_Execute(self, other, script->code, result, args ? args->values : nullptr);
  }
  // The arguments are released only after the run, because both CurrentArguments and the pointer
  // array refer to them during it.
  for (int32_t i = 0; i < argc; ++i) RValue_Release(&args->values[i]);
  CurrentArguments = saved;
  return true;
}

// Stops at the first script whose Compile fails, shows the script name with the last error text,
// and returns false before any init code runs.
bool Script_Prepare(const int32_t* globalInitCodes, int32_t globalInitCount) {
  for (int32_t i = 0; i < s_table.count; ++i) {
    CScript* script = s_table.scripts[i];
    if (!script || script->Compile()) continue;
    const char* last = ErrorState_LastError();
    const char* scriptName = Script_GetName(i);
    // The extra 64 bytes cover the fixed message text, the newline and the terminator.
    size_t size = std::strlen(scriptName) + std::strlen(last ? last : "") + 64;
    auto* text = static_cast<char*>(MEM_ALLOC(size));
    std::snprintf(text, size, "COMPILATION ERROR in Script: %s\n%s", scriptName, last ? last : "");
    ShowErrorMessage(text, true);
    MemoryManager::Free(text);
    return false;
  }
  // Each global-init code gets a temporary CCode and scratch result, both released after it runs.
  for (int32_t k = 0; globalInitCodes && k < globalInitCount; ++k) {
    auto* code = new CCode(globalInitCodes[k], 0);
    RValue scratch;
    RValue_SetUndefined(&scratch);
    // The global object is self and other; compiled code only passes it on
    // and the variable bridge checks an object's kind before reading fields.
    auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    Code_ExecuteAndReport(global, global, code, &scratch, nullptr);
    RValue_Release(&scratch);
    delete code;
  }
  // Outside script-object mode, the start-up wait and the top-level runs are skipped.
  if (!g_ScriptObjectMode) return true;
  // A debugger that asked to be waited for holds the game here, before any
  // script file's own code runs, until it lets the game go.
  if (g_ScriptStartUpWait) g_ScriptStartUpWait();
  // The top-level code of each script file (the code at the start of its
  // bytecode) defines the file's functions: it runs once, in slot order, on
  // the global object.
  auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
  for (int32_t i = 0; i < s_table.count; ++i) {
    const CScript* script = s_table.scripts[i];
    if (!script || !script->code || script->code->bytecodeEntry != 0) continue;
    RValue scratch;
    RValue_SetUndefined(&scratch);
    // Runs with no arguments and null args, so Script_Perform has nothing to release.
    Script_Perform(i, global, global, 0, &scratch, nullptr);
    RValue_Release(&scratch);
  }
  return true;
}
