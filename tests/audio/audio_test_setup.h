// The audio system as the positional, group, run-time sound and sync tests
// use it: the threadless output (every sample known), the audio-system
// option on, and the error console's text kept for the messages.
#pragma once

#include <string>

#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "core/console.h"

inline std::string& AudioConsole() {
  static std::string text;
  return text;
}

inline void AudioTest_Begin() {
  AudioOutput_UseDevice(false);
  Audio_SetDisabled(false);
  Audio_SetSystemOption(true);
  AudioConsole().clear();
  g_pConsoleForward = [](const char* text) { AudioConsole() += text; };
}

inline void AudioTest_End() {
  g_pConsoleForward = nullptr;
  Audio_Free();
  Audio_SetSystemOption(false);
  AudioOutput_UseDevice(true);
}

inline bool AudioSaid(const std::string& message) { return AudioConsole().find(message) != std::string::npos; }
