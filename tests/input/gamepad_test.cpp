// Gamepad slots, the dead zone and threshold rules, the hardware-mapping
// parser, and real SDL virtual devices attached while the test runs.
#include "input/gamepad.h"

#include "async/async_queue.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "input/io.h"
#include "os/gamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// Script-side constant values handed to Gamepad_ButtonCode and Gamepad_AxisCode; the tests check
// only what each one translates to.
constexpr int32_t gp_face1 = 32769, gp_select = 32777, gp_padu = 32781, gp_axislh = 32785, gp_axislv = 32786;

TEST(GamepadValues, DeadZoneMapsAxisValues) {
  // Two buttons and one axis, which the out-of-range checks below rely on.
  Gamepad pad(2, 1);
  struct Case {
    float deadzone, raw, expected;
  } cases[] = {
      {0.2f, 0.6f, 0.5f}, {0.2f, 0.1f, 0.0f}, {0.2f, -1.0f, -1.0f}, {0.2f, -0.6f, -0.5f},
      {0.0f, 0.1f, 0.1f}, {1.0f, 0.3f, 0.0f}, {1.0f, -1.0f, -1.0f}, {0.5f, 0.5f, 0.0f},
  };
  // Outside the dead zone a value is rescaled to fill the remaining range and keeps its sign: 0.6
  // with 0.2 gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives -0.5; a value equal to the dead zone
  // (0.5, 0.5) reads 0, and full deflection still reads -1 with a dead zone of 1.
  for (const Case& c : cases) {
    pad.axisDeadzone = c.deadzone;
    pad.Update({0, 0}, {c.raw});
    EXPECT_NEAR(pad.AxisValue(0), c.expected, 1e-6) << c.deadzone << " " << c.raw;
    // Setting kPadAxisInvert in the code negates the reading.
    EXPECT_NEAR(pad.AxisValue(0 | kPadAxisInvert), -c.expected, 1e-6);
  }
  EXPECT_EQ(pad.AxisValue(1), 0.0f);   // beyond the axis count
  EXPECT_EQ(pad.AxisValue(-1), 0.0f);
}

TEST(GamepadValues, ThresholdPressedReleasedAndAxisHalves) {
  Gamepad pad(2, 1);
  // The default threshold is 0.5 and inclusive: 0.4 is up and 0.5 is down.
  pad.Update({0.4f, 0.0f}, {0.0f});
  EXPECT_FALSE(pad.ButtonDown(0));
  pad.Update({0.5f, 0.0f}, {-0.7f});
  EXPECT_TRUE(pad.ButtonDown(0));
  EXPECT_TRUE(pad.ButtonPressed(0));
  EXPECT_FALSE(pad.ButtonReleased(0));
  // The negative half of axis 0 as a button, and the positive half unused.
  EXPECT_TRUE(pad.ButtonDown(kPadAxisButton | kPadAxisNegative | 0));
  EXPECT_NEAR(pad.ButtonValue(kPadAxisButton | kPadAxisNegative), 0.7f, 1e-6);
  EXPECT_FALSE(pad.ButtonDown(kPadAxisButton | 0));
  // Button 0 is still held, so it is no longer pressed, while axis 0 returns to rest and its
  // negative half reports released.
  pad.Update({0.5f, 0.0f}, {0.0f});
  EXPECT_FALSE(pad.ButtonPressed(0));
  EXPECT_TRUE(pad.ButtonReleased(kPadAxisButton | kPadAxisNegative));
  pad.Update({0.0f, 0.0f}, {0.0f});
  EXPECT_TRUE(pad.ButtonReleased(0));
  for (int32_t code : {-1, 2, 500}) EXPECT_FALSE(pad.ButtonDown(code)) << code;
  // Vibration strengths are clamped into 0 to 1.
  pad.SetVibration(1.5f, -2.0f);
  EXPECT_EQ(pad.vibrationLeft, 1.0f);
  EXPECT_EQ(pad.vibrationRight, 0.0f);
}

TEST(GamepadValues, ConstantsTranslatePerSlotKind) {
  // Slot 4 translates the same constants differently from slots 0 and 3; 7, which is not one of
  // the constants, comes back unchanged, while the unknown 40000 gives 0.
  EXPECT_EQ(Gamepad_ButtonCode(0, gp_face1), 12);
  EXPECT_EQ(Gamepad_ButtonCode(3, gp_select), 5);
  EXPECT_EQ(Gamepad_ButtonCode(0, gp_padu), 0);
  EXPECT_EQ(Gamepad_ButtonCode(0, 40000), 0);
  EXPECT_EQ(Gamepad_ButtonCode(0, 7), 7);
  EXPECT_EQ(Gamepad_ButtonCode(4, gp_face1), 0);
  EXPECT_EQ(Gamepad_ButtonCode(4, gp_select), 8);
  // Slot 1 reports the vertical stick axis inverted, and slot 5 does not.
  EXPECT_EQ(Gamepad_AxisCode(1, gp_axislv), 1 | kPadAxisInvert);
  EXPECT_EQ(Gamepad_AxisCode(5, gp_axislv), 1);
  EXPECT_EQ(Gamepad_AxisCode(5, gp_axislh), 0);
}

class GamepadMappings : public ::testing::Test {
 protected:
  // The mapping table is global, so each test starts and ends with it empty.
  void SetUp() override { GamepadMapping_Clear(); }
  void TearDown() override { GamepadMapping_Clear(); }
  // The copy has no terminating NUL, so the parser must stop by length; it is freed on return, so
  // the returned record must not point into it.
  const GamepadMapping* Line(const std::string& s) {
    // An exact-size copy, so reading past the line is caught under ASan.
    std::unique_ptr<char[]> copy(new char[s.size()]);
    std::memcpy(copy.get(), s.data(), s.size());
    return GamepadMapping_ParseLine(copy.get(), s.size());
  }
};

// Each case gives the line, whether a record results, the platform number and one entry's kind,
// index and hat mask; axis, button and hat entries show as kinds 1, 2 and 3, an unset entry as
// kind 0 with index and mask -1, DPDOWN matches like dpdown, an unknown key is skipped, and a hat
// without a mask takes mask 0.
TEST_F(GamepadMappings, LinesParsedField_by_Field) {
  struct Case {
    const char* line;
    bool made;
    int32_t platform;
    int32_t role, kind, index, mask;
  } cases[] = {
      {"030000005e0400008e02000010010000,Pad,platform:Linux,a:b0,", true, 6, kRoleA, 2, 0, -1},
      {"abc,Pad,leftx:a3,platform:Mac OS X", true, 1, kRoleLeftX, 1, 3, -1},
      {"abc,Pad,dpup:h0.1,platform:windows,", true, 0, kRoleDpUp, 3, 0, 1},
      {"abc,Pad,DPDOWN:h10.4,platform:other", true, 0, kRoleDpDown, 3, 10, 0},
      {"abc,Pad,dpleft:h0", true, -1, kRoleDpLeft, 3, 0, 0},
      {"abc,Pad,dpleft:h", true, -1, kRoleDpLeft, 0, -1, -1},
      {"abc,Pad,b:x7", true, -1, kRoleB, 0, -1, -1},
      {"abc,Pad,b:b", true, -1, kRoleB, 0, -1, -1},
      {"abc,Pad,b:", true, -1, kRoleB, 0, -1, -1},
      {"abc,Pad,nonsense:b1,y:b9", true, -1, kRoleY, 2, 9, -1},
      {"abc,Pad,,y:b9", true, -1, kRoleY, 0, -1, -1},   // an empty field ends the line
      {"abc,Pad,back b1,back:b2", true, -1, kRoleBack, 0, -1, -1},
      {"abc,Pad", false, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0},
  };
  // An empty field or a field without a colon ends the line, so the later y:b9 and back:b2 are
  // never read.
  for (const Case& c : cases) {
    const GamepadMapping* m = Line(c.line);
    ASSERT_EQ(m != nullptr, c.made) << c.line;
    if (!m) continue;
    // A missing platform field leaves -1, while both windows and other give 0.
    EXPECT_EQ(m->platform, c.platform) << c.line;
    EXPECT_EQ(m->entries[c.role].kind, c.kind) << c.line;
    EXPECT_EQ(m->entries[c.role].index, c.index) << c.line;
    EXPECT_EQ(m->entries[c.role].hatMask, c.mask) << c.line;
  }
  EXPECT_EQ(GamepadMapping_ParseLine(nullptr, 0), nullptr);
}

TEST_F(GamepadMappings, BlocksLookupAndText) {
  const char block[] =
      "# a comment,with,commas\r\n\r\n"
      "00112233445566778899aabbccddeeff,Linux Pad,platform:Linux,a:b1,leftx:a0,dpup:h0.1,\n"
      "00112233445566778899AABBCCDDEEFF,Older,platform:Linux,a:b2\n"
      "00112233445566778899aabbccddeeff,No Platform,a:b3\n"
      "broken line\n";
  // Of the lines, the comment (commas and all), the blank CRLF lines and the line with no fields
  // are skipped, leaving three records.
  EXPECT_EQ(GamepadMapping_Parse(block, sizeof block - 1), 3);
  uint8_t guid[16];
  // The bytes 00, 11, 22 up to ff match both the lower- and the upper-case hex GUIDs in the block.
  for (int i = 0; i < 16; ++i) guid[i] = uint8_t(i * 0x11);
  const GamepadMapping* m = GamepadMapping_Find(guid);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Older");  // the newest record of this platform wins
  guid[0] = 1;
  EXPECT_EQ(GamepadMapping_Find(guid), nullptr);
  // The text lists records newest first, ends every line with a comma, writes a missing platform
  // as Windows and Linux in lower case, and reorders the fields so that dpup precedes leftx.
  EXPECT_EQ(GamepadMapping_Text(),
            "00112233445566778899aabbccddeeff,No Platform,platform:Windows,a:b3,\n"
            "00112233445566778899AABBCCDDEEFF,Older,platform:linux,a:b2,\n"
            "00112233445566778899aabbccddeeff,Linux Pad,platform:linux,a:b1,dpup:h0.1,leftx:a0,\n");
}

TEST_F(GamepadMappings, ApplyGivesStandardButtonsThenUnusedRawOnes) {
  const GamepadMapping* m = Line("g,Pad,platform:Linux,a:b1,back:b0,guide:b3,lefttrigger:a2,dpleft:h0.8,leftx:a0,lefty:a1,");
  ASSERT_NE(m, nullptr);
  std::vector<float> buttons, axes;
  // Raw buttons 1, 0, 1, 0, raw axes 0.25, -0.5, 0, 0.75 and one hat at 8; the output holds the 17
  // standard buttons, then each raw button the mapping leaves unused.
  GamepadMapping_Apply(*m, {1.0f, 0.0f, 1.0f, 0.0f}, {0.25f, -0.5f, 0.0f, 0.75f}, {8}, &buttons, &axes);
  ASSERT_EQ(buttons.size(), 17u + 1u);  // raw 0, 1 and 3 are mapped: only 2 is left over
  EXPECT_EQ(buttons[0], 0.0f);   // a: raw 1
  EXPECT_EQ(buttons[6], 0.5f);   // left trigger from an axis at rest: (0 + 1) / 2
  EXPECT_EQ(buttons[8], 1.0f);   // select: the mapping's back, raw 0
  EXPECT_EQ(buttons[14], 1.0f);  // pad left from hat 0's bit 8
  EXPECT_EQ(buttons[16], 0.0f);  // guide: raw 3
  EXPECT_EQ(buttons[17], 1.0f);  // raw 2, unused by the mapping
  // Four standard axes, then raw axes 2 and 3, which no stick field uses.
  ASSERT_EQ(axes.size(), 4u + 2u);
  EXPECT_EQ(axes[0], 0.25f);
  EXPECT_EQ(axes[1], -0.5f);
  EXPECT_EQ(axes[4], 0.0f);   // raw 2: read as a button only, so still free
  EXPECT_EQ(axes[5], 0.75f);
}

// ---- SDL virtual devices ----

std::map<std::string, std::string> MapContents(int32_t id) {
  // Copies a data-structure map into strings, keeping string values and turning the others into
  // their integer value; an id with no map gives an empty result.
  std::map<std::string, std::string> out;
  CDS_Map* m = DsMap_Get(id);
  if (!m) return out;
  m->ForEach([&](const CDS_MapPair* pair) {
    const CDS_MapPair& p = *pair;
    const char* s = RValue_GetString(&p.value);
    out[RValue_GetString(&p.key)] = s ? s : std::to_string(int(p.value.val));
  });
  return out;
}

class SdlGamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    // This SDL hint lets joystick events arrive while the process has no focused window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    system.reset(os::CreateSdlGamepadSystem());
    ASSERT_NE(system, nullptr) << SDL_GetError();
    os::SetGamepadSystem(system.get());
    GamepadMapping_Clear();
    Gamepad_CreateSlots();
    // Drops any events that setup raised, so each test sees only its own.
    DrainEvents();
  }
  void TearDown() override {
    // Teardown runs in reverse of setup: the remaining joysticks are closed and the pads shut down
    // while the system is still installed, and only then is the system uninstalled and destroyed.
    for (SDL_Joystick* j : opened) SDL_JoystickClose(j);
    Gamepads_Shutdown();
    GamepadMapping_Clear();
    os::SetGamepadSystem(nullptr);
    system.reset();
  }
  // The system events the asynchronous queue holds, put back in posting
  // order (the queue delivers the newest first); the queue frees their maps.
  static std::vector<std::map<std::string, std::string>> DrainEvents() {
    // These are static so that the capture-free callback can reach them; for subtype 75 the
    // callback reads the map whose id is left in asyncLoad, which is passed to Async_HandleEvents
    // by pointer, and every other event gives an empty map.
    static std::vector<std::map<std::string, std::string>> taken;
    static int32_t asyncLoad = -1;
    taken.clear();
    Async_HandleEvents([](int32_t subtype) { taken.push_back(MapContents(subtype == 75 ? asyncLoad : -1)); },
                       &asyncLoad);
    std::reverse(taken.begin(), taken.end());
    return std::exchange(taken, {});
  }
  // Attaches a virtual device and opens it, for setting its state.
  SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats, int* deviceIndex) {
    *deviceIndex = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
    // EXPECT rather than ASSERT, since the helper returns a value; callers check the handle
    // themselves.
    EXPECT_GE(*deviceIndex, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(*deviceIndex);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    opened.push_back(j);
    return j;
  }
  void Detach(SDL_Joystick* j, int deviceIndex) {
    // Removed from opened first, so that TearDown does not close it a second time.
    opened.erase(std::remove(opened.begin(), opened.end(), j), opened.end());
    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(deviceIndex);
  }
  std::unique_ptr<os::IGamepadSystem> system;
  std::vector<SDL_Joystick*> opened;
};

TEST_F(SdlGamepads, VirtualControllerFillsSlotZeroAndPostsItsEvents) {
  EXPECT_TRUE(Gamepad_IsSupported());
  EXPECT_EQ(Gamepad_Count(), 12);
  int index = -1;
  // A game controller with 6 axes and 15 buttons takes slot 0; its triggers are read as buttons
  // (button 10 below is the left one), leaving four axes.
  SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0, &index);
  ASSERT_NE(j, nullptr);
  Gamepad_Update();
  auto events = DrainEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_type"], "gamepad discovered");
  EXPECT_EQ(events[0]["pad_index"], "0");
  Gamepad* pad = Gamepad_Slot(0);
  ASSERT_TRUE(pad && pad->connected);
  EXPECT_FALSE(pad->description.empty());
  EXPECT_EQ(pad->ButtonCount(), 16);
  EXPECT_EQ(pad->AxisCount(), 4);

  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 32767);         // pushed down
  // A virtual trigger spans the whole raw range: its middle is half way.
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 256);
  Gamepad_Update();
  EXPECT_TRUE(pad->ButtonDown(Gamepad_ButtonCode(0, gp_face1)));
  EXPECT_TRUE(pad->ButtonPressed(Gamepad_ButtonCode(0, gp_face1)));
  EXPECT_NEAR(pad->AxisValue(Gamepad_AxisCode(0, gp_axislv)), 1.0f, 1e-4);
  // 256 on the raw range -32768 to 32767 sits about 0.504 of the way up, within 0.01 of half.
  EXPECT_NEAR(pad->ButtonValue(10), 0.5f, 1e-2);
  EXPECT_TRUE(pad->ButtonDown(10));  // the default threshold is half way
  pad->axisDeadzone = 0.2f;
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 19661);  // 0.6
  Gamepad_Update();
  // 19661 / 32767 is 0.6, and the 0.2 dead zone rescales it to (0.6 - 0.2) / 0.8 = 0.5.
  EXPECT_NEAR(pad->AxisValue(Gamepad_AxisCode(0, gp_axislh)), 0.5f, 1e-3);

  // Detaching raises a lost event for slot 0 and clears the slot's inputs and description.
  Detach(j, index);
  Gamepad_Update();
  events = DrainEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event_type"], "gamepad lost");
  EXPECT_EQ(events[0]["pad_index"], "0");
  EXPECT_FALSE(pad->connected);
  EXPECT_FALSE(pad->ButtonDown(12));
  EXPECT_EQ(pad->AxisValue(1), 0.0f);
  EXPECT_TRUE(pad->description.empty());
}

TEST_F(SdlGamepads, PlainJoystickTakesAPoolSlotRawOrThroughAMapping) {
  int index = -1;
  // A flight stick is no game controller, so it takes slot 4 rather than slot 0 and reports its
  // raw buttons followed by four hat directions, of which left is the fourth.
  SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 3, 1, &index);
  ASSERT_NE(j, nullptr);
  Gamepad_Update();
  auto events = DrainEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["pad_index"], "4");
  Gamepad* pad = Gamepad_Slot(4);
  ASSERT_TRUE(pad && pad->connected);
  SDL_JoystickSetVirtualButton(j, 2, 1);
  SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_LEFT);
  Gamepad_Update();
  EXPECT_EQ(pad->ButtonCount(), 3 + 4);  // raw buttons, then the hat's four
  EXPECT_TRUE(pad->ButtonDown(2));
  EXPECT_TRUE(pad->ButtonDown(3 + 3));   // hat left
  EXPECT_FALSE(pad->ButtonDown(3 + 0));
  Detach(j, index);
  Gamepad_Update();
  DrainEvents();

  // The same kind of device again, now with a mapping for its GUID.
  char guidText[33];
  // The GUID comes from a live device; the mapping is parsed next, and then the device is attached
  // anew so that its new connection picks the mapping up.
  j = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 3, 1, &index);
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(j), guidText, sizeof guidText);
  const std::string line = std::string(guidText) + ",Stick,platform:Linux,a:b2,dpleft:h0.8,leftx:a1,";
  ASSERT_NE(GamepadMapping_ParseLine(line.c_str(), line.size()), nullptr);
  Detach(j, index);
  j = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 3, 1, &index);
  Gamepad_Update();
  DrainEvents();
  EXPECT_EQ(pad->description, "Stick");
  SDL_JoystickSetVirtualButton(j, 2, 1);
  SDL_JoystickSetVirtualAxis(j, 1, -32768);
  Gamepad_Update();
  // 17 standard buttons, plus raw buttons 0 and 1, which the mapping leaves unused.
  EXPECT_EQ(pad->ButtonCount(), 17 + 2);
  EXPECT_TRUE(pad->ButtonDown(Gamepad_ButtonCode(4, gp_face1)));
  // leftx is raw axis 1, so -32768 reads -1.
  EXPECT_NEAR(pad->AxisValue(Gamepad_AxisCode(4, gp_axislh)), -1.0f, 1e-6);
}

TEST_F(SdlGamepads, TheFirstTwoConnectedPadsRaiseTheLegacyJoystickEvents) {
  std::vector<int32_t> events;
  Gamepad_LegacyJoystickEvents(0, &events);
  EXPECT_TRUE(events.empty());
  int first = -1, second = -1;
  SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0, &first);
  SDL_Joystick* stick = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 8, 0, &second);
  ASSERT_TRUE(pad && stick);
  // The triggers go to the bottom of their raw range; left in mid-range they would read about half
  // way, which the default threshold counts as held.
  for (int a : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
    SDL_JoystickSetVirtualAxis(pad, a, -32768);
  Gamepad_Update();
  Gamepad_LegacyJoystickEvents(0, &events);
  EXPECT_TRUE(events.empty());  // centred, nothing held
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -20000);  // left of the legacy threshold
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 20000);   // down
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 1);
  SDL_JoystickSetVirtualAxis(stick, 0, 9000);  // inside the centre band
  SDL_JoystickSetVirtualAxis(stick, 1, -20000);
  SDL_JoystickSetVirtualButton(stick, 7, 1);
  Gamepad_Update();
  Gamepad_LegacyJoystickEvents(0, &events);
  // One code per held direction or button, in ascending order: left and down plus A and X for the
  // first pad; the second pad's axis 0 lies inside the centre band, leaving only its up axis and
  // button 7.
  EXPECT_EQ(events, (std::vector<int32_t>{16, 19, 21, 23}));
  Gamepad_LegacyJoystickEvents(1, &events);
  EXPECT_EQ(events, (std::vector<int32_t>{33, 43}));
  Gamepad_LegacyJoystickEvents(2, &events);
  EXPECT_TRUE(events.empty());
}

TEST_F(SdlGamepads, TheOldJoystickCallsReadTheSamePads) {
  LegacyJoystick j;
  EXPECT_FALSE(Gamepad_LegacyJoystick(1, &j));
  int first = -1, second = -1;
  SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0, &first);
  SDL_Joystick* stick = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 0, &second);
  ASSERT_TRUE(pad && stick);
  for (int a : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
    SDL_JoystickSetVirtualAxis(pad, a, -32768);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  SDL_JoystickSetVirtualAxis(stick, 0, 32767);
  SDL_JoystickSetVirtualButton(stick, 3, 1);
  Gamepad_Update();

  // Any id but 2 is the first joystick.
  for (int32_t id : {1, 0, 7}) {
    ASSERT_TRUE(Gamepad_LegacyJoystick(id, &j)) << id;
    EXPECT_FALSE(j.name.empty());
    EXPECT_EQ(j.buttons, 1u << 1) << "B is button 2";
    EXPECT_EQ(j.x, 32767);
    EXPECT_EQ(j.y, 0);
    // The pov is in hundredths of a degree, so 22500 is 225 degrees.
    EXPECT_EQ(j.pov, 22500u) << "down and left on the d-pad";
    EXPECT_TRUE(j.hasPov);
    EXPECT_EQ(Gamepad_LegacyDirection(j), 104);
  }
  // Id 2 reads the second pad, the flight stick with 4 buttons and 3 axes; its axis 0 at the top
  // gives x 65535, and with no hat it reports pov 65535.
  ASSERT_TRUE(Gamepad_LegacyJoystick(2, &j));
  EXPECT_EQ(j.buttonCount, 4);
  EXPECT_EQ(j.axisCount, 3);
  EXPECT_EQ(j.buttons, 1u << 3);
  EXPECT_EQ(j.x, 65535);
  EXPECT_EQ(j.pov, 65535u);
  EXPECT_FALSE(j.hasPov);
  EXPECT_EQ(Gamepad_LegacyDirection(j), 102);

  // The direction's keypad codes around the centre band.
  struct Case {
    uint16_t x, y;
    int32_t code;
  } cases[] = {{32767, 32767, 101}, {19999, 32767, 100}, {20000, 20000, 101}, {44001, 44001, 99},
               {0, 0, 103},         {65535, 0, 105},     {0, 65535, 97},      {32767, 50000, 98}};
  // Around the centre, 20000 on both axes still counts as centre while 19999 does not, and 44001
  // is already outside on the high side.
  for (const Case& c : cases) {
    LegacyJoystick at;
    at.x = c.x;
    at.y = c.y;
    EXPECT_EQ(Gamepad_LegacyDirection(at), c.code) << c.x << "," << c.y;
  }
}

}  // namespace
