// Ogg Vorbis sounds: decoded whole into one sample buffer at load, or
// streamed through a source of the audio system's pool by a streaming thread
// that decodes block by block into two alternating buffers. Up to 4 threads,
// started on first use, each serve a share of the pool's sources in passes
// of 16 ms.
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_asset.h"
#include "files/mapped_path.h"

constexpr int32_t kOggBlockBytes = 16384;

// The memory callbacks of the decoder over an asset's compressed data.
struct SOggChannel;
size_t OggMemRead(void* dest, size_t size, size_t count, void* channel);
int OggMemSeek(void* channel, ogg_int64_t offset, int whence);
int OggMemClose(void* channel);
long OggMemTell(void* channel);

class COggThread;

struct SOggChannel {
  OggVorbis_File decoder{};
  bool decoderOpen = false;
  vorbis_info* info = nullptr;
  std::vector<uint8_t> pcm;  // two halves of kOggBlockBytes
  int32_t currentHalf = 0;
  uint32_t buffers[2] = {0, 0};
  uint32_t source = 0;
  int32_t sourceIndex = -1;
  AudioSoundAsset* asset = nullptr;
  uint32_t readOffset = 0;
  int32_t state = 0;  // 0 idle, 1 playing, 2 playing looped, 3 ending
  bool buffersCreated = false;
  // Shared with the main thread under the thread's lock.
  uint8_t busy = 0;
  uint8_t command = 0;  // 1 play, 2 loop, 8 stop, 16 seek
  AudioSoundAsset* commandAsset = nullptr;
  uint32_t listenerMask = 0;
  float commandSeekSeconds = 0;
  bool pausePending = false;  // a pause asked for before the stream started
  // While nobody hears the output the stream is not decoded: its blocks are
  // silence of the length decoding would give, and this is the frame the
  // stream has reached (-1 while the decoder itself stands there).
  int64_t unheardFrame = -1;
  // Written by the streaming thread, read by the track-position query.
  std::atomic<int32_t> buffersPlayed{0};
  std::atomic<int32_t> seekMilliseconds{0};

  void CreateBuffers(uint32_t sourceName, int32_t index);
  void DeleteBuffers();
  bool OpenMemory(COggThread* thread);
  bool OpenFile(const LoadSave_MappedPath& path, COggThread* thread);
  void Close();
  // The source stopped and its queue emptied.
  void StopSource();
  void Stop();
};

enum { kOggIdle = 0, kOggPlaying = 1, kOggLooping = 2, kOggEnding = 3 };

class COggThread {
 public:
  ~COggThread() { Shutdown(); }
  // Channel i plays pool source first + i * stride; false when that runs
  // past the pool or the thread cannot start.
  bool Init(int32_t first, int32_t stride, int32_t count, const std::vector<uint32_t>& pool, bool threaded);
  void PlayChannel(int32_t channel, AudioSoundAsset* asset, bool loop, float seekSeconds, uint32_t listenerMask);
  void StopChannel(int32_t channel);
  void SeekChannel(int32_t channel, float seconds);
  void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FlushMessages();
  void Shutdown();
  // One pass over the channels (the thread's loop, or the threadless pump).
  // False once told to quit.
  bool Pass();
  bool Busy(int32_t channel);
  // A pause that waits for the stream to start; false when the channel is
  // not busy.
  bool HoldPause(int32_t channel, bool hold);
  bool PausePending(int32_t channel);
  // Whether any busy channel plays the asset.
  bool Plays(const AudioSoundAsset* asset);

  bool running = false;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  int32_t firstSource = 0;
  std::mutex lock;  // "OggMutex"

 private:
  int32_t FillBuffer(uint32_t buffer, bool loop, SOggChannel& c);
  void StartChannel(bool loop, int32_t seekMs, SOggChannel& c);
  // Decodes the first two blocks and queues them; false (the channel then
  // idle and not busy) when nothing decodes.
  bool QueueFirstBlocks(SOggChannel& c, bool loop);
  void SeekNow(SOggChannel& c, int32_t ms);
  void UpdateChannel(SOggChannel& c, bool loop);

  std::string messages_;
  bool messagePending_ = false;
  bool quit_ = false;
  std::vector<uint8_t> commandCopies_;
  std::thread thread_;
};

class COggAudio {
 public:
  // threads streaming threads over the pool's sources; without threaded the
  // passes run only through Pump (the threadless output device's blocks).
  void Init(int32_t threads, const std::vector<uint32_t>& pool, bool threaded);
  COggThread* GetThread(int32_t index, int32_t* channel);
  // -1 when the sound cannot be found; else the channel within its thread.
  int32_t PlaySound(int32_t index, AudioSoundAsset* asset, bool loop, float seekSeconds, uint32_t listenerMask);
  void StopSound(int32_t index);
  void SetTrackPos(int32_t index, float seconds);
  void PauseSound(int32_t index);
  void ResumeSound(int32_t index);
  // Whether the stream is paused, or will be once it has started.
  bool IsPaused(int32_t index);
  SOggChannel* GetChannel(int32_t index);
  // Resolves a streamed sound's file beside the program and measures it.
  void ProbeAsset(AudioSoundAsset* asset);
  // Flushes the threads' messages and calls finished(source index) for every
  // channel whose stream has ended (busy cleared) while its voice plays.
  template <typename IsStreamedVoice, typename Finished>
  void Tick(IsStreamedVoice isStreamedVoice, Finished finished) {
    for (auto& t : threads_) {
      if (!t->running) continue;
      t->FlushMessages();
      for (auto& c : t->channels) {
        if (c->sourceIndex >= int32_t(pool_.size())) break;
        if (isStreamedVoice(c->sourceIndex) && !t->Busy(int32_t(&c - &t->channels[0]))) finished(c->sourceIndex);
      }
    }
  }
  void Pump();
  void Shutdown();
  // Whether any channel still plays the asset.
  bool PlaysAsset(const AudioSoundAsset* asset);
  bool Threaded() const { return threaded_; }
  // The sync-group overlay of the debug overlay (in audio_sync.cpp, with the
  // sync groups): the group chosen by audio_sync_group_debug, nothing for -1.
  void DrawDebug();

 private:
  std::vector<std::unique_ptr<COggThread>> threads_;
  std::vector<uint32_t> pool_;
  int32_t threadCount_ = 0;
  int32_t channelsPerThread_ = 0;
  bool threaded_ = true;
};

extern COggAudio g_OggAudio;

// A thread that runs pass every 16 ms until it answers false.
std::thread Ogg_StartPassThread(std::function<bool()> pass);
// Stops a source and takes every queued buffer off it.
void Ogg_StopAndUnqueue(uint32_t source);
// Decodes up to bytes into target, from the start again at the end of the
// stream when looping (once without decoding anything in between). The
// bytes decoded; -1 after a decoder error, whose text goes to *error.
int32_t Ogg_DecodeBlock(OggVorbis_File* decoder, uint8_t* target, int32_t bytes, bool loop, std::string* error);
// The length Ogg_DecodeBlock would give from *frame of a stream of
// totalFrames frames of frameBytes each, without decoding: moves *frame on
// (to the start again at the end when looping) and answers the bytes.
int32_t Ogg_SkipBlock(int64_t* frame, int64_t totalFrames, int32_t frameBytes, int32_t bytes, bool loop);

// Decodes a whole Ogg Vorbis sound into one buffer (its samples kept in the
// asset); 0 when it cannot be decoded.
uint32_t DecompressOgg(AudioSoundAsset* asset);
// Measures a sound: channels, rate, total frames and length.
void OggProbeAsset(AudioSoundAsset* asset);
