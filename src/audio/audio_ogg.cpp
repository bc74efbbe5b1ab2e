/*
 * Plays Ogg Vorbis sounds either decoded whole into one library buffer or streamed block by block
 * through sources of the shared pool. COggAudio maps each pool index to a COggThread (index modulo
 * the thread count) and to a channel within it (index divided by the thread count), starting that
 * thread on first use. The main thread only posts a command, an asset and a seek time into a
 * channel under the thread's lock. Each Pass copies and clears those under the lock, then stops,
 * starts, seeks and refills channels outside it. A channel cycles two buffers, refilling each as
 * the source finishes it, until nothing decodes; the channel then ends and drops busy, which Tick
 * reports.
 */
#include "audio/audio_ogg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "audio/kwal.h"
#include "core/console.h"
#include "core/timer.h"
#include "files/loadsave.h"

COggAudio g_OggAudio;

namespace {

// The samples are always 16-bit; any channel count other than 1 is taken as stereo, and UsableInfo
// limits streams to 1 or 2 channels.
int32_t Format(int32_t channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// Only mono and stereo streams at a rate a WAV file could have are played.
bool UsableInfo(const vorbis_info* info) {
  return info && (info->channels == 1 || info->channels == 2) && info->rate > 0 && info->rate <= 384000;
}

}  // namespace

// ---- memory callbacks ----

size_t OggMemRead(void* dest, size_t size, size_t count, void* source) {
  SOggChannel* c = static_cast<SOggChannel*>(source);
  // With no asset, or with zero-size elements, the read answers end of stream; the size check also
  // keeps the division below from failing.
  if (!c->asset || size == 0) return 0;
  // Copies from the asset's compressed bytes at readOffset and never reads past compressedLength.
  // Example: length 10000, offset 9000 and 4096 asked gives 1000 bytes and offset 10000; the next
  // call gives 0, which the decoder reads as end of stream.
  const int64_t left = int64_t(c->asset->compressedLength) - int64_t(c->readOffset);
  const int64_t n = std::min<int64_t>(int64_t(size * count), left);
  if (n <= 0) return 0;  // an empty stream may have no memory at all
  std::memcpy(dest, c->asset->compressedData + c->readOffset, size_t(n));
  c->readOffset += uint32_t(n);
  return size_t(n) / size;
}

int OggMemSeek(void* source, ogg_int64_t offset, int whence) {
  SOggChannel* c = static_cast<SOggChannel*>(source);
  const int64_t size = c->asset ? int64_t(c->asset->compressedLength) : 0;
  int64_t position;
  switch (whence) {
    case SEEK_SET: position = offset; break;
    case SEEK_CUR: position = int64_t(c->readOffset) + offset; break;
    case SEEK_END: position = size - offset; break;
    default: return -1;
  }
  // A target outside 0..size fails the seek and leaves the offset at the end, so a later read
  // gives end of stream.
  if (position < 0 || position > size) {
    c->readOffset = uint32_t(size);
    return -1;
  }
  c->readOffset = uint32_t(position);
  return 0;
}

// Closing frees nothing: the bytes belong to the asset, not to the channel.
int OggMemClose(void*) { return 0; }
long OggMemTell(void* source) { return long(static_cast<SOggChannel*>(source)->readOffset); }

// ---- channel ----

void SOggChannel::CreateBuffers(uint32_t sourceName, int32_t index) {
  source = sourceName;
  sourceIndex = index;
  // Two buffers, one for each half of pcm; FillBuffer picks the half from the buffer's name.
  alGenBuffers(2, buffers);
  buffersCreated = true;
  pcm.assign(2 * kOggBlockBytes, 0);
}

void SOggChannel::DeleteBuffers() {
  if (buffersCreated) alDeleteBuffers(2, buffers);
  buffersCreated = false;
}

bool SOggChannel::OpenMemory(COggThread* thread) {
  readOffset = 0;
  const ov_callbacks callbacks = {OggMemRead, OggMemSeek, OggMemClose, OggMemTell};
  // The channel itself is the callbacks' data pointer, so asset and readOffset must be set before
  // opening and stay valid while the decoder is open.
  const int result = ov_open_callbacks(this, &decoder, nullptr, 0, callbacks);
  if (result != 0) {
    if (thread) thread->Message("ov_open_callbacks error %d\n", result);
    return false;
  }
  decoderOpen = true;
  info = ov_info(&decoder, -1);
  if (!UsableInfo(info)) {
    // An opened decoder whose stream is unusable is cleared again, so this failure leaves no
    // decoder open.
    if (thread) thread->Message("Ogg stream of %d channels is not played\n", info ? info->channels : 0);
    Close();
    return false;
  }
  return true;
}

bool SOggChannel::OpenFile(const LoadSave_MappedPath& path, COggThread* thread) {
  FILE* f = LoadSave_OpenForReading(path);
  if (!f) {
    if (thread) thread->Message("Could not open Ogg file %s\n", path.c_str());
    return false;
  }
  // On success ov_open takes over the file and ov_clear in Close later closes it; only a failed
  // open closes the file here.
  const int result = ov_open(f, &decoder, nullptr, 0);
  if (result != 0) {
    std::fclose(f);
    if (thread) thread->Message("ov_open error %d\n", result);
    return false;
  }
  decoderOpen = true;
  info = ov_info(&decoder, -1);
  if (!UsableInfo(info)) {
    if (thread) thread->Message("Ogg file %s of %d channels is not played\n", path.c_str(), info ? info->channels : 0);
    Close();
    return false;
  }
  return true;
}

void SOggChannel::Close() {
  if (decoderOpen) ov_clear(&decoder);
  decoderOpen = false;
  info = nullptr;
}

void SOggChannel::StopSource() { Ogg_StopAndUnqueue(source); }

std::thread Ogg_StartPassThread(std::function<bool()> pass) {
  return std::thread([pass = std::move(pass)] {
    for (;;) {
      const int64_t t0 = Timer_GetMicroseconds();
      if (!pass()) return;
      // Aims for one pass every 16 ms: a pass of 5 ms is followed by 11 ms of sleep, a pass of 16
      // ms or more by none.
      const int64_t sleep = 16 - (Timer_GetMicroseconds() - t0) / 1000;
      if (sleep >= 1) std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
    }
  });
}

void Ogg_StopAndUnqueue(uint32_t source) {
  alSourceStop(source);
  int32_t queued = 0;
  // A stopped source marks all its queued buffers processed, so each of them can be unqueued here
  // and later refilled and queued again.
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (int32_t i = 0; i < queued; ++i) {
    uint32_t name = 0;
    alSourceUnqueueBuffers(source, 1, &name);
  }
}

int32_t Ogg_DecodeBlock(OggVorbis_File* decoder, uint8_t* target, int32_t bytes, bool loop, std::string* error) {
  int32_t filled = 0;
  // A second end of stream with nothing decoded since the rewind ends the block, so a looping
  // stream that decodes nothing cannot spin forever. Example: end of stream after 3000 bytes
  // rewinds and fills the other 13384 bytes from the start.
  bool rewound = false;  // a rewind that has decoded nothing since
  while (filled < bytes) {
    int section = 0;
    // ov_read may give fewer bytes than asked, so reading goes on until the block is full or the
    // stream ends.
    const long got = ov_read(decoder, reinterpret_cast<char*>(target + filled), bytes - filled, &section);
    if (got < 0) {
      *error = "ov_read error: " + std::to_string(got) + "\n";
      return -1;
    }
    if (got == 0) {
      if (!loop || rewound) break;
      // A failed rewind ends the block with the bytes already decoded and leaves the error text
      // for the caller.
      const int result = ov_raw_seek(decoder, 0);
      if (result != 0) {
        *error = "ov_raw_seek error " + std::to_string(result) + "\n";
        break;
      }
      rewound = true;
      continue;
    }
    rewound = false;
    filled += int32_t(got);
  }
  return filled;
}

int32_t Ogg_SkipBlock(int64_t* frame, int64_t totalFrames, int32_t frameBytes, int32_t bytes, bool loop) {
  int32_t filled = 0;
  bool rewound = false;
  while (filled < bytes) {
    const int64_t left = std::max<int64_t>(totalFrames - *frame, 0);
    // Counts whole frames only. Example: 4-byte frames, 1000 in all, *frame 900, 16384 bytes
    // asked: 400 bytes and *frame 1000; when looping it returns to frame 0 and adds up to 4000
    // bytes per lap until the block is full.
    const int32_t got = int32_t(std::min<int64_t>(left, (bytes - filled) / frameBytes)) * frameBytes;
    if (got == 0) {
      if (!loop || rewound) break;
      *frame = 0;
      rewound = true;
      continue;
    }
    rewound = false;
    filled += got;
    *frame += got / frameBytes;
  }
  return filled;
}

void SOggChannel::Stop() {
  // An idle channel is left alone; otherwise the source is emptied, the decoder closed and the
  // played count reset, so the position reads zero.
  if (state == kOggIdle) return;
  StopSource();
  Close();
  state = kOggIdle;
  buffersPlayed.store(0);
}

// ---- thread ----

bool COggThread::Init(int32_t first, int32_t stride, int32_t count, const std::vector<uint32_t>& pool, bool threaded) {
  // Example: a pool of 8, first 1, stride 2, count 4 uses sources 1, 3, 5 and 7; 7 is below 8, so
  // the check passes.
  if (count < 1 || (count - 1) * stride + first >= int32_t(pool.size())) return false;
  firstSource = first;
  channels.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<SOggChannel>();
    const int32_t index = first + i * stride;
    c->CreateBuffers(pool[size_t(index)], index);
    channels.push_back(std::move(c));
  }
  // One byte per channel for Pass's snapshot of the commands.
  commandCopies_.assign(size_t(count), 0);
  quit_ = false;
  running = true;
  // Without a thread, passes happen only when Pass is called from outside.
  if (threaded) thread_ = Ogg_StartPassThread([this] { return Pass(); });
  return true;
}

void COggThread::PlayChannel(int32_t channel, AudioSoundAsset* asset, bool loop, float seekSeconds,
                             uint32_t listenerMask) {
  std::lock_guard<std::mutex> hold(lock);
  SOggChannel& c = *channels[size_t(channel)];
  // Play is 1 and loop 2, so a looping play is 3; any command a pass has not yet taken is
  // replaced.
  c.command = loop ? 3 : 1;
  if (seekSeconds > 0) {
    c.command |= 16;
    c.commandSeekSeconds = seekSeconds;
  } else {
    c.commandSeekSeconds = 0;
  }
  c.commandAsset = asset;
  // busy is set before the thread sees the command, so Busy and Plays report the stream at once
  // and Tick does not count it finished.
  c.busy = 1;
  c.listenerMask = listenerMask;
  c.pausePending = false;
  // The position reads as the start until the thread has begun the stream.
  c.buffersPlayed.store(0);
  // Seconds become milliseconds clamped to 0..2147483647, the same conversion Pass makes.
  c.seekMilliseconds.store(int32_t(std::clamp(double(c.commandSeekSeconds) * 1000.0, 0.0, 2147483647.0)));
}

void COggThread::StopChannel(int32_t channel) {
  std::lock_guard<std::mutex> hold(lock);
  // A stop replaces any pending command, including a play not yet begun.
  channels[size_t(channel)]->command = 8;
}

void COggThread::SeekChannel(int32_t channel, float seconds) {
  std::lock_guard<std::mutex> hold(lock);
  SOggChannel& c = *channels[size_t(channel)];
  // ORed in, so a seek asked right after PlayChannel becomes that play's start position.
  c.command |= 16;
  c.commandSeekSeconds = seconds;
}

void COggThread::Message(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(lock);
  // Each message is cut to 255 characters, and text that would take the pending total past 2047
  // bytes is dropped.
  if (messages_.size() + std::strlen(text) <= 2047) messages_ += text;
  messagePending_ = true;
}

void COggThread::FlushMessages() {
  std::string text;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!messagePending_) return;
    // The text is swapped out under the lock and printed after it, so console output does not hold
    // up the streaming thread.
    text.swap(messages_);
    messagePending_ = false;
  }
  err_csol->Output("(%d): %s", firstSource, text.c_str());
}

bool COggThread::HoldPause(int32_t channel, bool hold) {
  std::lock_guard<std::mutex> hold_(lock);
  SOggChannel& c = *channels[size_t(channel)];
  // A hold is kept only for a busy channel; a release clears it in every case.
  c.pausePending = hold && c.busy;
  return c.busy != 0;
}

bool COggThread::PausePending(int32_t channel) {
  std::lock_guard<std::mutex> hold(lock);
  return channels[size_t(channel)]->pausePending;
}

bool COggThread::Busy(int32_t channel) {
  std::lock_guard<std::mutex> hold(lock);
  return channels[size_t(channel)]->busy != 0;
}

bool COggThread::Plays(const AudioSoundAsset* asset) {
  std::lock_guard<std::mutex> hold(lock);
  for (auto& c : channels) {
    // commandAsset counts too, so an asset handed to a play the thread has not taken yet reads as
    // playing.
    if (c->busy && (c->asset == asset || c->commandAsset == asset)) return true;
  }
  return false;
}

void COggThread::Shutdown() {
  if (!running) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    quit_ = true;
  }
  if (thread_.joinable()) thread_.join();
  else Pass();  // threadless: the quitting pass stops the channels
  // Once the thread has finished, each channel is closed and its buffers are deleted on the
  // calling thread.
  for (auto& c : channels) {
    c->Stop();
    c->Close();
    c->DeleteBuffers();
  }
  channels.clear();
  running = false;
}

int32_t COggThread::FillBuffer(uint32_t buffer, bool loop, SOggChannel& c) {
  // Each buffer keeps its own half, so a decode never writes the samples of
  // the buffer still queued for the mixer.
  c.currentHalf = buffer == c.buffers[1] ? 1 : 0;
  uint8_t* target = c.pcm.data() + size_t(c.currentHalf) * kOggBlockBytes;
  std::string error;
  int32_t filled;
  // A frame is 2 bytes per channel; without stream info, mono is assumed.
  const int32_t frameBytes = c.info ? 2 * c.info->channels : 2;
  // While the output is heard, total is -1 and the decoder runs; while it is not, a stream of
  // known length is only counted, not decoded.
  const int64_t total = ALC_OutputHeard() ? -1 : ov_pcm_total(&c.decoder, -1);
  if (total > 0) {
    // Nobody hears it: the decoder stays where it is until someone does.
    if (c.unheardFrame < 0) c.unheardFrame = ov_pcm_tell(&c.decoder);
    filled = c.unheardFrame < 0 ? -1 : Ogg_SkipBlock(&c.unheardFrame, total, frameBytes, kOggBlockBytes, loop);
    // Silence of the skipped length stands in for the samples decoding would have given.
    if (filled > 0) std::memset(target, 0, size_t(filled));
  } else {
    // When the output is heard again, the decoder jumps to the frame the silent blocks reached, so
    // playback goes on where it would have been.
    if (c.unheardFrame >= 0 && ov_pcm_seek(&c.decoder, c.unheardFrame) != 0) Message("ov_pcm_seek error\n");
    c.unheardFrame = -1;
    filled = Ogg_DecodeBlock(&c.decoder, target, kOggBlockBytes, loop, &error);
  }
  if (!error.empty()) Message("%s", error.c_str());
  // A failed decode answers 0, which QueueFirstBlocks and UpdateChannel treat as the end of the
  // stream.
  if (filled < 0) {
    c.currentHalf ^= 1;
    return 0;
  }
  // Whole frames only: a cut stream must not leave half a frame.
  filled -= filled % frameBytes;
  // Example: 16382 bytes of stereo become 16380; a block shorter than one frame becomes 0 and
  // counts as the end.
  if (filled == 0) {
    c.currentHalf ^= 1;
    return 0;
  }
  alBufferData(buffer, Format(c.info ? c.info->channels : 1), target, filled, c.info ? int32_t(c.info->rate) : 0);
  c.currentHalf ^= 1;
  return filled;
}

void COggThread::StartChannel(bool loop, int32_t seekMs, SOggChannel& c) {
  // A streamed asset is read from its resolved file, any other from its compressed bytes; no asset
  // or a failed open drops busy, so the channel reads as finished.
  const bool opened = c.asset && (c.asset->streamed ? c.OpenFile(c.asset->path, this) : c.OpenMemory(this));
  if (!opened) {
    std::lock_guard<std::mutex> hold(lock);
    c.busy = 0;
    return;
  }
  c.state = loop ? kOggLooping : kOggPlaying;
  c.buffersPlayed.store(0);
  c.seekMilliseconds.store(seekMs);
  // Detaches any buffer left on the source and turns the library's looping off, because looping is
  // done by rewinding the decoder.
  alSourcei(c.source, AL_BUFFER, 0);
  alSourcei(c.source, AL_LOOPING, 0);
  c.unheardFrame = -1;
  // The seek comes before the first blocks are decoded, so playback starts at seekMs.
  if (seekMs > 0) ov_time_seek(&c.decoder, seekMs);
  if (!QueueFirstBlocks(c, loop)) return;
  alSetPlayListenerMask(c.listenerMask);
  alSourcePlay(c.source);
  std::lock_guard<std::mutex> hold(lock);
  // A pause asked for before the start takes effect right after play and is then cleared.
  if (c.pausePending) {
    alSourcePause(c.source);
    c.pausePending = false;
  }
}

bool COggThread::QueueFirstBlocks(SOggChannel& c, bool loop) {
  // Nothing in the first block means there is nothing to play.
  if (FillBuffer(c.buffers[0], loop, c) == 0) {
    c.Stop();
    std::lock_guard<std::mutex> hold(lock);
    c.busy = 0;
    return false;
  }
  const int32_t second = FillBuffer(c.buffers[1], loop, c);
  // A sound that fits in one block queues only the first buffer.
  alSourceQueueBuffers(c.source, second > 0 ? 2 : 1, c.buffers);
  return true;
}

void COggThread::SeekNow(SOggChannel& c, int32_t ms) {
  if (c.state == kOggIdle) return;
  // The state is read before the stop, so a paused stream stays paused at its new place.
  int32_t state = 0;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  const bool paused = state == AL_PAUSED;
  c.StopSource();
  // The played count restarts from zero and the seek time becomes the base the position query adds
  // to.
  c.buffersPlayed.store(0);
  c.seekMilliseconds.store(ms);
  c.unheardFrame = -1;
  ov_time_seek(&c.decoder, ms);
  if (!QueueFirstBlocks(c, c.state == kOggLooping)) return;
  alSourcePlay(c.source);
  alSourcef(c.source, AL_SAMPLE_OFFSET, 0);
  if (paused) alSourcePause(c.source);
}

void COggThread::UpdateChannel(SOggChannel& c, bool loop) {
  int32_t processed = 0;
  // Each buffer the source has finished is taken off, counted, refilled and queued again, so two
  // stay queued while the stream lasts.
  alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    uint32_t name = 0;
    {
      // A buffer leaves the queue and is counted played in one step under
      // the context's lock: the track position, read under it, adds the two.
      std::unique_lock<std::recursive_mutex> hold;
      if (ALCcontext* context = alcGetCurrentContext()) hold = std::unique_lock<std::recursive_mutex>(context->lock);
      alSourceUnqueueBuffers(c.source, 1, &name);
      if (name != 0) c.buffersPlayed.fetch_add(1);
    }
    if (name == 0) break;
    // Once a fill comes back empty the channel is ending: later finished buffers are only taken
    // off, and the source plays out what is queued.
    if (c.state != kOggEnding && FillBuffer(name, loop, c) > 0) alSourceQueueBuffers(c.source, 1, &name);
    else c.state = kOggEnding;
  }
  int32_t state = 0;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  // A stopped source either ran out at the end, which idles the channel and drops busy, or starved
  // on late refills, which plays the refilled queue again.
  if (state != AL_STOPPED) return;
  if (c.state == kOggEnding) {
    c.Stop();
    std::lock_guard<std::mutex> hold(lock);
    c.busy = 0;
  } else {
    alSourcePlay(c.source);  // starved: go on
  }
}

bool COggThread::Pass() {
  bool quit;
  std::vector<int32_t> seekMs(channels.size());
  {
    std::lock_guard<std::mutex> hold(lock);
    quit = quit_;
    for (size_t i = 0; i < channels.size(); ++i) {
      SOggChannel& c = *channels[i];
      // Commands, the asset and the seek time are copied and cleared under the lock; a command
      // posted later waits for the next pass, and the work below runs without the lock.
      commandCopies_[i] = c.command;
      if (c.command) {
        c.asset = c.commandAsset;
        seekMs[i] = int32_t(std::clamp(double(c.commandSeekSeconds) * 1000.0, 0.0, 2147483647.0));
      }
      c.command = 0;
    }
  }
  // Quitting stops every channel and drops busy, and the false answer ends the thread's loop.
  if (quit) {
    for (auto& c : channels) {
      c->Stop();
      std::lock_guard<std::mutex> hold(lock);
      c->busy = 0;
    }
    return false;
  }
  for (size_t i = 0; i < channels.size(); ++i) {
    SOggChannel& c = *channels[i];
    const uint8_t command = commandCopies_[i];
    if (command == 0 && c.state == kOggIdle) continue;
    // A play or a stop first ends whatever the channel was doing; only the stop drops busy here,
    // as a play keeps the busy flag PlayChannel set.
    if ((command & 1) || command == 8) {
      c.Stop();
      if (command == 8) {
        std::lock_guard<std::mutex> hold(lock);
        c.busy = 0;
      }
    }
    // A play carries its own seek; a seek alone moves a stream that is already running.
    if (command & 1) StartChannel((command & 2) != 0, (command & 16) ? seekMs[i] : 0, c);
    else if (command & 16) SeekNow(c, seekMs[i]);
    // Every channel still running is refilled in each pass, a just-started one included.
    if (c.state != kOggIdle) UpdateChannel(c, c.state == kOggLooping);
  }
  return true;
}

// ---- the stream player ----

void COggAudio::Init(int32_t threads, const std::vector<uint32_t>& pool, bool threaded) {
  // Starting again first shuts down any threads from before.
  Shutdown();
  pool_ = pool;
  threaded_ = threaded;
  threadCount_ = std::max(1, threads);
  // Sources are split evenly and any remainder goes unused. Example: 10 sources over 4 threads
  // gives 2 channels each; pool index 9 maps to thread 1, channel 2, past its channels, so
  // GetThread answers null.
  channelsPerThread_ = int32_t(pool.size()) / threadCount_;
  threads_.clear();
  // Threads are only made here; each one starts on its first GetThread.
  for (int32_t i = 0; i < threadCount_; ++i) threads_.push_back(std::make_unique<COggThread>());
}

COggThread* COggAudio::GetThread(int32_t index, int32_t* channel) {
  if (threadCount_ <= 0 || index < 0) return nullptr;
  // Example: pool index 5 with 2 threads is thread 1, channel 2, which Init placed on source 1 + 2
  // * 2 = 5.
  const int32_t number = index % threadCount_;
  *channel = index / threadCount_;
  COggThread* t = threads_[size_t(number)].get();
  // A thread not running yet is started now; if Init fails, an error is printed and the answer is
  // null.
  if (!t->running && !t->Init(number, threadCount_, channelsPerThread_, pool_, threaded_)) {
    err_csol->Output("Error %d creating ogg thread\n", number);
    return nullptr;
  }
  return *channel < int32_t(t->channels.size()) ? t : nullptr;
}

int32_t COggAudio::PlaySound(int32_t index, AudioSoundAsset* asset, bool loop, float seekSeconds,
                             uint32_t listenerMask) {
  // A streamed sound whose file ProbeAsset could not resolve cannot play.
  if (asset->streamed && asset->path.empty()) {
    err_csol->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", asset->name.c_str());
    return -1;
  }
  int32_t channel = 0;
  COggThread* t = GetThread(index, &channel);
  if (!t) return -1;
  t->PlayChannel(channel, asset, loop, seekSeconds, listenerMask);
  // The answer is the channel within its thread, not the pool index.
  return channel;
}

void COggAudio::StopSound(int32_t index) {
  int32_t channel = 0;
  if (COggThread* t = GetThread(index, &channel)) t->StopChannel(channel);
}

void COggAudio::SetTrackPos(int32_t index, float seconds) {
  int32_t channel = 0;
  if (COggThread* t = GetThread(index, &channel)) t->SeekChannel(channel, seconds);
}

// A pause or resume asked for while the stream has not started yet is kept
// for its start.
void COggAudio::PauseSound(int32_t index) {
  if (index < 0 || index >= int32_t(pool_.size())) return;
  int32_t state = 0;
  alGetSourcei(pool_[size_t(index)], AL_SOURCE_STATE, &state);
  int32_t channel = 0;
  // A playing source is paused at once; otherwise the pause waits for the stream to start, and it
  // is kept only if the channel is busy.
  if (state == AL_PLAYING) alSourcePause(pool_[size_t(index)]);
  else if (COggThread* t = GetThread(index, &channel)) t->HoldPause(channel, true);
}

void COggAudio::ResumeSound(int32_t index) {
  if (index < 0 || index >= int32_t(pool_.size())) return;
  int32_t state = 0;
  alGetSourcei(pool_[size_t(index)], AL_SOURCE_STATE, &state);
  int32_t channel = 0;
  // Likewise, a paused source resumes at once; otherwise a pause waiting for the start is dropped.
  if (state == AL_PAUSED) alSourcePlay(pool_[size_t(index)]);
  else if (COggThread* t = GetThread(index, &channel)) t->HoldPause(channel, false);
}

bool COggAudio::IsPaused(int32_t index) {
  if (index < 0 || index >= int32_t(pool_.size())) return false;
  int32_t state = 0;
  alGetSourcei(pool_[size_t(index)], AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) return true;
  int32_t channel = 0;
  COggThread* t = GetThread(index, &channel);
  // Also true while a pause waits for the stream to start.
  return t && t->PausePending(channel);
}

SOggChannel* COggAudio::GetChannel(int32_t index) {
  if (threadCount_ <= 0 || index < 0) return nullptr;
  // Unlike GetThread, this does not start a thread.
  COggThread* t = threads_[size_t(index % threadCount_)].get();
  const int32_t channel = index / threadCount_;
  if (!t->running || channel >= int32_t(t->channels.size())) return nullptr;
  return t->channels[size_t(channel)].get();
}

void COggAudio::ProbeAsset(AudioSoundAsset* asset) {
  if (asset->streamed && asset->path.empty()) {
    // The path is set only when the bundle holds the file; if it is still empty, OggProbeAsset
    // reports the missing file.
    const LoadSave_MappedPath path = LoadSave_BundleFileName(asset->fileName.c_str());
    if (!path.empty() && LoadSave_BundleFileExists(asset->fileName.c_str())) asset->path = path;
  }
  OggProbeAsset(asset);
}

void COggAudio::Pump() {
  for (auto& t : threads_) {
    // Runs one pass of each running thread on the caller's thread.
    if (t->running) t->Pass();
  }
}

bool COggAudio::PlaysAsset(const AudioSoundAsset* asset) {
  for (auto& t : threads_) {
    if (t->running && t->Plays(asset)) return true;
  }
  return false;
}

void COggAudio::Shutdown() {
  for (auto& t : threads_) t->Shutdown();
  threads_.clear();
  threadCount_ = 0;
}

// ---- whole sounds ----

uint32_t DecompressOgg(AudioSoundAsset* asset) {
  // A sound with no compressed bytes gets no buffer (0).
  if (!asset->compressedData || asset->compressedLength == 0) return 0;
  err_csol->Output("Decoding ogg %s ...\n", asset->name.c_str());
  SOggChannel c;
  c.asset = asset;
  if (!c.OpenMemory(nullptr)) {
    err_csol->Output("Error %d opening ogg stream for %s\n", -1, asset->name.c_str());
    return 0;
  }
  const int32_t channels = c.info->channels;
  const ogg_int64_t frames = ov_pcm_total(&c.decoder, -1);
  // 16-bit samples give 2 bytes per channel per frame. Example: 44100 stereo frames give 176400
  // bytes.
  const int64_t expected = frames > 0 ? int64_t(frames) * 2 * channels : 0;
  // A stream that claims more than a 32-bit buffer can hold is refused.
  if (expected <= 0 || expected > 0x7FFFFFFF - 8) {
    err_csol->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n", (long long)expected,
                     asset->name.c_str());
    c.Close();
    return 0;
  }
  // The memory grows with what really decodes: a stream may claim more
  // frames than it holds.
  asset->samples.clear();
  // At most 1 << 24 bytes (16 MiB) are reserved up front; beyond that the vector grows as data
  // decodes.
  asset->samples.reserve(size_t(std::min<int64_t>(expected, 1 << 24)));
  int64_t decoded = 0;
  char chunk[8192];
  while (decoded < expected) {
    int section = 0;
    // Reads in chunks of at most 8 KiB and never past expected, so a stream that holds more than
    // it claims is cut.
    const long got = ov_read(&c.decoder, chunk, int(std::min<int64_t>(expected - decoded, sizeof chunk)), &section);
    if (got < 0) err_csol->Output("ov_read error: %ld\n", got);
    // A read error keeps what has decoded so far.
    if (got <= 0) break;
    asset->samples.insert(asset->samples.end(), chunk, chunk + got);
    decoded += got;
  }
  if (decoded != expected)
    err_csol->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int32_t(decoded), int32_t(expected));
  // Trimmed to whole frames before upload: a stereo stream that ends at 176402 bytes uploads
  // 176400.
  decoded -= decoded % (2 * channels);
  const int32_t rate = int32_t(c.info->rate);
  c.Close();
  // When nothing decoded, the samples are freed and the answer is 0.
  if (decoded <= 0) {
    asset->samples.clear();
    return 0;
  }
  uint32_t buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, Format(channels), asset->samples.data(), int32_t(decoded), rate);
  // A library error is printed, but the buffer is still returned.
  const int32_t error = alGetError();
  if (error != 0) err_csol->Output("OpenAL error: %d (%s)\n", error, "DecompressOgg: alBufferData");
  return buffer;
}

void OggProbeAsset(AudioSoundAsset* asset) {
  SOggChannel c;
  c.asset = asset;
  if (asset->streamed) {
    // A streamed sound without a path gets it from the bundle; a missing file is printed and the
    // asset is left unmeasured.
    if (asset->path.empty()) {
      const LoadSave_MappedPath resolved = LoadSave_BundleFileName(asset->fileName.c_str());
      if (!LoadSave_BundleFileExists(asset->fileName.c_str())) {
        err_csol->Output("can't find file for %s at %s\n", asset->name.c_str(), resolved.c_str());
        return;
      }
      asset->path = resolved;
    }
    if (!c.OpenFile(asset->path, nullptr)) return;
  } else if (!c.OpenMemory(nullptr)) {
    return;
  }
  asset->channels = c.info->channels;
  asset->sampleRate = int32_t(c.info->rate);
  const ogg_int64_t total = ov_pcm_total(&c.decoder, -1);
  asset->totalSamples = total;
  // Length in seconds is frames over rate: 441000 frames at 44100 Hz give 10.0; an error or
  // negative total gives 0.
  asset->length = total == OV_EINVAL || total < 0 ? 0.0 : double(total) / double(asset->sampleRate);
  c.Close();
}
