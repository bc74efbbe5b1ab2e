// The debugger's view of a booted game (the world fixture): the game
// structure's sections in order with the fixture's objects and rooms, the
// room's instances, and an instance's block with its sprite sizes; and, in
// a game with script objects, an object's properties.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "buffers/buffer.h"
#include "core/script_object.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "net/debugger.h"
#include "net/network.h"
#include "object/game_descriptor.h"
#include "object/instance.h"
#include "object/object_base.h"
#include "script/js.h"
#include "support/runner_harness.h"
#include "tests/net/debug_packets.h"
#include "tests/net/loopback.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace {

void Nothing(CInstance*, CInstance*) {}
const std::vector<CompiledFunctionEntry> kTable(32, CompiledFunctionEntry{"code", reinterpret_cast<CompiledEntryPoint>(&Nothing)});

// A fixture image booted with the debugger's server on, and a logged-in
// debugger client with no connection whose requests are answered in place.
class BootedWithDebugger : public ::testing::Test {
 protected:
  void Boot(const char* file) {
    std::vector<uint8_t> image = RunnerHarness::ImageFile(file);
    ASSERT_FALSE(image.empty());
    h.Boot("-remotedebug " + std::to_string(Loopback_FreePort(SOCK_STREAM)), image);
    ASSERT_NE(g_Debug.server, nullptr);
    client.debugger = true;
    client.loginState = kLoginDone;
  }
  void TearDown() override { h.EndPass(); }
  // The reply to a request of the client.
  std::string Ask(uint32_t command, const std::string& body) {
    Buffer_Standard reply(1024, eBuffer_Grow, 1);
    const std::string packet = Request(command, body);
    ProcessDebugPacket(&client, &reply, reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size()));
    return std::string(reinterpret_cast<const char*>(reply.data), size_t(reply.cursor));
  }
  RunnerHarness h;
  kwSocket client{kSocketStream};
};

class DebuggerWorld : public BootedWithDebugger {
 protected:
  void SetUp() override {
    h.BindGame(kTable.data(), int32_t(kTable.size()));
    ASSERT_NO_FATAL_FAILURE(Boot(GG_FIXTURE_DIR "/world.dat"));
    ASSERT_NE(Run_Room, nullptr);
  }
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
  // VER_: 8, then the system the runner runs on (os_linux), as os_type says.
  const size_t version = s.find(Words({0x5645525Fu})) + 4;
  EXPECT_EQ(WordAt(s, version), 8u);
  EXPECT_EQ(WordAt(s, version + 4), 6u);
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

// The graphics state of a break (flag 2): the render-state words start at
// id 1, so a blend mode set the way a game sets it shows at its ids' places.
TEST_F(DebuggerWorld, TheGraphicsStateListsRenderStatesFromIdOne) {
  const uint32_t alphaRef = GR_GetAlphaTestRef();
  GR_Draw_SetBlendMode(1);  // bm_add: source 5, destination 2
  GR_SetAlphaTestRef(77);
  g_Debug.paused = true;
  PacketReader r(Ask(kDbgVMState, Words({2})));
  g_Debug.paused = false;
  GR_Draw_SetBlendMode(0);
  GR_SetAlphaTestRef(alphaRef);
  // Held outside any script: header, paused, memory, 0, no code, no
  // globals, the output text, six table sizes, no instances.
  for (int i = 0; i < 3; ++i) r.U32();
  EXPECT_EQ(r.U32(), 1u);
  r.U32();
  r.U64();
  EXPECT_EQ(r.U64(), ~uint64_t(0));
  EXPECT_EQ(r.U32(), 0u);
  r.Text();
  for (int i = 0; i < 6; ++i) r.U32();
  EXPECT_EQ(r.U32(), 0u);
  ASSERT_EQ(r.U32(), 38u);
  std::vector<uint32_t> states(36);
  for (int id = 1; id <= 35; ++id) states[size_t(id)] = r.U32();
  EXPECT_EQ(states[kRS_SrcBlend], 5u);
  EXPECT_EQ(states[kRS_DestBlend], 2u);
  EXPECT_EQ(states[kRS_AlphaTestRef], 77u);
  EXPECT_EQ(states[kRS_SrcBlendAlpha], 5u);
  EXPECT_EQ(states[kRS_DestBlendAlpha], 2u);
  EXPECT_EQ(r.U32(), g_DrawColour);
  EXPECT_EQ(r.U32(), uint32_t(g_DrawAlpha));
  EXPECT_EQ(r.U32(), g_3DMode ? 1u : 0u);
  EXPECT_EQ(r.U32(), 0u) << "surfaces not asked";
}

namespace {

// A script object's properties read back through command 8, after the
// runner has sent the object's address in a data-structure window.
class DebuggerScriptObjects : public BootedWithDebugger {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Boot(GG_FIXTURE_DIR "/script_objects.dat"));
    ASSERT_TRUE(g_ScriptObjectMode);
  }
  // Command 8 for one address: the answer's found word and its properties as
  // (name, value) pairs in reply order, values as kind:payload text.
  std::vector<std::pair<std::string, std::string>> Properties(uint64_t address, uint32_t* found) {
    const std::string s = Ask(kDbgObjects, Words({1, uint32_t(address), uint32_t(address >> 32)}));
    size_t at = 12;
    auto u32 = [&] {
      const uint32_t v = WordAt(s, at);
      at += 4;
      return v;
    };
    auto u64 = [&] {
      const uint64_t low = u32();
      return low | uint64_t(u32()) << 32;
    };
    std::vector<std::pair<std::string, std::string>> out;
    EXPECT_EQ(u32(), 1u);
    EXPECT_EQ(u64(), address);
    *found = u32();
    if (*found != 1) {
      EXPECT_EQ(at, s.size());
      return out;
    }
    const uint32_t n = u32();
    for (uint32_t i = 0; i < n && at < s.size(); ++i) {
      const uint32_t length = u32();
      if (length == 0 || at + length > s.size()) break;
      std::string name = s.substr(at, length - 1);
      EXPECT_EQ(s[at + length - 1], '\0');
      at += length;
      const uint32_t kind = u32() & 0x0FFFFFFF;
      std::string value = std::to_string(kind) + ":";
      if (kind == VALUE_REAL) {
        const uint64_t bits = u64();
        double d;
        std::memcpy(&d, &bits, 8);
        value += std::to_string(d);
      } else if (kind == VALUE_STRING) {
        const uint32_t l = u32();
        value += s.substr(at, l ? l - 1 : 0);
        at += l;
      } else if (kind == VALUE_OBJECT) {
        value += std::to_string(u64());
      }
      out.emplace_back(std::move(name), std::move(value));
    }
    EXPECT_EQ(out.size(), n);
    EXPECT_EQ(at, s.size()) << "nothing after the properties";
    return out;
  }
};

void Put(KWObjectBase* o, const char* name, RValue v) {
  JS_Put(o, &v, name, true);
  RValue_Release(&v);
}

RValue Text(const char* text) {
  RValue v;
  RValue_SetString(&v, text);
  return v;
}

RValue Object(KWObjectBase* o) {
  RValue v;
  v.kind = VALUE_OBJECT;
  v.flags = 0;
  v.pObj = o;
  return v;
}

TEST_F(DebuggerScriptObjects, CommandEightWalksOwnThenInheritedProperties) {
  KWObjectBase* proto = JS_NewPlainObject();
  Put(proto, "dbg_inherited", RValue_Real(7));
  Put(proto, "dbg_alpha", RValue_Real(-1));  // shadowed by the object's own
  KWObjectBase* inner = JS_NewPlainObject();
  Put(inner, "dbg_depth", RValue_Real(2));
  KWObjectBase* o = JS_NewPlainObject();
  o->prototype = proto;
  Put(o, "dbg_alpha", RValue_Real(3.5));
  Put(o, "dbg_beta", Text("two words"));
  Put(o, "dbg_inner", Object(inner));
  const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(o));
  const uint64_t innerAddress = uint64_t(reinterpret_cast<uintptr_t>(inner));

  // Not sent yet: nothing is read behind the address.
  uint32_t found = 9;
  EXPECT_TRUE(Properties(address, &found).empty());
  EXPECT_EQ(found, 0u);

  auto* list = new CDS_List();
  const RValue held = Object(o);
  list->Add(&held);
  const int32_t id = g_DsLists.NewIndex();
  g_DsLists.entries[id] = list;
  const std::string window = Ask(kDbgDsContainers, Words({1, 0, uint32_t(id), 0}));
  ASSERT_EQ(WordAt(window, 28), 1u) << "one element";
  ASSERT_EQ(WordAt(window, 32), 1u) << "all of it in the window";
  ASSERT_EQ(WordAt(window, 36) & 0x0FFFFFFF, uint32_t(VALUE_OBJECT));

  const auto props = Properties(address, &found);
  EXPECT_EQ(found, 1u);
  std::map<std::string, std::string> byName(props.begin(), props.end());
  EXPECT_EQ(byName.size(), props.size()) << "no name listed twice";
  const std::map<std::string, std::string> expected{
      {"dbg_alpha", "0:3.500000"},
      {"dbg_beta", "1:two words"},
      {"dbg_inner", "6:" + std::to_string(innerAddress)},
      {"dbg_inherited", "0:7.000000"},
  };
  EXPECT_EQ(byName, expected);
  ASSERT_FALSE(props.empty());
  EXPECT_EQ(props.back().first, "dbg_inherited") << "own properties come before inherited ones";

  // The nested object was sent in that answer, so it can be walked too.
  const auto nested = Properties(innerAddress, &found);
  EXPECT_EQ(found, 1u);
  EXPECT_EQ(nested, (std::vector<std::pair<std::string, std::string>>{{"dbg_depth", "0:2.000000"}}));
}

}  // namespace
