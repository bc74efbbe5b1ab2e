// The interpreter's operand stack (items and their shadow tags), the names
// its errors give, call frames, and calls into built-ins, extensions and
// scripts.
//
// A part of the interpreter's one translation unit: vm_exec.cpp includes it
// inside its unnamed namespace, after the parts before it, so that the
// instruction loops can still inline what they call. Nothing else includes it.
#pragma once

// ---- the operand stack ----

// The address of the item whose top lies at depth `used`.
inline uint8_t* At(VMExec* s, int32_t used) { return s->stackBlock + (s->stackSize - used); }
// The tags are written as their own type rather than as bytes, which the
// compiler would have to assume could alias the run state's fields and so
// reload them after every push and drop.
inline Tag* Tags(VMExec* s) { return reinterpret_cast<Tag*>(s->tags); }
inline Tag& TagAt(VMExec* s, int32_t used) { return Tags(s)[used / 8 - 1]; }

// Releases what a value holds; a value holding nothing to release (a
// number, a bool, an object of the collector's) costs no call.
inline void FreeValue(RValue* v) {
  if (RValue_NeedsRelease(v)) RValue_Free(v);
}

bool g_VMStopped = false;  // set by VMError while a run goes on
// Calls and runs in progress across the nested runs; a stack overflow stays
// set until the outermost run has ended, so that native code between two
// runs cannot start the recursion again.
int32_t g_VMCallsInUse = 0;
int32_t g_VMRunsInUse = 0;
bool g_VMOverflowed = false;

// Whether one more call (a run started inside another when nested) fits;
// otherwise the overflow is reported, naming the code being entered.
bool CallFits(VMExec* s, const char* codeName, bool nested) {
  if (!g_VMOverflowed && g_VMCallsInUse < VM_CALL_DEPTH_LIMIT &&
      (!nested || g_VMRunsInUse < VM_RUN_NESTING_LIMIT))
    return true;
  if (!g_VMOverflowed) {
    g_VMOverflowed = true;
    VMStackOverflow(s, codeName);
  }
  if (s) {
    g_VMStopped = true;
    s->pc = s->length;
  }
  return false;
}

void SetTag(VMExec* s, int32_t used, int32_t size, Tag t) {
  TagAt(s, used) = t;
  if (size == 16) Tags(s)[used / 8 - 2] = t == TAG_VALUE ? TAG_VALUE_REST : t;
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

// Check's common answer for a value, without its reports: true when the
// value whose top lies offsetFromTop below the top is one of the call's.
[[gnu::always_inline]] inline bool IsValueAt(VMExec* s, int32_t offsetFromTop) {
  const int32_t top = s->used - offsetFromTop;
  return top - 16 >= s->frameBase && TagAt(s, top) == TAG_VALUE;
}

void PushRaw(VMExec* s, const void* bytes, int32_t n) {
  s->used += 8;
  // The unit's unused bytes are zero: one 8-byte store rather than a clear
  // and a copy.
  uint64_t unit = 0;
  std::memcpy(&unit, bytes, size_t(n));
  std::memcpy(At(s, s->used), &unit, 8);
  TagAt(s, s->used) = TAG_RAW;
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
// Inlined: most drops are of one to four units, cleared without a loop.
[[gnu::always_inline]] inline void Drop(VMExec* s, int32_t size) {
  Tag* top = Tags(s) + (s->used >> 3);
  const int32_t units = size >> 3;
  switch (units) {
    case 4: top[-4] = TAG_FREE; [[fallthrough]];
    case 3: top[-3] = TAG_FREE; [[fallthrough]];
    case 2: top[-2] = TAG_FREE; [[fallthrough]];
    case 1: top[-1] = TAG_FREE; [[fallthrough]];
    case 0: break;
    default:
      if (units > 0) std::memset(top - units, TAG_FREE, size_t(units));
      break;
  }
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
      RValue* v = TopValue(s);
      if (RValue_NeedsRelease(v)) RValue_Free(v);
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
  // Owned locals were never handed to a closure: the pool may keep them.
  if (s->locals && !s->localsBorrowed && !Object_PoolLocals(s->locals)) s->locals->Recycle();
  s->locals = nullptr;
}

// The locals of typed code that declares none: one shared empty object,
// which reads and stores as a new empty one would, so that such a call
// makes and recycles nothing. Outside the object table: it holds nothing
// to trace and outlives every collection.
KWObjectBase* NoLocals() {
  static KWObjectBase* const none = [] {
    auto* o = new KWObjectBase(0, int32_t(VALUE_UNSET));
    o->className = "Locals";
    return o;
  }();
  return none;
}

void EnterBuffer(VMExec* s, VMBuffer* b) {
  s->buffer = b;
  b->BuildInstructionIndex();
  s->length = b->length;
}

void SetPc(VMExec* s, int32_t pc) { s->pc = pc; }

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
  --g_VMCallsInUse;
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
    VMStackOverflow(s, s->codeName);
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
    FreeValue(&copy);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    FreeValue(TopValue(s));
    Drop(s, 16);
  }
  PushValue(s, result);
}

bool CheckArguments(VMExec* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!IsValueAt(s, 16 * i) && !Check(s, VM_VARIABLE, 16 * i)) return false;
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
  if (!CallFits(s, code->name, false) || !GrowStack(s)) {
    if (locals && owned) locals->Recycle();
    return;
  }
  // The record is written where it stays: built aside and copied in, its
  // narrow fields would be read back wide before their stores land.
  VMCallRecord& rec = s->frames.emplace_back();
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
      FreeValue(slot0);
      slot0->pObj = argumentsObject;
      slot0->flags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_WRITABLE;
      slot0->kind = VALUE_OBJECT;
    }
  } else if (flags & 4) {
    s->locals = nullptr;
    s->localsBorrowed = true;
  } else {
    const int32_t count = code->localsCount > 0 ? code->localsCount : code->bytecode->localsCount;
    if (count <= 0 && !ScriptObjects()) {
      s->locals = NoLocals();
      s->localsBorrowed = true;
    } else {
      s->locals = NewLocalsObject(count);
      s->localsBorrowed = false;
    }
  }
  ++s->depth;
  ++g_VMCallsInUse;
  if (VM_Profiling()) g_VMProfile.push(1, uint32_t(code->codeIndex));
  SetPc(s, entry);
}
