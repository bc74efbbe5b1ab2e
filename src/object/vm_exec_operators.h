// The interpreter's operators: arithmetic, logic, string and script-object
// operators, comparison, conversion, duplicating and dropping stack items
// and branches.
//
// A part of the interpreter's one translation unit: vm_exec.cpp includes it
// inside its unnamed namespace, after the parts before it, so that the
// instruction loops can still inline what they call. Nothing else includes it.
#pragma once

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
    FreeValue(v);
    PushInt32(s, b);
    return;
  }
  PushValue(s, *v);
}

// ---- the script-object forms' common cases ----
// Two plain numbers, and two texts joined by +, need none of the runtime's
// conversions: ToPrimitive and ToNumber of a number are the number itself,
// so the answers below are the ones the runtime's hooks give, NaN, -0 and
// the infinities included (IEEE arithmetic on the same doubles).

// A plain number: a value of kind real, int32 or int64 (the kinds the
// runtime's ToNumber reads as their own value; a bool is left to it).
[[gnu::always_inline]] inline bool PlainNumber(const RValue* v, double* d) {
  switch (RValue_Kind(v)) {
    case VALUE_REAL: *d = v->val; return true;
    case VALUE_INT32: *d = double(v->v32); return true;
    case VALUE_INT64: *d = double(v->v64); return true;
    default: return false;
  }
}

// add (modes 1 and 2), sub, mul and div (mode 1) in their script-object
// forms on two plain numbers: *d is the real result. False for any other
// operator, mode or operand.
[[gnu::always_inline]] inline bool ScriptNumberArith(uint32_t word, const RValue* left, const RValue* right,
                                                     double* d) {
  const uint32_t slot = VM_Opcode(word) & 31, mode = (word >> 8) & 0xF;
  if (mode != 1 && !(mode == 2 && slot == 12)) return false;
  double a, b;
  if (!PlainNumber(left, &a) || !PlainNumber(right, &b)) return false;
  switch (slot) {
    case 12: *d = a + b; return true;
    case 13: *d = a - b; return true;
    case 8: *d = a * b; return true;
    case 9: *d = a / b; return true;
    default: return false;
  }
}

// The script comparisons (kinds 7 to 10: <, >, <=, >=; 12 and 13: == and
// !=; 14 and 15: === and !==) of two plain numbers. A NaN makes every
// relation false and only the inequalities true; -0 equals +0.
[[gnu::always_inline]] inline bool ScriptNumberCompare(int32_t kind, const RValue* left, const RValue* right,
                                                       bool* holds) {
  if (kind < 7 || kind > 15 || kind == 11) return false;
  double a, b;
  if (!PlainNumber(left, &a) || !PlainNumber(right, &b)) return false;
  switch (kind) {
    case 7: *holds = a < b; return true;
    case 8: *holds = a > b; return true;
    case 9: *holds = a <= b; return true;
    case 10: *holds = a >= b; return true;
    case 12: case 14: *holds = a == b; return true;
    default: *holds = a != b; return true;
  }
}

const char* StrOf(const RefString* r);
int32_t LenOf(const RefString* r);
bool ConcatInPlace(VMExec* s, const RefString* left, const RefString* right, bool asValue);
RefString* AppendTo(RefString* left, const RefString* right);
RefString* Concat(const RefString* a, const RefString* b);

// The script-object form of an operator whose two operands are values in
// the current call, in the common cases above or as + of two texts (which
// grows the left text in place when no one else can see it, as the typed
// form does): false, with nothing done, for anything else.
bool ScriptQuick(VMExec* s, uint32_t word, int32_t slot) {
  if (VM_Type1(word) != VM_VARIABLE || VM_Type2(word) != VM_VARIABLE || !IsValueAt(s, 0) || !IsValueAt(s, 16))
    return false;
  RValue* right = TopValue(s);
  RValue* left = reinterpret_cast<RValue*>(At(s, s->used - 16));
  if (slot == 21) {
    bool holds = false;
    if (!ScriptNumberCompare(int32_t((word >> 8) & 0xF), left, right, &holds)) return false;
    Drop(s, 32);
    PushInt32(s, holds ? 1 : 0);
    return true;
  }
  double d;
  if (ScriptNumberArith(word, left, right, &d)) {
    Drop(s, 32);
    PushValue(s, RValue_Real(d));
    return true;
  }
  if (slot != 12 || ((word >> 8) & 0xF) != 1 || RValue_Kind(left) != VALUE_STRING ||
      RValue_Kind(right) != VALUE_STRING)
    return false;
  RefString* a = left->pRefString;
  const RefString* b = right->pRefString;
  // A text past the runtime's limit is its RangeError to raise.
  if (int64_t(LenOf(a)) + LenOf(b) > g_VMScriptObjects.maxTextBytes) return false;
  RefString* joined = ConcatInPlace(s, a, b, true) ? AppendTo(a, b) : nullptr;
  if (!joined) joined = Concat(a, b);
  ReleaseAbove(s, s->used - 32);
  RValue v;
  v.pRefString = joined;
  v.flags = 0;
  v.kind = VALUE_STRING;
  PushValue(s, v);
  return true;
}

// The script-object form of an operator: the operands (right on top) as
// values, handed to the runtime; nothing is pushed when it threw.
void ExecScriptOperator(VMExec* s, uint32_t word, int32_t operands, bool boolAsItem) {
  const int32_t slot = int32_t(VM_Opcode(word) & 31);
  if (!ScriptObjects() || !g_VMScriptObjects.binary) {
    VMError(s, "%s :: the script-object form needs the script object runtime", VM_OpcodeName(int32_t(VM_Opcode(word))));
    return;
  }
  if (operands == 2 && ScriptQuick(s, word, slot)) return;
  RValue right, left;
  RValue_SetUndefined(&right);
  RValue_SetUndefined(&left);
  if (!TakeOperand(s, VM_Type1(word), &right, false)) return;
  if (operands == 2 && !TakeOperand(s, VM_Type2(word), &left, false)) {
    FreeValue(&right);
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
  FreeValue(&left);
  FreeValue(&right);
  if (!ok || Unwinding()) {
    FreeValue(&out);
    return;
  }
  if (!Room(s, 16)) {
    FreeValue(&out);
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

// Whether the left text of a concatenation may grow in place, because no
// one can see it change: the stack's item holds its only reference, or the
// one other reference is the local that the plain pop right after stores
// the result into (s = s + "x"), with nothing able to run in between (the
// debugger's loop could stop there).
bool ConcatInPlace(VMExec* s, const RefString* left, const RefString* right, bool asValue) {
  if (!left || !left->text || left == right || left->text[left->length] != '\0') return false;
  if (left->refCount == 1) return true;
  if (left->refCount != 2 || !asValue || s->debugLoop || s->pc < 0 || s->pc + 8 > s->length) return false;
  const uint32_t* next = s->buffer->code + s->pc / 4;
  if (!IsPlainPopLocal(next[0], next[1]) || !s->locals || !s->locals->slots) return false;
  const int32_t n = int32_t(next[1] & 0x0FFFFFFF) - VARIABLE_ID_SLOT_BASE;
  if (n < 0 || n >= s->locals->slotCount) return false;
  const RValue* cell = &s->locals->slots[n];
  return RValue_Kind(cell) == VALUE_STRING && cell->pRefString == left;
}

// The left text with the right one appended, in place: its block grows
// geometrically (the memory manager's ReAlloc), so a text built up a piece
// at a time is copied a logarithmic number of times. The result takes a
// reference of its own; null when the text would be too long.
RefString* AppendTo(RefString* left, const RefString* right) {
  const int32_t la = left->length, lb = LenOf(right);
  if (int64_t(la) + lb >= int64_t(INT32_MAX)) return nullptr;
  if (lb) {
    char* grown = static_cast<char*>(MemoryManager::ReAlloc(left->text, size_t(la) + size_t(lb) + 1, __FILE__, __LINE__));
    if (!grown) return nullptr;
    std::memcpy(grown + la, StrOf(right), size_t(lb));
    grown[la + lb] = 0;
    left->text = grown;
    left->length = la + lb;
  }
  ++left->refCount;
  return left;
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

// ---- the common typed forms, without the general decoding ----
// Each answers false, having changed nothing, when its case is not the
// common one; the general handler then does the work (and reports any
// error) as always.

// A number operand of the common forms at depth offset from the top: a
// value of kind real (the whole kind word, as the typed operators compare
// it), a typed double or a typed int32, lying in the current call.
struct FastNumber {
  double d;
  int32_t i;
  int32_t size;
  bool isInt;
};
[[gnu::always_inline]] inline bool ReadFastNumber(VMExec* s, int32_t type, int32_t offset, FastNumber* n) {
  const int32_t top = s->used - offset;
  switch (type) {
    case VM_VARIABLE: {
      if (top - 16 < s->frameBase || TagAt(s, top) != TAG_VALUE) return false;
      const RValue* v = reinterpret_cast<const RValue*>(At(s, top));
      if (v->kind != VALUE_REAL) return false;
      n->d = v->val;
      n->size = 16;
      n->isInt = false;
      return true;
    }
    case VM_DOUBLE:
      if (top - 8 < s->frameBase || TagAt(s, top) != TAG_RAW) return false;
      std::memcpy(&n->d, At(s, top), 8);
      n->size = 8;
      n->isInt = false;
      return true;
    case VM_INT32:
      if (top - 8 < s->frameBase || TagAt(s, top) != TAG_RAW) return false;
      std::memcpy(&n->i, At(s, top), 4);
      n->d = double(n->i);
      n->size = 8;
      n->isInt = true;
      return true;
    default: return false;
  }
}

// add, sub and mul of two numbers of which one at least is a double: the
// result is a double, a value when either operand was one.
[[gnu::always_inline]] inline bool FastArith(VMExec* s, uint32_t word, BinOp op) {
  if (word & 0xF00) return false;
  const int32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  FastNumber right, left;
  if (!ReadFastNumber(s, t1, 0, &right) || !ReadFastNumber(s, t2, right.size, &left)) return false;
  if (left.isInt && right.isInt) return false;
  const double d = op == OP_ADD ? left.d + right.d : op == OP_SUB ? left.d - right.d : left.d * right.d;
  Drop(s, right.size + left.size);
  if (t1 == VM_VARIABLE || t2 == VM_VARIABLE) PushValue(s, RValue_Real(d));
  else PushDouble(s, d);
  return true;
}

// Whether a comparison of kind 1 to 6 (lt le eq ne ge gt) holds for the
// difference d of its numeric operands, within the comparison epsilon. Each
// kind is a set of the three outcomes below, equal and above, so the answer
// takes no branch on the kind; a NaN is none of the three and so satisfies
// no kind, not-equal included.
[[gnu::always_inline]] inline bool DifferenceHolds(int32_t kind, double d) {
  static constexpr uint8_t kOutcomes[16] = {0, 1, 3, 2, 5, 6, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const double eps = g_CompareEpsilon;
  const uint32_t below = d < -eps, above = d > eps, equal = -eps <= d && d <= eps;
  return ((below | equal << 1 | above << 2) & kOutcomes[kind & 15]) != 0;
}

// A comparison (set with kinds 1 to 6) of two numbers: its operands are
// dropped and *holds is the answer.
[[gnu::always_inline]] inline bool FastCompareHolds(VMExec* s, uint32_t word, bool* holds) {
  const int32_t kind = int32_t((word >> 8) & 0xF);
  if (kind < 1 || kind > 6) return false;
  FastNumber right, left;
  if (!ReadFastNumber(s, VM_Type1(word), 0, &right) || !ReadFastNumber(s, VM_Type2(word), right.size, &left))
    return false;
  const double d = left.isInt && right.isInt ? double(WrapSub32(left.i, right.i)) : left.d - right.d;
  *holds = DifferenceHolds(kind, d);
  Drop(s, right.size + left.size);
  return true;
}

// The comparison pushing its answer as a bool item.
inline bool FastCompare(VMExec* s, uint32_t word) {
  bool holds = false;
  if (!FastCompareHolds(s, word, &holds)) return false;
  PushInt32(s, holds ? 1 : 0);
  return true;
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
          if (ConcatInPlace(s, left.str, right.str, asValue)) str = AppendTo(left.str, right.str);
          if (!str) str = Concat(left.str, right.str);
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
  bool r = false;
  if (form == 0) {
    r = DifferenceHolds(kind, d);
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

// True when the messages were pumped (other code may have run).
[[gnu::always_inline]] inline bool CountBranch() {
  if ((++g_VMBranchCounter & 0xFFF) != 0 || !g_VMProcessMessages) return false;
  g_VMProcessMessages();
  return true;
}

// ---- fused sequences (the predecoder's choice; see FusedHandler) ----

inline int32_t SimplePushWords(uint32_t w) { return VM_Opcode(w) == 0x84 ? 1 : 2; }

// A simple push run on its own, as its own handler would: what a fused
// sequence starting with it does when its common case does not hold. True
// when it went the common way (nothing reported, nothing called).
[[gnu::always_inline]] inline bool PushSimpleAlone(VMExec* s, uint32_t word, const uint32_t* operand) {
  switch (VM_Opcode(word)) {
    case 0x84:
      if (!Room(s, 8)) return false;
      PushInt32(s, VM_Field16(word));
      return true;
    case 0xC1:
      if (FastPushLocal(s, operand)) return true;
      ExecPushLocalOrGlobal(s, operand, false);
      return false;
    default:
      if (VM_Field16(word) == -13 && FastPushArgument(s, operand)) return true;
      ExecPush(s, word, operand);
      return false;
  }
}
