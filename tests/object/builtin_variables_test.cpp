/*
 * Tests the built-in variable table: lookup of ids by name, the fixed table capacity, and how
 * Variable_SetDirect and Variable_GetDirect round, clamp, index and refuse values for instance,
 * room, runner, argument and input variables. The BuiltinVariableTest helpers turn a name into an
 * id with BuiltinVariable_Find and wrap reals in Val, so most cases read as name, written value
 * and expected read-back. Variables that do not belong to an instance are accessed with a null
 * self. Tests that change shared state, such as g_RunnerVars, the message hook or
 * CurrentArguments, put it back before they end so later tests start from the fixture's state.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "object/builtin_variable.h"
#include "object/builtin_variables.h"
#include "object/object_support.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "object/world_iface.h"
#include "tests/object/object_fixture.h"

using ::testing::HasSubstr;

namespace {

class BuiltinVariableTest : public ObjectTest {
 protected:
  // Fails the current test on an unregistered name but still returns the -1, so the caller goes on
  // and reports its own failure as well.
  int32_t Id(const char* name) {
    int32_t id = BuiltinVariable_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Returns Variable_SetDirect's result, which the tests use to tell an accepted write from a
  // refused one; the default index is for variables that are not arrays.
  bool Set(CInstance* self, const char* name, double v, int32_t index = ARRAY_INDEX_NONE) {
    Val value(v);
    return Variable_SetDirect(self, Id(name), index, value.p());
  }
  double Get(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    Val out;
    EXPECT_TRUE(Variable_GetDirect(self, Id(name), index, out.p())) << name;
    // -12345.0 stands for any non-real result, so a string or undefined read fails a numeric
    // expectation instead of passing by chance.
    return out.kind() == VALUE_REAL ? out.real() : -12345.0;
  }
};

TEST_F(BuiltinVariableTest, IdsFollowRegistrationOrder) {
  EXPECT_EQ(BuiltinVariable_Find("x"), 0);
  EXPECT_EQ(BuiltinVariable_Find("y"), 1);
  // "layer" must be the last instance variable registered and "argument_relative" the first global
  // one, so the two families have adjacent ids.
  EXPECT_EQ(BuiltinVariable_Find("layer") + 1, BuiltinVariable_Find("argument_relative"))
      << "the instance family comes first, the global family follows";
  // font_texture_page_size must be the last name registered, since the count is its id plus one.
  EXPECT_EQ(BuiltinVariable_Find("font_texture_page_size") + 1, g_BuiltinVariableCount);
  EXPECT_EQ(BuiltinVariable_Find("no_such_variable"), -1);
  // Ids below zero and at or past the count both give the same placeholder name instead of reading
  // outside the table.
  EXPECT_STREQ(BuiltinVariable_Name(-1), "<unknown built-in variable>");
  EXPECT_STREQ(BuiltinVariable_Name(g_BuiltinVariableCount), "<unknown built-in variable>");
  EXPECT_STREQ(BuiltinVariable_Name(1), "y");
  // Both of these ids give 0 from the flag query.
  EXPECT_EQ(Variable_IsInstanceFlagged(99999), 0);
  EXPECT_EQ(Variable_IsInstanceFlagged(110000), 0);
}

TEST_F(BuiltinVariableTest, EveryNameTheGameUsesIsRegistered) {
  // Each line of the reference list holds a kind, a position and a name. Only lines of kind
  // builtin_variable are checked.
  std::ifstream refs(GG_MANIFEST_REFS);
  ASSERT_TRUE(refs.is_open());
  std::string line;
  int32_t checked = 0;
  while (std::getline(refs, line)) {
    std::istringstream words(line);
    std::string kind, position, name;
    // Lines with fewer than three words are skipped like lines of another kind.
    if (!(words >> kind >> position >> name) || kind != "builtin_variable") continue;
    // The platform layer registers the os_ and browser_ variables.
    if (name.rfind("os_", 0) == 0 || name.rfind("browser_", 0) == 0) continue;
    EXPECT_GE(BuiltinVariable_Find(name.c_str()), 0) << name;
    ++checked;
  }
  // The lower bound keeps an empty or unreadable list from passing with nothing checked.
  EXPECT_GT(checked, 50);
}

TEST_F(BuiltinVariableTest, TheTableHoldsFiveHundred) {
  // Static, so the lambda can write to it without a capture.
  static std::string shown;
  g_ShowMessageHook = [](const char* text) { shown = text; };
  // Fills every free entry with a generated filler name; no message may appear while there is
  // still room.
  while (g_BuiltinVariableCount < BUILTIN_VARIABLE_MAX)
    BuiltinVariable_Register(("filler_" + std::to_string(g_BuiltinVariableCount)).c_str(), nullptr, nullptr, 0);
  EXPECT_TRUE(shown.empty());
  // One registration past BUILTIN_VARIABLE_MAX shows the internal error, leaves the count at the
  // maximum and adds no entry.
  BuiltinVariable_Register("one_too_many", nullptr, nullptr, 0);
  EXPECT_EQ(shown, "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(g_BuiltinVariableCount, BUILTIN_VARIABLE_MAX);
  EXPECT_EQ(BuiltinVariable_Find("one_too_many"), -1);
  // Cleared so later registrations do not write to this test's string.
  g_ShowMessageHook = nullptr;
}

TEST_F(BuiltinVariableTest, ReadOnlyVariablesRefuseWrites) {
  CInstance* i = Spawn(O_PARENT);
  // Each of these names is registered with writable 0, and a write through Set returns false.
  for (const char* name : {"id", "object_index", "image_number", "bbox_left", "sprite_width", "instance_count"}) {
    EXPECT_EQ(g_BuiltinVariables[Id(name)].writable, 0) << name;
    EXPECT_FALSE(Set(i, name, 3)) << name;
  }
  // The refused write to object_index left the instance's object unchanged.
  EXPECT_EQ(i->object_index, O_PARENT);
}

TEST_F(BuiltinVariableTest, SetterRoundingAndFlags) {
  CInstance* i = Spawn(O_PARENT);
  struct Case {
    const char* name;
    double written;
    double read;
  } cases[] = {
      {"path_endaction", 2.5, 2},    // integers: nearest, halves to even
      {"path_endaction", 3.5, 4},
      {"timeline_index", -1.5, -2},
      {"image_blend", 255.5, 256},
      {"timeline_running", 0.6, 1},  // flags: 1 when the nearest integer is above 0.5
      {"timeline_running", 0.5, 0},
      {"timeline_loop", 1.5, 1},
      {"solid", 0.4, 0},             // solid, visible, persistent: nearest integer not 0
      {"solid", -0.6, 1},
      {"visible", 0.5, 0},
      {"persistent", -2, 1},
      {"path_position", 1.5, 1},     // clamped to 0..1
      {"path_position", -0.25, 0},
      {"image_alpha", 0.1, double(0.1f)},  // floats: single precision
      {"alarm", 7.5, 8},
  };
  // Each case writes and then reads through the same name, so the expected value is what the
  // setter stored after rounding, clamping or narrowing: image_blend 255.5 is stored as 256 and
  // alarm 7.5 as 8.
  for (const Case& c : cases) {
    EXPECT_TRUE(Set(i, c.name, c.written)) << c.name;
    EXPECT_EQ(Get(i, c.name), c.read) << c.name << " := " << c.written;
  }
}

TEST_F(BuiltinVariableTest, AlarmIndexOutsideTheRangeMeansElementZero) {
  CInstance* i = Spawn(O_PARENT);
  // Index 4 lies inside the alarm array and writes alarm[4] directly.
  EXPECT_TRUE(Set(i, "alarm", 30, 4));
  EXPECT_EQ(i->alarm[4], 30);
  // Index 12 is outside the range, so it writes element 0; the write of 11 with no index then
  // replaces that same element.
  EXPECT_TRUE(Set(i, "alarm", 12, 12));
  EXPECT_TRUE(Set(i, "alarm", 11, ARRAY_INDEX_NONE));
  EXPECT_EQ(i->alarm[0], 11);
  // A negative index also reads element 0, giving the 11 written last.
  EXPECT_EQ(Get(i, "alarm", -3), 11);
  // alarm[5] was never written and still holds the spawn default -1.
  EXPECT_EQ(Get(i, "alarm", 5), -1);
}

TEST_F(BuiltinVariableTest, MotionSettersKeepSpeedAndDirectionInStep) {
  CInstance* i = Spawn(O_OTHER);
  Set(i, "hspeed", 3);
  Set(i, "vspeed", -4);
  // hspeed 3 and vspeed -4 give speed sqrt(9 + 16) = 5 and a direction of about 53.13 degrees, so
  // a negative vspeed counts as upward; the tolerance covers single-precision storage.
  EXPECT_EQ(Get(i, "speed"), 5);
  EXPECT_NEAR(Get(i, "direction"), 53.130100250244141, 1e-4);
  Set(i, "direction", 180);
  // Direction 180 at speed 5 gives hspeed -5 and vspeed 0.
  EXPECT_EQ(Get(i, "hspeed"), -5);
  EXPECT_EQ(Get(i, "vspeed"), 0);
  Set(i, "direction", -90);
  // -90 is read back as 270, and at speed 5 that direction gives vspeed 5.
  EXPECT_EQ(Get(i, "direction"), 270);
  EXPECT_EQ(Get(i, "vspeed"), 5);
  Set(i, "direction", 1e300);  // reduced, not stepped down by 360 forever
  EXPECT_GE(Get(i, "direction"), 0);
  EXPECT_LT(Get(i, "direction"), 360);
  Set(i, "x", 12.5);
  // x is stored as a float, and writing it marks the bounding box dirty.
  EXPECT_EQ(i->x, 12.5f);
  EXPECT_EQ(i->bboxDirty, 1);
}

TEST_F(BuiltinVariableTest, ImageAndSpriteVariables) {
  CInstance* i = Spawn(O_PARENT);  // sprite: 3 frames, 32 x 16, origin (8, 4)
  Set(i, "image_xscale", 2);
  // image_xscale 2 doubles the sprite width from 32 to 64 and the x origin from 8 to 16; height
  // and y origin keep their unscaled values.
  EXPECT_EQ(Get(i, "image_number"), 3);
  EXPECT_EQ(Get(i, "sprite_width"), 64);
  EXPECT_EQ(Get(i, "sprite_height"), 16);
  EXPECT_EQ(Get(i, "sprite_xoffset"), 16);
  EXPECT_EQ(Get(i, "sprite_yoffset"), 4);

  // image_single -1 sets image_speed back to 1; a frame number sets image_index to that frame and
  // sets image_speed to 0, and each reads back as written.
  Set(i, "image_single", -1);
  EXPECT_EQ(i->image_speed, 1);
  EXPECT_EQ(Get(i, "image_single"), -1);
  Set(i, "image_single", 2);
  EXPECT_EQ(i->image_index, 2);
  EXPECT_EQ(i->image_speed, 0);
  EXPECT_EQ(Get(i, "image_single"), 2);

  i->image_index = 2.9f;
  // After a sprite change, image_index 2.9 is kept because it is below the 3 frames, while 3.5 is
  // past the last frame and reset to 0.
  Set(i, "sprite_index", kSpriteBlock);
  EXPECT_EQ(i->image_index, 2.9f);
  i->image_index = 3.5f;
  Set(i, "sprite_index", kSpriteBlock);
  EXPECT_EQ(i->image_index, 0);
  i->image_index = 1;
  // An id with no sprite has no frames, so image_index resets to 0 and the size reads 0.
  Set(i, "sprite_index", 42);  // no such sprite: no frames
  EXPECT_EQ(i->image_index, 0);
  EXPECT_EQ(Get(i, "image_number"), 0);
  EXPECT_EQ(Get(i, "sprite_width"), 0);
}

TEST_F(BuiltinVariableTest, DepthChangeJoinsTheDepthListOnce) {
  CInstance* i = Spawn(O_PARENT);
  EXPECT_EQ(i->depth, 10);
  // Emptied so the count shows only what this test adds.
  g_DepthChangedList.count = 0;
  // Writing the current depth adds nothing; the two later changes add the instance a single time.
  Set(i, "depth", 10);
  EXPECT_EQ(g_DepthChangedList.count, 0);
  Set(i, "depth", -5);
  Set(i, "depth", -6);
  EXPECT_EQ(g_DepthChangedList.count, 1);
  EXPECT_EQ(Get(i, "depth"), -6);
}

TEST_F(BuiltinVariableTest, LivesAndHealthRunTheirEventsOnTheWayDown) {
  g_RunnerVars.lives = 1;
  // Lives going from 1 to 0 runs one event through the world, which records event type 7 and
  // subtype 6.
  Set(nullptr, "lives", 0);
  EXPECT_EQ(SimpleWorld()->performEventCalls, 1);
  EXPECT_EQ(SimpleWorld()->lastEventType, 7);
  EXPECT_EQ(SimpleWorld()->lastEventSubtype, 6);
  Set(nullptr, "lives", -1);
  EXPECT_EQ(SimpleWorld()->performEventCalls, 1) << "from 0 to -1 runs nothing";
  g_RunnerVars.health = 5;
  // Health going from 5 to -0.5 runs a second event, with subtype 9, and the fractional value is
  // kept.
  Set(nullptr, "health", -0.5);
  EXPECT_EQ(SimpleWorld()->performEventCalls, 2);
  EXPECT_EQ(SimpleWorld()->lastEventSubtype, 9);
  EXPECT_EQ(Get(nullptr, "health"), -0.5);
  // Runner variables are reset so later tests do not start with these lives or health.
  g_RunnerVars = RunnerVariables{};
}

TEST_F(BuiltinVariableTest, RoomVariables) {
  RoomVars* room = SimpleWorld()->CurrentRoomVars();
  room->speed = 60;
  // 0.4 is refused with an error and room_speed stays 60; 30.7 is accepted and stored as 30,
  // dropping the fraction.
  EXPECT_FALSE(Set(nullptr, "room_speed", 0.4));
  EXPECT_THAT(TakeError(), HasSubstr("Trying to set the room speed to a value <= 0."));
  EXPECT_EQ(Get(nullptr, "room_speed"), 60);
  EXPECT_TRUE(Set(nullptr, "room_speed", 30.7));
  EXPECT_EQ(room->speed, 30);

  // Index 9 is outside the view range, so the write and the read both go to views[0].
  EXPECT_TRUE(Set(nullptr, "view_xview", 100, 9));
  EXPECT_EQ(room->views[0].xview, 100);
  EXPECT_EQ(Get(nullptr, "view_xview", 9), 100);
  // The fraction of 320.5 is dropped, and index 2 selects views[2].
  EXPECT_TRUE(Set(nullptr, "view_wport", 320.5, 2));
  EXPECT_EQ(room->views[2].wport, 320);
  // 0.7 is stored in the visible flag as 1.
  EXPECT_TRUE(Set(nullptr, "background_visible", 0.7, 7));
  EXPECT_EQ(room->backgrounds[7].visible, 1);
  EXPECT_EQ(Get(nullptr, "background_width", 7), 0) << "no such background asset";
  // background_colour is registered two ids after background_color, and a write through either
  // spelling is read back through the other.
  EXPECT_EQ(Id("background_colour") - 2, Id("background_color"));
  Set(nullptr, "background_colour", 255);
  EXPECT_EQ(Get(nullptr, "background_color"), 255);

  Val caption("Level 1");
  EXPECT_TRUE(Variable_SetDirect(nullptr, Id("room_caption"), ARRAY_INDEX_NONE, caption.p()));
  Val out;
  Variable_GetDirect(nullptr, Id("room_caption"), ARRAY_INDEX_NONE, out.p());
  EXPECT_EQ(out.str(), "Level 1");
  // Writing room does not store a value; it asks the world to go to room 4.
  Set(nullptr, "room", 4);
  EXPECT_EQ(SimpleWorld()->lastRoomGoto, 4);
}

TEST_F(BuiltinVariableTest, TransitionKindFallsBackToZero) {
  // 3 is not kept; the variable reads back 0.
  Set(nullptr, "transition_kind", 3);
  EXPECT_EQ(Get(nullptr, "transition_kind"), 0);
}

TEST_F(BuiltinVariableTest, InstanceIdAndCount) {
  CInstance* a = Spawn(O_PARENT);
  CInstance* b = Spawn(O_OTHER);
  // Counts the two spawned instances; instance_id indexes them in the order they were added to the
  // room, and index 2 or -1, outside that range, yields -4.
  EXPECT_EQ(Get(nullptr, "instance_count"), 2);
  EXPECT_EQ(Get(nullptr, "instance_id", 0), a->id);
  EXPECT_EQ(Get(nullptr, "instance_id", 1), b->id);
  EXPECT_EQ(Get(nullptr, "instance_id", 2), -4);
  EXPECT_EQ(Get(nullptr, "instance_id", -1), -4);
}

TEST_F(BuiltinVariableTest, CaptionsKeepTheStringTheyAreGiven) {
  Val text("Score: ");
  EXPECT_TRUE(Variable_SetDirect(nullptr, Id("caption_score"), ARRAY_INDEX_NONE, text.p()));
  // Two references: the Val's own and the one the caption keeps, so the setter holds the string
  // rather than a copy.
  EXPECT_EQ(text.v.pRefString->refCount, 2);
  Val out;
  Variable_GetDirect(nullptr, Id("caption_score"), ARRAY_INDEX_NONE, out.p());
  EXPECT_EQ(out.str(), "Score: ");
  // The getter returns the caption's own string and adds a reference, which the test releases.
  EXPECT_EQ(out.v.pRefString, text.v.pRefString);
  RValue_Release(out.p());
  Val other("x");
  Variable_SetDirect(nullptr, Id("caption_score"), ARRAY_INDEX_NONE, other.p());
  EXPECT_EQ(text.v.pRefString->refCount, 1) << "the previous caption is released";
  // Drops the caption's last reference so the string does not outlive the test.
  RefString_ReleaseChecked(g_RunnerVars.captionScore);
  g_RunnerVars.captionScore = nullptr;
}

TEST_F(BuiltinVariableTest, PhysicsVariablesWithoutABody) {
  CInstance* i = Spawn(O_OTHER);
  Val out(8);
  // With no physics body the read returns false and leaves the output as it was.
  EXPECT_FALSE(Variable_GetDirect(i, Id("phy_position_x"), ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.real(), 8) << "out is left untouched";
  // The two setters report different errors: phy_position_x says the room has no physics,
  // phy_rotation names the object.
  EXPECT_FALSE(Set(i, "phy_position_x", 3));
  EXPECT_THAT(TakeError(), HasSubstr("Can not set any physics properties as physics has not been in this room."));
  EXPECT_FALSE(Set(i, "phy_rotation", 3));
  EXPECT_THAT(TakeError(),
              HasSubstr("Can not set the physics property for object \"o_other\", as physics have not been enabled"));
}

TEST_F(BuiltinVariableTest, ArgumentsOfTheRunningScript) {
  RValue values[2] = {RValue_Real(4), RValue_Real(5)};
  // The argument getters read CurrentArguments, a count and a pointer to the caller's values, so
  // argument1 gives 5 and argument[0] gives 4.
  CurrentArguments = {2, values};
  Val out;
  EXPECT_EQ(Get(nullptr, "argument_count"), 2);
  EXPECT_EQ(Get(nullptr, "argument1"), 5);
  EXPECT_EQ(Get(nullptr, "argument", 0), 4);
  // argument3 through its bound id reads as undefined with no error, while argument[3] through the
  // indexed form reports the illegal access.
  EXPECT_TRUE(Variable_GetDirect(nullptr, g_Bound.argument3, ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.kind(), VALUE_UNDEFINED) << "argument3 of a two-argument call";
  EXPECT_TRUE(TakeError().empty());
  Variable_GetDirect(nullptr, Id("argument"), 3, out.p());
  EXPECT_THAT(TakeError(), HasSubstr("illegal access of argument, argument is not provided to script"));
  // Writes stay inside the caller's list.
  EXPECT_TRUE(Set(nullptr, "argument0", 9));
  // Writing argument0 changes the caller's array in place; argument5, past the two provided, is
  // refused.
  EXPECT_EQ(values[0].val, 9);
  EXPECT_FALSE(Set(nullptr, "argument5", 9));
  CurrentArguments = {0, nullptr};
}

TEST_F(BuiltinVariableTest, KeyboardVariablesGoThroughTheInputState) {
  Val s("hello");
  // The keyboard variables go through the input state: the string reads back unchanged and
  // keyboard_lastkey 37.4 is stored as 37.
  EXPECT_TRUE(Variable_SetDirect(nullptr, Id("keyboard_string"), ARRAY_INDEX_NONE, s.p()));
  Val out;
  Variable_GetDirect(nullptr, Id("keyboard_string"), ARRAY_INDEX_NONE, out.p());
  EXPECT_EQ(out.str(), "hello");
  Set(nullptr, "keyboard_lastkey", 37.4);
  EXPECT_EQ(Get(nullptr, "keyboard_lastkey"), 37);
}

TEST_F(BuiltinVariableTest, PointerAndUndefinedVariables) {
  Val out("held");
  // The getter replaces the held string with a pointer value of -1; the next read then sets it to
  // undefined.
  EXPECT_TRUE(Variable_GetDirect(nullptr, Id("pointer_invalid"), ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.kind(), VALUE_PTR);
  EXPECT_EQ(reinterpret_cast<intptr_t>(out.v.ptr), -1);
  EXPECT_TRUE(Variable_GetDirect(nullptr, Id("undefined"), ARRAY_INDEX_NONE, out.p()));
  EXPECT_EQ(out.kind(), VALUE_UNDEFINED);
}

}  // namespace
