// Sounds made at run time: buffer sounds played from a byte buffer, a play
// queue handing its buffers back, streams from a file, recording on the
// null capture device and on the system's input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "async/async_queue.h"
#include "audio/kwal.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "core/error_capture.h"
#include "tests/audio/audio_test_setup.h"
#include "tests/audio/mix_peak.h"
#include "tests/files/file_builtins_fixture.h"
#include "tests/support/save_area_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Each recorded buffer's samples, appended by RecordBuffers in the order its events are handled;
// the recording tests clear it before they collect.
std::vector<std::vector<int16_t>> g_recorded;

// Format and channel codes as Audio_CreateBufferSound, Audio_CreatePlayQueue and the recorder info
// use them; the null device's info reports data_format 4 and channels 0, the values named kS16 and
// kMono here.
constexpr int32_t kU8 = 1, kS16 = 4, kMono = 0, kStereo = 1;
// Checked against MixPeak with a tolerance of 2, so rounding in the mix does not fail the check.
constexpr int32_t kHeard = 8485;  // a 12000 peak in the middle: 12000 x 0.70710677

// Each test starts with an empty asset list, the sound library open and no async events left from
// an earlier test. TearDown undoes the setup in reverse order.
class RuntimeSounds : public SaveAreaFixture {
 protected:
  void SetUp() override {
    SaveAreaFixture::SetUp();
    AudioTest_Begin();
    Audio_Load({});
    Audio_WAVs({}, 0);  // opens the sound library
    // Events handled by an earlier test would otherwise be counted in this test's size checks.
    g_asyncEvents.clear();
  }
  void TearDown() override {
    // Switched off first so the next test's recorder count holds only the system's inputs.
    ALC_UseNullCapture(false);
    AudioTest_End();
    Async_Shutdown();
    Buffer_FreeAll();
    DS_FreeAll();
    SaveAreaFixture::TearDown();
  }
  // A buffer of 16-bit samples: a square wave of the amplitude, period 100.
  int32_t SquareBuffer(int32_t frames, int16_t amplitude, int32_t channels = 1) {
    // Two bytes a sample, so 4800 mono frames take 9600 bytes, the size the first test later fills
    // with zeros.
    const int32_t b = Buffer_Create(frames * channels * 2, 1, 1);
    IBuffer* buffer = Buffer_Get(b);
    for (int32_t i = 0; i < frames * channels; ++i) {
      // i / channels is the frame index, so every channel of a frame gets the same value. Frames
      // 0..49 of each period hold +amplitude and frames 50..99 hold -amplitude.
      const int16_t v = (i / channels) % 100 < 50 ? amplitude : int16_t(-amplitude);
      buffer->WriteRaw(&v, 2, 1);
    }
    return b;
  }
  // RecordAsyncEvent appends each handled event to g_asyncEvents, which the tests then inspect.
  void Events() { Async_HandleEvents(RecordAsyncEvent, &g_asyncLoad); }
  // Take() returns the error text, which the tests search for the expected message.
  ErrorCapture errors_;
};

TEST_F(RuntimeSounds, ABufferSoundPlaysTheBuffersSamples) {
  const int32_t b = SquareBuffer(4800, 12000);
  const int32_t s = Audio_CreateBufferSound(b, kS16, 48000, 0, 0, kMono);
  // Buffer sounds get ids from 100000.
  EXPECT_EQ(s, 100000);
  // 4800 frames at 48000 Hz last 0.1 s.
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(s), 0.1);
  // Type 0 here, against 1 for a stream.
  EXPECT_EQ(Audio_GetType(s), 0);
  EXPECT_TRUE(Audio_SoundExists(s));
  // The buffer is in use: the samples were copied, so writing it changes nothing heard.
  EXPECT_EQ(Buffer_Get(b)->inUseCount, 1);
  // All 9600 bytes are zeroed, yet the mix below still peaks at kHeard, so the sound must hold its
  // own copy of the samples.
  Buffer_Get(b)->Fill(0, 9600, kS16, BufferArg::Real(0), 0, false);
  const int32_t v = Audio_PlaySound(s, 0, false);
  // 4000 + 800 frames at the output's 48000 Hz are the sound's whole 0.1 s. The next 1000 frames
  // are silent.
  EXPECT_NEAR(MixPeak(4000), kHeard, 2);
  EXPECT_NEAR(MixPeak(800), kHeard, 2);
  EXPECT_EQ(MixPeak(1000), 0) << "0.1 s played";
  // A zero-length tick comes between the mix and the playing check, as it does everywhere in these
  // tests.
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(v));
  // An offset and a length pick a part; 8-bit stereo halves the seconds.
  const int32_t part = Audio_CreateBufferSound(b, kS16, 48000, 2000, 4000, kMono);
  EXPECT_EQ(part, 100001);
  // The offset and length count bytes: 4000 bytes of 16-bit samples are 2000 frames, which last
  // 2000 / 48000 s.
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(part), 2000.0 / 48000);
  // 8-bit stereo also takes 2 bytes a frame, so 9600 bytes are 4800 frames, or 0.1 s.
  const int32_t stereo8 = Audio_CreateBufferSound(b, kU8, 48000, 0, 9600, kStereo);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(stereo8), 0.1);
  EXPECT_TRUE(Audio_FreeBufferSound(part));
  // A second free of the same id fails.
  EXPECT_FALSE(Audio_FreeBufferSound(part));
  // 100001 is free again after its sound was freed. 100002, held by stereo8, is passed over.
  EXPECT_EQ(Audio_CreateBufferSound(b, kS16, 48000, 0, 0, kMono), 100001) << "the lowest free slot";
}

TEST_F(RuntimeSounds, BufferSoundArgumentsAreChecked) {
  const int32_t b = SquareBuffer(1000, 100);
  // The rate is brought into 1000..48000.
  const int32_t slow = Audio_CreateBufferSound(b, kS16, 500, 0, 0, kMono);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(slow), 1.0);
  const int32_t fast = Audio_CreateBufferSound(b, kS16, 96000, 0, 0, kMono);
  EXPECT_DOUBLE_EQ(Audio_GetSoundLength(fast), 1000.0 / 48000);
  // The buffer holds 2000 bytes, and 1000 + 1001 is one byte past its end.
  EXPECT_EQ(Audio_CreateBufferSound(b, kS16, 48000, 1000, 1001, kMono), -1);
  EXPECT_TRUE(AudioSaid("not enough data in buffer to create sound with offset 1000 length 1001"));
  EXPECT_EQ(Audio_CreateBufferSound(b, 2, 48000, 0, 0, kMono), -1);
  EXPECT_NE(errors_.Take().find("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"),
            std::string::npos);
  EXPECT_EQ(Audio_CreateBufferSound(b, kS16, 48000, 0, 0, 3), -1);
  EXPECT_NE(errors_.Take().find("channels should be audio_mono, audio_stereo, or audio_3d"), std::string::npos);
  EXPECT_EQ(Audio_CreateBufferSound(77, kS16, 48000, 0, 0, kMono), -1);
  EXPECT_TRUE(AudioSaid("audio_create_buffer_sound: Invalid buffer id: 77"));
  const int32_t empty = Buffer_Create(16, 1, 1);
  // usedSize is zeroed, although 16 bytes are allocated.
  Buffer_Get(empty)->usedSize = 0;  // nothing written into it yet
  EXPECT_EQ(Audio_CreateBufferSound(empty, kS16, 48000, 0, 0, kMono), -1);
  EXPECT_TRUE(AudioSaid("buffer " + std::to_string(empty) + " is empty"));
  // Freeing the sound lets the buffer go again.
  EXPECT_EQ(Buffer_Get(b)->inUseCount, 2);
  Audio_FreeBufferSound(slow);
  Audio_FreeBufferSound(fast);
  EXPECT_EQ(Buffer_Get(b)->inUseCount, 0);
}

TEST_F(RuntimeSounds, APlayQueueHandsBackEachBufferItHasPlayed) {
  const int32_t q = Audio_CreatePlayQueue(kS16, 48000, kMono);
  // Queue ids start at 200000.
  EXPECT_EQ(q, 200000);
  EXPECT_TRUE(AudioSaid("create queue 200000"));
  std::vector<int32_t> buffers;
  int32_t voice = -1;
  for (int i = 0; i < 3; ++i) {
    buffers.push_back(SquareBuffer(2400, 12000));
    // Every buffer queued returns the queue's one voice, checked against the previous one from the
    // second buffer on.
    const int32_t v = Audio_QueueSound(q, buffers.back(), 0, 0);
    EXPECT_GT(v, kAudioVoiceIdBase);
    if (i > 0) {
      EXPECT_EQ(v, voice) << "one voice for the queue";
    }
    voice = v;
  }
  EXPECT_EQ(MixPeak(1000), 0) << "queueing does not play";
  // Playing returns the id one above the queue's voice. A second play is refused while the first
  // is still going.
  EXPECT_EQ(Audio_PlaySound(q, 0, false), voice + 1);
  EXPECT_EQ(Audio_PlaySound(q, 0, false), -1) << "already playing";
  // 60 frames a second are 800 output frames each: three buffers of 2400 take nine.
  for (int i = 0; i < 12; ++i) {
    Audio_TickSeconds(1.0 / 60);
    Events();
  }
  // One event per buffer, with subtype 74 and the buffers in the order they were queued.
  ASSERT_EQ(g_asyncEvents.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g_asyncEvents[size_t(i)].subtype, 74);
    EXPECT_EQ(g_asyncEvents[size_t(i)].map,
              (std::map<std::string, std::string>{{"queue_id", "200000"},
                                                  {"buffer_id", std::to_string(buffers[size_t(i)])},
                                                  {"queue_shutdown", "0"}}));
  }
  // The queued buffers became buffer sounds with ids from 100000. A length of -1 shows the first
  // of them is gone.
  EXPECT_EQ(Audio_GetSoundLength(100000), -1) << "each returned buffer's sound is freed";
  // Freeing the queue hands back what is still queued.
  g_asyncEvents.clear();
  Audio_QueueSound(q, buffers[0], 0, 0);
  Audio_QueueSound(q, buffers[1], 0, 0);
  EXPECT_TRUE(Audio_FreePlayQueue(q));
  Events();
  ASSERT_EQ(g_asyncEvents.size(), 2u);
  // Buffers handed back by the free carry queue_id 0 and queue_shutdown 1.
  EXPECT_EQ(g_asyncEvents[1].map, (std::map<std::string, std::string>{
                                      {"queue_id", "0"}, {"buffer_id", std::to_string(buffers[1])}, {"queue_shutdown", "1"}}));
  EXPECT_FALSE(Audio_FreePlayQueue(q));
  EXPECT_EQ(Audio_QueueSound(q, buffers[0], 0, 0), -1);
  EXPECT_TRUE(AudioSaid("audio_queue_buffer_sound : Invalid queue id: 200000"));
  EXPECT_EQ(MixPeak(1000), 0);
}

TEST_F(RuntimeSounds, PlayQueueArgumentsAreChecked) {
  EXPECT_EQ(Audio_CreatePlayQueue(kS16, 48000, 5), -1);
  EXPECT_NE(errors_.Take().find("audio_create_play_queue: channels should be"), std::string::npos);
  EXPECT_EQ(Audio_CreatePlayQueue(3, 48000, kMono), -1);
  EXPECT_NE(errors_.Take().find("audio_create_play_queue: unsupported format"), std::string::npos);
  const int32_t q = Audio_CreatePlayQueue(kU8, 10, kMono);
  // Buffer 55 does not exist. The message names buffer sound id -1, not 55.
  EXPECT_EQ(Audio_QueueSound(q, 55, 0, 0), -1);
  EXPECT_TRUE(AudioSaid("audio_queue_buffer_sound : Invalid buffer sound id: -1"));
  Audio_SetTrackPosition(q, 1);
  EXPECT_TRUE(AudioSaid("audio_sound_set_track_position not supported on sound queues."));
}

// Binary copy through the stream buffer. The destination is created or truncated.
void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

TEST_F(RuntimeSounds, AStreamPlaysAFileAndTheSaveAreaComesFirst) {
  // game_ and save_ come from SaveAreaFixture. The game folder gets the 1.5 s tone.
  CopyFile(GG_OGG_DIR "/tone.ogg", game_ + "music.ogg");
  const int32_t s = Audio_CreateStream("music.ogg");
  // Stream ids start at 300000.
  EXPECT_EQ(s, 300000);
  EXPECT_NEAR(Audio_GetSoundLength(s), 1.5, 0.001);
  EXPECT_EQ(Audio_GetType(s), 1);
  const int32_t v = Audio_PlaySound(s, 0, false);
  // 0.05 s of ticks, then 4800 mixed frames, which are 0.1 s at 48000 Hz.
  Audio_TickSeconds(0.05);
  EXPECT_GT(MixPeak(4800), 8000) << "it streams";
  EXPECT_TRUE(Audio_IsPlaying(v));
  // The voice keeps playing after the id is destroyed and has stopped after two more ticks.
  EXPECT_EQ(Audio_DestroyStream(s), 1);
  EXPECT_FALSE(Audio_SoundExists(s)) << "the id no longer resolves";
  Audio_TickSeconds(0.05);
  Audio_TickSeconds(0.05);
  EXPECT_FALSE(Audio_IsPlaying(v));
  EXPECT_EQ(MixPeak(2000), 0);
  EXPECT_EQ(Audio_DestroyStream(s), -1);
  EXPECT_EQ(Audio_DestroyStream(12), -1);
  EXPECT_TRUE(AudioSaid("audio_destroy_stream : Invalid stream id: 12"));
  // The same name in the save area wins.
  CopyFile(GG_OGG_DIR "/short.ogg", save_ + "music.ogg");
  const int32_t saved = Audio_CreateStream("music.ogg");
  EXPECT_NEAR(Audio_GetSoundLength(saved), 0.5, 0.001);
  EXPECT_EQ(Audio_CreateStream("nothing.ogg"), -1);
  EXPECT_TRUE(AudioSaid("audio_create_stream : could not file file 'nothing.ogg'"));
}

// Async handler for the recording tests. It records the event as usual, then copies the used bytes
// of the buffer named in the event, read as 16-bit samples. If the buffer is missing, ASSERT_NE
// ends the handler.
void RecordBuffers(int32_t subtype) {
  RecordAsyncEvent(subtype);
  const int32_t b = std::stoi(g_asyncEvents.back().map["buffer_id"]);
  IBuffer* buffer = Buffer_Get(b);
  ASSERT_NE(buffer, nullptr);
  const int16_t* samples = reinterpret_cast<const int16_t*>(buffer->data);
  g_recorded.emplace_back(samples, samples + buffer->GetUsedSize() / 2);
}

TEST_F(RuntimeSounds, RecordingOnTheNullCaptureDevice) {
  // The system's inputs come first (the test driver's one, or none); the
  // null device follows them only when switched on.
  const int32_t system = Audio_GetRecorderCount();
  // `at` is the null device's index once it is switched on, and `past` is one above it.
  const std::string at = std::to_string(system), past = std::to_string(system + 1);
  EXPECT_EQ(Audio_StartRecording(system), -1);
  EXPECT_TRUE(AudioSaid("audio_start_recording: device " + at + " not available"));
  ALC_UseNullCapture(true);
  ASSERT_EQ(Audio_GetRecorderCount(), system + 1);
  EXPECT_EQ(MapTexts(Audio_GetRecorderInfo(system)),
            (std::map<std::string, std::string>{{"name", "Null Capture Device"},
                                                {"index", at},
                                                {"data_format", "4"},
                                                {"sample_rate", "16000"},
                                                {"channels", "0"}}));
  // One past the last device and two past it give different messages: "no longer attached" for the
  // first and "out of range" for the second.
  EXPECT_EQ(Audio_GetRecorderInfo(system + 1), -1);
  EXPECT_TRUE(AudioSaid("audio_get_recorder_info: device " + past + " no longer attached"));
  EXPECT_EQ(Audio_StartRecording(system + 2), -1);
  EXPECT_TRUE(AudioSaid("audio_start_recording: device " + std::to_string(system + 2) + " out of range"));
  const int32_t channel = Audio_StartRecording(system);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(Audio_StartRecording(system), -1);
  EXPECT_TRUE(AudioSaid("audio_start_recording: device " + at + " already recording"));
  // 1600 samples at the device's 16000 Hz are 0.1 s.
  std::vector<int16_t> samples(1600);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7);
  ALC_FeedNullCapture(samples.data(), 1600);
  g_recorded.clear();
  Audio_TickSeconds(0);
  Async_HandleEvents(RecordBuffers, &g_asyncLoad);
  EXPECT_TRUE(g_asyncEvents.empty()) << "0.1 s is not yet more than 0.1 s";
  // 1600 + 10 = 1610 samples is more than 0.1 s, so one buffer is posted, with data_len 1610 × 2 =
  // 3220 bytes.
  ALC_FeedNullCapture(samples.data(), 10);
  Audio_TickSeconds(0);
  Async_HandleEvents(RecordBuffers, &g_asyncLoad);
  ASSERT_EQ(g_asyncEvents.size(), 1u);
  EXPECT_EQ(g_asyncEvents[0].subtype, 73);
  EXPECT_EQ(g_asyncEvents[0].map.at("channel_index"), "0");
  EXPECT_EQ(g_asyncEvents[0].map.at("data_len"), "3220");
  ASSERT_EQ(g_recorded.size(), 1u);
  ASSERT_EQ(g_recorded[0].size(), 1610u);
  // The last sample of the first feed, 1599 × 7 = 11193, is followed by the first 10 samples
  // again; index 1609 holds the tenth, 9 × 7 = 63.
  EXPECT_EQ(g_recorded[0][1599], int16_t(1599 * 7));
  EXPECT_EQ(g_recorded[0][1609], int16_t(9 * 7));
  // Stopping returns 0 the first time and -1 once the recorder is idle.
  EXPECT_EQ(Audio_StopRecording(channel), 0);
  EXPECT_EQ(Audio_StopRecording(channel), -1);
  EXPECT_TRUE(AudioSaid("audio_stop_recording : recorder 0 is not currently recording"));
}

// SDL's disk driver has one input, which reads a file: what the file holds
// reaches the recording's buffers in order, through the system's device.
TEST_F(RuntimeSounds, RecordingFromTheSystemsInput) {
  std::vector<int16_t> heard(4000);
  // The values run from -20000 in steps of 13, up to 3999 × 13 - 20000 = 31987, which fits in
  // int16.
  for (size_t i = 0; i < heard.size(); ++i) heard[i] = int16_t(int32_t(i) * 13 - 20000);
  const std::string file = TestTemp_Path("microphone.raw");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(heard.data()), std::streamsize(heard.size() * 2));
  // The variables select SDL's disk audio driver and name the input file it reads.
  ScopedEnv env({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", file.c_str()}, {"SDL_DISKAUDIODELAY", "2"}});
  // With the null device off, the disk driver's one input is the only recorder.
  ASSERT_EQ(Audio_GetRecorderCount(), 1);
  EXPECT_EQ(MapTexts(Audio_GetRecorderInfo(0)).at("sample_rate"), "16000");
  const int32_t channel = Audio_StartRecording(0);
  ASSERT_EQ(channel, 0) << AudioConsole();
  g_recorded.clear();
  std::vector<int16_t> got;
  // Waits for samples, not for a time: the bound only ends a hung device.
  for (int i = 0; i < 500 && got.size() < heard.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Audio_TickSeconds(0);
    Async_HandleEvents(RecordBuffers, &g_asyncLoad);
    // Each round's buffers are appended in the order their events were handled, which keeps the
    // file's order.
    for (const std::vector<int16_t>& r : g_recorded) got.insert(got.end(), r.begin(), r.end());
    g_recorded.clear();
  }
  EXPECT_EQ(Audio_StopRecording(channel), 0);
  ASSERT_GE(got.size(), heard.size());
  // Only the first 4000 samples are compared. The device may deliver more after the end of the
  // file.
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), got.begin())) << "the file's samples, first to last";
  for (const AsyncEventRecord& e : g_asyncEvents) EXPECT_EQ(e.map.at("channel_index"), "0");
}

}  // namespace
