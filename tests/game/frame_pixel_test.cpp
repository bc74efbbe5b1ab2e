// The frame objects through the real window and OpenGL device: the title
// screen, the wipe over it and the HUD of the room it leads to, in a test
// room and in the game as the build makes it, and a text box of the second
// act. With GG_FRAME_SCREENSHOTS set to a folder the tests save their
// pictures there (the game's title.png, wipe.png, hud.png and text_box.png;
// the test room's test_title.png, test_wipe.png and test_hud.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frame_room.h"
#include "game_texts.h"
#include "window_room.h"
#include "game/code_conventions.h"
#include "game/compiled_game.h"
#include "game/game_ids.h"
#include "gfx/device.h"
#include "gfx/image_decode.h"
#include "input/io.h"
#include "object/instance.h"
#include "os/keys.h"
#include "world/runner/main_loop.h"
#include "world/runner/run_command.h"
#include "world/rooms/room.h"

using namespace game;

namespace {

using window_test::First;
using window_test::Picture;

Picture Shown(const char* name) { return window_test::Shown("GG_FRAME_SCREENSHOTS", name); }

TEST(FramePixels, TheTitleTheWipeAndTheHudAreSeenInTheWindow) {
  // The image of a title room and a room with the player, built as the room
  // tests build theirs.
  std::vector<uint8_t> image;
  int32_t nextRoom = -1;
  {
    GameRoom::Options o = frame_test::FrameRoom(426, "instance 200 150 o_player 900001\n");
    GameRoom built("instance 48 0 o_SYSTEM 900000\ninstance 208 160 o_title 900002\n", o);
    ASSERT_TRUE(built.Started());
    image = built.Image();
    nextRoom = frame_test::NextRoom(built);
  }
  std::unique_ptr<RunnerHarness> h = window_test::Boot(image);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->RunFrames(3), 3);

  // The title: clouds, menu and picture; many colours.
  Picture title = Shown("test_title.png");
  ASSERT_EQ(title.w, 852);
  ASSERT_EQ(title.h, 480);
  std::set<uint32_t> colours(title.words.begin(), title.words.end());
  EXPECT_GT(colours.size(), 4u);

  // Start: the wipe, here in magenta, covers the view from the left.
  // (The key goes straight to the input state: the hidden window has no focus.)
  IO_OnKeyDown('Z', false);
  h->RunFrames(1);
  IO_OnKeyUp('Z');
  CInstance* wipe = First(obj::o_nextroom);
  ASSERT_NE(wipe, nullptr);
  GameRoom::SetVar(wipe, slot::color, 0xFF00FF);
  GameRoom::SetVar(wipe, slot::go_room, nextRoom);
  GameRoom::SetGlobal(gslot::music, -4);
  GameRoom::SetGlobal(gslot::hp, 3);
  GameRoom::SetGlobal(gslot::coins, 42);
  h->RunFrames(20);  // pos 320: the panel's edge at 240, the point to 320
  Picture covering = Shown("test_wipe.png");
  EXPECT_EQ(covering.At(20, 240), 0xFF00FFu);
  EXPECT_EQ(covering.At(400, 20), 0xFF00FFu);
  EXPECT_EQ(covering.At(620, 240), 0xFF00FFu);  // the point, at mid-height
  EXPECT_NE(covering.At(620, 10), 0xFF00FFu);
  EXPECT_NE(covering.At(800, 240), 0xFF00FFu);

  // The next room, uncovered: the HUD shows three of five hearts.
  h->RunFrames(80);
  ASSERT_EQ(Run_RoomIndex, nextRoom);
  ASSERT_EQ(First(obj::o_nextroom), nullptr);
  Picture hud = Shown("test_hud.png");
  // Heart i covers room x 6 + 16 i to 21 + 16 i, y 8 to 19 (twice that on screen).
  const auto heart = [&](int i) { return hud.At(2 * (14 + 16 * i), 2 * 13); };
  const uint32_t background = hud.At(2 * 200, 2 * 30);
  EXPECT_NE(heart(0), background);
  EXPECT_NE(heart(2), background);
  EXPECT_EQ(heart(3), background);
  EXPECT_EQ(heart(4), background);
  EXPECT_EQ(heart(0), heart(1));
  h->EndPass();
}

// Starts the SDL harness on the image; null (with a failure) when SDL video
// does not start.
std::unique_ptr<RunnerHarness> WindowOn(const std::vector<uint8_t>& image) {
  std::unique_ptr<RunnerHarness> h;
  try {
    h = std::make_unique<RunnerHarness>(RunnerHarness::Windowing::SdlShown);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "SDL video could not start: " << e.what();
    return nullptr;
  }
  h->BindDescriptor(CompiledGame_FillDescriptor);
  h->Boot("", image);
  g_Frame.frameLimit = false;
  return h;
}

// A key held for one frame (straight to the input state: the hidden window
// has no focus).
void Press(RunnerHarness& h, int key) {
  IO_OnKeyDown(key, false);
  h.RunFrames(1);
  IO_OnKeyUp(key);
}

// Whether any pixel of the screen rectangle differs between two pictures.
bool Differs(const Picture& a, const Picture& b, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (a.At(x, y) != b.At(x, y)) return true;
  return false;
}

TEST(FramePixels, TheGameShowsItsTitleItsWipeAndTheHudOfTheFirstCave) {
  const std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_GAME_IMAGE);
  ASSERT_FALSE(image.empty()) << GG_GAME_IMAGE;
  std::unique_ptr<RunnerHarness> h = WindowOn(image);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(g_pGpuDevice, nullptr);
  ASSERT_EQ(Run_RoomIndex, room::rm_tst);

  // The disclaimer fades in for 100 steps; Enter wipes to the title, and the
  // wipe has left it 90 steps later.
  h->RunFrames(100);
  Press(*h, os::VK_RETURN);
  h->RunFrames(100);
  ASSERT_EQ(Run_RoomIndex, room::rm_title);
  ASSERT_EQ(First(obj::o_nextroom), nullptr);
  const Picture title = Shown("title.png");
  ASSERT_EQ(title.w, 852);
  ASSERT_EQ(title.h, 480);
  // The picture over the room's black: its sky where the name stands.
  EXPECT_NE(title.At(2 * 150, 2 * 100), 0u);
  // The menu (96 x 48 at room (165, 136)) shows through the picture: moving
  // the choice to "quit" changes it.
  const int menuLeft = 2 * 165, menuTop = 2 * 136, menuRight = 2 * 261, menuBottom = 2 * 184;
  Press(*h, os::VK_DOWN);
  h->RunFrames(1);
  const Picture quit = Shown("title_quit.png");
  EXPECT_TRUE(Differs(title, quit, menuLeft, menuTop, menuRight, menuBottom)) << "the menu is hidden";
  EXPECT_FALSE(Differs(title, quit, 2 * 114, 2 * 41, 2 * 160, 2 * 130)) << "the picture around it stays";

  // Start: the black wipe, 20 steps in, covers the view to room x 240 and
  // its point to 320 at mid-height.
  Press(*h, os::VK_UP);
  h->RunFrames(1);
  Press(*h, 'Z');
  ASSERT_NE(First(obj::o_nextroom), nullptr);
  h->RunFrames(20);
  const Picture covering = Shown("wipe.png");
  EXPECT_EQ(covering.At(2 * 150, 2 * 100), 0u);
  EXPECT_EQ(covering.At(2 * 300, 2 * 120), 0u);  // the point
  EXPECT_EQ(covering.At(2 * 300, 2 * 60), title.At(2 * 300, 2 * 60));  // above the point the sky still shows
  EXPECT_NE(covering.At(2 * 300, 2 * 60), 0u);

  // The cave, uncovered, the player in control: the HUD shows five hearts.
  h->RunFrames(110);
  ASSERT_EQ(Run_RoomIndex, room::rm_beginning);
  ASSERT_EQ(First(obj::o_nextroom), nullptr);
  ASSERT_NE(First(obj::o_hud), nullptr);
  const Picture hud = Shown("hud.png");
  // Heart i covers room x 6 + 16 i to 21 + 16 i, y 8 to 19 (twice that on screen).
  const auto heart = [&](int i) { return hud.At(2 * (14 + 16 * i), 2 * 13); };
  const uint32_t between = hud.At(2 * 200, 2 * 13);
  for (int i = 0; i < 5; ++i) EXPECT_NE(heart(i), between) << "heart " << i;
  EXPECT_EQ(heart(0), heart(4));
  h->EndPass();
}

// The game as built in the window, gone to a room; the hero's thoughts at
// its door, which would open boxes of their own, removed. Null (with the
// test failed) when the room is not reached.
std::unique_ptr<RunnerHarness> GameInRoom(int32_t room) {
  const std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_GAME_IMAGE);
  EXPECT_FALSE(image.empty()) << GG_GAME_IMAGE;
  std::unique_ptr<RunnerHarness> h = image.empty() ? nullptr : WindowOn(image);
  if (h == nullptr) return nullptr;
  h->RunFrames(2);
  Command_RoomGoto(room);
  h->RunFrames(2);
  EXPECT_EQ(Run_RoomIndex, room);
  if (Run_RoomIndex != room) return nullptr;
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (i->object_index == obj::o_message_event) Command_DestroyInstance(i);
  return h;
}

// The last lab's terminal read in the game as built: its first page typed
// out whole in the box, over the room, three lines that end a sentence.
TEST(FramePixels, TheGameShowsALaterTerminalsFirstPageInTheTextBox) {
  std::unique_ptr<RunnerHarness> h = GameInRoom(room::rm_lab3);
  ASSERT_NE(h, nullptr);
  h->RunFrames(60);  // the hero walked in
  Picture room;
  ASSERT_EQ(g_pGpuDevice->GetFrontBufferData(&room.w, &room.h, &room.words), os::kGpuOk);

  // The terminal: the invisible sign at the computer. Read as the sign does.
  CInstance* terminal = nullptr;
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (i->object_index == obj::o_sign && GameRoom::Var(i, slot::PC) == 1) terminal = i;
  ASSERT_NE(terminal, nullptr);
  const std::string text = frame_test::Text(terminal, slot::msg);
  game::InstanceCreate(0, 0, obj::o_textmessage);
  CInstance* box = First(obj::o_textmessage);
  ASSERT_NE(box, nullptr);
  game::AssignString(GameRoom::Slot(box, slot::varmsg), text.c_str());

  // The layout in the next step; a page of L characters is typed in 2 L + 1
  // frames, and then the prompt bobs.
  h->RunFrames(1);
  const std::string page = frame_test::Text(box, slot::text);
  EXPECT_EQ(page, "Grubble finds one more#working computer. A note#from the staff is open.#");
  h->RunFrames(2 * static_cast<int>(page.size()) + 12);
  ASSERT_GT(GameRoom::Var(box, slot::a), static_cast<double>(page.size()));
  const Picture shown = Shown("text_box.png");
  // The box: 232 x 56 at view (97, 28), twice that on screen.
  EXPECT_TRUE(Differs(room, shown, 2 * 97, 2 * 28, 2 * 329, 2 * 84));
  // The text's light strokes on the box's dark panel, on the first line.
  const auto light = [](uint32_t c) { return (c & 0xFF) > 0xC0 && (c >> 8 & 0xFF) > 0xC0 && (c >> 16) > 0xC0; };
  int strokes = 0;
  for (int x = 2 * 105; x < 2 * 300; ++x)
    for (int y = 2 * 36; y < 2 * 48; ++y) strokes += light(shown.At(x, y)) && !light(room.At(x, y));
  EXPECT_GT(strokes, 500);
  h->EndPass();
}

// Every speaker's name stands inside its plate, in the game as built: the
// plate's plain top line (grey1, one row below its border) runs on past the
// name's last stroke, however long the name; a name with a letter beyond
// ASCII shows it.
TEST(FramePixels, EverySpeakersNameStandsInsideItsPlate) {
  const std::vector<std::string> names = game_texts::SpeakerNames();
  for (const char* known : {"Grubble", "Mr. Rodo", "Nirra", "Security Grubble", "Owner McGrubble", "???"})
    EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
  std::unique_ptr<RunnerHarness> h = GameInRoom(room::rm_dream1);
  ASSERT_NE(h, nullptr);
  h->RunFrames(30);
  const Picture room = Shown("name_plate_room.png");

  // A box with a name, its first page shown whole.
  const auto open = [&](const std::string& name, const char* text) {
    game::InstanceCreate(0, 0, obj::o_textmessage);
    CInstance* box = First(obj::o_textmessage);
    game::AssignString(GameRoom::Slot(box, slot::varmsg), text);
    game::AssignString(GameRoom::Slot(box, slot::name), name.c_str());
    h->RunFrames(2);
    GameRoom::SetVar(box, slot::a, 1000);
    h->RunFrames(1);
    return box;
  };
  const uint32_t kLine = 0x433c55, kLetter = 0xf4f0fa;  // grey1 and white of the palette
  // The plate's top line, view row 25 from x 101; the name's strokes, rows
  // 29 to 40 from x 105, where the room shows no such white (the window
  // shows the view twice over).
  const auto check = [&](const Picture& p, const std::string& name) {
    int lineEnd = 2 * 101;
    while (lineEnd < p.w && p.At(lineEnd, 2 * 25) == kLine) ++lineEnd;
    int nameEnd = 0;
    for (int y = 2 * 29; y < 2 * 41; ++y)
      for (int x = 2 * 105; x < p.w; ++x)
        if (p.At(x, y) == kLetter && room.At(x, y) != kLetter) nameEnd = std::max(nameEnd, x + 1);
    EXPECT_GT(lineEnd, 2 * 101 + 100) << name << ": no plate";
    EXPECT_GT(nameEnd, 2 * 105) << name << ": no name";
    EXPECT_LE(nameEnd, lineEnd) << name << ": the name runs past its plate";
    EXPECT_LE(lineEnd, 2 * 426) << name;
  };
  CInstance* box = open("Grubble", "Was that... Nirra?#My fianc\xC3\xA9" "e?##");
  check(Shown("name_plate.png"), "Grubble");
  Command_DestroyInstance(box);
  // The plate of the longest name, and a longer one than any the game has.
  for (const std::string& name : names) {
    box = open(name, "Hello.");
    check(name == "Security Grubble" ? Shown("name_plate_long.png") : Shown("name_plate_each.png"), name);
    Command_DestroyInstance(box);
  }
  box = open("A Name Of Twenty-Six Chars", "Hello.");
  check(Shown("name_plate_each.png"), "a name of 26 characters");
  Command_DestroyInstance(box);
  h->EndPass();
}

}  // namespace
