// The debugger's view of a booted game (the world fixture): the game
// structure's sections in order with the fixture's objects and rooms, the
// room's instances, and an instance's block with its sprite sizes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ds/buffer.h"
#include "net/debugger.h"
#include "net/network.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "gfx/sprite.h"
#include "support/runner_harness.h"
#include "tests/net/debug_packets.h"
#include "tests/net/loopback.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace {

void Nothing(CInstance*, CInstance*) {}
const std::vector<CompiledFunctionEntry> kTable(32, CompiledFunctionEntry{"code", reinterpret_cast<CompiledEntryPoint>(&Nothing)});

class DebuggerWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/world.dat");
    ASSERT_FALSE(image.empty());
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    h.Boot("-remotedebug " + std::to_string(Loopback_FreePort(SOCK_STREAM)), image);
    ASSERT_NE(Run_Room, nullptr);
    ASSERT_NE(g_Debug.server, nullptr);
    client.debugger = true;
    client.loginState = kLoginDone;
  }
  void TearDown() override { h.EndPass(); }
  // The reply to a request of a client with no connection.
  std::string Ask(uint32_t command, const std::string& body) {
    Buffer_Standard reply(1024, eBuffer_Grow, 1);
    const std::string packet = Request(command, body);
    ProcessDebugPacket(&client, &reply, reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size()));
    return std::string(reinterpret_cast<const char*>(reply.data), size_t(reply.cursor));
  }
  RunnerHarness h;
  kwSocket client{kSocketStream};
};

}  // namespace

TEST_F(DebuggerWorld, TheStructureCarriesItsSectionsInOrder) {
  const std::string s = Ask(kDbgGameStructure, "");
  EXPECT_EQ(WordAt(s, 0), kDebugMagic);
  EXPECT_EQ(WordAt(s, 4), s.size());
  EXPECT_EQ(WordAt(s, 8), 2u);
  size_t last = 0;
  for (uint32_t tag : {0x5645525Fu, 0x434F4445u, 0x4F424A5Fu, 0x53435254u, 0x46554E43u, 0x43434F44u, 0x544D4C4Eu}) {
    const size_t at = s.find(Words({tag}), last);
    ASSERT_NE(at, std::string::npos) << std::hex << tag;
    EXPECT_GT(at, last == 0 ? 0 : last);
    last = at;
  }
  // OBJ_: the fixture's object count and the first object's name.
  const size_t objects = s.find(Words({0x4F424A5Fu})) + 4;
  EXPECT_EQ(WordAt(s, objects), uint32_t(Object_Count()));
  const char* first = Object_Name(0);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(s.find(std::string(first) + '\0', objects), std::string::npos);
  // CCOD: the room count follows the tag.
  const size_t rooms = s.find(Words({0x43434F44u})) + 4;
  EXPECT_EQ(WordAt(s, rooms), uint32_t(Room_Number()));
}

TEST_F(DebuggerWorld, RoomInstancesAndAnInstanceBlock) {
  const std::string state = Ask(kDbgVMState, Words({1}));
  // Running: paused 0, globals 0, six table sizes, then the instances.
  EXPECT_EQ(WordAt(state, 12), 0u);
  const size_t count = 12 + 4 + 4 + 24;
  EXPECT_EQ(WordAt(state, count), uint32_t(Run_Room->active.count));
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < WordAt(state, count); ++i) ids.push_back(WordAt(state, count + 4 + 8 * i));
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], uint32_t(Run_Room->active.head->id));
  EXPECT_EQ(state.size(), count + 4 + 8 * ids.size());

  CInstance* in = Run_Room->active.head;
  const std::string block = Ask(kDbgInstances, Words({1, uint32_t(in->id)}));
  EXPECT_EQ(WordAt(block, 16), uint32_t(in->id));
  EXPECT_EQ(WordAt(block, 20), 1u);
  EXPECT_EQ(WordAt(block, 24), uint32_t(in->id));
  EXPECT_EQ(WordAt(block, 28), uint32_t(in->object_index));
  // Field 53 (the sprite's width times image_xscale) sits after 52 words.
  float width;
  const uint32_t bits = WordAt(block, 24 + 52 * 4);
  std::memcpy(&width, &bits, 4);
  const CSprite* sprite = Sprite_Data(in->sprite_index);
  EXPECT_FLOAT_EQ(width, sprite ? float(sprite->width) * in->image_xscale : 0.0f);
}
