#include "game/code_conventions.h"

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/value_convert.h"
#include "object/fast_paths.h"
#include "object/gc.h"
#include "object/variable_access.h"

namespace game {

namespace {

// Script and built-in calls pass few arguments; more is a fault of the game code.
constexpr size_t kMaxArgs = 16;

bool IsNumberKind(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Copies a braced argument list into the pointer array the callees take.
int32_t ArgArray(std::initializer_list<RValue*> args, RValue** out) {
  if (args.size() > kMaxArgs) {
    KWError("Too many arguments (%zu) in a call from game code", args.size());
    return 0;
  }
  int32_t n = 0;
  for (RValue* a : args) out[n++] = a;
  return n;
}

}  // namespace

void ScriptResult(RValue* result) {
  if (RValue_NeedsRelease(result)) RValue_Free(result);
  RValue_SetReal(result, 0.0);
}

// ---- variables ----

RValue* GlobalSlot(int32_t n) { return g_GlobalObject->SlotAt(n); }

void GetSlotOn(int32_t target, int32_t n, RValue* out) {
  RValue_Release(out);
  Variable_GetSlotOn(target, n, ARRAY_INDEX_NONE, out);
}

void SetSlotOn(int32_t target, int32_t n, const RValue* value) {
  Variable_SetSlotOn(target, n, ARRAY_INDEX_NONE, value);
}

void GetBuiltin(CInstance* on, int32_t position, RValue* out, int32_t index) {
  RValue_Release(out);
  Variable_GetDirect(on, g_CodeVariableRefs[position]->id, index, out);
}

void SetBuiltin(CInstance* on, int32_t position, const RValue* value, int32_t index) {
  Variable_SetDirect(on, g_CodeVariableRefs[position]->id, index, value);
}

void GetBuiltinOn(int32_t target, int32_t position, RValue* out, int32_t index) {
  RValue_Release(out);
  Variable_GetOn(target, g_CodeVariableRefs[position]->id, index, out);
}

void SetBuiltinOn(int32_t target, int32_t position, const RValue* value, int32_t index) {
  Variable_SetOn(target, g_CodeVariableRefs[position]->id, index, value);
}

// ---- assignment ----

void AssignReal(RValue* target, double d) {
  if (RValue_NeedsRelease(target)) RValue_Free(target);
  RValue_SetReal(target, d);
}

void AssignCopy(RValue* target, const RValue* source) {
  if (target == source) return;
  // Copied before the target is released: the source may live inside the
  // target (v = v[0]).
  RValue copy;
  RValue_Copy(&copy, source);
  AssignMove(target, &copy);
}

void AssignMove(RValue* target, RValue* temp) {
  if (target == temp) return;
  if (RValue_NeedsRelease(target)) RValue_Free(target);
  *target = *temp;
  const uint32_t kind = RValue_Kind(target);
  if (kind == VALUE_ARRAY && target->pRefArray &&
      (target->pRefArray->owner == temp || target->pRefArray->owner == nullptr))
    target->pRefArray->owner = target;
  else if (kind == VALUE_OBJECT)
    GC_WriteHook(ContextStack_Top(), target->pObj);
  RValue_SetUndefined(temp);
}

void AssignString(RValue* target, const char* text) { RValue_SetString(target, text); }

// ---- truth and comparison ----

double Real(RValue* v) { return RValue_Kind(v) == VALUE_REAL ? v->val : RValue_ToReal(v); }

bool Truth(RValue* v) { return Real(v) > 0.5; }

bool Equal(const RValue* v, double c) {
  const uint32_t kind = RValue_Kind(v);
  if (!IsNumberKind(kind)) return false;
  double d = kind == VALUE_INT32 ? double(v->v32) : kind == VALUE_INT64 ? double(v->v64) : v->val;
  return std::fabs(d - c) <= g_CompareEpsilon;
}

bool Greater(RValue* v, double c) { return Real(v) - c > g_CompareEpsilon; }
bool GreaterEqual(RValue* v, double c) { return Real(v) - c >= -g_CompareEpsilon; }
bool Less(RValue* v, double c) { return Real(v) - c < -g_CompareEpsilon; }
bool LessEqual(RValue* v, double c) { return Real(v) - c <= g_CompareEpsilon; }

int32_t Compare(const RValue* a, const RValue* b) { return Value_Compare(a, b, g_CompareEpsilon); }

// ---- strings ----

TextBuilder::~TextBuilder() { Code_Free(text_); }

TextBuilder& TextBuilder::Add(const char* text) {
  if (!text) return *this;
  const size_t add = std::strlen(text);
  const int64_t needed = int64_t(length_) + int64_t(add) + 1;
  if (needed > INT32_MAX) {
    KWError("Text too long in game code");
    return *this;
  }
  if (needed > capacity_) {
    // Three halves of the larger of the old capacity and the need.
    const int64_t base = capacity_ > needed ? capacity_ : needed;
    int64_t grown = text_ ? base * 3 / 2 : needed;
    if (grown > INT32_MAX) grown = INT32_MAX;
    char* bigger = static_cast<char*>(Code_Alloc(size_t(grown)));
    if (!bigger) MemoryManager_OutOfMemory(size_t(grown));
    if (text_) std::memcpy(bigger, text_, size_t(length_));
    Code_Free(text_);
    text_ = bigger;
    capacity_ = int32_t(grown);
  }
  std::memcpy(text_ + length_, text, add);
  length_ += int32_t(add);
  text_[length_] = '\0';
  return *this;
}

TextBuilder& TextBuilder::Add(const RValue* v) {
  if (RValue_Kind(v) == VALUE_STRING) Add(RValue_GetString(v));
  return *this;
}

void TextBuilder::MoveTo(RValue* target) {
  RValue_SetString(target, text_ ? text_ : "");
  Code_Free(text_);
  text_ = nullptr;
  length_ = capacity_ = 0;
}

// ---- calls ----

RValue* Call(CInstance* self, CInstance* other, RValue* result, int32_t position,
             std::initializer_list<RValue*> args) {
  RValue* argv[kMaxArgs];
  const int32_t argc = ArgArray(args, argv);
  return Builtin_Call(self, other, result, argc, g_CodeFunctionRefs[position]->id, argv);
}

RValue* CallScript(CompiledScriptFunction script, CInstance* self, CInstance* other, RValue* result,
                   std::initializer_list<RValue*> args) {
  RValue* argv[kMaxArgs];
  const int32_t argc = ArgArray(args, argv);
  return script(self, other, result, argc, argv);
}

int32_t InstanceCreate(double x, double y, int32_t object) {
  if (!g_FastPaths.instanceCreate) {
    KWError("instance_create: the instance built-ins are not available");
    return -1;
  }
  return g_FastPaths.instanceCreate(DoubleToFloat(x), DoubleToFloat(y), object);
}

void DrawSprite(CInstance* self, int32_t sprite, int32_t subimage, double x, double y) {
  if (!g_FastPaths.drawSprite) {
    KWError("draw_sprite: the sprite drawing built-ins are not available");
    return;
  }
  g_FastPaths.drawSprite(self, sprite, subimage, DoubleToFloat(x), DoubleToFloat(y));
}

void DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimage, double x, double y, double xscale,
                   double yscale, double angle, int32_t colour, double alpha) {
  if (!g_FastPaths.drawSpriteExt) {
    KWError("draw_sprite_ext: the sprite drawing built-ins are not available");
    return;
  }
  g_FastPaths.drawSpriteExt(self, sprite, subimage, DoubleToFloat(x), DoubleToFloat(y), DoubleToFloat(xscale),
                            DoubleToFloat(yscale), DoubleToFloat(angle), colour, DoubleToFloat(alpha));
}

// ---- with ----

WithLoop::WithLoop(CInstance** self, CInstance** other, int32_t target) : self_(self), other_(other) {
  count_ = With_Begin(&it_, self, other, target);
}

WithLoop::~WithLoop() { With_End(&it_, self_, other_); }

bool WithLoop::Next() {
  if (!started_) {
    started_ = true;
    return count_ > 0;
  }
  return With_Next(&it_, self_);
}

}  // namespace game
