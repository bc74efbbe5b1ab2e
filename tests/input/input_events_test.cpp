// Keyboard and mouse events of a step, traced on a fixture whose events are
// recording functions.
#include "support/runner_harness.h"

#include "object/game_descriptor.h"
#include "object/instance.h"
#include "os/keys.h"
#include "world/runner/main_loop.h"
#include "world/runner/run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// kCodes must equal the number of kLabels entries: each index N becomes one Record<N> and one
// table entry named kLabels[N], so a new label needs kCodes raised with it.
constexpr int kCodes = 23;
const char* const kLabels[kCodes] = {
    "kb0", "kb1", "kb13", "press0", "press1", "press13", "rel0", "rel1", "rel13", "local_left", "local_none",
    "local_left_press", "local_left_release", "global_press", "global_release", "global_left", "global_left_press",
    "global_left_release", "enter", "leave", "wheel_up", "wheel_down", "keys_create"};

// Each recorder appends its label in call order; Step clears it before the frame and filters it
// afterwards.
std::vector<std::string> g_trace;
// Called only from Record<1>, the "kb1" recorder, so a test can act from inside that event;
// TearDown sets it back to null so a hook cannot fire in a later test.
void (*g_onKeyboardAny)(CInstance* self) = nullptr;

template <int N>
void Record(CInstance* self, CInstance*) {
  // N is a template argument, so the index is fixed per recorder and the check on N == 1 is
  // decided at compile time; the second instance argument is ignored.
  g_trace.push_back(kLabels[N]);
  if (N == 1 && g_onKeyboardAny) g_onKeyboardAny(self);
}

template <int... N>
std::vector<CompiledFunctionEntry> MakeTable(std::integer_sequence<int, N...>) {
  // The pack expansion yields one entry per index, pairing each label with its recorder cast to
  // the entry-point type.
  return {CompiledFunctionEntry{kLabels[N], reinterpret_cast<CompiledEntryPoint>(&Record<N>)}...};
}
// Built during static initialisation from the indices 0 through 22.
const std::vector<CompiledFunctionEntry> kTable = MakeTable(std::make_integer_sequence<int, kCodes>());

using Trace = std::vector<std::string>;

class InputEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/input.dat");
    // An empty image stops the test here, before anything is booted.
    ASSERT_FALSE(image_.empty());
    // The recording table is bound before Boot loads the image.
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("", image_);
    // The mouse stays where an earlier test of the program left it: each
    // test starts with it in the corner, away from the instance.
    h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(0, 0));
    // One frame consumes the corner move; clearing the trace afterwards drops that frame's events,
    // so each test's first Step sees only its own.
    h.RunFrames(1);
    g_trace.clear();
  }
  void TearDown() override { g_onKeyboardAny = nullptr; }
  // The events of one step, without the mouse-less ones that run every step.
  Trace Step(bool keepMouse = false) {
    g_trace.clear();
    h.RunFrames(1);
    Trace out;
    for (const std::string& s : g_trace) {
      // With keepMouse false, local_none, enter and leave are dropped; EnterAndLeaveFollowTheMouse
      // passes true to count them.
      if (!keepMouse && (s == "local_none" || s == "enter" || s == "leave")) continue;
      out.push_back(s);
    }
    return out;
  }
  std::vector<uint8_t> image_;
  RunnerHarness h;
};

TEST_F(InputEvents, NoKeyRaisesTheThreeNoneEvents) {
  // With nothing held, pressed or released, only the three "0" events fire.
  EXPECT_EQ(Step(), (Trace{"kb0", "press0", "rel0"}));
}

TEST_F(InputEvents, HeldEnterRaisesItsEventsAndTheAnyEvents) {
  h.Post(os::WM_KEYDOWN, os::VK_RETURN);
  // First step after the key goes down: Enter's held and pressed events come first, then the
  // any-key ones; nothing was released, so rel0.
  EXPECT_EQ(Step(), (Trace{"kb13", "press13", "kb1", "press1", "rel0"}));
  // Pressed lasts one step, so the second step falls back to press0 while both held events stay.
  EXPECT_EQ(Step(), (Trace{"kb13", "kb1", "press0", "rel0"}));
  h.Post(os::WM_KEYUP, os::VK_RETURN);
  // After key up, Enter's and the any-key release fire; with nothing held, kb0 replaces the held
  // events.
  EXPECT_EQ(Step(), (Trace{"rel13", "kb0", "press0", "rel1"}));
}

TEST_F(InputEvents, TapBetweenStepsRaisesAllThreeInOneStep) {
  h.Post(os::WM_KEYDOWN, os::VK_RETURN);
  h.Post(os::WM_KEYUP, os::VK_RETURN);
  // Down and up both arrive before one step, so held, pressed and released all fire in that step.
  EXPECT_EQ(Step(), (Trace{"kb13", "press13", "rel13", "kb1", "press1", "rel1"}));
}

TEST_F(InputEvents, InstanceMadeByAKeyEventMissesTheRestOfThatDispatch) {
  g_onKeyboardAny = [](CInstance*) {
    // The hook clears itself, so only the first kb1 creates an instance.
    g_onKeyboardAny = nullptr;
    Command_CreateInstance(0, 50, 50);  // another obj_keys
  };
  h.Post(os::WM_KEYDOWN, 'A');
  Trace first = Step();
  // The new instance's create event runs right after kb1; it gets its own press1 and rel0, which
  // appear twice, but no kb1 because that dispatch was already under way.
  EXPECT_EQ(first, (Trace{"kb1", "keys_create", "press1", "press1", "rel0", "rel0"}));
}

TEST_F(InputEvents, LeftClickOverTheInstance) {
  // The move comes before the button, so the press is tested at (40, 30).
  h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(40, 30));
  h.Post(os::WM_LBUTTONDOWN, 0, os::MakeLParam(40, 30));
  // Keyboard events come first, then the held mouse events, local before global, then the pressed
  // ones.
  EXPECT_EQ(Step(), (Trace{"kb0", "press0", "rel0", "local_left", "global_left", "local_left_press",
                           "global_press", "global_left_press"}));
  h.Post(os::WM_LBUTTONUP, 0, os::MakeLParam(40, 30));
  // On release no held mouse events fire; the local release comes before the two global ones.
  EXPECT_EQ(Step(), (Trace{"kb0", "press0", "rel0", "local_left_release", "global_release",
                           "global_left_release"}));
}

TEST_F(InputEvents, ClickAwayFromTheInstanceRaisesOnlyTheGlobalEvents) {
  h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(5, 5));
  h.Post(os::WM_LBUTTONDOWN, 0, os::MakeLParam(5, 5));
  // At (5, 5) no local event fires, only the global held and pressed ones.
  EXPECT_EQ(Step(), (Trace{"kb0", "press0", "rel0", "global_left", "global_press", "global_left_press"}));
}

TEST_F(InputEvents, EnterAndLeaveFollowTheMouse) {
  h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(40, 30));
  Trace t = Step(true);
  // Enter fires once on arrival and not again on the next step while the mouse stays put.
  EXPECT_EQ(std::count(t.begin(), t.end(), "enter"), 1);
  t = Step(true);
  EXPECT_EQ(std::count(t.begin(), t.end(), "enter"), 0);
  h.Post(os::WM_MOUSEMOVE, 0, os::MakeLParam(0, 0));
  t = Step(true);
  EXPECT_EQ(std::count(t.begin(), t.end(), "leave"), 1);
  t = Step(true);
  EXPECT_EQ(std::count(t.begin(), t.end(), "leave"), 0);
}

TEST_F(InputEvents, WheelUpThenDownInOneStep) {
  // The wheel delta sits in the high 16 bits of wParam; -120 is first narrowed to 16 bits so the
  // shift does not carry a sign-extended value.
  h.Post(os::WM_MOUSEWHEEL, uint64_t(120) << 16, 0);
  h.Post(os::WM_MOUSEWHEEL, uint64_t(uint16_t(-120)) << 16, 0);
  Trace t = Step();
  // Guards the indexing below; the two wheel events must be the last two in the trace.
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[t.size() - 2], "wheel_up");
  EXPECT_EQ(t[t.size() - 1], "wheel_down");
}

}  // namespace
