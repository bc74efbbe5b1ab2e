/*
 * Implements the helpers that compiled game functions call instead of reaching the run-time
 * directly. Built-in variables and functions are named by a position whose record in
 * g_CodeVariableRefs or g_CodeFunctionRefs yields the id at each use. Argument lists are copied
 * into stack arrays of at most kMaxArgs pointers before each bridge call. A target's old payload
 * is released before it is overwritten, and a moved temporary is left undefined. Comparisons use
 * g_CompareEpsilon. Cores come from g_FastPaths, reporting an error and a fallback when absent,
 * and WithLoop wraps With_Begin, With_Next and With_End.
 */
#include "game/code_conventions.h"

#include <cmath>
#include <cstring>

#include "core/error.h"
#include "core/memory.h"
#include "core/numeric.h"
#include "core/value_convert.h"
#include "game/game_ids.h"
#include "object/fast_paths.h"
#include "object/gc.h"
#include "object/variable_access.h"

namespace game {

namespace {

// Script and built-in calls pass few arguments; more is a fault of the game code.
constexpr size_t kMaxArgs = 16;

// The kinds Equal(const RValue*, double) reads as a number. Any other kind, such as a string or
// undefined, makes that Equal answer false instead of converting.
bool IsNumberKind(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Copies a braced argument list into the pointer array the callees take.
int32_t ArgArray(std::initializer_list<RValue*> args, RValue** out) {
  // Every caller's argv array holds exactly kMaxArgs pointers, so a longer list is refused: the
  // error is reported, nothing is copied and the callee sees zero arguments.
  if (args.size() > kMaxArgs) {
    KWError("Too many arguments (%zu) in a call from game code", args.size());
    return 0;
  }
  int32_t n = 0;
  for (RValue* a : args) out[n++] = a;
  return n;
}

}  // namespace

// The old payload is freed first, so a string or array left in result from before is not leaked
// when it becomes the real 0.
void ScriptResult(RValue* result) {
  if (RValue_NeedsRelease(result)) RValue_Free(result);
  RValue_SetReal(result, 0.0);
}

// ---- variables ----

RValue* GlobalSlot(int32_t n) { return g_GlobalObject->SlotAt(n); }

void GetSlotOn(int32_t target, int32_t n, RValue* out) {
  // out is released before the bridge fills it, so a reused temporary drops the payload it held.
  RValue_Release(out);
  Variable_GetSlotOn(target, n, ARRAY_INDEX_NONE, out);
}

void SetSlotOn(int32_t target, int32_t n, const RValue* value) {
  Variable_SetSlotOn(target, n, ARRAY_INDEX_NONE, value);
}

void GetBuiltin(CInstance* on, int32_t position, RValue* out, int32_t index) {
  RValue_Release(out);
  // The variable id is looked up through the position's reference record on every call rather than
  // cached.
  Variable_GetDirect(on, g_CodeVariableRefs[position]->id, index, out);
}

void SetBuiltin(CInstance* on, int32_t position, const RValue* value, int32_t index) {
  Variable_SetDirect(on, g_CodeVariableRefs[position]->id, index, value);
}

// The local Value is released on return; only the number leaves.
double BuiltinReal(CInstance* on, int32_t position, int32_t index) {
  Value v;
  GetBuiltin(on, position, v, index);
  return Real(v);
}

void SetBuiltinReal(CInstance* on, int32_t position, double d, int32_t index) {
  // A plain real holds nothing that needs releasing, so a const local passed by address is enough.
  const RValue v = RValue_Real(d);
  SetBuiltin(on, position, &v, index);
}

double BuiltinRealOn(int32_t target, int32_t position, int32_t index) {
  Value v;
  GetBuiltinOn(target, position, v, index);
  return Real(v);
}

void SetBuiltinRealOn(int32_t target, int32_t position, double d, int32_t index) {
  const RValue v = RValue_Real(d);
  SetBuiltinOn(target, position, &v, index);
}

void SetSlotRealOn(int32_t target, int32_t n, double d) {
  const RValue v = RValue_Real(d);
  SetSlotOn(target, n, &v);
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
  // Skipping self-assignment avoids copying a value into itself and then releasing it.
  if (target == source) return;
  // Copied before the target is released: the source may live inside the
  // target (v = v[0]).
  RValue copy;
  RValue_Copy(&copy, source);
  AssignMove(target, &copy);
}

void AssignMove(RValue* target, RValue* temp) {
  if (target == temp) return;
  // The old payload is freed before the bitwise copy; the temporary still owns its own payload at
  // this point.
  if (RValue_NeedsRelease(target)) RValue_Free(target);
  *target = *temp;
  const uint32_t kind = RValue_Kind(target);
  // Array ownership passes to target only when temp owned the array or nobody did. An array owned
  // elsewhere stays with its owner and is shared.
  if (kind == VALUE_ARRAY && target->pRefArray &&
      (target->pRefArray->owner == temp || target->pRefArray->owner == nullptr))
    target->pRefArray->owner = target;
  else if (kind == VALUE_OBJECT)
    GC_WriteHook(ContextStack_Top(), target->pObj);
  // Marking temp undefined keeps its destructor from freeing the payload that target now holds.
  RValue_SetUndefined(temp);
}

void AssignString(RValue* target, const char* text) { RValue_SetString(target, text); }

// ---- arrays ----

RValue* ElementForWrite(RValue* array, int32_t index) {
  RValue* cell = Array_SlotForWrite(array, index);
  // A null cell is reported as a negative index. The write then goes to a throwaway cell instead.
  if (cell) return cell;
  KWError("Negative array index %d", index);
  static RValue s_discard;
  // s_discard is one static cell for all failed writes. It is released and reset on each failure,
  // so a value written there is dropped at the next failure.
  RValue_Release(&s_discard);
  RValue_SetUndefined(&s_discard);
  return &s_discard;
}

RValue* Element(RValue* array, int32_t index) {
  RValue* cell = Array_GetLegacyIndex(array, index);
  // A null result, or the array itself, counts as missing. The reader then gets the shared static
  // s_missing, reset to undefined on each miss, so that pointer must not be kept across another
  // missing read.
  if (cell && cell != array) return cell;
  static RValue s_missing;
  RValue_Release(&s_missing);
  RValue_SetUndefined(&s_missing);
  return &s_missing;
}

// ---- truth and comparison ----

double Real(RValue* v) { return RValue_Kind(v) == VALUE_REAL ? v->val : RValue_ToReal(v); }

// The cut is strict: 0.5 is false, 0.51 true, and any negative value false.
bool Truth(RValue* v) { return Real(v) > 0.5; }

bool Equal(const RValue* v, double c) {
  const uint32_t kind = RValue_Kind(v);
  if (!IsNumberKind(kind)) return false;
  double d = kind == VALUE_INT32 ? double(v->v32) : kind == VALUE_INT64 ? double(v->v64) : v->val;
  // With c = 1, any numeric payload within g_CompareEpsilon of 1 counts as equal.
  return std::fabs(d - c) <= g_CompareEpsilon;
}

// Differences inside the epsilon count as neither greater nor less. GreaterEqual and LessEqual
// accept a v up to epsilon past c.
bool Greater(RValue* v, double c) { return Real(v) - c > g_CompareEpsilon; }
bool GreaterEqual(RValue* v, double c) { return Real(v) - c >= -g_CompareEpsilon; }
bool Less(RValue* v, double c) { return Real(v) - c < -g_CompareEpsilon; }
bool LessEqual(RValue* v, double c) { return Real(v) - c <= g_CompareEpsilon; }

// Value_Compare decides how mixed kinds order; this helper only supplies the epsilon.
int32_t Compare(const RValue* a, const RValue* b) { return Value_Compare(a, b, g_CompareEpsilon); }

bool Equal(double a, double b) { return std::fabs(a - b) <= g_CompareEpsilon; }
bool Greater(double a, double b) { return a - b > g_CompareEpsilon; }
bool GreaterEqual(double a, double b) { return a - b >= -g_CompareEpsilon; }
bool Less(double a, double b) { return a - b < -g_CompareEpsilon; }
bool LessEqual(double a, double b) { return a - b <= g_CompareEpsilon; }

// ---- strings ----

TextBuilder::~TextBuilder() { Code_Free(text_); }

TextBuilder& TextBuilder::Add(const char* text) {
  // A null text adds nothing and leaves the builder as it was.
  if (!text) return *this;
  const size_t add = std::strlen(text);
  // needed counts the terminator and is computed in 64 bits, so length_ plus add cannot wrap
  // before the limit check.
  const int64_t needed = int64_t(length_) + int64_t(add) + 1;
  if (needed > INT32_MAX) {
    KWError("Text too long in game code");
    return *this;
  }
  if (needed > capacity_) {
    // Three halves of the larger of the old capacity and the need.
    const int64_t base = capacity_ > needed ? capacity_ : needed;
    int64_t grown = text_ ? base * 3 / 2 : needed;
    // The clamp keeps capacity_ within int32. needed is already at most INT32_MAX, so the clamped
    // size still holds it.
    if (grown > INT32_MAX) grown = INT32_MAX;
    char* bigger = static_cast<char*>(Code_Alloc(size_t(grown)));
    if (!bigger) MemoryManager_OutOfMemory(size_t(grown));
    // Only length_ bytes are copied; the terminator is rewritten after the append.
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
  // Values of any kind other than a string, numbers included, add no text.
  if (RValue_Kind(v) == VALUE_STRING) Add(RValue_GetString(v));
  return *this;
}

void TextBuilder::MoveTo(RValue* target) {
  // An empty builder stores an empty string. The buffer is then freed and the fields zeroed, so
  // the builder can be reused.
  RValue_SetString(target, text_ ? text_ : "");
  Code_Free(text_);
  text_ = nullptr;
  length_ = capacity_ = 0;
}

// ---- calls ----

RValue* Call(CInstance* self, CInstance* other, RValue* result, int32_t position,
             std::initializer_list<RValue*> args) {
  RValue* argv[kMaxArgs];
  // Pointers are copied in list order into a stack array that lives for the whole bridge call.
  const int32_t argc = ArgArray(args, argv);
  // The function id comes from the position's record on each call.
  return Builtin_Call(self, other, result, argc, g_CodeFunctionRefs[position]->id, argv);
}

double CallReal(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> args) {
  if (args.size() > kMaxArgs) {
    KWError("Too many arguments (%zu) in a call from game code", args.size());
    return 0;
  }
  // The reals live in a local array, and argv points into it; both last until Builtin_Call
  // returns.
  RValue values[kMaxArgs];
  RValue* argv[kMaxArgs];
  int32_t argc = 0;
  for (double d : args) {
    values[argc] = RValue_Real(d);
    argv[argc] = &values[argc];
    ++argc;
  }
  // The result is released on return; only its numeric value passes out through Real.
  Value result(0.0);
  Builtin_Call(self, other, result, argc, g_CodeFunctionRefs[position]->id, argv);
  return Real(result);
}

RValue* CallScript(CompiledScriptFunction script, CInstance* self, CInstance* other, RValue* result,
                   std::initializer_list<RValue*> args) {
  RValue* argv[kMaxArgs];
  const int32_t argc = ArgArray(args, argv);
  // The script is called directly, with the caller's self and other and no bridge in between.
  return script(self, other, result, argc, argv);
}

// The installed core, or null after reporting that it is missing.
template <class F>
F* Core(F* core, const char* name) {
  // A missing core is reported on every call that reaches it; each wrapper then supplies its own
  // fallback answer.
  if (!core) KWError("%s: the built-in is not available", name);
  return core;
}

int32_t InstanceCreate(double x, double y, int32_t object) {
  auto* f = Core(g_FastPaths.instanceCreate, "instance_create");
  // Coordinates are narrowed to float; -1 comes back when the core is missing.
  return f ? f(DoubleToFloat(x), DoubleToFloat(y), object) : -1;
}

bool InstanceExists(CInstance* self, CInstance* other, int32_t target) {
  auto* f = Core(g_FastPaths.instanceExists, "instance_exists");
  return f && f(self, other, target);
}

void InstanceDestroy(CInstance* self, CInstance* other) {
  // With zero arguments the destroy core acts on self.
  if (auto* f = Core(g_FastPaths.instanceDestroy, "instance_destroy")) f(self, other, 0, nullptr);
}

void InstanceDestroy(CInstance* self, CInstance* other, RValue* target) {
  RValue* args[1] = {target};
  if (auto* f = Core(g_FastPaths.instanceDestroy, "instance_destroy")) f(self, other, 1, args);
}

int32_t InstanceNumber(CInstance* self, CInstance* other, int32_t target) {
  auto* f = Core(g_FastPaths.instanceNumber, "instance_number");
  return f ? f(self, other, target) : 0;
}

void RoomGotoNext() {
  if (auto* f = Core(g_FastPaths.roomGotoNext, "room_goto_next")) f();
}

void GameEnd() {
  if (auto* f = Core(g_FastPaths.gameEnd, "game_end")) f();
}

void GameRestart() {
  if (auto* f = Core(g_FastPaths.gameRestart, "game_restart")) f();
}

void ActionKillObject(CInstance* self) {
  if (auto* f = Core(g_FastPaths.actionKillObject, "action_kill_object")) f(self);
}

void ActionFullscreen(int32_t mode) {
  if (auto* f = Core(g_FastPaths.actionFullscreen, "action_fullscreen")) f(mode);
}

double Random(double x) {
  auto* f = Core(g_FastPaths.random, "random");
  return f ? f(x) : 0.0;
}

double IRandom(int32_t n) {
  auto* f = Core(g_FastPaths.irandom, "irandom");
  return f ? double(f(n)) : 0.0;
}

double RandomRange(double a, double b) {
  auto* f = Core(g_FastPaths.randomRange, "random_range");
  return f ? f(a, b) : 0.0;
}

double Sign(double x) {
  auto* f = Core(g_FastPaths.sign, "sign");
  return f ? f(x) : 0.0;
}

double Abs(double x) {
  auto* f = Core(g_FastPaths.abs, "abs");
  return f ? f(x) : 0.0;
}

double Cos(double radians) {
  auto* f = Core(g_FastPaths.cos, "cos");
  return f ? f(radians) : 0.0;
}

double PointDirection(double x1, double y1, double x2, double y2) {
  auto* f = Core(g_FastPaths.pointDirection, "point_direction");
  // The core's float answer is widened back to double.
  return f ? double(f(DoubleToFloat(x1), DoubleToFloat(y1), DoubleToFloat(x2), DoubleToFloat(y2))) : 0.0;
}

double LengthDirX(double length, double direction) {
  auto* f = Core(g_FastPaths.lengthDirX, "lengthdir_x");
  return f ? double(f(DoubleToFloat(length), DoubleToFloat(direction))) : 0.0;
}

double LengthDirY(double length, double direction) {
  auto* f = Core(g_FastPaths.lengthDirY, "lengthdir_y");
  return f ? double(f(DoubleToFloat(length), DoubleToFloat(direction))) : 0.0;
}

void Min(RValue* result, std::initializer_list<RValue*> args) {
  RValue* argv[kMaxArgs];
  const int32_t argc = ArgArray(args, argv);
  // When the core is missing, result is left as it was.
  if (auto* f = Core(g_FastPaths.min, "min")) f(result, argc, argv);
}

void Choose(RValue* result, std::initializer_list<RValue*> args) {
  RValue* argv[kMaxArgs];
  const int32_t argc = ArgArray(args, argv);
  if (auto* f = Core(g_FastPaths.choose, "choose")) f(result, argc, argv);
}

bool KeyboardCheck(int32_t key) {
  auto* f = Core(g_FastPaths.keyboardCheck, "keyboard_check");
  return f && f(key);
}

int32_t MakeColour(int32_t r, int32_t g, int32_t b) {
  auto* f = Core(g_FastPaths.makeColour, "make_colour_rgb");
  return f ? f(r, g, b) : 0;
}

void DrawSprite(CInstance* self, int32_t sprite, int32_t subimage, double x, double y) {
  if (auto* f = Core(g_FastPaths.drawSprite, "draw_sprite"))
    f(self, sprite, subimage, DoubleToFloat(x), DoubleToFloat(y));
}

void DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimage, double x, double y, double xscale,
                   double yscale, double angle, int32_t colour, double alpha) {
  if (auto* f = Core(g_FastPaths.drawSpriteExt, "draw_sprite_ext"))
    f(self, sprite, subimage, DoubleToFloat(x), DoubleToFloat(y), DoubleToFloat(xscale), DoubleToFloat(yscale),
      DoubleToFloat(angle), colour, DoubleToFloat(alpha));
}

void DrawSpritePart(CInstance* self, int32_t sprite, int32_t subimage, double left, double top, double width,
                    double height, double x, double y) {
  if (auto* f = Core(g_FastPaths.drawSpritePart, "draw_sprite_part"))
    f(self, sprite, subimage, DoubleToFloat(left), DoubleToFloat(top), DoubleToFloat(width), DoubleToFloat(height),
      DoubleToFloat(x), DoubleToFloat(y));
}

void DrawSelf(CInstance* self) {
  if (auto* f = Core(g_FastPaths.drawSelf, "draw_self")) f(self);
}

void DrawSetColour(int32_t colour) {
  if (auto* f = Core(g_FastPaths.drawSetColour, "draw_set_colour")) f(colour);
}

void DrawSetAlpha(double alpha) {
  if (auto* f = Core(g_FastPaths.drawSetAlpha, "draw_set_alpha")) f(DoubleToFloat(alpha));
}

void DrawSetBlendMode(int32_t mode) {
  if (auto* f = Core(g_FastPaths.drawSetBlendMode, "draw_set_blend_mode")) f(mode);
}

void DrawRectangle(double x1, double y1, double x2, double y2, bool outline) {
  if (auto* f = Core(g_FastPaths.drawRectangle, "draw_rectangle"))
    f(DoubleToFloat(x1), DoubleToFloat(y1), DoubleToFloat(x2), DoubleToFloat(y2), outline);
}

void DrawSetFont(int32_t font) {
  if (auto* f = Core(g_FastPaths.drawSetFont, "draw_set_font")) f(font);
}

void DrawSetHAlign(int32_t value) {
  if (auto* f = Core(g_FastPaths.drawSetHAlign, "draw_set_halign")) f(value);
}

void DrawSetVAlign(int32_t value) {
  if (auto* f = Core(g_FastPaths.drawSetVAlign, "draw_set_valign")) f(value);
}

bool SurfaceSetTarget(int32_t surface) {
  auto* f = Core(g_FastPaths.surfaceSetTarget, "surface_set_target");
  return f && f(surface);
}

bool SurfaceResetTarget() {
  auto* f = Core(g_FastPaths.surfaceResetTarget, "surface_reset_target");
  return f && f();
}

bool DrawSurfacePartExt(int32_t surface, double left, double top, double width, double height, double x, double y,
                        double xscale, double yscale, int32_t colour, double alpha) {
  auto* f = Core(g_FastPaths.drawSurfacePart, "draw_surface_part_ext");
  return f && f(surface, DoubleToFloat(left), DoubleToFloat(top), DoubleToFloat(width), DoubleToFloat(height),
                DoubleToFloat(x), DoubleToFloat(y), DoubleToFloat(xscale), DoubleToFloat(yscale), colour,
                DoubleToFloat(alpha));
}

// ---- bridge calls with native arguments ----

namespace {

// This overload takes value pointers and is internal here. Its result Value is released on return,
// leaving only the number.
double CallReal(CInstance* self, CInstance* other, int32_t position, std::initializer_list<RValue*> args) {
  Value r(0.0);
  Call(self, other, r, position, args);
  return Real(r);
}

}  // namespace

double CollisionRectangle(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2,
                          int32_t object, bool precise, bool notme) {
  // Booleans are passed as reals 1 or 0. The array lives on the stack across the call, so the
  // pointers stay valid.
  RValue a[7] = {RValue_Real(x1),     RValue_Real(y1),          RValue_Real(x2),       RValue_Real(y2),
                 RValue_Real(object), RValue_Real(precise ? 1 : 0), RValue_Real(notme ? 1 : 0)};
  return CallReal(self, other, bfn::collision_rectangle, {&a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6]});
}

double CollisionPoint(CInstance* self, CInstance* other, double x, double y, int32_t object, bool precise,
                      bool notme) {
  RValue a[5] = {RValue_Real(x), RValue_Real(y), RValue_Real(object), RValue_Real(precise ? 1 : 0),
                 RValue_Real(notme ? 1 : 0)};
  return CallReal(self, other, bfn::collision_point, {&a[0], &a[1], &a[2], &a[3], &a[4]});
}

double Round(CInstance* self, CInstance* other, double d) {
  RValue a = RValue_Real(d);
  return CallReal(self, other, bfn::round, {&a});
}

double Sin(CInstance* self, CInstance* other, double radians) {
  RValue a = RValue_Real(radians);
  return CallReal(self, other, bfn::sin, {&a});
}

void EventUser(CInstance* self, CInstance* other, int32_t n) {
  RValue a = RValue_Real(n);
  Value r(0.0);
  // event_user's answer lands in r and is discarded.
  Call(self, other, r, bfn::event_user, {&a});
}

// ---- with ----

WithLoop::WithLoop(CInstance** self, CInstance** other, int32_t target) : self_(self), other_(other) {
  // With_Begin rebinds self and other through the pointers and reports how many instances the
  // target matched.
  count_ = With_Begin(&it_, self, other, target);
}

// With_End restores self and other however the loop body is left, by break, return or exception.
WithLoop::~WithLoop() { With_End(&it_, self_, other_); }

bool WithLoop::Next() {
  // The first call does not advance. It only reports whether count_ is above zero, so the instance
  // bound by With_Begin is visited first, and later calls step on with With_Next.
  if (!started_) {
    started_ = true;
    return count_ > 0;
  }
  return With_Next(&it_, self_);
}

}  // namespace game
