// The debugger's request-reply commands answered into a client's reply
// buffer: data-structure windows and edits, value encodings, arrays only by
// addresses sent before, instances, the game and break states, surfaces
// without a device, and requests cut short.
#include <cstring>

#include "buffers/buffer.h"
#include "core/value.h"
#include "ds/ds_containers.h"
#include "net/debugger.h"
#include "object/instance.h"
#include "object/vm.h"
#include "tests/net/debug_packets.h"
#include "tests/net/net_fixture.h"

namespace {

// A value as text: kind, then its payload.
struct Reader : PacketReader {
  using PacketReader::PacketReader;
  std::string Val() {
    const uint32_t kind = U32();
    switch (kind & 0x0FFFFFFF) {
      case 0: case 13: return std::to_string(kind) + ":" + std::to_string(F64());
      case 1: return "1:" + Text();
      case 2: case 3: case 6: return std::to_string(kind) + "@" + std::to_string(U64());
      case 7: return "7:" + std::to_string(int32_t(U32()));
      case 10: return "10:" + std::to_string(int64_t(U64()));
      default: return std::to_string(kind);
    }
  }
};

template <typename T>
int32_t Make(DsTable<T>& table, T* container) {
  const int32_t id = table.NewIndex();
  table.entries[id] = container;
  return id;
}

}  // namespace

class DebuggerBlocksTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    client.debugger = true;
    client.loginState = kLoginDone;
    g_DebuggerWorldHooks = DebuggerWorldHooks{};
  }
  void TearDown() override {
    Debug_Shutdown();
    DS_FreeAll();
    NetTest::TearDown();
  }
  // The reply to a request, after its header (checked here).
  Reader Ask(uint32_t command, const std::string& body) {
    Buffer_Standard reply(1024, eBuffer_Grow, 1);
    const std::string packet = Request(command, body);
    ProcessDebugPacket(&client, &reply, reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size()));
    Reader r(std::string(reinterpret_cast<const char*>(reply.data), size_t(reply.cursor)));
    EXPECT_EQ(r.U32(), kDebugMagic);
    EXPECT_EQ(r.U32(), uint32_t(reply.cursor)) << "the size word counts the whole reply";
    EXPECT_EQ(r.U32(), command);
    return r;
  }
  kwSocket client{kSocketStream};
};

TEST_F(DebuggerBlocksTest, ContainerWindowsFollowTheirLimits) {
  auto* list = new CDS_List();
  for (int32_t i = 0; i < 120; ++i) {
    const RValue v = RValue_Real(i);
    list->Add(&v);
  }
  const int32_t listId = Make(g_DsLists, list);
  auto* stack = new CDS_Stack();
  for (double d : {1.0, 2.0, 3.0}) {
    const RValue v = RValue_Real(d);
    stack->Push(&v);
  }
  const int32_t stackId = Make(g_DsStacks, stack);
  const int32_t small = Make(g_DsGrids, new CDS_Grid(20, 20));
  const int32_t wide = Make(g_DsGrids, new CDS_Grid(21, 20));

  struct Case {
    uint32_t kind;
    int32_t index, first;
    uint32_t count, window;  // for grids: width, columns
    const char* firstValue;
  } cases[] = {
      {0, listId, 100, 120, 20, "0:100.000000"},
      {0, listId, 130, 120, 0, nullptr},
      {0, listId, -1, 120, 0, nullptr},
      {2, stackId, 0, 3, 3, "0:3.000000"},  // the top first
      {2, stackId, 2, 3, 1, "0:1.000000"},
      {5, small, -1, 20, 20, "0:0.000000"},
      {5, wide, -1, 21, 0, nullptr},
      {5, small, 19, 20, 1, "0:0.000000"},
      {5, small, 20, 20, 0, nullptr},
  };
  for (const Case& c : cases) {
    Reader r = Ask(kDbgDsContainers, Words({1, c.kind, uint32_t(c.index), uint32_t(c.first)}));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), c.kind);
    EXPECT_EQ(r.U32(), uint32_t(c.index));
    EXPECT_EQ(r.U32(), uint32_t(c.first < 0 ? 0 : c.first));
    EXPECT_EQ(r.U32(), c.count) << c.kind << " from " << c.first;
    if (c.kind == 5) {
      EXPECT_EQ(r.U32(), 20u) << "height";
    }
    const uint32_t window = r.U32();
    EXPECT_EQ(window, c.window) << c.kind << " from " << c.first;
    const uint32_t values = c.kind == 5 ? window * 20 : window;
    for (uint32_t i = 0; i < values; ++i) {
      const std::string v = r.Val();
      if (i == 0 && c.firstValue) {
        EXPECT_EQ(v, c.firstValue);
      }
    }
    EXPECT_TRUE(r.End()) << c.kind << " from " << c.first;
  }
  // Missing containers: the index past the table, and an unknown kind.
  Reader missing = Ask(kDbgDsContainers, Words({2, 3, 7, 0, 9, 0, 0}));
  EXPECT_EQ(missing.U32(), 2u);
  missing.U32(), missing.U32(), missing.U32();
  EXPECT_EQ(missing.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(missing.U32(), 9u);
  missing.U32(), missing.U32();
  EXPECT_TRUE(missing.End()) << "a kind above 5 writes nothing more";
}

TEST_F(DebuggerBlocksTest, ValuesKeepTheirKindsAndEditsReplaceElements) {
  auto* list = new CDS_List();
  RValue items[5];
  items[0] = RValue_Int64(-5);
  RValue_SetUndefined(&items[1]);
  RValue_SetString(&items[2], "text");
  items[3] = RValue_Int32(42);
  items[4] = RValue_Bool(true);
  for (RValue& v : items) list->Add(&v);
  RValue_Release(&items[2]);
  const int32_t id = Make(g_DsLists, list);
  Reader r = Ask(kDbgDsContainers, Words({1, 0, uint32_t(id), 0}));
  r.U32(), r.U32(), r.U32(), r.U32(), r.U32(), r.U32();
  EXPECT_EQ(r.Val(), "10:-5");
  EXPECT_EQ(r.Val(), "5") << "an undefined value is its kind word alone";
  EXPECT_EQ(r.Val(), "1:text");
  EXPECT_EQ(r.Val(), "7:42");
  EXPECT_EQ(r.Val(), "13:1.000000");
  EXPECT_TRUE(r.End());

  // Edits: a string into the list, a number into a queue; the queue's
  // length is one past its last element.
  auto* queue = new CDS_Queue();
  const RValue one = RValue_Real(1);
  queue->Enqueue(&one);
  const int32_t q = Make(g_DsQueues, queue);
  const std::string text = Words({4}) + std::string("new\0", 4);
  uint64_t bits;
  const double nine = 9;
  std::memcpy(&bits, &nine, 8);
  struct Edit {
    std::string body;
    uint32_t replaced;
  } edits[] = {
      {Words({0, uint32_t(id), 1, 0, 1}) + text, 1},
      {Words({3, uint32_t(q), 0, 0, 0, uint32_t(bits), uint32_t(bits >> 32)}), 1},
      {Words({3, uint32_t(q), 1, 0, 0, uint32_t(bits), uint32_t(bits >> 32)}), 0},
      {Words({0, uint32_t(id), 99, 0, 0, uint32_t(bits), uint32_t(bits >> 32)}), 0},
      {Words({6, uint32_t(id), 0, 0, 0, uint32_t(bits), uint32_t(bits >> 32)}), 0},
      // A text longer than the request holds changes nothing.
      {Words({0, uint32_t(id), 0, 0, 1, 1000}) + "abc", 0},
  };
  for (const Edit& e : edits) {
    Reader a = Ask(kDbgEditDs, e.body);
    EXPECT_EQ(a.U32(), e.replaced);
    EXPECT_TRUE(a.End());
  }
  EXPECT_STREQ(RValue_GetString(list->GetItem(1)), "new");
  EXPECT_EQ(list->GetItem(0)->kind, uint32_t(VALUE_INT64));
  EXPECT_DOUBLE_EQ(queue->Head()->val, 9);
}

TEST_F(DebuggerBlocksTest, ArraysAreReadOnlyByAnAddressSentBefore) {
  // A list holding an array of 11 rows and one of 10.
  auto* list = new CDS_List();
  RValue arrays[2];
  for (int32_t k = 0; k < 2; ++k) {
    RValue_SetUndefined(&arrays[k]);
    const int32_t rows = k == 0 ? 11 : 10;
    for (int32_t row = 0; row < rows; ++row) {
      const RValue v = RValue_Real(row);
      Array_SetElement(&arrays[k], &v, row * ARRAY_ROW_STRIDE);
    }
    list->Add(&arrays[k]);
  }
  const int32_t id = Make(g_DsLists, list);
  const uint64_t eleven = uint64_t(reinterpret_cast<uintptr_t>(list->GetItem(0)->pRefArray));
  const uint64_t ten = uint64_t(reinterpret_cast<uintptr_t>(list->GetItem(1)->pRefArray));
  auto ask = [&](uint64_t address, int32_t first) {
    Reader r = Ask(kDbgArrays, Words({1, uint32_t(address), uint32_t(address >> 32), uint32_t(first)}));
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U64(), address);
    std::vector<uint32_t> head{r.U32(), r.U32(), r.U32()};
    for (uint32_t i = 0; i < head[2]; ++i) {
      const uint32_t n = r.U32();
      for (uint32_t k = 0; k < n; ++k) r.Val();
    }
    EXPECT_TRUE(r.End());
    return head;  // rows, first, window
  };
  // Never sent: nothing is read behind the address.
  EXPECT_EQ(ask(eleven, -1), (std::vector<uint32_t>{0, 0, 0}));
  Ask(kDbgDsContainers, Words({1, 0, uint32_t(id), 0}));
  EXPECT_EQ(ask(eleven, -1), (std::vector<uint32_t>{11, 0, 0}));
  EXPECT_EQ(ask(ten, -1), (std::vector<uint32_t>{10, 0, 10}));
  EXPECT_EQ(ask(eleven, 8), (std::vector<uint32_t>{11, 8, 3}));
  EXPECT_EQ(ask(eleven, 11), (std::vector<uint32_t>{11, 11, 0}));
  // The array stays readable after the game dropped it: the debugger's
  // reference keeps it until its addresses are forgotten.
  list->Clear();
  for (RValue& a : arrays) RValue_Release(&a);
  EXPECT_EQ(ask(ten, 0), (std::vector<uint32_t>{10, 0, 10}));
  // Objects too: only a live object the runner sent.
  int32_t local = 0;
  const uint64_t stackAddress = uint64_t(reinterpret_cast<uintptr_t>(&local));
  Reader o = Ask(kDbgObjects, Words({2, 0, 0, uint32_t(stackAddress), uint32_t(stackAddress >> 32)}));
  EXPECT_EQ(o.U32(), 2u);
  EXPECT_EQ(o.U64(), 0u);
  EXPECT_EQ(o.U32(), 0u);
  EXPECT_EQ(o.U64(), stackAddress);
  EXPECT_EQ(o.U32(), 0u);
  EXPECT_TRUE(o.End());
}

TEST_F(DebuggerBlocksTest, InstancesStatesAndSurfaces) {
  auto* in = new CInstance(12.5f, -3, 100777, 0, false);
  in->image_xscale = 2;
  InstanceIdMap_Add(in);
  Reader r = Ask(kDbgInstances, Words({3, 100777, 5, 0xFFFFFFFFu}));
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 100777u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 100777u);
  EXPECT_EQ(r.U32(), 0u) << "object_index";
  EXPECT_FLOAT_EQ(r.F32(), 12.5f);
  EXPECT_FLOAT_EQ(r.F32(), -3);
  // To the sprite sizes: 9 more reals, sprite, alpha, angle, blend, index,
  // number, speed, xscale, yscale, 12 alarms, path (7), xstart, ystart,
  // persistent, depth, visible, mask, solid, the box.
  for (int32_t i = 0; i < 9 + 9; ++i) r.U32();
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "alarm " << i;
  for (int32_t i = 0; i < 7 + 2 + 5 + 4; ++i) r.U32();
  for (int32_t i = 0; i < 4 + 18; ++i) EXPECT_EQ(r.U32(), 0u) << "no sprite, no body: " << i;
  for (int32_t i = 0; i < 5; ++i) r.U32();  // the time line
  EXPECT_EQ(r.U32(), 0u) << "no variables";
  EXPECT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.U32(), 0u) << "negative ids are never found";
  EXPECT_TRUE(r.End());
  InstanceIdMap_Remove(100777);
  delete in;

  // Running, flags 0: not paused, no globals, six table sizes (slots ever
  // handed out), no instances.
  Make(g_DsGrids, new CDS_Grid(1, 1));
  Reader running = Ask(kDbgVMState, Words({0}));
  EXPECT_EQ(running.U32(), 0u);
  EXPECT_EQ(running.U32(), 0u);
  for (int32_t expected : {g_DsLists.count, g_DsStacks.count, g_DsMaps.count, g_DsQueues.count,
                           g_DsPriorities.count, g_DsGrids.count})
    EXPECT_EQ(running.U32(), uint32_t(expected));
  EXPECT_EQ(running.U32(), 0u);
  EXPECT_TRUE(running.End());

  // Held with no interpreter call: all 64 bits set, then the globals on.
  g_Debug.paused = true;
  Debug_BufferOutput("line\n");
  g_Debug.pendingMessage = "boom";
  g_Debug.hasPendingMessage = true;
  Reader held = Ask(kDbgVMState, Words({0}));
  EXPECT_EQ(held.U32(), 1u);
  held.U32();
  EXPECT_EQ(held.U64(), 0u);
  EXPECT_EQ(held.U64(), ~uint64_t(0));
  EXPECT_EQ(held.U32(), 0u) << "globals";
  EXPECT_EQ(held.Text(), "line\n");
  for (int32_t i = 0; i < 6; ++i) held.U32();
  EXPECT_EQ(held.U32(), 0u) << "instances";
  EXPECT_EQ(held.U32(), 0u) << "graphics";
  EXPECT_EQ(held.U32(), 0u) << "surfaces";
  EXPECT_EQ(held.Text(), "boom");
  EXPECT_TRUE(held.End());
  EXPECT_FALSE(g_Debug.hasPendingMessage) << "the message goes with its first break state";

  // Pixels need the graphics device: none here.
  Reader pixels = Ask(kDbgSurfaces, Words({2, 0, 0, 3, 1}));
  EXPECT_EQ(pixels.U32(), 2u);
  EXPECT_EQ(pixels.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(pixels.U32(), 0xFFFFFFFFu);
  EXPECT_TRUE(pixels.End());
}

TEST_F(DebuggerBlocksTest, RequestsCutShortAnswerOnlyWhatCame) {
  struct Case {
    uint32_t command;
    std::string body;
    uint32_t count;
  } cases[] = {
      {kDbgInstances, Words({1000000, 5}), 1},
      {kDbgArrays, Words({0xFFFFFFFFu, 1, 2}), 0},
      {kDbgDsContainers, Words({7, 0, 0}), 0},
      {kDbgSurfaces, Words({3, 1, 1}), 1},
      // A watch whose code runs past the request.
      {kDbgWatches, Words({2, 1, 2}) + "a" + Words({1000}), 1},
  };
  for (const Case& c : cases) {
    Reader r = Ask(c.command, c.body);
    EXPECT_EQ(r.U32(), c.count) << c.command;
  }
  // The watch answered "Unable to evaluate".
  Reader w = Ask(kDbgWatches, Words({1, 1, 2}) + std::string("a\0", 2) + Words({8, 0x40000000u}));
  EXPECT_EQ(w.U32(), 1u);
  EXPECT_EQ(w.U32(), 1u);
  EXPECT_EQ(w.Val(), "1:Unable to evaluate");
  EXPECT_EQ(console.text.find("ERROR"), std::string::npos) << console.text;
}
