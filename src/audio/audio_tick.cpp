// The audio system's frame: the pass that moves fades, ends soft stops and
// services the stream player, groups, emitters, queues and recordings once a
// frame, the threadless output following the engine clock, and the switch
// between the real output device and the threadless one.
#include "audio/audio_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/audio_output.h"
#include "audio/kwal.h"
#include "audio/legacy_sound.h"
#include "core/console.h"
#include "core/timer.h"

// ---- the frame's pass ----

void Audio_Tick() {
  // Runs the audio system's frame while the option is set and the library is open. A threadless
  // output that follows the engine clock first renders the real time that has passed. Then groups,
  // the listener, sync groups and the stream player are serviced, fades move, soft stops count
  // down and gains are pushed, followed by emitters, recording and queues. The remaining calls
  // switch between the real output device and the threadless one and let tests mix blocks
  // themselves.
  if (!g_AudioSystem.systemOption || !g_AudioSystem.context) return;
  if (g_AudioSystem.followClock && ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless) {
    const int64_t now = Timer_GetMicroseconds();
    if (g_AudioSystem.followedTo >= 0 && now > g_AudioSystem.followedTo) {
      // Renders the microseconds since followedTo as frames, at most 60 s worth, and advances
      // followedTo by the time those frames cover, so any rounding remainder waits. Example:
      // 10,000 µs at 48,000 Hz is 480 frames.
      const int64_t frames =
          std::min<int64_t>(now - g_AudioSystem.followedTo, 60'000'000) * g_AudioSystem.device->frequency / 1000000;
      ALC_RenderThreadless(g_AudioSystem.device, nullptr, int32_t(frames));
      g_AudioSystem.followedTo += frames * 1000000 / g_AudioSystem.device->frequency;
      if (now - g_AudioSystem.followedTo > 60'000'000) g_AudioSystem.followedTo = now;
    } else if (g_AudioSystem.followedTo < 0 || now < g_AudioSystem.followedTo) {
      // The first tick after AudioOutput_FollowClock, or a clock that went back, only sets the
      // mark.
      g_AudioSystem.followedTo = now;
    }
  }
  AL_SetAudioTickTime(AL_Clock());
  if (g_AudioSystem.firstTick && AL_GetLastMixTime() == 0) AL_SetLastMixTime(AL_GetAudioTickTime());
  g_AudioSystem.firstTick = false;
  AudioGroup_Tick();
  Audio_PushListener();
  Audio_CheckError("Audio_Tick Start");
  AL_FlushMessages();
  Audio_TickSyncGroups();
  // The stream player asks whether a slot index is an active streamed voice, and hands back each
  // index whose stream has ended, to be freed.
  g_OggAudio.Tick(
      [](int32_t index) {
        return index < int32_t(g_AudioSystem.voices.size()) && g_AudioSystem.voices[size_t(index)].active &&
               g_AudioSystem.voices[size_t(index)].ogg;
      },
      [](int32_t index) { Audio_FreeVoice(g_AudioSystem.voices[size_t(index)]); });
  Audio_TickStreams();
  for (std::unique_ptr<AudioSoundAsset>& a : g_AudioSystem.assets) {
    if (a) Audio_AdvanceFade(*a);
  }
  Audio_AdvanceBufferFades();
  const size_t count = g_AudioSystem.voices.size();
  for (size_t i = 0; i < count; ++i) {
    AudioVoice& v = g_AudioSystem.voices[i];
    if (!v.active) continue;
    if (v.stopCountdown != 0) {
      // A soft stop set 1. The next frame makes 2 and the one after 3, where the voice stops hard.
      // A streamed voice stays active after that, so one more frame resets the count to 0.
      ++v.stopCountdown;
      if (v.stopCountdown == 3) Audio_StopVoice(v, true);
      else if (v.stopCountdown > 3) v.stopCountdown = 0;
      continue;
    }
    Audio_AdvanceFade(v);
    Audio_PushGain(v);
  }
  Audio_TickEmitters();
  Audio_TickRecording();
  Audio_TickQueues();
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("OpenAL error: %d (%s)\n", error, "Audio_Tick End");
}

void Audio_TickSeconds(double seconds) {
  if (!g_AudioSystem.systemOption) return;
  if (g_AudioSystem.context && ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless && seconds > 0)
    ALC_RenderThreadless(g_AudioSystem.device, nullptr,
                         int32_t(std::lround(std::min(seconds, 3600.0) * g_AudioSystem.device->frequency)));
  Audio_Tick();
}

// ---- the output ----

void AudioOutput_UseDevice(bool use) {
  const ALCDeviceChoice choice = use ? ALCDeviceChoice::kOutput : ALCDeviceChoice::kThreadless;
  if (choice == ALC_GetDeviceChoice()) return;
  // The sounds stay; their buffers are made again in the new context.
  Audio_ShutdownHardware();
  ALC_SetDeviceChoice(choice);
  // The library is reopened at once only when sounds are loaded; otherwise the next play call
  // opens it.
  if (!g_AudioSystem.assets.empty()) Audio_EnsureLibrary();
}

void AudioOutput_FollowClock(bool follow) {
  g_AudioSystem.followClock = follow;
  g_AudioSystem.followedTo = -1;
}

void AudioOutput_SetListened(bool listened) { ALC_SetThreadlessHeard(listened); }

bool AudioOutput_HasDevice() {
  return g_AudioSystem.device && std::strcmp(ALC_DeviceKind(g_AudioSystem.device), "output") == 0;
}

const char* AudioOutput_DeviceKind() { return g_AudioSystem.device ? ALC_DeviceKind(g_AudioSystem.device) : "none"; }

int64_t AudioOutput_FramesMixed() { return ALC_FramesMixed(g_AudioSystem.device); }

void AudioOutput_Mix(int16_t* out, int32_t frames) {
  // The block holds two samples per frame and is silenced first, so it stays silent if the library
  // cannot open; negative counts write nothing.
  std::fill(out, out + 2 * size_t(std::max(frames, 0)), int16_t(0));
  if (Audio_EnsureLibrary()) ALC_RenderThreadless(g_AudioSystem.device, out, frames);
  AL_FlushMessages();
}

// ---- the frame's entry points ----

void Sound_Tick() {
  if (g_AudioSystem.disabled) return;
  SoundHardware_Tick();
  Audio_Tick();
}

