// Sync groups: Ogg Vorbis tracks decoded side by side from one group
// position, each at its own sound gain, and mixed into one 16-bit stream
// that a single source of the group's plays. A shorter track repeats at the
// group position modulo its length, so layers never drift apart.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/audio_system.h"
#include "audio/kwal.h"
#include "audio/media_control.h"
#include "core/console.h"
#include "core/timer.h"
#include "files/loadsave.h"
#include "gfx/debug_overlay.h"

namespace {

constexpr int32_t kTrackCapacity = 32;  // stream channels per thread with 128 sources
// Gain below which StartTracks and UpdateTracks skip decoding a track. The overlay also uses it to
// colour tracks.
constexpr float kAudible = 0.01f;

// commandAsset is set by AddTrack. lastGain is the gain at the end of the previous block, so
// MixTrack ramps from it.
struct SyncTrack {
  SOggChannel channel;
  AudioSoundAsset* commandAsset = nullptr;
  bool busy = false;  // shared under the group's lock
  float lastGain = 0;
  std::atomic<int64_t> totalFrames{0};  // also read by the debug overlay
};

// Public calls only set request flags under lock_, and Pass consumes them. Pass runs either on the
// group's own thread or from PumpAll before each block of the threadless output. Two OpenAL
// buffers alternate, each filled from its own mix_ vector.
class COggSyncThread {
 public:
  COggSyncThread(int32_t number, bool loop, bool threaded) : number_(number), loop_(loop) {
    tracks_.resize(kTrackCapacity);
    for (auto& t : tracks_) t = std::make_unique<SyncTrack>();
    mix_[0].assign(kOggBlockBytes / 2, 0);
    mix_[1].assign(kOggBlockBytes / 2, 0);
    alGenSources(1, &source_);
    // The source stays silent until the first play has queued both blocks.
    alSourcef(source_, AL_GAIN, 0.0f);
    alGenBuffers(2, buffers_);
    if (threaded) thread_ = Ogg_StartPassThread([this] { return Pass(); });
  }
  // Setting stop_ under the lock makes the next Pass leave. Without a thread, Pass is called here
  // to do that. The OpenAL objects are deleted only after the thread has joined, because Pass uses
  // them.
  ~COggSyncThread() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    else Pass();  // the leaving steps
    FlushMessages();
    alDeleteSources(1, &source_);
    alDeleteBuffers(2, buffers_);
  }

  // Returns the new track's index. Past capacity the count is put back, an error is written and no
  // track is stored.
  int32_t AddTrack(AudioSoundAsset* asset) {
    std::lock_guard<std::mutex> hold(lock_);
    const int32_t index = trackCount_++;
    if (trackCount_ > kTrackCapacity) {
      err_csol->Output("Too many sounds added to sync group, not adding this one.\n");
      trackCount_ = kTrackCapacity;
      return index;
    }
    SyncTrack& t = *tracks_[size_t(index)];
    t.commandAsset = asset;
    t.busy = true;
    return index;
  }
  void Start() {
    std::lock_guard<std::mutex> hold(lock_);
    // A group with no tracks ignores the start. playing_ turns true at once, before Pass has acted
    // on the request.
    if (trackCount_ > 0) {
      playRequest_ = true;
      playing_ = true;
    }
  }
  void Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    stopRequest_ = true;
    playing_ = false;
  }
  void Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    pauseRequest_ = true;
  }
  void Resume() {
    std::lock_guard<std::mutex> hold(lock_);
    resumeRequest_ = true;
  }
  // Reports the requested state, not the OpenAL source state.
  bool Playing() {
    std::lock_guard<std::mutex> hold(lock_);
    return playing_;
  }
  // Writes the thread's messages; true once the group has given up.
  bool FlushMessages() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!messages_.empty()) err_csol->Output("%s", messages_.c_str());
    messages_.clear();
    return quit_;
  }

  // Uses the first track's asset rate, probing the asset if the rate is unknown. For example,
  // queuedPosition_ 12288 with 2 blocks of 4096 queued and offset 1000 gives 5096 frames, about
  // 0.1156 s at 44100 Hz.
  double TrackPosition() {
    const SyncTrack& first = *tracks_[0];
    AudioSoundAsset* a = first.commandAsset;
    int32_t rate = 44100;
    if (a) {
      if (a->sampleRate < 1) g_OggAudio.ProbeAsset(a);
      rate = std::max(1, a->sampleRate);
    }
    int32_t offset = 0, queued = 0;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    // The queued position lies past every queued block; the one playing
    // began that many blocks earlier.
    const int64_t position = queuedPosition_.load() - int64_t(queued) * framesPerBlock_.load() + offset;
    return double(std::max<int64_t>(position, 0)) / rate;
  }

  int32_t TrackCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return trackCount_;
  }
  // Counts how often Pass restarted a source that had stopped while tracks were open.
  int32_t Restarts() const { return restarts_.load(); }

  // One pass of the group's work; false once it has left.
  bool Pass();
  // The group's part of the sync-group overlay, read without the group's
  // lock as the overlay reads it: the queue, then a line per track.
  void DrawDebug(int32_t debugIndex, int32_t usedCount);

 private:
  // Formats the message outside the lock and prefixes the group number. Once the buffer holds 8192
  // characters, further messages are dropped until FlushMessages.
  void Message(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(lock_);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "(%d): ", number_);
    if (messages_.size() < 8192) messages_ += std::string(prefix) + text;
  }
  // busy is cleared under lock_ because AddTrack writes it under the same lock.
  void CloseTrack(SyncTrack& t) {
    t.channel.Close();
    t.channel.state = kOggIdle;
    t.channel.buffersPlayed.store(0);
    std::lock_guard<std::mutex> hold(lock_);
    t.busy = false;
  }
  void MixTrack(const int16_t* source, int32_t bytes, float startGain, float endGain);
  int32_t FillTrack(SyncTrack& t);
  bool StartTracks(int32_t count);
  void UpdateTracks(int32_t count);
  void Leave();

  int32_t number_;
  bool loop_;
  std::vector<std::unique_ptr<SyncTrack>> tracks_;
  int32_t trackCount_ = 0;
  std::mutex lock_;  // "OggMutex"
  std::string messages_;
  bool quit_ = false, stop_ = false;
  bool stopRequest_ = false, playRequest_ = false, pauseRequest_ = false, resumeRequest_ = false;
  bool playing_ = false;
  bool left_ = false;
  std::vector<int16_t> mix_[2];
  // Index of the mix_ vector the next decoded block is added into.
  int32_t current_ = 0;
  uint32_t buffers_[2] = {0, 0};
  uint32_t source_ = 0;
  // Zero after a stop, which keeps Pass from restarting the source.
  int32_t count_ = 0;  // tracks opened by the last start
  int32_t format_ = AL_FORMAT_STEREO16;
  int32_t rate_ = 44100;
  std::atomic<int64_t> framesPerBlock_{4096};
  // Group frame at which the next block to be mixed begins.
  int64_t groupPosition_ = 0;
  // Atomic because TrackPosition and the overlay read it from other threads.
  std::atomic<int64_t> queuedPosition_{0};
  std::atomic<int32_t> restarts_{0};
  // Scratch space for one decoded block of a single track before it is mixed.
  std::vector<int16_t> decoded_ = std::vector<int16_t>(kOggBlockBytes / 2);
  std::thread thread_;
};

// The gain ramps linearly across the block so a gain change does not click. For example, n = 4
// going from 0 to 1 applies 0, 0.25, 0.5 and 0.75. The sum is clamped to ±32767 before narrowing.
void COggSyncThread::MixTrack(const int16_t* source, int32_t bytes, float startGain, float endGain) {
  int16_t* mix = mix_[current_].data();
  const int32_t n = bytes / 2;
  for (int32_t i = 0; i < n; ++i) {
    const float g = float(i) / float(n) * float(endGain - startGain) + startGain;
    const int32_t v = std::clamp(int32_t(g * float(source[i]) + float(mix[i])), -32767, 32767);
    mix[i] = int16_t(v);
  }
}

// Decodes one block, forwards decoder errors as messages and treats a negative result as 0.
// Partial frames are trimmed: with 2 channels a frame is 4 bytes, so 4098 becomes 4096. Returns
// the bytes mixed; 0 means the track has nothing more.
int32_t COggSyncThread::FillTrack(SyncTrack& t) {
  SOggChannel& c = t.channel;
  std::string error;
  int32_t filled =
      Ogg_DecodeBlock(&c.decoder, reinterpret_cast<uint8_t*>(decoded_.data()), kOggBlockBytes, loop_, &error);
  if (!error.empty()) Message("%s", error.c_str());
  if (filled < 0) return 0;
  const int32_t frame = c.info ? 2 * c.info->channels : 2;
  filled -= filled % frame;
  const float gain = t.commandAsset ? t.commandAsset->gain : 0.0f;
  if (filled > 0) MixTrack(decoded_.data(), filled, t.lastGain, gain);
  t.lastGain = gain;
  return filled;
}

// Reopens every track with an asset, from its file when streamed and from memory otherwise. Any
// open failure aborts the whole start. Silent tracks are not decoded for the first block, and a
// track whose first decode gives nothing is closed.
bool COggSyncThread::StartTracks(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    SyncTrack& t = *tracks_[size_t(i)];
    AudioSoundAsset* a = t.commandAsset;
    if (!a) continue;
    t.lastGain = a->gain;
    t.channel.Close();
    t.channel.asset = a;
    const bool opened = a->streamed ? t.channel.OpenFile(a->path, nullptr) : t.channel.OpenMemory(nullptr);
    if (!opened) {
      Message("failed to open stream file!\n");
      return false;
    }
    t.channel.state = 2;
    t.channel.buffersPlayed.store(0);
    // At least 1, so the modulo in UpdateTracks never divides by zero.
    t.totalFrames = std::max<int64_t>(1, ov_pcm_total(&t.channel.decoder, -1));
    {
      std::lock_guard<std::mutex> hold(lock_);
      t.busy = true;
    }
    if (a->gain >= kAudible && FillTrack(t) == 0) CloseTrack(t);
  }
  return true;
}

// Every audible track seeks to the group position modulo its own length before decoding, keeping
// layers aligned. For example, with length 100000 and group position 230000 the target is 30000.
// Tracks silent at both ends of the block skip decoding and rejoin through that seek. A track that
// decodes nothing is closed.
void COggSyncThread::UpdateTracks(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    SyncTrack& t = *tracks_[size_t(i)];
    if (t.channel.state == kOggIdle || !t.channel.decoderOpen) continue;
    const float gain = t.commandAsset ? t.commandAsset->gain : 0.0f;
    if (t.lastGain < kAudible && gain < kAudible) continue;  // silent: rejoins through the seek
    const int64_t target = groupPosition_ % t.totalFrames.load();
    t.channel.buffersPlayed.fetch_add(1);
    if (ov_pcm_tell(&t.channel.decoder) != target) ov_pcm_seek(&t.channel.decoder, target);
    if (FillTrack(t) == 0) t.channel.state = kOggEnding;
    if (t.channel.state == kOggEnding) CloseTrack(t);
  }
}

// Setting left_ makes every later Pass return false at once.
void COggSyncThread::Leave() {
  Ogg_StopAndUnqueue(source_);
  for (auto& t : tracks_) {
    if (t->channel.decoderOpen) CloseTrack(*t);
  }
  left_ = true;
}

// Copies and clears the requests under the lock, then does the OpenAL work without it, so callers
// are not blocked by decoding.
bool COggSyncThread::Pass() {
  if (left_) return false;
  bool stopRequest, playRequest, pauseRequest, resumeRequest, quit, stop;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopRequest = stopRequest_, playRequest = playRequest_, pauseRequest = pauseRequest_;
    resumeRequest = resumeRequest_;
    stopRequest_ = playRequest_ = pauseRequest_ = resumeRequest_ = false;
    quit = quit_, stop = stop_;
  }
  if (quit || stop) {
    Leave();
    return false;
  }
  int32_t state = AL_INITIAL;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // A play request while the source is playing is dropped with a message.
  if (playRequest) {
    if (state == AL_PLAYING) {
      Message("OggSyncThread already playing, ignoring new play request\n");
      return true;
    }
    std::fill(mix_[0].begin(), mix_[0].end(), int16_t(0));
    std::fill(mix_[1].begin(), mix_[1].end(), int16_t(0));
    groupPosition_ = 0;
    int32_t count = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // count is one past the highest index holding an asset.
      for (int32_t i = 0; i < trackCount_; ++i) {
        if (tracks_[size_t(i)]->commandAsset) count = i + 1;
      }
    }
    current_ = 0;
    // quit_ makes the next Pass leave, and Audio_TickSyncGroups then destroys the group.
    if (!StartTracks(count)) {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
      return true;
    }
    count_ = count;
    // Format and rate come from the first track, so all tracks are mixed as if they shared them.
    const vorbis_info* info = tracks_[0]->channel.info;
    const int32_t channels = info ? info->channels : 2;
    format_ = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    rate_ = info ? int32_t(info->rate) : 44100;
    framesPerBlock_ = kOggBlockBytes / (channels * 2);
    // Block 0 was mixed into mix_[0] by StartTracks at group position 0. Block 1 is mixed next at
    // position framesPerBlock_, so groupPosition_ ends two blocks in.
    alBufferData(buffers_[0], format_, mix_[0].data(), kOggBlockBytes, rate_);
    current_ = 1;
    groupPosition_ += framesPerBlock_;
    queuedPosition_ = groupPosition_;
    UpdateTracks(count_);
    alBufferData(buffers_[1], format_, mix_[1].data(), kOggBlockBytes, rate_);
    groupPosition_ += framesPerBlock_;
    alSourceQueueBuffers(source_, 2, buffers_);
    queuedPosition_ = groupPosition_;
    alSetPlayListenerMask(1);
    alSourcePlay(source_);
    alSourcef(source_, AL_GAIN, 1.0f);
    current_ = 0;
    return true;
  }
  bool restart = false;
  if (stopRequest) {
    Ogg_StopAndUnqueue(source_);
    count_ = 0;
  } else {
    // A stopped source with open tracks means the queue ran dry, so it is refilled and played
    // again.
    restart = count_ > 0 && state == AL_STOPPED;
  }
  if (restart || (state == AL_PLAYING && !stopRequest)) {
    int32_t processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    // Refills each processed buffer with the block at groupPosition_, then advances the group
    // position one block.
    for (int32_t i = 0; i < processed; ++i) {
      uint32_t name = 0;
      alSourceUnqueueBuffers(source_, 1, &name);
      if (name == 0) break;
      queuedPosition_ = groupPosition_ + framesPerBlock_;
      // The mix buffer of the buffer just unqueued: the playing one is never touched.
      current_ = name == buffers_[1] ? 1 : 0;
      std::fill(mix_[current_].begin(), mix_[current_].end(), int16_t(0));
      UpdateTracks(count_);
      alBufferData(name, format_, mix_[current_].data(), kOggBlockBytes, rate_);
      current_ ^= 1;
      groupPosition_ = queuedPosition_;
      alSourceQueueBuffers(source_, 1, &name);
    }
    if (restart) {
      alSourcePlay(source_);
      restarts_.fetch_add(1);
    }
  }
  // Both checks use the state read at the start of this pass.
  if (pauseRequest && state == AL_PLAYING) alSourcePause(source_);
  if (resumeRequest && state == AL_PAUSED) alSourcePlay(source_);
  return true;
}

// Reads the source and atomics without lock_, apart from the track count. Queued buffers are drawn
// as 100-pixel boxes. The marker in the first box sits at offset frames times channels times 2
// bytes as a share of kOggBlockBytes, scaled to 100 pixels.
void COggSyncThread::DrawDebug(int32_t debugIndex, int32_t usedCount) {
  constexpr uint32_t kOutline = 0xFF000000, kWhite = 0xFFFFFFFF;
  const float line = DebugOverlay_LineHeight();
  const int32_t trackCount = TrackCount();
  const int64_t position = queuedPosition_.load();  // the group position once a pass is done
  DebugOverlay_PrintOutlined(10, 100, kOutline, kWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                             usedCount, debugIndex, trackCount, restarts_.load());
  float y = 100 + 2 * line;
  int32_t queued = 0, offset = 0, state = AL_INITIAL;
  alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  const AudioSoundAsset* first = tracks_[0]->commandAsset;
  const int32_t firstChannels = first ? std::max(1, first->channels) : 1;
  for (int32_t i = 0; i < queued; ++i) {
    DebugOverlay_FillRect(10 + 105.0f * float(i), y, 100, line, 0xFFFFFFFF);
    if (i == 0) DebugOverlay_FillRect(10 + float(offset) * 200 * float(firstChannels) / kOggBlockBytes, y, 1, line, 0xFF0000FF);
  }
  DebugOverlay_PrintOutlined(10, y, kOutline, kWhite, "%d buffers queued", queued);
  y += 2 * line;
  for (int32_t i = 0; i < trackCount; ++i, y += line) {
    const SyncTrack& t = *tracks_[size_t(i)];
    AudioSoundAsset* a = t.commandAsset;
    int32_t rate = 44100;
    if (a) {
      if (a->sampleRate < 1) g_OggAudio.ProbeAsset(a);
      rate = a->sampleRate;
    }
    uint32_t colour = a && a->gain > kAudible ? 0xFF00FF00 : 0xFF0000FF;
    // The source state overrides the gain colour.
    if (state == AL_INITIAL) colour = 0xFF00FFFF;
    else if (state == AL_PAUSED) colour = 0xFFFF0000;
    else if (state == AL_STOPPED) colour = 0xFFFF00FF;
    // The track's length as its last start measured it: the decoder itself
    // belongs to the group's thread.
    const int64_t frames = t.totalFrames.load();
    // The length shows as 0 before the group has first played.
    const long long total = state == AL_INITIAL ? 0 : (long long)frames;
    const int64_t length = std::max<int64_t>(1, frames);
    DebugOverlay_PrintOutlined(10, y, kOutline, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
                               i, a ? a->fileName.c_str() : "NULL", total, a ? a->channels : 1, rate,
                               (long long)frames, (long long)(position % length));
  }
}

// A group's id is its slot index. Destroyed groups leave a null slot that later creations reuse.
std::vector<std::unique_ptr<COggSyncThread>> g_syncGroups;
// -1 turns the overlay off.
int32_t g_syncDebug = -1;

// Returns null for out-of-range or freed slots.
COggSyncThread* Group(int32_t index) {
  return index >= 0 && index < int32_t(g_syncGroups.size()) ? g_syncGroups[size_t(index)].get() : nullptr;
}

bool Threaded() { return ALC_GetDeviceChoice() != ALCDeviceChoice::kThreadless; }

// The threadless output runs the groups' passes before each block.
void PumpAll() {
  g_OggAudio.Pump();
  MCI_PumpMusic();
  for (auto& g : g_syncGroups) {
    if (g) g->Pass();
  }
}

}  // namespace

// Takes the first empty slot, growing by 8 when all are full. For example, 8 full slots become 16
// and slot 8 is used. On the threadless output, PumpAll is installed as the block hook so groups
// advance with rendering.
int32_t Audio_CreateSyncGroup(bool loop) {
  if (!Audio_On() || !Audio_EnsureLibrary()) return -1;
  size_t slot = 0;
  while (slot < g_syncGroups.size() && g_syncGroups[slot]) ++slot;
  if (slot == g_syncGroups.size()) g_syncGroups.resize(g_syncGroups.size() + 8);
  g_syncGroups[slot] = std::make_unique<COggSyncThread>(int32_t(slot), loop, Threaded());
  if (!Threaded()) ALC_SetBlockHook(PumpAll);
  Audio_CheckError("Audio_CreateSyncGroup");
  return int32_t(slot);
}

void Audio_DestroySyncGroup(int32_t group) {
  if (Audio_On() && Group(group)) g_syncGroups[size_t(group)].reset();
}

// Ids at or above kAudioVoiceIdBase are not assets. Only Ogg data can be decoded here, so
// uncompressed sounds are refused. A streamed asset's path is resolved from the bundle on first
// use and stored on the asset. Returns the track index, or -1.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound) {
  if (!Audio_On()) return -1;
  AudioSoundAsset* a = sound < kAudioVoiceIdBase ? Audio_GetAsset(sound) : nullptr;
  if (!a) {
    err_csol->Output("Error: no sound exists for soundid %d\n", sound);
    return -1;
  }
  if (!a->streamed && !a->ogg) {
    err_csol->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroup_IsLoaded(a->group)) {
    err_csol->Output("%s: Audio Group %d is not loaded\n", a->name.c_str(), a->group);
    return -1;
  }
  if (a->streamed && a->path.empty() && LoadSave_BundleFileExists(a->fileName.c_str()))
    a->path = LoadSave_BundleFileName(a->fileName.c_str());
  if (a->streamed && a->path.empty()) {
    err_csol->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", a->name.c_str());
    return -1;
  }
  COggSyncThread* g = Group(group);
  return g ? g->AddTrack(a) : -1;
}

// Invalid groups, or audio switched off, make these calls do nothing.
void Audio_StartSyncGroup(int32_t group) {
  if (COggSyncThread* g = Audio_On() ? Group(group) : nullptr) g->Start();
}
void Audio_StopSyncGroup(int32_t group) {
  if (COggSyncThread* g = Audio_On() ? Group(group) : nullptr) g->Stop();
}
void Audio_PauseSyncGroup(int32_t group) {
  if (COggSyncThread* g = Audio_On() ? Group(group) : nullptr) g->Pause();
}
void Audio_ResumeSyncGroup(int32_t group) {
  if (COggSyncThread* g = Audio_On() ? Group(group) : nullptr) g->Resume();
}
bool Audio_SyncGroupIsPlaying(int32_t group) {
  COggSyncThread* g = Audio_On() ? Group(group) : nullptr;
  return g && g->Playing();
}
// Returns -1 when there is no such group.
double Audio_SyncGroupGetTrackPos(int32_t group) {
  COggSyncThread* g = Audio_On() ? Group(group) : nullptr;
  return g ? g->TrackPosition() : -1.0;
}
void Audio_SetSyncGroupDebug(int32_t group) { g_syncDebug = group; }

void COggAudio::DrawDebug() {
  if (g_syncDebug == -1) return;
  int32_t used = 0;
  // Counts only live groups.
  for (const auto& g : g_syncGroups) used += g ? 1 : 0;
  COggSyncThread* g = Group(g_syncDebug);
  if (!g) {
    DebugOverlay_PrintOutlined(10, 100, 0xFF000000, 0xFFFFFFFF, "Audio Sync Count %d", used);
    return;
  }
  g->DrawDebug(g_syncDebug, used);
}

void Audio_TickSyncGroups() {
  for (auto& g : g_syncGroups) {
    // Destroying the group joins its thread and closes its tracks.
    if (g && g->FlushMessages()) g.reset();  // its tracks could not be opened
  }
}

// Destroys every group and turns the overlay off.
void Audio_FreeSyncGroups() {
  g_syncGroups.clear();
  g_syncDebug = -1;
}
