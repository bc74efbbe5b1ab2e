// The bytecode interpreter: predecoding, the two instruction loops,
// with-statements, break, returns and calls through values. The operand stack,
// variable access and the operators are parts of this one translation unit
// (vm_exec_stack.h, vm_exec_variables.h, vm_exec_operators.h), so the loops
// can inline what they call.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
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
#include "os/dialog.h"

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
  // Fused sequences, chosen by the predecoder for the plain loop. Each runs
  // its instructions at once when they take their common typed forms and
  // no breakpoint covers the later ones; otherwise it runs its first
  // instruction alone, as its own handler would, and the loop goes on.
  // A "simple push" is push.l.v of a local, push.v of an argument or a
  // local of the call itself, or push.i.
  H_PUSH_VAR,               // push.v arg.n or push.v local.n of the call itself
  H_PUSH2_ARITH,            // two simple pushes; add/sub/mul of them
  H_PUSH2_ARITH_POPL,       // the same, then pop.v.v into a local
  H_ARITH_POPL,             // add/sub/mul; pop.v.v into a local
  H_SET_BRANCH,             // a comparison; bt or bf
  H_PUSH2_SET_BRANCH,       // two simple pushes; a comparison of them; bt or bf
  H_PUSH3_ARITH2,           // three simple pushes a b c; a op (b op c) by add/sub/mul
  H_PUSH3_ARITH2_POPL,      // the same, then pop.v.v into a local
  // b, bt and bf whose target the predecoder found to be an instruction of
  // the code, so the plain loop jumps without checking it (a fused
  // comparison keeps its branch only then too).
  H_JUMP, H_JUMP_TRUE, H_JUMP_FALSE,
  // push.v and pop.v.v of a named member of the object value on top
  // (scope -9 in the instruction, no index), which the plain loop reads
  // and stores by the name's slot when the object is an ordinary one.
  H_PUSH_MEMBER, H_POP_MEMBER,
  // The word just past the code: the plain loop's end, so that it need not
  // compare the position with the length after every instruction.
  H_END,
  H_COUNT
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

// Shapes of the instructions the fused handlers cover.
bool IsPushLocalValue(uint32_t w) {
  return (VM_Opcode(w) & 31) == 1 && VM_IsKnownOpcode(VM_Opcode(w)) && VM_Type1(w) == VM_VARIABLE &&
         VM_InstructionLength(w) == 8;
}
bool IsPushInt16(uint32_t w) { return SlotHandler(w) == H_PUSH_I && VM_InstructionLength(w) == 4; }
// add, sub or mul in its typed form (no script-object mode bits), no operand.
bool IsTypedArith(uint32_t w) {
  const Handler h = SlotHandler(w);
  return (h == H_ADD || h == H_SUB || h == H_MUL) && (w & 0xF00) == 0 && VM_InstructionLength(w) == 4;
}
// pop.v.v into a local, with neither index nor scope on the stack.
bool IsPlainPopLocal(uint32_t w, uint32_t ref) {
  return SlotHandler(w) == H_POP && VM_Type1(w) == VM_VARIABLE && VM_Type2(w) == VM_VARIABLE &&
         (w & 0xFFFF) == 0xFFF9 && (w & VM_HAS_OPERAND) && (ref & 0xA0000000u) == 0xA0000000u;
}

// A member reference (see H_PUSH_MEMBER): scope -9 in the word, no index,
// a name of the instance table.
bool IsMemberRef(uint32_t w, uint32_t ref) {
  return VM_Type1(w) == VM_VARIABLE && VM_InstructionLength(w) == 8 && (w & VM_HAS_OPERAND) &&
         VM_Field16(w) == -9 && (ref & 0xE0000000u) == 0xA0000000u &&
         int32_t(ref & 0x0FFFFFFF) >= VARIABLE_ID_SLOT_BASE;
}

// The type a simple push leaves on the stack (VM_VARIABLE or VM_INT32), or
// -1 when the instruction at pos is none; *len receives its length.
template <typename WordAt>
int32_t SimplePushType(const uint8_t* bytes, int32_t pos, int32_t length, WordAt wordAt, int32_t* len) {
  if (pos + 4 > length) return -1;
  const uint32_t w = wordAt(pos);
  *len = VM_InstructionLength(w);
  if (pos + *len > length) return -1;
  if (IsPushInt16(w)) return VM_INT32;
  if (IsPushLocalValue(w)) return VM_VARIABLE;
  if (VM_Opcode(w) == 0xC0 && VM_Type1(w) == VM_VARIABLE && *len == 8) {
    const uint32_t ref = ReadU32(bytes + pos + 4);
    const int32_t id = int32_t(ref & 0x0FFFFFFF);
    if ((ref & 0xE0000000u) == 0xA0000000u && VM_Field16(w) == -13 && ((id >> 8) & 0xFF) == 0) return VM_VARIABLE;
    if ((ref & 0xE0000000u) == 0xA0000000u && VM_Field16(w) == -7) return VM_VARIABLE;
  }
  return -1;
}

// The fused handler for the instruction at pos (whose own handler is h),
// or h when no sequence starts there.
template <typename WordAt>
Handler FusedHandler(Handler h, const uint8_t* bytes, int32_t pos, int32_t length, WordAt wordAt) {
  auto fits = [&](int32_t end) { return end <= length; };
  const uint32_t w = wordAt(pos);
  int32_t lenA = 0, lenB = 0;
  const int32_t typeA = SimplePushType(bytes, pos, length, wordAt, &lenA);
  const int32_t typeB = typeA < 0 ? -1 : SimplePushType(bytes, pos + lenA, length, wordAt, &lenB);
  int32_t lenC = 0;
  const int32_t typeC = typeB < 0 ? -1 : SimplePushType(bytes, pos + lenA + lenB, length, wordAt, &lenC);
  if (typeC >= 0 && (typeB == VM_VARIABLE || typeC == VM_VARIABLE) && fits(pos + lenA + lenB + lenC + 8)) {
    // a op (b op c): the inner result is a real, a value when b or c is one.
    const int32_t at = pos + lenA + lenB + lenC;
    const uint32_t inner = wordAt(at), outer = wordAt(at + 4);
    if (IsTypedArith(inner) && VM_Type1(inner) == typeC && VM_Type2(inner) == typeB && IsTypedArith(outer) &&
        VM_Type1(outer) == VM_VARIABLE && VM_Type2(outer) == typeA) {
      if (fits(at + 16) && IsPlainPopLocal(wordAt(at + 8), ReadU32(bytes + at + 12))) return H_PUSH3_ARITH2_POPL;
      return H_PUSH3_ARITH2;
    }
  }
  if (typeA >= 0 && typeB >= 0 && (typeA == VM_VARIABLE || typeB == VM_VARIABLE)) {
    // Two simple pushes and what consumes them, declared as what they push.
    const int32_t at = pos + lenA + lenB;
    const uint32_t c = fits(at + 4) ? wordAt(at) : 0;
    const bool declared = VM_Type1(c) == typeB && VM_Type2(c) == typeA;
    if (declared && SlotHandler(c) == H_SET && VM_InstructionLength(c) == 4 && ((c >> 8) & 0xF) >= 1 &&
        ((c >> 8) & 0xF) <= 6 && fits(at + 8)) {
      const Handler next = SlotHandler(wordAt(at + 4));
      if ((next == H_BT || next == H_BF) && VM_InstructionLength(wordAt(at + 4)) == 4) return H_PUSH2_SET_BRANCH;
    }
    if (declared && IsTypedArith(c) && fits(at + 4)) {
      if (fits(at + 12) && IsPlainPopLocal(wordAt(at + 4), ReadU32(bytes + at + 8))) return H_PUSH2_ARITH_POPL;
      return H_PUSH2_ARITH;
    }
  }
  if (h == H_PUSH && typeA == VM_VARIABLE) return H_PUSH_VAR;
  if ((h == H_ADD || h == H_SUB || h == H_MUL) && IsTypedArith(w) && fits(pos + 12) &&
      IsPlainPopLocal(wordAt(pos + 4), ReadU32(bytes + pos + 8)))
    return H_ARITH_POPL;
  // The typed comparisons, and the script ones that the plain loop answers
  // for two plain numbers (not `in`, kind 11).
  const uint32_t kind = (w >> 8) & 0xF;
  if (h == H_SET && VM_InstructionLength(w) == 4 && kind >= 1 && kind != 11 && fits(pos + 8)) {
    const Handler next = SlotHandler(wordAt(pos + 4));
    if ((next == H_BT || next == H_BF) && VM_InstructionLength(wordAt(pos + 4)) == 4) return H_SET_BRANCH;
  }
  return h;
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
  // The handlers go by word, with the instruction's length in the high
  // byte, so that the loop finds both with a single load; a word inside an
  // operand, and the end, have the truncation handler and no length.
  handlers = static_cast<uint16_t*>(MEM_ALLOC(sizeof(uint16_t) * (size_t(length) / 4 + 1)));
  index = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * (size_t(length) / 4 + 1)));
  for (int32_t w = 0; w <= length / 4; ++w) {
    index[w] = -1;
    handlers[w] = H_TRUNCATED;
  }
  handlers[length / 4] = H_END;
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
    } else if (len == 8 && (VM_Opcode(w) == 0xC0 || (slot == 5 && VM_Type2(w) == VM_VARIABLE)) &&
               IsMemberRef(w, ReadU32(bytes + pos + 4))) {
      h = slot == 5 ? H_POP_MEMBER : H_PUSH_MEMBER;
    } else if (slot == 7 && (w & 0xF00) == 0 && ((w >> 16) & 0xFF) == 0x52) {
      h = H_CONV_INT_VAR;
    } else if (slot == 25 && VM_Type1(w) == VM_INT32 && (w & VM_HAS_OPERAND)) {
      const int32_t id = int32_t(ReadU32(bytes + pos + 4));
      if (id >= 0 && id < VM_FUNCTION_SCRIPT_FIRST) h = H_CALL_BUILTIN;
      else if (id >= VM_FUNCTION_SCRIPT_FIRST && id < VM_FUNCTION_SCRIPT_EXECUTE) h = H_CALL_SCRIPT;
    }
    handlers[pos / 4] = uint16_t(FusedHandler(h, bytes, pos, length, wordAt) | (len << 8));
    pos += len;
  }
  auto validTarget = [&](int32_t at) {
    const int64_t t = int64_t(at) + 4 * int64_t(VM_BranchOffset(wordAt(at)));
    return t >= 0 && t <= length && !(t & 3) && index[t / 4] >= 0;
  };
  for (int32_t pos = 0; pos < length; pos += VM_InstructionLength(wordAt(pos))) {
    uint16_t& entry = handlers[pos / 4];
    const Handler h = Handler(entry & 0xFF);
    Handler now = h;
    if (h == H_B || h == H_BT || h == H_BF) {
      if (validTarget(pos)) now = h == H_B ? H_JUMP : h == H_BT ? H_JUMP_TRUE : H_JUMP_FALSE;
    } else if (h == H_SET_BRANCH) {
      if (!validTarget(pos + 4)) now = H_SET;
    } else if (h == H_PUSH2_SET_BRANCH) {
      const int32_t lenA = VM_InstructionLength(wordAt(pos));
      if (!validTarget(pos + lenA + VM_InstructionLength(wordAt(pos + lenA)) + 4)) {
        const uint32_t op = VM_Opcode(wordAt(pos));
        now = op == 0x84 ? H_PUSH_I : op == 0xC1 ? H_PUSH_LOCAL : H_PUSH_VAR;
      }
    }
    entry = uint16_t((entry & 0xFF00) | now);
  }
}

namespace {

#include "object/vm_exec_stack.h"
#include "object/vm_exec_variables.h"
#include "object/vm_exec_operators.h"

// ---- with ----

void ExecPushEnv(VMExec* s, uint32_t word) {
  if (s->withs.size() >= size_t(VM_WITH_DEPTH_LIMIT)) {
    VMStackOverflow(s, s->codeName);
    return;
  }
  if (word & 0x800000) {
    // with (an object value): the object is self for one pass of the body.
    if (!Check(s, VM_VARIABLE)) return;
    RValue v;
    std::memcpy(&v, TopValue(s), 16);
    Drop(s, 16);
    if (!ScriptObjects() || RValue_Kind(&v) != VALUE_OBJECT || !v.pObj) {
      FreeValue(&v);
      VMError(s, "FOo");
      return;
    }
    s->withs.push_back(VMWithRecord{AsInst(s->self), AsInst(s->other), nullptr, nullptr});
    s->other = s->self;
    s->self = AsInst(v.pObj);
    FreeValue(&v);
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

// The count of arguments a script function declares, as the runtime that
// made it reads it.
double DeclaredLength(CScriptRef* function) {
  return g_VMScriptObjects.declaredLength ? g_VMScriptObjects.declaredLength(function) : 0.0;
}

// callv: the function value on top, the value for this below it, then the
// n arguments.
void CallValue(VMExec* s, int32_t n) {
  const VMScriptObjectHooks& js = g_VMScriptObjects;
  if (!ScriptObjects() || !js.callFunction || !js.functionCode || !js.toObject) {
    VMError(s, "DoCall :: calling a function value needs the script object runtime");
    return;
  }
  for (int32_t i = 0; i < n + 2; ++i)
    if (!IsValueAt(s, 16 * i) && !Check(s, VM_VARIABLE, 16 * i)) return;
  RValue function, thisValue;
  std::memcpy(&function, TopValue(s), 16);
  Drop(s, 16);
  const bool isFunction = RValue_Kind(&function) == VALUE_OBJECT && function.pObj &&
                          function.pObj->kind == OBJECT_KIND_FUNCTION;
  if (!isFunction) {
    if (g_VMBadRefsIgnore) {
      FreeValue(&function);
      return;
    }
    if (RValue_Kind(&function) == VALUE_UNSET) js.throwReferenceError("Invalid callv target");
    else js.throwTypeError("Invalid callv target #2");
    FreeValue(&function);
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
  } else if (RValue_Kind(&thisValue) == VALUE_OBJECT && thisValue.pObj) {
    self = thisValue;  // an object value is its bits
  } else if (RValue_Kind(&thisValue) == VALUE_PTR && thisValue.pObj) {
    RValue_Copy(&self, &thisValue);
  } else if (!js.toObject(&thisValue, &self)) {
    VMError(s, "could not convert rvalue of kind=%d to object", int32_t(RValue_Kind(&thisValue)));
    FreeValue(&thisValue);
    FreeValue(&function);
    return;
  }
  FreeValue(&thisValue);
  bool ownFunction = false;
  CCode* code = js.functionCode(ref, &ownFunction);
  const bool bound = RValue_Kind(&ref->bound2) == VALUE_OBJECT && ref->bound2.pObj;
  if (!ownFunction) {
    // A method value of the engine's: its native entry, to completion.
    if (!ref->nativeEntry) {
      js.throwTypeError("Invalid callv target #1");
      FreeValue(&self);
      FreeValue(&function);
      return;
    }
    RValue result;
    std::memset(&result, 0, sizeof result);
    ContextGuard keepThis(self.pObj);
    ref->nativeEntry(&result, AsInst(self.pObj), AsInst(s->other), n, n > 0 ? TopValue(s) : nullptr);
    g_VMCurrent = s;
    FreeValue(&self);
    FreeValue(&function);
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
    FreeValue(&self);
    FreeValue(&function);
    if (Unwinding()) {
      FreeValue(&result);
      return;
    }
    ReplaceArguments(s, n, result);
    return;
  }
  if (!code->bytecode) {
    // A script without code gives 0.
    FreeValue(&self);
    FreeValue(&function);
    ReplaceArguments(s, n, RValue_Real(0.0));
    return;
  }
  // Calls pass at least as many arguments as the function declares.
  const double declared = DeclaredLength(ref);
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
    FreeValue(&made);
  }
  EnterCode(s, code, n, locals, locals && !(flags & 2), argumentsObject);
  if (!g_VMStopped) s->self = AsInst(self.pObj);
  FreeValue(&self);
  FreeValue(&function);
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
    FreeValue(first);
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

// The handlers' dispatch, inlined into the instruction loop; the break
// handler reaches it through ExecHandler.
[[gnu::always_inline]] inline void Dispatch(VMExec* s, Handler h, uint32_t word, const uint32_t* operand) {
  switch (h) {
    case H_PUSH: return ExecPush(s, word, operand);
    case H_PUSH_LOCAL:
      if (VM_InstructionLength(word) == 8 && FastPushLocal(s, operand)) return;
      [[fallthrough]];
    case H_PUSH_GLOBAL: case H_PUSH_BUILTIN:
      // The variable reference is a 4-byte operand.
      if (VM_InstructionLength(word) < 8)
        return VMError(s, "%s without its variable", VM_OpcodeName(int32_t(VM_Opcode(word))));
      if (h == H_PUSH_BUILTIN) return ExecPushBuiltin(s, operand);
      return ExecPushLocalOrGlobal(s, operand, h == H_PUSH_GLOBAL);
    case H_PUSH_I:
      if (!Room(s, 8)) return;
      return PushInt32(s, VM_Field16(word));
    case H_POP: return ExecPop(s, word, operand);
    case H_POP_LOCAL:
      if (FastPopLocal(s, operand)) return;
      return ExecPopLocal(s, operand);
    case H_DUP: return ExecDup(s, word);
    case H_CONV: return ExecConv(s, word);
    case H_CONV_INT_VAR: return ExecConvIntToVar(s);
    case H_MUL:
      if (FastArith(s, word, OP_MUL)) return;
      return ExecBinary(s, word, OP_MUL);
    case H_DIV: return ExecBinary(s, word, OP_DIV);
    case H_REM: return ExecBinary(s, word, OP_REM);
    case H_MOD: return ExecBinary(s, word, OP_MOD);
    case H_ADD:
      if (FastArith(s, word, OP_ADD)) return;
      return ExecBinary(s, word, OP_ADD);
    case H_SUB:
      if (FastArith(s, word, OP_SUB)) return;
      return ExecBinary(s, word, OP_SUB);
    case H_AND: return ExecBinary(s, word, OP_AND);
    case H_OR: return ExecBinary(s, word, OP_OR);
    case H_XOR: return ExecBinary(s, word, OP_XOR);
    case H_NEG: return ExecNegNot(s, word, false);
    case H_NOT: return ExecNegNot(s, word, true);
    case H_SHL: return ExecBinary(s, word, OP_SHL);
    case H_SHR: return ExecBinary(s, word, OP_SHR);
    case H_SET:
      if (FastCompare(s, word)) return;
      return ExecSet(s, word);
    case H_B: case H_JUMP:
      CountBranch();
      Jump(s, word);
      return;
    case H_BT: case H_BF: case H_JUMP_TRUE: case H_JUMP_FALSE: {
      CountBranch();
      if (!Check(s, VM_BOOL)) return;
      const int32_t v = ReadItem<int32_t>(s);
      Drop(s, 8);
      if ((v != 0) == (h == H_BT || h == H_JUMP_TRUE)) Jump(s, word);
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
    case H_PUSH_VAR:
      if (VM_Field16(word) == -13 && FastPushArgument(s, operand)) return;
      return ExecPush(s, word, operand);
    case H_PUSH_MEMBER: return ExecPush(s, word, operand);
    case H_POP_MEMBER: return ExecPop(s, word, operand);
    // The fused sequences reach here only when the plain loop found their
    // common case not to hold: their first instruction runs on its own.
    case H_PUSH2_ARITH: case H_PUSH2_ARITH_POPL: case H_PUSH2_SET_BRANCH: case H_PUSH3_ARITH2:
    case H_PUSH3_ARITH2_POPL:
      PushSimpleAlone(s, word, operand);
      return;
    case H_ARITH_POPL: {
      const BinOp op = (VM_Opcode(word) & 31) == 12 ? OP_ADD : (VM_Opcode(word) & 31) == 13 ? OP_SUB : OP_MUL;
      if (!FastArith(s, word, op)) ExecBinary(s, word, op);
      return;
    }
    case H_SET_BRANCH:
      if (FastCompare(s, word)) return;
      return ExecSet(s, word);
    case H_END: case H_COUNT: return;
    case H_UNKNOWN: return VMError(s, "Unknown instruction 0x%08x at %d in %s", word, s->instrPc, s->codeName);
    case H_TRUNCATED: return VMError(s, "Instruction at %d runs past the end of %s", s->instrPc, s->codeName);
  }
}

void ExecHandler(VMExec* s, Handler h, uint32_t word, const uint32_t* operand) { Dispatch(s, h, word, operand); }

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
    FreeValue(&caught);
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

// ---- the plain loop ----

// The run state the plain loop's common cases work on, held in the loop's
// own variables (and so in registers) rather than in the run record, which
// every store to the stack would otherwise make the compiler read again.
// The loop writes the position and the stack depth back before anything
// else sees the run, and loads all of it again afterwards.
struct PlainRegs {
  int32_t used;
  int32_t limit;       // the depth a push may reach
  int32_t frameBase;
  uint8_t* base;       // the top end of the stack block
  Tag* tags;
  // The call's local cells: what no instruction on the common paths can
  // move (a call or a return takes the checks, which load them again).
  RValue* slots;
  uint32_t slotCount;

  [[gnu::always_inline]] void Load(VMExec* s) {
    used = s->used;
    limit = s->stackSize - 16;
    frameBase = s->frameBase;
    base = s->stackBlock + s->stackSize;
    tags = Tags(s);
    const KWObjectBase* l = s->locals;
    slots = l && l->slots && l->slotCount > 0 ? l->slots : nullptr;
    slotCount = slots ? uint32_t(l->slotCount) : 0;
  }
  [[gnu::always_inline]] void Store(VMExec* s, int32_t pc) const {
    s->pc = pc;
    s->used = used;
  }

  [[gnu::always_inline]] Tag TagOf(int32_t offset) const { return tags[(used - offset) / 8 - 1]; }
  [[gnu::always_inline]] RValue* Value(int32_t offset) const { return reinterpret_cast<RValue*>(base - (used - offset)); }
  [[gnu::always_inline]] int32_t Int32At(int32_t offset) const {
    int32_t v;
    std::memcpy(&v, base - (used - offset), 4);
    return v;
  }
  [[gnu::always_inline]] void PushValue(const RValue& v) {
    used += 16;
    *reinterpret_cast<RValue*>(base - used) = v;
    tags[used / 8 - 1] = TAG_VALUE;
    tags[used / 8 - 2] = TAG_VALUE_REST;
  }
  [[gnu::always_inline]] void PushInt32(int32_t v) {
    used += 8;
    // The unit's unused bytes are zero, as PushRaw leaves them.
    *reinterpret_cast<uint64_t*>(base - used) = uint64_t(uint32_t(v));
    tags[used / 8 - 1] = TAG_RAW;
  }
  [[gnu::always_inline]] void PushDouble(double d) {
    used += 8;
    *reinterpret_cast<double*>(base - used) = d;
    tags[used / 8 - 1] = TAG_RAW;
  }
  [[gnu::always_inline]] void Drop(int32_t size) {
    for (int32_t k = 1; k <= size / 8; ++k) tags[used / 8 - k] = TAG_FREE;
    used -= size;
  }

  // The local cell of a variable reference, or null.
  [[gnu::always_inline]] RValue* Local(uint32_t ref) const {
    const uint32_t n = uint32_t(int32_t(ref & 0x0FFFFFFF) - VARIABLE_ID_SLOT_BASE);
    return n < slotCount ? &slots[n] : nullptr;
  }
  [[gnu::always_inline]] bool PushLocal(uint32_t ref) {
    const RValue* cell = Local(ref);
    if (!cell || !PushedAsBits(cell) || used + 16 > limit) return false;
    PushValue(*cell);
    return true;
  }
  // The cell push.v reads for an argument or a local of the call itself
  // (see SimplePushType), or null.
  [[gnu::always_inline]] const RValue* Variable(uint32_t word, uint32_t ref) const {
    if (VM_Field16(word) != -13) return Local(ref);
    const int32_t n = int32_t(ref & 0xFF);
    return n < CurrentArguments.count && CurrentArguments.values ? &CurrentArguments.values[n] : nullptr;
  }
  // That push.v, its common case: as ExecPushVariable, which clears the
  // access flags first.
  [[gnu::always_inline]] bool PushVariable(uint32_t word, uint32_t ref) {
    const RValue* v = Variable(word, ref);
    if (!v || !PushedAsBits(v) || used + 16 > limit) return false;
    g_VariableAccessFailed = 0;
    g_ArrayIndexError.failed = 0;
    PushValue(*v);
    return true;
  }
  // A pop into a local, without index or scope on the stack, of a plain
  // value over a plain or unset one.
  [[gnu::always_inline]] bool PopLocal(uint32_t ref) {
    if ((ref & 0xA0000000u) != 0xA0000000u) return false;
    RValue* cell = Local(ref);
    if (!cell || used - 16 < frameBase || TagOf(0) != TAG_VALUE) return false;
    const RValue* v = Value(0);
    if (!PlainValue(v) || (!PlainValue(cell) && cell->kind != VALUE_UNSET)) return false;
    *cell = *v;
    Drop(16);
    return true;
  }

  // push.v of a member of the object value on top (see H_PUSH_MEMBER), the
  // plain read: the value replaces the object, as ExecPushVariable leaves
  // the stack.
  [[gnu::always_inline]] bool PushMember(uint32_t ref) {
    if (used - 16 < frameBase || used > limit || TagOf(0) != TAG_VALUE || !ScriptObjects()) return false;
    RValue* top = Value(0);
    const auto get = g_VMScriptObjects.getMemberSlot;
    if (RValue_Kind(top) != VALUE_OBJECT || !top->pObj || !get) return false;
    RValue got;
    if (!get(top->pObj, MemberSlot(int32_t(ref & 0x0FFFFFFF)), &got)) return false;
    g_VariableAccessFailed = 0;
    g_ArrayIndexError.failed = 0;
    *top = got;  // an object value holds nothing to release
    return true;
  }
  // pop.v.v into a member of the object value on top, the value below it:
  // the plain store over an own data property, as ExecPop makes it.
  [[gnu::always_inline]] bool PopMember(uint32_t ref) {
    if (used - 32 < frameBase || TagOf(0) != TAG_VALUE || TagOf(16) != TAG_VALUE || !ScriptObjects()) return false;
    const RValue* object = Value(0);
    RValue* v = Value(16);
    const auto set = g_VMScriptObjects.setMemberSlot;
    if (RValue_Kind(object) != VALUE_OBJECT || !object->pObj || RValue_Kind(v) == VALUE_UNSET || !set) return false;
    if (!set(object->pObj, MemberSlot(int32_t(ref & 0x0FFFFFFF)), v)) return false;
    g_ArrayIndexError.failed = 0;
    FreeValue(v);
    Drop(32);
    return true;
  }
  // call.i of the runtime's self built-in with no arguments: its result
  // pushed as CallBuiltin pushes it, without the call's bookkeeping, which
  // nothing that built-in does can see (a profiler would: it is left the
  // general way).
  [[gnu::always_inline]] bool CallSelf(VMExec* s, uint32_t word, uint32_t id) {
    const BuiltinHandler self = g_VMScriptObjects.selfBuiltin;
    if ((word & 0xFFFF) != 0 || !self || used + 16 > limit || VM_Profiling()) return false;
    const BuiltinFunction* record = Function_Record(int32_t(id));
    if (!record || record->handler != self || record->argc > 0) return false;
    RValue result;
    std::memset(&result, 0, sizeof result);
    self(&result, AsInst(s->self), AsInst(s->other), 0, nullptr);
    PushValue(result);
    return true;
  }

  // A simple push on its own, its common case: false when it is not that.
  [[gnu::always_inline]] bool PushSimpleAlone(uint32_t word, const uint32_t* operand) {
    switch (VM_Opcode(word)) {
      case 0x84:
        if (used + 8 > limit) return false;
        PushInt32(VM_Field16(word));
        return true;
      case 0xC1: return PushLocal(operand[0]);
      default: return PushVariable(word, operand[0]);
    }
  }
  // A real result stored straight into the local of the plain pop after
  // it, as pushing it and popping it would (see PopLocal); false, with
  // nothing done, when that pop would not take its common way.
  [[gnu::always_inline]] bool StoreLocal(uint32_t popWord, uint32_t ref, double d) {
    if (VM_Opcode(popWord) == 0xFF || (ref & 0xA0000000u) != 0xA0000000u) return false;
    RValue* cell = Local(ref);
    if (!cell || (!PlainValue(cell) && cell->kind != VALUE_UNSET)) return false;
    *cell = RValue_Real(d);
    return true;
  }
  // As ReadFastNumber.
  [[gnu::always_inline]] bool Number(int32_t type, int32_t offset, FastNumber* n) const {
    const int32_t top = used - offset;
    switch (type) {
      case VM_VARIABLE: {
        if (top - 16 < frameBase || tags[top / 8 - 1] != TAG_VALUE) return false;
        const RValue* v = reinterpret_cast<const RValue*>(base - top);
        if (v->kind != VALUE_REAL) return false;
        n->d = v->val;
        n->i = 0;
        n->size = 16;
        n->isInt = false;
        return true;
      }
      case VM_DOUBLE:
        if (top - 8 < frameBase || tags[top / 8 - 1] != TAG_RAW) return false;
        std::memcpy(&n->d, base - top, 8);
        n->i = 0;
        n->size = 8;
        n->isInt = false;
        return true;
      case VM_INT32:
        if (top - 8 < frameBase || tags[top / 8 - 1] != TAG_RAW) return false;
        std::memcpy(&n->i, base - top, 4);
        n->d = double(n->i);
        n->size = 8;
        n->isInt = true;
        return true;
      default: return false;
    }
  }
  // As FastArith.
  [[gnu::always_inline]] bool Arith(uint32_t word) {
    if (word & 0xF00) return false;
    const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
    FastNumber right, left;
    if (!Number(t1, 0, &right) || !Number(t2, right.size, &left) || (left.isInt && right.isInt)) return false;
    const uint32_t slot = VM_Opcode(word) & 31;
    const double d = slot == 12 ? left.d + right.d : slot == 13 ? left.d - right.d : left.d * right.d;
    Drop(right.size + left.size);
    if (t1 == VM_VARIABLE || t2 == VM_VARIABLE) PushValue(RValue_Real(d));
    else PushDouble(d);
    return true;
  }
  // The script-object forms on two values of the call (see ScriptQuick):
  // add, sub, mul and div of two plain numbers, pushing the real result.
  [[gnu::always_inline]] bool TwoValues(uint32_t word) const {
    return VM_Type1(word) == VM_VARIABLE && VM_Type2(word) == VM_VARIABLE && used - 32 >= frameBase &&
           TagOf(0) == TAG_VALUE && TagOf(16) == TAG_VALUE && ScriptObjects() && g_VMScriptObjects.binary;
  }
  [[gnu::always_inline]] bool ScriptArith(uint32_t word) {
    double d;
    if (!TwoValues(word) || !ScriptNumberArith(word, Value(16), Value(0), &d)) return false;
    Drop(32);
    PushValue(RValue_Real(d));
    return true;
  }
  // Their comparisons of two plain numbers, dropping the operands.
  [[gnu::always_inline]] bool ScriptCompare(uint32_t word, bool* holds) {
    if (!TwoValues(word) || !ScriptNumberCompare(int32_t((word >> 8) & 0xF), Value(16), Value(0), holds)) return false;
    Drop(32);
    return true;
  }
  // As FastCompareHolds.
  [[gnu::always_inline]] bool Compare(uint32_t word, bool* holds) {
    const int32_t kind = int32_t((word >> 8) & 0xF);
    if (kind < 1 || kind > 6) return false;
    FastNumber right, left;
    if (!Number(VM_Type1(word), 0, &right) || !Number(VM_Type2(word), right.size, &left)) return false;
    const double d = left.isInt && right.isInt ? double(WrapSub32(left.i, right.i)) : left.d - right.d;
    *holds = DifferenceHolds(kind, d);
    Drop(right.size + left.size);
    return true;
  }

  // The number a simple push (see FusedHandler) at `at` would push, when it
  // is one the typed operators take as their common form: a local or an
  // argument holding a real, or push.i. False for anything else, a break
  // word among them.
  [[gnu::always_inline]] bool Simple(const uint32_t* at, FastNumber* n) const {
    const uint32_t w = at[0];
    const RValue* v;
    switch (VM_Opcode(w)) {
      case 0x84:
        n->i = VM_Field16(w);
        n->d = double(n->i);
        n->isInt = true;
        return true;
      case 0xC1:
        v = Local(at[1]);
        break;
      case 0xC0:
        v = Variable(w, at[1]);
        break;
      default: return false;
    }
    if (!v || v->kind != VALUE_REAL) return false;
    n->d = v->val;
    n->i = 0;
    n->isInt = false;
    return true;
  }
  // Two simple pushes and add, sub or mul of them, and the pop.v.v into a
  // local after them with popLocal, as the instructions one by one give
  // it when none of them reports anything (the argument push's side flags
  // cleared as it clears them): the position after what ran, or -1 when
  // the common case does not hold and nothing was done.
  [[gnu::always_inline]] int32_t Push2Arith(int32_t pc, const uint32_t* at, bool popLocal) {
    const uint32_t* second = at + SimplePushWords(at[0]);
    const uint32_t* arith = second + SimplePushWords(second[0]);
    FastNumber left, right;
    if (!Simple(at, &left) || !Simple(second, &right)) return -1;
    const uint32_t a = *arith;
    if (VM_Opcode(a) == 0xFF || (left.isInt && right.isInt) || used + 32 > limit) return -1;
    const uint32_t slot = VM_Opcode(a) & 31;
    const double d = slot == 12 ? left.d + right.d : slot == 13 ? left.d - right.d : left.d * right.d;
    if (VM_Opcode(at[0]) == 0xC0 || VM_Opcode(second[0]) == 0xC0) {
      g_VariableAccessFailed = 0;
      g_ArrayIndexError.failed = 0;
    }
    const int32_t next = pc + 4 * int32_t(arith + 1 - at);
    const bool asValue = VM_Type1(a) == VM_VARIABLE || VM_Type2(a) == VM_VARIABLE;
    if (popLocal && asValue && StoreLocal(arith[1], arith[2], d)) return next + 8;
    if (asValue) PushValue(RValue_Real(d));
    else PushDouble(d);
    return next;
  }
  // Three simple pushes a, b, c and a op (b op c), as the instructions give
  // it when none of them reports anything (the inner operation is never of
  // two int32s, so both results are reals): the position after what ran,
  // or -1 when nothing was done.
  [[gnu::always_inline]] int32_t Push3Arith2(int32_t pc, const uint32_t* at, bool popLocal) {
    const uint32_t* second = at + SimplePushWords(at[0]);
    const uint32_t* third = second + SimplePushWords(second[0]);
    const uint32_t* inner = third + SimplePushWords(third[0]);
    FastNumber a, b, c;
    if (!Simple(at, &a) || !Simple(second, &b) || !Simple(third, &c)) return -1;
    if (VM_Opcode(inner[0]) == 0xFF || VM_Opcode(inner[1]) == 0xFF || (b.isInt && c.isInt) || used + 48 > limit)
      return -1;
    auto apply = [](uint32_t w, double x, double y) {
      const uint32_t slot = VM_Opcode(w) & 31;
      return slot == 12 ? x + y : slot == 13 ? x - y : x * y;
    };
    const double d = apply(inner[1], a.d, apply(inner[0], b.d, c.d));
    if (VM_Opcode(at[0]) == 0xC0 || VM_Opcode(second[0]) == 0xC0 || VM_Opcode(third[0]) == 0xC0) {
      g_VariableAccessFailed = 0;
      g_ArrayIndexError.failed = 0;
    }
    const int32_t next = pc + 4 * int32_t(inner + 2 - at);
    if (popLocal && StoreLocal(inner[2], inner[3], d)) return next + 8;
    PushValue(RValue_Real(d));
    return next;
  }
  // Two simple pushes and their comparison, as the instructions give it,
  // up to the bt or bf after it, whose position *branchPc receives: the
  // answer goes straight to the branch and nothing touches the stack.
  [[gnu::always_inline]] bool Push2Compare(int32_t pc, const uint32_t* at, bool* holds, int32_t* branchPc) const {
    const uint32_t* second = at + SimplePushWords(at[0]);
    const uint32_t* set = second + SimplePushWords(second[0]);
    FastNumber left, right;
    if (!Simple(at, &left) || !Simple(second, &right)) return false;
    if (VM_Opcode(set[0]) == 0xFF || VM_Opcode(set[1]) == 0xFF || used + 32 > limit) return false;
    if (VM_Opcode(at[0]) == 0xC0 || VM_Opcode(second[0]) == 0xC0) {
      g_VariableAccessFailed = 0;
      g_ArrayIndexError.failed = 0;
    }
    const double d = left.isInt && right.isInt ? double(WrapSub32(left.i, right.i)) : left.d - right.d;
    *holds = DifferenceHolds(int32_t((set[0] >> 8) & 0xF), d);
    *branchPc = pc + 4 * int32_t(set + 1 - at);
    return true;
  }
};

// The plain loop: each instruction's handler from the predecoded table,
// threaded where the compiler takes the addresses of labels (each handler
// ends in its own jump to the next, which the processor predicts by the
// handler it leaves), a switch elsewhere. A handler whose common case held
// (nothing reported, no other code run, the position left at an
// instruction of the code) goes straight on with the state in registers;
// every other way writes the state back, runs the general handler and goes
// through the loop's checks: a stop, an exception on its way, a position
// outside the code. The word just past the code has the end handler, so
// the common way needs no comparison with the length.
#if defined(__GNUC__)
#define VM_THREADED 1
#else
#define VM_THREADED 0
#endif
#if VM_THREADED
#define VM_LABEL(h) L_##h
// The next instruction's handler, reached from the end of each handler.
#define VM_NEXT(to)                  \
  do {                               \
    pc = (to);                       \
    entry = handlers[pc / 4];        \
    at = code + pc / 4;              \
    goto* kLabels[entry & 0xFF];     \
  } while (0)
#else
#define VM_LABEL(h) case h
#define VM_NEXT(to) \
  do {              \
    pc = (to);      \
    goto next;      \
  } while (0)
#endif
// The word, unless an armed breakpoint overwrote the one the predecoder saw.
#define VM_FETCH() \
  word = *at;      \
  if (VM_Opcode(word) == 0xFF) goto breakWord
// The general handler, on the run record.
#define VM_SLOW(h)                                                  \
  r.Store(s, pc + int32_t(entry >> 8));                             \
  s->instrPc = pc;                                                  \
  Dispatch(s, h, word, at + 1);                                     \
  goto checked

void RunPlain(VMExec* s) {
#if VM_THREADED
  static const void* const kLabels[] = {
      &&L_H_PUSH,
      &&L_H_PUSH_LOCAL,
      &&L_H_PUSH_GLOBAL,
      &&L_H_PUSH_BUILTIN,
      &&L_H_PUSH_I,
      &&L_H_POP,
      &&L_H_DUP,
      &&L_H_CONV,
      &&L_H_MUL,
      &&L_H_DIV,
      &&L_H_REM,
      &&L_H_MOD,
      &&L_H_ADD,
      &&L_H_SUB,
      &&L_H_AND,
      &&L_H_OR,
      &&L_H_XOR,
      &&L_H_NEG,
      &&L_H_NOT,
      &&L_H_SHL,
      &&L_H_SHR,
      &&L_H_SET,
      &&L_H_B,
      &&L_H_BT,
      &&L_H_BF,
      &&L_H_CALL,
      &&L_H_PUSHENV,
      &&L_H_POPENV,
      &&L_H_RET,
      &&L_H_EXIT,
      &&L_H_POPZ,
      &&L_H_BREAK,
      &&L_H_POP_LOCAL,
      &&L_H_CONV_INT_VAR,
      &&L_H_CALL_BUILTIN,
      &&L_H_CALL_SCRIPT,
      &&L_H_UNKNOWN,
      &&L_H_TRUNCATED,
      &&L_H_PUSH_VAR,
      &&L_H_PUSH2_ARITH,
      &&L_H_PUSH2_ARITH_POPL,
      &&L_H_ARITH_POPL,
      &&L_H_SET_BRANCH,
      &&L_H_PUSH2_SET_BRANCH,
      &&L_H_PUSH3_ARITH2,
      &&L_H_PUSH3_ARITH2_POPL,
      &&L_H_JUMP,
      &&L_H_JUMP_TRUE,
      &&L_H_JUMP_FALSE,
      &&L_H_PUSH_MEMBER,
      &&L_H_POP_MEMBER,
      &&L_H_END};
  static_assert(sizeof kLabels / sizeof kLabels[0] == H_COUNT, "a label for every handler");
#endif
  PlainRegs r;
  const uint16_t* handlers;
  const uint32_t* code;
  const uint32_t* at;
  uint32_t word;
  uint32_t entry;
  int32_t pc;
checked:
  if (g_VMStopped) return;
  if (Unwinding() && !CatchHere(s)) return;
  if (s->pc < 0 || s->pc >= s->length) return;
  handlers = s->buffer->handlers;
  code = s->buffer->code;
  r.Load(s);
  pc = s->pc;
#if !VM_THREADED
next:
#endif
  entry = handlers[pc / 4];
  at = code + pc / 4;
#if VM_THREADED
  goto* kLabels[entry & 0xFF];
#else
  switch (Handler(entry & 0xFF)) {
#endif
    VM_LABEL(H_PUSH) : {
      VM_FETCH();
      VM_SLOW(H_PUSH);
    }
    VM_LABEL(H_PUSH_LOCAL) : {
      VM_FETCH();
      if (VM_InstructionLength(word) == 8 && r.PushLocal(at[1])) VM_NEXT(pc + 8);
      VM_SLOW(H_PUSH_LOCAL);
    }
    VM_LABEL(H_PUSH_GLOBAL) : {
      VM_FETCH();
      VM_SLOW(H_PUSH_GLOBAL);
    }
    VM_LABEL(H_PUSH_BUILTIN) : {
      VM_FETCH();
      VM_SLOW(H_PUSH_BUILTIN);
    }
    VM_LABEL(H_PUSH_I) : {
      VM_FETCH();
      if (r.used + 8 <= r.limit) {
        r.PushInt32(VM_Field16(word));
        VM_NEXT(pc + 4);
      }
      VM_SLOW(H_PUSH_I);
    }
    VM_LABEL(H_POP) : {
      VM_FETCH();
      VM_SLOW(H_POP);
    }
    VM_LABEL(H_DUP) : {
      VM_FETCH();
      VM_SLOW(H_DUP);
    }
    VM_LABEL(H_CONV) : {
      VM_FETCH();
      VM_SLOW(H_CONV);
    }
    VM_LABEL(H_MUL) : {
      VM_FETCH();
      if (r.Arith(word) || r.ScriptArith(word)) VM_NEXT(pc + 4);
      VM_SLOW(H_MUL);
    }
    VM_LABEL(H_DIV) : {
      VM_FETCH();
      if (r.ScriptArith(word)) VM_NEXT(pc + 4);
      VM_SLOW(H_DIV);
    }
    VM_LABEL(H_REM) : {
      VM_FETCH();
      VM_SLOW(H_REM);
    }
    VM_LABEL(H_MOD) : {
      VM_FETCH();
      VM_SLOW(H_MOD);
    }
    VM_LABEL(H_ADD) : {
      VM_FETCH();
      if (r.Arith(word) || r.ScriptArith(word)) VM_NEXT(pc + 4);
      VM_SLOW(H_ADD);
    }
    VM_LABEL(H_SUB) : {
      VM_FETCH();
      if (r.Arith(word) || r.ScriptArith(word)) VM_NEXT(pc + 4);
      VM_SLOW(H_SUB);
    }
    VM_LABEL(H_AND) : {
      VM_FETCH();
      VM_SLOW(H_AND);
    }
    VM_LABEL(H_OR) : {
      VM_FETCH();
      VM_SLOW(H_OR);
    }
    VM_LABEL(H_XOR) : {
      VM_FETCH();
      VM_SLOW(H_XOR);
    }
    VM_LABEL(H_NEG) : {
      VM_FETCH();
      VM_SLOW(H_NEG);
    }
    VM_LABEL(H_NOT) : {
      VM_FETCH();
      VM_SLOW(H_NOT);
    }
    VM_LABEL(H_SHL) : {
      VM_FETCH();
      VM_SLOW(H_SHL);
    }
    VM_LABEL(H_SHR) : {
      VM_FETCH();
      VM_SLOW(H_SHR);
    }
    VM_LABEL(H_SET) : {
      VM_FETCH();
      bool holds;
      if (r.Compare(word, &holds) || r.ScriptCompare(word, &holds)) {
        r.PushInt32(holds ? 1 : 0);
        VM_NEXT(pc + 4);
      }
      VM_SLOW(H_SET);
    }
    VM_LABEL(H_B) : {
      // A branch whose target the predecoder found outside the code: the
      // general handler reports it.
      VM_FETCH();
      VM_SLOW(H_B);
    }
    VM_LABEL(H_BT) : {
      VM_FETCH();
      VM_SLOW(H_BT);
    }
    VM_LABEL(H_BF) : {
      VM_FETCH();
      VM_SLOW(H_BF);
    }
    VM_LABEL(H_CALL) : {
      VM_FETCH();
      VM_SLOW(H_CALL);
    }
    VM_LABEL(H_PUSHENV) : {
      VM_FETCH();
      VM_SLOW(H_PUSHENV);
    }
    VM_LABEL(H_POPENV) : {
      VM_FETCH();
      VM_SLOW(H_POPENV);
    }
    VM_LABEL(H_RET) : {
      VM_FETCH();
      if (((word >> 16) & 0xFF) == VM_VARIABLE && s->depth > 0 && r.used - 16 >= r.frameBase &&
          r.TagOf(0) == TAG_VALUE) {
        // ret.v of a call: the value taken as ExecRet takes it.
        const RValue result = *r.Value(0);
        r.Drop(16);
        r.Store(s, pc + 4);
        s->instrPc = pc;
        PopFrame(s);
        PushValue(s, result);
        goto checked;
      }
      VM_SLOW(H_RET);
    }
    VM_LABEL(H_EXIT) : {
      VM_FETCH();
      VM_SLOW(H_EXIT);
    }
    VM_LABEL(H_POPZ) : {
      VM_FETCH();
      if (VM_Type1(word) == VM_VARIABLE && r.used - 16 >= r.frameBase && r.TagOf(0) == TAG_VALUE &&
          RValue_Kind(r.Value(0)) != VALUE_UNSET) {
        // popz.v of a set value, as ExecPopNull drops it.
        FreeValue(r.Value(0));
        r.Drop(16);
        VM_NEXT(pc + 4);
      }
      VM_SLOW(H_POPZ);
    }
    VM_LABEL(H_BREAK) : {
      VM_FETCH();
      VM_SLOW(H_BREAK);
    }
    VM_LABEL(H_POP_LOCAL) : {
      VM_FETCH();
      if (r.PopLocal(at[1])) VM_NEXT(pc + 8);
      VM_SLOW(H_POP_LOCAL);
    }
    VM_LABEL(H_CONV_INT_VAR) : {
      VM_FETCH();
      if (r.used - 8 >= r.frameBase && r.TagOf(0) == TAG_RAW && r.used + 8 <= r.limit) {
        const int32_t v = r.Int32At(0);
        r.Drop(8);
        r.PushValue(RValue_Real(double(v)));
        VM_NEXT(pc + 4);
      }
      VM_SLOW(H_CONV_INT_VAR);
    }
    VM_LABEL(H_CALL_BUILTIN) : {
      VM_FETCH();
      if (r.CallSelf(s, word, at[1])) VM_NEXT(pc + int32_t(entry >> 8));
      VM_SLOW(H_CALL_BUILTIN);
    }
    VM_LABEL(H_CALL_SCRIPT) : {
      VM_FETCH();
      VM_SLOW(H_CALL_SCRIPT);
    }
    VM_LABEL(H_UNKNOWN) : {
      VM_FETCH();
      VM_SLOW(H_UNKNOWN);
    }
    VM_LABEL(H_TRUNCATED) : {
      VM_FETCH();
      VM_SLOW(H_TRUNCATED);
    }
    VM_LABEL(H_PUSH_VAR) : {
      VM_FETCH();
      if (r.PushVariable(word, at[1])) VM_NEXT(pc + 8);
      VM_SLOW(H_PUSH_VAR);
    }
    VM_LABEL(H_PUSH2_ARITH) : {
      VM_FETCH();
      const int32_t next = r.Push2Arith(pc, at, false);
      if (next >= 0) VM_NEXT(next);
      if (r.PushSimpleAlone(word, at + 1)) VM_NEXT(pc + int32_t(entry >> 8));
      VM_SLOW(H_PUSH2_ARITH);
    }
    VM_LABEL(H_PUSH2_ARITH_POPL) : {
      VM_FETCH();
      const int32_t next = r.Push2Arith(pc, at, true);
      if (next >= 0) VM_NEXT(next);
      if (r.PushSimpleAlone(word, at + 1)) VM_NEXT(pc + int32_t(entry >> 8));
      VM_SLOW(H_PUSH2_ARITH_POPL);
    }
    VM_LABEL(H_ARITH_POPL) : {
      VM_FETCH();
      if (r.Arith(word)) {
        // The pop goes with it unless a breakpoint covers it.
        if (VM_Opcode(at[1]) != 0xFF && r.PopLocal(at[2])) VM_NEXT(pc + 12);
        VM_NEXT(pc + 4);
      }
      VM_SLOW(H_ARITH_POPL);
    }
    VM_LABEL(H_SET_BRANCH) : {
      VM_FETCH();
      bool holds;
      const uint32_t branch = at[1];
      if (VM_Opcode(branch) != 0xFF && (r.Compare(word, &holds) || r.ScriptCompare(word, &holds))) {
        // The branch (its target checked by the predecoder): counted, and
        // on through the checks when the messages were pumped.
        const bool taken = holds == ((VM_Opcode(branch) & 31) == 23);
        const int32_t target = taken ? pc + 4 + 4 * VM_BranchOffset(branch) : pc + 8;
        if (!CountBranch()) VM_NEXT(target);
        r.Store(s, target);
        goto checked;
      }
      VM_SLOW(H_SET_BRANCH);
    }
    VM_LABEL(H_PUSH2_SET_BRANCH) : {
      VM_FETCH();
      bool holds;
      int32_t branchPc;
      if (r.Push2Compare(pc, at, &holds, &branchPc)) {
        const uint32_t branch = code[branchPc / 4];
        const bool taken = holds == ((VM_Opcode(branch) & 31) == 23);
        const int32_t target = taken ? branchPc + 4 * VM_BranchOffset(branch) : branchPc + 4;
        if (!CountBranch()) VM_NEXT(target);
        r.Store(s, target);
        goto checked;
      }
      VM_SLOW(H_PUSH2_SET_BRANCH);
    }
    VM_LABEL(H_PUSH3_ARITH2) : {
      VM_FETCH();
      const int32_t next = r.Push3Arith2(pc, at, false);
      if (next >= 0) VM_NEXT(next);
      if (r.PushSimpleAlone(word, at + 1)) VM_NEXT(pc + int32_t(entry >> 8));
      VM_SLOW(H_PUSH3_ARITH2);
    }
    VM_LABEL(H_PUSH3_ARITH2_POPL) : {
      VM_FETCH();
      const int32_t next = r.Push3Arith2(pc, at, true);
      if (next >= 0) VM_NEXT(next);
      if (r.PushSimpleAlone(word, at + 1)) VM_NEXT(pc + int32_t(entry >> 8));
      VM_SLOW(H_PUSH3_ARITH2_POPL);
    }
    VM_LABEL(H_JUMP) : {
      VM_FETCH();
      const int32_t target = pc + 4 * VM_BranchOffset(word);
      if (!CountBranch()) VM_NEXT(target);
      r.Store(s, target);
      goto checked;
    }
    VM_LABEL(H_JUMP_TRUE) : {
      VM_FETCH();
      if (r.used - 8 >= r.frameBase && r.TagOf(0) == TAG_RAW) {
        const bool taken = r.Int32At(0) != 0;
        r.Drop(8);
        const int32_t target = taken ? pc + 4 * VM_BranchOffset(word) : pc + 4;
        if (!CountBranch()) VM_NEXT(target);
        r.Store(s, target);
        goto checked;
      }
      VM_SLOW(H_JUMP_TRUE);
    }
    VM_LABEL(H_JUMP_FALSE) : {
      VM_FETCH();
      if (r.used - 8 >= r.frameBase && r.TagOf(0) == TAG_RAW) {
        const bool taken = r.Int32At(0) == 0;
        r.Drop(8);
        const int32_t target = taken ? pc + 4 * VM_BranchOffset(word) : pc + 4;
        if (!CountBranch()) VM_NEXT(target);
        r.Store(s, target);
        goto checked;
      }
      VM_SLOW(H_JUMP_FALSE);
    }
    VM_LABEL(H_PUSH_MEMBER) : {
      VM_FETCH();
      if (r.PushMember(at[1])) VM_NEXT(pc + 8);
      VM_SLOW(H_PUSH_MEMBER);
    }
    VM_LABEL(H_POP_MEMBER) : {
      VM_FETCH();
      if (r.PopMember(at[1])) VM_NEXT(pc + 8);
      VM_SLOW(H_POP_MEMBER);
    }
    VM_LABEL(H_END) : {
      r.Store(s, pc);
      return;
    }
#if !VM_THREADED
    default: return;
  }
#endif
breakWord:
  r.Store(s, pc + VM_InstructionLength(word));
  s->instrPc = pc;
  Dispatch(s, H_BREAK, word, at + 1);
  goto checked;
}
#undef VM_FETCH
#undef VM_NEXT
#undef VM_SLOW
#undef VM_LABEL
#undef VM_THREADED

void RunLoop(VMExec* s, RValue* result, bool debug) {
  g_VMCurrent = s;
  const int32_t savedCount = CurrentArguments.count;
  // A run started while an exception is on its way out runs nothing.
  const bool start = !Unwinding();
  for (; start;) {
    // Whatever runs other code inside an instruction (built-ins, nested
    // runs, the debugger) makes this run current again before it returns,
    // so only the debugger's loop, whose hooks may not, sets it each time.
    if (!debug) RunPlain(s);
    while (debug && s->pc < s->length && s->pc >= 0) {
      s->instrPc = s->pc;
      const uint32_t* at = s->buffer->code + s->pc / 4;
      uint32_t word = *at;
      if (DebugBeforeInstruction(s)) word = VM_BREAK_REQUEST_WORD;
      Handler h = SlotHandler(word);
      if (VM_Opcode(word) == 0xFF) h = H_BREAK;
      if (s->pc + VM_InstructionLength(word) > s->length) h = H_TRUNCATED;
      s->pc += VM_InstructionLength(word);
      g_VMCurrent = s;
      Dispatch(s, h, word, at + 1);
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
  Error_ExitProcess(-1, ErrorState_LastError());
}

void VMStackOverflow(VMExec* state, const char* codeName) {
  if (!codeName) codeName = "";
  if (state) g_VMStopped = true;
  if (g_ErrorState.suppressErrors) {
    g_ErrorState.errorOccurred = true;
    if (state) state->pc = state->length;
    return;
  }
  if (g_ConsoleSettings.headless) {
    // Returns only when a return game is pending: that game ends instead.
    KWError("Stack overflow detected - %s", codeName);
    return;
  }
  g_ErrorState.errorOccurred = true;
  os::Dialogs().MessageBox("Stack overflow...", codeName, os::MessageBoxIcon::Error);
  const std::string reason = std::string("Stack overflow detected - ") + codeName;
  Error_ExitProcess(1, reason.c_str());
}

const char* VMAccessText::Text() const {
  if (!text_) {
    Unresolved(codeName_, scope_, id_, index_, key_, buffer_, sizeof buffer_);
    text_ = buffer_;
  }
  return text_;
}

void VM_Init() {
  Breakpoint_ClearAll();
  g_VMPollCounter = 0;
}

KWObjectBase* NewLocalsObject(int32_t slotCount) {
  if (KWObjectBase* reused = Object_ReuseLocals(slotCount)) {
    reused->className = "Locals";
    return reused;
  }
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
  if (!CallFits(g_VMCurrent, code->name, g_VMCurrent != nullptr)) return;
  ++g_VMCallsInUse;
  ++g_VMRunsInUse;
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
    FreeValue(slot0);
    slot0->pObj = argumentsObject;
    slot0->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE;
    slot0->kind = VALUE_OBJECT;
  }
  const bool debug = g_VMDebug.connected && g_VMDebug.connected();
  s.debugLoop = debug;
  RunLoop(&s, result, debug);
  // An overflow stops the runs around this one too.
  --g_VMCallsInUse;
  if (--g_VMRunsInUse == 0) g_VMOverflowed = false;
  g_VMStopped = savedStopped || g_VMOverflowed;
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
