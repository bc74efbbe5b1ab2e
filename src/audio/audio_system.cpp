// The audio system's core: its one state record, the sound library's
// lifetime (device, context and source pool), the voice table (allocating,
// starting, stopping and freeing voices) and the operations every other part
// of the system shares. The play calls are in audio_voices.cpp, the sound
// assets in audio_assets.cpp and the frame's pass in audio_tick.cpp.
#include "audio/audio_system.h"

#include <algorithm>
#include <cstdlib>

#include "audio/audio.h"
#include "audio/audio_asset.h"
#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/kwal.h"
#include "audio/legacy_sound.h"
#include "audio/media_control.h"
#include "core/console.h"
#include "files/loadsave.h"
#include "object/builtin_variables.h"
#include "object/object_modes.h"
#include "object/world_iface.h"

// Keeps the audio system's one state record and the voice table built on the sound library's
// source pool. A play call first opens the library with Audio_EnsureLibrary, which makes the pool.
// Audio_AllocVoice then hands out a slot: it reuses a finished one, grows the table or takes a
// voice of lower priority. Audio_StartVoice binds the sound to that slot's source in one of three
// ways. Audio_StopVoice either mutes at once and leaves the real stop to the frame's countdown, or
// stops at once and frees through Audio_FreeVoice. Audio_ShutdownHardware takes everything down so
// the library can be opened again.
AudioSystemState g_AudioSystem;

namespace {

// Given to a soft-stopped voice. The stealing pass in Audio_AllocVoice takes the lowest priority
// below the request, so it picks this voice ahead of any voice of ordinary priority.
constexpr float kSoftStopPriority = -1e9f;

// The threadless output runs the stream player's pass and the media
// player's music before each block.
void PumpStreams() {
  g_OggAudio.Pump();
  MCI_PumpMusic();
}

// A sound id with no asset record plays at its voice gain alone, as if the sound's gain were 1.
float SoundGain(int32_t sound) {
  const AudioSoundAsset* a = Audio_GetAsset(sound);
  return a ? a->gain : 1.0f;
}

// Reads the running game's frame rate: the runner's game speed in the new format, otherwise the
// current room's speed. Zero, a negative value or no room gives 30.
int32_t FramesPerSecond() {
  int32_t fps = 0;
  if (g_ObjectModes.newFormat) {
    fps = g_RunnerVars.gameSpeed;
  } else if (g_InstanceWorld) {
    if (RoomVars* r = g_InstanceWorld->CurrentRoomVars()) fps = r->speed;
  }
  return fps > 0 ? fps : 30;
}

}  // namespace

// ---- the voice table ----

int32_t Audio_SourceState(const AudioVoice& v) {
  // Starts at AL_INITIAL, so a source the query leaves untouched reads as never started.
  // Audio_AllocVoice treats that the same as stopped and reuses the slot.
  int32_t state = AL_INITIAL;
  alGetSourcei(Audio_VoiceSource(v), AL_SOURCE_STATE, &state);
  return state;
}

// Returns a slot to the free state without stopping its source: the flags are cleared, the voice
// leaves its emitter, its sound's queue is serviced and the source loses its buffer. Callers stop
// the source first or find it already stopped.
void Audio_FreeVoice(AudioVoice& v) {
  v.active = false;
  v.stopCountdown = 0;
  v.stopPending = false;
  if (v.emitter >= 0) AudioEmitter_RemoveVoice(v.emitter, &v);
  Audio_ServiceQueue(v, v.sound, true);
  alSourcei(Audio_VoiceSource(v), AL_BUFFER, 0);
}

void Audio_StopVoice(AudioVoice& v, bool hard) {
  // An inactive voice is left alone, except one whose sound is a play queue, which may still hold
  // queued buffers.
  if (!v.active && !Audio_IsPlayQueueId(v.sound)) return;
  if (!hard) {
    // A second soft stop while the countdown runs changes nothing.
    if (v.stopCountdown != 0) return;
    // A quick mute now, the real stop two frames later; the muted voice
    // goes first when voices run out.
    v.stopCountdown = 1;
    v.gain = 0;
    v.priority = kSoftStopPriority;
    alSourcef(Audio_VoiceSource(v), AL_GAIN, 0);
    return;
  }
  // Marked before the stream player is told. Audio_AllocVoice may then hand the slot to another
  // streamed sound, and Audio_StopSound skips it.
  v.stopPending = true;
  if (v.ogg) {
    g_OggAudio.StopSound(v.sourceIndex);
    return;  // the stream player's tick frees it once the stream has ended
  }
  alSourceStop(Audio_VoiceSource(v));
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error stopping sound %d error code %d\n", v.sound, error);
  Audio_FreeVoice(v);
}

bool Audio_IsVoicePlaying(const AudioVoice& v) {
  if (!v.active) return false;
  // A streamed voice counts as playing for as long as it is active, because the stream player's
  // tick frees it once its stream has ended.
  if (v.ogg) return true;
  const int32_t state = Audio_SourceState(v);
  return state == AL_PLAYING || state == AL_PAUSED;
}
bool Audio_IsVoicePaused(const AudioVoice& v) {
  if (!v.active) return false;
  return v.ogg ? g_OggAudio.IsPaused(v.sourceIndex) : Audio_SourceState(v) == AL_PAUSED;
}

// Tries, in order: for a play queue, the voice already bound to it unless it is soft-stopping; the
// first reusable slot; a new slot while the voice limit and the pool allow; the voice of lowest
// priority strictly below the request, stopped hard. Null when audio is disabled or nothing may be
// taken.
AudioVoice* Audio_AllocVoice(int32_t sound, float priority) {
  if (g_AudioSystem.disabled) return nullptr;
  const AudioSoundAsset* a = Audio_GetAsset(sound);
  const bool ogg = a && (a->streamed || a->ogg);
  if (Audio_IsPlayQueueId(sound)) {
    for (AudioVoice& v : g_AudioSystem.voices) {
      if (v.stopCountdown == 0 && v.sound == sound) return &v;
    }
  }
  const size_t count = g_AudioSystem.voices.size();
  for (size_t i = 0; i < count; ++i) {
    AudioVoice& v = g_AudioSystem.voices[i];
    // A play-queue voice whose source still holds queued buffers is never reused, active or not.
    if (Audio_IsPlayQueueId(v.sound)) {
      int32_t queued = 0;
      alGetSourcei(Audio_VoiceSource(v), AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (!v.active) return &v;
    if (!v.ogg) {
      const int32_t state = Audio_SourceState(v);
      if (state == AL_STOPPED || state == AL_INITIAL) {
        Audio_FreeVoice(v);
        return &v;
      }
      continue;
    }
    // A hard-stopped streamed voice that the stream player has not freed yet may only go to
    // another streamed sound, and not while a soft stop counts down.
    if (v.stopPending && ogg && v.stopCountdown == 0) {
      if (v.emitter >= 0) AudioEmitter_RemoveVoice(v.emitter, &v);
      return &v;
    }
  }
  if (int32_t(g_AudioSystem.voices.size()) < g_AudioSystem.voiceLimit &&
      g_AudioSystem.voices.size() < g_AudioSystem.pool.size()) {
    g_AudioSystem.voices.emplace_back();
    // A slot's sourceIndex is its place in the table. That is also the index the stream player is
    // given and hands back to Audio_Tick's callbacks.
    g_AudioSystem.voices.back().sourceIndex = int32_t(g_AudioSystem.voices.size()) - 1;
    return &g_AudioSystem.voices.back();
  }
  AudioVoice* lowest = nullptr;
  for (AudioVoice& v : g_AudioSystem.voices) {
    // Streamed voices are taken only for a streamed sound. Example: a request at priority 5,
    // against voices at 2, 7 and a soft-stopped one, picks the soft-stopped one; a request at -2e9
    // picks none.
    if (v.ogg && !ogg) continue;
    if (v.priority < priority && (!lowest || v.priority < lowest->priority)) lowest = &v;
  }
  // For a streamed victim, Audio_StopVoice only asks the stream player to stop, so the slot comes
  // back still active with its stop pending.
  if (lowest) Audio_StopVoice(*lowest, true);
  return lowest;
}

// A play queue just plays what is queued. A streamed or Ogg sound goes to the stream player. A
// sound with a sample buffer binds it, sets looping and plays. A sound with none of these, or a
// stream the player refuses, leaves the voice inactive and returns false.
bool Audio_StartVoice(AudioSoundAsset& a, AudioVoice& v) {
  bool started = false;
  const uint32_t source = Audio_VoiceSource(v);
  if (a.playQueue) {
    alSetPlayListenerMask(v.listenerMask);
    alSourcePlay(source);
    started = true;
  } else if (a.ogg || a.streamed) {
    // A streamed sound with no path yet takes the bundle file of its name, if that file exists.
    if (a.streamed && a.path.empty() && LoadSave_BundleFileExists(a.fileName.c_str()))
      a.path = LoadSave_BundleFileName(a.fileName.c_str());
    started = g_OggAudio.PlaySound(v.sourceIndex, &a, v.loop, a.startOffset, v.listenerMask) != -1;
  } else if (a.buffer >= 1) {
    alSourcei(source, AL_BUFFER, int32_t(a.buffer));
    alBufferSetName(a.buffer, a.fileName.c_str());
    if (alGetError() != 0) err_csol->Output("Error setting sample buffer\n");
    alSourcei(source, AL_LOOPING, v.loop ? 1 : 0);
    alSetPlayListenerMask(v.listenerMask);
    alSourcePlay(source);
    // After the play, which starts a stopped source at its beginning.
    if (a.startOffset > 0) {
      alSourcef(source, AL_SEC_OFFSET, a.startOffset);
      Audio_CheckError("set track position offset failed");
    }
    started = true;
  }
  if (started) {
    v.stopPending = false;
    // From here on, v.ogg routes stop, pause, resume and position calls through the stream player.
    v.ogg = a.ogg || a.streamed;
    v.active = true;
  }
  return started;
}

// A soft-stopping voice keeps its mute. Example: voice gain 0.5, sound gain 0.8 and emitter gain 1
// give the source 0.4.
void Audio_PushGain(const AudioVoice& v) {
  if (v.active && v.stopCountdown == 0)
    alSourcef(Audio_VoiceSource(v), AL_GAIN, v.gain * SoundGain(v.sound) * Audio_EmitterGain(v.emitter));
}

// ---- the library ----

void Audio_CreateSources(int32_t count) {
  // Fills the pool with count sources. The stream player gets the pool and a flag that is true
  // unless the threadless device is chosen. The voice limit ends equal to count.
  g_AudioSystem.voiceLimit = count - 1;
  g_AudioSystem.pool.assign(size_t(count), 0);
  alGenSources(count, g_AudioSystem.pool.data());
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error creating audio sources %d\n", error);
  g_OggAudio.Init(4, g_AudioSystem.pool, ALC_GetDeviceChoice() != ALCDeviceChoice::kThreadless);
  g_AudioSystem.voiceLimit = count;
  Audio_CheckError("Audio_CreateSources");
}

void Audio_DeleteSources() {
  for (uint32_t s : g_AudioSystem.pool) {
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
  }
  if (!g_AudioSystem.pool.empty()) alDeleteSources(int32_t(g_AudioSystem.pool.size()), g_AudioSystem.pool.data());
  g_AudioSystem.pool.clear();
}

// Opens the device and the context and makes the source pool, once.
bool Audio_EnsureLibrary() {
  // Later calls return at once while the context exists; a disabled system never opens.
  if (g_AudioSystem.context) return true;
  if (g_AudioSystem.disabled) return false;
  static bool closeAtExit = false;
  // The device's thread reads the sounds: it must stop before they go.
  if (!closeAtExit) closeAtExit = std::atexit(Audio_ShutdownHardware) == 0;
  AL_SetAudioTickTime(0);
  AL_SetLastMixTime(0);
  g_AudioSystem.firstTick = true;
  g_AudioSystem.device = alcOpenDevice(nullptr);
  g_AudioSystem.context = alcCreateContext(g_AudioSystem.device, nullptr);
  alcMakeContextCurrent(g_AudioSystem.context);
  dbg_csol->Output("Audio: %s device\n", ALC_DeviceKind(g_AudioSystem.device));
  // Only the threadless device gets PumpStreams as its block hook; otherwise the hook is cleared.
  ALC_SetBlockHook(ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless ? PumpStreams : nullptr);
  Audio_CreateSources(g_AudioSystem.voiceLimit + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  // The listener looks along +z with +y up: the first three values are the look direction and the
  // last three the up vector.
  const float orientation[6] = {0, 0, 1, 0, 1, 0};
  alListener3f(AL_POSITION, 0, 0, 0);
  alListenerfv(AL_ORIENTATION, orientation);
  alListenerf(AL_GAIN, g_AudioSystem.masterGain);
  Audio_CheckError("Audio_Init");
  // Sounds read before (or kept over a restart of the library) get their
  // buffers in the new context.
  for (auto& a : g_AudioSystem.assets) {
    if (a) {
      a->buffer = 0;
      Audio_PrepareSound(*a);
    }
  }
  return true;
}

// Hard-stops every voice, shuts the stream player down, then frees the streamed voices the hard
// stop left active. Clearing the table makes the next Audio_AllocVoice grow it again from slot 0.
void Audio_StopEverything() {
  for (AudioVoice& v : g_AudioSystem.voices) Audio_StopVoice(v, true);
  g_OggAudio.Shutdown();
  for (AudioVoice& v : g_AudioSystem.voices) {
    if (v.active) Audio_FreeVoice(v);
  }
  g_AudioSystem.voices.clear();
}

void Audio_ShutdownHardware() {
  // Music, legacy sounds, voices and sources go before the device. Context and device are set back
  // to null so Audio_EnsureLibrary opens them afresh.
  if (!g_AudioSystem.context) return;
  Audio_FreeSyncGroups();
  MCI_ReleaseSound();
  Sound_ReleaseHardware();
  Audio_StopEverything();
  Audio_DeleteSources();
  // The device's thread goes first: it mixes the context until it stops.
  alcCloseDevice(g_AudioSystem.device);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(g_AudioSystem.context);
  ALC_SetBlockHook(nullptr);
  g_AudioSystem.context = nullptr;
  g_AudioSystem.device = nullptr;
  AL_FlushMessages();
}

// ---- the shared operations ----

std::vector<AudioVoice>& Audio_Voices() { return g_AudioSystem.voices; }

// Splits one id space by ascending bases into asset indices, buffer sounds, play queues and
// streams. Negative ids, asset indices past the table and voice ids give null.
AudioSoundAsset* Audio_GetAsset(int32_t id) {
  if (id < 0) return nullptr;
  if (id < kBufferSoundIdBase)
    return id < int32_t(g_AudioSystem.assets.size()) ? g_AudioSystem.assets[size_t(id)].get() : nullptr;
  if (id < kPlayQueueIdBase) return Audio_BufferSoundRecord(id);
  if (id < kStreamIdBase) return Audio_PlayQueueRecord(id);
  if (id < kAudioVoiceIdBase) return Audio_StreamRecord(id);
  return nullptr;
}

void Audio_PlaceOnListener(uint32_t source, float gain, float pitch) {
  // A relative source at the origin sits on the listener, so distance does not lower it.
  alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
  alSourcef(source, AL_GAIN, gain);
  alSourcef(source, AL_PITCH, pitch);
  alSourcei(source, AL_SOURCE_RELATIVE, 1);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
}

// Only a voice that plays and is not being stopped answers to its id.
AudioVoice* Audio_FindVoice(int32_t id) {
  for (AudioVoice& v : g_AudioSystem.voices) {
    if (v.active && v.stopCountdown == 0 && v.id == id) return &v;
  }
  return nullptr;
}
int32_t Audio_NextVoiceId() { return g_AudioSystem.nextVoiceId++; }
bool Audio_LibraryOpen() { return g_AudioSystem.context != nullptr; }
const std::vector<uint32_t>& Audio_SourcePool() { return g_AudioSystem.pool; }
void Audio_AdvanceAssetFade(AudioSoundAsset& a) { Audio_AdvanceFade(a); }

bool Audio_CheckError(const char* label) {
  const int32_t error = alGetError();
  if (error == 0) return false;
  err_csol->Output("OpenAL error: %d (%s)\n", error, label);
  return true;
}

// Turns a fade time into frames. Example: at 60 fps a frame is 1000/60 = 16 ms, so 500 ms gives 31
// steps; 0 ms or any time under one frame gives 1.
int32_t Audio_FadeSteps(int32_t milliseconds) {
  const int32_t perFrame = std::max(1, 1000 / FramesPerSecond());
  return std::max(1, milliseconds / perFrame);
}

// ---- switches ----

void Audio_SetSystemOption(bool on) { g_AudioSystem.systemOption = on; }
bool Audio_SystemOption() { return g_AudioSystem.systemOption; }
void Audio_SetDisabled(bool disabled) {
  // Disabling also clears the option, so Audio_On turns false; enabling does not set the option
  // back.
  g_AudioSystem.disabled = disabled;
  if (disabled) g_AudioSystem.systemOption = false;
}
bool Audio_Disabled() { return g_AudioSystem.disabled; }

void Audio_SetChannelCount(int32_t n) {
  if (!g_AudioSystem.systemOption) return;
  // Held to 2..4096, then m % 4 is added. Example: 5 gives 6, 10 gives 12, and 8 stays 8.
  const int32_t m = std::max(2, std::min(n, 4096));
  const int32_t count = m + (m % 4);
  // Nothing changes if the library cannot open or the pool already has that many sources;
  // otherwise every voice stops and the pool is remade.
  if (!Audio_EnsureLibrary() || count == int32_t(g_AudioSystem.pool.size())) return;
  err_csol->Output("Audio setting channel count to %d\n", count);
  Audio_StopEverything();
  Audio_DeleteSources();
  Audio_CreateSources(count);
}

int32_t Audio_GetVoiceLimit() { return g_AudioSystem.voiceLimit; }
