// Positional sound: the emitters that voices play on, the one listener, the
// distance model and the listener masks. The sound library works out the
// attenuation and the pan; these records only hand it their values.
#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/audio_internal.h"
#include "audio/audio_system.h"
#include "audio/kwal.h"
#include "core/console.h"
#include "ds/ds_containers.h"

namespace {

// Emitter slots indexed by emitter id. Growth adds eight slots at a time, so a slot can be null;
// freed emitters keep their slot with active set to false.
std::vector<std::unique_ptr<AudioEmitter>> g_emitters;
// Mask given to each emitter when its record is first made; it starts at 1.
uint32_t g_listenerMask = 1;

// The one listener, index 0. By default it faces +z with +y up.
struct AudioListener {
  float position[3] = {};
  float velocity[3] = {};
  float at[3] = {0, 0, 1};
  float up[3] = {0, 1, 0};
};
AudioListener g_listener;

// Every field goes back to its default, then the emitter takes the current global mask, so an
// emitter first made after Audio_SetListenerMask gets that mask.
void ResetEmitter(AudioEmitter& e) {
  e = AudioEmitter{};
  e.listenerMask = g_listenerMask;
}

// Returns null for a -1 entry or any index past the voice array.
AudioVoice* VoiceAt(int32_t index) {
  std::vector<AudioVoice>& voices = Audio_Voices();
  return index >= 0 && index < int32_t(voices.size()) ? &voices[size_t(index)] : nullptr;
}

// Turns a voice pointer back into its index in the voice array, or -1 for a pointer outside it;
// emitters keep these indexes.
int32_t VoiceIndex(const AudioVoice* v) {
  std::vector<AudioVoice>& voices = Audio_Voices();
  if (voices.empty() || v < voices.data() || v >= voices.data() + voices.size()) return -1;
  return int32_t(v - voices.data());
}

// A voice with a nonzero stop countdown or a pending stop is already on its way out, so freeing
// and repitching skip it.
bool VoiceStopping(const AudioVoice& v) { return v.stopCountdown != 0 || v.stopPending; }

// Sound-library values arrive as floats; a NaN is no position.
float Finite(double v) { return std::isfinite(v) ? float(std::clamp(v, -1e30, 1e30)) : 0.0f; }

}  // namespace

// Null for an id out of range or a null slot. A freed emitter is still returned, so its setters
// and getters keep working on the inactive record.
AudioEmitter* Audio_GetEmitter(int32_t id) {
  return id >= 0 && id < int32_t(g_emitters.size()) ? g_emitters[size_t(id)].get() : nullptr;
}

uint32_t Audio_GlobalListenerMask() { return g_listenerMask; }

// An unknown emitter gives the neutral 1.0, leaving voices without one unscaled.
float Audio_EmitterGain(int32_t emitter) {
  const AudioEmitter* e = Audio_GetEmitter(emitter);
  return e ? e->gain : 1.0f;
}
float Audio_EmitterPitch(int32_t emitter) {
  const AudioEmitter* e = Audio_GetEmitter(emitter);
  return e ? e->pitch : 1.0f;
}

// The voice takes the emitter's id and its mask as it is now. The first entry that is -1, points
// outside the voices, holds an inactive voice or already holds this voice is reused, so adding the
// same voice twice never lists it twice; otherwise the index is appended.
void AudioEmitter_AddVoice(int32_t emitter, AudioVoice* v) {
  AudioEmitter* e = Audio_GetEmitter(emitter);
  const int32_t index = VoiceIndex(v);
  if (!e || index < 0) return;
  v->emitter = emitter;
  v->listenerMask = e->listenerMask;
  for (int32_t& entry : e->voices) {
    const AudioVoice* held = VoiceAt(entry);
    if (entry < 0 || !held || !held->active || entry == index) {
      entry = index;
      return;
    }
  }
  e->voices.push_back(index);
}

// Every entry equal to the voice's index is blanked, and the voice's emitter is cleared even when
// the emitter id is unknown.
void AudioEmitter_RemoveVoice(int32_t emitter, const AudioVoice* v) {
  const int32_t index = VoiceIndex(v);
  if (AudioEmitter* e = Audio_GetEmitter(emitter)) {
    for (int32_t& entry : e->voices) {
      if (entry == index) entry = -1;
    }
  }
  if (index >= 0) Audio_Voices()[size_t(index)].emitter = -1;
}

void Audio_ResetEmitters() {
  // The data image goes: the next run starts with no emitters and a fresh
  // listener, as at start-up.
  g_emitters.clear();
  g_listenerMask = 1;
  g_listener = AudioListener{};
}

// Takes the first null or inactive slot. A null slot gets a fresh record; a reused inactive one
// keeps its old position, gain, pitch and mask. With all slots active the array grows by eight and
// only the first new slot is filled: eight active slots give id 8 and leave slots 9 to 15 null for
// later calls. Returns -1 while audio is off.
int32_t Audio_CreateEmitter() {
  if (!Audio_On()) return -1;
  for (size_t i = 0; i < g_emitters.size(); ++i) {
    std::unique_ptr<AudioEmitter>& slot = g_emitters[i];
    if (!slot) {
      slot = std::make_unique<AudioEmitter>();
      ResetEmitter(*slot);
    }
    // A reused emitter keeps what it had.
    if (!slot->active) {
      slot->active = true;
      return int32_t(i);
    }
  }
  const size_t first = g_emitters.size();
  g_emitters.resize(first + 8);
  g_emitters[first] = std::make_unique<AudioEmitter>();
  ResetEmitter(*g_emitters[first]);
  g_emitters[first]->active = true;
  return int32_t(first);
}

// Only voices still on a source and not already stopping are stopped; the voice list itself is
// left as it is and the slot stays for reuse.
void Audio_FreeEmitter(int32_t id) {
  if (!Audio_On()) return;
  AudioEmitter* e = Audio_GetEmitter(id);
  if (!e) return;
  for (int32_t entry : e->voices) {
    AudioVoice* v = VoiceAt(entry);
    if (v && v->active && !VoiceStopping(*v) && v->sourceIndex >= 0) Audio_StopSound(v->id);
  }
  e->active = false;
}

// Unlike Audio_GetEmitter, this requires the emitter to be active.
bool Audio_EmitterExists(int32_t id) {
  const AudioEmitter* e = Audio_GetEmitter(id);
  return Audio_On() && e && e->active;
}

void Audio_EmitterPosition(int32_t id, double x, double y, double z) {
  AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr;
  if (!e) return;
  e->position[0] = Finite(x), e->position[1] = Finite(y), e->position[2] = Finite(z);
}

void Audio_EmitterVelocity(int32_t id, double x, double y, double z) {
  AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr;
  if (!e) return;
  e->velocity[0] = Finite(x), e->velocity[1] = Finite(y), e->velocity[2] = Finite(z);
}

// An unknown emitter reads as 0 for every field but pitch, which reads as 1.
double Audio_EmitterGet(int32_t id, AudioEmitterField field) {
  const AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr;
  switch (field) {
    case AudioEmitterField::kX: return e ? e->position[0] : 0.0;
    case AudioEmitterField::kY: return e ? e->position[1] : 0.0;
    case AudioEmitterField::kZ: return e ? e->position[2] : 0.0;
    case AudioEmitterField::kVx: return e ? e->velocity[0] : 0.0;
    case AudioEmitterField::kVy: return e ? e->velocity[1] : 0.0;
    case AudioEmitterField::kVz: return e ? e->velocity[2] : 0.0;
    case AudioEmitterField::kGain: return e ? e->gain : 0.0;
    case AudioEmitterField::kPitch: return e ? e->pitch : 1.0;
  }
  return 0;
}

void Audio_EmitterSetGain(int32_t id, double gain) {
  AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr;
  // The voices hear it at the next frame's gain pass.
  if (e && gain >= 0) e->gain = float(std::min(gain, 1e6));
}

void Audio_EmitterSetPitch(int32_t id, double pitch) {
  AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr;
  // The negated test rejects NaN as well as negative pitch.
  if (!e || !(pitch >= 0)) return;
  e->pitch = float(std::min(pitch, 256.0));
  for (int32_t entry : e->voices) {
    AudioVoice* v = VoiceAt(entry);
    const AudioSoundAsset* a = v ? Audio_GetAsset(v->sound) : nullptr;
    if (v && v->active && !VoiceStopping(*v) && v->sourceIndex >= 0 && a)
      alSourcef(Audio_VoiceSource(*v), AL_PITCH, a->pitch * e->pitch);
  }
}

void Audio_EmitterFalloff(int32_t id, double reference, double maximum, double factor) {
  AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr;
  if (!e) return;
  e->referenceDistance = Finite(reference);
  e->maxDistance = Finite(maximum);
  e->falloffFactor = Finite(factor);
  // The new distances reach playing voices at once; the error check runs once per voice, after all
  // three sets.
  for (int32_t entry : e->voices) {
    AudioVoice* v = VoiceAt(entry);
    if (!v || !Audio_IsVoicePlaying(*v)) continue;
    const uint32_t source = Audio_VoiceSource(*v);
    alSourcef(source, AL_MAX_DISTANCE, e->maxDistance);
    alSourcef(source, AL_REFERENCE_DISTANCE, e->referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
    if (alGetError() != 0) err_csol->Output("Error updating emitter\n");
  }
}

uint32_t Audio_EmitterGetListenerMask(int32_t id) {
  const AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr;
  // An unknown emitter reports mask 1.
  return e ? e->listenerMask : 1;
}
void Audio_EmitterSetListenerMask(int32_t id, uint32_t mask) {
  if (AudioEmitter* e = Audio_On() ? Audio_GetEmitter(id) : nullptr) e->listenerMask = mask;
}

// ---- the listener ----

void Audio_ListenerPosition(int32_t index, double x, double y, double z) {
  // Any listener index but 0 is ignored.
  if (!Audio_On() || index != 0) return;
  g_listener.position[0] = Finite(x), g_listener.position[1] = Finite(y), g_listener.position[2] = Finite(z);
}
void Audio_ListenerVelocity(int32_t index, double x, double y, double z) {
  if (!Audio_On() || index != 0) return;
  g_listener.velocity[0] = Finite(x), g_listener.velocity[1] = Finite(y), g_listener.velocity[2] = Finite(z);
}
void Audio_ListenerOrientation(int32_t index, const double values[6]) {
  // The first three values are the look-at vector, the last three the up vector.
  if (!Audio_On() || index != 0) return;
  for (int i = 0; i < 3; ++i) {
    g_listener.at[i] = Finite(values[i]);
    g_listener.up[i] = Finite(values[3 + i]);
  }
}

// Builds a map of the listener's twelve stored numbers and returns its id from DsMap_Create, or -1
// for any index but 0.
int32_t Audio_ListenerGetData(int32_t index) {
  if (!Audio_On() || index != 0) return -1;
  const AudioListener& l = g_listener;
  const DsMapEntry entries[] = {
      {"x", l.position[0], nullptr},   {"y", l.position[1], nullptr},   {"z", l.position[2], nullptr},
      {"vx", l.velocity[0], nullptr},  {"vy", l.velocity[1], nullptr},  {"vz", l.velocity[2], nullptr},
      {"lookat_x", l.at[0], nullptr},  {"lookat_y", l.at[1], nullptr},  {"lookat_z", l.at[2], nullptr},
      {"up_x", l.up[0], nullptr},      {"up_y", l.up[1], nullptr},      {"up_z", l.up[2], nullptr},
  };
  return DsMap_Create(int32_t(std::size(entries)), entries);
}

int32_t Audio_GetListenerInfo(int32_t index) {
  if (!Audio_On() || index != 0) return -1;
  // Fixed values: mask 1 here does not follow g_listenerMask.
  const DsMapEntry entries[] = {{"name", 0, "default"}, {"mask", 1, nullptr}, {"index", 0, nullptr}};
  return DsMap_Create(3, entries);
}

void Audio_SetListenerMask(uint32_t mask) {
  // Only emitters whose records are made afterwards take the new mask; existing ones keep theirs.
  if (Audio_On()) g_listenerMask = mask;
}

uint32_t Audio_SoundGetListenerMask(int32_t voice) {
  // Ids below kAudioVoiceIdBase are not voice ids, so they report mask 1.
  if (!Audio_On() || voice < kAudioVoiceIdBase) return 1;
  const AudioVoice* v = Audio_FindVoice(voice);
  return v ? v->listenerMask : 1;
}

void Audio_SoundSetListenerMask(int32_t voice, uint32_t mask) {
  if (!Audio_On() || voice < kAudioVoiceIdBase) return;
  AudioVoice* v = Audio_FindVoice(voice);
  if (!v) return;
  v->listenerMask = mask;
  // The mask reaches the voice's source at once, not at the next tick.
  alSourceSetListenerMask(Audio_VoiceSource(*v), mask);
}

bool Audio_FalloffSetModel(int32_t model) {
  static const int32_t kModels[] = {AL_NONE,
                                    AL_INVERSE_DISTANCE,
                                    AL_INVERSE_DISTANCE_CLAMPED,
                                    AL_LINEAR_DISTANCE,
                                    AL_LINEAR_DISTANCE_CLAMPED,
                                    AL_EXPONENT_DISTANCE,
                                    AL_EXPONENT_DISTANCE_CLAMPED};
  if (!Audio_On()) return false;
  // The model number indexes kModels: 0 is AL_NONE and 4 is AL_LINEAR_DISTANCE_CLAMPED. The range
  // is checked before the sound library is loaded.
  if (model < 0 || model >= int32_t(std::size(kModels))) {
    err_csol->Output("Attempting to set audio falloff to unknown model\n");
    return false;
  }
  if (!Audio_EnsureLibrary()) return false;
  alDistanceModel(kModels[model]);
  return true;
}

// Sends the stored listener values to the sound library, checking the error state after each of
// the three calls so each failure is reported on its own.
void Audio_PushListener() {
  const AudioListener& l = g_listener;
  alListener3f(AL_POSITION, l.position[0], l.position[1], l.position[2]);
  if (int32_t error = alGetError()) err_csol->Output("Error setting listener position %d\n", error);
  alListener3f(AL_VELOCITY, l.velocity[0], l.velocity[1], l.velocity[2]);
  if (int32_t error = alGetError()) err_csol->Output("Error setting listener velocity %d\n", error);
  const float orientation[6] = {l.at[0], l.at[1], l.at[2], l.up[0], l.up[1], l.up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
  if (int32_t error = alGetError()) err_csol->Output("Error setting listener orientation %d\n", error);
}

// Each active emitter drops entries whose voice is gone or now belongs to another emitter. An Ogg
// voice counts as live without asking its source; any other voice is live while its source is
// playing or paused. Live voices get the emitter's position and velocity; the rest are released
// here.
void Audio_TickEmitters() {
  for (size_t i = 0; i < g_emitters.size(); ++i) {
    std::unique_ptr<AudioEmitter>& slot = g_emitters[i];
    if (!slot || !slot->active) continue;
    AudioEmitter& e = *slot;
    for (int32_t& entry : e.voices) {
      AudioVoice* v = VoiceAt(entry);
      if (!v || v->emitter != int32_t(i)) {
        entry = -1;
        continue;
      }
      int32_t state = AL_INITIAL;
      if (v->active && !v->ogg) alGetSourcei(Audio_VoiceSource(*v), AL_SOURCE_STATE, &state);
      const bool live = v->active && (v->ogg || state == AL_PLAYING || state == AL_PAUSED);
      if (live) {
        const uint32_t source = Audio_VoiceSource(*v);
        alSource3f(source, AL_POSITION, e.position[0], e.position[1], e.position[2]);
        alSource3f(source, AL_VELOCITY, e.velocity[0], e.velocity[1], e.velocity[2]);
        if (alGetError() != 0) err_csol->Output("Error updating emitter\n");
        continue;
      }
      // Its sound has ended: the voice is let go here and now.
      v->active = false;
      v->stopCountdown = 0;
      v->stopPending = false;
      v->emitter = -1;
      entry = -1;
    }
  }
}
