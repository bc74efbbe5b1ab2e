// The audio system's sound assets: the sound table read from the image, the
// samples of each (a library buffer for a WAV, the Ogg data kept for the
// stream player), the queries on a sound and the replacing of its data.
#include "audio/audio_system.h"

#include <cstring>
#include <memory>

#include "audio/audio_asset.h"
#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/kwal.h"
#include "audio/sound_file.h"
#include "core/console.h"

// ---- samples ----

namespace {

// The samples of a WAV file image, copied so that they stay aligned and
// outlive nothing they point into, in one buffer of the sound library.
uint32_t BufferFromWav(AudioSoundAsset& a) {
  // Reads the WAV header into info. On failure, the reason in why goes to the error console and 0,
  // meaning no buffer, is returned.
  SoundFileInfo info;
  std::string why;
  if (!SoundFile_ReadWav(a.data, a.dataLength, &info, &why)) {
    err_csol->Output("Audio: sound %s cannot play: %s\n", a.name.c_str(), why.c_str());
    return 0;
  }
  // The byte count is frames times sample width times channels: 1000 frames of 16-bit stereo give
  // 1000 * 2 * 2 = 4000 bytes. A size of zero or less, or one past the int32 range that
  // alBufferData takes, is refused.
  const int32_t bytes = info.bitsPerSample / 8;
  const int64_t size = info.frames * bytes * info.channels;
  if (size <= 0 || size > 0x7FFFFFFF) {
    err_csol->Output("Audio: sound %s cannot play: it holds no samples\n", a.name.c_str());
    return 0;
  }
  // The copy in a.samples is what the library buffer plays, and it stays with the asset while that
  // buffer lives.
  a.samples.assign(a.data + info.dataOffset, a.data + info.dataOffset + size);
  // One channel selects a mono format and any other count selects stereo. A width of one byte
  // selects the 8-bit format, any other width the 16-bit one.
  const int32_t format = info.channels == 1 ? (bytes == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                            : (bytes == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, format, a.samples.data(), int32_t(size), info.sampleRate);
  if (alGetError() != 0) return 0;
  return buffer;
}

}  // namespace

// Makes what a sound needs to play, once: a disabled system, an asset without data, or one that
// already has a buffer is left alone. Streamed sounds only clear their path, and decode-at-load
// sounds get a buffer from DecompressOgg. Other Ogg sounds keep their compressed image for the
// stream player and get no buffer. Everything else is read as WAV.
void Audio_PrepareSound(AudioSoundAsset& a) {
  if (g_AudioSystem.disabled || !a.data) return;
  if (a.buffer != 0) return;
  if (a.streamed) {
    a.path = {};
  } else if (a.decodeAtLoad) {
    a.compressedData = a.data;
    a.compressedLength = a.dataLength;
    a.buffer = DecompressOgg(&a);
  } else if (a.ogg) {
    a.compressedData = a.data;
    a.compressedLength = a.dataLength;
  } else {
    a.buffer = BufferFromWav(a);
  }
}

// ---- the sound table ----

void Audio_Load(const std::vector<AudioSoundEntry>& entries) {
  dbg_csol->Output("Audio_Load()\n");
  // Frees every earlier sound, voice and group first, so a second load starts from an empty table.
  Audio_Free();
  // The table has one slot per entry, so an entry's index is its sound id. Entries not present
  // leave a null slot.
  g_AudioSystem.assets.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const AudioSoundEntry& e = entries[i];
    if (!e.present) continue;
    auto a = std::make_unique<AudioSoundAsset>();
    a->name = e.name ? e.name : "";
    a->fileName = e.file ? e.file : "";
    a->gain = e.volume;
    a->group = e.group;
    a->audioIndex = e.audioIndex;
    // Kinds 1 to 100 are streamed Ogg, 102 is Ogg kept in memory and 103 is decoded at load into a
    // buffer. 101 and every other value leave all flags clear, which Audio_PrepareSound reads as
    // WAV.
    switch (e.kind) {
      case 100: a->streamed = a->ogg = true; break;
      case 101: break;
      case 102: a->ogg = true; break;
      case 103: a->decodeAtLoad = true; break;
      default:
        if (e.kind < 100 && e.kind > 0) a->streamed = a->ogg = true;
        break;
    }
    g_AudioSystem.assets[i] = std::move(a);
  }
}

// Binds the audio entries of one image to the sounds of its group. Group 0 is the main image,
// where sounds are also prepared and Ogg sounds probed; for any other group only the data pointers
// are set.
void Audio_WAVs(const std::vector<AudioDataEntry>& entries, int32_t group) {
  dbg_csol->Output("Audio_WAVs()\n");
  Audio_EnsureLibrary();
  // Group membership is settled on the main image's pass, before any sound's group is read below.
  if (group == 0) AudioGroup_AssignSounds();
  for (std::unique_ptr<AudioSoundAsset>& slot : g_AudioSystem.assets) {
    if (!slot) continue;
    AudioSoundAsset& a = *slot;
    // A group the table does not hold is the image's own.
    if (a.group < 1 || a.group >= AudioGroup_Count()) a.group = 0;
    if (a.group != group || a.streamed) continue;
    // An index past the table would read outside the chunk.
    if (a.audioIndex < 0 || a.audioIndex >= int32_t(entries.size())) {
      err_csol->Output("Audio: sound %s names audio entry %d of %d\n", a.name.c_str(), a.audioIndex,
                       int32_t(entries.size()));
      continue;
    }
    const AudioDataEntry& d = entries[size_t(a.audioIndex)];
    a.data = d.data;
    a.dataLength = d.length;
    if (!a.data) continue;
    // The sounds of a group file are decoded by the group's loader.
    if (group != 0) continue;
    Audio_PrepareSound(a);
    // A probe that finds no sample rate leaves the sound in the table but reports it as
    // unplayable.
    if (a.ogg) {
      OggProbeAsset(&a);
      if (a.sampleRate <= 0)
        err_csol->Output("Audio: sound %s cannot play: not an Ogg Vorbis stream\n", a.name.c_str());
    }
  }
}

void Audio_Free() {
  // The sources play the sounds' samples, which go next.
  Audio_FreeSyncGroups();
  AudioGroup_FreeAll();
  if (g_AudioSystem.context) {
    Audio_StopEverything();
    Audio_FreeRuntimeSounds();
    // Each pooled source is stopped and its buffer detached, since the library does not delete a
    // buffer still attached to a source.
    for (uint32_t s : g_AudioSystem.pool) {
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
    }
    for (auto& a : g_AudioSystem.assets) {
      if (a && a->buffer) alDeleteBuffers(1, &a->buffer);
    }
    // The stream player is reset over the same source pool, threaded unless the device choice is
    // the threadless one.
    g_OggAudio.Init(4, g_AudioSystem.pool, ALC_GetDeviceChoice() != ALCDeviceChoice::kThreadless);
    AL_FlushMessages();
  } else {
    // Without a library context there are no library buffers, so only the voice list and the
    // run-time sounds go.
    g_AudioSystem.voices.clear();
    Audio_FreeRuntimeSounds();
  }
  g_AudioSystem.assets.clear();
  Audio_ResetEmitters();
  // A pool resized at run time is rebuilt at the default size.
  if (g_AudioSystem.context && int32_t(g_AudioSystem.pool.size()) != kAudioDefaultVoiceLimit) {
    Audio_DeleteSources();
    Audio_CreateSources(kAudioDefaultVoiceLimit);
  }
  // With a context the voice limit follows the pool size; without one it is one below the default.
  g_AudioSystem.voiceLimit = g_AudioSystem.context ? int32_t(g_AudioSystem.pool.size()) : kAudioDefaultVoiceLimit - 1;
  g_AudioSystem.masterGain = 1;
  if (g_AudioSystem.context) alListenerf(AL_GAIN, 1);
}

int32_t Audio_GetSoundCount() { return int32_t(g_AudioSystem.assets.size()); }

int32_t Audio_FindSoundByName(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_AudioSystem.assets.size(); ++i) {
    if (g_AudioSystem.assets[i] && g_AudioSystem.assets[i]->name == name) return int32_t(i);
  }
  return -1;
}

const char* Audio_GetName(int32_t id) {
  static const char kUndefined[] = "<undefined>";
  // Without the system option every id gives "<undefined>". A voice id is resolved to the sound it
  // plays.
  if (!g_AudioSystem.systemOption) return kUndefined;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* v = Audio_FindVoice(id);
    if (!v) return kUndefined;
    id = v->sound;
  }
  const AudioSoundAsset* a = Audio_GetAsset(id);
  return a ? a->name.c_str() : kUndefined;
}

bool Audio_SoundExists(int32_t id) {
  if (g_AudioSystem.disabled) return false;
  // A voice id counts as existing only while its voice plays; any other id exists when it names an
  // asset.
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* v = Audio_FindVoice(id);
    return v && Audio_IsVoicePlaying(*v);
  }
  return Audio_GetAsset(id) != nullptr;
}

int32_t Audio_GetType(int32_t id) {
  if (g_AudioSystem.disabled) return -1;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* v = Audio_FindVoice(id);
    id = v ? v->sound : -1;
  }
  const AudioSoundAsset* a = Audio_GetAsset(id);
  // Gives 1 for a streamed sound, 0 for any other known sound, and -1 when the id, or a voice's
  // sound, is unknown.
  return a ? (a->streamed ? 1 : 0) : -1;
}

double Audio_GetSoundLength(int32_t id) {
  if (!Audio_On()) return -1;
  if (Audio_IsVoiceId(id)) {
    const AudioVoice* v = Audio_FindVoice(id);
    id = v ? v->sound : -1;
  }
  AudioSoundAsset* a = Audio_GetAsset(id);
  if (!a) return -1;
  // A length once measured is cached in the asset; -1 means not yet known.
  if (a->length >= 0) return a->length;
  if (!a->streamed && !a->ogg && a->buffer >= 1) {
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(a->buffer, AL_SIZE, &size);
    alGetBufferi(a->buffer, AL_BITS, &bits);
    alGetBufferi(a->buffer, AL_CHANNELS, &channels);
    alGetBufferi(a->buffer, AL_FREQUENCY, &frequency);
    if (alGetError() != 0 || bits < 8 || channels < 1 || frequency < 1) return -1;
    // Byte size over channels and sample width gives frames, and frames over frequency gives
    // seconds. For example, 88200 bytes of 16-bit stereo at 44100 Hz are 88200 / 2 / 2 = 22050
    // frames, so 0.5 seconds. A failed query or a zero field returns -1 and caches nothing.
    a->length = double(size / channels / (bits / 8)) / frequency;
  } else if (a->streamed || a->ogg) {
    // Ogg sounds are measured by the stream player's probe. With no sample rate found, the length
    // is set back to -1.
    g_OggAudio.ProbeAsset(a);
    if (a->sampleRate <= 0) {
      a->length = -1;
      return -1;
    }
  }
  return a->length;
}

// Gives a sound new file data; voice ids and empty or over-large images are refused. The image's
// first four bytes decide between Ogg and WAV, and the result tells whether the sound can now
// play.
bool Audio_ReplaceSound(int32_t id, std::vector<uint8_t> bytes) {
  AudioSoundAsset* a = Audio_IsVoiceId(id) ? nullptr : Audio_GetAsset(id);
  if (!a || bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
  // The voices let go of the old samples before their buffer goes.
  for (AudioVoice& v : g_AudioSystem.voices) {
    if (v.active && v.sound == id) Audio_StopVoice(v, true);
  }
  if (a->buffer && g_AudioSystem.context) alDeleteBuffers(1, &a->buffer);
  a->buffer = 0;
  a->samples.clear();
  // The image is added to replacedData rather than swapped in, so an older image a stream may
  // still read stays valid. data then points into the newest one.
  a->replacedData.push_back(std::move(bytes));
  const std::vector<uint8_t>& data = a->replacedData.back();
  a->data = data.data();
  a->dataLength = uint32_t(data.size());
  a->streamed = false;
  a->decodeAtLoad = false;
  // Every flag and measurement from the old data is cleared, so the sound is prepared afresh as
  // in-memory Ogg or as WAV, never as streamed or decode-at-load.
  a->ogg = data.size() >= 4 && std::memcmp(data.data(), "OggS", 4) == 0;
  a->compressedData = nullptr;
  a->compressedLength = 0;
  a->path = {};
  a->length = -1;
  a->sampleRate = 0;
  a->totalSamples = 0;
  // With audio disabled the data is still stored and true is returned; it is prepared only once
  // the library is up.
  if (g_AudioSystem.disabled) return true;
  Audio_EnsureLibrary();
  Audio_PrepareSound(*a);
  if (a->ogg) {
    OggProbeAsset(a);
    return a->sampleRate > 0;
  }
  return a->buffer != 0;
}
