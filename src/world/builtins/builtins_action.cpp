// The action library after its conditional actions: one built-in per
// editor action, each a thin layer over the engine's own motion, instance,
// room, sound, drawing and particle cores. What the layer adds is the
// relative mode (positions taken from the caller, values added to the
// current ones), the game-wide score, lives and health with their drawing,
// and a private particle system with sixteen type and emitter slots.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "builtins/builtins.h"
#include "builtins/highscore.h"
#include "builtins/particles.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/text_lines.h"
#include "core/timer.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "files/file_system.h"
#include "files/loadsave.h"
#include "gfx/background.h"
#include "gfx/device.h"
#include "gfx/primitives.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/constants.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/object_support.h"
#include "object/random.h"
#include "object/scripts.h"
#include "os/paths.h"
#include "world/builtins/builtins_game_internal.h"
#include "world/builtins/builtins_world.h"
#include "world/collision/commands_collision.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/display_window.h"
#include "world/runner/run_command.h"
#include "world/saves/saved_game.h"
#include "world/world.h"

namespace {

// The blend colour passed to the life-image, sprite and tiled-background draws below.
constexpr uint32_t kWhite = 0xFFFFFF;

// Read at call time, so every Changed and At call follows the mode of the action that is running
// now.
bool Relative() { return g_RunnerVars.argumentRelative != 0; }

// Each reads argument n converted to the needed type; the position helpers use them for n and n +
// 1.
float F(RValue* a, int32_t n) { return KWGetFloat(a, n); }
int32_t I(RValue* a, int32_t n) { return KWGetInt32(a, n); }
bool B(RValue* a, int32_t n) { return KWGetBool(a, n); }

// A value relative to the current one in relative mode.
float Changed(float current, float value) { return Relative() ? current + value : value; }

// A point given to an action: relative to the caller in relative mode.
struct Point {
  float x, y;
};
// Without a caller the point stays absolute, even in relative mode. Example: relative, caller at
// (100, 50), arguments (10, -5) give (110, 45).
Point At(CInstance* self, float x, float y) {
  if (Relative() && self) return {x + self->x, y + self->y};
  return {x, y};
}
// Reads the x from argument n and the y from argument n + 1.
Point At(CInstance* self, RValue* a, int32_t n) { return At(self, F(a, n), F(a, n + 1)); }

// Any value as text, freed when it goes.
class Text {
 public:
  // Owns the converted text. Copying is deleted, so the buffer is freed once, by the destructor.
  explicit Text(const RValue* v) : text_(RValue_ToNewText(v)) {}
  ~Text() { MemoryManager::Free(text_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // A null conversion reads as empty text, so callers can pass the result on without a check.
  const char* get() const { return text_ ? text_ : ""; }
  // May be null; the callers that convert in place test it first.
  char* mutable_get() { return text_; }

 private:
  char* text_;
};

void SetReal(RValue* result, bool holds) { RValue_SetReal(result, holds ? 1.0 : 0.0); }

// operation 1: current < value, 2: current > value, anything else: equal.
bool Compares(double current, double value, int32_t operation) {
  return operation == 1 ? current < value : operation == 2 ? current > value : current == value;
}

// Bound to the actions this runner accepts but does nothing for.
GG_BUILTIN(F_Nothing) {}

// ---- motion ----

// The keypad of action_move read row by row from the bottom left; index 4
// is the stop key.
constexpr float kKeypadDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

// Argument 0 is a nine-character mask in keypad order, where '1' allows that key. A non-text value
// is still converted, so the kind is checked as well as the length.
GG_BUILTIN(F_ActionMove) {
  Text directions(&args[0]);
  const float speed = F(args, 1);
  const char* keys = directions.get();
  if (RValue_Kind(&args[0]) != VALUE_STRING || std::char_traits<char>::length(keys) != 9) {
    ReportError("Wrong argument to action_move().", false);
    return;
  }
  // A mask with no '1' changes nothing; this check also keeps the draw loop below from running
  // forever.
  if (!self || !std::char_traits<char>::find(keys, 9, '1')) return;
  // The speed is set before a key is drawn, so the stop key can override it with 0.
  self->SetSpeed(Changed(self->speed, speed));
  uint32_t pick;
  // Redraws until the drawn key is allowed, which always ends because the mask holds at least one
  // '1'. Example: "000001000" can only give index 5, direction 0.
  do pick = Random_Int(9);
  while (keys[pick] != '1');
  // The stop key zeroes the speed whatever argument 1 was.
  if (pick == 4) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kKeypadDirections[pick]);
  }
}

GG_BUILTIN(F_ActionSetMotion) {
  const float direction = F(args, 0), speed = F(args, 1);
  if (!self) return;
  // In relative mode the direction and speed are added as a motion vector through AddMotion, not
  // added one by one.
  if (Relative()) {
    self->AddMotion(direction, speed);
  } else {
    self->SetDirection(direction);
    self->SetSpeed(speed);
  }
}

GG_BUILTIN(F_ActionSetHSpeed) {
  if (self) self->SetHSpeed(Changed(self->hspeed, F(args, 0)));
}
GG_BUILTIN(F_ActionSetVSpeed) {
  if (self) self->SetVSpeed(Changed(self->vspeed, F(args, 0)));
}
GG_BUILTIN(F_ActionSetGravity) {
  const float direction = F(args, 0), gravity = F(args, 1);
  if (!self) return;
  // Both the direction and the amount take the relative mode.
  self->gravity_direction = Changed(self->gravity_direction, direction);
  self->gravity = Changed(self->gravity, gravity);
}
GG_BUILTIN(F_ActionSetFriction) {
  if (self) self->friction = Changed(self->friction, F(args, 0));
}

GG_BUILTIN(F_ActionMovePoint) {
  const Point p = At(self, args, 0);
  // A null caller goes on to Command_MoveTowardsPoint unchanged.
  Command_MoveTowardsPoint(self, p.x, p.y, F(args, 2));
}
GG_BUILTIN(F_ActionMoveTo) {
  const Point p = At(self, args, 0);
  if (self) self->SetPosition(p.x, p.y);
}
GG_BUILTIN(F_ActionMoveStart) {
  // The start position ignores the relative mode.
  if (self) self->SetPosition(self->xstart, self->ystart);
}
GG_BUILTIN(F_ActionMoveRandom) { Command_MoveRandom(self, I(args, 0), I(args, 1), 99); }
GG_BUILTIN(F_ActionSnap) { Command_MoveSnap(self, F(args, 0), F(args, 1)); }
GG_BUILTIN(F_ActionWrap) {
  const int32_t direction = I(args, 0);
  // Values outside 0 to 2 are ignored. The first flag is true for 0 and 2, the second for 1 and 2;
  // 2 passes both.
  if (direction >= 0 && direction <= 2) Command_MoveWrap(self, direction != 1, direction != 0);
}
GG_BUILTIN(F_ActionReverseXDir) {
  if (self) self->SetHSpeed(-self->hspeed);
}
GG_BUILTIN(F_ActionReverseYDir) {
  if (self) self->SetVSpeed(-self->vspeed);
}
GG_BUILTIN(F_ActionMoveContact) { Command_MoveContact(self, F(args, 0), F(args, 1), B(args, 2)); }
GG_BUILTIN(F_ActionBounce) { Command_MoveBounce(self, B(args, 0), B(args, 1)); }

// ---- paths and planning ----

GG_BUILTIN(F_ActionPath) {
  const int32_t path = I(args, 0);
  const float speed = F(args, 1);
  const int32_t endAction = I(args, 2);
  const bool absolute = B(args, 3);
  // The action's absolute flag is passed inverted, as StartPath's relative argument.
  if (self) self->StartPath(path, speed, 1, 0, !absolute, endAction);
}
GG_BUILTIN(F_ActionPathEnd) {
  // Path -1 ends the path the caller follows.
  if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}
GG_BUILTIN(F_ActionPathPosition) {
  if (self) self->SetPathPosition(Changed(self->path_position, F(args, 0)));
}
GG_BUILTIN(F_ActionPathSpeed) {
  if (self) self->SetPathSpeed(Changed(self->path_speed, F(args, 0)));
}

// The object argument that both step planners below receive.
constexpr int32_t kAllInstances = -3;

GG_BUILTIN(F_ActionLinearStep) {
  const Point p = At(self, args, 0);
  const float step = F(args, 2);
  const bool all = B(args, 3);
  Command_MpLinearStep(self, p.x, p.y, step, kAllInstances, all);
}
GG_BUILTIN(F_ActionPotentialStep) {
  const Point p = At(self, args, 0);
  const float step = F(args, 2);
  // Argument 3 counts as set only when its real value is above zero.
  const bool all = KWGetReal(args, 3) > 0;
  Command_MpPotentialStep(self, p.x, p.y, step, kAllInstances, all);
}

// ---- instances ----

GG_BUILTIN(F_ActionKillObject) { Action_KillObject(self); }

GG_BUILTIN(F_ActionCreateObject) {
  const int32_t object = I(args, 0);
  const Point p = At(self, args, 1);
  Command_CreateInstance(object, p.x, p.y);
}
GG_BUILTIN(F_ActionCreateObjectMotion) {
  const int32_t object = I(args, 0);
  const Point p = At(self, args, 1);
  // Arguments 3 and 4 go through unchanged; only the position takes the relative mode.
  Command_CreateInstanceMoving(object, p.x, p.y, F(args, 3), F(args, 4));
}
GG_BUILTIN(F_ActionCreateObjectRandom) {
  int32_t objects[4];
  bool any = false;
  // Reads all four object slots and notes whether any of them exists.
  for (int32_t n = 0; n < 4; ++n) {
    objects[n] = I(args, n);
    any = any || Object_Exists(objects[n]);
  }
  const Point p = At(self, args, 4);
  // Returning when none exists lets the loop below end. Example: {3, -1, -1, 7} with only 3 and 7
  // existing redraws until it picks 3 or 7.
  if (!any) return;
  int32_t object;
  do object = objects[Random_Int(4)];
  while (!Object_Exists(object));
  Command_CreateInstance(object, p.x, p.y);
}
GG_BUILTIN(F_ActionChangeObject) { Command_ChangeInstance(self, I(args, 0), B(args, 1)); }
GG_BUILTIN(F_ActionKillPosition) {
  const Point p = At(self, args, 0);
  Instance_PositionDestroy(p.x, p.y);
}

// ---- sprite ----

GG_BUILTIN(F_ActionSetSprite) {
  const int32_t sprite = I(args, 0);
  const float scale = F(args, 1);
  if (!self) return;
  Command_SetSprite(self, sprite);
  // A scale of 0 or less keeps the current scale, but the sprite still changes.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}
GG_BUILTIN(F_ActionSpriteSet) {
  const int32_t sprite = I(args, 0);
  const float subimage = F(args, 1), speed = F(args, 2);
  if (!self) return;
  Command_SetSprite(self, sprite);
  // A negative subimage keeps the current frame; the image speed is always set.
  if (subimage >= 0) self->image_index = subimage;
  self->image_speed = speed;
}
GG_BUILTIN(F_ActionSpriteTransform) {
  const float xscale = F(args, 0), yscale = F(args, 1), angle = F(args, 2);
  const int32_t mirror = I(args, 3);
  if (!self) return;
  // Mirror 1 flips x, 2 flips y and 3 flips both. Example: mirror 3 with scales 2 and 1 gives -2
  // and -1.
  self->SetImageXScale(mirror == 1 || mirror == 3 ? -xscale : xscale);
  self->SetImageYScale(mirror == 2 || mirror == 3 ? -yscale : yscale);
  self->SetImageAngle(angle);
}
GG_BUILTIN(F_ActionSpriteColour) {
  const int32_t colour = I(args, 0);
  const float alpha = F(args, 1);
  if (!self) return;
  self->image_blend = uint32_t(colour);
  self->image_alpha = alpha;
}

// ---- sound ----
// Without the audio system selected (the legacy sound list) a sound index
// names nothing this runner can play.

GG_BUILTIN(F_ActionSound) {
  const int32_t sound = I(args, 0);
  const bool loop = B(args, 1);
  // Without the audio system, playing and stopping report an error, while action_if_sound below
  // just answers 0.
  if (Audio_SystemOption()) Audio_PlaySound(sound, 1, loop);
  else ReportError("Trying to play non-existing sound.", false);
}
GG_BUILTIN(F_ActionEndSound) {
  const int32_t sound = I(args, 0);
  if (Audio_SystemOption()) Audio_StopSound(sound);
  else ReportError("Trying to stop non-existing sound.", false);
}
GG_BUILTIN(F_ActionIfSound) {
  const int32_t sound = I(args, 0);
  SetReal(result, Audio_SystemOption() && Audio_IsPlaying(sound));
}

// ---- rooms and game ----

GG_BUILTIN(F_ActionAnotherRoom) { Command_RoomGoto(I(args, 0)); }
GG_BUILTIN(F_ActionCurrentRoom) { Command_RoomRestart(); }
GG_BUILTIN(F_ActionPreviousRoom) { Command_RoomPrevious(); }
GG_BUILTIN(F_ActionNextRoom) { Room_GotoNext(); }
// True unless the current room is the first room; the next-room test likewise compares with the
// last.
GG_BUILTIN(F_ActionIfPreviousRoom) { SetReal(result, Run_RoomIndex != Room_First()); }
GG_BUILTIN(F_ActionIfNextRoom) { SetReal(result, Run_RoomIndex != Room_Last()); }
GG_BUILTIN(F_ActionEndGame) { Command_GameEnd(); }
GG_BUILTIN(F_ActionRestartGame) { Command_GameRestart(); }
GG_BUILTIN(F_ActionSaveGame) {
  Text name(&args[0]);
  SetReal(result, Game_Save(name.get()));
}
GG_BUILTIN(F_ActionLoadGame) {
  Text name(&args[0]);
  // An empty name reaches Game_Load as null.
  Game_Load(*name.get() ? name.get() : nullptr);
}

// ---- timing and time lines ----

GG_BUILTIN(F_ActionSetAlarm) {
  const int32_t steps = I(args, 0), alarm = I(args, 1);
  // An alarm index outside the instance's alarm count is ignored.
  if (!self || alarm < 0 || alarm >= INSTANCE_ALARM_COUNT) return;
  const int32_t current = self->GetAlarm(alarm);
  // Relative adds only to an alarm that is already set. Example: current 10 with steps 5 gives 15;
  // current -1 with steps 5 gives 5.
  self->SetAlarm(alarm, Relative() && current >= 0 ? current + steps : steps);
}

// The longest sleep, three seconds.
constexpr int64_t kLongestSleep = 3000000;  // microseconds

GG_BUILTIN(F_ActionSleep) {
  const double milliseconds = KWGetReal(args, 0);
  const bool redraw = B(args, 1);
  // The redraw happens before the sleep, and only when the draw hook is set.
  if (redraw && g_WorldHooks.drawRoom) g_WorldHooks.drawRoom();
  // Milliseconds become whole microseconds. Example: 2.5 gives 2500; 5000 gives 5000000, which is
  // capped at kLongestSleep. Zero or less does not sleep.
  const double us = std::round(milliseconds * 1000.0);
  if (us > 0) Timer_SleepMicroseconds(us < double(kLongestSleep) ? int64_t(us) : kLongestSleep);
}

GG_BUILTIN(F_ActionSetTimeline) {
  const int32_t timeline = I(args, 0);
  const float position = F(args, 1);
  if (!self) return;
  self->timeline_index = timeline;
  self->timeline_position = position;
  // Setting a time line always starts it.
  self->timeline_running = 1;
}
GG_BUILTIN(F_ActionSetTimelinePosition) {
  if (self) self->timeline_position = Changed(self->timeline_position, F(args, 0));
}
GG_BUILTIN(F_ActionSetTimelineSpeed) {
  if (self) self->timeline_speed = Changed(self->timeline_speed, F(args, 0));
}
GG_BUILTIN(F_ActionTimelineSet) {
  const int32_t timeline = I(args, 0);
  const float position = F(args, 1);
  const int32_t start = I(args, 2), loop = I(args, 3);
  if (!self) return;
  self->timeline_index = timeline;
  self->timeline_position = position;
  // A start argument of 0 runs the time line; any other value leaves it paused. Looping is on only
  // for exactly 1.
  self->timeline_running = start == 0 ? 1 : 0;
  self->timeline_loop = loop == 1 ? 1 : 0;
}
GG_BUILTIN(F_ActionTimelineStart) {
  if (self) self->timeline_running = 1;
}
GG_BUILTIN(F_ActionTimelinePause) {
  if (self) self->timeline_running = 0;
}
GG_BUILTIN(F_ActionTimelineStop) {
  if (!self) return;
  // Stopping also rewinds, unlike pausing.
  self->timeline_position = 0;
  self->timeline_running = 0;
}

// ---- information ----

GG_BUILTIN(F_ActionMessage) {
  Text text(&args[0]);
  // The conversion is in place, so it needs the owned buffer; a null buffer skips it and shows
  // empty text.
  if (text.mutable_get()) ConvertHashNewlines(text.mutable_get());
  Object_ShowMessage(text.get());
  IO_Clear();
}
GG_BUILTIN(F_ActionShowInfo) { IO_Clear(); }

bool g_VideoFullscreen = false;

GG_BUILTIN(F_ActionShowVideo) {
  // Argument 1 is stored before Splash_ShowVideo runs.
  g_VideoFullscreen = B(args, 1);
  if (!Splash_ShowVideo()) ReportError("Video file not found (or name too long).", false);
  IO_Clear();
}

GG_BUILTIN(F_ActionWebpage) {
  const char* url = RValue_Kind(&args[0]) == VALUE_STRING ? KWGetString(args, 0) : nullptr;
  // A non-text or empty address and a failed shell call each report the same error. The current
  // directory is passed as the working folder.
  if (!url || !*url || !IO_ExecuteShell(url, "", os::CurrentDirectory().c_str()))
    ReportError("Failed to open the webpage.", false);
}

// ---- resources ----

// A file of the save area or of the program folder, as the loaders read it.
bool ReplacementFileExists(const char* name) {
  // The save area is checked first, then the program folder; an error is reported only when
  // neither has the file.
  if (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name)) return true;
  ReportError("File does not exist.", false);
  return false;
}

void ReportMissingResource() { ReportError("Trying to replace non-existing resource.", false); }

GG_BUILTIN(F_ActionReplaceSprite) {
  const int32_t index = I(args, 0);
  Text file(&args[1]);
  const int32_t frames = I(args, 2);
  CSprite* s = Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  // The resource check comes before the file check, so a missing resource reports that error
  // first.
  if (!s) return ReportMissingResource();
  if (!ReplacementFileExists(file.get())) return;
  // The replacement keeps the old sprite's flags and origin. Instances are refreshed only when the
  // replacement succeeded and the hook is set.
  if (Sprite_Replace(index, file.get(), frames, s->precise, s->transparent, s->smooth, s->preload, s->xOrigin,
                     s->yOrigin) &&
      g_BuiltinWorldHooks.spriteRefreshInstances)
    g_BuiltinWorldHooks.spriteRefreshInstances(index);
}

GG_BUILTIN(F_ActionReplaceSound) {
  const int32_t index = I(args, 0);
  Text file(&args[1]);
  if (!Audio_SoundExists(index)) return ReportMissingResource();
  if (!ReplacementFileExists(file.get())) return;
  int32_t size = 0;
  const char* name = file.get();
  // Reads from the area where ReplacementFileExists found the file, with the save area first, just
  // as the check did.
  char* block = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadBundleFile(name, &size);
  if (!block) return;
  // A negative size gives an empty byte list; the block is freed once its bytes are copied.
  std::vector<uint8_t> bytes(block, block + (size > 0 ? size : 0));
  LoadSave_FreeBlock(block);
  Audio_ReplaceSound(index, std::move(bytes));
}

GG_BUILTIN(F_ActionReplaceBackground) {
  const int32_t index = I(args, 0);
  Text file(&args[1]);
  CBackground* b = Background_Exists(index) ? Background_Data(index) : nullptr;
  if (!b) return ReportMissingResource();
  if (!ReplacementFileExists(file.get())) return;
  // Keeps the old background's transparent, smooth and preload settings.
  Background_Replace(index, file.get(), b->GetTransparent(), b->GetSmooth(), b->GetPreload());
}

// ---- questions ----

GG_BUILTIN(F_ActionIfEmpty) {
  RValue_SetReal(result, 0);
  const Point p = At(self, args, 0);
  const int32_t objects = I(args, 2);
  // A nonzero argument 2 tests with Command_PlaceEmpty, and zero with Command_PlaceFree.
  SetReal(result, objects != 0 ? Command_PlaceEmpty(self, p.x, p.y) : Command_PlaceFree(self, p.x, p.y));
}
GG_BUILTIN(F_ActionIfCollision) {
  RValue_SetReal(result, 0);
  const Point p = At(self, args, 0);
  const int32_t objects = I(args, 2);
  // The exact negation of action_if_empty's answer for the same arguments.
  SetReal(result, !(objects != 0 ? Command_PlaceEmpty(self, p.x, p.y) : Command_PlaceFree(self, p.x, p.y)));
}
GG_BUILTIN(F_ActionIfObject) {
  RValue_SetReal(result, 0);
  const int32_t object = I(args, 0);
  const Point p = At(self, args, 1);
  SetReal(result, Command_PlaceMeeting(self, object, p.x, p.y));
}
GG_BUILTIN(F_ActionIfNumber) {
  const int32_t object = I(args, 0);
  const double number = KWGetReal(args, 1);
  const int32_t operation = I(args, 2);
  // Example: three instances, number 5 and operation 1 give 1.
  SetReal(result, Compares(Command_InstanceNumber(object), number, operation));
}
GG_BUILTIN(F_ActionIfQuestion) {
  Text text(&args[0]);
  if (text.mutable_get()) ConvertHashNewlines(text.mutable_get());
  const bool yes = Object_ShowQuestion(text.get());
  IO_Clear();
  SetReal(result, yes);
}
GG_BUILTIN(F_ActionIfDice) {
  const double sides = KWGetReal(args, 0);
  // Zero, one or fewer sides always answer 1.
  if (sides <= 1) return SetReal(result, true);
  const double range = std::round(sides * 1000.0);
  // The side count is scaled by 1000 and capped at INT32_MAX. Example: 6 sides draw
  // Random_Int(6000), and the answer is 1 when the draw is below 1001.
  SetReal(result, Random_Int(range < double(INT32_MAX) ? int32_t(range) : INT32_MAX) < 1001);
}
GG_BUILTIN(F_ActionIfMouse) {
  const int32_t button = I(args, 0);
  // Buttons 1 to 3 answer whether that button is down or was released. Any other value answers
  // whether IO_GetMouseButton(0) is 0.
  if (button >= 1 && button <= 3)
    SetReal(result, IO_ButtonDown(button, 0) || IO_ButtonReleased(button, 0));
  else
    SetReal(result, IO_GetMouseButton(0) == 0);
}
GG_BUILTIN(F_ActionIfAligned) {
  const double hsnap = KWGetReal(args, 0), vsnap = KWGetReal(args, 1);
  SetReal(result, Command_PlaceSnapped(self, hsnap, vsnap));
}

// ---- code ----

GG_BUILTIN(F_ActionExecuteScript) {
  const int32_t script = I(args, 0);
  // A missing script leaves the result untouched.
  if (!Script_Exists(script)) return;
  // The run releases the argument copies it is given.
  constexpr int32_t kCount = 5;
  RValue copies[kCount];
  for (int32_t n = 0; n < kCount; ++n) {
    RValue_SetUndefined(&copies[n]);
    // Copies arguments 1 to 5 into the five values the script receives; argument 0 is the script.
    RValue_Copy(&copies[n], &args[n + 1]);
  }
  ScriptArgs list{kCount, copies};
  RValue local;
  RValue_SetUndefined(&local);
  Script_Perform(script, self, other, kCount, &local, &list);
  // The old result is released, then the script's value is moved in without a second copy.
  RValue_Release(result);
  *result = local;
}

// ---- score, lives and health: drawing and captions ----

void DrawCaptionAndValue(CInstance* self, RValue* args, int32_t value) {
  const Point p = At(self, args, 0);
  Text caption(&args[2]);
  // Example: caption "Score: " with 150 draws "Score: 150".
  const std::string text = std::string(caption.get()) + std::to_string(value);
  Text_Draw(p.x, p.y, text.c_str(), -1, -1);
}
GG_BUILTIN(F_ActionDrawScore) { DrawCaptionAndValue(self, args, g_RunnerVars.score); }
GG_BUILTIN(F_ActionDrawLife) { DrawCaptionAndValue(self, args, g_RunnerVars.lives); }

GG_BUILTIN(F_ActionDrawLifeImages) {
  const Point p = At(self, args, 0);
  const int32_t sprite = I(args, 2);
  CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
  if (!s) return;
  // Each life draws frame 0 one sprite width further right. Example: width 16 and 3 lives draw at
  // x, x + 16 and x + 32. Zero or fewer lives draw nothing.
  for (int32_t n = 0; n < g_RunnerVars.lives; ++n)
    s->DrawExt(0, p.x + float(n) * float(s->width), p.y, 1, 1, 0, kWhite, 1);
}

// The colour list of the health bar's choices, numbered from 1, as 0xBBGGRR.
constexpr uint32_t kColourList[16] = {0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000,
                                      0x008080, 0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00,
                                      0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
// Numbers outside 1 to 16 give 0.
uint32_t ListColour(int32_t number) { return number >= 1 && number <= 16 ? kColourList[number - 1] : 0; }

GG_BUILTIN(F_ActionDrawHealth) {
  const Point p1 = At(self, args, 0);
  const Point p2 = At(self, args, 2);
  const int32_t backColour = I(args, 4), barColour = I(args, 5);
  const bool showBack = B(args, 4);
  uint32_t low, middle, high;
  // Bar choices 0 and 1 are three-colour ramps. Any other choice is one list colour, numbered one
  // lower: choice 5 gives ListColour(4).
  if (barColour == 0) {
    low = 0x0000FF, middle = 0x00FFFF, high = 0x00FF00;
  } else if (barColour == 1) {
    low = 0x000000, middle = 0x808080, high = 0xFFFFFF;
  } else {
    low = middle = high = ListColour(barColour - 1);
  }
  GR_Draw_Healthbar(p1.x, p1.y, p2.x, p2.y, float(g_RunnerVars.health), ListColour(backColour), low, middle, high, 0,
                    showBack ? 1 : 0, 1);
}

void SetCaption(RefString** slot, const RValue* value) {
  RValue text;
  RValue_SetUndefined(&text);
  Text t(value);
  RValue_SetString(&text, t.get());
  // A reference is added for the slot before the temporary is released, so the text outlives the
  // temporary. When no text was made, the slot keeps its old caption.
  if (text.pRefString) {
    ++text.pRefString->refCount;
    RefString_ReleaseChecked(*slot);
    *slot = text.pRefString;
  }
  RValue_Release(&text);
}

GG_BUILTIN(F_ActionSetCaption) {
  // Arguments pair up: an even index is a show flag and the next odd index is its caption.
  g_RunnerVars.showScore = B(args, 0) ? 1 : 0;
  SetCaption(&g_RunnerVars.captionScore, &args[1]);
  g_RunnerVars.showLives = B(args, 2) ? 1 : 0;
  SetCaption(&g_RunnerVars.captionLives, &args[3]);
  g_RunnerVars.showHealth = B(args, 4) ? 1 : 0;
  SetCaption(&g_RunnerVars.captionHealth, &args[5]);
  g_RunnerVars.scoreDisplayChosen = 1;
}

// The table in a 200 x 200 box at the centre of the room; the arguments of
// the editor's form are not used.
GG_BUILTIN(F_ActionHighscoreShow) {
  const int32_t width = Run_Room ? Run_Room->width : 0, height = Run_Room ? Run_Room->height : 0;
  // Example: a 640 x 480 room gives a box from (220, 140) to (420, 340). With no room the box sits
  // around (-100, -100).
  const int32_t left = width / 2 - 100, top = height / 2 - 100;
  HighScore_Draw(left, top, left + 200, top + 200);
}

// ---- particles ----
// The action particle system and its slots hold ids of the particle
// subsystem; a negative slot is made on first use.

constexpr int32_t kSlots = 16;
// system -1 means no system. action_partsyst_create sets every slot to -1, and a slot is filled on
// its first use.
struct ActionParticles {
  int32_t system = -1;
  int32_t types[kSlots] = {};
  int32_t emitters[kSlots] = {};
};
// Reset by Action_RegisterWorldFunctions.
ActionParticles g_Particles;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSlots; }

// Creates the system on first use and returns the same id until action_partsyst_destroy.
int32_t System() {
  if (g_Particles.system < 0) g_Particles.system = ParticleSystem_Create(-1, true);
  return g_Particles.system;
}
// The slot must be valid; the new id is written back through the reference.
int32_t TypeOfSlot(int32_t slot) {
  int32_t& id = g_Particles.types[slot];
  if (id < 0) id = ParticleType_Create();
  return id;
}

GG_BUILTIN(F_ActionPartSystCreate) {
  const float depth = F(args, 0);
  const int32_t ps = System();
  ParticleSystem_Clear(ps);
  ParticleSystem_Depth(ps, depth);
  // Every slot is set to -1, so the next use of a slot makes a fresh type or emitter in the
  // cleared system.
  for (int32_t n = 0; n < kSlots; ++n) g_Particles.types[n] = g_Particles.emitters[n] = -1;
}
GG_BUILTIN(F_ActionPartSystDestroy) {
  if (g_Particles.system >= 0) ParticleSystem_Destroy(g_Particles.system);
  // The next System() call makes a new system; the slot arrays are left as they are.
  g_Particles.system = -1;
}
GG_BUILTIN(F_ActionPartSystClear) { ParticleSystem_ClearParticles(System()); }

// Reads the type slot of argument 0; -1 when it is out of range.
int32_t TypeArg(RValue* args) {
  const int32_t slot = I(args, 0);
  // Called for its effect: the system exists before any type is made.
  System();
  return ValidSlot(slot) ? TypeOfSlot(slot) : -1;
}

GG_BUILTIN(F_ActionPartTypeCreateOld) {
  const int32_t type = TypeArg(args);
  const int32_t shape = I(args, 1);
  const float sizeMin = F(args, 2), sizeMax = F(args, 3);
  const uint32_t c1 = uint32_t(I(args, 4)), c2 = uint32_t(I(args, 5));
  if (type < 0) return;
  ParticleType_Shape(type, shape);
  // The old form has no size increase; 0 is passed for it and for the last size argument.
  ParticleType_Size(type, sizeMin, sizeMax, 0, 0);
  ParticleType_Colour2(type, c1, c2);
}
GG_BUILTIN(F_ActionPartTypeCreate) {
  const int32_t type = TypeArg(args);
  const int32_t shape = I(args, 1), sprite = I(args, 2);
  const float sizeMin = F(args, 3), sizeMax = F(args, 4), sizeIncrease = F(args, 5);
  if (type < 0) return;
  ParticleType_Shape(type, shape);
  ParticleType_Sprite(type, sprite, true, false, false);
  ParticleType_Size(type, sizeMin, sizeMax, sizeIncrease, 0);
}
GG_BUILTIN(F_ActionPartTypeColour) {
  const int32_t type = TypeArg(args);
  const int32_t colourType = I(args, 1);
  const uint32_t c1 = uint32_t(I(args, 2)), c2 = uint32_t(I(args, 3));
  const float a1 = F(args, 4), a2 = F(args, 5);
  if (type < 0) return;
  // Colour type 0 mixes the two colours; any other value uses ParticleType_Colour2. Alpha is set
  // either way.
  if (colourType == 0) ParticleType_ColourMix(type, c1, c2);
  else ParticleType_Colour2(type, c1, c2);
  ParticleType_Alpha2(type, a1, a2);
}
GG_BUILTIN(F_ActionPartTypeLife) {
  const int32_t type = TypeArg(args);
  const int32_t lifeMin = I(args, 1), lifeMax = I(args, 2);
  if (type >= 0) ParticleType_Life(type, lifeMin, lifeMax);
}
GG_BUILTIN(F_ActionPartTypeSpeed) {
  const int32_t type = TypeArg(args);
  const float speedMin = F(args, 1), speedMax = F(args, 2), dirMin = F(args, 3), dirMax = F(args, 4);
  const float friction = F(args, 5);
  if (type < 0) return;
  // Friction is passed negated, so 0.1 becomes -0.1.
  ParticleType_Speed(type, speedMin, speedMax, -friction, 0);
  ParticleType_Direction(type, dirMin, dirMax, 0, 0);
}
GG_BUILTIN(F_ActionPartTypeGravity) {
  const int32_t type = TypeArg(args);
  const float amount = F(args, 1), direction = F(args, 2);
  if (type >= 0) ParticleType_Gravity(type, amount, direction);
}
GG_BUILTIN(F_ActionPartTypeSecondary) {
  const int32_t type = TypeArg(args);
  const int32_t stepSlot = I(args, 1), stepNumber = I(args, 2), deathSlot = I(args, 3), deathNumber = I(args, 4);
  // Both secondary slots must be valid; their types are made on demand.
  if (type < 0 || !ValidSlot(stepSlot) || !ValidSlot(deathSlot)) return;
  ParticleType_Step(type, stepNumber, TypeOfSlot(stepSlot));
  ParticleType_Death(type, deathNumber, TypeOfSlot(deathSlot));
}

GG_BUILTIN(F_ActionPartEmitCreate) {
  const int32_t slot = I(args, 0), shape = I(args, 1);
  const float xmin = F(args, 2), xmax = F(args, 3), ymin = F(args, 4), ymax = F(args, 5);
  const int32_t ps = System();
  if (!ValidSlot(slot)) return;
  int32_t& id = g_Particles.emitters[slot];
  // A slot that already has an emitter keeps it, and only its region changes.
  if (id < 0) id = ParticleEmitter_Create(ps);
  ParticleEmitter_Region(ps, id, xmin, xmax, ymin, ymax, shape, 0);
}
GG_BUILTIN(F_ActionPartEmitDestroy) {
  const int32_t slot = I(args, 0);
  const int32_t ps = System();
  // An invalid or empty slot is ignored without an error.
  if (!ValidSlot(slot) || g_Particles.emitters[slot] < 0) return;
  ParticleEmitter_Destroy(ps, g_Particles.emitters[slot]);
  g_Particles.emitters[slot] = -1;
}

// One body serves burst and stream; the registration table passes each emitter call as the
// template argument.
template <void (*Emit)(int32_t, int32_t, int32_t, int32_t)>
GG_BUILTIN(F_ActionPartEmit) {
  const int32_t slot = I(args, 0), typeSlot = I(args, 1), number = I(args, 2);
  const int32_t ps = System();
  if (!ValidSlot(slot) || !ValidSlot(typeSlot)) return;
  // Unlike the type slot, the emitter must already exist; otherwise an error is reported.
  if (g_Particles.emitters[slot] < 0) {
    ReportError("The particle emitter must first be created.", false);
    return;
  }
  Emit(ps, g_Particles.emitters[slot], TypeOfSlot(typeSlot), number);
}

// ---- CD audio ----
// The same drive the cd_* built-ins speak to, so an action and a call in
// code never disagree about what is playing.

GG_BUILTIN(F_ActionCdPlay) { CD_Play(I(args, 0), I(args, 1)); }
GG_BUILTIN(F_ActionCdStop) { CD_Stop(); }
GG_BUILTIN(F_ActionCdPause) { CD_Pause(); }
GG_BUILTIN(F_ActionCdResume) { CD_Resume(); }
GG_BUILTIN(F_ActionCdPresent) { RValue_SetReal(result, CD_Present()); }
GG_BUILTIN(F_ActionCdPlaying) { RValue_SetReal(result, CD_Playing()); }

// ---- window ----

GG_BUILTIN(F_ActionSetCursor) {
  g_RunnerVars.cursorSprite = I(args, 0);
  // An argument 1 above zero passes 0 to GR_Window_SetCursor, and anything else passes -1.
  GR_Window_SetCursor(KWGetReal(args, 1) > 0 ? 0 : -1);
}
GG_BUILTIN(F_ActionFullscreen) { Action_Fullscreen(I(args, 0)); }
GG_BUILTIN(F_ActionSnapshot) {
  Text file(&args[0]);
  // An empty name is reported and not saved.
  if (!*file.get()) {
    ReportError("Trying to save screen to empty image file name.", false);
    return;
  }
  Screen_Save(file.get());
}

// ---- drawing ----

GG_BUILTIN(F_ActionDrawVariable) {
  char* text = Value_ToNewText(&args[0]);
  const Point p = At(self, args, 1);
  Text_Draw(p.x, p.y, text ? text : "", -1, -1);
  // Freed after drawing; a failed conversion draws empty text.
  MemoryManager::Free(text);
}

GG_BUILTIN(F_ActionDrawSprite) {
  const int32_t sprite = I(args, 0);
  const Point p = At(self, args, 1);
  const int32_t subimage = I(args, 3);
  if (!Sprite_Exists(sprite)) {
    ReportError("Trying to draw a non-existing sprite.", false);
    return;
  }
  // Any negative subimage becomes -1.
  Draw_SpriteExt(self, sprite, subimage < 0 ? -1 : subimage, p.x, p.y, 1, 1, 0, int32_t(kWhite), 1);
}

GG_BUILTIN(F_ActionDrawBackground) {
  const int32_t index = I(args, 0);
  const Point p = At(self, args, 1);
  const bool tiled = KWGetReal(args, 3) > 0;
  // In the newer data format a background index names a sprite's frame 0.
  CSprite* sprite = g_ObjectModes.newFormat && Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
  CBackground* back = !g_ObjectModes.newFormat && Background_Exists(index) ? Background_Data(index) : nullptr;
  if (!sprite && !back) {
    ReportError("Trying to draw a non-existing background.", false);
    return;
  }
  const float alpha = GR_Draw_GetAlpha();
  if (tiled) {
    // Tiling needs a room, because it covers the room's size at the current draw alpha.
    if (!Run_Room) return;
    const float w = float(Run_Room->width), h = float(Run_Room->height);
    if (back) back->DrawTiled(p.x, p.y, 1, 1, true, true, 0, 0, w, h, kWhite, alpha);
    else sprite->DrawTiled(0, p.x, p.y, 1, 1, true, true, 0, 0, w, h, kWhite, alpha);
  } else if (back) {
    // The untiled draw takes no alpha.
    back->Draw(p.x, p.y);
  } else {
    sprite->Draw(0, p.x, p.y);
  }
}

GG_BUILTIN(F_ActionDrawText) {
  Text text(&args[0]);
  const Point p = At(self, args, 1);
  Text_Draw(p.x, p.y, text.get(), -1, -1);
}
GG_BUILTIN(F_ActionDrawTextTransformed) {
  Text text(&args[0]);
  const Point p = At(self, args, 1);
  Text_DrawTransformed(p.x, p.y, text.get(), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}

GG_BUILTIN(F_ActionDrawRectangle) {
  const Point p1 = At(self, args, 0), p2 = At(self, args, 2);
  // Argument 4 above zero passes 1 to GR_Draw_Rectangle, and anything else passes 0.
  GR_Draw_Rectangle(p1.x, p1.y, p2.x, p2.y, KWGetReal(args, 4) > 0 ? 1 : 0);
}
template <bool kHorizontal>
GG_BUILTIN(F_ActionDrawGradient) {
  const Point p1 = At(self, args, 0), p2 = At(self, args, 2);
  const uint32_t c1 = uint32_t(I(args, 4)), c2 = uint32_t(I(args, 5));
  // Corners: top left, top right, bottom right, bottom left.
  if (kHorizontal) GR_Draw_RectangleColour(p1.x, p1.y, p2.x, p2.y, c1, c2, c2, c1, 0);
  else GR_Draw_RectangleColour(p1.x, p1.y, p2.x, p2.y, c1, c1, c2, c2, 0);
}
GG_BUILTIN(F_ActionDrawEllipse) {
  const Point p1 = At(self, args, 0), p2 = At(self, args, 2);
  GR_Draw_Ellipse(p1.x, p1.y, p2.x, p2.y, B(args, 4) ? 1 : 0);
}
GG_BUILTIN(F_ActionDrawEllipseGradient) {
  const Point p1 = At(self, args, 0), p2 = At(self, args, 2);
  GR_Draw_EllipseColour(p1.x, p1.y, p2.x, p2.y, uint32_t(I(args, 4)), uint32_t(I(args, 5)), 0);
}
GG_BUILTIN(F_ActionDrawLine) {
  const Point p1 = At(self, args, 0), p2 = At(self, args, 2);
  GR_Draw_Line(p1.x, p1.y, p2.x, p2.y);
}
GG_BUILTIN(F_ActionDrawArrow) {
  const Point p1 = At(self, args, 0), p2 = At(self, args, 2);
  GR_Draw_Arrow(p1.x, p1.y, p2.x, p2.y, F(args, 4));
}
GG_BUILTIN(F_ActionColour) { GR_Draw_SetColour(uint32_t(I(args, 0))); }
GG_BUILTIN(F_ActionFont) {
  Font_SetCurrent(I(args, 0));
  Font_SetHAlign(I(args, 1));
}
GG_BUILTIN(F_ActionEffect) {
  const int32_t kind = I(args, 0);
  const Point p = At(self, args, 1);
  const int32_t size = I(args, 3), colour = I(args, 4);
  const bool above = B(args, 5);
  // The above flag is passed inverted as Effect_Create's first argument.
  Effect_Create(!above, kind, p.x, p.y, size, uint32_t(colour));
}

}  // namespace

void Action_KillObject(CInstance* self) {
  if (self) Command_DestroyInstance(self);
}

void Action_Fullscreen(int32_t mode) {
  // Mode 1 passes false, mode 2 passes true, and any other mode passes the inverse of
  // g_Fullscreen, which toggles it.
  if (mode == 1) GR_Window_SetFullscreen(false);
  else if (mode == 2) GR_Window_SetFullscreen(true);
  else GR_Window_SetFullscreen(!g_Fullscreen);
}

void Action_RegisterWorldFunctions() {
  // Each registration forgets the action particle system and its slots.
  g_Particles = ActionParticles{};
  // In the order of the editor's action groups; the mode and the score,
  // lives and health setters and tests came first with the conditional
  // actions.
  static const BuiltinSpec kAction[] = {
      {"action_path_old", F_Nothing, 3, 1},
      {"action_draw_font", F_Nothing, 1, 1},
      {"action_draw_font_old", F_Nothing, 6, 1},
      {"action_fill_color", F_Nothing, 1, 1},
      {"action_fill_colour", F_Nothing, 1, 1},
      {"action_line_color", F_Nothing, 1, 1},
      {"action_line_colour", F_Nothing, 1, 1},
      {"action_highscore", F_Nothing, 0, 1},
      {"action_move", F_ActionMove, 2, 1},
      {"action_set_motion", F_ActionSetMotion, 2, 1},
      {"action_set_hspeed", F_ActionSetHSpeed, 1, 1},
      {"action_set_vspeed", F_ActionSetVSpeed, 1, 1},
      {"action_set_gravity", F_ActionSetGravity, 2, 1},
      {"action_set_friction", F_ActionSetFriction, 1, 1},
      {"action_move_point", F_ActionMovePoint, 3, 1},
      {"action_move_to", F_ActionMoveTo, 2, 1},
      {"action_move_start", F_ActionMoveStart, 0, 1},
      {"action_move_random", F_ActionMoveRandom, 2, 1},
      {"action_snap", F_ActionSnap, 2, 1},
      {"action_wrap", F_ActionWrap, 1, 1},
      {"action_reverse_xdir", F_ActionReverseXDir, 0, 1},
      {"action_reverse_ydir", F_ActionReverseYDir, 0, 1},
      {"action_move_contact", F_ActionMoveContact, 3, 1},
      {"action_bounce", F_ActionBounce, 2, 1},
      {"action_path", F_ActionPath, 4, 1},
      {"action_path_end", F_ActionPathEnd, 0, 1},
      {"action_path_position", F_ActionPathPosition, 1, 1},
      {"action_path_speed", F_ActionPathSpeed, 1, 1},
      {"action_linear_step", F_ActionLinearStep, 4, 1},
      {"action_potential_step", F_ActionPotentialStep, 4, 1},
      {"action_kill_object", F_ActionKillObject, 0, 1},
      {"action_create_object", F_ActionCreateObject, 3, 1},
      {"action_create_object_motion", F_ActionCreateObjectMotion, 5, 1},
      {"action_create_object_random", F_ActionCreateObjectRandom, 6, 1},
      {"action_change_object", F_ActionChangeObject, 2, 1},
      {"action_kill_position", F_ActionKillPosition, 2, 1},
      {"action_set_sprite", F_ActionSetSprite, 2, 1},
      {"action_sprite_set", F_ActionSpriteSet, 3, 1},
      {"action_sprite_transform", F_ActionSpriteTransform, 4, 1},
      {"action_sprite_color", F_ActionSpriteColour, 2, 1},
      {"action_sprite_colour", F_ActionSpriteColour, 2, 1},
      {"action_sound", F_ActionSound, 2, 1},
      {"action_end_sound", F_ActionEndSound, 1, 1},
      {"action_if_sound", F_ActionIfSound, 1, 1},
      {"action_another_room", F_ActionAnotherRoom, 1, 1},
      {"action_current_room", F_ActionCurrentRoom, 0, 1},
      {"action_previous_room", F_ActionPreviousRoom, 0, 1},
      {"action_next_room", F_ActionNextRoom, 0, 1},
      {"action_if_previous_room", F_ActionIfPreviousRoom, 0, 1},
      {"action_if_next_room", F_ActionIfNextRoom, 0, 1},
      {"action_end_game", F_ActionEndGame, 0, 1},
      {"action_restart_game", F_ActionRestartGame, 0, 1},
      {"action_save_game", F_ActionSaveGame, 1, 1},
      {"action_load_game", F_ActionLoadGame, 1, 1},
      {"action_set_alarm", F_ActionSetAlarm, 2, 1},
      {"action_sleep", F_ActionSleep, 2, 1},
      {"action_set_timeline", F_ActionSetTimeline, 2, 1},
      {"action_set_timeline_position", F_ActionSetTimelinePosition, 1, 1},
      {"action_set_timeline_speed", F_ActionSetTimelineSpeed, 1, 1},
      {"action_timeline_set", F_ActionTimelineSet, 4, 1},
      {"action_timeline_start", F_ActionTimelineStart, 0, 1},
      {"action_timeline_pause", F_ActionTimelinePause, 0, 1},
      {"action_timeline_stop", F_ActionTimelineStop, 0, 1},
      {"action_message", F_ActionMessage, 1, 1},
      {"action_show_info", F_ActionShowInfo, 0, 1},
      {"action_show_video", F_ActionShowVideo, 3, 1},
      {"action_webpage", F_ActionWebpage, 1, 1},
      {"action_replace_sprite", F_ActionReplaceSprite, 3, 1},
      {"action_replace_sound", F_ActionReplaceSound, 2, 1},
      {"action_replace_background", F_ActionReplaceBackground, 2, 1},
      {"action_if_empty", F_ActionIfEmpty, 3, 1},
      {"action_if_collision", F_ActionIfCollision, 3, 1},
      {"action_if_number", F_ActionIfNumber, 3, 1},
      {"action_if_object", F_ActionIfObject, 3, 1},
      {"action_if_question", F_ActionIfQuestion, 1, 1},
      {"action_if_dice", F_ActionIfDice, 1, 1},
      {"action_if_mouse", F_ActionIfMouse, 1, 1},
      {"action_if_aligned", F_ActionIfAligned, 2, 1},
      {"action_execute_script", F_ActionExecuteScript, 6, 1},
      {"action_draw_score", F_ActionDrawScore, 3, 1},
      {"action_highscore_show", F_ActionHighscoreShow, 11, 1},
      {"action_draw_life", F_ActionDrawLife, 3, 1},
      {"action_draw_life_images", F_ActionDrawLifeImages, 3, 1},
      {"action_draw_health", F_ActionDrawHealth, 6, 1},
      {"action_set_caption", F_ActionSetCaption, 6, 1},
      {"action_partsyst_create", F_ActionPartSystCreate, 1, 1},
      {"action_partsyst_destroy", F_ActionPartSystDestroy, 0, 1},
      {"action_partsyst_clear", F_ActionPartSystClear, 0, 1},
      {"action_parttype_create_old", F_ActionPartTypeCreateOld, 6, 1},
      {"action_parttype_create", F_ActionPartTypeCreate, 6, 1},
      {"action_parttype_color", F_ActionPartTypeColour, 6, 1},
      {"action_parttype_colour", F_ActionPartTypeColour, 6, 1},
      {"action_parttype_life", F_ActionPartTypeLife, 3, 1},
      {"action_parttype_speed", F_ActionPartTypeSpeed, 6, 1},
      {"action_parttype_gravity", F_ActionPartTypeGravity, 3, 1},
      {"action_parttype_secondary", F_ActionPartTypeSecondary, 5, 1},
      {"action_partemit_create", F_ActionPartEmitCreate, 6, 1},
      {"action_partemit_destroy", F_ActionPartEmitDestroy, 1, 1},
      {"action_partemit_burst", F_ActionPartEmit<ParticleEmitter_Burst>, 3, 1},
      {"action_partemit_stream", F_ActionPartEmit<ParticleEmitter_Stream>, 3, 1},
      {"action_cd_play", F_ActionCdPlay, 2, 1},
      {"action_cd_stop", F_ActionCdStop, 0, 1},
      {"action_cd_pause", F_ActionCdPause, 0, 1},
      {"action_cd_resume", F_ActionCdResume, 0, 1},
      {"action_cd_present", F_ActionCdPresent, 0, 1},
      {"action_cd_playing", F_ActionCdPlaying, 0, 1},
      {"action_set_cursor", F_ActionSetCursor, 2, 1},
      {"action_fullscreen", F_ActionFullscreen, 1, 1},
      {"action_snapshot", F_ActionSnapshot, 1, 1},
      {"action_draw_variable", F_ActionDrawVariable, 3, 1},
      {"action_draw_sprite", F_ActionDrawSprite, 4, 1},
      {"action_draw_background", F_ActionDrawBackground, 4, 1},
      {"action_draw_text", F_ActionDrawText, 3, 1},
      {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6, 1},
      {"action_draw_rectangle", F_ActionDrawRectangle, 5, 1},
      {"action_draw_gradient_hor", F_ActionDrawGradient<true>, 6, 1},
      {"action_draw_gradient_vert", F_ActionDrawGradient<false>, 6, 1},
      {"action_draw_ellipse", F_ActionDrawEllipse, 5, 1},
      {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6, 1},
      {"action_draw_line", F_ActionDrawLine, 4, 1},
      {"action_draw_arrow", F_ActionDrawArrow, 5, 1},
      {"action_color", F_ActionColour, 1, 1},
      {"action_colour", F_ActionColour, 1, 1},
      {"action_font", F_ActionFont, 2, 1},
      {"action_effect", F_ActionEffect, 6, 1},
  };
  Function_RegisterTable(kAction);
}
