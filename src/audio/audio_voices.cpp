// The audio system's play calls and the control of what plays: playing a
// sound (on the listener, at a place or on an emitter), stopping, pausing
// and resuming it, its gain, pitch and track position, the master gain, and
// the counts the tests read.
#include "audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_asset.h"
#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/kwal.h"
#include "core/console.h"

// ---- playing ----

namespace {

// The first steps of every play call: the sound, the library and a voice
// with a new id. Without a voice, *result is what the call answers.
AudioVoice* TakeVoice(int32_t sound, double priority, bool loop, AudioSoundAsset** asset, int32_t* result,
                      int32_t unloadedResult) {
  *result = -1;
  // Carries out the play calls and the control of playing voices. Each play call goes through
  // TakeVoice, which checks the sound and its group, opens the library, takes a slot from
  // Audio_AllocVoice and gives it a new id and fresh per-play fields. The caller then places the
  // source, on the listener, at a point or on an emitter, and starts it with Audio_StartVoice.
  // Control calls take a voice id, which reaches one live voice through Audio_FindVoice, or a
  // sound id, which reaches all of its active voices. Audio_StopSound only soft-stops.
  if (!Audio_On()) return nullptr;
  // A voice id is refused as the sound to play; like an unknown sound it answers 0.
  AudioSoundAsset* a = Audio_IsVoiceId(sound) ? nullptr : Audio_GetAsset(sound);
  if (!a) {
    err_csol->Output("Error: no sound exists for soundid %d\n", sound);
    *result = 0;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(a->group)) {
    err_csol->Output("%s: Audio Group %d is not loaded\n", a->name.c_str(), a->group);
    *result = unloadedResult;
    return nullptr;
  }
  if (!Audio_EnsureLibrary()) return nullptr;
  // The priority is kept as a float, so a wider value is brought in range.
  const float level = std::isnan(priority) ? 0.0f : float(std::clamp(priority, -1e30, 1e30));
  AudioVoice* v = Audio_AllocVoice(sound, level);
  if (!v) return nullptr;
  // A reused slot may still be registered with the emitter of its last play.
  if (v->emitter >= 0) AudioEmitter_RemoveVoice(v->emitter, v);
  // The shared voice of a play queue that is already playing is not restarted; the call answers
  // -1.
  if (a->playQueue && Audio_SourceState(*v) == AL_PLAYING) return nullptr;
  const int32_t pending = alGetError();
  if (pending != 0) err_csol->Output("Error before playing sample %d\n", pending);
  // Each take gives a new id, so an old id no longer finds a reused slot.
  v->id = g_AudioSystem.nextVoiceId++;
  v->sound = sound;
  v->gain = 1;
  v->gainStepsLeft = 0;
  v->loop = loop;
  v->priority = level;
  v->stopCountdown = 0;
  v->pitch = a->pitch;
  *asset = a;
  *result = v->id;
  return v;
}

}  // namespace

// Plays at the listener with the global listener mask. The id comes back even when the start
// fails; the voice then stays inactive.
int32_t Audio_PlaySound(int32_t sound, double priority, bool loop) {
  AudioSoundAsset* a = nullptr;
  int32_t result = -1;
  AudioVoice* v = TakeVoice(sound, priority, loop, &a, &result, -1);
  if (!v) return result;
  v->listenerMask = Audio_GlobalListenerMask();
  Audio_PlaceOnListener(Audio_VoiceSource(*v), a->gain, a->pitch);
  Audio_StartVoice(*a, *v);
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error playing simple sound %d\n", error);
  return result;
}

// Places the source in the world with the given reference distance, maximum distance and rolloff
// factor, and no velocity.
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                          bool loop, double priority) {
  AudioSoundAsset* a = nullptr;
  int32_t result = -1;
  AudioVoice* v = TakeVoice(sound, priority, loop, &a, &result, 0);
  if (!v) return result;
  const uint32_t source = Audio_VoiceSource(*v);
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_GAIN, a->gain);
  alSourcef(source, AL_PITCH, a->pitch);
  if (alGetError() != 0) err_csol->Output("Error setting sample buffer\n");
  alSourcef(source, AL_MAX_DISTANCE, maximum);
  if (alGetError() != 0) err_csol->Output("Error playing sample\n");
  alSourcef(source, AL_REFERENCE_DISTANCE, reference);
  alSourcef(source, AL_ROLLOFF_FACTOR, factor);
  alSource3f(source, AL_POSITION, x, y, z);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  if (alGetError() != 0) err_csol->Output("Error updating sample position\n");
  Audio_StartVoice(*a, *v);
  return result;
}

// The emitter is checked before the sound, so an inactive emitter answers -1 even for an unknown
// sound.
int32_t Audio_PlaySoundOn(int32_t emitter, int32_t sound, bool loop, double priority) {
  if (!Audio_On()) return -1;
  if (g_AudioSystem.context) {
    const int32_t pending = alGetError();
    if (pending != 0) err_csol->Output("Error prior to playing sample 2 %d\n", pending);
  }
  AudioEmitter* e = Audio_GetEmitter(emitter);
  if (!e || !e->active) {
    err_csol->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitter);
    return -1;
  }
  AudioSoundAsset* a = nullptr;
  int32_t result = -1;
  AudioVoice* v = TakeVoice(sound, priority, loop, &a, &result, 0);
  if (!v) return result;
  AudioEmitter_AddVoice(emitter, v);
  v->pitch = a->pitch;
  const uint32_t source = Audio_VoiceSource(*v);
  alSourcei(source, AL_SOURCE_RELATIVE, 0);
  alSourcef(source, AL_MAX_DISTANCE, e->maxDistance);
  // The emitter's gain and pitch multiply the sound's. Example: sound gain 0.5 on an emitter of
  // 0.8 starts at 0.4.
  alSourcef(source, AL_GAIN, a->gain * e->gain);
  alSourcef(source, AL_PITCH, e->pitch * a->pitch);
  alSourcef(source, AL_REFERENCE_DISTANCE, e->referenceDistance);
  alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
  alSource3f(source, AL_POSITION, e->position[0], e->position[1], e->position[2]);
  alSource3f(source, AL_VELOCITY, e->velocity[0], e->velocity[1], e->velocity[2]);
  Audio_StartVoice(*a, *v);
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("Error playing sample %d\n", error);
  return result;
}

// ---- stopping, pausing and resuming ----

void Audio_StopSound(int32_t id) {
  // A voice id soft-stops that voice if it is live. A sound id soft-stops each of its active
  // voices that is not already hard-stopped.
  if (!Audio_On()) return;
  if (Audio_IsVoiceId(id)) {
    if (AudioVoice* v = Audio_FindVoice(id)) Audio_StopVoice(*v, false);
    return;
  }
  for (AudioVoice& v : g_AudioSystem.voices) {
    if (v.active && v.sound == id && !v.stopPending) Audio_StopVoice(v, false);
  }
}

// Runs even with audio off. Inactive slots are ignored by Audio_StopVoice unless they belong to a
// play queue.
void Audio_StopAll(bool hard) {
  for (AudioVoice& v : g_AudioSystem.voices) Audio_StopVoice(v, hard);
}

namespace {

void PauseVoice(AudioVoice& v) {
  // Voices of sounds without a record are skipped; only a playing plain source is paused.
  if (!v.active || !Audio_GetAsset(v.sound)) return;
  if (v.ogg) {
    g_OggAudio.PauseSound(v.sourceIndex);
  } else if (Audio_SourceState(v) == AL_PLAYING) {
    alSourcePause(Audio_VoiceSource(v));
    const int32_t error = alGetError();
    if (error != 0) err_csol->Output("Error pausing sound %d error code %d\n", v.sound, error);
  }
}
void ResumeVoice(AudioVoice& v) {
  if (!v.active || !Audio_GetAsset(v.sound)) return;
  if (v.ogg) {
    g_OggAudio.ResumeSound(v.sourceIndex);
  } else if (Audio_SourceState(v) == AL_PAUSED) {
    // The listener mask is set before the play, as Audio_StartVoice does.
    alSetPlayListenerMask(v.listenerMask);
    alSourcePlay(Audio_VoiceSource(v));
    const int32_t error = alGetError();
    if (error != 0) err_csol->Output("Error resuming sound %d error code %d\n", v.sound, error);
  }
}

// A voice id reaches only a live voice that is not soft-stopping; a sound id also reaches
// soft-stopping voices.
template <typename F>
void ForVoices(int32_t id, F f) {
  if (Audio_IsVoiceId(id)) {
    if (AudioVoice* v = Audio_FindVoice(id)) f(*v);
    return;
  }
  for (AudioVoice& v : g_AudioSystem.voices) {
    if (v.active && v.sound == id) f(v);
  }
}

}  // namespace

void Audio_PauseSound(int32_t id) {
  if (Audio_On()) ForVoices(id, PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
  if (Audio_On()) ForVoices(id, ResumeVoice);
}
void Audio_PauseAll() {
  if (!Audio_On()) return;
  for (AudioVoice& v : g_AudioSystem.voices) PauseVoice(v);
}
void Audio_ResumeAll() {
  if (!Audio_On()) return;
  for (AudioVoice& v : g_AudioSystem.voices) ResumeVoice(v);
}

bool Audio_IsPlaying(int32_t id) {
  if (!Audio_On()) return false;
  bool any = false;
  // True if any voice reached plays; false when none is reached.
  ForVoices(id, [&](AudioVoice& v) { any = any || Audio_IsVoicePlaying(v); });
  return any;
}

bool Audio_IsPaused(int32_t id) {
  if (!Audio_On()) return false;
  bool any = false;
  ForVoices(id, [&](AudioVoice& v) { any = any || Audio_IsVoicePaused(v); });
  return any;
}

// ---- gain, pitch and track position ----

void Audio_SoundGain(int32_t id, float gain, int32_t milliseconds) {
  if (!Audio_On()) return;
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    // Audio_SetGain's result decides whether the gain is pushed now.
    if (v && Audio_SetGain(*v, gain, milliseconds)) Audio_PushGain(*v);
    return;
  }
  AudioSoundAsset* a = Audio_GetAsset(id);
  if (!a || !Audio_SetGain(*a, gain, milliseconds)) return;
  for (AudioVoice& v : g_AudioSystem.voices) {
    // Each voice of the sound is pushed; Audio_PushGain skips inactive and soft-stopping ones.
    if (v.sound == id && v.sourceIndex >= 0) Audio_PushGain(v);
  }
}

double Audio_GetGain(int32_t id) {
  if (!Audio_On()) return 0;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* v = Audio_FindVoice(id);
    return v ? v->gain : 0.0;
  }
  const AudioSoundAsset* a = Audio_GetAsset(id);
  return a ? a->gain : 0.0;
}

void Audio_SoundPitch(int32_t id, float pitch) {
  if (!Audio_On()) return;
  // Example: 0 becomes 0.0039, 1000 becomes 256 and NaN becomes 1. The source gets this pitch
  // times the emitter's.
  pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.0039f, 256.0f);
  if (Audio_IsVoiceId(id)) {
    if (AudioVoice* v = Audio_FindVoice(id)) {
      v->pitch = pitch;
      alSourcef(Audio_VoiceSource(*v), AL_PITCH, pitch * Audio_EmitterPitch(v->emitter));
    }
    return;
  }
  AudioSoundAsset* a = Audio_GetAsset(id);
  if (!a) return;
  // TakeVoice also gives this pitch to the sound's later voices.
  a->pitch = pitch;
  for (AudioVoice& v : g_AudioSystem.voices) {
    if (v.active && v.stopCountdown == 0 && v.sound == id) {
      v.pitch = pitch;
      alSourcef(Audio_VoiceSource(v), AL_PITCH, pitch * Audio_EmitterPitch(v.emitter));
    }
  }
}

double Audio_GetPitch(int32_t id) {
  if (!Audio_On()) return 1;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* v = Audio_FindVoice(id);
    return v ? v->pitch : 1.0;
  }
  const AudioSoundAsset* a = Audio_GetAsset(id);
  return a ? a->pitch : 1.0;
}

void Audio_SetTrackPosition(int32_t id, double seconds) {
  if (!Audio_On()) return;
  seconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, 1e9);
  if (Audio_IsVoiceId(id)) {
    AudioVoice* v = Audio_FindVoice(id);
    if (!v) return;
    if (v->ogg) {
      g_OggAudio.SetTrackPos(v->sourceIndex, float(seconds));
    } else if (Audio_IsVoicePlaying(*v)) {
      alSourcef(Audio_VoiceSource(*v), AL_SEC_OFFSET, float(seconds));
      Audio_CheckError("Set track position failed");
    }
    return;
  }
  if (Audio_IsPlayQueueId(id)) {
    err_csol->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  AudioSoundAsset* a = Audio_GetAsset(id);
  // For a sound, this becomes the start offset of later plays, but only when it is below the
  // length, so an unknown length of -1 never takes one.
  if (a && seconds < Audio_GetSoundLength(id)) a->startOffset = float(seconds);
}

double Audio_GetTrackPosition(int32_t id) {
  if (!Audio_On()) return 0;
  const AudioVoice* v = nullptr;
  // For a play queue, the last live voice of that queue in the table is read.
  if (Audio_IsPlayQueueId(id)) {
    for (const AudioVoice& q : g_AudioSystem.voices) {
      if (q.active && q.stopCountdown == 0 && q.sound == id) v = &q;
    }
  } else if (!Audio_IsVoiceId(id)) {
    const AudioSoundAsset* a = Audio_GetAsset(id);
    return a ? a->startOffset : 0.0;
  } else {
    v = Audio_FindVoice(id);
  }
  AudioSoundAsset* a = v ? Audio_GetAsset(v->sound) : nullptr;
  if (!v || !a) return 0;
  if (!v->ogg) {
    float seconds = 0;
    alGetSourcef(Audio_VoiceSource(*v), AL_SEC_OFFSET, &seconds);
    return seconds;
  }
  // A streamed voice that is being stopped reads 0. An unknown sample rate is probed first.
  if (v->stopPending) return 0;
  if (a->sampleRate <= 0) g_OggAudio.ProbeAsset(a);
  const SOggChannel* c = g_OggAudio.GetChannel(v->sourceIndex);
  float samples = 0;
  int32_t buffersPlayed = 0, processed = 0;
  {
    // Where the source is: its offset into the buffer it plays, the buffers
    // it finished that are still queued, and those its stream's thread took
    // off the queue, read as one under the context's lock (the mixer moves
    // the source on to its next buffer, and the stream's thread a finished
    // buffer off the queue into its count, under that lock).
    std::unique_lock<std::recursive_mutex> hold;
    if (ALCcontext* context = alcGetCurrentContext()) hold = std::unique_lock<std::recursive_mutex>(context->lock);
    alGetSourcef(Audio_VoiceSource(*v), AL_SAMPLE_OFFSET, &samples);
    alGetSourcei(Audio_VoiceSource(*v), AL_BUFFERS_PROCESSED, &processed);
    if (c) buffersPlayed = c->buffersPlayed.load() + std::max(processed, 0);
  }
  Audio_CheckError("Audio_GetTrackPos");
  if (!c || a->sampleRate < 1) return 0;
  // Two bytes per sample per channel. Example, if a block held 4096 frames: 10 blocks played and
  // an offset of 2048 at 44,100 Hz give (40960 + 2048) / 44100 ≈ 0.975 s, plus the seek time.
  const double framesPerBuffer = double(kOggBlockBytes) / double(std::max(1, a->channels) * 2);
  double position = (framesPerBuffer * buffersPlayed + samples) / a->sampleRate + c->seekMilliseconds.load() / 1000.0;
  // Past the length, a looping voice wraps (5.3 s in a 2 s sound reads 1.3 s); otherwise it reads
  // the length.
  if (a->length > 0 && position > a->length) position = v->loop ? std::fmod(position, double(a->length)) : a->length;
  return position;
}

void Audio_SetMasterGain(int32_t listener, float gain) {
  if (!Audio_On()) return;
  // NaN and negative gains become 0 before the listener is checked; the gain is capped at 1e6.
  if (!(gain > 0)) gain = 0;
  if (listener != 0) return;
  g_AudioSystem.masterGain = std::min(gain, 1e6f);
  alListenerf(AL_GAIN, g_AudioSystem.masterGain);
}

double Audio_GetMasterGain(int32_t listener) { return listener == 0 && Audio_On() ? g_AudioSystem.masterGain : 0.0; }

// ---- what plays, as the tests read it ----

int32_t Audio_CountLiveVoices(int32_t sound) {
  // Streamed voices count while they are active; soft-stopping voices do not count.
  int32_t n = 0;
  for (const AudioVoice& v : g_AudioSystem.voices)
    n += v.stopCountdown == 0 && v.sound == sound && Audio_IsVoicePlaying(v);
  return n;
}

double Audio_VoiceOutputGain(int32_t voiceId) {
  for (const AudioVoice& v : g_AudioSystem.voices) {
    if (v.active && v.id == voiceId) {
      float gain = -1;
      // Reads the gain the library holds, so a soft-stopping voice reads 0.
      alGetSourcef(Audio_VoiceSource(v), AL_GAIN, &gain);
      return gain;
    }
  }
  return -1;
}
