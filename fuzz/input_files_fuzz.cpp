// The readers of the input subsystem's outside data: recorded input frames
// (a playback file of any length) and hardware-mapping text (a mapping
// file, the environment's mapping line, a script's string). The first byte
// picks the reader. A finding is a crash, a sanitizer report, a hang or
// runaway memory.
#include "quiet_console.h"
#include "input/gamepad.h"
#include "input/io.h"
#include "input/recording.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 16)) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if ((mode & 1) == 0) {
    // Frame after frame as playback reads them, the last one maybe cut.
    for (size_t at = 0; at < size; at += kRecordedFrameSize) {
      const size_t n = size - at < kRecordedFrameSize ? size - at : kRecordedFrameSize;
      IO_DecodeFrame(data + at, n, &g_InputState);
      IO_GetKeyboardString();
      for (int key = -1; key <= 256; key += 37) IO_KeyDown(key);
      IO_GetMouseButton(0);
    }
    uint8_t frame[kRecordedFrameSize];
    IO_EncodeFrame(g_InputState, frame);
    InputState again = {};
    if (IO_DecodeFrame(frame, sizeof frame, &again) != kRecordedFrameFields) std::abort();
    g_InputState = InputState{};
    return 0;
  }
  GamepadMapping_Clear();
  const char* text = reinterpret_cast<const char*>(data);
  if (mode & 2) {
    GamepadMapping_ParseLine(text, size);
  } else {
    GamepadMapping_Parse(text, size);
  }
  uint8_t guid[16] = {};
  GamepadMapping_Find(guid);
  // The table's own text is read again (a name may hold line breaks, so
  // the record count can differ).
  const std::string listed = GamepadMapping_Text();
  GamepadMapping_Clear();
  GamepadMapping_Parse(listed.data(), listed.size());
  GamepadMapping_Clear();
  return 0;
}
