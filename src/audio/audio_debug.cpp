// The audio debug overlay: one line for each source of the sound library
// that plays, and behind it a box for each buffer in its queue.
#include <mutex>

#include "audio/audio_ogg.h"
#include "audio/audio_system.h"
#include "audio/kwal.h"
#include "gfx/debug_overlay.h"

namespace {

constexpr float kTop = 100, kLeft = 10;
constexpr float kBoxStep = 105, kBoxWidth = 100;
constexpr uint32_t kOutline = 0xFF000000, kText = 0xFFFFFFFF;
constexpr uint32_t kBox = 0xFF404040, kBar = 0xFFFF0000;

// Frame count is the byte size divided by the frame size, the product of ChannelsFromFormat and
// BytesFromFormat; for example 2 × 2 = 4 bytes per frame turns 4096 bytes into 1024 frames. A zero
// frame size gives 0 frames, which keeps the play bar below from dividing by zero.
int32_t BufferFrames(const ALbuffer& b) {
  const int32_t frame = ChannelsFromFormat(b.format) * BytesFromFormat(b.format);
  return frame > 0 ? b.size / frame : 0;
}

}  // namespace

void Audio_DrawDebug() {
  ALCcontext* context = alcGetCurrentContext();
  const float line = DebugOverlay_LineHeight();
  float y = kTop;
  DebugOverlay_PrintOutlined(kLeft, y, kOutline, kText, "Audio Debug!");
  y += line;
  DebugOverlay_PrintOutlined(kLeft, y, kOutline, kText, "Active Sources");
  y += line;
  // The two heading lines are drawn even without a current context; with none there is no source
  // list to walk.
  if (!context) return;
  // Column widths are measured from runs of "M" in the overlay font, so the columns follow
  // whatever font the overlay uses.
  const float narrow = float(DebugOverlay_TextWidth("MMM")), middle = float(DebugOverlay_TextWidth("MMMMM")),
              wide = float(DebugOverlay_TextWidth("MMMMMMMM"));
  // The context's recursive lock is held for the whole walk of the source list and every queue, so
  // the walk sees them as any code that takes this lock leaves them.
  std::lock_guard<std::recursive_mutex> hold(context->lock);
  for (const ALsource* s = context->sourceHead; s; s = s->next) {
    if (s->state != AL_PLAYING) continue;
    const ALbuffer* current = s->currentBuffer;
    float x = kLeft;
    DebugOverlay_PrintOutlined(x, y, kOutline, kText, "%u", s->name);
    x += narrow;
    DebugOverlay_PrintOutlined(x, y, kOutline, kText, "%d", current ? int32_t(current->name) : -1);
    x += narrow;
    DebugOverlay_PrintOutlined(x, y, kOutline, kText, "%d", s->buffersProcessed);
    x += narrow;
    DebugOverlay_PrintOutlined(x, y, kOutline, kText, "%d", s->buffersQueued);
    x += narrow;
    // Gain is shown as 16.16 fixed point: a gain of 0.5 prints as 32768.
    DebugOverlay_PrintOutlined(x, y, kOutline, kText, "%d", int32_t(s->gain * 65536.0f));
    x += middle;
    DebugOverlay_PrintOutlined(x, y, kOutline, kText, "%-10s", current ? current->displayName.c_str() : "none");
    x += wide + narrow;
    DebugOverlay_PrintOutlined(x, y, kOutline, kText, "%08x", s->playPosition);
    x += wide;
    // A source playing one buffer of its own has that buffer for its queue.
    const ALbuffer* first = s->queueHead ? s->queueHead : current;
    // With a queue the loop follows queueNext; with a lone current buffer it stops after one box.
    // Each box moves x right by kBoxStep.
    for (const ALbuffer* b = first; b; b = s->queueHead ? b->queueNext : nullptr, x += kBoxStep) {
      DebugOverlay_FillRect(x, y, kBoxWidth, line, kBox);
      DebugOverlay_PrintOutlined(x + 2, y, kOutline, kText, "%s", b->displayName.c_str());
      const int32_t frames = BufferFrames(*b);
      // The red bar sits at playPosition's share of the buffer's frames across the box; position
      // 512 of 1024 frames puts it at x + 50. Only the current buffer gets one.
      if (b == current && frames > 0)
        DebugOverlay_FillRect(x + float(s->playPosition) * kBoxWidth / float(frames), y, 2, line, kBar);
    }
    y += line;
  }
}

void AudioDebug_Install() {
  // The plain hook draws the source lines; the sync hook draws the Ogg player's own overlay.
  g_DebugOverlayHooks.audio = Audio_DrawDebug;
  g_DebugOverlayHooks.audioSync = [] { g_OggAudio.DrawDebug(); };
}
