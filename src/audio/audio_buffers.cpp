// Sounds made at run time: buffer sounds (samples taken from a byte
// buffer), play queues (a voice fed buffer after buffer, handing each back
// through an asynchronous event), streams (an Ogg Vorbis file named at run
// time) and recording from a capture device.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "async/async_queue.h"
#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/audio_system.h"
#include "audio/kwal.h"
#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "core/error.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"

namespace {

// These are the values of the script constants buffer_u8, buffer_s16 and audio_stereo as this code
// compares them.
constexpr int32_t kBufferU8 = 1;
constexpr int32_t kBufferS16 = 4;
constexpr int32_t kAudioStereo = 1;
constexpr int32_t kRecordingEvent = 73;  // ev_audio_recording
constexpr int32_t kPlaybackEvent = 74;   // ev_audio_playback
// Capture rate in Hz for every recording channel.
constexpr uint32_t kRecordRate = 16000;

using Table = std::vector<std::unique_ptr<AudioSoundAsset>>;
// Buffer sounds, play queues and streams each have their own table. An id is the kind's base plus
// the slot index, and a freed slot holds null.
Table g_bufferSounds, g_queues, g_streams;

// One open capture device. Its slot index in g_recordings is the channel number handed to scripts.
struct RecordingChannel {
  uint32_t rate = kRecordRate;
  int32_t format = AL_FORMAT_MONO16;
  std::string device;
  bool recording = false;
  ALCdevice_struct* capture = nullptr;
};
// Device names from the last Audio_GetRecorderCount. The recorder indices passed to the info and
// start calls index this list.
std::vector<std::string> g_recorders;
std::vector<std::unique_ptr<RecordingChannel>> g_recordings;

// Maps an id back to its slot in 64 bits, so an id far below the base gives a negative slot
// instead of wrapping. Out-of-range and freed slots give null.
AudioSoundAsset* Slot(Table& table, int32_t id, int32_t base) {
  const int64_t slot = int64_t(id) - base;
  return slot >= 0 && slot < int64_t(table.size()) ? table[size_t(slot)].get() : nullptr;
}

// Takes the first empty slot, else appends, so a freed id is handed out again to the next record
// of that kind.
int32_t Store(Table& table, std::unique_ptr<AudioSoundAsset> record) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = std::move(record);
      return int32_t(i);
    }
  }
  table.push_back(std::move(record));
  return int32_t(table.size()) - 1;
}

// buffer_u8 gives 8-bit formats and anything else 16-bit. Only audio_stereo gives a stereo format,
// so the other two channel values both play mono.
int32_t Format(int32_t type, int32_t channels) {
  const bool stereo = channels == kAudioStereo;
  return type == kBufferU8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                           : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
}

// Accepts 0 to 2, the three channel constants.
bool ValidChannels(int32_t channels) { return channels >= 0 && channels <= 2; }

// The part of a buffer sound's creation that both the script call and the
// play queue use; -1 after its message.
int32_t MakeBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length, int32_t channels) {
  if (type != kBufferU8 && type != kBufferS16) {
    ReportError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* b = Buffer_Get(buffer);
  if (!b) {
    err_csol->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
    return -1;
  }
  if (b->GetUsedSize() == 0) {
    err_csol->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
    return -1;
  }
  // The rate is clamped rather than refused: 500 becomes 1000, and 96000 becomes 48000.
  rate = std::clamp(rate, 1000, 48000);
  if (!ValidChannels(channels)) {
    ReportError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  offset = std::max(offset, 0);
  // Only bytes both written and inside the allocation count.
  const int32_t used = std::min(b->GetUsedSize(), b->size);
  if (int64_t(offset) + int64_t(length) > used || length < 0) {
    err_csol->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n",
                     offset, length);
    return -1;
  }
  // A length of 0 takes everything from offset to the end of the used data.
  if (length == 0) length = used - offset;
  const int32_t format = Format(type, channels);
  const int32_t frameBytes = BytesFromFormat(format) * ChannelsFromFormat(format);
  // Whole frames only; nothing would be played of less than one.
  length -= length % frameBytes;
  if (length <= 0) {
    err_csol->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n",
                     offset, length);
    return -1;
  }
  // Every check above runs before the library is started, so a refused call starts nothing.
  if (!Audio_EnsureLibrary()) return -1;
  auto record = std::make_unique<AudioSoundAsset>();
  AudioSoundAsset& a = *record;
  // The samples are copied: the buffer may be resized or written while the
  // sound plays.
  a.samples.assign(b->data + offset, b->data + offset + length);
  alGenBuffers(1, &a.buffer);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  alBufferData(a.buffer, format, a.samples.data(), length, rate);
  Audio_CheckError("Audio_CreateBufferSound(2)");
  a.channels = channels == kAudioStereo ? 2 : 1;
  a.sampleRate = rate;
  // Length in seconds is frames over rate: 1000 bytes of s16 stereo are 250 frames, which at 8000
  // Hz last 0.03125 seconds.
  a.length = double(length / frameBytes) / rate;
  a.bufferIndex = buffer;
  a.name = "buffer_sound";
  // Marks the byte buffer as used by this sound; FreeBufferSoundSlot removes the mark.
  b->AddUser();
  const int32_t slot = Store(g_bufferSounds, std::move(record));
  return kBufferSoundIdBase + slot;
}

// Hard-stops each active voice playing the given id.
void StopVoicesOf(int32_t id) {
  for (AudioVoice& v : Audio_Voices()) {
    if (v.active && v.sound == id) Audio_StopVoice(v, true);
  }
}

void FreeBufferSoundSlot(size_t slot) {
  AudioSoundAsset& a = *g_bufferSounds[slot];
  // Drops the user mark taken at creation, then deletes the library buffer only if the library
  // still knows it.
  if (IBuffer* b = Buffer_Get(a.bufferIndex)) b->RemoveUser();
  if (a.buffer != 0 && alIsBuffer(a.buffer)) alDeleteBuffers(1, &a.buffer);
  g_bufferSounds[slot].reset();
}

// Posts an ev_audio_playback event. The async queue then owns the map and destroys it after
// delivery.
void PostPlayback(int32_t queueId, int32_t buffer, bool shutdown) {
  const DsMapEntry entries[] = {
      {"queue_id", double(queueId), nullptr}, {"buffer_id", double(buffer), nullptr},
      {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr}};
  Async_PostMapEvent(DsMap_Create(3, entries), kPlaybackEvent);
}

// Unqueues one processed buffer and frees its buffer sound; the index of the
// byte buffer it came from, -1 when it was none of ours.
int32_t ReturnBuffer(uint32_t source) {
  uint32_t name = 0;
  // The unqueued buffer is matched to its buffer sound by library buffer name. Freeing that sound
  // stops only voices playing the buffer sound's own id, not the queue's voice.
  alSourceUnqueueBuffers(source, 1, &name);
  for (size_t i = 0; i < g_bufferSounds.size(); ++i) {
    if (g_bufferSounds[i] && name != 0 && g_bufferSounds[i]->buffer == name) {
      const int32_t index = g_bufferSounds[i]->bufferIndex;
      Audio_FreeBufferSound(kBufferSoundIdBase + int32_t(i));
      return index;
    }
  }
  return -1;
}

// The queue's voice is the one playing the queue id that holds a source and is not counting down
// to a stop.
AudioVoice* QueueVoice(int32_t queueId) {
  for (AudioVoice& v : Audio_Voices()) {
    if (v.stopCountdown == 0 && v.sound == queueId && v.sourceIndex >= 0) return &v;
  }
  return nullptr;
}

}  // namespace

AudioSoundAsset* Audio_BufferSoundRecord(int32_t id) { return Slot(g_bufferSounds, id, kBufferSoundIdBase); }
AudioSoundAsset* Audio_PlayQueueRecord(int32_t id) { return Slot(g_queues, id, kPlayQueueIdBase); }
// Destroyed streams are hidden, so a destroyed id reads as unknown while its slot waits for the
// player to finish with it.
AudioSoundAsset* Audio_StreamRecord(int32_t id) {
  AudioSoundAsset* a = Slot(g_streams, id, kStreamIdBase);
  return a && !a->destroyed ? a : nullptr;
}

// ---- buffer sounds ----

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (Audio_Disabled()) return -1;
  return MakeBufferSound(buffer, type, rate, offset, length, channels);
}

bool Audio_FreeBufferSound(int32_t id) {
  // Voices playing the sound are stopped before its buffer is deleted.
  if (Audio_Disabled() || !Audio_BufferSoundRecord(id)) return false;
  StopVoicesOf(id);
  FreeBufferSoundSlot(size_t(id - kBufferSoundIdBase));
  return true;
}

// ---- play queues ----

int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels) {
  if (Audio_Disabled()) return -1;
  if (!ValidChannels(channels)) {
    ReportError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (type != kBufferU8 && type != kBufferS16) {
    ReportError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  auto record = std::make_unique<AudioSoundAsset>();
  // The rate is clamped as for buffer sounds. Type, channels and format are kept so every buffer
  // queued later is made in the same format.
  record->sampleRate = std::clamp(rate, 1000, 48000);
  record->queueType = type;
  record->queueChannels = channels;
  record->queueFormat = Format(type, channels);
  record->playQueue = true;
  record->channels = 1;
  record->length = 0;
  record->name = "play_queue";
  const int32_t id = kPlayQueueIdBase + Store(g_queues, std::move(record));
  err_csol->Output("create queue %d\n", id);
  return id;
}

// Each call makes a new buffer sound from the byte buffer in the queue's format and queues it on
// the queue's voice. That voice is allocated at priority 10 on the first call, or after the
// previous one stopped. Returns the voice id, or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length) {
  if (!Audio_On()) return -1;
  AudioSoundAsset* q = Audio_PlayQueueRecord(queue);
  if (!q) {
    err_csol->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queue);
    return -1;
  }
  const int32_t sound = MakeBufferSound(buffer, q->queueType, q->sampleRate, offset, length, q->queueChannels);
  AudioSoundAsset* bs = Audio_BufferSoundRecord(sound);
  if (!bs) {
    err_csol->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", sound);
    return -1;
  }
  AudioVoice* v = QueueVoice(queue);
  if (!v) {
    v = Audio_AllocVoice(queue, 10.0f);
    if (!v) return -1;
    // An allocated voice is taken out of any emitter and reset as a plain global voice playing the
    // queue id.
    if (v->emitter >= 0) AudioEmitter_RemoveVoice(v->emitter, v);
    v->id = Audio_NextVoiceId();
    v->sound = queue;
    v->gain = 1;
    v->gainStepsLeft = 0;
    v->listenerMask = Audio_GlobalListenerMask();
    v->loop = false;
    v->priority = 10.0f;
    v->stopCountdown = 0;
    // Clearing the static buffer leaves the source free to take queued buffers.
    alSourcei(Audio_VoiceSource(*v), AL_BUFFER, 0);
    Audio_PlaceOnListener(Audio_VoiceSource(*v), q->gain, q->pitch);
  }
  const uint32_t source = Audio_VoiceSource(*v);
  if (bs->buffer != 0) {
    alSourceQueueBuffers(source, 1, &bs->buffer);
    if (alGetError() != 0) err_csol->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
  }
  alSourcei(source, AL_LOOPING, 0);
  if (alGetError() != 0) err_csol->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return v->id;
}

// Unqueues each buffer the source has finished and frees its buffer sound. While the voice still
// plays a play queue, an ev_audio_playback event is posted for each, with the byte buffer's index,
// or -1 if no buffer sound matched.
void Audio_ServiceQueue(AudioVoice& v, int32_t queueId, bool shutdown) {
  if (v.sourceIndex < 0) return;
  const uint32_t source = Audio_VoiceSource(v);
  int32_t processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    const int32_t buffer = ReturnBuffer(source);
    if (Audio_IsPlayQueueId(v.sound)) PostPlayback(queueId, buffer, shutdown);
  }
}

// Runs over every live queue that has a voice, handing back the buffers finished since the last
// call.
void Audio_TickQueues() {
  for (size_t i = 0; i < g_queues.size(); ++i) {
    if (!g_queues[i]) continue;
    const int32_t id = kPlayQueueIdBase + int32_t(i);
    if (AudioVoice* v = QueueVoice(id)) Audio_ServiceQueue(*v, id, false);
  }
}

bool Audio_FreePlayQueue(int32_t queue) {
  if (Audio_Disabled() || !Audio_PlayQueueRecord(queue)) return false;
  if (AudioVoice* v = QueueVoice(queue)) {
    // Played and stopped at once, every queued buffer counts as played.
    const uint32_t source = Audio_VoiceSource(*v);
    // Playing and then stopping marks every queued buffer processed, so all of them are unqueued
    // and handed back with queue_shutdown set.
    alSourcePlay(source);
    alSourceStop(source);
    int32_t processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) PostPlayback(queue - kPlayQueueIdBase, ReturnBuffer(source), true);
    Audio_StopVoice(*v, true);
    // Clearing the sound keeps QueueVoice from matching this voice again.
    v->sound = -1;
  }
  // The slot is freed and may go to the next queue created.
  g_queues[size_t(queue - kPlayQueueIdBase)].reset();
  return true;
}

void Audio_AdvanceBufferFades() {
  // Streams are not part of this walk.
  for (Table* t : {&g_bufferSounds, &g_queues}) {
    for (auto& a : *t) {
      if (a) Audio_AdvanceAssetFade(*a);
    }
  }
}

// ---- streams ----

int32_t Audio_CreateStream(const char* file) {
  if (Audio_Disabled()) return -1;
  LoadSave_MappedPath path;
  // The save area is searched before the bundle, so a saved file of the same name is the one used.
  if (file && LoadSave_SaveFileExists(file)) path = LoadSave_SaveFileName(file);
  else if (file && LoadSave_BundleFileExists(file)) path = LoadSave_BundleFileName(file);
  if (path.empty()) {
    err_csol->Output("audio_create_stream : could not file file '%s'\n", file ? file : "");
    return -1;
  }
  auto record = std::make_unique<AudioSoundAsset>();
  record->name = file;
  record->fileName = path.str();
  record->path = path;
  record->streamed = true;
  record->ogg = true;
  record->channels = 1;
  record->length = -1;  // measured when first asked
  // A destroyed record may still be playing out: its slot stays taken.
  const int32_t slot = Store(g_streams, std::move(record));
  err_csol->Output("create stream %d\n", kStreamIdBase + slot);
  return kStreamIdBase + slot;
}

int32_t Audio_DestroyStream(int32_t id) {
  if (Audio_Disabled()) return -1;
  // Ids outside the stream range are reported. Ids in range but unknown or already destroyed
  // return -1 without a message.
  if (id < kStreamIdBase || id >= kAudioVoiceIdBase) {
    err_csol->Output("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  AudioSoundAsset* a = Audio_StreamRecord(id);
  if (!a) return -1;
  StopVoicesOf(id);
  // The record stays until Audio_TickStreams sees the stream player no longer playing it.
  a->destroyed = true;
  return 1;
}

void Audio_TickStreams() {
  for (auto& a : g_streams) {
    // Frees each destroyed stream once the player has finished with it; until then its slot stays
    // taken.
    if (a && a->destroyed && !g_OggAudio.PlaysAsset(a.get())) a.reset();
  }
}

// ---- recording ----

int32_t Audio_GetRecorderCount() {
  if (Audio_Disabled()) return 0;
  g_recorders.clear();
  // The library gives the capture names as a run of NUL-terminated strings ended by an empty one.
  // Each is copied, and the new list replaces the previous one.
  const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  while (names && *names) {
    g_recorders.emplace_back(names);
    names += std::strlen(names) + 1;
  }
  return int32_t(g_recorders.size());
}

std::string Audio_GetOutputName() {
  if (Audio_Disabled()) return "unknown";
  ALCcontext* context = alcGetCurrentContext();
  const char* name = context ? alcGetString(alcGetContextsDevice(context), ALC_DEVICE_SPECIFIER) : nullptr;
  return name ? name : "unknown";
}

int32_t Audio_GetRecorderInfo(int32_t index) {
  if (Audio_Disabled()) return -1;
  // An index equal to the count is reported as a device no longer attached; anything else past the
  // list is out of range.
  if (index < 0 || index > int32_t(g_recorders.size())) {
    err_csol->Output("audio_get_recorder_info: device %d not available\n", index);
    return -1;
  }
  if (index == int32_t(g_recorders.size())) {
    err_csol->Output("audio_get_recorder_info: device %d no longer attached\n", index);
    return -1;
  }
  // Every recorder is described as 16-bit at the fixed capture rate, with channels 0.
  const DsMapEntry entries[] = {{"name", 0, g_recorders[size_t(index)].c_str()},
                                {"index", double(index), nullptr},
                                {"data_format", double(kBufferS16), nullptr},
                                {"sample_rate", double(kRecordRate), nullptr},
                                {"channels", 0, nullptr}};
  return DsMap_Create(5, entries);
}

int32_t Audio_StartRecording(int32_t index) {
  if (Audio_Disabled()) return -1;
  if (index < 0 || index > int32_t(g_recorders.size())) {
    err_csol->Output("audio_start_recording: device %d out of range\n", index);
    return -1;
  }
  if (index == int32_t(g_recorders.size())) {
    err_csol->Output("audio_start_recording: device %d not available\n", index);
    return -1;
  }
  const std::string& name = g_recorders[size_t(index)];
  RecordingChannel* channel = nullptr;
  int32_t slot = -1;
  // Finds an open channel for the device by name; if there are several, the last one wins.
  for (size_t i = 0; i < g_recordings.size(); ++i) {
    if (g_recordings[i] && g_recordings[i]->device == name) {
      channel = g_recordings[i].get();
      slot = int32_t(i);
    }
  }
  if (channel && channel->recording) {
    err_csol->Output("audio_start_recording: device %d already recording\n", index);
    return -1;
  }
  if (!channel) {
    // The capture ring holds 32000 samples, which is two seconds at 16000 Hz mono.
    ALCdevice_struct* capture = alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, 32000);
    Audio_CheckError("alcCaptureOpenDevice");
    if (!capture) {
      err_csol->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    auto made = std::make_unique<RecordingChannel>();
    made->device = name;
    made->capture = capture;
    channel = made.get();
    // The new channel takes the first empty slot, else a new one at the end. That slot number is
    // the returned channel.
    slot = -1;
    for (size_t i = 0; i < g_recordings.size() && slot < 0; ++i) {
      if (!g_recordings[i]) slot = int32_t(i);
    }
    if (slot < 0) {
      slot = int32_t(g_recordings.size());
      g_recordings.emplace_back();
    }
    g_recordings[size_t(slot)] = std::move(made);
  }
  // An existing channel that is not recording is started again in its own slot.
  alcCaptureStart(channel->capture);
  Audio_CheckError("alcCaptureStart");
  channel->recording = true;
  return slot;
}

int32_t Audio_StopRecording(int32_t channel) {
  RecordingChannel* c =
      channel >= 0 && channel < int32_t(g_recordings.size()) ? g_recordings[size_t(channel)].get() : nullptr;
  if (!c || !c->recording) {
    err_csol->Output("audio_stop_recording : recorder %d is not currently recording\n", channel);
    return -1;
  }
  // Stopping closes the device and empties the slot, so the channel number may go to the next
  // recording.
  alcCaptureStop(c->capture);
  alcCaptureCloseDevice(c->capture);
  g_recordings[size_t(channel)].reset();
  return 0;
}

void Audio_TickRecording() {
  for (size_t i = 0; i < g_recordings.size(); ++i) {
    RecordingChannel* c = g_recordings[i].get();
    if (!c || !c->recording) continue;
    int32_t samples = 0;
    alcGetIntegerv(c->capture, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Samples are fetched only once more than a tenth of a second is waiting: at 16000 Hz, more
    // than 1600 of them.
    if (samples <= 0 || double(samples) / c->rate <= 0.1) continue;
    // Each mono 16-bit sample takes two bytes, and the read is capped by the buffer's actual size.
    const int32_t buffer = Buffer_Create(2 * samples, eBuffer_Fast, 1);
    IBuffer* b = Buffer_Get(buffer);
    if (!b) continue;
    alcCaptureSamples(c->capture, b->data, std::min(samples, b->size / 2));
    b->usedSize = std::min(2 * samples, b->size);
    const DsMapEntry entries[] = {{"buffer_id", double(buffer), nullptr},
                                  {"channel_index", double(i), nullptr},
                                  {"data_len", double(2 * samples), nullptr}};
    // The byte buffer travels with the event, and the map event's clean-up frees it after
    // delivery.
    Async_PostMapEventWithBuffer(DsMap_Create(3, entries), buffer, kRecordingEvent);
  }
}

void Audio_FreeRuntimeSounds() {
  // Buffer sounds go through FreeBufferSoundSlot, so their byte buffers lose their user mark.
  // Queues and streams are only dropped, and open capture devices are closed.
  for (size_t i = 0; i < g_bufferSounds.size(); ++i) {
    if (g_bufferSounds[i]) FreeBufferSoundSlot(i);
  }
  g_bufferSounds.clear();
  g_queues.clear();
  g_streams.clear();
  for (auto& c : g_recordings) {
    if (c && c->capture) alcCaptureCloseDevice(c->capture);
  }
  g_recordings.clear();
  g_recorders.clear();
}
