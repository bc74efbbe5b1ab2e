// The interpreter's variable access: decoding variable references, reading,
// storing and deleting variables, and the push and pop instructions.
//
// A part of the interpreter's one translation unit: vm_exec.cpp includes it
// inside its unnamed namespace, after the parts before it, so that the
// instruction loops can still inline what they call. Nothing else includes it.
#pragma once

// ---- variables ----

struct VarRef {
  // The variable id from the operand's low 28 bits, or -1 when the instruction carries no operand
  // and names a scope alone.
  int32_t id;
  // Negative values pick a kind of target that the readers and writers switch on; values of zero
  // or more go to Variable_GetOn and Variable_SetOn as an object index.
  int32_t scope;
  // The array element, or ARRAY_INDEX_NONE when the reference takes no index from the stack.
  int32_t index;
  // Scope -9: the object value; -10: the container and the key. Owned.
  RValue object;
  RValue key;
  // Both values are released on every exit, so they must hold valid values before the VarRef goes
  // out of scope; DecodeRef sets them before it can fail.
  ~VarRef() {
    FreeValue(&object);
    FreeValue(&key);
  }
};

// Takes the index and scope a variable reference asks for from the stack.
bool DecodeRef(VMExec* s, uint32_t word, const uint32_t* operand, VarRef* r) {
  // Set before any check below can return early, so the destructor always releases defined values.
  RValue_SetUndefined(&r->object);
  RValue_SetUndefined(&r->key);
  // Without an operand nothing is popped: the scope comes from the instruction word's 16-bit
  // field.
  if (!(word & VM_HAS_OPERAND)) {
    r->id = -1;
    r->index = ARRAY_INDEX_NONE;
    r->scope = VM_Field16(word);
    return true;
  }
  // Operand bits: the low 28 are the id; bit 31 set means no index on the stack; bit 29 set means
  // the scope is in the word; bit 30 adds 100000 to the scope. ExecPop reads bit 28 separately.
  const uint32_t ref = ReadU32(operand);
  r->id = int32_t(ref & 0x0FFFFFFF);
  r->index = ARRAY_INDEX_NONE;
  // The index is the top item when present, so it comes off before the scope.
  if (!(ref & 0x80000000u)) {
    if (!Check(s, VM_INT32)) return false;
    r->index = ReadItem<int32_t>(s);
    Drop(s, 8);
  }
  // For example, 0xA0000005 names id 5 with no index and a scope from the word, so nothing is
  // popped here; FastPopLocal tests for exactly these two bits.
  if (ref & 0x20000000u) {
    r->scope = VM_Field16(word);
  } else {
    if (!Check(s, VM_INT32)) return false;
    r->scope = ReadItem<int32_t>(s);
    Drop(s, 8);
  }
  // Added after either source, so the -9 and -10 tests below see the shifted value.
  if (ref & 0x40000000u) r->scope += 100000;
  // The object (and key) of the script-object scopes lie below.
  if (r->scope == -9 || r->scope == -10) {
    // The object lies under the index and scope, and for -10 the key lies under the object. The
    // copy moves the item's references into the VarRef without counting them, and Drop releases
    // nothing, so the VarRef now owns them.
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
  // Ids at or above VARIABLE_ID_SLOT_BASE are looked up by their offset from it; lower ids are
  // built-in variables. An unknown name gives "" rather than null.
  const char* n = id >= VARIABLE_ID_SLOT_BASE ? Variable_InstanceName(id - VARIABLE_ID_SLOT_BASE)
                                              : BuiltinVariable_Name(id);
  return n ? n : "";
}

// The named-cell slot the member id's name resolves to, as the runtime's
// lookup by name resolves it, remembered by id until the name tables
// change (the tables count their changes), so that a member access by
// slot looks no name up.
int32_t MemberSlot(int32_t id) {
  // One direct-mapped table for the whole process, indexed by the id's low 8 bits.
  struct Resolved {
    int32_t id;
    int32_t slot;
    uint32_t version;
    bool set;
  };
  // Static storage starts zeroed, so set is false and the first lookup of each entry resolves by
  // name.
  static Resolved s_resolved[256];
  const uint32_t version = Variable_InstanceNamesVersion();
  Resolved& r = s_resolved[uint32_t(id) & 255];
  // Ids 3 and 259 share entry 3: alternating between them replaces the entry each time and
  // resolves by name again. A change in the version count also forces a new lookup.
  if (!r.set || r.id != id || r.version != version) r = {id, Variable_FindInstanceName(MemberName(id)), version, true};
  return r.slot;
}

// The message of an access that cannot be resolved.
void Unresolved(const char* codeName, int32_t scope, int32_t id, int32_t index, const RValue* key, char* buffer,
                size_t size) {
  // A keyed access shows the key as text; the text is allocated for this message and freed once
  // formatted.
  if (scope == -10) {
    char* text = key ? RValue_ToNewText(key) : nullptr;
    std::snprintf(buffer, size, "Variable %s[%s](%d, %d) cannot be resolved.", Target_ObjectName(scope),
                  text ? text : "", id, index);
    MemoryManager::Free(text);
  } else {
    // Names are looked up with their own scope only for globals (-5) and locals (-7), as VarName
    // does.
    const int32_t nameScope = (scope == -5 || scope == -7) ? scope : -1;
    const char* name = Variable_NameFromId(codeName, nameScope, id);
    std::snprintf(buffer, size, "Variable %s.%s(%d, %d) cannot be resolved.", Target_ObjectName(scope),
                  name ? name : "<unknown variable>", id, index);
  }
}

// Bundles what the script-object runtime needs to word its own errors; the key is passed by
// address.
VMAccessText AccessText(VMExec* s, const VarRef& r) { return VMAccessText(s->codeName, r.scope, r.id, r.index, &r.key); }

// True only in script-object mode with a getMember handler installed; otherwise the access is
// reported and the caller gives up.
bool NeedsRuntime(VMExec* s, const VarRef& r) {
  if (ScriptObjects() && g_VMScriptObjects.getMember) return true;
  VMError(s, "Variable scope %d needs the script object runtime", r.scope);
  return false;
}

// The call's locals, then each enclosing one along the scope links: the
// first whose slot n is set (null for none).
RValue* ChainCell(VMExec* s, int32_t id) {
  // Ids below the slot base have no slot in any locals object.
  const int32_t n = id - VARIABLE_ID_SLOT_BASE;
  if (n < 0) return nullptr;
  for (KWObjectBase* o = s->locals; o; o = o->scopeNext) {
    // A scope object too small for slot n is passed over rather than ending the walk; so is one
    // whose slot n is unset.
    if (o->slotCount <= n) continue;
    RValue* cell = o->SlotAt(n);
    if (cell && RValue_Kind(cell) != VALUE_UNSET) return cell;
  }
  return nullptr;
}

// The arguments object of the call depth links out from this one.
KWObjectBase* EnclosingArguments(VMExec* s, int32_t depth) {
  // Depth 1 is the first enclosing scope. The arguments object is found in slot 0, where EnterCode
  // stores it.
  KWObjectBase* o = s->locals;
  for (int32_t d = 0; d < depth && o; ++d) o = o->scopeNext;
  if (!o || o->slotCount <= 0) return nullptr;
  const RValue* slot0 = o->SlotAt(0);
  return (slot0 && RValue_Kind(slot0) == VALUE_OBJECT) ? slot0->pObj : nullptr;
}

// Returns false without a report when there are no locals or no slots, as with the shared empty
// locals; callers must not use the cell then.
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
  // A null object is let through here and judged by NeedsNoInstance in GetOn and SetOn.
  return !o || id >= VARIABLE_ID_SLOT_BASE || o->kind == OBJECT_KIND_INSTANCE;
}
bool GetOn(CInstance* self, int32_t id, int32_t index, RValue* out) {
  // With no self, only the game-wide built-ins can be read.
  KWObjectBase* o = reinterpret_cast<KWObjectBase*>(self);
  return (o || NeedsNoInstance(id)) && InstanceOrNone(o, id) && Variable_GetDirect(o, id, index, out);
}
bool SetOn(CInstance* self, int32_t id, int32_t index, const RValue* v) {
  // The same rules as GetOn, for writing.
  KWObjectBase* o = reinterpret_cast<KWObjectBase*>(self);
  return (o || NeedsNoInstance(id)) && InstanceOrNone(o, id) && Variable_SetDirect(o, id, index, v);
}

bool ReadVariable(VMExec* s, const VarRef& r, RValue* out) {
  switch (r.scope) {
    case -1: return GetOn(s->self, r.id, r.index, out);
    case -2: return GetOn(s->other, r.id, r.index, out);
    // A failure with the access flag set, which ExecPushVariable reports as an instance that
    // cannot be found.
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
      // The slot-range test comes before LocalCell so that an id beyond the locals falls through
      // to self without LocalCell's out-of-range report. An unset element also falls through.
      if (r.id >= VARIABLE_ID_SLOT_BASE && s->locals && s->locals->slotCount > r.id - VARIABLE_ID_SLOT_BASE &&
          LocalCell(s, r.id, &cell) && Array_GetElement(out, cell, r.index) && RValue_Kind(out) != VALUE_UNSET)
        return true;
      return GetOn(s->self, r.id, r.index, out);
    }
    case -9: case -10: {
      if (!NeedsRuntime(s, r)) return false;
      const VMAccessText message = AccessText(s, r);
      const int32_t objectKind = RValue_Kind(&r.object);
      // With bad references ignored, a member read on undefined or unset gives undefined instead
      // of calling the runtime.
      if (r.scope == -9 && g_VMBadRefsIgnore && (objectKind == VALUE_UNDEFINED || objectKind == VALUE_UNSET)) {
        RValue_SetUndefined(out);
        return true;
      }
      if (r.scope == -9) return g_VMScriptObjects.getMember(&r.object, MemberName(r.id), message, out);
      return g_VMScriptObjects.getIndexed(&r.object, &r.key, message, out);
    }
    case -11:
      if (!VM_GetGlobalScoped(r.id, r.index, out)) return false;
      // The runtime may replace the value read, passing the global scope head.
      if (ScriptObjects() && g_VMScriptObjects.resolveAccessor)
        return g_VMScriptObjects.resolveAccessor(g_GlobalScopeHead, out);
      return true;
    case -12: {
      RValue* cell = ChainCell(s, r.id);
      return cell && Array_GetElement(out, cell, r.index);
    }
    case -13: {
      // The id packs the argument number in bits 0–7 and the scope depth in bits 8–15: 0x0203 is
      // argument 3 of the scope two links out.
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
        return g_VMScriptObjects.getIndexed(&object, &key, VMAccessText("arguments"), out);
      }
      // Depth 0 reads the current call's arguments directly; a number past the count is a plain
      // failure.
      if (n >= CurrentArguments.count || !CurrentArguments.values) return false;
      // Copied with its references, since the argument stays on the stack.
      RValue_Copy(out, &CurrentArguments.values[n]);
      return true;
    }
    // Writes nothing, so out stays unset; ExecPushVariable does not report it as unset.
    case -14: return true;
    default: break;
  }
  if (r.scope == -3 || r.scope >= 0) {
    if (!Variable_GetOn(r.scope, r.id, r.index, out)) {
      // An array index error is reported by the push with its own message.
      if (!g_ArrayIndexError.failed && g_VariableAccessFailed) {
        VMError(s, "Unable to find any instance for object index '%d' name '%s'", r.scope, Target_ObjectName(r.scope));
      }
      return false;
    }
    return true;
  }
  // Any other negative scope, -3 aside, is an error.
  VMError(s, "Variable references an unsupported scope (%d).%s", r.scope, VarName(s, r.scope, r.id));
  return false;
}

void ExecPushVariable(VMExec* s, uint32_t word, const uint32_t* operand) {
  // The destructor releases any object or key DecodeRef moved in, on every return below.
  VarRef r;
  // Room is checked after decoding, once the reference's items are off the stack.
  if (!DecodeRef(s, word, operand, &r) || !Room(s, 16)) return;
  // Both flags are cleared so that what is seen afterwards comes from this read alone.
  g_VariableAccessFailed = 0;
  g_ArrayIndexError.failed = 0;
  // Starting unset lets a reader that writes nothing be told apart from one that wrote a value.
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
  const bool ok = ReadVariable(s, r, &v);
  // Pushed on success and failure alike, so the stack depth after the instruction is the same
  // either way; the stack takes over v's references.
  PushValue(s, v);
  // Once the run has stopped or an exception is in flight, no further message is added.
  if (g_VMStopped || Unwinding()) return;
  // Script code reads what was never set as it is.
  if (ScriptObjects() && (ok || r.scope == -9 || r.scope == -10)) return;
  // A script object as self has no instance id to show.
  const KWObjectBase* selfObject = reinterpret_cast<const KWObjectBase*>(s->self);
  const bool selfIsInstance = selfObject && selfObject->kind == OBJECT_KIND_INSTANCE;
  // An instance self is shown by its id; a script object self keeps -1.
  const int32_t shownScope = (r.scope == -1 && selfIsInstance) ? s->self->id : r.scope;
  // The messages are tried in order: index out of range, no instance, never set, then a generic
  // failure.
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
  // Variables take their own path, which also pops their reference.
  if (t == VM_VARIABLE) return ExecPushVariable(s, word, operand);
  // A type with no stack size pushes nothing.
  if (VM_StackSize(t) == 0) return;
  // Every remaining type takes one 8-byte unit.
  if (!Room(s, 8)) return;
  // The error type carries its value in the word's 16-bit field, so it is the one type that needs
  // no operand.
  if (!(word & VM_HAS_OPERAND) && t != VM_ERROR) {
    VMError(s, "push%s without its operand", VM_TypeSuffix(t));
    return;
  }
  switch (t) {
    // 8-byte types are copied whole; 4-byte types fill the low half of the unit with the rest
    // zeroed by PushRaw.
    case VM_DOUBLE: case VM_INT64: PushRaw(s, operand, 8); break;
    case VM_FLOAT: case VM_INT32: case VM_BOOL: PushRaw(s, operand, 4); break;
    case VM_ERROR: PushInt32(s, VM_Field16(word)); break;
    case VM_STRING: case VM_DEBUG_STRING: {
      // A missing table or entry pushes a null string, which TakeOperand turns into an empty
      // string. A new string is owned by the stack item until taken or released.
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
  // Only the id bits are used: nothing is popped for an index or scope.
  const uint32_t ref = ReadU32(operand);
  const int32_t id = int32_t(ref & 0x0FFFFFFF);
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
  // The result is not tested; the unset check after the push decides whether to report.
  if (global) {
    VM_GetGlobal(id, ARRAY_INDEX_NONE, &v);
  } else {
    RValue* cell;
    // If LocalCell fails, v stays unset and is pushed as such.
    if (LocalCell(s, id, &cell)) RValue_Copy(&v, cell);
  }
  PushValue(s, v);
  // A stopped run skips the message, so a report from LocalCell is not followed by a second one.
  if (RValue_Kind(&v) != VALUE_UNSET || g_VMStopped) return;
  if (global)
    VMError(s, "global variable name '%s' index (%d) not set before reading it.", VarName(s, -5, id), id);
  else
    VMError(s, "local variable %s(%d, %d) not set before reading it.", VarName(s, -7, id), id, ARRAY_INDEX_NONE);
}

void ExecPushBuiltin(VMExec* s, const uint32_t* operand) {
  if (!Room(s, 16)) return;
  const int32_t id = int32_t(ReadU32(operand) & 0x0FFFFFFF);
  // A real 0 goes on first so that the depth is the same after an error, and so that the getter
  // can write straight into the stack slot.
  PushValue(s, RValue_Real(0.0));
  if (id >= g_BuiltinVariableCount) {
    VMError(s, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariableCount);
    return;
  }
  // Instance variables are read on self: there is no instance to give them otherwise.
  CInstance* inst = id < g_BuiltinInstanceVariableCount ? AsInst(s->self) : nullptr;
  // A script object as self has no built-in instance variables, so the read is refused below.
  if (inst && !InstanceOrNone(reinterpret_cast<KWObjectBase*>(inst), id)) inst = nullptr;
  if (!g_BuiltinVariables[id].getter || (id < g_BuiltinInstanceVariableCount && !inst)) {
    VMError(s, "DoPushBuiltin :: variable %s has no instance to read", BuiltinVariable_Name(id));
    return;
  }
  RValue* slot = TopValue(s);
  // Writes over the real 0, which holds nothing to release.
  g_BuiltinVariables[id].getter(inst, ARRAY_INDEX_NONE, slot);
}

bool StoreVariable(VMExec* s, const VarRef& r, const RValue* v) {
  switch (r.scope) {
    case -1: return SetOn(s->self, r.id, r.index, v);
    case -2: return SetOn(s->other, r.id, r.index, v);
    // Global stores always count as done.
    case -5: VM_SetGlobal(r.id, r.index, v); return true;
    // Unlike reading, -8 never stores into a local: the value goes to a global or to self.
    case -6: case -8:
      if (Variable_IsInstanceFlagged(r.id)) {
        VM_SetGlobal(r.id, r.index, v);
        return true;
      }
      return SetOn(s->self, r.id, r.index, v);
    case -7: {
      // With no locals or no slots the value is dropped and the store still counts as done.
      if (!s->locals || s->locals->slotCount <= 0) return true;
      RValue* cell;
      // After a report that stopped the run, true keeps ExecPop from adding a second message.
      if (!LocalCell(s, r.id, &cell)) return !g_VMStopped ? false : true;
      Array_SetElement(cell, v, r.index);
      return true;
    }
    case -9: case -10: {
      // NeedsRuntime has reported; true keeps ExecPop from adding a message.
      if (!NeedsRuntime(s, r)) return true;
      const VMAccessText message = AccessText(s, r);
      // The handlers' results are not looked at; their failures are left to the runtime.
      if (r.scope == -9) g_VMScriptObjects.setMember(&r.object, MemberName(r.id), message, v);
      else g_VMScriptObjects.setIndexed(&r.object, &r.key, message, v);
      return true;
    }
    case -11: VM_SetGlobalScoped(r.id, r.index, v); return true;
    case -12: {
      // Without locals the value is dropped.
      if (!s->locals) return true;
      RValue* cell = ChainCell(s, r.id);
      // No set slot along the chain counts as a failed store, which ExecPop reports.
      if (!cell) return false;
      Array_SetElement(cell, v, r.index);
      return true;
    }
    case -13: {
      // The same packing of argument number and depth as reading.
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
        g_VMScriptObjects.setIndexed(&object, &key, VMAccessText("arguments"), v);
        return true;
      }
      if (n >= CurrentArguments.count || !CurrentArguments.values) return false;
      // The old argument is released before the copy, which counts its own references.
      RValue_Release(&CurrentArguments.values[n]);
      RValue_Copy(&CurrentArguments.values[n], v);
      return true;
    }
    default: break;
  }
  // Unlike reading, -3 is not accepted here and reaches the error.
  if (r.scope >= 0) return Variable_SetOn(r.scope, r.id, r.index, v);
  // Returns true after its own report so that ExecPop does not add another.
  VMError(s, "Pop :: Execution Error - Variable references invalid object (%d).%s", r.scope, VarName(s, r.scope, r.id));
  return true;
}

// delete of a variable: pushes whether it went.
void ExecDelete(VMExec* s, VarRef& r) {
  // Room for the bool result, checked before any deletion is tried.
  if (!Room(s, 16)) return;
  bool answer = false;
  switch (r.scope) {
    case -7: {
      RValue* cell;
      // A local is never removed: the answer is true only when it exists and already holds
      // undefined.
      answer = s->locals && LocalCell(s, r.id, &cell) && RValue_Kind(cell) == VALUE_UNDEFINED;
      break;
    }
    case -11: answer = VM_DeleteGlobalScoped(r.id, r.index); break;
    case -12: {
      RValue* cell = ChainCell(s, r.id);
      // Nothing found counts as deleted. A cell whose configurable flag is clear, as ExecPop
      // leaves it when operand bit 28 is set, stays and answers false; any other is released and
      // made undefined.
      answer = true;
      if (cell && !(cell->flags & RVALUE_FLAG_CONFIGURABLE)) {
        answer = false;
      } else if (cell) {
        FreeValue(cell);
        RValue_SetUndefined(cell);
      }
      break;
    }
    // Arguments are not deleted; false is pushed.
    case -13: break;
    case -9: case -10: {
      if (!NeedsRuntime(s, r)) return;
      // An unset object throws instead of pushing a result.
      if (RValue_Kind(&r.object) == VALUE_UNSET) {
        g_VMScriptObjects.throwReferenceError("Cannot find variable to delete");
        return;
      }
      RValue key;
      RValue_SetUndefined(&key);
      // The runtime is given a key in both forms: the member's name for -9, a counted copy of the
      // key for -10; it is freed after the call.
      if (r.scope == -9) RValue_SetString(&key, MemberName(r.id));
      else RValue_Copy(&key, &r.key);
      RValue out = RValue_Bool(false);
      const bool ok = g_VMScriptObjects.deleteMember(&r.object, &key, &out);
      FreeValue(&key);
      // A failed or throwing delete pushes nothing.
      if (!ok || Unwinding()) return;
      // Only a boolean true result counts as deleted.
      answer = RValue_Kind(&out) == VALUE_BOOL && out.val != 0.0;
      FreeValue(&out);
      break;
    }
    default:
      // Other scopes report and push nothing.
      VMError(s, "Pop :: Execution Error - delete of a variable in scope %d", r.scope);
      return;
  }
  PushValue(s, RValue_Bool(answer));
}

void ExecPop(VMExec* s, uint32_t word, const uint32_t* operand) {
  const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  // The error type as first type marks the exchange form rather than a store.
  if (t1 == VM_ERROR) {
    // Exchange of the two top items of type 2, then a move of the stack.
    const int32_t size = VM_StackSize(t2);
    // Both bytes are read as signed. The low one must give the item's size in 4-byte units: a
    // variable, with nominal size 16, needs 4; anything else makes the instruction do nothing.
    const int32_t low = int8_t(word & 0xFF), high = int8_t((word >> 8) & 0xFF);
    const int32_t nominal = t2 == VM_VARIABLE ? 16 : VM_TypeSize(t2);
    if (size == 0 || 4 * low != nominal) return;
    // Both items must belong to the call and carry type 2's tag.
    if (!Check(s, t2) || !Check(s, t2, size)) return;
    // Only bytes move: both items have the same size and tag, so the tags stay right.
    uint8_t tmp[16];
    std::memcpy(tmp, At(s, s->used), size_t(size));
    std::memmove(At(s, s->used), At(s, s->used - size), size_t(size));
    std::memcpy(At(s, s->used - size), tmp, size_t(size));
    // A nonzero move is reported after the exchange has already been made.
    if (high != 0) VMError(s, "Pop :: Execution Error - stack move of %d is not supported", high);
    return;
  }
  if (t1 != VM_INT32 && t1 != VM_VARIABLE) {
    VMError(s, "Pop :: Execution Error - Instruction malformed");
    return;
  }
  // Zero-initialized, since the destructor can run before DecodeRef.
  VarRef r{};
  RValue v;
  RValue_SetUndefined(&v);
  // With a 32-bit first type the value is on top and the reference below it; otherwise the
  // reference is on top and the value below.
  const bool valueFirst = t1 == VM_INT32;
  // In the value-first form a 64-bit integer is converted to a real; in the other it stays an
  // integer. Undefined is accepted only in the reference-first form and leaves v undefined.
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
    // Operand bit 28 stores the value without its configurable flag, which a later delete through
    // -12 honours.
    if (word & VM_HAS_OPERAND && (ReadU32(operand) & 0x10000000u)) v.flags &= ~RVALUE_FLAG_CONFIGURABLE;
    // The value taken is released when the reference cannot be decoded.
    if (!DecodeRef(s, word, operand, &r)) return FreeValue(&v);
  } else {
    if (!DecodeRef(s, word, operand, &r)) return;
    // A delete stores nothing and pushes its answer instead.
    if (t2 == VM_DELETE) return ExecDelete(s, r);
    // Slot 0 is excluded: EnterCode keeps the arguments object there.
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
  // Script code throws on storing an unset value, and nothing is stored.
  if (ScriptObjects() && RValue_Kind(&v) == VALUE_UNSET && g_VMScriptObjects.throwReferenceError) {
    char message[512];
    std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                  VarName(s, r.scope, r.id));
    g_VMScriptObjects.throwReferenceError(message);
    return;
  }
  // Cleared so an index error seen after the store is this store's.
  g_ArrayIndexError.failed = 0;
  const bool ok = StoreVariable(s, r, &v);
  // A stopped run gets no further message; an index error is reported before a plain failure.
  if (!g_VMStopped && (!ok || g_ArrayIndexError.failed)) {
    if (g_ArrayIndexError.failed) {
      const ArrayIndexErrorRecord& e = g_ArrayIndexError;
      VMError(s, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", e.row, e.column,
              e.rowCount, e.rowLength, r.scope, VarName(s, r.scope, r.id), r.id, r.index);
    } else {
      VMError(s, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(s, r.scope, r.id));
    }
  }
  // v is released after every store that gets this far.
  FreeValue(&v);
}

// Values whose copy is their 16 bytes: no references to count, nothing to
// release when overwritten.
[[gnu::always_inline]] inline bool PlainValue(const RValue* v) {
  // Kinds that hold no references.
  switch (v->kind) {
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: case VALUE_BOOL: case VALUE_UNDEFINED: return true;
    default: return false;
  }
}

// Values a push copies as their 16 bytes, as RValue_Copy would: the plain
// ones, null, and object values (the collector's, counted by no one).
[[gnu::always_inline]] inline bool PushedAsBits(const RValue* v) {
  // Object values belong to the collector and are not counted, so copying their bits is a full
  // copy.
  return PlainValue(v) || v->kind == VALUE_OBJECT || v->kind == VALUE_NULL;
}

// push.l of a local holding a value pushed as its bits.
inline bool FastPushLocal(VMExec* s, const uint32_t* operand) {
  // Each false return leaves the stack untouched and falls back to the general path, which reports
  // errors.
  const KWObjectBase* l = s->locals;
  const int32_t n = int32_t(ReadU32(operand) & 0x0FFFFFFF) - VARIABLE_ID_SLOT_BASE;
  // The room test is Room's test without its report.
  if (!l || !l->slots || n < 0 || n >= l->slotCount || s->used + 16 > s->stackSize - 16) return false;
  const RValue* cell = &l->slots[n];
  if (!PushedAsBits(cell)) return false;
  // The cell keeps its value; bits alone are shared, since nothing is counted.
  PushValue(s, *cell);
  return true;
}

// push.v arg.n of the call's own arguments holding a value pushed as its
// bits.
inline bool FastPushArgument(VMExec* s, const uint32_t* operand) {
  // Takes only the low 8 bits, the argument number of the -13 packing.
  const int32_t n = int32_t(ReadU32(operand) & 0xFF);
  if (n >= CurrentArguments.count || !CurrentArguments.values || s->used + 16 > s->stackSize - 16) return false;
  const RValue* v = &CurrentArguments.values[n];
  if (!PushedAsBits(v)) return false;
  // Cleared as ExecPushVariable clears them, so later checks see a clean state.
  g_VariableAccessFailed = 0;
  g_ArrayIndexError.failed = 0;
  PushValue(s, *v);
  return true;
}

// A pop into a local, without index or scope on the stack, of a plain
// value over a plain or unset one.
inline bool FastPopLocal(VMExec* s, const uint32_t* operand) {
  const uint32_t ref = ReadU32(operand);
  // Both bit 31 (no index) and bit 29 (scope in the word) must be set, so the value is the top
  // item.
  if ((ref & 0xA0000000u) != 0xA0000000u) return false;
  KWObjectBase* l = s->locals;
  const int32_t n = int32_t(ref & 0x0FFFFFFF) - VARIABLE_ID_SLOT_BASE;
  if (!l || !l->slots || n < 0 || n >= l->slotCount) return false;
  // The same test as IsValueAt at the top.
  if (s->used - 16 < s->frameBase || TagAt(s, s->used) != TAG_VALUE) return false;
  const RValue* v = TopValue(s);
  if (!PlainValue(v)) return false;
  RValue* cell = &l->slots[n];
  // Overwriting a plain or unset cell needs no release, and a plain value needs no counting.
  if (!PlainValue(cell) && cell->kind != VALUE_UNSET) return false;
  *cell = *v;
  Drop(s, 16);
  return true;
}

void ExecPopLocal(VMExec* s, const uint32_t* operand) {
  const uint32_t ref = ReadU32(operand);
  int32_t index = ARRAY_INDEX_NONE;
  // The index, when present, is the top item.
  if (!(ref & 0x80000000u)) {
    if (!Check(s, VM_INT32)) return;
    index = ReadItem<int32_t>(s);
    Drop(s, 8);
  }
  // A scope on the stack is popped and ignored: the target is always the call's locals.
  if (!(ref & 0x20000000u)) {
    if (!Check(s, VM_INT32)) return;
    Drop(s, 8);
  }
  RValue v;
  // Checks the value's tag and frame before taking it over.
  if (!TakeOperand(s, VM_VARIABLE, &v)) return;
  if (ScriptObjects() && RValue_Kind(&v) == VALUE_UNSET && g_VMScriptObjects.throwReferenceError) {
    char message[512];
    std::snprintf(message, sizeof message, "Attempting to set variable %s to an invalid value",
                  VarName(s, TARGET_LOCAL, int32_t(ref & 0x0FFFFFFF)));
    g_VMScriptObjects.throwReferenceError(message);
    return;
  }
  RValue* cell;
  // When no cell is found the value is not stored, and it is still released below.
  if (LocalCell(s, int32_t(ref & 0x0FFFFFFF), &cell)) Array_SetElement(cell, &v, index);
  FreeValue(&v);
}
