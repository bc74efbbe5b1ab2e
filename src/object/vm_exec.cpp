// The bytecode interpreter: predecoding, the two instruction loops, the
// operand stack, calls, variable access, with-statements and the operators.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/script_object.h"
#include "core/value_convert.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/game_descriptor.h"
#include "object/gc.h"
#include "object/instance.h"
#include "object/object_base.h"
#include "object/script_ref.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"
#include "object/world_iface.h"

VMExec* g_VMCurrent = nullptr;
int32_t g_VMBranchCounter = 0;
bool g_VMTrace = false;
bool g_VMBadRefsIgnore = false;
void (*g_VMProcessMessages)() = nullptr;
VMStepRequest g_VMStep;
VMDebugHooks g_VMDebug;
VMProfileHooks g_VMProfile;
int32_t g_VMPollCounter = 0;
int64_t g_VMLastDebuggerService = 0;
bool g_VMGameRunning = true;
VMScriptObjectHooks g_VMScriptObjects;
namespace {
const bool kNeverUnwinding = false;
}  // namespace
const bool* g_VMUnwinding = &kNeverUnwinding;

namespace {

// Handlers, chosen once per instruction by the predecoder.
enum Handler : uint8_t {
  H_PUSH, H_PUSH_LOCAL, H_PUSH_GLOBAL, H_PUSH_BUILTIN, H_PUSH_I, H_POP, H_DUP, H_CONV,
  H_MUL, H_DIV, H_REM, H_MOD, H_ADD, H_SUB, H_AND, H_OR, H_XOR, H_NEG, H_NOT, H_SHL, H_SHR,
  H_SET, H_B, H_BT, H_BF, H_CALL, H_PUSHENV, H_POPENV, H_RET, H_EXIT, H_POPZ, H_BREAK,
  H_POP_LOCAL, H_CONV_INT_VAR, H_CALL_BUILTIN, H_CALL_SCRIPT, H_UNKNOWN, H_TRUNCATED,
};

// Shadow tags of the stack units.
enum Tag : uint8_t { TAG_FREE = 0, TAG_RAW = 1, TAG_STRING = 2, TAG_VALUE = 3, TAG_VALUE_REST = 4 };

Handler SlotHandler(uint32_t word) {
  const uint32_t op = VM_Opcode(word);
  if (!VM_IsKnownOpcode(op)) return H_UNKNOWN;
  return Handler(op & 31);
}

uint32_t ReadU32(const void* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

void VMBuffer::BuildInstructionIndex() {
  if (handlers) return;
  if (length < 0) length = 0;
  length &= ~3;
  if (!code) length = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(code);
  int32_t n = 0;
  // An armed breakpoint's word stands for the instruction it covers.
  auto wordAt = [&](int32_t pos) {
    uint32_t w = ReadU32(bytes + pos);
    if (VM_Opcode(w) == 0xFF)
      if (const Breakpoint* b = Breakpoint_Find(code + pos / 4)) w = b->savedWord;
    return w;
  };
  for (int32_t pos = 0; pos < length; pos += VM_InstructionLength(wordAt(pos))) ++n;
  handlers = static_cast<uint8_t*>(MEM_ALLOC(size_t(n) + 1));
  index = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * (size_t(length) / 4 + 1)));
  for (int32_t w = 0; w <= length / 4; ++w) index[w] = -1;
  index[length / 4] = n;
  instructionCount = n;
  int32_t k = 0;
  for (int32_t pos = 0; pos < length; ++k) {
    const uint32_t w = wordAt(pos);
    const int32_t len = VM_InstructionLength(w);
    index[pos / 4] = k;
    Handler h = SlotHandler(w);
    const int32_t slot = int32_t(VM_Opcode(w) & 31);
    if (pos + len > length) {
      h = H_TRUNCATED;
    } else if (h == H_UNKNOWN) {
    } else if (slot == 5 && VM_Type1(w) == VM_VARIABLE && VM_Type2(w) == VM_VARIABLE && (w & 0xFFFF) == 0xFFF9 &&
               (w & VM_HAS_OPERAND)) {
      h = H_POP_LOCAL;
    } else if (slot == 7 && (w & 0xF00) == 0 && ((w >> 16) & 0xFF) == 0x52) {
      h = H_CONV_INT_VAR;
    } else if (slot == 25 && VM_Type1(w) == VM_INT32 && (w & VM_HAS_OPERAND)) {
      const int32_t id = int32_t(ReadU32(bytes + pos + 4));
      if (id >= 0 && id < VM_FUNCTION_SCRIPT_FIRST) h = H_CALL_BUILTIN;
      else if (id >= VM_FUNCTION_SCRIPT_FIRST && id < VM_FUNCTION_SCRIPT_EXECUTE) h = H_CALL_SCRIPT;
    }
    handlers[k] = uint8_t(h);
    pos += len;
  }
  handlers[n] = H_TRUNCATED;
}

namespace {

// ---- the operand stack ----

// The address of the item whose top lies at depth `used`.
inline uint8_t* At(VMExec* s, int32_t used) { return s->stackBlock + (s->stackSize - used); }
inline uint8_t& TagAt(VMExec* s, int32_t used) { return s->tags[used / 8 - 1]; }

bool g_VMStopped = false;  // set by VMError while a run goes on

void SetTag(VMExec* s, int32_t used, int32_t size, Tag t) {
  TagAt(s, used) = t;
  if (size == 16) s->tags[used / 8 - 2] = t == TAG_VALUE ? TAG_VALUE_REST : t;
}

Tag TagForType(int32_t type) {
  switch (type) {
    case VM_VARIABLE: return TAG_VALUE;
    case VM_STRING: case VM_DEBUG_STRING: return TAG_STRING;
    default: return TAG_RAW;
  }
}

// Room for size more bytes; reports an overflow.
bool Room(VMExec* s, int32_t size) {
  if (s->used + size <= s->stackSize - 16) return true;
  VMError(s, "Stack overflow: %s uses more than %d bytes of operand stack", s->codeName, s->stackSize);
  return false;
}

// Whether the item on top (size bytes, named type) belongs to the current
// call and was pushed as that type.
bool Check(VMExec* s, int32_t type, int32_t offsetFromTop = 0) {
  const int32_t size = VM_StackSize(type);
  const int32_t top = s->used - offsetFromTop;
  if (size == 0) return true;
  if (top - size < s->frameBase) {
    VMError(s, "Stack underflow in %s at %d", s->codeName, s->instrPc);
    return false;
  }
  const uint8_t want = TagForType(type);
  if (TagAt(s, top) != want) {
    VMError(s, "Operand type mismatch in %s at %d: %s item expected", s->codeName, s->instrPc,
            VM_TypeSuffix(type));
    return false;
  }
  return true;
}

void PushRaw(VMExec* s, const void* bytes, int32_t n) {
  s->used += 8;
  uint8_t* p = At(s, s->used);
  std::memset(p, 0, 8);
  std::memcpy(p, bytes, size_t(n));
  SetTag(s, s->used, 8, TAG_RAW);
}
void PushInt32(VMExec* s, int32_t v) { PushRaw(s, &v, 4); }
void PushDouble(VMExec* s, double v) { PushRaw(s, &v, 8); }
void PushInt64(VMExec* s, int64_t v) { PushRaw(s, &v, 8); }
void PushString(VMExec* s, RefString* r) {
  s->used += 8;
  std::memcpy(At(s, s->used), &r, sizeof r);
  SetTag(s, s->used, 8, TAG_STRING);
}
// Takes over the value's references.
void PushValue(VMExec* s, const RValue& v) {
  s->used += 16;
  std::memcpy(At(s, s->used), &v, 16);
  SetTag(s, s->used, 16, TAG_VALUE);
}
RValue* TopValue(VMExec* s, int32_t offsetFromTop = 0) {
  return reinterpret_cast<RValue*>(At(s, s->used - offsetFromTop));
}

template <typename T>
T ReadItem(VMExec* s, int32_t offsetFromTop = 0) {
  T v;
  std::memcpy(&v, At(s, s->used - offsetFromTop), sizeof v);
  return v;
}

// Drops size bytes from the top (the caller has taken their contents).
void Drop(VMExec* s, int32_t size) {
  for (int32_t u = 0; u < size; u += 8) s->tags[(s->used - u) / 8 - 1] = TAG_FREE;
  s->used -= size;
}

// Releases whatever items lie above depth `floor` (an error ended the code
// with unknown items on the stack).
void ReleaseAbove(VMExec* s, int32_t floor) {
  while (s->used > floor) {
    const uint8_t t = TagAt(s, s->used);
    if (t == TAG_STRING) {
      RefString* r = ReadItem<RefString*>(s);
      if (r) r->Release();
      Drop(s, 8);
    } else if (t == TAG_VALUE && s->used - 16 >= floor) {
      RValue_Free(TopValue(s));
      Drop(s, 16);
    } else {
      Drop(s, 8);
    }
  }
}

// The value form of a typed item, taking over its references.
bool TakeOperand(VMExec* s, int32_t type, RValue* out, bool int64AsInt64 = true) {
  if (!Check(s, type)) return false;
  switch (type) {
    case VM_DOUBLE: *out = RValue_Real(ReadItem<double>(s)); break;
    case VM_FLOAT: *out = RValue_Real(double(ReadItem<float>(s))); break;
    case VM_INT32: case VM_ERROR: *out = RValue_Real(double(ReadItem<int32_t>(s))); break;
    case VM_INT64:
      *out = int64AsInt64 ? RValue_Int64(ReadItem<int64_t>(s)) : RValue_Real(double(ReadItem<int64_t>(s)));
      break;
    case VM_BOOL: *out = RValue_Bool(ReadItem<int32_t>(s) != 0); break;
    case VM_VARIABLE: std::memcpy(out, TopValue(s), 16); break;
    case VM_STRING: case VM_DEBUG_STRING: {
      RefString* r = ReadItem<RefString*>(s);
      out->pRefString = r;
      out->flags = 0;
      out->kind = VALUE_STRING;
      if (!r) RValue_SetUndefined(out), RValue_SetString(out, "");
      break;
    }
    default: RValue_SetUndefined(out); return true;
  }
  Drop(s, VM_StackSize(type));
  return true;
}

// ---- errors ----

const char* VarName(VMExec* s, int32_t scope, int32_t id) {
  const int32_t nameScope = (scope == -5 || scope == -7) ? scope : -1;
  const char* n = Variable_NameFromId(s->codeName, nameScope, id);
  return n ? n : "<unknown variable>";
}

// self and other are instances, or with script objects any object: the
// pointer is carried as the instance type without claiming it is one (the
// built-ins of script objects take it back as an object).
CInstance* AsInst(KWObjectBase* o) { return reinterpret_cast<CInstance*>(o); }
CInstance* AsInst(CInstance* i) { return i; }

// ---- frames ----

void RecycleLocals(VMExec* s) {
  if (s->locals && !s->localsBorrowed) s->locals->Recycle();
  s->locals = nullptr;
}

void EnterBuffer(VMExec* s, VMBuffer* b) {
  s->buffer = b;
  b->BuildInstructionIndex();
  s->length = b->length;
}

void SetPc(VMExec* s, int32_t pc) {
  s->pc = pc;
  if (pc >= 0 && pc <= s->length && (pc & 3) == 0) s->ordinal = s->buffer->index[pc / 4];
}

void CloseWiths(VMExec* s, size_t keep) {
  while (s->withs.size() > keep) {
    MemoryManager::Free(s->withs.back().list);
    s->withs.pop_back();
  }
}

void FreeTryHooks(VMTryHook** list) {
  while (VMTryHook* h = *list) {
    *list = h->next;
    delete h;
  }
}

// The try statements of the current call.
VMTryHook** CurrentTryHooks(VMExec* s) { return s->frames.empty() ? &s->baseTryHooks : &s->frames.back().tryHooks; }

bool ScriptObjects() { return g_ScriptObjectMode; }
bool Unwinding() { return *g_VMUnwinding; }

// Where a thrown exception is caught: the run, the call depth in it, the
// handler's code position and the stack and with-statements to return to.
struct CatchTarget {
  VMExec* run = nullptr;
  int32_t depth = 0;
  int32_t pc = 0;
  int32_t stackDepth = 0;
  size_t withDepth = 0;
  bool active = false;
};
CatchTarget s_catch;

// Returns from the current call; the callee's arguments are released and
// the stack is back at the caller's depth before it pushed them.
void PopFrame(VMExec* s) {
  --s->depth;
  if (VM_Profiling()) g_VMProfile.pop();
  VMCallRecord rec = s->frames.back();
  s->frames.pop_back();
  FreeTryHooks(&rec.tryHooks);
  ReleaseAbove(s, rec.argsUsed);
  CloseWiths(s, size_t(rec.withDepth));
  RecycleLocals(s);
  s->self = rec.callerSelf;
  s->other = rec.callerOther;
  s->lineTable = rec.callerLineTable;
  s->sourceText = rec.callerSourceText;
  s->codeName = rec.callerCodeName;
  s->locals = rec.callerLocals;
  s->localsBorrowed = rec.callerLocalsBorrowed;
  EnterBuffer(s, rec.callerBuffer);
  SetPc(s, rec.returnPc);
  // The arguments: released, and the caller's list back.
  s->frameBase = rec.callerFrameBase;
  ReleaseAbove(s, rec.argsUsed - 16 * rec.argc);
  CurrentArguments = {rec.callerArgc,
                      rec.callerArgsUsed >= 0 ? reinterpret_cast<RValue*>(At(s, rec.callerArgsUsed)) : s->args};
}

bool GrowStack(VMExec* s) {
  if (s->stackSize - s->used >= 1024) return true;
  if (s->stackSize + VM_STACK_STEP > VM_STACK_LIMIT) {
    VMError(s, "Stack overflow detected - %s", s->codeName);
    return false;
  }
  const int32_t newSize = s->stackSize + VM_STACK_STEP;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(newSize)));
  auto* tags = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(newSize / 8)));
  std::memcpy(block + VM_STACK_STEP, s->stackBlock, size_t(s->stackSize));
  std::memcpy(tags, s->tags, size_t(s->stackSize / 8));
  const int32_t argsDepth =
      CurrentArguments.values ? int32_t(s->stackBlock + s->stackSize - reinterpret_cast<uint8_t*>(CurrentArguments.values)) : -1;
  const bool argsOnStack = argsDepth > 0 && argsDepth <= s->stackSize;
  MemoryManager::Free(s->stackBlock);
  MemoryManager::Free(s->tags);
  s->stackBlock = block;
  s->tags = tags;
  s->stackSize = newSize;
  if (argsOnStack) CurrentArguments.values = reinterpret_cast<RValue*>(At(s, argsDepth));
  return true;
}

// Puts the result into the deepest argument's slot after releasing the n
// arguments on top (pushed when there are none).
void ReplaceArguments(VMExec* s, int32_t n, const RValue& result) {
  if (n == 0 && !Room(s, 16)) {
    RValue copy = result;
    RValue_Free(&copy);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    RValue_Free(TopValue(s));
    Drop(s, 16);
  }
  PushValue(s, result);
}

bool CheckArguments(VMExec* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!Check(s, VM_VARIABLE, 16 * i)) return false;
  return true;
}

void CallBuiltin(VMExec* s, int32_t id, int32_t n) {
  BuiltinFunction* record = Function_Record(id);
  if (!record || !record->handler) {
    VMError(s, "Calling an unknown built-in function (id %d)", id);
    return;
  }
  // The runtime's reserved-name built-ins ("@@...@@") take any number.
  const bool anyCount = record->name[0] == '@' && record->name[1] == '@';
  if (record->argc >= 0 && record->argc != n && !anyCount) {
    VMError(s, "Wrong number of arguments to %s: %d given, %d expected", record->name, n, record->argc);
    return;
  }
  if (!CheckArguments(s, n)) return;
  ScriptFrame frame{*g_FrameChainHead, record->name, -1};
  *g_FrameChainHead = &frame;
  BuiltinFunction* savedBuiltin = g_CurrentBuiltin;
  const char* savedName = g_CurrentBuiltinName;
  g_CurrentBuiltin = record;
  g_CurrentBuiltinName = record->name;
  RValue result;
  std::memset(&result, 0, sizeof result);
  if (VM_Profiling()) g_VMProfile.push(0, uint32_t(id));
  record->handler(&result, AsInst(s->self), AsInst(s->other), n, n > 0 ? TopValue(s) : nullptr);
  if (VM_Profiling()) g_VMProfile.pop();
  g_CurrentBuiltin = savedBuiltin;
  g_CurrentBuiltinName = savedName;
  g_VMCurrent = s;
  // A thrown exception leaves the arguments where they are: the handler's
  // stack replaces them. (The result may share the exception's value.)
  if (!Unwinding()) ReplaceArguments(s, n, result);
  *g_FrameChainHead = frame.previous;
}

// An extension function runs to completion inside the instruction; its
// result (the real 0 unless it writes one) replaces the arguments.
void CallExtension(VMExec* s, int32_t index, int32_t n) {
  if (!CheckArguments(s, n)) return;
  RValue result;
  std::memset(&result, 0, sizeof result);
  g_ExtensionFunctionCall(index, n, n > 0 ? TopValue(s) : nullptr, &result);
  g_VMCurrent = s;
  ReplaceArguments(s, n, result);
}

void EnterCode(VMExec* s, CCode* code, int32_t n, KWObjectBase* locals, bool owned,
               KWObjectBase* argumentsObject);

// Enters script's bytecode with the n arguments on top of the stack.
void CallScript(VMExec* s, int32_t scriptIndex, int32_t n) {
  CScript* script = Script_Data(scriptIndex);
  if (!script) {
    VMError(s, "call to non-existent script\n");
    return;
  }
  if (!CheckArguments(s, n)) return;
  CCode* code = script->code;
  if (!code || !code->bytecode) {
    // A script of native code runs inside the instruction.
    RValue result = RValue_Real(0.0);
    if (script->compiledEntry && script->compiledEntry->fn) {
      RValue* args = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(n > 0 ? n : 1)));
      for (int32_t i = 0; i < n; ++i) std::memcpy(&args[i], TopValue(s, 16 * i), 16);
      Drop(s, 16 * n);
      ScriptArgs list{n, args};
      Script_Perform(scriptIndex, AsInst(s->self), AsInst(s->other), n, &result, &list);
      MemoryManager::Free(args);
      g_VMCurrent = s;
      PushValue(s, result);
    } else {
      ReplaceArguments(s, n, result);
    }
    return;
  }
  if (g_VMTrace) std::fprintf(stderr, "script call = %s\n", script->name ? script->name : "");
  EnterCode(s, code, n, nullptr, false, nullptr);
}

// Enters code's bytecode in this run with the n arguments on top of the
// stack. Without a locals object the code gets a new one of its own (none
// when its flags say so); a given one is the callee's when owned, else
// borrowed. The arguments object goes into slot 0 of the locals.
void EnterCode(VMExec* s, CCode* code, int32_t n, KWObjectBase* locals, bool owned,
               KWObjectBase* argumentsObject) {
  if (!GrowStack(s)) {
    if (locals && owned) locals->Recycle();
    return;
  }
  VMCallRecord rec{};
  rec.returnPc = s->pc;
  rec.callerArgc = CurrentArguments.count;
  rec.callerArgsUsed = -1;
  if (CurrentArguments.values) {
    const auto* p = reinterpret_cast<uint8_t*>(CurrentArguments.values);
    if (p >= s->stackBlock && p < s->stackBlock + s->stackSize) rec.callerArgsUsed = int32_t(s->stackBlock + s->stackSize - p);
  }
  rec.argsUsed = s->used;
  rec.argc = n;
  rec.callerFrameBase = s->frameBase;
  rec.callerSelf = AsInst(s->self);
  rec.callerOther = AsInst(s->other);
  rec.callerBuffer = s->buffer;
  rec.callerLineTable = s->lineTable;
  rec.callerSourceText = s->sourceText;
  rec.callerCodeName = s->codeName;
  rec.callerLocalsBorrowed = s->localsBorrowed;
  rec.callerLocals = s->locals;
  rec.withDepth = int32_t(s->withs.size());
  rec.tryHooks = nullptr;
  s->frames.push_back(rec);
  CurrentArguments = {n, reinterpret_cast<RValue*>(At(s, s->used))};
  s->frameBase = s->used;
  s->lineTable = code->lineTable;
  s->sourceText = code->sourceText;
  s->codeName = code->name ? code->name : "";
  EnterBuffer(s, code->bytecode);
  const int32_t entry = code->bytecodeEntry;
  const int32_t flags = (code->bytecode->argsCount >> 13) & 7;
  if (locals) {
    s->locals = locals;
    s->localsBorrowed = !owned;
    if (ScriptObjects() && argumentsObject && locals->slotCount > 0) {
      ContextGuard guard(locals);
      RValue* slot0 = locals->SlotAt(0);
      RValue_Free(slot0);
      slot0->pObj = argumentsObject;
      slot0->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE;
      slot0->kind = VALUE_OBJECT;
    }
  } else if (flags & 4) {
    s->locals = nullptr;
    s->localsBorrowed = true;
  } else {
    s->locals = NewLocalsObject(code->localsCount > 0 ? code->localsCount : code->bytecode->localsCount);
    s->localsBorrowed = false;
  }
  ++s->depth;
  if (VM_Profiling()) g_VMProfile.push(1, uint32_t(code->codeIndex));
  SetPc(s, entry);
}

// ---- variables ----

struct VarRef {
  int32_t id;
  int32_t scope;
  int32_t index;
  // Scope -9: the object value; -10: the container and the key. Owned.
  RValue object;
  RValue key;
  ~VarRef() {
    RValue_Free(&object);
    RValue_Free(&key);
  }
};

// Takes the index and scope a variable reference asks for from the stack.
bool DecodeRef(VMExec* s, uint32_t word, const uint32_t* operand, VarRef* r) {
  RValue_SetUndefined(&r->object);
  RValue_SetUndefined(&r->key);
  if (!(word & VM_HAS_OPERAND)) {
    r->id = -1;
    r->index = ARRAY_INDEX_NONE;
    r->scope = VM_Field16(word);
    return true;
  }
  const uint32_t ref = ReadU32(operand);
  r->id = int32_t(ref & 0x0FFFFFFF);
  r->index = ARRAY_INDEX_NONE;
  if (!(ref & 0x80000000u)) {
    if (!Check(s, VM_INT32)) return false;
    r->index = ReadItem<int32_t>(s);
    Drop(s, 8);
  }
  if (ref & 0x20000000u) {
    r->scope = VM_Field16(word);
  } else {
    if (!Check(s, VM_INT32)) return false;
    r->scope = ReadItem<int32_t>(s);
    Drop(s, 8);
  }
  if (ref & 0x40000000u) r->scope += 100000;
  // The object (and key) of the script-object scopes lie below.
  if (r->scope == -9 || r->scope == -10) {
    if (!Check(s, VM_VARIABLE)) return false;
    std::memcpy(&r->object, TopValue(s), 16);
    Drop(s, 16);
    if (r->scope == -10) {
      if (!Check(s, VM_VARIABLE)) return false;
      std::memcpy(&r->key, TopValue(s), 16);
      Drop(s, 16);
    }
  }
  return true;
}

// The property name a variable id stands for on a script object.
const char* MemberName(int32_t id) {
  const char* n = id >= VARIABLE_ID_SLOT_BASE ? Variable_InstanceName(id - VARIABLE_ID_SLOT_BASE)
                                              : BuiltinVariable_Name(id);
  return n ? n : "";
}

// The message of an access that cannot be resolved.
const char* Unresolved(VMExec* s, const VarRef& r, char* buffer, size_t size) {
  if (r.scope == -10) {
    char* key = RValue_ToNewText(&r.key);
    std::snprintf(buffer, size, "Variable %s[%s](%d, %d) cannot be resolved.", Target_ObjectName(r.scope),
                  key ? key : "", r.id, r.index);
    MemoryManager::Free(key);
  } else {
    std::snprintf(buffer, size, "Variable %s.%s(%d, %d) cannot be resolved.", Target_ObjectName(r.scope),
                  VarName(s, r.scope, r.id), r.id, r.index);
  }
  return buffer;
}

bool NeedsRuntime(VMExec* s, const VarRef& r) {
  if (ScriptObjects() && g_VMScriptObjects.getMember) return true;
  VMError(s, "Variable scope %d needs the script object runtime", r.scope);
  return false;
}

// The call's locals, then each enclosing one along the scope links: the
// first whose slot n is set (null for none).
RValue* ChainCell(VMExec* s, int32_t id) {
  const int32_t n = id - VARIABLE_ID_SLOT_BASE;
  if (n < 0) return nullptr;
  for (KWObjectBase* o = s->locals; o; o = o->scopeNext) {
    if (o->slotCount <= n) continue;
    RValue* cell = o->SlotAt(n);
    if (cell && RValue_Kind(cell) != VALUE_UNSET) return cell;
  }
  return nullptr;
}

// The arguments object of the call depth links out from this one.
KWObjectBase* EnclosingArguments(VMExec* s, int32_t depth) {
  KWObjectBase* o = s->locals;
  for (int32_t d = 0; d < depth && o; ++d) o = o->scopeNext;
  if (!o || o->slotCount <= 0) return nullptr;
  const RValue* slot0 = o->SlotAt(0);
  return (slot0 && RValue_Kind(slot0) == VALUE_OBJECT) ? slot0->pObj : nullptr;
}

bool LocalCell(VMExec* s, int32_t id, RValue** cell) {
  *cell = nullptr;
  KWObjectBase* l = s->locals;
  if (!l || l->slotCount <= 0) return false;
  const int32_t n = id - VARIABLE_ID_SLOT_BASE;
  if (n < 0 || n >= l->slotCount) {
    VMError(s, "local variable %s(%d) lies outside the %d locals of %s", VarName(s, TARGET_LOCAL, id), id,
            l->slotCount, s->codeName);
    return false;
  }
  *cell = l->SlotAt(n);
  return true;
}

// Whether id may be read or written without an instance: the game-wide
// built-in variables.
bool NeedsNoInstance(int32_t id) { return id >= g_BuiltinInstanceVariableCount && id < VARIABLE_ID_BUILTIN_LIMIT; }

// The built-in instance variables live in instances only: a script
// object as self has none of them.
bool InstanceOrNone(KWObjectBase* o, int32_t id) {
  return !o || id >= VARIABLE_ID_SLOT_BASE || o->kind == OBJECT_KIND_INSTANCE;
}
bool GetOn(CInstance* self, int32_t id, int32_t index, RValue* out) {
  KWObjectBase* o = reinterpret_cast<KWObjectBase*>(self);
  return (o || NeedsNoInstance(id)) && InstanceOrNone(o, id) && Variable_GetDirect(o, id, index, out);
}
bool SetOn(CInstance* self, int32_t id, int32_t index, const RValue* v) {
  KWObjectBase* o = reinterpret_cast<KWObjectBase*>(self);
  return (o || NeedsNoInstance(id)) && InstanceOrNone(o, id) && Variable_SetDirect(o, id, index, v);
}

bool ReadVariable(VMExec* s, const VarRef& r, RValue* out) {
  switch (r.scope) {
    case -1: return GetOn(s->self, r.id, r.index, out);
    case -2: return GetOn(s->other, r.id, r.index, out);
    case -4: g_VariableAccessFailed = 1; return false;
    case -5: return VM_GetGlobal(r.id, r.index, out);
    case -6:
      if (Variable_IsInstanceFlagged(r.id)) return VM_GetGlobal(r.id, r.index, out);
      return GetOn(s->self, r.id, r.index, out);
    case -7: {
      RValue* cell;
      if (!LocalCell(s, r.id, &cell)) return false;
      // Script code reads a local it has not set yet as it is.
      if (ScriptObjects() && RValue_Kind(cell) == VALUE_UNSET && r.index == ARRAY_INDEX_NONE) return true;
      return Array_GetElement(out, cell, r.index);
    }
    case -8: {
      RValue* cell = nullptr;
      if (r.id >= VARIABLE_ID_SLOT_BASE && s->locals && s->locals->slotCount > r.id - VARIABLE_ID_SLOT_BASE &&
          LocalCell(s, r.id, &cell) && Array_GetElement(out, cell, r.index) && RValue_Kind(out) != VALUE_UNSET)
        return true;
      return GetOn(s->self, r.id, r.index, out);
    }
    case -9: case -10: {
      if (!NeedsRuntime(s, r)) return false;
      char message[512];
      Unresolved(s, r, message, sizeof message);
      const int32_t objectKind = RValue_Kind(&r.object);
      if (r.scope == -9 && g_VMBadRefsIgnore && (objectKind == VALUE_UNDEFINED || objectKind == VALUE_UNSET)) {
        RValue_SetUndefined(out);
        return true;
      }
      if (r.scope == -9) return g_VMScriptObjects.getMember(&r.object, MemberName(r.id), message, out);
      return g_VMScriptObjects.getIndexed(&r.object, &r.key, message, out);
    }
    case -11:
      if (!VM_GetGlobalScoped(r.id, r.index, out)) return false;
      if (ScriptObjects() && g_VMScriptObjects.resolveAccessor)
        return g_VMScriptObjects.resolveAccessor(g_GlobalScopeHead, out);
      return true;
    case -12: {
      RValue* cell = ChainCell(s, r.id);
      return cell && Array_GetElement(out, cell, r.index);
    }
    case -13: {
      const int32_t n = r.id & 0xFF, depth = (r.id >> 8) & 0xFF;
      if (depth != 0) {
        KWObjectBase* arguments = EnclosingArguments(s, depth);
        if (!arguments || !ScriptObjects() || !g_VMScriptObjects.getIndexed) {
          VMError(s, "Unable to find any instance for argument scope '%d / %d'", n, depth);
          return false;
        }
        RValue object;
        object.pObj = arguments;
        object.flags = 0;
        object.kind = VALUE_OBJECT;
        const RValue key = RValue_Real(double(n));
        return g_VMScriptObjects.getIndexed(&object, &key, "arguments", out);
      }
      if (n >= CurrentArguments.count || !CurrentArguments.values) return false;
      RValue_Copy(out, &CurrentArguments.values[n]);
      return true;
    }
    case -14: return true;
    default: break;
  }
  if (r.scope == -3 || r.scope >= 0) {
    if (!Variable_GetOn(r.scope, r.id, r.index, out)) {
      if (!g_ArrayIndexError.failed && g_VariableAccessFailed) {
        VMError(s, "Unable to find any instance for object index '%d' name '%s'", r.scope, Target_ObjectName(r.scope));
      }
      return false;
    }
    return true;
  }
  VMError(s, "Variable references an unsupported scope (%d).%s", r.scope, VarName(s, r.scope, r.id));
  return false;
}

void ExecPushVariable(VMExec* s, uint32_t word, const uint32_t* operand) {
  VarRef r;
  if (!DecodeRef(s, word, operand, &r) || !Room(s, 16)) return;
  g_VariableAccessFailed = 0;
  g_ArrayIndexError.failed = 0;
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
  const bool ok = ReadVariable(s, r, &v);
  PushValue(s, v);
  if (g_VMStopped || Unwinding()) return;
  // Script code reads what was never set as it is.
  if (ScriptObjects() && (ok || r.scope == -9 || r.scope == -10)) return;
  // A script object as self has no instance id to show.
  const KWObjectBase* selfObject = reinterpret_cast<const KWObjectBase*>(s->self);
  const bool selfIsInstance = selfObject && selfObject->kind == OBJECT_KIND_INSTANCE;
  const int32_t shownScope = (r.scope == -1 && selfIsInstance) ? s->self->id : r.scope;
  if (!ok) {
    if (g_ArrayIndexError.failed) {
      const ArrayIndexErrorRecord& e = g_ArrayIndexError;
      VMError(s, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row, e.column,
              e.rowCount, e.rowLength, r.scope, VarName(s, r.scope, r.id), r.id, r.index);
    } else if (g_VariableAccessFailed) {
      VMError(s, "Unable to find any instance for object index '%d' name '%s'", r.scope, Target_ObjectName(r.scope));
    } else if (RValue_Kind(&v) == VALUE_UNSET) {
      VMError(s, "Variable %s.%s(%d, %d) not set before reading it.", Target_ObjectName(shownScope),
              VarName(s, r.scope, r.id), r.id, r.index);
    } else {
      VMError(s, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shownScope, VarName(s, r.scope, r.id), r.id,
              r.index);
    }
  } else if (RValue_Kind(&v) == VALUE_UNSET && r.scope != -14) {
    VMError(s, "Variable %s.%s(%d, %d) not set before reading it.", Target_ObjectName(shownScope),
            VarName(s, r.scope, r.id), r.id, r.index);
  }
}

void ExecPush(VMExec* s, uint32_t word, const uint32_t* operand) {
  const int32_t t = VM_Type1(word);
  if (t == VM_VARIABLE) return ExecPushVariable(s, word, operand);
  if (VM_StackSize(t) == 0) return;
  if (!Room(s, 8)) return;
  if (!(word & VM_HAS_OPERAND) && t != VM_ERROR) {
    VMError(s, "push%s without its operand", VM_TypeSuffix(t));
    return;
  }
  switch (t) {
    case VM_DOUBLE: case VM_INT64: PushRaw(s, operand, 8); break;
    case VM_FLOAT: case VM_INT32: case VM_BOOL: PushRaw(s, operand, 4); break;
    case VM_ERROR: PushInt32(s, VM_Field16(word)); break;
    case VM_STRING: case VM_DEBUG_STRING: {
      const int32_t i = int32_t(ReadU32(operand));
      const char* text = t == VM_STRING ? (g_VMStringAt ? g_VMStringAt(i) : nullptr)
                                        : (g_VMDebugStringAt ? g_VMDebugStringAt(i) : nullptr);
      PushString(s, text ? new RefString(text) : nullptr);
      break;
    }
    default: break;
  }
}

void ExecPushLocalOrGlobal(VMExec* s, const uint32_t* operand, bool global) {
  if (!Room(s, 16)) return;
  const uint32_t ref = ReadU32(operand);
  const int32_t id = int32_t(ref & 0x0FFFFFFF);
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
  if (global) {
    VM_GetGlobal(id, ARRAY_INDEX_NONE, &v);
  } else {
    RValue* cell;
    if (LocalCell(s, id, &cell)) RValue_Copy(&v, cell);
  }
  PushValue(s, v);
  if (RValue_Kind(&v) != VALUE_UNSET || g_VMStopped) return;
  if (global)
    VMError(s, "global variable name '%s' index (%d) not set before reading it.", VarName(s, -5, id), id);
  else
    VMError(s, "local variable %s(%d, %d) not set before reading it.", VarName(s, -7, id), id, ARRAY_INDEX_NONE);
}

void ExecPushBuiltin(VMExec* s, const uint32_t* operand) {
  if (!Room(s, 16)) return;
  const int32_t id = int32_t(ReadU32(operand) & 0x0FFFFFFF);
  PushValue(s, RValue_Real(0.0));
  if (id >= g_BuiltinVariableCount) {
    VMError(s, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariableCount);
    return;
  }
  // Instance variables are read on self: there is no instance to give them otherwise.
  CInstance* inst = id < g_BuiltinInstanceVariableCount ? AsInst(s->self) : nullptr;
  if (inst && !InstanceOrNone(reinterpret_cast<KWObjectBase*>(inst), id)) inst = nullptr;
  if (!g_BuiltinVariables[id].getter || (id < g_BuiltinInstanceVariableCount && !inst)) {
    VMError(s, "DoPushBuiltin :: variable %s has no instance to read", BuiltinVariable_Name(id));
    return;
  }
  RValue* slot = TopValue(s);
  g_BuiltinVariables[id].getter(inst, ARRAY_INDEX_NONE, slot);
}

bool StoreVariable(VMExec* s, const VarRef& r, const RValue* v) {
  switch (r.scope) {
    case -1: return SetOn(s->self, r.id, r.index, v);
    case -2: return SetOn(s->other, r.id, r.index, v);
    case -5: VM_SetGlobal(r.id, r.index, v); return true;
    case -6: case -8:
      if (Variable_IsInstanceFlagged(r.id)) {
        VM_SetGlobal(r.id, r.index, v);
        return true;
      }
      return SetOn(s->self, r.id, r.index, v);
    case -7: {
      if (!s->locals || s->locals->slotCount <= 0) return true;
      RValue* cell;
      if (!LocalCell(s, r.id, &cell)) return !g_VMStopped ? false : true;
      Array_SetElement(cell, v, r.index);
      return true;
    }
    case -9: case -10: {
      if (!NeedsRuntime(s, r)) return true;
      char message[512];
      Unresolved(s, r, message, sizeof message);
      if (r.scope == -9) g_VMScriptObjects.setMember(&r.object, MemberName(r.id), message, v);
      else g_VMScriptObjects.setIndexed(&r.object, &r.key, message, v);
      return true;
    }
    case -11: VM_SetGlobalScoped(r.id, r.index, v); return true;
    case -12: {
      if (!s->locals) return true;
      RValue* cell = ChainCell(s, r.id);
      if (!cell) return false;
      Array_SetElement(cell, v, r.index);
      return true;
    }
    case -13: {
      const int32_t n = r.id & 0xFF, depth = (r.id >> 8) & 0xFF;
      if (depth != 0) {
        KWObjectBase* arguments = EnclosingArguments(s, depth);
        if (!arguments || !ScriptObjects() || !g_VMScriptObjects.setIndexed) {
          VMError(s, "Unable to find any instance for argument scope '%d / %d'", n, depth);
          return true;
        }
        RValue object;
        object.pObj = arguments;
        object.flags = 0;
        object.kind = VALUE_OBJECT;
        const RValue key = RValue_Real(double(n));
        g_VMScriptObjects.setIndexed(&object, &key, "arguments", v);
        return true;
      }
      if (n >= CurrentArguments.count || !CurrentArguments.values) return false;
      RValue_Release(&CurrentArguments.values[n]);
      RValue_Copy(&CurrentArguments.values[n], v);
      return true;
    }
    default: break;
  }
  if (r.scope >= 0) return Variable_SetOn(r.scope, r.id, r.index, v);
  VMError(s, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope, VarName(s, r.scope, r.id));
  return true;
}

// delete of a variable: pushes whether it went.
void ExecDelete(VMExec* s, VarRef& r) {
  if (!Room(s, 16)) return;
  bool answer = false;
  switch (r.scope) {
    case -7: {
      RValue* cell;
      answer = s->locals && LocalCell(s, r.id, &cell) && RValue_Kind(cell) == VALUE_UNDEFINED;
      break;
    }
    case -11: answer = VM_DeleteGlobalScoped(r.id, r.index); break;
    case -12: {
      RValue* cell = ChainCell(s, r.id);
      answer = true;
      if (cell && !(cell->flags & RVALUE_FLAG_CONFIGURABLE)) {
        answer = false;
      } else if (cell) {
        RValue_Free(cell);
        RValue_SetUndefined(cell);
      }
      break;
    }
    case -13: break;
    case -9: case -10: {
      if (!NeedsRuntime(s, r)) return;
      if (RValue_Kind(&r.object) == VALUE_UNSET) {
        g_VMScriptObjects.throwReferenceError("Cannot find variable to delete");
        return;
      }
      RValue key;
      RValue_SetUndefined(&key);
      if (r.scope == -9) RValue_SetString(&key, MemberName(r.id));
      else RValue_Copy(&key, &r.key);
      RValue out = RValue_Bool(false);
      const bool ok = g_VMScriptObjects.deleteMember(&r.object, &key, &out);
      RValue_Free(&key);
      if (!ok || Unwinding()) return;
      answer = RValue_Kind(&out) == VALUE_BOOL && out.val != 0.0;
      RValue_Free(&out);
      break;
    }
    default:
      VMError(s, "Pop :: Execution Error - delete of a variable in scope %d", r.scope);
      return;
  }
  PushValue(s, RValue_Bool(answer));
}

void ExecPop(VMExec* s, uint32_t word, const uint32_t* operand) {
  const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  if (t1 == VM_ERROR) {
    // Exchange of the two top items of type 2, then a move of the stack.
    const int32_t size = VM_StackSize(t2);
    const int32_t low = int8_t(word & 0xFF), high = int8_t((word >> 8) & 0xFF);
    const int32_t nominal = t2 == VM_VARIABLE ? 16 : VM_TypeSize(t2);
    if (size == 0 || 4 * low != nominal) return;
    if (!Check(s, t2) || !Check(s, t2, size)) return;
    uint8_t tmp[16];
    std::memcpy(tmp, At(s, s->used), size_t(size));
    std::memmove(At(s, s->used), At(s, s->used - size), size_t(size));
    std::memcpy(At(s, s->used - size), tmp, size_t(size));
    if (high != 0) VMError(s, "Pop :: Execution Error - stack move of %d is not supported", high);
    return;
  }
  if (t1 != VM_INT32 && t1 != VM_VARIABLE) {
    VMError(s, "Pop :: Execution Error - Instruction malformed");
    return;
  }
  VarRef r{};
  RValue v;
  RValue_SetUndefined(&v);
  const bool valueFirst = t1 == VM_INT32;
  auto takeValue = [&]() -> bool {
    switch (t2) {
      case VM_DOUBLE: case VM_INT32: case VM_INT64: case VM_BOOL: case VM_VARIABLE: case VM_STRING:
        return TakeOperand(s, t2, &v, !valueFirst);
      case VM_UNDEFINED: if (!valueFirst) return true; [[fallthrough]];
      default: VMError(s, "Pop :: Execution Engine"); return false;
    }
  };
  if (valueFirst) {
    if (!takeValue()) return;
    if (word & VM_HAS_OPERAND && (ReadU32(operand) & 0x10000000u)) v.flags &= ~RVALUE_FLAG_CONFIGURABLE;
    if (!DecodeRef(s, word, operand, &r)) return RValue_Free(&v);
  } else {
    if (!DecodeRef(s, word, operand, &r)) return;
    if (t2 == VM_DELETE) return ExecDelete(s, r);
    if (t2 == VM_UNDEFINED && r.scope == -12 && r.id != VARIABLE_ID_SLOT_BASE) {
      // var x; in a closure: the call's own slot becomes undefined.
      RValue* cell;
      if (s->locals && LocalCell(s, r.id, &cell)) {
        RValue u;
        RValue_SetUndefined(&u);
        Array_SetElement(cell, &u, ARRAY_INDEX_NONE);
      }
      return;
    }
    if (!takeValue()) return;
  }
  if (ScriptObjects() && RValue_Kind(&v) == VALUE_UNSET && g_VMScriptObjects.throwReferenceError) {
    char message[512];
    std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                  VarName(s, r.scope, r.id));
    g_VMScriptObjects.throwReferenceError(message);
    return;
  }
  g_ArrayIndexError.failed = 0;
  const bool ok = StoreVariable(s, r, &v);
  if (!g_VMStopped && (!ok || g_ArrayIndexError.failed)) {
    if (g_ArrayIndexError.failed) {
      const ArrayIndexErrorRecord& e = g_ArrayIndexError;
      VMError(s, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row, e.column,
              e.rowCount, e.rowLength, r.scope, VarName(s, r.scope, r.id), r.id, r.index);
    } else {
      VMError(s, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(s, r.scope, r.id));
    }
  }
  RValue_Free(&v);
}

void ExecPopLocal(VMExec* s, const uint32_t* operand) {
  const uint32_t ref = ReadU32(operand);
  int32_t index = ARRAY_INDEX_NONE;
  if (!(ref & 0x80000000u)) {
    if (!Check(s, VM_INT32)) return;
    index = ReadItem<int32_t>(s);
    Drop(s, 8);
  }
  if (!(ref & 0x20000000u)) {
    if (!Check(s, VM_INT32)) return;
    Drop(s, 8);
  }
  RValue v;
  if (!TakeOperand(s, VM_VARIABLE, &v)) return;
  if (ScriptObjects() && RValue_Kind(&v) == VALUE_UNSET && g_VMScriptObjects.throwReferenceError) {
    char message[512];
    std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                  VarName(s, TARGET_LOCAL, int32_t(ref & 0x0FFFFFFF)));
    g_VMScriptObjects.throwReferenceError(message);
    return;
  }
  RValue* cell;
  if (LocalCell(s, int32_t(ref & 0x0FFFFFFF), &cell)) Array_SetElement(cell, &v, index);
  RValue_Free(&v);
}

// ---- operators ----

enum Work { W_NONE, W_DOUBLE, W_INT32, W_INT64, W_BOOL, W_STRING };

struct Operand {
  Work w = W_NONE;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* str = nullptr;  // the item's reference (declared strings) or a variable's
  bool ownsString = false;
  int32_t size = 0;
};

// Reads an operand at offsetFromTop; false after reporting its error.
bool ReadOperand(VMExec* s, const char* op, int32_t side, int32_t type, int32_t offsetFromTop, bool stringsOk,
                 Operand* o) {
  o->size = VM_StackSize(type);
  if (type > VM_STRING) {
    o->size = 0;
    return true;
  }
  if (type == VM_STRING && !stringsOk) {
    VMError(s, "%s :%d: Execution Engine - Cannot operate on string type", op, side);
    o->size = 0;
    return false;
  }
  if (!Check(s, type, offsetFromTop)) return false;
  const uint8_t* p = At(s, s->used - offsetFromTop);
  switch (type) {
    case VM_DOUBLE: std::memcpy(&o->d, p, 8); o->w = W_DOUBLE; break;
    case VM_FLOAT: o->w = W_NONE; break;  // no operator takes a float
    case VM_INT32: std::memcpy(&o->i, p, 4); o->w = W_INT32; break;
    case VM_INT64: std::memcpy(&o->l, p, 8); o->w = W_INT64; break;
    case VM_BOOL: std::memcpy(&o->i, p, 4); o->w = W_BOOL; break;
    case VM_STRING: std::memcpy(&o->str, p, sizeof o->str); o->ownsString = true; o->w = W_STRING; break;
    case VM_VARIABLE: {
      RValue v;
      std::memcpy(&v, p, 16);
      switch (v.kind) {
        case VALUE_REAL: case VALUE_BOOL: o->d = v.val; o->w = W_DOUBLE; break;
        case VALUE_INT32: o->i = v.v32; o->w = W_INT32; break;
        case VALUE_INT64: o->l = v.v64; o->w = W_INT64; break;
        case VALUE_STRING:
          if (!stringsOk) {
            VMError(s, "%s :%d: Execution Engine - Cannot operate on string type", op, side);
            return false;
          }
          o->str = v.pRefString;
          o->w = W_STRING;
          break;
        case VALUE_ARRAY: VMError(s, "%s :%d: illegal array use", op, side); return false;
        case VALUE_PTR: VMError(s, "%s :%d: illegal pointer use", op, side); return false;
        case VALUE_UNDEFINED: VMError(s, "%s :%d: undefined value", op, side); return false;
        default: VMError(s, "%s :%d: Malformed variable", op, side); return false;
      }
      break;
    }
    default: break;
  }
  return true;
}

void PushResult(VMExec* s, bool asValue, Work w, double d, int32_t i, int64_t l, RefString* str) {
  if (asValue) {
    RValue v;
    switch (w) {
      case W_DOUBLE: v = RValue_Real(d); break;
      case W_INT32: v = RValue_Int32(i); break;
      case W_INT64: v = RValue_Int64(l); break;
      case W_BOOL: v = RValue_Bool(i != 0); break;
      case W_STRING:
        v.pRefString = str;
        v.flags = 0;
        v.kind = VALUE_STRING;
        break;
      default: RValue_SetUndefined(&v); break;
    }
    PushValue(s, v);
    return;
  }
  switch (w) {
    case W_DOUBLE: PushDouble(s, d); break;
    case W_INT32: case W_BOOL: PushInt32(s, i); break;
    case W_INT64: PushInt64(s, l); break;
    case W_STRING: PushString(s, str); break;
    default: break;
  }
}

// A result of the script-object forms: a value of kind bool goes on the
// stack as a 4-byte bool when asked, everything else as a value.
void PushScriptResult(VMExec* s, RValue* v, bool boolAsItem) {
  if (boolAsItem && RValue_Kind(v) == VALUE_BOOL) {
    const int32_t b = v->val != 0.0 ? 1 : 0;
    RValue_Free(v);
    PushInt32(s, b);
    return;
  }
  PushValue(s, *v);
}

// The script-object form of an operator: the operands (right on top) as
// values, handed to the runtime; nothing is pushed when it threw.
void ExecScriptOperator(VMExec* s, uint32_t word, int32_t operands, bool boolAsItem) {
  const int32_t slot = int32_t(VM_Opcode(word) & 31);
  if (!ScriptObjects() || !g_VMScriptObjects.binary) {
    VMError(s, "%s :: the script-object form needs the script object runtime", VM_OpcodeName(int32_t(VM_Opcode(word))));
    return;
  }
  RValue right, left;
  RValue_SetUndefined(&right);
  RValue_SetUndefined(&left);
  if (!TakeOperand(s, VM_Type1(word), &right, false)) return;
  if (operands == 2 && !TakeOperand(s, VM_Type2(word), &left, false)) {
    RValue_Free(&right);
    return;
  }
  RValue out;
  RValue_SetUndefined(&out);
  bool ok;
  if (operands == 1) {
    ok = slot == 7 ? g_VMScriptObjects.convert(word, &right, &out) : g_VMScriptObjects.unary(slot, word, &right, &out);
  } else if (slot == 21) {
    ok = g_VMScriptObjects.compare(int32_t((word >> 8) & 0xF), &left, &right, &out);
  } else {
    ok = g_VMScriptObjects.binary(slot, word, &left, &right, &out);
  }
  RValue_Free(&left);
  RValue_Free(&right);
  if (!ok || Unwinding()) {
    RValue_Free(&out);
    return;
  }
  if (!Room(s, 16)) {
    RValue_Free(&out);
    return;
  }
  PushScriptResult(s, &out, boolAsItem);
}

const char* StrOf(const RefString* r) { return (r && r->text) ? r->text : ""; }
int32_t LenOf(const RefString* r) { return (r && r->text) ? r->length : 0; }

RefString* Concat(const RefString* a, const RefString* b) {
  const int32_t la = LenOf(a), lb = LenOf(b);
  auto* r = new RefString(la + lb);
  if (la) std::memcpy(r->text, StrOf(a), size_t(la));
  if (lb) std::memcpy(r->text + la, StrOf(b), size_t(lb));
  r->text[la + lb] = 0;
  return r;
}

RefString* Repeat(int32_t count, const RefString* b) {
  const int32_t lb = LenOf(b);
  if (count < 0 || lb == 0) count = 0;
  if (count > 0 && int64_t(count) * lb > (1 << 28)) count = (1 << 28) / lb;
  auto* r = new RefString(count * lb);
  for (int32_t k = 0; k < count; ++k) std::memcpy(r->text + size_t(k) * size_t(lb), StrOf(b), size_t(lb));
  r->text[count * lb] = 0;
  return r;
}

double AsDouble(const Operand& o) {
  switch (o.w) {
    case W_INT32: case W_BOOL: return double(o.i);
    case W_INT64: return double(o.l);
    default: return o.d;
  }
}
int64_t AsInt64(const Operand& o) {
  switch (o.w) {
    case W_INT32: case W_BOOL: return o.i;
    case W_INT64: return o.l;
    default: return TruncToInt64(o.d);
  }
}

// Integer operator of 32 or 64 bits on a pair without a double.
enum BinOp { OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_MOD, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR };

const char* OpName(BinOp op) {
  static const char* const names[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod",
                                      "DoAnd", "DoOr",  "DoXor", "DoShl", "DoShr"};
  return names[op];
}

void ExecBinary(VMExec* s, uint32_t word, BinOp op) {
  const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  const char* name = OpName(op);
  const int32_t mode = int32_t((word >> 8) & 0xF);
  const bool scriptForm = op == OP_ADD   ? (mode == 1 || mode == 2)
                          : op == OP_REM ? false
                          : (op == OP_SUB || op == OP_MUL || op == OP_DIV || op == OP_MOD) ? mode == 1
                                                                                           : mode != 0;
  if (scriptForm) return ExecScriptOperator(s, word, 2, false);
  const bool stringsOk = op == OP_ADD || op == OP_MUL;
  Operand right, left;
  bool ok = ReadOperand(s, name, 1, t1, 0, stringsOk, &right);
  if (g_VMStopped) return;
  ok = ReadOperand(s, name, 2, t2, right.size, stringsOk, &left) && ok;
  if (g_VMStopped) return;
  const bool asValue = t1 == VM_VARIABLE || t2 == VM_VARIABLE;
  Work rw = W_NONE;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* str = nullptr;
  const Work a = left.w, b = right.w;
  const bool anyDouble = a == W_DOUBLE || b == W_DOUBLE;
  const bool numeric = (a == W_DOUBLE || a == W_INT32 || a == W_INT64) && (b == W_DOUBLE || b == W_INT32 || b == W_INT64);
  const bool bothInt32 = a == W_INT32 && b == W_INT32;
  const char* failure = nullptr;
  if (ok) {
    switch (op) {
      case OP_ADD: case OP_SUB: case OP_MUL:
        if (op == OP_ADD && a == W_STRING && b == W_STRING) {
          rw = W_STRING;
          str = Concat(left.str, right.str);
        } else if (op == OP_MUL && (a == W_INT32 || a == W_DOUBLE) && b == W_STRING) {
          rw = W_STRING;
          str = Repeat(a == W_INT32 ? left.i : TruncToInt32(left.d), right.str);
        } else if (numeric && anyDouble) {
          rw = W_DOUBLE;
          const double x = AsDouble(left), y = AsDouble(right);
          d = op == OP_ADD ? x + y : op == OP_SUB ? x - y : x * y;
        } else if (bothInt32) {
          rw = W_INT32;
          i = op == OP_ADD ? WrapAdd32(left.i, right.i) : op == OP_SUB ? WrapSub32(left.i, right.i) : WrapMul32(left.i, right.i);
        } else if (numeric) {
          rw = W_INT64;
          const int64_t x = AsInt64(left), y = AsInt64(right);
          l = op == OP_ADD ? WrapAdd64(x, y) : op == OP_SUB ? WrapSub64(x, y) : WrapMul64(x, y);
        }
        break;
      case OP_DIV:
        if (numeric && anyDouble) {
          rw = W_DOUBLE;
          d = AsDouble(left) / AsDouble(right);
        } else if (bothInt32) {
          rw = W_INT32;
          if (Int32_Div(left.i, right.i, &i) == kIntDivByZero) failure = "DoDiv :: Divide by zero";
          else if (left.i == INT32_MIN && right.i == -1) i = INT32_MIN;
        } else if (numeric) {
          rw = W_INT64;
          if (Int64_Div(AsInt64(left), AsInt64(right), &l) == kIntDivByZero) failure = "DoDiv :: Divide by zero";
          else if (AsInt64(left) == INT64_MIN && AsInt64(right) == -1) l = INT64_MIN;
        }
        break;
      case OP_REM:
        if (numeric && b == W_DOUBLE) {
          if (TruncToInt32(std::fabs(right.d)) == 0) {
            failure = "DoRem :: Divide by zero";
            rw = W_DOUBLE;
          } else if (a == W_INT32) {
            rw = W_DOUBLE;
            int32_t q = 0;
            Int32_Div(left.i, TruncToInt32(right.d), &q);
            d = q;
          } else {
            rw = W_DOUBLE;
            int64_t q = 0;
            Int64_Div(AsInt64(left), TruncToInt64(right.d), &q);
            d = double(q);
          }
        } else if (numeric && a == W_DOUBLE) {
          const int64_t x = TruncToInt64(left.d);
          int64_t q = 0;
          rw = b == W_INT64 ? W_INT64 : W_DOUBLE;
          if (Int64_Div(x, AsInt64(right), &q) == kIntDivByZero) failure = "DoRem :: Divide by zero";
          l = q;
          d = double(q);
        } else if (bothInt32) {
          rw = W_INT32;
          if (Int32_Div(left.i, right.i, &i) == kIntDivByZero) failure = "DoRem :: Divide by zero";
        } else if (numeric) {
          rw = W_INT64;
          if (Int64_Div(AsInt64(left), AsInt64(right), &l) == kIntDivByZero) failure = "DoRem :: Divide by zero";
        }
        break;
      case OP_MOD:
        if (numeric && anyDouble) {
          rw = W_DOUBLE;
          if (b == W_DOUBLE ? std::fabs(right.d) < 1e-10 : AsInt64(right) == 0) failure = "DoMod :: Divide by zero";
          else d = std::fmod(AsDouble(left), AsDouble(right));
        } else if (bothInt32) {
          rw = W_INT32;
          if (Int32_Mod(left.i, right.i, &i) == kIntDivByZero) failure = "DoMod :: Divide by zero";
        } else if (numeric) {
          rw = W_INT64;
          if (Int64_Mod(AsInt64(left), AsInt64(right), &l) == kIntDivByZero) failure = "DoMod :: Divide by zero";
        }
        break;
      case OP_AND: case OP_OR: case OP_XOR: {
        const bool boolDouble = op != OP_XOR && ((a == W_BOOL && b == W_DOUBLE) || (a == W_DOUBLE && b == W_BOOL));
        if ((numeric && anyDouble) || boolDouble) {
          rw = W_DOUBLE;
          const int64_t x = AsInt64(left), y = AsInt64(right);
          d = double(op == OP_AND ? (x & y) : op == OP_OR ? (x | y) : (x ^ y));
        } else if (bothInt32) {
          rw = W_INT32;
          i = op == OP_AND ? (left.i & right.i) : op == OP_OR ? (left.i | right.i) : (left.i ^ right.i);
        } else if (numeric) {
          rw = W_INT64;
          const int64_t x = AsInt64(left), y = AsInt64(right);
          l = op == OP_AND ? (x & y) : op == OP_OR ? (x | y) : (x ^ y);
        } else if (a == W_BOOL && b == W_BOOL) {
          rw = W_BOOL;
          const bool x = left.i != 0, y = right.i != 0;
          i = op == OP_AND ? (x && y) : op == OP_OR ? (x || y) : (x != y);
        }
        break;
      }
      case OP_SHL: case OP_SHR: {
        const bool masked = op == OP_SHR && (word & 0x8000u);
        const bool shl = op == OP_SHL;
        if ((a == W_DOUBLE && numeric) || (a == W_INT64 && b == W_DOUBLE)) {
          const int64_t x = AsInt64(left);
          const uint32_t c = uint32_t(b == W_DOUBLE ? TruncToInt64(right.d) : AsInt64(right)) & 0xFF;
          if (shl) {
            d = double(c >= 64 ? 0 : int64_t(uint64_t(x) << c));
          } else {
            uint64_t r64 = uint64_t(c >= 64 ? (x < 0 ? -1 : 0) : (x >> c));
            if (masked) r64 &= ~(uint64_t(1) << 63);
            d = double(r64);
          }
          rw = W_DOUBLE;
        } else if (a == W_INT32 && b == W_DOUBLE) {
          const uint32_t c = uint32_t(TruncToInt32(right.d)) & 31;
          if (shl) {
            d = double(int32_t(uint32_t(left.i) << c));
          } else {
            uint32_t r32 = uint32_t(left.i >> c);
            if (masked) r32 &= 0x7FFFFFFFu;
            d = double(r32);
          }
          rw = W_DOUBLE;
        } else if (bothInt32) {
          const uint32_t c = uint32_t(right.i) & 31;
          i = shl ? int32_t(uint32_t(left.i) << c) : (left.i >> c);
          if (masked) i &= 0x7FFFFFFF;
          rw = W_INT32;
        } else if (numeric) {
          const int64_t x = AsInt64(left);
          const uint32_t c = uint32_t(AsInt64(right)) & 0xFF;
          if (shl) l = c >= 64 ? 0 : int64_t(uint64_t(x) << c);
          else l = c >= 64 ? (x < 0 ? -1 : 0) : (x >> c);
          if (masked) l &= INT64_MAX;
          rw = W_INT64;
        }
        break;
      }
    }
  }
  ReleaseAbove(s, s->used - right.size - left.size);
  if (!ok || rw == W_NONE || failure) {
    if (str) str->Release();
    if (failure) VMError(s, "%s", failure);
    else VMError(s, "%s :: Execution Error", name);
    return;
  }
  PushResult(s, asValue, rw, d, i, l, str);
}

void ExecNegNot(VMExec* s, uint32_t word, bool isNot) {
  const int32_t t = VM_Type1(word);
  const char* name = isNot ? "DoNot" : "DoNeg";
  const int32_t mode = int32_t((word >> 8) & 0xF);
  if (mode == 1 || mode == 2) return ExecScriptOperator(s, word, 1, isNot && mode == 1);
  if (VM_StackSize(t) == 0) return;
  if (!Check(s, t)) return;
  uint8_t* p = At(s, s->used);
  switch (t) {
    case VM_DOUBLE: {
      double d;
      std::memcpy(&d, p, 8);
      d = isNot ? double(~TruncToInt64(d)) : -d;
      std::memcpy(p, &d, 8);
      return;
    }
    case VM_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      f = isNot ? float(~TruncToInt64(f)) : -f;
      std::memcpy(p, &f, 4);
      return;
    }
    case VM_INT32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      v = isNot ? ~v : WrapSub32(0, v);
      std::memcpy(p, &v, 4);
      return;
    }
    case VM_INT64: {
      int64_t v;
      std::memcpy(&v, p, 8);
      v = isNot ? ~v : WrapSub64(0, v);
      std::memcpy(p, &v, 8);
      return;
    }
    case VM_BOOL: {
      int32_t v;
      std::memcpy(&v, p, 4);
      v = isNot ? (v == 0 ? 1 : 0) : WrapSub32(0, v);
      std::memcpy(p, &v, 4);
      return;
    }
    case VM_VARIABLE: {
      RValue* v = TopValue(s);
      switch (v->kind) {
        case VALUE_REAL: case VALUE_BOOL: v->val = isNot ? double(~TruncToInt64(v->val)) : -v->val; return;
        case VALUE_INT32: v->v32 = isNot ? ~v->v32 : WrapSub32(0, v->v32); return;
        case VALUE_INT64: v->v64 = isNot ? ~v->v64 : WrapSub64(0, v->v64); return;
        case VALUE_STRING: VMError(s, "%s :1: Execution Engine - Cannot operate on string type", name); return;
        case VALUE_ARRAY: VMError(s, "%s :1: illegal array use", name); return;
        case VALUE_PTR: VMError(s, "%s :1: illegal pointer use", name); return;
        case VALUE_UNDEFINED: VMError(s, "%s :1: undefined value", name); return;
        default: VMError(s, "%s :1: Malformed variable", name); return;
      }
    }
    default: VMError(s, "%s :1: Execution Engine - Cannot operate on string type", name); return;
  }
}

// ---- comparison ----

enum CWork { C_NONE, C_DOUBLE, C_INT32, C_INT64, C_BOOL, C_STRING, C_UNDEF, C_FLOAT };

struct CmpOperand {
  CWork w = C_NONE;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  const RefString* str = nullptr;
  int32_t size = 0;
};

bool ReadCmp(VMExec* s, int32_t type, int32_t side, int32_t offset, CmpOperand* o) {
  o->size = VM_StackSize(type);
  if (type > VM_STRING) {
    o->size = 0;
    return true;
  }
  if (!Check(s, type, offset)) return false;
  const uint8_t* p = At(s, s->used - offset);
  switch (type) {
    case VM_DOUBLE: std::memcpy(&o->d, p, 8); o->w = C_DOUBLE; break;
    case VM_FLOAT: o->w = C_FLOAT; break;
    case VM_INT32: std::memcpy(&o->i, p, 4); o->w = C_INT32; break;
    case VM_INT64: std::memcpy(&o->l, p, 8); o->w = C_INT64; break;
    case VM_BOOL: std::memcpy(&o->i, p, 4); o->w = C_BOOL; break;
    case VM_STRING: std::memcpy(&o->str, p, sizeof o->str); o->w = C_STRING; break;
    case VM_VARIABLE: {
      RValue v;
      std::memcpy(&v, p, 16);
      switch (v.kind) {
        case VALUE_REAL: case VALUE_BOOL: o->d = v.val; o->w = C_DOUBLE; break;
        case VALUE_STRING: o->str = v.pRefString; o->w = C_STRING; break;
        case VALUE_ARRAY: case VALUE_PTR: case VALUE_OBJECT: case VALUE_INT32:
          o->i = int32_t(uint32_t(uint64_t(v.v64))); o->w = C_INT32; break;
        case VALUE_UNDEFINED: o->i = v.v32; o->w = C_UNDEF; break;
        case VALUE_INT64: o->l = v.v64; o->w = C_INT64; break;
        default: VMError(s, "DoSet :%d: Malformed variable", side); return false;
      }
      break;
    }
    default: break;
  }
  return true;
}

int32_t StringSign(const RefString* a, const RefString* b) {
  const int c = std::strcmp(StrOf(a), StrOf(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void ExecSet(VMExec* s, uint32_t word) {
  const int32_t kind = int32_t((word >> 8) & 0xF);
  const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  if (kind > 6) return ExecScriptOperator(s, word, 2, true);
  CmpOperand right, left;
  bool ok = ReadCmp(s, t1, 1, 0, &right);
  if (g_VMStopped) return;
  ok = ReadCmp(s, t2, 2, right.size, &left) && ok;
  if (g_VMStopped) return;
  // 0 numeric, 1 string sign, 2 incomparable.
  int form = 2;
  double d = 0;
  int32_t sign = 0;
  const CWork a = left.w, b = right.w;
  auto isIntish = [](CWork w) { return w == C_INT32 || w == C_BOOL; };
  if (a == C_DOUBLE && b == C_DOUBLE) { form = 0; d = left.d - right.d; }
  else if ((a == C_DOUBLE && b == C_INT32) || (a == C_INT32 && b == C_DOUBLE)) {
    form = 0;
    d = (a == C_DOUBLE ? left.d : double(left.i)) - (b == C_DOUBLE ? right.d : double(right.i));
  } else if ((a == C_DOUBLE && b == C_INT64) || (a == C_INT64 && b == C_DOUBLE)) {
    form = 0;
    d = (a == C_DOUBLE ? left.d : double(left.l)) - (b == C_DOUBLE ? right.d : double(right.l));
  } else if (isIntish(a) && isIntish(b)) { form = 0; d = WrapSub32(left.i, right.i); }
  else if ((a == C_INT32 || a == C_INT64) && (b == C_INT32 || b == C_INT64)) {
    form = 0;
    d = double(WrapSub64(a == C_INT64 ? left.l : left.i, b == C_INT64 ? right.l : right.i));
  } else if ((a == C_DOUBLE && b == C_BOOL) || (a == C_BOOL && b == C_DOUBLE)) {
    form = 0;
    d = TruncToInt32((a == C_DOUBLE ? left.d : left.i) - (b == C_DOUBLE ? right.d : right.i));
  } else if (a == C_BOOL && b == C_STRING) { form = 0; d = left.i - (right.str ? 1 : 0); }
  else if (a == C_STRING && b == C_BOOL) { form = 0; d = (left.str ? 1 : 0) - right.i; }
  else if (a == C_STRING && b == C_STRING) { form = 1; sign = StringSign(left.str, right.str); }
  else if (a == C_UNDEF && b == C_UNDEF) { form = 0; d = WrapSub32(left.i, right.i); }
  const double eps = g_CompareEpsilon;
  bool r = false;
  if (form == 0) {
    switch (kind) {
      case 1: r = d < -eps; break;
      case 2: r = d <= eps; break;
      case 3: r = -eps <= d && d <= eps; break;
      case 4: r = d < -eps || d > eps; break;
      case 5: r = d >= -eps; break;
      case 6: r = d > eps; break;
      default: break;
    }
  } else if (form == 1) {
    switch (kind) {
      case 1: r = sign < 0; break;
      case 2: r = sign <= 0; break;
      case 3: r = sign == 0; break;
      case 4: r = sign != 0; break;
      case 5: r = sign >= 0; break;
      case 6: r = sign > 0; break;
      default: break;
    }
  } else {
    r = kind == 4;
  }
  ReleaseAbove(s, s->used - right.size - left.size);
  if (!ok || !Room(s, 8)) return;
  PushInt32(s, r ? 1 : 0);
}

// ---- conversion ----

void ExecConv(VMExec* s, uint32_t word) {
  const int32_t from = VM_Type1(word), to = VM_Type2(word);
  if ((word >> 8) & 3) return ExecScriptOperator(s, word, 1, true);
  if (from > VM_STRING || to > VM_STRING || (from == VM_VARIABLE && to == VM_VARIABLE)) {
    if (from <= VM_STRING && !Check(s, from)) return;
    VMError(s, "DoConv :: Execution Error");
    return;
  }
  if (!Check(s, from) || !Room(s, 8)) return;
  // The source's working form.
  int32_t src = from;
  double d = 0;
  int32_t i = 0;
  int64_t l = 0;
  RefString* str = nullptr;
  const uint8_t* p = At(s, s->used);
  switch (from) {
    case VM_DOUBLE: std::memcpy(&d, p, 8); break;
    case VM_FLOAT: { float f; std::memcpy(&f, p, 4); d = f; break; }
    case VM_INT32: case VM_BOOL: std::memcpy(&i, p, 4); break;
    case VM_INT64: std::memcpy(&l, p, 8); break;
    case VM_STRING: std::memcpy(&str, p, sizeof str); break;
    case VM_VARIABLE: {
      const RValue* v = TopValue(s);
      if (v->kind > KIND_MASK) {
        VMError(s, "DoConv :1: Malformed variable");
        return;
      }
      switch (v->kind) {
        case VALUE_UNSET: VMError(s, "DoConv :1: Could not find variable"); return;
        case VALUE_REAL: case VALUE_BOOL: src = VM_DOUBLE; d = v->val; break;
        case VALUE_STRING: src = VM_STRING; str = v->pRefString; break;
        case VALUE_ARRAY: VMError(s, "DoConv :1: illegal array use"); return;
        case VALUE_PTR: VMError(s, "DoConv :1: illegal pointer use"); return;
        case VALUE_UNDEFINED: case VALUE_NULL: src = VM_BOOL; i = v->v32; break;
        case VALUE_INT32: src = VM_INT32; i = v->v32; break;
        case VALUE_INT64: src = VM_INT64; l = v->v64; break;
        default: VMError(s, "DoConv :1: Malformed variable"); return;
      }
      break;
    }
    default: break;
  }
  const char* text = StrOf(str);
  RValue out;
  RValue_SetUndefined(&out);
  bool keepString = false;  // the string reference moves into the result
  auto numberText = [&](const char* fmt, auto v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, v);
    return new RefString(buffer);
  };
  switch (to) {
    case VM_DOUBLE: case VM_FLOAT: {
      double r = src == VM_DOUBLE ? d : src == VM_INT32 ? double(i) : src == VM_INT64 ? double(l)
               : src == VM_BOOL ? (i != 0 ? 1.0 : 0.0) : std::atof(text);
      if (to == VM_FLOAT) {
        RValue_SetReal(&out, double(DoubleToFloat(r)));
      } else {
        RValue_SetReal(&out, r);
      }
      break;
    }
    case VM_INT32: {
      const int32_t r = src == VM_DOUBLE ? TruncToInt32(d) : src == VM_INT32 ? i : src == VM_INT64 ? int32_t(l)
                      : src == VM_BOOL ? (i != 0) : int32_t(std::strtol(text, nullptr, 10));
      out = RValue_Int32(r);
      break;
    }
    case VM_INT64: {
      const int64_t r = src == VM_DOUBLE ? TruncToInt64(d) : src == VM_INT32 ? int64_t(i) : src == VM_INT64 ? l
                      : src == VM_BOOL ? int64_t(i != 0) : int64_t(int32_t(std::strtol(text, nullptr, 10)));
      out = RValue_Int64(r);
      break;
    }
    case VM_BOOL: {
      const bool r = src == VM_DOUBLE ? d > 0.5 : src == VM_INT32 ? i > 0 : src == VM_INT64 ? l > 0
                   : src == VM_BOOL ? i != 0 : std::strcmp(text, "true") == 0;
      out = RValue_Bool(r);
      break;
    }
    case VM_VARIABLE:
      if (src == VM_DOUBLE || src == VM_INT32) out = RValue_Real(src == VM_DOUBLE ? d : double(i));
      else if (src == VM_INT64) out = RValue_Int64(l);
      else if (src == VM_BOOL) out = RValue_Bool(i != 0);
      else {
        out.pRefString = str ? str : new RefString("");
        out.flags = 0;
        out.kind = VALUE_STRING;
        keepString = str != nullptr;
      }
      break;
    case VM_STRING: {
      RefString* r = nullptr;
      if (src == VM_DOUBLE) r = numberText("%g", d);
      else if (src == VM_INT32) r = numberText("%d", i);
      else if (src == VM_INT64) r = numberText("%lld", static_cast<long long>(l));
      else if (src == VM_BOOL) r = new RefString(i != 0 ? "true" : "false");
      else {
        r = str;
        keepString = true;
      }
      out.pRefString = r;
      out.flags = 0;
      out.kind = VALUE_STRING;
      break;
    }
    default: break;
  }
  // The source goes; a string reference that moved on is not released.
  if (keepString) {
    if (from == VM_VARIABLE) TopValue(s)->kind = VALUE_UNDEFINED;
    Drop(s, VM_StackSize(from));
  } else {
    ReleaseAbove(s, s->used - VM_StackSize(from));
  }
  switch (to) {
    case VM_DOUBLE: PushDouble(s, out.val); break;
    case VM_FLOAT: { const float f = float(out.val); PushRaw(s, &f, 4); break; }
    case VM_INT32: PushInt32(s, out.v32); break;
    case VM_INT64: PushInt64(s, out.v64); break;
    case VM_BOOL: PushInt32(s, out.val != 0.0 ? 1 : 0); break;
    case VM_VARIABLE: PushValue(s, out); break;
    case VM_STRING: PushString(s, out.pRefString); break;
    default: break;
  }
}

void ExecConvIntToVar(VMExec* s) {
  if (!Check(s, VM_INT32) || !Room(s, 8)) return;
  const int32_t v = ReadItem<int32_t>(s);
  Drop(s, 8);
  PushValue(s, RValue_Real(double(v)));
}

// ---- stack operations ----

void ExecDup(VMExec* s, uint32_t word) {
  const int32_t type = int32_t((word >> 16) & 0xFF);
  if (word & 0xFF00) {
    if (type >= 7) return;
    if (type != VM_VARIABLE) {
      VMError(s, "Argument type %d currently unhandled by DoDup swap mode", type);
      return;
    }
    const int32_t A = int32_t((word >> 4) & 0xF), B = int32_t(word & 0xF);
    for (int32_t k = 0; k < A + B; ++k)
      if (!Check(s, VM_VARIABLE, 16 * k)) return;
    const size_t bytes = size_t(16 * (A + B));
    uint8_t* top = At(s, s->used);
    uint8_t* tmp = static_cast<uint8_t*>(MEM_ALLOC(bytes ? bytes : 1));
    // Top A values go below the next B values.
    std::memcpy(tmp, top + 16 * A, size_t(16 * B));
    std::memcpy(tmp + 16 * B, top, size_t(16 * A));
    std::memcpy(top, tmp, bytes);
    MemoryManager::Free(tmp);
    return;
  }
  if (type > VM_STRING) return;
  const int32_t n = int32_t(word & 0xFF) + 1;
  const int32_t size = VM_StackSize(type);
  for (int32_t k = 0; k < n; ++k)
    if (!Check(s, type, size * k)) return;
  if (!Room(s, n * size)) return;
  for (int32_t k = n - 1; k >= 0; --k) {
    // Item k from the top (after the pushes so far, the same item lies at
    // offset (n - 1) * size further down).
    const int32_t offset = (n - 1) * size;
    const uint8_t* src = At(s, s->used - offset);
    if (type == VM_VARIABLE) {
      RValue copy;
      RValue v;
      std::memcpy(&v, src, 16);
      RValue_Copy(&copy, &v);
      PushValue(s, copy);
    } else if (type == VM_STRING) {
      RefString* r;
      std::memcpy(&r, src, sizeof r);
      if (r) ++r->refCount;
      PushString(s, r);
    } else {
      uint8_t raw[8];
      std::memcpy(raw, src, 8);
      PushRaw(s, raw, 8);
    }
    (void)k;
  }
}

void ExecPopNull(VMExec* s, uint32_t word) {
  const int32_t t = VM_Type1(word);
  const int32_t size = VM_StackSize(t);
  if (size == 0) return;
  if (!Check(s, t)) return;
  const bool unset = t == VM_VARIABLE && RValue_Kind(TopValue(s)) == VALUE_UNSET;
  ReleaseAbove(s, s->used - size);
  if (unset && ScriptObjects() && g_VMScriptObjects.throwReferenceError)
    g_VMScriptObjects.throwReferenceError("DoPopNull : Could not find variable");
}

// ---- branches ----

bool Jump(VMExec* s, uint32_t word) {
  const int64_t target = int64_t(s->instrPc) + 4 * int64_t(VM_BranchOffset(word));
  if (target < 0 || target > s->length || (target & 3) || s->buffer->index[target / 4] < 0) {
    VMError(s, "Branch to %lld lies outside the code of %s", static_cast<long long>(target), s->codeName);
    return false;
  }
  SetPc(s, int32_t(target));
  return true;
}

void CountBranch() {
  ++g_VMBranchCounter;
  if ((g_VMBranchCounter & 0xFFF) == 0 && g_VMProcessMessages) g_VMProcessMessages();
}

// ---- with ----

void ExecPushEnv(VMExec* s, uint32_t word) {
  if (word & 0x800000) {
    // with (an object value): the object is self for one pass of the body.
    if (!Check(s, VM_VARIABLE)) return;
    RValue v;
    std::memcpy(&v, TopValue(s), 16);
    Drop(s, 16);
    if (!ScriptObjects() || RValue_Kind(&v) != VALUE_OBJECT || !v.pObj) {
      RValue_Free(&v);
      VMError(s, "FOo");
      return;
    }
    s->withs.push_back(VMWithRecord{AsInst(s->self), AsInst(s->other), nullptr, nullptr});
    s->other = s->self;
    s->self = AsInst(v.pObj);
    RValue_Free(&v);
    return;
  }
  if (!Check(s, VM_INT32)) return;
  const int32_t target = ReadItem<int32_t>(s);
  Drop(s, 8);
  if (target == -7 || target == -5) {
    VMError(s, target == -7 ? "Cannot use local in with statement" : "Cannot use global in with statement");
    return;
  }
  WithIterator it{};
  CInstance* self = AsInst(s->self);
  CInstance* other = AsInst(s->other);
  const int32_t n = With_Begin(&it, &self, &other, target);
  s->withs.push_back(VMWithRecord{it.savedSelf, it.savedOther, it.list, it.cursor});
  if (n <= 0) {
    // Nothing to visit: on to the popenv, which ends the statement.
    Jump(s, word);
    return;
  }
  s->self = self;
  s->other = other;
}

void ExecPopEnv(VMExec* s, uint32_t word) {
  const size_t floor = s->frames.empty() ? 0 : size_t(s->frames.back().withDepth);
  if (s->withs.size() <= floor) {
    VMError(s, "popenv without its pushenv in %s", s->codeName);
    return;
  }
  VMWithRecord& r = s->withs.back();
  WithIterator it{r.savedSelf, r.savedOther, r.list, r.cursor};
  auto end = [&]() {
    CInstance* self;
    CInstance* other;
    With_End(&it, &self, &other);
    s->self = self;
    s->other = other;
    s->withs.pop_back();
  };
  if (((word >> 16) & 0xFF) == 0xF0) return end();
  CInstance* self = AsInst(s->self);
  if (With_Next(&it, &self)) {
    r.cursor = it.cursor;
    s->self = self;
    Jump(s, word);
    return;
  }
  end();
}

// ---- break ----

void ExecHandler(VMExec* s, Handler h, uint32_t word, const uint32_t* operand);

void DoBreak(VMExec* s, uint32_t word, const uint32_t* operand, bool fromDispatch) {
  const int32_t code = int32_t(word & 0xFFFF);
  if (code == 0xFFFF) {
    if (!Check(s, VM_INT32)) return;
    const int32_t i = ReadItem<int32_t>(s);
    if (i < 0) VMError(s, "Array index must be positive");
    else if (i >= ARRAY_ROW_STRIDE) VMError(s, "Array index must be < %d", ARRAY_ROW_STRIDE);
    return;
  }
  if (code != 0) return;
  (void)operand;
  bool stop = true;
  uint32_t* address = s->buffer->code + s->instrPc / 4;
  if (Breakpoint* b = Breakpoint_Find(address)) {
    if (b->conditionSize > 0 && b->conditionData && g_VMDebug.evaluate) {
      double value = 0;
      if (g_VMDebug.evaluate(b->conditionData, b->conditionSize, &value)) stop = value > 0.5;
      g_ErrorState.errorOccurred = false;
    }
  }
  if (stop && g_VMDebug.paused) g_VMDebug.paused();
  if (fromDispatch) s->pc = s->instrPc;
  Breakpoints_Disarm();
  if (stop && g_VMDebug.connected && g_VMDebug.connected() && g_VMDebug.pauseLoop) g_VMDebug.pauseLoop(s);
  // The instruction the break word covered.
  const uint32_t covered = s->buffer->code[s->pc / 4];
  const int32_t len = VM_InstructionLength(covered);
  if (s->pc + len > s->length) {
    Breakpoints_Arm();
    VMError(s, "instruction runs past the end of %s", s->codeName);
    return;
  }
  const uint32_t* coveredOperand = s->buffer->code + s->pc / 4 + 1;
  s->pc += len;
  g_VMCurrent = s;
  Handler h = SlotHandler(covered);
  if (h == H_BREAK || h == H_POPZ) h = VM_Opcode(covered) == 0xFF ? H_UNKNOWN : h;
  ExecHandler(s, h, covered, coveredOperand);
  g_VMCurrent = s;
  Breakpoints_Arm();
}

// ---- returns ----

void ExecRet(VMExec* s, uint32_t word) {
  if (s->depth == 0) {
    SetPc(s, s->length);
    return;
  }
  const int32_t type = int32_t((word >> 16) & 0xFF);
  RValue result;
  RValue_SetReal(&result, 0.0);
  if (type == 0x0F) {
    RValue_SetUndefined(&result);
  } else if (type <= VM_STRING) {
    if (!TakeOperand(s, type, &result)) return;
  }
  PopFrame(s);
  PushValue(s, result);
}

void ExecExit(VMExec* s) {
  if (s->depth == 0) {
    SetPc(s, s->length);
    return;
  }
  PopFrame(s);
  PushValue(s, RValue_Real(0.0));
}

// ---- calls ----

// callv: the function value on top, the value for this below it, then the
// n arguments.
void CallValue(VMExec* s, int32_t n) {
  const VMScriptObjectHooks& js = g_VMScriptObjects;
  if (!ScriptObjects() || !js.callFunction || !js.functionCode || !js.toObject) {
    VMError(s, "DoCall :: calling a function value needs the script object runtime");
    return;
  }
  if (!Check(s, VM_VARIABLE) || !Check(s, VM_VARIABLE, 16)) return;
  for (int32_t i = 0; i < n; ++i)
    if (!Check(s, VM_VARIABLE, 32 + 16 * i)) return;
  RValue function, thisValue;
  std::memcpy(&function, TopValue(s), 16);
  Drop(s, 16);
  const bool isFunction = RValue_Kind(&function) == VALUE_OBJECT && function.pObj &&
                          function.pObj->kind == OBJECT_KIND_FUNCTION;
  if (!isFunction) {
    if (g_VMBadRefsIgnore) {
      RValue_Free(&function);
      return;
    }
    if (RValue_Kind(&function) == VALUE_UNSET) js.throwReferenceError("Invalid callv target");
    else js.throwTypeError("Invalid callv target #2");
    RValue_Free(&function);
    return;
  }
  std::memcpy(&thisValue, TopValue(s), 16);
  Drop(s, 16);
  auto* ref = static_cast<CScriptRef*>(function.pObj);
  ContextGuard keepFunction(ref);
  // this: the bound one, else the value given, made an object.
  RValue self;
  RValue_SetUndefined(&self);
  if (RValue_Kind(&ref->bound2) == VALUE_OBJECT && ref->bound2.pObj) {
    RValue_Copy(&self, &ref->bound2);
  } else if ((RValue_Kind(&thisValue) == VALUE_OBJECT || RValue_Kind(&thisValue) == VALUE_PTR) && thisValue.pObj) {
    RValue_Copy(&self, &thisValue);
  } else if (!js.toObject(&thisValue, &self)) {
    VMError(s, "could not convert rvalue of kind=%d to object", int32_t(RValue_Kind(&thisValue)));
    RValue_Free(&thisValue);
    RValue_Free(&function);
    return;
  }
  RValue_Free(&thisValue);
  bool ownFunction = false;
  CCode* code = js.functionCode(ref, &ownFunction);
  const bool bound = RValue_Kind(&ref->bound2) == VALUE_OBJECT && ref->bound2.pObj;
  if (!ownFunction) {
    // A method value of the engine's: its native entry, to completion.
    if (!ref->nativeEntry) {
      js.throwTypeError("Invalid callv target #1");
      RValue_Free(&self);
      RValue_Free(&function);
      return;
    }
    RValue result;
    std::memset(&result, 0, sizeof result);
    ContextGuard keepThis(self.pObj);
    ref->nativeEntry(&result, AsInst(self.pObj), AsInst(s->other), n, n > 0 ? TopValue(s) : nullptr);
    g_VMCurrent = s;
    RValue_Free(&self);
    RValue_Free(&function);
    if (Unwinding()) return;
    ReplaceArguments(s, n, result);
    return;
  }
  if (!code || bound) {
    // Native and bound functions run to completion inside the instruction.
    RValue result;
    std::memset(&result, 0, sizeof result);
    RValue_SetUndefined(&result);
    ContextGuard keepThis(self.pObj);
    js.callFunction(&self, &result, ref, n, n > 0 ? TopValue(s) : nullptr);
    g_VMCurrent = s;
    RValue_Free(&self);
    RValue_Free(&function);
    if (Unwinding()) {
      RValue_Free(&result);
      return;
    }
    ReplaceArguments(s, n, result);
    return;
  }
  if (!code->bytecode) {
    // A script without code gives 0.
    RValue_Free(&self);
    RValue_Free(&function);
    ReplaceArguments(s, n, RValue_Real(0.0));
    return;
  }
  // Calls pass at least as many arguments as the function declares.
  RValue length;
  RValue_SetUndefined(&length);
  JS_GetProperty(ref, &length, "length");
  const double declared = RValue_Kind(&length) == VALUE_REAL ? length.val : 0.0;
  RValue_Release(&length);
  if (declared > n && declared <= 255 && Room(s, 16 * (int32_t(declared) - n))) {
    const int32_t pad = int32_t(declared) - n;
    // The n arguments move up; the padding goes below them.
    uint8_t* from = At(s, s->used);
    s->used += 16 * pad;
    std::memmove(At(s, s->used), from, size_t(16 * n));
    for (int32_t i = 0; i < n + pad; ++i) SetTag(s, s->used - 16 * i, 16, TAG_VALUE);
    for (int32_t i = n; i < n + pad; ++i) RValue_SetUndefined(TopValue(s, 16 * i));
    n += pad;
  }
  const int32_t flags = (code->bytecode->argsCount >> 13) & 7;
  KWObjectBase* locals = nullptr;
  if (!(flags & 4)) {
    locals = NewLocalsObject(code->localsCount > 0 ? code->localsCount : code->bytecode->localsCount);
    if (RValue_Kind(&ref->bound1) == VALUE_OBJECT) locals->scopeNext = ref->bound1.pObj;
  }
  KWObjectBase* argumentsObject = nullptr;
  if ((flags & 1) && js.makeArguments) {
    RValue made;
    RValue_SetUndefined(&made);
    js.makeArguments(&made, ref, n, n > 0 ? TopValue(s) : nullptr);
    if (RValue_Kind(&made) == VALUE_OBJECT) argumentsObject = made.pObj;
    RValue_Free(&made);
  }
  EnterCode(s, code, n, locals, locals && !(flags & 2), argumentsObject);
  if (!g_VMStopped) s->self = AsInst(self.pObj);
  RValue_Free(&self);
  RValue_Free(&function);
}

void ExecCall(VMExec* s, uint32_t word, const uint32_t* operand, Handler h) {
  const int32_t n = int32_t(word & 0xFFFF);
  if (VM_Type1(word) == VM_VARIABLE) return CallValue(s, n);
  if (VM_Type1(word) != VM_INT32 || !(word & VM_HAS_OPERAND)) {
    VMError(s, "DoCall :: Execution Engine type error");
    return;
  }
  int32_t id = int32_t(ReadU32(operand));
  if (h == H_CALL_BUILTIN) return CallBuiltin(s, id, n);
  if (h == H_CALL_SCRIPT) return CallScript(s, id - VM_FUNCTION_SCRIPT_FIRST, n);
  if (id == VM_FUNCTION_SCRIPT_EXECUTE) {
    if (n < 1 || !CheckArguments(s, n)) {
      if (n < 1) VMError(s, "script_execute needs the script to run");
      return;
    }
    RValue* first = TopValue(s);
    const int32_t index = KWGetInt32(first, 0);
    RValue_Free(first);
    Drop(s, 16);
    return CallScript(s, index, n - 1);
  }
  if (id >= VM_FUNCTION_EXTENSION_FIRST) {
    if (!g_ExtensionFunctionCall) {
      VMError(s, "Calling an unknown extension function (id %d)", id - VM_FUNCTION_EXTENSION_FIRST);
      return;
    }
    return CallExtension(s, id - VM_FUNCTION_EXTENSION_FIRST, n);
  }
  if (id < 0) {
    VMError(s, "Calling an unknown built-in function (id %d)", id);
    return;
  }
  if (id < VM_FUNCTION_SCRIPT_FIRST) return CallBuiltin(s, id, n);
  CallScript(s, id - VM_FUNCTION_SCRIPT_FIRST, n);
}

void ExecHandler(VMExec* s, Handler h, uint32_t word, const uint32_t* operand) {
  switch (h) {
    case H_PUSH: return ExecPush(s, word, operand);
    case H_PUSH_LOCAL: case H_PUSH_GLOBAL: case H_PUSH_BUILTIN:
      // The variable reference is a 4-byte operand.
      if (VM_InstructionLength(word) < 8)
        return VMError(s, "%s without its variable", VM_OpcodeName(int32_t(VM_Opcode(word))));
      if (h == H_PUSH_BUILTIN) return ExecPushBuiltin(s, operand);
      return ExecPushLocalOrGlobal(s, operand, h == H_PUSH_GLOBAL);
    case H_PUSH_I:
      if (!Room(s, 8)) return;
      return PushInt32(s, VM_Field16(word));
    case H_POP: return ExecPop(s, word, operand);
    case H_POP_LOCAL: return ExecPopLocal(s, operand);
    case H_DUP: return ExecDup(s, word);
    case H_CONV: return ExecConv(s, word);
    case H_CONV_INT_VAR: return ExecConvIntToVar(s);
    case H_MUL: return ExecBinary(s, word, OP_MUL);
    case H_DIV: return ExecBinary(s, word, OP_DIV);
    case H_REM: return ExecBinary(s, word, OP_REM);
    case H_MOD: return ExecBinary(s, word, OP_MOD);
    case H_ADD: return ExecBinary(s, word, OP_ADD);
    case H_SUB: return ExecBinary(s, word, OP_SUB);
    case H_AND: return ExecBinary(s, word, OP_AND);
    case H_OR: return ExecBinary(s, word, OP_OR);
    case H_XOR: return ExecBinary(s, word, OP_XOR);
    case H_NEG: return ExecNegNot(s, word, false);
    case H_NOT: return ExecNegNot(s, word, true);
    case H_SHL: return ExecBinary(s, word, OP_SHL);
    case H_SHR: return ExecBinary(s, word, OP_SHR);
    case H_SET: return ExecSet(s, word);
    case H_B:
      CountBranch();
      Jump(s, word);
      return;
    case H_BT: case H_BF: {
      CountBranch();
      if (!Check(s, VM_BOOL)) return;
      const int32_t v = ReadItem<int32_t>(s);
      Drop(s, 8);
      if ((v != 0) == (h == H_BT)) Jump(s, word);
      return;
    }
    case H_CALL: case H_CALL_BUILTIN: case H_CALL_SCRIPT: return ExecCall(s, word, operand, h);
    case H_PUSHENV: return ExecPushEnv(s, word);
    case H_POPENV: return ExecPopEnv(s, word);
    case H_RET: return ExecRet(s, word);
    case H_EXIT: return ExecExit(s);
    case H_POPZ: case H_BREAK:
      if (VM_Opcode(word) == 0xFF) return DoBreak(s, word, operand, true);
      return ExecPopNull(s, word);
    case H_UNKNOWN: return VMError(s, "Unknown instruction 0x%08x at %d in %s", word, s->instrPc, s->codeName);
    case H_TRUNCATED: return VMError(s, "Instruction at %d runs past the end of %s", s->instrPc, s->codeName);
  }
}

// The line of the instruction at pc, for stepping; -1 without a line table.
int32_t LineAt(VMExec* s, int32_t pc) {
  return Code_GetLineNumber(LineTable_Find(s->lineTable, pc), s->sourceText, nullptr);
}

// The debugger's work before an instruction: polling, stepping and break
// requests. True when the instruction is to be replaced by a break.
bool DebugBeforeInstruction(VMExec* s) {
  if (!g_VMDebug.connected || !g_VMDebug.connected()) return false;
  if (g_VMGameRunning && ++g_VMPollCounter > 20000) {
    g_VMPollCounter = 0;
    const int64_t now = g_VMDebug.microseconds ? g_VMDebug.microseconds() : 0;
    if (now - g_VMLastDebuggerService >= 500001) {
      g_VMLastDebuggerService = now;
      if (g_VMDebug.tick) g_VMDebug.tick();
    }
  }
  bool stop = false;
  if (g_VMStep.mode >= 0 && s->sourceText) {
    const int32_t line = LineAt(s, s->pc);
    const int32_t depth = VM_CallDepth(s);
    if (s->sourceText != g_VMStep.startSource || line != g_VMStep.startLine) {
      switch (g_VMStep.mode) {
        case 0: stop = true; break;
        case 1: stop = depth <= g_VMStep.startDepth; break;
        case 2: stop = depth <= g_VMStep.startDepth && s->sourceText != g_VMStep.startSource; break;
        default: break;
      }
    }
  }
  if (stop || g_VMStep.breakRequested) {
    g_VMStep.breakRequested = false;
    g_VMStep.mode = -1;
    return true;
  }
  return false;
}

void FinishRun(VMExec* s, RValue* result) {
  // Leftover calls (an error or an exception ended the run) unwind without
  // results.
  while (!s->frames.empty()) PopFrame(s);
  s->depth = 0;
  FreeTryHooks(&s->baseTryHooks);
  if (Unwinding()) {
    // The run's result is whatever its caller had.
  } else if (result && s->used - 16 >= s->frameBase && TagAt(s, s->used) == TAG_VALUE) {
    RValue_Release(result);
    std::memcpy(result, TopValue(s), 16);
    Drop(s, 16);
  } else if (result && s->used - 8 >= s->frameBase && TagAt(s, s->used) != TAG_FREE) {
    // A typed item on top: its value form.
    const uint8_t t = TagAt(s, s->used);
    RValue v;
    TakeOperand(s, t == TAG_STRING ? VM_STRING : VM_DOUBLE, &v);
    RValue_Release(result);
    *result = v;
  }
  ReleaseAbove(s, s->runBase);
  CloseWiths(s, 0);
}

// Control comes back to a run while an exception is on its way: the run
// that holds its handler leaves the calls above it, returns to the stack
// and with-statements of the try statement, and goes on in the handler
// with the exception value on top. False for any other run, which ends.
bool CatchHere(VMExec* s) {
  if (!s_catch.active || s_catch.run != s) return false;
  s_catch.active = false;
  while (s->depth > s_catch.depth && !s->frames.empty()) PopFrame(s);
  while (s->withs.size() > s_catch.withDepth) {
    s->self = s->withs.back().savedSelf;
    s->other = s->withs.back().savedOther;
    MemoryManager::Free(s->withs.back().list);
    s->withs.pop_back();
  }
  if (s->used > s_catch.stackDepth && s_catch.stackDepth >= s->frameBase) ReleaseAbove(s, s_catch.stackDepth);
  RValue caught;
  RValue_SetUndefined(&caught);
  if (g_VMScriptObjects.takeCaught) g_VMScriptObjects.takeCaught(&caught);
  if (!Room(s, 16)) {
    RValue_Free(&caught);
    return false;
  }
  PushValue(s, caught);
  const int32_t target = s_catch.pc;
  if (target < 0 || target >= s->length || (target & 3) || s->buffer->index[target / 4] < 0) {
    VMError(s, "The handler of a try statement at %d lies outside the code of %s", target, s->codeName);
    return false;
  }
  SetPc(s, target);
  return true;
}

void RunLoop(VMExec* s, RValue* result, bool debug) {
  g_VMCurrent = s;
  const int32_t savedCount = CurrentArguments.count;
  // A run started while an exception is on its way out runs nothing.
  const bool start = !Unwinding();
  for (; start;) {
    while (s->pc < s->length && s->pc >= 0) {
      s->instrPc = s->pc;
      const uint32_t* at = s->buffer->code + s->pc / 4;
      uint32_t word = *at;
      Handler h;
      if (debug) {
        if (DebugBeforeInstruction(s)) word = VM_BREAK_REQUEST_WORD;
        h = SlotHandler(word);
        if (VM_Opcode(word) == 0xFF) h = H_BREAK;
        if (s->pc + VM_InstructionLength(word) > s->length) h = H_TRUNCATED;
      } else {
        const int32_t k = s->buffer->index[s->pc / 4];
        h = k >= 0 ? Handler(s->buffer->handlers[k]) : H_TRUNCATED;
        // An armed breakpoint overwrote the word the predecoder saw.
        if (VM_Opcode(word) == 0xFF) h = H_BREAK;
      }
      s->pc += VM_InstructionLength(word);
      g_VMCurrent = s;
      ExecHandler(s, h, word, at + 1);
      g_VMCurrent = s;
      if (g_VMStopped) break;
      if (Unwinding() && !CatchHere(s)) break;
    }
    if (g_VMStopped || Unwinding()) break;
    if (s->depth > 0) {
      PopFrame(s);
      PushValue(s, RValue_Real(0.0));
      continue;
    }
    break;
  }
  FinishRun(s, result);
  CurrentArguments.count = savedCount;
}

}  // namespace

void VMError(VMExec* state, const char* format, ...) {
  g_ErrorState.errorOccurred = true;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (state) g_VMStopped = true;
  if (g_ErrorState.suppressErrors) {
    if (state) state->pc = state->length;
    return;
  }
  ReportError(text, true);
  if (g_ErrorState.exitGamePending) return;
  std::exit(-1);
}

void VM_Init() {
  Breakpoint_ClearAll();
  g_VMPollCounter = 0;
}

KWObjectBase* NewLocalsObject(int32_t slotCount) {
  KWObjectBase* o = AllocObject(slotCount > 0 ? slotCount : 0, int32_t(VALUE_UNSET), true);
  o->className = "Locals";
  o->scopeNext = nullptr;
  return o;
}

bool VM_UnwindToHandler() {
  s_catch.active = false;
  for (VMExec* r = g_VMCurrent; r; r = r->previous) {
    for (int32_t level = int32_t(r->frames.size()); level >= 0; --level) {
      const VMTryHook* h = level == 0 ? r->baseTryHooks : r->frames[size_t(level - 1)].tryHooks;
      for (; h; h = h->next) {
        const int32_t target = h->catchOffset != -1 ? h->catchOffset : h->finallyOffset;
        if (target == -1) continue;
        s_catch = CatchTarget{r, level, target, h->stackDepth, size_t(h->withDepth), true};
        return true;
      }
    }
  }
  return false;
}

void VM_TryHook(int32_t catchOffset, int32_t finallyOffset, int32_t argc) {
  VMExec* s = g_VMCurrent;
  if (!s) return;
  VMTryHook** list = CurrentTryHooks(s);
  const int32_t depth = s->used - 16 * (argc > 0 ? argc : 0);
  *list = new VMTryHook{*list, catchOffset, finallyOffset, depth > s->frameBase ? depth : s->frameBase,
                        int32_t(s->withs.size())};
}

void VM_TryUnhook() {
  VMExec* s = g_VMCurrent;
  if (!s) return;
  VMTryHook** list = CurrentTryHooks(s);
  if (VMTryHook* h = *list) {
    *list = h->next;
    delete h;
  }
}

int32_t VM_CallDepth(const VMExec* state) {
  int32_t d = 0;
  for (const VMExec* s = state; s; s = s->previous) d += s->depth + 1;
  return d;
}

void VM_Run(VMExec* state, RValue* result) { RunLoop(state, result, false); }

void VM_RunDebug(VMExec* state, RValue* result, bool) { RunLoop(state, result, true); }

void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, KWObjectBase* locals, int32_t argc,
                RValue* args, KWObjectBase* argumentsObject) {
  if (!code || !code->bytecode) return;
  if (g_VMTrace) std::fprintf(stderr, "script = %s\n", code->name ? code->name : "");
  if (argc < 0 || !args) argc = 0;
  VMExec s;
  s.stackSize = VM_STACK_START;
  while (16 + 16 * argc + 1024 > s.stackSize) s.stackSize += VM_STACK_STEP;
  s.stackBlock = static_cast<uint8_t*>(MEM_ALLOC(size_t(s.stackSize)));
  s.tags = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(size_t(s.stackSize / 8)));
  s.used = 16;
  // The arguments, argument 0 on top; bit copies the caller keeps owning.
  for (int32_t i = argc - 1; i >= 0; --i) {
    s.used += 16;
    std::memcpy(At(&s, s.used), &args[i], 16);
    SetTag(&s, s.used, 16, TAG_VALUE);
  }
  s.runBase = s.used;
  s.frameBase = s.used;
  const ArgumentList savedArgs = CurrentArguments;
  CurrentArguments = {argc, argc > 0 ? reinterpret_cast<RValue*>(At(&s, s.used)) : nullptr};
  s.self = self;
  s.other = other;
  s.args = args;
  s.argc = argc;
  s.lineTable = code->lineTable;
  s.sourceText = code->sourceText;
  s.codeName = code->name ? code->name : "";
  EnterBuffer(&s, code->bytecode);
  SetPc(&s, code->bytecodeEntry);
  s.previous = g_VMCurrent;
  if (g_VMCurrent) g_VMCurrent->next = &s;
  const bool savedStopped = g_VMStopped;
  g_VMStopped = false;
  if (locals) {
    s.locals = locals;
    s.localsBorrowed = true;
  } else {
    s.locals = NewLocalsObject(code->localsCount > 0 ? code->localsCount : code->bytecode->localsCount);
    s.localsBorrowed = false;
  }
  // The arguments object of script code goes into slot 0 of its locals.
  if (ScriptObjects() && argumentsObject && s.locals && s.locals->slotCount > 0) {
    ContextGuard guard(s.locals);
    RValue* slot0 = s.locals->SlotAt(0);
    RValue_Free(slot0);
    slot0->pObj = argumentsObject;
    slot0->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE;
    slot0->kind = VALUE_OBJECT;
  }
  const bool debug = g_VMDebug.connected && g_VMDebug.connected();
  s.debugLoop = debug;
  RunLoop(&s, result, debug);
  g_VMStopped = savedStopped;
  if (s.previous) s.previous->next = nullptr;
  g_VMCurrent = s.previous;
  CurrentArguments = savedArgs;
  RecycleLocals(&s);
  MemoryManager::Free(s.stackBlock);
  MemoryManager::Free(s.tags);
}

void VM_CallScriptById(int32_t functionId, CInstance* self, CInstance* other, int32_t argc, RValue* args,
                       RValue* result) {
  CScript* script = Script_Data(functionId - VM_FUNCTION_SCRIPT_FIRST);
  if (!script) {
    VMError(nullptr, "call to non-existent script\n");
    return;
  }
  ScriptArgs list{argc, args};
  Script_Perform(functionId - VM_FUNCTION_SCRIPT_FIRST, self, other, argc, result, &list);
}
