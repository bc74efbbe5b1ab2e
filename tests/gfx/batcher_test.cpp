/*
 * Tests the vertex batcher against a recording device whose log lines the tests search with Find,
 * which returns -1 on no match, and Count. The parameterised suite runs each case once per method
 * value (0, 1, 2). It checks that draws wait for GraphicsFlush, that only equal list batches
 * merge, that state changes split batches, and that short batches draw nothing. The ring tests
 * trace lock offsets and the growth of the shared buffer across frames, and the pool tests check
 * buffer sizes and reuse. Batcher state carries from call to call, so the order of allocations,
 * flushes, End_Frame and Start_Frame in each test matters.
 */
#include "gfx_test_util.h"

#include "gfx/texture_native.h"

#include <cstring>
#include <string>

class BatcherTest : public RecordingDeviceTest, public ::testing::WithParamInterface<int> {};

// The draw call each method makes: from a buffer, or from user memory.
static const char* DrawCallOf(int method) {
  return method == kVBMethodMemory ? "DrawPrimitiveUP TriangleList" : "DrawPrimitive TriangleList";
}

TEST_P(BatcherTest, TwoEqualQuadsGoOutInOneDrawCall) {
  GR_Batch_SetMethod(GetParam());
  DrawQuad(0, 0, 32, 32, 0xFFFFFFFF);
  DrawQuad(40, 0, 72, 32, 0xFFFFFFFF);
  EXPECT_EQ(log.Count("Draw"), 0) << "nothing is drawn before the flush";
  GraphicsFlush();
  ASSERT_EQ(log.Count("Draw"), 1) << Dump();
  // The method's draw call must be the first Draw line, so both searches land on the same line.
  EXPECT_EQ(Find(DrawCallOf(GetParam())), Find("Draw"));
  // Two quads of two triangles each merge into a single list, so the draw line carries a count of
  // 4.
  EXPECT_NE(log.lines[Find("Draw")].find(" 4"), std::string::npos) << "4 triangles: " << Dump();
}

TEST_P(BatcherTest, BlendChangeDrawsFirstQuadThenAppliesStateThenSecond) {
  GR_Batch_SetMethod(GetParam());
  DrawQuad(0, 0, 32, 32, 0xFFFFFFFF);
  GR_Draw_SetBlendMode(1);  // bm_add
  DrawQuad(40, 0, 72, 32, 0xFFFFFFFF);
  GraphicsFlush();
  int first = Find("Draw");
  // The blend state is sent between the two draws: it goes out when the first batch closes, not
  // when the blend mode is set.
  int state = Find("SetRenderState DestBlend 2");
  // Searching from first + 1 skips the first draw.
  int second = Find("Draw", first + 1);
  ASSERT_GE(first, 0) << Dump();
  EXPECT_GT(state, first) << Dump();
  EXPECT_GT(second, state) << Dump();
  EXPECT_EQ(log.Count("Draw"), 2);
}

TEST_P(BatcherTest, FansAndStripsAreNeverExtended) {
  GR_Batch_SetMethod(GetParam());
  // Joining two fans or strips would change their shape, so each 4-vertex allocation stays its own
  // draw, two per kind.
  for (int kind : {kPrimTriangleFan, kPrimTriangleStrip, kPrimLineStrip}) {
    // Cleared per kind, so each count covers one kind only.
    log.Clear();
    for (int i = 0; i < 2; ++i) {
      VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kind, g_pWhiteTexture, 16, 4));
      for (int k = 0; k < 4; ++k) v[k] = {float(k), float(k & 1), 0, 0xFFFFFFFF};
    }
    GraphicsFlush();
    EXPECT_EQ(log.Count("Draw"), 2) << "kind " << kind << "\n" << Dump();
  }
}

TEST_P(BatcherTest, TextureOrFormatChangeStartsANewBatch) {
  GR_Batch_SetMethod(GetParam());
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF, nullptr);
  // This batch shares the second quad's null texture but uses 16-byte vertices, so a format change
  // alone must split it off.
  VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 3));
  for (int k = 0; k < 3; ++k) v[k] = {float(k), 0, 0, 0xFFFFFFFF};
  GraphicsFlush();
  EXPECT_EQ(log.Count("Draw"), 3) << Dump();
}

TEST_P(BatcherTest, BatchShorterThanOnePrimitiveDrawsNothing) {
  GR_Batch_SetMethod(GetParam());
  // Two vertices are fewer than one triangle.
  VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 2));
  v[0] = v[1] = {0, 0, 0, 0xFFFFFFFF};
  GraphicsFlush();
  EXPECT_EQ(log.Count("Draw"), 0);
  // The dropped vertices do not leak into the next batch.
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  GraphicsFlush();
  ASSERT_EQ(log.Count("Draw"), 1);
  // The following quad draws 2 triangles, not 2 plus the dropped vertices.
  EXPECT_NE(log.lines[Find("Draw")].find(" 2"), std::string::npos) << Dump();
}

INSTANTIATE_TEST_SUITE_P(AllMethods, BatcherTest, ::testing::Values(0, 1, 2));

using BatcherRingTest = RecordingDeviceTest;

TEST_F(BatcherRingTest, BatchThatDoesNotFitWrapsToTheStartWithDiscard) {
  // 294,912 bytes of ring; 24-byte vertices: 12,288 fit.
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 12000);
  GraphicsFlush();
  log.Clear();
  // The first batch took 12,000 × 24 = 288,000 bytes, and 600 × 24 = 14,400 more would end at
  // 302,400, past 294,912, so the ring starts over at 0 and discards the whole buffer.
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 600);
  EXPECT_GE(Find("Lock 0 294912 discard"), 0) << Dump();
  GraphicsFlush();
  log.Clear();
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 3);
  // The next 3 vertices follow the 14,400 bytes just written, and the lock runs from there to the
  // end: 294,912 − 14,400 = 280,512 bytes, without discarding.
  EXPECT_GE(Find("Lock 14400 280512 nooverwrite"), 0) << Dump();
}

TEST_F(BatcherRingTest, RequestLargerThanTheRingMakesARingTwiceAsLarge) {
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 36, 10000);  // 360,000 bytes
  // 360,000 bytes exceed the 294,912-byte ring, and doubling once to 589,824 holds them.
  EXPECT_GE(Find("CreateVertexBuffer 589824"), 0) << Dump();
  EXPECT_EQ(g_Batch.sharedCapacity, 589824);
  GraphicsFlush();
}

// A frame that goes round the ring gets, from the next frame on, a ring
// holding what it wrote (doubling from the first size), never more than
// 16 times the first size.
TEST_F(BatcherRingTest, FrameThatGoesRoundTheRingGrowsItForTheNextFrame) {
  struct Case {
    int batches;  // of 12,000 vertices of 24 bytes (288,000 bytes) each
    int capacity;
  };
  // One batch (288,000 bytes) fits the first ring. Three (864,000) need two doublings, to
  // 1,179,648. Forty (11,520,000) are capped at 16 × 294,912 = 4,718,592.
  for (const Case& c : {Case{1, 294912}, Case{3, 1179648}, Case{40, 4718592}}) {
    for (int b = 0; b < c.batches; ++b) {
      Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 12000);
      GraphicsFlush();
    }
    // The growth shows at the next frame's first allocation, not in the frame that went round.
    End_Frame(false);
    Start_Frame();
    log.Clear();
    Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 3);
    GraphicsFlush();
    EXPECT_EQ(g_Batch.sharedCapacity, c.capacity) << c.batches;
    if (c.capacity > 294912) {
      EXPECT_GE(Find("CreateVertexBuffer " + std::to_string(c.capacity)), 0) << c.batches << "\n" << Dump();
    }
    // The grown ring stays: a frame that fits it changes nothing.
    End_Frame(false);
    Start_Frame();
    log.Clear();
    Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 3);
    GraphicsFlush();
    EXPECT_EQ(Find("CreateVertexBuffer"), -1) << c.batches << "\n" << Dump();
    // Frees the device's vertex buffers before the next case.
    NativeVertexBuffer_FreeAll();
  }
}

TEST_F(BatcherRingTest, FlushWithNothingPendingStillSendsStates) {
  // A pending state with no vertices still reaches the device on the flush.
  GR_SetAlphaTestRef(40);
  GraphicsFlush();
  EXPECT_GE(Find("SetRenderState AlphaRef 40"), 0) << Dump();
  EXPECT_EQ(log.Count("Draw"), 0);
}

TEST_F(BatcherRingTest, ReturnedVerticesAreNotDrawn) {
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, 9);
  GR_Batch_ReturnVerts(3);
  GraphicsFlush();
  // 9 vertices less the 3 returned leave 6, which is two triangles from offset 0.
  EXPECT_GE(Find("DrawPrimitive TriangleList 0 2"), 0) << Dump();
}

using BatcherPoolTest = RecordingDeviceTest;

TEST_F(BatcherPoolTest, LargeRequestGetsABufferOfExactlyThatSize) {
  GR_Batch_SetMethod(kVBMethodPool);
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 20000);
  // 20,000 × 16 = 320,000 bytes, created at exactly that size, not rounded up.
  EXPECT_GE(Find("CreateVertexBuffer 320000"), 0) << Dump();
  GraphicsFlush();
}

TEST_F(BatcherPoolTest, BufferRestsForFourFramesAfterUse) {
  GR_Batch_SetMethod(kVBMethodPool);
  // Frame F uses a buffer; frames F+1 .. F+4 must make or take others, F+5 may reuse it.
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 3);
  // The buffer and frame of this allocation are kept to compare against in later frames.
  NativeVertexBuffer* used = g_Batch.current;
  uint64_t usedFrame = g_Batch.frame;
  End_Frame(false);
  while (g_Batch.frame < usedFrame + 5) {
    Start_Frame();
    Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 3);
    EXPECT_NE(g_Batch.current, used) << "frame " << g_Batch.frame;
    End_Frame(false);
  }
  Start_Frame();
  Graphics_AllocVerts(kPrimTriangleList, nullptr, 16, 3);
  EXPECT_EQ(g_Batch.current, used);
}

TEST_F(BatcherPoolTest, SwitchingMethodFlushesAndRejectsUnknownMethods) {
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  // 7 is no method: the call still flushes the pending quad, and the ring is the method
  // afterwards.
  GR_Batch_SetMethod(7);
  EXPECT_EQ(log.Count("Draw"), 1);
  EXPECT_EQ(GR_Batch_GetMethod(), kVBMethodRing);
}

TEST_F(BatcherRingTest, UnknownFormatsAndKindsDrawNothingAndHugeRequestsAreRefused) {
  void* p = Graphics_AllocVerts(kPrimTriangleList, nullptr, (1 << 24) + 3, 3);  // no such vertex format
  ASSERT_NE(p, nullptr);
  // Kind 9 is no primitive kind, yet memory is still handed out and must be writable.
  p = Graphics_AllocVerts(9, nullptr, 16, 3);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0, 3 * sizeof(VertexPC));
  testing::internal::CaptureStdout();
  // 36 × 100,000,000 bytes is far more than a batch can hold: the call returns null and prints the
  // error.
  EXPECT_EQ(Graphics_AllocVerts(kPrimTriangleList, nullptr, 36, 100000000), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR!!! :: "), std::string::npos) << out;
  EXPECT_NE(out.find("Graphics_AllocVerts: 100000000 vertices are more than one batch can hold"), std::string::npos)
      << out;
  GraphicsFlush();
  // Neither the unknown format, the unknown kind nor the refused request produced a draw.
  EXPECT_EQ(log.Count("Draw"), 0) << Dump();
}
