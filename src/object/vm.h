// The bytecode interpreter: code buffers and their instruction format, the
// run state with its operand stack and call frames, breakpoints and stepping
// for the remote debugger, and the listing of code with its source lines.
//
// Operand stack layout on this 64-bit build: every scalar item (double,
// float, int32, int64, bool, a string reference) takes one 8-byte unit and a
// value item two, so that values on the stack are always aligned. A shadow
// byte per unit records what was pushed there: an instruction that names the
// wrong kind of item (a value where an int32 lies, a string where a value
// lies) stops the code with an error instead of reading a pointer out of raw
// bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/builtin_table.h"
#include "core/value.h"

class CInstance;
class KWObjectBase;
class CScript;
struct CCode;
class tagIConsole;

// ---- instruction format ----
enum VMType : int32_t {
  VM_DOUBLE = 0,
  VM_FLOAT = 1,
  VM_INT32 = 2,
  VM_INT64 = 3,
  VM_BOOL = 4,
  VM_VARIABLE = 5,
  VM_STRING = 6,
  VM_DEBUG_STRING = 7,
  VM_DELETE = 8,
  VM_UNDEFINED = 9,
  VM_ERROR = 15,  // ".e": the 16-bit field as an int32
};

constexpr uint32_t VM_HAS_OPERAND = 0x40000000u;
constexpr int32_t VM_FUNCTION_SCRIPT_FIRST = 100000;
constexpr int32_t VM_FUNCTION_SCRIPT_EXECUTE = 499999;
constexpr int32_t VM_FUNCTION_EXTENSION_FIRST = 500000;
constexpr uint32_t VM_BREAK_WORD = 0xFFFF0000u;
constexpr uint32_t VM_BREAK_REQUEST_WORD = 0xFF0F0000u;

inline uint32_t VM_Opcode(uint32_t word) { return word >> 24; }
inline int32_t VM_Type1(uint32_t word) { return int32_t((word >> 16) & 0xF); }
inline int32_t VM_Type2(uint32_t word) { return int32_t((word >> 20) & 0xF); }
inline int32_t VM_Field16(uint32_t word) { return int32_t(int16_t(word & 0xFFFF)); }
inline int32_t VM_BranchOffset(uint32_t word) {
  const uint32_t raw = word & 0x7FFFFF;
  return (raw & 0x400000) ? int32_t(raw) - 0x800000 : int32_t(raw);
}

// Operand size of a type (what follows an instruction word with bit 30 set).
inline int32_t VM_TypeSize(int32_t type) {
  switch (type & 15) {
    case VM_DOUBLE: case VM_INT64: return 8;
    case VM_FLOAT: case VM_INT32: case VM_BOOL: case VM_VARIABLE: case VM_STRING: return 4;
    default: return 0;
  }
}
// Stack units of an item of a type on this build: 8 bytes a scalar, 16 a
// value, 0 for the types that are not stack items.
inline int32_t VM_StackSize(int32_t type) {
  switch (type & 15) {
    case VM_DOUBLE: case VM_FLOAT: case VM_INT32: case VM_INT64: case VM_BOOL: case VM_STRING: case VM_DEBUG_STRING:
    case VM_ERROR:
      return 8;
    case VM_VARIABLE: return 16;
    default: return 0;
  }
}
const char* VM_TypeSuffix(int32_t type);
// "unknown" for bytes that are no instruction.
const char* VM_OpcodeName(int32_t opcode);
bool VM_IsKnownOpcode(uint32_t opcode);
// 4, plus the operand size when the word has one.
inline int32_t VM_InstructionLength(uint32_t word) {
  // The operand of a push of a debugger string is its 4-byte table index.
  if (!(word & VM_HAS_OPERAND)) return 4;
  const int32_t t = VM_Type1(word);
  return 4 + (t == VM_DEBUG_STRING ? 4 : VM_TypeSize(t));
}

// A code buffer: instruction words, normally inside the data image.
struct VMBuffer {
  VMBuffer() = default;
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  // Predecodes once: for every word the handler of the instruction starting
  // there and its ordinal (-1 inside an operand).
  void BuildInstructionIndex();
  // A copy of words the buffer owns (tests, the debugger's code).
  void SetOwnedCode(const uint32_t* words, int32_t wordCount);

  int32_t length = 0;       // bytes, a multiple of 4
  int32_t localsCount = 0;
  int32_t argsCount = 0;    // argument count in bits 0-12, flags in 13-15
  uint32_t* code = nullptr;
  bool ownsCode = false;
  uint16_t* handlers = nullptr;  // by word: handler, and length in the high byte
  int32_t* index = nullptr;
  int32_t instructionCount = 0;
};

// ---- run state ----
struct VMCallRecord {
  // Left unset: a call fills every field, and clearing the record first
  // costs a call as much as filling it.
  VMCallRecord() {}
  int32_t returnPc;
  int32_t callerArgc;
  int32_t callerArgsUsed;   // the caller's arguments as a depth from the stack top, -1 for none
  int32_t argsUsed;         // stack depth just above the callee's arguments
  int32_t argc;
  int32_t callerFrameBase;
  CInstance* callerSelf;
  CInstance* callerOther;
  VMBuffer* callerBuffer;
  VMBuffer* callerLineTable;
  const char* callerSourceText;
  const char* callerCodeName;
  bool callerLocalsBorrowed;
  KWObjectBase* callerLocals;
  int32_t withDepth;        // open with-statements of the caller
  struct VMTryHook* tryHooks;  // the callee's open try statements (script objects)
};

struct VMWithRecord {
  CInstance* savedSelf;
  CInstance* savedOther;
  CInstance** list;
  CInstance** cursor;
};

// An open try statement of the script-object runtime: where its catch and
// finally blocks begin (-1 none), and the stack depth and with-statements
// it began with, which a caught exception returns to.
struct VMTryHook {
  VMTryHook* next;
  int32_t catchOffset;
  int32_t finallyOffset;
  int32_t stackDepth;
  int32_t withDepth;
};

struct VMExec {
  VMExec* next = nullptr;
  VMExec* previous = nullptr;
  uint8_t* stackBlock = nullptr;
  uint8_t* tags = nullptr;  // one per 8-byte unit, counted from the top
  int32_t stackSize = 0;
  int32_t used = 0;         // bytes in use, from the top of the block
  int32_t frameBase = 0;    // the current call's items start below this depth
  int32_t runBase = 0;      // depth of the run's own arguments
  bool localsBorrowed = false;
  KWObjectBase* locals = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  RValue* args = nullptr;
  int32_t argc = 0;
  VMBuffer* buffer = nullptr;
  const char* codeName = "";
  VMBuffer* lineTable = nullptr;
  const char* sourceText = nullptr;
  int32_t pc = 0;
  int32_t depth = 0;
  int32_t length = 0;
  int32_t instrPc = 0;
  bool debugLoop = false;
  std::vector<VMCallRecord> frames;
  std::vector<VMWithRecord> withs;
  VMTryHook* baseTryHooks = nullptr;  // the try statements of the run's own code
};

extern VMExec* g_VMCurrent;
extern int32_t g_VMBranchCounter;
// Error tracing: "script = %s" per run and "script call = %s" per call.
extern bool g_VMTrace;
// Bad references ignored: an object scope on undefined or unset reads as
// undefined, and a callv on something that is no function calls nothing.
extern bool g_VMBadRefsIgnore;
// The stack may grow at script calls up to this many bytes.
constexpr int32_t VM_STACK_START = 32768;
constexpr int32_t VM_STACK_STEP = 16384;
constexpr int32_t VM_STACK_LIMIT = 1024 * 1024;
// Calls in progress across every run (each holds a call record and a locals
// object), and runs started from inside others (each holds machine stack):
// past either, the call is a stack overflow that ends every run.
constexpr int32_t VM_CALL_DEPTH_LIMIT = 10000;
// Open with statements of one run: compiled code closes each before it opens
// the next at its depth, so only broken code (a jump back over a with's start)
// reaches it.
constexpr int32_t VM_WITH_DEPTH_LIMIT = 4096;
constexpr int32_t VM_RUN_NESTING_LIMIT = 256;

// Runs the code record's bytecode for self and other; result (when given)
// receives what the code returns. args stay the caller's.
void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, KWObjectBase* locals, int32_t argc,
                RValue* args, KWObjectBase* argumentsObject);
void VM_Run(VMExec* state, RValue* result);
void VM_RunDebug(VMExec* state, RValue* result, bool freeLocals);
void VMError(VMExec* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A runaway recursion entering the code named: headless, the fatal error
// "Stack overflow detected - <name>" (exit code 1, or the end of the game
// when a return game is pending); with a window, a message box with the name
// and exit code 1. The run stops either way.
void VMStackOverflow(VMExec* state, const char* codeName);
void VM_Init();
KWObjectBase* NewLocalsObject(int32_t slotCount);
// Runs script id - 100000 with the given arguments (the call handler for
// script ids, and the way native code enters a bytecode script by id).
void VM_CallScriptById(int32_t functionId, CInstance* self, CInstance* other, int32_t argc, RValue* args,
                       RValue* result);

// ---- script objects ----
// The error text of a member access that cannot be resolved: a fixed text,
// or the "Variable ... cannot be resolved." report of an object (scope -9)
// or element (scope -10) access, composed only when a hook asks for it, so
// that an access that succeeds formats nothing.
class VMAccessText {
 public:
  explicit VMAccessText(const char* text) : text_(text) {}
  VMAccessText(const char* codeName, int32_t scope, int32_t id, int32_t index, const RValue* key)
      : codeName_(codeName), scope_(scope), id_(id), index_(index), key_(key) {}
  VMAccessText(const VMAccessText&) = delete;
  VMAccessText& operator=(const VMAccessText&) = delete;
  const char* Text() const;

 private:
  mutable const char* text_ = nullptr;
  const char* codeName_ = nullptr;
  int32_t scope_ = 0;
  int32_t id_ = 0;
  int32_t index_ = 0;
  const RValue* key_ = nullptr;
  mutable char buffer_[512];
};

// What the interpreter asks of the script-object runtime, which installs it
// (JS_InstallInterpreterHooks). The instructions take their operands off the
// stack as values, hand them over and release them afterwards; a hook that
// answers false has raised a script exception (or reported an error) and
// wrote no result.
struct VMScriptObjectHooks {
  // The script-object forms of the operators: slot is the opcode's low five
  // bits (8 mul ... 20 shr), word the whole instruction word. A result that
  // is a bool (logical not, conv to bool, comparisons) comes back as a
  // value of kind bool and is pushed as a 4-byte bool.
  bool (*binary)(int32_t slot, uint32_t word, const RValue* left, const RValue* right, RValue* out) = nullptr;
  bool (*unary)(int32_t slot, uint32_t word, const RValue* operand, RValue* out) = nullptr;
  bool (*compare)(int32_t kind, const RValue* left, const RValue* right, RValue* out) = nullptr;
  bool (*convert)(uint32_t word, const RValue* operand, RValue* out) = nullptr;
  // The longest text, in bytes, that the script + may make: the
  // interpreter joins two texts itself up to it and leaves a longer one to
  // binary (which raises the runtime's error).
  int64_t maxTextBytes = 0;
  // Scope -9: the member named name of an object value (getters run); an
  // unset or undefined value raises the errors of the access, naming
  // `what`; other primitives are converted to objects for reading.
  bool (*getMember)(const RValue* object, const char* name, const VMAccessText& what, RValue* out) = nullptr;
  bool (*setMember)(const RValue* object, const char* name, const VMAccessText& what, const RValue* value) = nullptr;
  // Scope -10: container[key].
  bool (*getIndexed)(const RValue* container, const RValue* key, const VMAccessText& what, RValue* out) = nullptr;
  bool (*setIndexed)(const RValue* container, const RValue* key, const VMAccessText& what,
                     const RValue* value) = nullptr;
  // delete object.name / delete container[key]: out receives the answer.
  bool (*deleteMember)(const RValue* object, const RValue* key, RValue* out) = nullptr;
  // The value of an accessor pair read as a variable (other values stay).
  bool (*resolveAccessor)(KWObjectBase* self, RValue* value) = nullptr;
  // ToObject of a value; false when it cannot be converted (nothing raised).
  bool (*toObject)(const RValue* value, RValue* out) = nullptr;
  // The code record a script function object runs; null for a native one.
  // ownFunction tells whether the object is one of the runtime's own
  // (which callFunction calls) rather than a bare method value.
  CCode* (*functionCode)(KWObjectBase* function, bool* ownFunction) = nullptr;
  // The count of arguments a script function declares (its "length").
  double (*declaredLength)(KWObjectBase* function) = nullptr;
  // Calls a native or bound function object to completion: 2 when it threw.
  int32_t (*callFunction)(const RValue* thisValue, RValue* result, KWObjectBase* function, int32_t argc,
                          RValue* args) = nullptr;
  // A copy of the exception being caught; its unwinding ends here.
  void (*takeCaught)(RValue* out) = nullptr;
  // The "Arguments" object of a call.
  void (*makeArguments)(RValue* out, KWObjectBase* function, int32_t argc, RValue* args) = nullptr;
  void (*throwReferenceError)(const char* message) = nullptr;
  void (*throwTypeError)(const char* message) = nullptr;
  // The common cases the plain loop takes without the general hooks above.
  // A call of the built-in selfBuiltin with no arguments is run straight
  // (no frame record, nothing counted) while no profiler counts: it reads
  // nothing but self and writes nothing but its result.
  BuiltinHandler selfBuiltin = nullptr;
  // Scope -9 on an object: the data property in the named cell `slot`
  // (the slot the member's name resolves to) along a chain of ordinary
  // objects, read or stored as getMember and setMember would (a store only
  // over an existing writable own data property). False, with nothing
  // done, for any other case, which then takes the general hook.
  bool (*getMemberSlot)(KWObjectBase* object, int32_t slot, RValue* out) = nullptr;
  bool (*setMemberSlot)(KWObjectBase* object, int32_t slot, const RValue* value) = nullptr;
};
extern VMScriptObjectHooks g_VMScriptObjects;
// The runtime's "an exception is on its way to a handler" flag; the
// interpreter tests it after every instruction. Points to a false until the
// runtime installs its own.
extern const bool* g_VMUnwinding;
// Chooses the handler of the exception being thrown: the innermost open try
// statement of the current run or of a run it was started from. False when
// there is none. The runs get there as control returns to their loops.
bool VM_UnwindToHandler();
// The try-statement built-ins' work: opens a try statement in the current
// call (offsets in its code, -1 for none) and closes the innermost one.
void VM_TryHook(int32_t catchOffset, int32_t finallyOffset, int32_t argc);
void VM_TryUnhook();
// Pumps the window messages every 4096th branch; null does nothing.
extern void (*g_VMProcessMessages)();

// ---- breakpoints and stepping ----
struct Breakpoint {
  uint32_t savedWord;
  uint32_t* address;  // null when the entry is free
  int32_t conditionSize;
  const void* conditionData;
};
constexpr int32_t VM_BREAKPOINT_TABLE = 256;
extern Breakpoint g_Breakpoints[VM_BREAKPOINT_TABLE];

void Breakpoint_Add(uint32_t* address, int32_t conditionSize, const void* conditionData);
Breakpoint* Breakpoint_Find(uint32_t* address);
void Breakpoint_Remove(uint32_t* address);
void Breakpoint_ClearAll();
void Breakpoints_Arm();
void Breakpoints_Disarm();

struct VMStepRequest {
  int32_t mode = -1;  // -1 none; 0 into; 1 over (depth bound); 2 out of the source
  const char* startSource = nullptr;
  int32_t startLine = 0;
  int32_t startDepth = 0;
  bool breakRequested = false;
};
extern VMStepRequest g_VMStep;

// What the interpreter needs of the remote debugger. All null without one.
struct VMDebugHooks {
  bool (*connected)() = nullptr;
  // Services the debugger until it resumes the game.
  void (*pauseLoop)(VMExec* state) = nullptr;
  void (*tick)() = nullptr;
  // Evaluates a breakpoint condition; false when the evaluation failed.
  bool (*evaluate)(const void* condition, int32_t size, double* out) = nullptr;
  void (*paused)() = nullptr;
  // Microseconds since some fixed point (the poll clock).
  int64_t (*microseconds)() = nullptr;
};
extern VMDebugHooks g_VMDebug;
extern int32_t g_VMPollCounter;
extern int64_t g_VMLastDebuggerService;
// The run flag of the main loop: polling happens only while the game runs.
extern bool g_VMGameRunning;

// The profiler's nodes: built-in calls open kind 0 with the function id,
// script calls and code runs kind 1 with the code index; each is closed when
// the call returns. Unset, or while profiling is off, nothing is recorded.
struct VMProfileHooks {
  const bool* profiling = nullptr;  // the profiler's per-frame flag
  void (*push)(uint32_t kind, uint32_t id) = nullptr;
  void (*pop)() = nullptr;
};
extern VMProfileHooks g_VMProfile;
inline bool VM_Profiling() { return g_VMProfile.profiling && *g_VMProfile.profiling && g_VMProfile.push; }

// The call depth of the current position across nested runs.
int32_t VM_CallDepth(const VMExec* state);

// ---- listing and source lines ----
struct LineTableEntry {
  int32_t codeOffset;
  int32_t sourcePosition;
};
// Strings of the data image's table and of the debugger's, as the listing
// and push.s read them: null when the index is out of range.
extern const char* (*g_VMStringAt)(int32_t index);
extern const char* (*g_VMDebugStringAt)(int32_t index);

int32_t VM_ListInstruction(const char* codeName, const uint8_t* base, int32_t offset, int32_t size,
                           tagIConsole* output);
void VM_ListCode(const char* codeName, const VMBuffer* buffer, tagIConsole* output);
const LineTableEntry* LineTable_Find(const VMBuffer* lineTable, int32_t offset);
int32_t Code_GetLineNumber(const LineTableEntry* entry, const char* text, char** fileOut);
const char* Code_GetSourceLine(const LineTableEntry* entry, const char* text);
