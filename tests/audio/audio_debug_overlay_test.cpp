// The audio debug overlays drawn by the end of the frame on the OpenGL
// device (a hidden window; Mesa's software renderer without a display): the
// sources' overlay that audio_debug turns on and the sync-group overlay of
// audio_sync_group_debug, read back pixel by pixel.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "image_builder/content_model.h"
#include "os/window.h"
#include "support/gl_window.h"
#include "tests/audio/audio_test_setup.h"
#include "tests/audio/mix_peak.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

constexpr int kW = 640, kH = 240;
constexpr uint32_t kGrey = 0xFF808080, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AudioOverlay : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    ws_ = gl_test::SharedWindowSystem();
    if (!ws_) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(ws_);
    ASSERT_NE(gl_test::SharedWindow(kW, kH), nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(gl_test::SharedWindow(kW, kH), kW, kH, 0));
    GR_SetTextureInterpolation(false);
    AudioTest_Begin();
    AudioDebug_Install();
    DebugOverlayFlags = 0;
    tone_ = content::MakeToneWav(480, 1, 48000);
    Audio_Load({{true, "snd_tone", 101, "tone.wav", 1.0f, 0, 0}});
    Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
  }
  void TearDown() override {
    DebugOverlayFlags = 0;
    g_DebugOverlayHooks = {};
    if (ws_) {
      AudioTest_End();
      GR_D3D_Shutdown();
      os::SetWindowSystem(nullptr);
    }
    BuiltinsTest::TearDown();
  }
  // One frame of grey, ended as the runner ends it, read back.
  void Frame() {
    Start_Frame();
    GR_Draw_Clear(kGrey);
    End_Frame(false);
    px_.assign(size_t(kW) * kH, 0);
    ASSERT_EQ(g_pGpuDevice->ReadPixels(nullptr, 0, 0, kW, kH, px_.data()), os::kGpuOk);
  }
  uint32_t At(int x, int y) const { return px_[size_t(y) * kW + size_t(x)] | 0xFF000000u; }
  int Count(int x0, int y0, int x1, int y1, uint32_t colour) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == colour;
    return n;
  }
  bool AllGrey() const { return Count(0, 0, kW, kH, kGrey) == kW * kH; }

  os::IWindowSystem* ws_ = nullptr;
  std::vector<uint8_t> tone_;
  std::vector<uint32_t> px_;
};

TEST_F(AudioOverlay, AudioDebugShowsEachPlayingSourceWithItsBuffer) {
  const int line = int(DebugOverlay_LineHeight());
  const int titleWidth = DebugOverlay_TextWidth("Audio Debug!");
  ASSERT_GT(line, 8);
  Frame();
  EXPECT_TRUE(AllGrey()) << "no overlay while its flag is clear";

  DebugOverlayFlags = DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_PANEL;
  Call("audio_debug", {Num(1)});
  EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_AUDIO) << "the whole word is overwritten";
  Frame();
  // The title in white inside its line, outlined in black one pixel off.
  EXPECT_GT(Count(10, 100, 10 + titleWidth, 100 + line, kWhite), 40);
  EXPECT_GT(Count(9, 99, 11 + titleWidth, 101 + line, kBlack), 40);
  EXPECT_EQ(Count(0, 0, kW, 98, kGrey), kW * 98) << "nothing above the overlay's top";
  const int sources = 100 + 2 * line;
  EXPECT_EQ(Count(0, sources - 1, kW, kH, kGrey), kW * (kH - sources + 1)) << "no source plays";

  // A playing source: its line of figures, then the box of its buffer with a
  // bar at the play position, 12000 of 48000 frames in: a quarter across.
  const int32_t voice = Audio_PlaySound(0, 0, true);
  ASSERT_GT(voice, kAudioVoiceIdBase);
  MixPeak(12000);
  Frame();
  const int narrow = DebugOverlay_TextWidth("MMM"), middle = DebugOverlay_TextWidth("MMMMM"),
            wide = DebugOverlay_TextWidth("MMMMMMMM");
  const int box = 10 + 4 * narrow + middle + wide + narrow + wide;
  EXPECT_GT(Count(10, sources, box, sources + line, kWhite), 100) << "the source's figures";
  EXPECT_EQ(At(box + 95, sources + line / 2), 0xFF404040u) << "the buffer's box";
  EXPECT_EQ(At(box + 101, sources + line / 2), kGrey) << "100 pixels wide";
  EXPECT_EQ(Count(box, sources, box + 100, sources + line, 0xFFFF0000), 2 * line) << "one bar";
  EXPECT_EQ(At(box + 25, sources + line / 2), 0xFFFF0000u);
  EXPECT_GT(Count(box, sources, box + 100, sources + line, kWhite), 20) << "the buffer's name";

  Audio_StopSound(voice);
  Audio_TickSeconds(1.0 / 60);
  Audio_TickSeconds(1.0 / 60);
  Audio_TickSeconds(1.0 / 60);
  Frame();
  EXPECT_EQ(Count(0, sources - 1, kW, kH, kGrey), kW * (kH - sources + 1)) << "a stopped source has no line";
  EXPECT_GT(Count(10, 100, 10 + titleWidth, 100 + line, kWhite), 40);

  Call("audio_debug", {Num(0)});
  EXPECT_EQ(DebugOverlayFlags, 0u);
  Frame();
  EXPECT_TRUE(AllGrey());
}

TEST_F(AudioOverlay, SyncGroupDebugShowsTheGroupsQueueAndTracks) {
  const std::vector<uint8_t> ogg = ReadAll(GG_OGG_DIR "/sync_a.ogg");
  ASSERT_FALSE(ogg.empty());
  Audio_Load({{true, "mus_a", 102, "a.ogg", 1.0f, 0, 0}, {true, "mus_quiet", 102, "q.ogg", 0.0f, 0, 0}});
  Audio_WAVs({{ogg.data(), uint32_t(ogg.size())}}, 0);
  const int line = int(DebugOverlay_LineHeight());

  // An index that names no group: the count line alone.
  Call("audio_sync_group_debug", {Num(3)});
  EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_AUDIO_SYNC);
  Frame();
  const int countWidth = DebugOverlay_TextWidth("Audio Sync Count 0");
  EXPECT_GT(Count(10, 100, 10 + countWidth, 100 + line, kWhite), 40);
  EXPECT_EQ(Count(0, 100 + line + 1, kW, kH, kGrey), kW * (kH - 100 - line - 1));

  const int32_t g = Audio_CreateSyncGroup(true);
  ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
  ASSERT_EQ(Audio_PlayInSyncGroup(g, 1), 1);
  Audio_StartSyncGroup(g);
  Audio_TickSeconds(0);
  MixPeak(1600);
  Call("audio_sync_group_debug", {Num(g)});
  Frame();
  // Two queued blocks: two white boxes 105 pixels apart (their bottom row
  // lies below the text), the first with the play mark in blue.
  const int queue = 100 + 2 * line, bottom = queue + line - 1;
  EXPECT_EQ(Count(10, bottom, 110, bottom + 1, kWhite), 99);
  EXPECT_EQ(Count(10, bottom, 110, bottom + 1, 0xFF0000FF), 1) << "the play mark";
  EXPECT_EQ(At(112, bottom), kGrey) << "the gap after the first box";
  EXPECT_EQ(Count(115, bottom, 215, bottom + 1, kWhite), 100);
  EXPECT_EQ(At(225, bottom), kGrey) << "only two blocks are queued";
  EXPECT_GT(Count(10, queue, 110, bottom, kBlack), 40) << "the queue's text over the box";
  // The tracks' lines in the text colours (given red in the low byte): green
  // for the audible one, red for the silent one.
  const int tracks = queue + 2 * line;
  EXPECT_GT(Count(10, tracks, kW, tracks + line, 0xFF00FF00), 40);
  EXPECT_EQ(Count(10, tracks, kW, tracks + line, 0xFFFF0000), 0);
  EXPECT_GT(Count(10, tracks + line, kW, tracks + 2 * line, 0xFFFF0000), 40);
  EXPECT_EQ(Count(0, tracks + 2 * line + 1, kW, kH, kGrey), kW * (kH - tracks - 2 * line - 1)) << "two tracks";

  Audio_PauseSyncGroup(g);
  Audio_TickSeconds(0);
  MixPeak(1600);
  Frame();
  EXPECT_GT(Count(10, tracks, kW, tracks + 2 * line, 0xFF0000FF), 80) << "both lines blue while paused";
  EXPECT_EQ(Count(10, tracks, kW, tracks + 2 * line, 0xFF00FF00), 0);

  Call("audio_sync_group_debug", {Num(-1)});
  EXPECT_EQ(DebugOverlayFlags, 0u);
  Frame();
  EXPECT_TRUE(AllGrey());
}

}  // namespace
