// Recording the frame side to a file and playing it back; the virtual
// buttons' per-step hit test.
#include "files/ini_file.h"
#include "input/io.h"
#include "input/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> f(kRecordedFrameSize);
  IO_EncodeFrame(g_InputState, f.data());
  return f;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (std::filesystem::temp_directory_path() / ("gg_record_" + std::to_string(getpid()) + ".bin")).string();
  }
  void TearDown() override {
    IO_End();
    IO_SetRecordingRequest(false, false, nullptr);
    IO_Init();
    IO_End();
    std::remove(path.c_str());
  }
  // Steps of varied input, recorded; returns each step's frame.
  std::vector<std::vector<uint8_t>> Record(int steps) {
    IO_SetRecordingRequest(true, false, path.c_str());
    IO_Init();
    std::vector<std::vector<uint8_t>> frames;
    // Input arriving after each step, for the next one.
    for (int n = 0; n < steps; ++n) {
      IO_Update();
      frames.push_back(Frame());
      if (n % 3 == 0) IO_OnKeyDown('A' + n, false);
      if (n % 3 == 2) IO_OnKeyUp('A' + n - 2);
      if (n == 0) IO_OnChar(0x263A);
      IO_OnMouseMove(10 * (n + 1), -(n + 1));
      if (n == 2) IO_OnMouseDown(2, 0, 0);
    }
    IO_End();
    return frames;
  }
  std::string path;
};

TEST_F(Recording, NStepsGiveNFramesThatReplayStepByStep) {
  const int kSteps = 7;
  const auto frames = Record(kSteps);
  EXPECT_EQ(std::filesystem::file_size(path), kSteps * kRecordedFrameSize);
  // The bytes are the fields in order, little-endian: keyboard_lastchar
  // first, then the string, keyboard_lastkey at 2052, the mouse at the end.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  const uint8_t* second = file.data() + kRecordedFrameSize;
  EXPECT_EQ(second[0] | second[1] << 8, 0x263A);
  EXPECT_EQ(second[2] | second[3] << 8, 0x263A);
  EXPECT_EQ(second[2052], 'A');
  EXPECT_EQ(second[2060 + 'A'], 1);
  EXPECT_EQ(second[3026], 10);
  EXPECT_EQ(second[3030], 0xFF);  // y = -1

  IO_SetRecordingRequest(false, true, path.c_str());
  IO_Init();
  for (int n = 0; n < kSteps; ++n) {
    IO_OnKeyDown('Z', false);  // live input is not read during playback
    IO_Update();
    EXPECT_EQ(Frame(), frames[size_t(n)]) << "step " << n;
    EXPECT_FALSE(IO_KeyDown('Z'));
  }
  // After the last frame the state stays, less the one-step marks.
  const bool heldA = IO_KeyDown('A' + 6);
  IO_Update();
  EXPECT_EQ(IO_KeyDown('A' + 6), heldA);
  EXPECT_FALSE(IO_KeyPressed('A' + 6));
}

TEST_F(Recording, ACutFrameFillsItsWholeFieldsAndEndsPlayback) {
  const auto frames = Record(4);
  ASSERT_NE(frames[2], frames[3]);
  // Cut the fourth frame inside key down (offset 2060 .. 2315).
  std::filesystem::resize_file(path, 3 * kRecordedFrameSize + 2100);
  IO_SetRecordingRequest(false, true, path.c_str());
  IO_Init();
  for (int n = 0; n < 4; ++n) IO_Update();
  // The cut frame: the fields up to keyboard_key are read, key down is not.
  const auto frozen = Frame();
  EXPECT_TRUE(std::equal(frozen.begin(), frozen.begin() + 2060, frames[3].begin()));
  EXPECT_TRUE(std::equal(frozen.begin() + 2060, frozen.begin() + 2316, frames[2].begin() + 2060));
  EXPECT_FALSE(std::equal(frames[2].begin() + 2060, frames[2].begin() + 2316, frames[3].begin() + 2060));
  IO_Update();
  IO_Update();
  EXPECT_EQ(Frame(), frozen);

  // A file that cannot be opened gives no input at all.
  IO_End();
  IO_SetRecordingRequest(false, true, (path + ".missing").c_str());
  IO_Init();
  IO_OnKeyDown('Q', false);
  IO_Update();
  EXPECT_FALSE(IO_KeyDown('Q'));
}

TEST(RecordedFrames, DecodingStopsAtTheFirstFieldNotWhollyPresent) {
  InputState state = {};
  std::vector<uint8_t> bytes(kRecordedFrameSize, 0xAB);
  EXPECT_EQ(IO_DecodeFrame(bytes.data(), bytes.size(), &state), kRecordedFrameFields);
  EXPECT_EQ(state.keyboardString[1024], 0);  // kept terminated whatever the file says
  EXPECT_EQ(state.mouseY, int32_t(0xABABABAB));
  struct Case {
    size_t size;
    int fields;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {2051, 1}, {2052, 2}, {3029, 15}, {3030, 16}, {3033, 16}};
  for (const Case& c : cases) {
    InputState s = {};
    EXPECT_EQ(IO_DecodeFrame(bytes.data(), c.size, &s), c.fields) << c.size;
  }
}

// ---- virtual buttons ----

class VirtualButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_SetRecordingRequest(false, false, nullptr);
    IO_Init();
  }
  void TearDown() override { IO_End(); }
  int Add(int x, int y, int w, int h, uint32_t key, uint32_t mouse = 0) {
    const int slot = IO_FindFreeVirtualKey();
    VirtualButton& b = g_VirtualButtons[slot];
    b.flags = kVirtualButtonInUse;
    b.left = x;
    b.top = y;
    b.right = x + w;
    b.bottom = y + h;
    b.width = w;
    b.height = h;
    b.key = key;
    b.mouseButton = mouse;
    return slot;
  }
  // One step as the main loop runs it: pointers copied, then the update.
  void Step() {
    IO_CopyPointerEvents();
    IO_Update();
  }
  struct Marks {
    bool pressed, down, released;
    bool operator==(const Marks& o) const { return pressed == o.pressed && down == o.down && released == o.released; }
  };
  static Marks Key(int k) { return {IO_KeyPressed(k), IO_KeyDown(k), IO_KeyReleased(k)}; }
};

TEST_F(VirtualButtons, APressInsideGivesPressedThenDownThenReleased) {
  Add(10, 10, 20, 20, 37);
  Add(25, 25, 20, 20, 0, 2);  // overlaps the first, acts as the right button
  IO_OnMouseMove(26, 26);
  IO_OnMouseDown(1, 26, 26);
  Step();
  EXPECT_TRUE((Key(37) == Marks{true, false, false}));
  EXPECT_TRUE(IO_ButtonPressed(2, 0));
  Step();
  EXPECT_TRUE((Key(37) == Marks{false, true, false}));
  EXPECT_TRUE(IO_ButtonDown(2, 0));
  IO_OnMouseUp(1, 26, 26);
  Step();
  EXPECT_TRUE((Key(37) == Marks{false, false, true}));
  EXPECT_TRUE(IO_ButtonReleased(2, 0));
  Step();
  EXPECT_TRUE((Key(37) == Marks{false, false, false}));
}

TEST_F(VirtualButtons, SlidingInCountsAsANewPressAndEdgesAreExclusive) {
  Add(10, 10, 20, 20, 'K');
  IO_OnMouseDown(1, 30, 15);  // the right edge is outside
  Step();
  EXPECT_FALSE(IO_KeyDown('K') || IO_KeyPressed('K'));
  IO_OnMouseMove(29, 15);
  IO_OnMouseDown(1, 29, 15);
  Step();
  EXPECT_TRUE(IO_KeyPressed('K'));
  // A room change frees the buttons.
  IO_ClearVirtualKeys();
  Step();
  EXPECT_FALSE(IO_KeyDown('K') || IO_KeyPressed('K') || IO_KeyReleased('K'));
}

TEST_F(VirtualButtons, SlotsFrom32OnNeverRegisterAHit) {
  for (int i = 0; i < 32; ++i) Add(1000, 1000, 1, 1, 'A');
  const int slot = Add(0, 0, 50, 50, 'B');
  EXPECT_EQ(slot, 32);
  IO_OnMouseDown(1, 5, 5);
  Step();
  EXPECT_FALSE(IO_KeyPressed('B'));
}

TEST_F(VirtualButtons, TheConfigurationPlacesItsButtonsAgainAtEachStart) {
  g_IO_FindConstant = [](const char* name, double* v) {
    const std::string n(name);
    if (n == "vk_left") *v = 37 + 0x100;  // only the low byte is the key
    else if (n == "mb_right") *v = 2;
    else return false;
    return true;
  };
  IniFile ini;
  ini.LoadFromString(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=5\nTEXTURE=pad.png\n"
      "[IO_BUTTON_0]\nX=1\nY=2\nW=10\nH=20\nU=3\nV=4\nKEY=VK_LEFT\n"
      "[IO_BUTTON_1]\nKEY=Q\n"
      "[IO_BUTTON_2]\nKEY=MB_LEFT\nBUTTON=MB_RIGHT\n"
      "[IO_BUTTON_3]\nKEY=VK_NOSUCH\nBUTTON=3\n");
  ini.Parse();
  IO_ReadVirtualButtonsConfig(&ini);
  IO_Init();
  const VirtualButton& b0 = g_VirtualButtons[0];
  EXPECT_EQ(b0.flags, kVirtualButtonInUse);
  EXPECT_EQ(b0.right, 11);
  EXPECT_EQ(b0.bottom, 22);
  EXPECT_EQ(b0.u, 3);
  EXPECT_EQ(b0.key, 37u);
  EXPECT_EQ(g_VirtualButtons[1].key, uint32_t('Q'));
  EXPECT_EQ(g_VirtualButtons[2].key, 0u);
  EXPECT_EQ(g_VirtualButtons[2].mouseButton, 2u);
  EXPECT_EQ(g_VirtualButtons[3].key, 0u);
  EXPECT_EQ(g_VirtualButtons[3].mouseButton, 0u);
  EXPECT_EQ(g_VirtualButtons[4].flags, kVirtualButtonInUse);  // a section that is missing: all zero
  EXPECT_EQ(g_VirtualButtons[5].flags, 0);
  IO_ReadVirtualButtonsConfig(nullptr);
  g_IO_FindConstant = nullptr;
}

}  // namespace
