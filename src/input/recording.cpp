/*
 * Records the frame side of input to a file on every step, or replays it from one, as a fixed run
 * of little-endian bytes per frame. Encoder and decoder share one field order through
 * ForEachField, so the byte layout is defined in one place. IO_SetRecordingRequest picks the mode
 * and file name, IO_OpenRecordingFile opens the file in that mode, and then each IO_RecordFrame or
 * IO_PlaybackFrame call moves one frame. A short read ends playback until the file is opened
 * again.
 */
#include "input/recording.h"

#include "core/console.h"

#include <cstdio>
#include <string>

namespace {

// Never both true: IO_SetRecordingRequest clears recording whenever playback is asked for.
bool g_recording = false;
bool g_playback = false;
std::string g_fileName;
std::FILE* g_file = nullptr;
// Set by the first short or empty read. While it is set, IO_PlaybackFrame does nothing and the
// frame side keeps its last decoded values. Only IO_OpenRecordingFile clears it.
bool g_playbackEnded = false;

// Calls f(bytes, element size, element count) for each recorded field in
// frame order.
template <typename State, typename F>
void ForEachField(State& s, F f) {
  // The 17 calls, at their element sizes, add up to kRecordedFrameSize: 2 + 2050 + 8 + 768 + 80 +
  // 90 + 20 + 8 + 8 = 3034 bytes. Changing an order or a size here changes the file format for
  // both encoding and decoding.
  f(&s.keyboardLastChar, 2, 1);
  f(s.keyboardString, 2, size_t(kMaxKeyboardString + 1));
  f(&s.keyboardLastKey, 4, 1);
  f(&s.keyboardKey, 4, 1);
  f(s.keyDown, 1, size_t(kKeyCodes));
  f(s.keyReleased, 1, size_t(kKeyCodes));
  f(s.keyPressed, 1, size_t(kKeyCodes));
  f(s.mouseLastButton, 4, size_t(kInputDevices));
  f(s.mouseButton, 4, size_t(kInputDevices));
  f(s.buttonDown, 1, size_t(kInputDevices * 3));
  f(s.buttonReleased, 1, size_t(kInputDevices * 3));
  f(s.buttonPressed, 1, size_t(kInputDevices * 3));
  f(s.wheelUp, 1, size_t(kInputDevices));
  f(s.wheelDown, 1, size_t(kInputDevices));
  f(&s.cursorX, 4, 2);  // cursorX, cursorY
  f(&s.mouseX, 4, 1);
  f(&s.mouseY, 4, 1);
}

// The single two-element call at cursorX depends on cursorY following it directly.
static_assert(offsetof(InputState, cursorY) == offsetof(InputState, cursorX) + 4, "the cursor is one field");

}  // namespace

// Each element is written low byte first, so a uint16 of 0x1234 becomes 0x34, 0x12 on any host.
// out needs room for the kRecordedFrameSize bytes that the fields fill.
void IO_EncodeFrame(const InputState& state, uint8_t out[kRecordedFrameSize]) {
  size_t at = 0;
  ForEachField(state, [&](const void* data, size_t elem, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < count; ++i) {
      uint32_t v = 0;
      if (elem == 1) v = p[i];
      if (elem == 2) v = reinterpret_cast<const uint16_t*>(p)[i];
      if (elem == 4) v = reinterpret_cast<const uint32_t*>(p)[i];
      for (size_t b = 0; b < elem; ++b) out[at++] = uint8_t(v >> (8 * b));
    }
  });
}

int IO_DecodeFrame(const uint8_t* data, size_t size, InputState* state) {
  size_t at = 0;
  int decoded = 0;
  bool stopped = false;
  ForEachField(*state, [&](void* dest, size_t elem, size_t count) {
    // A field is decoded only when all of its bytes lie within size. Once one falls short, every
    // later field is skipped, so a cut frame fills only a prefix of the fields. For example, size
    // 2060 decodes the first four fields (2 + 2050 + 4 + 4) and returns 4.
    if (stopped || at > size || size - at < elem * count) {
      stopped = true;
      return;
    }
    uint8_t* p = static_cast<uint8_t*>(dest);
    for (size_t i = 0; i < count; ++i) {
      uint32_t v = 0;
      for (size_t b = 0; b < elem; ++b) v |= uint32_t(data[at++]) << (8 * b);
      if (elem == 1) p[i] = uint8_t(v);
      if (elem == 2) reinterpret_cast<uint16_t*>(p)[i] = uint16_t(v);
      if (elem == 4) reinterpret_cast<uint32_t*>(p)[i] = v;
    }
    ++decoded;
  });
  // Whatever the file held, the typed string stays terminated.
  state->keyboardString[kMaxKeyboardString] = 0;
  return decoded;
}

// A null name becomes empty, and IO_OpenRecordingFile treats an empty name as no file.
void IO_SetRecordingRequest(bool record, bool playback, const char* fileName) {
  g_playback = playback;
  g_recording = record && !playback;
  g_fileName = fileName ? fileName : "";
}

bool IO_IsRecording() { return g_recording; }
bool IO_IsPlayingBack() { return g_playback; }

void IO_OpenRecordingFile() {
  // Closing first lets each reopen start fresh. "w+b" also truncates any recording already there.
  IO_CloseRecordingFile();
  g_playbackEnded = false;
  if ((!g_recording && !g_playback) || g_fileName.empty()) return;
  g_file = std::fopen(g_fileName.c_str(), g_playback ? "rb" : "w+b");
  // With no buffer, plus the flush in IO_RecordFrame, every whole frame is in the file as soon as
  // it is written.
  if (g_file) std::setvbuf(g_file, nullptr, _IONBF, 0);
}

void IO_CloseRecordingFile() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
}

void IO_RecordFrame() {
  if (!g_file || !g_recording) return;
  uint8_t frame[kRecordedFrameSize];
  IO_EncodeFrame(g_InputState, frame);
  std::fwrite(frame, 1, sizeof frame, g_file);
  std::fflush(g_file);
}

void IO_PlaybackFrame() {
  if (!g_file || !g_playback || g_playbackEnded) return;
  uint8_t frame[kRecordedFrameSize];
  const size_t got = std::fread(frame, 1, sizeof frame, g_file);
  // A whole frame is decoded and playback goes on. The field count is discarded.
  if (got == sizeof frame) return void(IO_DecodeFrame(frame, got, &g_InputState));
  // A short read still decodes whatever fields fit (none when got is 0), then stops playback. Only
  // a frame cut partway is reported; an end exactly on a frame boundary stops silently.
  IO_DecodeFrame(frame, got, &g_InputState);
  g_playbackEnded = true;
  if (got != 0 && rel_csol)
    rel_csol->Output("Playback file \"%s\" ends inside a frame: playback stops here\n", g_fileName.c_str());
}
