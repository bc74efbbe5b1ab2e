// What the game tests through the real window share: booting a built image
// in a hidden SDL window with the real OpenGL device, the picture the window
// shows (saved as a PNG when the named environment variable gives a folder),
// and the live instances of the running room.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/compiled_game.h"
#include "gfx/device.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "game/game_room.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"

namespace window_test {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> words;
  // The pixel as 0xRRGGBB.
  uint32_t At(int x, int y) const { return words[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF; }
};

// The window's front buffer.
inline Picture Shown(const char* folderVariable, const char* name) {
  Picture p;
  EXPECT_EQ(g_pGpuDevice->GetFrontBufferData(&p.w, &p.h, &p.words), os::kGpuOk);
  if (const char* folder = std::getenv(folderVariable))
    RunnerHarness::WritePicture(std::string(folder) + "/" + name, p.words, p.w, p.h);
  return p;
}

// The first live instance of exactly that object in the running room.
inline CInstance* First(int32_t object) {
  for (CInstance* i = Run_Room->active.head; i; i = i->next)
    if (i->object_index == object && GameRoom::Live(i)) return i;
  return nullptr;
}

// The image booted with the compiled game in a hidden window, frames
// unlimited; null (with the test failed) when SDL video or the device does
// not start.
inline std::unique_ptr<RunnerHarness> Boot(const std::vector<uint8_t>& image) {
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
  if (g_pGpuDevice == nullptr) {
    ADD_FAILURE() << "no graphics device";
    return nullptr;
  }
  return h;
}

}  // namespace window_test
