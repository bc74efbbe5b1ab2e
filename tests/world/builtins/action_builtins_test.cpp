// The action library through the built-in bridge, in the world fixture whose
// every event records itself: the relative mode of each action, the
// instance, room, time-line and question actions, and the private particle
// system with its slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "audio/cd_audio.h"
#include "audio/media_control.h"
#include "builtins/particles.h"
#include "core/value.h"
#include "object/builtin_variables.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "object/scripts.h"
#include "support/fake_cd_drive.h"
#include "support/runner_harness.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"

namespace {

// The world fixture's code ids (tests/data/world/game.txt).
enum Code { A_CREATE, A_PRE_CREATE, A_DESTROY, A_CLEAN_UP, A_USER0 = 12, SPAWN_CREATE = 17, CODE_COUNT = 32 };
// Object indices as the fixture numbers them, passed to the actions as doubles; OBJ_A is counted
// together with OBJ_CHILD further down, so the two are parent and child there.
enum Object { OBJ_A, OBJ_CHILD, OBJ_KEEPER, OBJ_SPAWN, OBJ_EDGE };

// Each compiled entry appends "code:instance id" here, for example "2:100001" for a destroy event
// of the caller; Take() drains it.
std::vector<std::string> g_trace;
// Optional hook per code id, run after the record; tests capture their locals by reference, so
// SetUp and TearDown clear every slot before a hook could outlive its test.
std::function<void(CInstance*)> g_onEvent[CODE_COUNT];

// One distinct function per code id, so each table entry has its own address; a null self is
// recorded as -1.
template <int N>
void Record(CInstance* self, CInstance*) {
  g_trace.push_back(std::to_string(N) + ":" + std::to_string(self ? self->id : -1));
  if (g_onEvent[N]) g_onEvent[N](self);
}
// Expands the pack into one entry per N, each named "code" and cast to the common entry-point
// type, so entry N runs Record<N>.
template <int... N>
std::vector<CompiledFunctionEntry> MakeTable(std::integer_sequence<int, N...>) {
  return {CompiledFunctionEntry{"code", reinterpret_cast<CompiledEntryPoint>(&Record<N>)}...};
}
// CODE_COUNT entries whose index is the code id; static, because BindGame receives only the data
// pointer.
const std::vector<CompiledFunctionEntry> kTable = MakeTable(std::make_integer_sequence<int, CODE_COUNT>());

using Arg = std::variant<double, std::string>;

// Boots the world image with kTable bound, so each event the fixture runs lands in g_trace, and
// keeps instance 100001 as the caller.
class ActionBuiltins : public ::testing::Test {
 protected:
  // `last` is made undefined first, so TearDown's release stays valid even when an assertion below
  // ends SetUp early.
  void SetUp() override {
    g_trace.clear();
    for (auto& f : g_onEvent) f = nullptr;
    RValue_SetUndefined(&last);
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat");
    ASSERT_FALSE(image_.empty());
    // Bound before Boot, so that the boot's own events already reach Record.
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", image_);
    ASSERT_NE(Run_Room, nullptr);
    self = InstanceById(100001);
    ASSERT_NE(self, nullptr);
    // Boot ran creation events; clearing here leaves only what the test itself causes.
    g_trace.clear();
  }
  // A test may leave the relative flag set (one sets it to 1 on purpose), and hooks hold
  // references to finished locals, so both are reset.
  void TearDown() override {
    for (auto& f : g_onEvent) f = nullptr;
    g_RunnerVars.argumentRelative = 0;
    RValue_Release(&last);
  }

  // Calls an action for an instance, in relative mode or not (the flag is
  // cleared again afterwards), or with the flag as it stands (kAsItStands).
  static constexpr int kAsItStands = -1;
  // Looks the name up (an unknown name fails the test and skips the call), converts each Arg to an
  // RValue, calls with the caller as both self and other, releases the arguments and returns the
  // real result; anything not real gives -12345, which no expected 0 or 1 matches.
  double Call(const char* name, CInstance* caller, std::vector<Arg> list, int relative = 0) {
    int32_t id = -1;
    EXPECT_TRUE(Function_FindId(name, &id)) << name;
    std::vector<RValue> args(list.size());
    for (size_t n = 0; n < list.size(); ++n) {
      RValue_SetUndefined(&args[n]);
      if (const double* d = std::get_if<double>(&list[n])) RValue_SetReal(&args[n], *d);
      else RValue_SetString(&args[n], std::get<std::string>(list[n]).c_str());
    }
    std::vector<RValue*> pointers;
    for (RValue& v : args) pointers.push_back(&v);
    // 0 or 1 is forced for this call only; kAsItStands leaves the flag to whatever an enclosing
    // event set.
    if (relative != kAsItStands) g_RunnerVars.argumentRelative = relative ? 1 : 0;
    if (id >= 0) Builtin_Call(caller, caller, &last, int32_t(args.size()), id, pointers.data());
    // Reset to 0, not to the earlier value; a kAsItStands call skips this, so a set_relative
    // inside an event persists.
    if (relative != kAsItStands) g_RunnerVars.argumentRelative = 0;
    for (RValue& v : args) RValue_Release(&v);
    return RValue_Kind(&last) == VALUE_REAL ? last.val : -12345;
  }
  double Call(const char* name, std::vector<Arg> list = {}, int relative = 0) {
    return Call(name, self, std::move(list), relative);
  }
  // Returns only the last dialog text, or "" when none was shown, and forgets all shown dialogs so
  // the next check starts empty.
  std::string TakeDialog() {
    std::string text = h.dialogs.shown.empty() ? "" : h.dialogs.shown.back().text;
    h.dialogs.shown.clear();
    return text;
  }
  bool Reported(const char* text) { return TakeDialog().find(text) != std::string::npos; }
  std::vector<std::string> Take() { return std::exchange(g_trace, {}); }

  RunnerHarness h;
  std::vector<uint8_t> image_;
  CInstance* self = nullptr;
  RValue last;
};

// -1 when the name is not registered, which the ASSERT_GE checks below rely on.
int32_t IdOf(const char* name) {
  int32_t id = -1;
  Function_FindId(name, &id);
  return id;
}

TEST_F(ActionBuiltins, TheLibraryRegistersItsNamesInOneRun) {
  // All of the library, one id after another from the conditional actions
  // to the screen effect.
  const int32_t first = IdOf("action_if"), last = IdOf("action_effect");
  // A difference of 135 means 136 ids, from action_if to action_effect inclusive.
  EXPECT_EQ(last - first, 135);
  // rfind with start 0 only matches at position 0, so this is a prefix test.
  for (int32_t id = first; id <= last; ++id)
    EXPECT_EQ(std::string(Function_Record(id)->name).rfind("action_", 0), 0u) << id;
  // A few names outside the action_ prefix are included only to pin their argument counts.
  const std::pair<const char*, int32_t> counts[] = {
      {"action_move", 2}, {"action_highscore_show", 11}, {"action_execute_script", 6}, {"action_path_old", 3},
      {"action_partemit_stream", 3}, {"action_draw_health", 6}, {"action_cd_playing", 0},
      {"show_debug_overlay", 1}, {"debug_event", 1}, {"debug_get_callstack", 0}};
  for (const auto& [name, argc] : counts) {
    ASSERT_GE(IdOf(name), 0) << name;
    EXPECT_EQ(Function_Record(IdOf(name))->argc, argc) << name;
  }
  // Both spellings share one handler, so either name behaves the same.
  EXPECT_EQ(Function_Handler(IdOf("action_sprite_color")), Function_Handler(IdOf("action_sprite_colour")));
}

// Each setting action with the value it gives from the same start, set and
// then relative.
TEST_F(ActionBuiltins, SettingActionsAddToTheCurrentValueInRelativeMode) {
  // The field is a pointer to member, so one loop covers each field; relative is start plus
  // argument, e.g. hspeed 2 + 3 = 5, and path_position 0.75 + 0.5 = 1.25 ends at 1.
  struct Case {
    const char* action;
    std::vector<Arg> args;
    float CInstance::*field;
    float start, absolute, relative;
  } cases[] = {
      {"action_set_hspeed", {3.0}, &CInstance::hspeed, 2, 3, 5},
      {"action_set_vspeed", {-1.0}, &CInstance::vspeed, 2, -1, 1},
      {"action_set_friction", {0.5}, &CInstance::friction, 0.25, 0.5, 0.75},
      {"action_path_speed", {4.0}, &CInstance::path_speed, 1, 4, 5},
      {"action_path_position", {0.5}, &CInstance::path_position, 0.75, 0.5, 1},  // clamped to 1
      {"action_set_timeline_position", {7.0}, &CInstance::timeline_position, 3, 7, 10},
      {"action_set_timeline_speed", {2.0}, &CInstance::timeline_speed, 1, 2, 3},
      {"action_move_to", {5.0, 6.0}, &CInstance::x, 10, 5, 15},
      {"action_move_to", {5.0, 6.0}, &CInstance::y, 10, 6, 16},
  };
  for (const Case& c : cases) {
    for (const bool relative : {false, true}) {
      // The position is reset on each pass so that move_to's relative case reads 10 + 5 = 15 and
      // 10 + 6 = 16.
      self->SetPosition(10, 10);
      self->*c.field = c.start;
      Call(c.action, c.args, relative);
      EXPECT_FLOAT_EQ(self->*c.field, relative ? c.relative : c.absolute) << c.action << " relative " << relative;
    }
  }
  // Gravity adds both its direction and its amount.
  self->gravity_direction = 270;
  // Relative: direction 270 + 10 = 280 and amount 0.5 + 0.25 = 0.75.
  self->gravity = 0.5f;
  Call("action_set_gravity", {10.0, 0.25}, true);
  EXPECT_FLOAT_EQ(self->gravity_direction, 280);
  EXPECT_FLOAT_EQ(self->gravity, 0.75f);
  // Motion adds the vector instead of setting direction and speed.
  self->SetHSpeed(2);
  self->SetVSpeed(0);
  // Adds a vector of length 2 at 90 degrees, which lowers vspeed to -2 and leaves hspeed at 2; the
  // absolute call after it replaces the motion with hspeed -3.
  Call("action_set_motion", {90.0, 2.0}, true);
  EXPECT_NEAR(self->hspeed, 2, 1e-5);
  EXPECT_NEAR(self->vspeed, -2, 1e-5);
  Call("action_set_motion", {180.0, 3.0});
  EXPECT_NEAR(self->hspeed, -3, 1e-5);
  EXPECT_FLOAT_EQ(self->direction, 180);
}

TEST_F(ActionBuiltins, AlarmsAddOnlyToARunningAlarm) {
  const struct {
    int32_t before;
    bool relative;
    int32_t after;
  } cases[] = {{-1, true, 10}, {5, true, 15}, {0, true, 10}, {5, false, 10}};
  for (const auto& c : cases) {
    self->SetAlarm(0, c.before);
    Call("action_set_alarm", {10.0, 0.0}, c.relative);
    EXPECT_EQ(self->GetAlarm(0), c.after) << c.before << " relative " << c.relative;
  }
  // Alarm index 12 is out of range: no change and no dialog.
  Call("action_set_alarm", {10.0, 12.0});  // no such alarm: nothing
  EXPECT_EQ(TakeDialog(), "");
}

TEST_F(ActionBuiltins, MoveDrawsADirectionFromTheKeysThatAreOn) {
  self->SetDirection(90);
  self->SetSpeed(2);
  Call("action_move", {std::string("000000000"), 4.0});
  EXPECT_FLOAT_EQ(self->speed, 2) << "no key on: not even the speed changes";
  EXPECT_FLOAT_EQ(self->direction, 90);
  // Key 4 of the nine is the middle one: speed 0 and direction 0.
  Call("action_move", {std::string("000010000"), 4.0});
  EXPECT_FLOAT_EQ(self->speed, 0) << "the middle key stops";
  EXPECT_FLOAT_EQ(self->direction, 0);
  // Traced: index 0 gives 225 and index 8 gives 45, so the string runs from the bottom-left key to
  // the top-right one, three keys a row.
  const std::pair<const char*, float> keys[] = {{"100000000", 225}, {"010000000", 270}, {"000001000", 0},
                                                {"000000100", 135}, {"000000010", 90},  {"000000001", 45}};
  for (const auto& [text, direction] : keys) {
    Call("action_move", {std::string(text), 3.0});
    EXPECT_FLOAT_EQ(self->direction, direction) << text;
    EXPECT_FLOAT_EQ(self->speed, 3) << text;
  }
  // Relative: the old speed 3 plus 1 gives 4.
  Call("action_move", {std::string("000000001"), 1.0}, true);
  EXPECT_FLOAT_EQ(self->speed, 4) << "relative: the speed is added";
  // A string of the wrong length and a number are each reported, and the speed stays 4.
  for (const Arg& bad : {Arg(std::string("0001")), Arg(1.0)}) {
    Call("action_move", {bad, 1.0});
    EXPECT_TRUE(Reported("Wrong argument to action_move().")) << bad.index();
  }
  EXPECT_FLOAT_EQ(self->speed, 4);
}

TEST_F(ActionBuiltins, TheRelativeFlagBelongsToOneEvent) {
  int32_t inside = -1;
  // The hook records the flag on entry, then sets relative inside the event without the wrapper
  // clearing it afterwards.
  g_onEvent[A_USER0] = [&](CInstance* i) {
    inside = g_RunnerVars.argumentRelative;
    Call("action_set_relative", i, {1.0}, kAsItStands);
  };
  g_RunnerVars.argumentRelative = 1;
  // Event type 7 with number 10 is user event 0, which runs code A_USER0.
  Instance_PerformEvent(self, self, 7, 10);  // user event 0
  EXPECT_EQ(inside, 0) << "a nested event starts without the caller's flag";
  EXPECT_EQ(g_RunnerVars.argumentRelative, 1) << "and leaves the caller's flag as it was";
  g_RunnerVars.argumentRelative = 0;
  Instance_PerformEvent(self, self, 7, 10);
  EXPECT_EQ(g_RunnerVars.argumentRelative, 0) << "the event's own setting ends with it";
  // Within the event the setting holds for the actions after it.
  float moved = -1;
  // Within one event, set_relative makes the following move_to add: x goes 10 + 1 = 11.
  g_onEvent[A_USER0] = [&](CInstance* i) {
    Call("action_set_relative", i, {1.0}, kAsItStands);
    Call("action_move_to", i, {1.0, 0.0}, kAsItStands);
    moved = i->x;
  };
  self->SetPosition(10, 10);
  Instance_PerformEvent(self, self, 7, 10);
  EXPECT_EQ(moved, 11);
}

TEST_F(ActionBuiltins, CreatedInstancesHaveTheirMotionBeforeTheirEventsRun) {
  float speed = -1, direction = -1;
  // The create hook reads the motion, so the expected 3 and 90 show the motion is set before the
  // create event runs.
  g_onEvent[SPAWN_CREATE] = [&](CInstance* i) {
    speed = i->speed;
    direction = i->direction;
  };
  Call("action_create_object_motion", {double(OBJ_SPAWN), 5.0, 6.0, 3.0, 90.0}, true);
  EXPECT_EQ(speed, 3);
  EXPECT_EQ(direction, 90);
  // Exactly one record: the spawn's create event.
  ASSERT_EQ(Take().size(), 1u);
  EXPECT_EQ(Call("action_if_number", {double(OBJ_SPAWN), 1.0, 0.0}), 1);
  EXPECT_EQ(Call("action_if_number", {double(OBJ_SPAWN), 2.0, 1.0}), 1);
  // The count for OBJ_A includes OBJ_CHILD instances, so two exist here.
  EXPECT_EQ(Call("action_if_number", {double(OBJ_A), 2.0, 2.0}), 0) << "obj_a and its child: two";

  // Relative to the caller: (10 + 1, 10 + 2) = (11, 12).
  Call("action_create_object", {double(OBJ_SPAWN), 1.0, 2.0}, true);
  Take();
  // The second spawn stands relative to the caller at (10, 10).
  CInstance* made = InstanceById(int32_t(Call("instance_find", {double(OBJ_SPAWN), 1.0})));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->x, 11);
  EXPECT_EQ(made->y, 12);

  Call("action_create_object", {99.0, 0.0, 0.0});
  EXPECT_TRUE(Reported("Creating instance for non-existing object: 99"));
  // Of four candidates only existing ones are drawn; none: nothing at all.
  for (int n = 0; n < 8; ++n) Call("action_create_object_random", {99.0, double(OBJ_SPAWN), -1.0, 98.0, 0.0, 0.0});
  EXPECT_EQ(Take().size(), 8u);
  // No candidate exists: nothing is created and nothing is reported.
  Call("action_create_object_random", {99.0, 98.0, -1.0, 97.0, 0.0, 0.0});
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(TakeDialog(), "");
}

TEST_F(ActionBuiltins, KillObjectRunsTheDestroyEventOnce) {
  // The second kill finds the instance already marked, so the destroy (2) and clean-up (3) records
  // appear once.
  Call("action_kill_object");
  Call("action_kill_object");
  EXPECT_EQ(Take(), (std::vector<std::string>{"2:100001", "3:100001"}));
  EXPECT_EQ(self->marked, 1);
  // A kill at a point of an instance without a sprite finds nothing there.
  Call("action_kill_position", {20.0, 10.0});
  EXPECT_TRUE(Take().empty());
}

TEST_F(ActionBuiltins, TimeLineActionsSetIndexPositionAndRunning) {
  // Arguments are index, position, start and loop; start 0 runs at once, start 1 leaves it
  // stopped.
  Call("action_timeline_set", {2.0, 4.0, 0.0, 1.0});
  EXPECT_EQ(self->timeline_index, 2);
  EXPECT_EQ(self->timeline_position, 4);
  EXPECT_EQ(self->timeline_running, 1) << "start 0 is start immediately";
  EXPECT_EQ(self->timeline_loop, 1);
  Call("action_timeline_set", {2.0, 4.0, 1.0, 0.0});
  EXPECT_EQ(self->timeline_running, 0);
  EXPECT_EQ(self->timeline_loop, 0);
  Call("action_timeline_start");
  EXPECT_EQ(self->timeline_running, 1);
  Call("action_timeline_pause");
  EXPECT_EQ(self->timeline_running, 0);
  Call("action_set_timeline", {1.0, 9.0});
  EXPECT_EQ(self->timeline_index, 1);
  EXPECT_EQ(self->timeline_position, 9);
  EXPECT_EQ(self->timeline_running, 1);
  // Stop also rewinds the position to 0, unlike pause.
  Call("action_timeline_stop");
  EXPECT_EQ(self->timeline_position, 0);
  EXPECT_EQ(self->timeline_running, 0);
}

TEST_F(ActionBuiltins, QuestionsAnswerOneOrZero) {
  EXPECT_EQ(Call("action_if_previous_room"), 0) << "the first room";
  EXPECT_EQ(Call("action_if_next_room"), 1);
  // A one-sided die always answers 1; 0 sides also answers 1.
  for (int n = 0; n < 20; ++n) EXPECT_EQ(Call("action_if_dice", {1.0}), 1);
  EXPECT_EQ(Call("action_if_dice", {0.0}), 1);
  // Without a sprite nothing collides.
  EXPECT_EQ(Call("action_if_empty", {20.0, 10.0, 1.0}), 1);
  EXPECT_EQ(Call("action_if_collision", {20.0, 10.0, 1.0}), 0);
  // Relative position (20, 10) from the caller, where no sprite means no collision.
  EXPECT_EQ(Call("action_if_object", {double(OBJ_CHILD), 10.0, 0.0}, true), 0);
  self->SetPosition(16, 24);
  // 16 and 24 are multiples of 8, but 24 is not a multiple of 16.
  EXPECT_EQ(Call("action_if_aligned", {8.0, 8.0}), 1);
  EXPECT_EQ(Call("action_if_aligned", {16.0, 16.0}), 0);
  h.dialogs.questionAnswer = false;
  // An unescaped '#' becomes '\r' in the shown text.
  EXPECT_EQ(Call("action_if_question", {std::string("Quit?#Really")}), 0);
  EXPECT_EQ(TakeDialog(), "Quit?\rReally");
  h.dialogs.questionAnswer = true;
  EXPECT_EQ(Call("action_if_question", {std::string("Again?")}), 1);
  // The escaped '\\#' stays a literal '#'; the bare one breaks the line.
  Call("action_message", {std::string("a\\#b#c")});
  EXPECT_EQ(TakeDialog(), "a#b\rc");
}

TEST_F(ActionBuiltins, ScriptsRunForTheCallerWithFiveArguments) {
  // The fixture's scr_probe names code 12, which user event 0 also runs; a
  // script is called in the script shape, so it gets an entry of that shape.
  static const CompiledFunctionEntry probe{
      "scr_probe", reinterpret_cast<CompiledEntryPoint>(+[](CInstance* self, CInstance* other, RValue* result, int,
                                                             RValue**) -> RValue* {
        Record<A_USER0>(self, other);
        return result;
      })};
  ASSERT_NE(Script_Data(0), nullptr);
  // Script slot 0 now runs the probe; slot 1 is empty, so its call records nothing.
  Script_Data(0)->compiledEntry = &probe;
  Call("action_execute_script", {0.0, 1.0, 2.0, 3.0, 4.0, 5.0});
  EXPECT_EQ(Take(), (std::vector<std::string>{"12:100001"}));
  Call("action_execute_script", {1.0, 1.0, 2.0, 3.0, 4.0, 5.0});  // an empty script slot
  EXPECT_TRUE(Take().empty());
}

TEST_F(ActionBuiltins, SpriteActionsSetScaleFrameAndMirror) {
  // Mirror mode 3 flips both scales to negative; mode 2 below flips only the vertical one.
  Call("action_sprite_transform", {2.0, 3.0, 45.0, 3.0});
  EXPECT_EQ(self->image_xscale, -2);
  EXPECT_EQ(self->image_yscale, -3);
  EXPECT_EQ(self->image_angle, 45);
  Call("action_sprite_transform", {2.0, 3.0, 0.0, 2.0});
  EXPECT_EQ(self->image_xscale, 2);
  EXPECT_EQ(self->image_yscale, -3);
  Call("action_sprite_colour", {255.0, 0.5});
  EXPECT_EQ(self->image_blend, 255u);
  EXPECT_EQ(self->image_alpha, 0.5f);
  self->image_index = 3;
  // Frame -1 keeps image_index at 3; the speed is still set.
  Call("action_sprite_set", {-1.0, -1.0, 0.25});
  EXPECT_EQ(self->image_index, 3) << "a negative frame keeps the current one";
  EXPECT_EQ(self->image_speed, 0.25f);
  Call("action_set_sprite", {-1.0, 0.0});
  EXPECT_EQ(self->image_xscale, 2) << "scale 0 keeps the scales";
}

TEST_F(ActionBuiltins, CaptionSettingsAreKeptAndMarkedSet) {
  // Cleared first, so the 1 seen afterwards is set by this call.
  g_RunnerVars.scoreDisplayChosen = 0;
  // Pairs of show flag and caption for score, lives and health; the health caption is given as the
  // number 7 and kept as the text "7".
  Call("action_set_caption", {0.0, std::string("Points: "), 1.0, std::string("Tries: "), 1.0, 7.0});
  EXPECT_EQ(g_RunnerVars.showScore, 0);
  EXPECT_EQ(g_RunnerVars.showLives, 1);
  EXPECT_EQ(g_RunnerVars.showHealth, 1);
  EXPECT_STREQ(g_RunnerVars.captionScore->text, "Points: ");
  EXPECT_STREQ(g_RunnerVars.captionLives->text, "Tries: ");
  EXPECT_STREQ(g_RunnerVars.captionHealth->text, "7");
  EXPECT_EQ(g_RunnerVars.scoreDisplayChosen, 1);
}

TEST_F(ActionBuiltins, FailuresOfResourceAndWindowActionsAreReported) {
  const struct {
    const char* action;
    std::vector<Arg> args;
    const char* report;
  } cases[] = {
      {"action_replace_sprite", {99.0, std::string("none.png"), 1.0}, "Trying to replace non-existing resource."},
      {"action_replace_background", {99.0, std::string("none.png")}, "Trying to replace non-existing resource."},
      {"action_replace_sound", {99.0, std::string("none.wav")}, "Trying to replace non-existing resource."},
      {"action_snapshot", {std::string("")}, "Trying to save screen to empty image file name."},
      {"action_webpage", {std::string("")}, "Failed to open the webpage."},
      {"action_draw_sprite", {99.0, 0.0, 0.0, 0.0}, "Trying to draw a non-existing sprite."},
      {"action_draw_background", {99.0, 0.0, 0.0, 0.0}, "Trying to draw a non-existing background."},
      {"draw_path", {99.0, 0.0, 0.0, 1.0}, "Trying to drawn non-existing path."},
  };
  for (const auto& c : cases) {
    Call(c.action, c.args);
    EXPECT_TRUE(Reported(c.report)) << c.action;
  }
}

TEST_F(ActionBuiltins, ParticleSlotsAreMadeOnFirstUseAndEmittersMustBeCreated) {
  // Creates the private system at depth -5; emitter slot 0 does not exist yet, so the burst is
  // reported.
  Call("action_partsyst_create", {-5.0});
  Call("action_partemit_burst", {0.0, 0.0, 10.0});
  EXPECT_TRUE(Reported("The particle emitter must first be created."));
  Call("action_parttype_create_old", {0.0, 0.0, 1.0, 2.0, 255.0, 65280.0});
  Call("action_parttype_life", {0.0, 30.0, 30.0});
  // Emitter 3 is created, then bursts 10 particles of type 0, which has a life of 30 steps.
  Call("action_partemit_create", {3.0, 0.0, 0.0, 10.0, 0.0, 10.0});
  Call("action_partemit_burst", {3.0, 0.0, 10.0});
  EXPECT_EQ(TakeDialog(), "");
  // The system is the subsystem's newest; its particles are those just made.
  int32_t system = -1;
  // Keeps the highest existing id as the newest system among the first 64.
  for (int32_t ps = 0; ps < 64; ++ps)
    if (ParticleSystem_Exists(ps)) system = ps;
  ASSERT_GE(system, 0);
  EXPECT_EQ(Particles_Count(system), 10);
  EXPECT_EQ(ParticleSystem_GetDepth(system), -5);
  Call("action_partsyst_clear");
  EXPECT_EQ(Particles_Count(system), 0);
  Call("action_partemit_destroy", {3.0});
  Call("action_partemit_stream", {3.0, 0.0, 1.0});
  EXPECT_TRUE(Reported("The particle emitter must first be created."));
  // Slots outside the sixteen are refused without effect.
  Call("action_partemit_create", {16.0, 0.0, 0.0, 1.0, 0.0, 1.0});
  Call("action_parttype_life", {-1.0, 1.0, 1.0});
  EXPECT_EQ(TakeDialog(), "");
  Call("action_partsyst_destroy");
  EXPECT_FALSE(ParticleSystem_Exists(system));
}


// The CD actions reach the same drive as the cd_* built-ins: a disc of
// eight one-minute tracks in a drive the test controls.
TEST_F(ActionBuiltins, CdActionsSpeakToTheDrive) {
  // A drive that does not exist answers 0 to both present and playing.
  auto none = std::make_shared<FakeCdState>();
  none->exists = false;
  MCI_SetCdDrive(new FakeCdDrive(none));
  EXPECT_EQ(Call("action_cd_present"), 0) << "no drive answers";
  EXPECT_EQ(Call("action_cd_playing"), 0);
  auto drive = std::make_shared<FakeCdState>();
  // Nine entries 0, 4500 ... 36000: entry k is the start of track k + 1 and the last marks the
  // disc's end, so tracks 2 to 4 play from 4500 up to 18000.
  for (int32_t t = 0; t <= 8; ++t) drive->toc.push_back(t * 4500);
  MCI_SetCdDrive(new FakeCdDrive(drive));
  EXPECT_EQ(Call("action_cd_present"), 1);
  EXPECT_EQ(Call("action_cd_playing"), 0);
  // The presence checks are dropped, so only the play, pause, resume and stop calls are compared.
  drive->calls.clear();
  Call("action_cd_play", {2.0, 4.0});
  EXPECT_EQ(Call("action_cd_playing"), 1);
  Call("action_cd_pause");
  EXPECT_EQ(Call("action_cd_playing"), 0);
  Call("action_cd_resume");
  Call("action_cd_stop");
  const std::vector<std::string> expected = {"play 4500 18000", "pause", "resume", "stop"};
  EXPECT_EQ(drive->calls, expected) << "tracks 2 to 4: up to the start of track 5; resume plays on";
  // Unsets the fake drive, so it is not used after this test.
  MCI_SetCdDrive(nullptr);
}

}  // namespace
