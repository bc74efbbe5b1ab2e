// The interface through which compiled game code runs and calls back: the
// call-frame chain, the built-in bridge by id, the `with` iteration, and the
// code records that bind events to compiled functions.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "core/value.h"

class CInstance;
struct BuiltinFunction;
struct CompiledFunctionEntry;

// ---- call frames ----
// The chain head lives in the game (the descriptor hands its address over);
// until then the engine's own head is used.
extern ScriptFrame** g_FrameChainHead;
void Code_SetFrameChain(ScriptFrame** head);

// Pushes a frame for the life of a scope; game code and test fixtures use it.
class ScriptFrameScope {
 public:
  explicit ScriptFrameScope(const char* functionName) {
    frame.previous = *g_FrameChainHead;
    frame.name = functionName;
    frame.line = 0;
    *g_FrameChainHead = &frame;
  }
  ~ScriptFrameScope() { *g_FrameChainHead = frame.previous; }
  ScriptFrameScope(const ScriptFrameScope&) = delete;
  ScriptFrameScope& operator=(const ScriptFrameScope&) = delete;
  void Line(int32_t line) { frame.line = line; }

  ScriptFrame frame;
};

const char* ScriptFrame_CurrentName();

// ---- built-in bridge ----
extern BuiltinFunction* g_CurrentBuiltin;
RValue* Builtin_Call(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t functionId, RValue** args);
void F_DebugGetCallstack(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// ---- with ----
struct WithIterator {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** list;    // list[0] is the 0 end marker; null when nothing is iterated
  CInstance** cursor;
};
int32_t With_Begin(WithIterator* it, CInstance** self, CInstance** other, int32_t target);
bool With_Next(WithIterator* it, CInstance** self);
void With_End(WithIterator* it, CInstance** self, CInstance** other);
int32_t With_CollectObject(WithIterator* it, CInstance** self, CInstance** other, int32_t objectIndex);

// ---- code records ----
constexpr int32_t CODE_KIND_CODE = 1;
constexpr int32_t CODE_KIND_FLAGGED = 2;
constexpr int32_t CODE_KIND_CONSTANT = 3;

struct VMBuffer;

struct CCode {
  CCode(int32_t codeIndex, int32_t flag);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* next = nullptr;
  int32_t kind = CODE_KIND_CODE;
  const char* sourceText = "";
  RValue constantValue;
  VMBuffer* bytecode = nullptr;
  VMBuffer* lineTable = nullptr;
  const char* text = "";
  const char* name = nullptr;
  int32_t codeIndex = -1;
  const CompiledFunctionEntry* compiledEntry = nullptr;
  int32_t keepInList = 0;
  const void* bytecodeEntryWord = nullptr;
  int32_t localsCount = 0;
  int32_t argumentCount = 0;
  int32_t argumentFlags = 0;
  int32_t bytecodeEntry = 0;  // where a run starts in the bytecode (a code sharing its parent's words)
};

// Gives a new code record its bytecode, when the image carries it; set by
// the world while it loads a game.
extern void (*g_CodeAttachBytecode)(CCode* code);

// The game's compiled-function table, bound from the descriptor.
void Code_SetCompiledTable(const CompiledFunctionEntry* table, int32_t count);
// Entry codeIndex of the table; an index outside it is reported (non-fatal)
// and gives null.
const CompiledFunctionEntry* Code_CompiledEntry(int32_t codeIndex);
int32_t Code_CompiledCount();

int32_t Code_Add(int32_t codeIndex, int32_t flag);
CCode* Code_Get(int32_t index);
int32_t Code_Count();
int32_t Code_RecordCount();
// The live code records (events, scripts, rooms, placed instances), newest
// first, linked through next.
const CCode* Code_Records();
void Code_Free();
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args);
bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args);
bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue* result, RValue* args);
void VM_ShutdownHook();
void Code_ShutdownHook();

// Set when code raised an error during the current run (cleared per run).
extern bool g_ErrorRaisedInRun;
