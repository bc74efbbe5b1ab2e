// Gamepads plugged in and pulled out while a game runs: SDL's virtual
// controllers stand in for the hardware, and each change reaches the game's
// object as a system event (other, 75) with its map as async_load.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"
#include "ds/ds_containers.h"
#include "object/builtin_variables.h"
#include "object/game_descriptor.h"
#include "os/gamepad.h"
#include "support/async_load_text.h"
#include "support/content_image.h"
#include "support/runner_harness.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/runner/pingback.h"

namespace {

const char* const kContent = R"(header
  name "Pads"
  format 16
  last_instance_id 100010
variable_counts 0 1 0
variable hp -1 0
object o_pads
  event 7 75 0
room rm_pads
  size 64 64
  instance 0 0 o_pads 100001
code gml_Object_o_pads_Other_75 0 0 asm
  push.i 5
  conv.i.v
  pop.v.v self.hp
)";

std::vector<AsyncLoadText> g_seen;

// The object's system event, written natively: it keeps what async_load held.
void SystemEvent(CInstance*, CInstance*) { g_seen.push_back(AsyncLoad_Text()); }
const CompiledFunctionEntry kTable[] = {
    {"gml_Object_o_pads_Other_75", reinterpret_cast<CompiledEntryPoint>(&SystemEvent)},
};

TEST(GamepadRunner, PluggingAPadInAndOutReachesTheObjectsSystemEvent) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  std::unique_ptr<os::IGamepadSystem> pads(os::CreateSdlGamepadSystem());
  ASSERT_NE(pads, nullptr) << SDL_GetError();
  os::SetGamepadSystem(pads.get());
  RunnerHarness h;
  h.BindGame(kTable, 1);
  h.Boot("-headless", ContentImage_FromText(kContent));
  g_Frame.frameLimit = false;
  ASSERT_NE(Run_Room, nullptr);
  h.RunFrames(1);
  g_seen.clear();

  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.vendor_id = 0x1234;
  desc.product_id = 0x5678;
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  h.RunFrames(2);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0]["event_type"], "gamepad discovered");
  const std::string slot = g_seen[0]["pad_index"];
  EXPECT_EQ(slot, "0");
  // The usage report names the pad by its vendor and product.
  const PingbackFacts facts = Pingback_Gather();
  ASSERT_FALSE(facts.pads.empty());
  EXPECT_TRUE(facts.pads[0].connected);
  EXPECT_EQ(facts.pads[0].first, 0x1234);
  EXPECT_EQ(facts.pads[0].second, 0x5678);

  g_seen.clear();
  SDL_JoystickDetachVirtual(device);
  h.RunFrames(2);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0]["event_type"], "gamepad lost");
  EXPECT_EQ(g_seen[0]["pad_index"], slot);
  EXPECT_EQ(g_RunnerVars.asyncLoad, -1) << "the queue freed the map after the event";
  h.EndPass();
  os::SetGamepadSystem(nullptr);
}

}  // namespace
