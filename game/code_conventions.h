// The bookkeeping every compiled game function shares, written once: its
// call frame, locals and temporaries, variable slots, built-in variables and
// functions by their reference records, truth and comparisons, the three
// assignment rules, string building, `with` loops and script calls. Game
// functions then read as their steps:
//
//   RValue* mvl_Script_x(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
//     Frame f("mvl_Script_x");
//     ScriptResult(result);
//     f.Line(1);
//     Value n(0.0);
//     Call(self, other, n, bfn::string_length, {argv[0]});
//     ...
//
// C++ leaves the order of a call's arguments open: where the order matters
// (random draws, side effects) game code evaluates them into named values
// first, in the order the steps give. A braced argument list is evaluated
// left to right.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/value.h"
#include "core/value_arith.h"
#include "core/value_convert.h"
#include "object/game_descriptor.h"
#include "object/code_main.h"
#include "object/instance.h"

namespace game {

// The function's call frame: pushed at entry, popped on every way out.
// Declare it first, so every local is released before the frame goes.
using Frame = ScriptFrameScope;

// A local or temporary. Locals start undefined; values that receive a
// built-in's result start as the real 0 (Value(0.0)). Released on every way
// out of the function. Converts to the RValue* that the bridges take.
struct Value {
  RValue v;
  Value() { RValue_SetUndefined(&v); }
  explicit Value(double d) { RValue_SetReal(&v, d); }
  ~Value() {
    if (RValue_NeedsRelease(&v)) RValue_Free(&v);
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  operator RValue*() { return &v; }
};

// A number constant passed by address: a static value, never rebuilt.
//   static RValue kZero = Const(0);
constexpr RValue Const(double d) { return RValue{{d}, 0, VALUE_REAL}; }

// A script's result starts as the real 0, so a script without a return gives 0.
void ScriptResult(RValue* result);

// ---- variables ----

// Game variable slot n of an instance (self.v, other.v): the direct array
// when there is one, else the object's slot lookup, which adds an unset slot.
inline RValue* Slot(CInstance* instance, int32_t n) { return instance->SlotAt(n); }
// global.v: look it up once per call and keep the address.
RValue* GlobalSlot(int32_t n);
// object.v and e.v, through the variable bridge.
void GetSlotOn(int32_t target, int32_t n, RValue* out);
void SetSlotOn(int32_t target, int32_t n, const RValue* value);

// Built-in variables, named by their position in the variable references
// (game::bvar); the id is read from the record at each use. index is the
// array index (alarm[2], view_xview[0]) or ARRAY_INDEX_NONE.
void GetBuiltin(CInstance* on, int32_t position, RValue* out, int32_t index = ARRAY_INDEX_NONE);
void SetBuiltin(CInstance* on, int32_t position, const RValue* value, int32_t index = ARRAY_INDEX_NONE);
// The same as numbers, for the many steps that only move a number: the
// value read as Real() reads it; a number written as a real.
double BuiltinReal(CInstance* on, int32_t position, int32_t index = ARRAY_INDEX_NONE);
void SetBuiltinReal(CInstance* on, int32_t position, double d, int32_t index = ARRAY_INDEX_NONE);
// On an object index or instance id; out is left undefined when nothing answers.
void GetBuiltinOn(int32_t target, int32_t position, RValue* out, int32_t index = ARRAY_INDEX_NONE);
void SetBuiltinOn(int32_t target, int32_t position, const RValue* value, int32_t index = ARRAY_INDEX_NONE);
// The same as numbers; reading through a target that names no instance is
// the run-time error of an unset value.
double BuiltinRealOn(int32_t target, int32_t position, int32_t index = ARRAY_INDEX_NONE);
void SetBuiltinRealOn(int32_t target, int32_t position, double d, int32_t index = ARRAY_INDEX_NONE);
// e.v = number and object.v = number.
void SetSlotRealOn(int32_t target, int32_t n, double d);

// ---- arrays ----

// v[i] for writing: v becomes an array when it is not one, grows to hold
// index i (new cells 0) and is copied first when it shares its cells.
RValue* ElementForWrite(RValue* array, int32_t index);
// v[i] for reading: an index past the array's end, or v not an array, is the
// run-time error; the code then reads an undefined value.
RValue* Element(RValue* array, int32_t index);

// ---- assignment ----

// v = <number constant>: the old payload released, the real stored.
void AssignReal(RValue* target, double d);
// v = w: target released, then a copy sharing strings and arrays; nothing
// when both are the same slot.
void AssignCopy(RValue* target, const RValue* source);
// v = <result of an operation>: the temporary's payload moves into the
// target (an array it owned now belongs to the target), and the temporary
// is left undefined.
void AssignMove(RValue* target, RValue* temp);
// v = "literal": a new string of its own.
void AssignString(RValue* target, const char* text);

// ---- truth and comparison ----

// The value as a number: reals as they are, other kinds converted (unset
// and impossible kinds raise the run-time error).
double Real(RValue* v);
// A condition holds when its value is above 0.5.
bool Truth(RValue* v);
// v == c with a number constant: false for a value that holds no number,
// else within the epsilon.
bool Equal(const RValue* v, double c);
inline bool NotEqual(const RValue* v, double c) { return !Equal(v, c); }
// v > c, v >= c, v < c, v <= c beyond the epsilon.
bool Greater(RValue* v, double c);
bool GreaterEqual(RValue* v, double c);
bool Less(RValue* v, double c);
bool LessEqual(RValue* v, double c);
// Two values of unknown kind: -1, 0 or 1 with the epsilon.
int32_t Compare(const RValue* a, const RValue* b);
// Two numbers already held as doubles, with the epsilon.
bool Equal(double a, double b);
bool Greater(double a, double b);
bool GreaterEqual(double a, double b);
bool Less(double a, double b);
bool LessEqual(double a, double b);

// ---- strings ----

// A text built piece by piece from literals and values; a value that is not
// a string adds no text.
class TextBuilder {
 public:
  TextBuilder() = default;
  ~TextBuilder();
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;
  TextBuilder& Add(const char* text);
  TextBuilder& Add(const RValue* v);
  // Stores the text as a new string in target (released first) and empties
  // the builder.
  void MoveTo(RValue* target);

 private:
  char* text_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;
};

// ---- calls ----

// A built-in through the bridge, named by its position in the function
// references (game::bfn); result is a temporary or a Value(0.0).
RValue* Call(CInstance* self, CInstance* other, RValue* result, int32_t position,
             std::initializer_list<RValue*> args);
// A built-in given number arguments; its result as a number (collision
// tests answer an instance id or noone, -4).
double CallReal(CInstance* self, CInstance* other, int32_t position, std::initializer_list<double> args);
// A global script, directly with the caller's self and other.
RValue* CallScript(CompiledScriptFunction script, CInstance* self, CInstance* other, RValue* result,
                   std::initializer_list<RValue*> args);

// Direct-call cores, with native arguments: object indices, targets,
// sprites, colours, keys, surfaces and modes as integers; coordinates,
// scales, angles and alpha narrowed to floats on the way in. A core that its
// family has not installed is reported as a run-time error (and gives 0,
// false or -1).
int32_t InstanceCreate(double x, double y, int32_t object);
bool InstanceExists(CInstance* self, CInstance* other, int32_t target);
// instance_destroy(): self, with its destroy event; the running function
// goes on with its following steps.
void InstanceDestroy(CInstance* self, CInstance* other);
// instance_destroy(target).
void InstanceDestroy(CInstance* self, CInstance* other, RValue* target);
int32_t InstanceNumber(CInstance* self, CInstance* other, int32_t target);
void RoomGotoNext();
void GameEnd();
void GameRestart();
void ActionKillObject(CInstance* self);
// 1 windowed, 2 full screen, anything else the other state.
void ActionFullscreen(int32_t mode);

double Random(double x);
double IRandom(int32_t n);
double RandomRange(double a, double b);
double Sign(double x);
double Abs(double x);
double Cos(double radians);
double PointDirection(double x1, double y1, double x2, double y2);
double LengthDirX(double length, double direction);
double LengthDirY(double length, double direction);
// min(...) and choose(...) into result (released first).
void Min(RValue* result, std::initializer_list<RValue*> args);
void Choose(RValue* result, std::initializer_list<RValue*> args);

bool KeyboardCheck(int32_t key);

int32_t MakeColour(int32_t r, int32_t g, int32_t b);
void DrawSprite(CInstance* self, int32_t sprite, int32_t subimage, double x, double y);
void DrawSpriteExt(CInstance* self, int32_t sprite, int32_t subimage, double x, double y, double xscale,
                   double yscale, double angle, int32_t colour, double alpha);
// draw_sprite_part: a rectangle of the frame, its top-left corner at (x, y).
void DrawSpritePart(CInstance* self, int32_t sprite, int32_t subimage, double left, double top, double width,
                    double height, double x, double y);
void DrawSelf(CInstance* self);
void DrawSetColour(int32_t colour);
void DrawSetAlpha(double alpha);
// 0 normal, 1 additive, 2 subtractive, 3 max.
void DrawSetBlendMode(int32_t mode);
void DrawRectangle(double x1, double y1, double x2, double y2, bool outline);
void DrawSetFont(int32_t font);
void DrawSetHAlign(int32_t value);
void DrawSetVAlign(int32_t value);
bool SurfaceSetTarget(int32_t surface);
bool SurfaceResetTarget();
// draw_surface_part_ext.
bool DrawSurfacePartExt(int32_t surface, double left, double top, double width, double height, double x, double y,
                        double xscale, double yscale, int32_t colour, double alpha);

// Bridge calls with native arguments, for the built-ins game code calls
// most. collision_rectangle and collision_point give the id found, or noone
// (-4); round takes halves to the even neighbour and sin works in single
// precision, as the built-ins do.
double CollisionRectangle(CInstance* self, CInstance* other, double x1, double y1, double x2, double y2,
                          int32_t object, bool precise, bool notme);
double CollisionPoint(CInstance* self, CInstance* other, double x, double y, int32_t object, bool precise,
                      bool notme);
double Round(CInstance* self, CInstance* other, double d);
double Sin(CInstance* self, CInstance* other, double radians);
// event_user(n) of self.
void EventUser(CInstance* self, CInstance* other, int32_t n);

// ---- with ----

// for (WithLoop w(&self, &other, target); w.Next();) { ... }
// rebinds the function's own self and other to each instance of the target
// and restores both however the loop is left.
class WithLoop {
 public:
  WithLoop(CInstance** self, CInstance** other, int32_t target);
  ~WithLoop();
  WithLoop(const WithLoop&) = delete;
  WithLoop& operator=(const WithLoop&) = delete;
  bool Next();

 private:
  WithIterator it_;
  CInstance** self_;
  CInstance** other_;
  int32_t count_;
  bool started_ = false;
};

}  // namespace game

// Routines that the objects of one area share (the player's, the level
// objects', the enemies', ...) are declared in game/conventions/<area>.h and
// reach game code through the includes below.
#include "game/conventions/effects.h"
#include "game/conventions/player.h"
#include "game/conventions/level.h"
#include "game/conventions/enemies.h"
#include "game/conventions/frame.h"
#include "game/conventions/story.h"
#include "game/conventions/machines.h"
#include "game/conventions/bosses.h"
