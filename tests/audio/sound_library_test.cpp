// The sound library on its threadless device: the source, listener and
// buffer calls, and mixes rendered sample by sample (levels, panning, each
// distance model, pitch steps, loops, queues, late starts, conversion).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_system.h"
#include "audio/kwal.h"
#include "os/audio_device.h"

namespace {

// Each test gets its own threadless device and context with one source, so output is produced only
// when Render calls ALC_RenderThreadless.
class SoundLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    Audio_ShutdownHardware();  // the audio system's own context goes
    // Chosen before alcOpenDevice so the device opened here is the threadless kind; TearDown puts
    // kOutput back.
    ALC_SetDeviceChoice(ALCDeviceChoice::kThreadless);
    // Tick and last-mix times start at 0, the base the late-start test measures from.
    AL_SetAudioTickTime(0);
    AL_SetLastMixTime(0);
    device_ = alcOpenDevice(nullptr);
    context_ = alcCreateContext(device_, nullptr);
    alcMakeContextCurrent(context_);
    alGenSources(1, &source_);
    // Clears any error left by setup, so a test's alGetError sees only its own calls.
    alGetError();
  }
  void TearDown() override {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
    ALC_SetDeviceChoice(ALCDeviceChoice::kOutput);
    AL_FlushMessages();
  }
  // Returns the name even when alBufferData refuses the data; the buffer then keeps what it held,
  // as the format test shows.
  uint32_t Buffer(int32_t format, const void* data, int32_t bytes, int32_t rate) {
    uint32_t b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, format, data, bytes, rate);
    return b;
  }
  // Mono 16-bit samples 100 x k.
  uint32_t Ramp(int32_t frames, int32_t rate = 48000) {
    // A deque keeps earlier ramps in place as it grows, where a vector could move them under
    // buffers already made.
    std::vector<int16_t>& ramp = ramps_.emplace_back(size_t(frames));
    // Frame k holds 100 k, so an output value divided by 100 names the source frame heard.
    for (int32_t k = 0; k < frames; ++k) ramp[size_t(k)] = int16_t(100 * k);
    return Buffer(AL_FORMAT_MONO16, ramp.data(), frames * 2, rate);
  }
  // Puts the source at the listener's right: all of a mono source's gain
  // goes to the right channel, unattenuated without a distance model.
  void AtTheRight(float distance = 1) {
    alSource3f(source_, AL_POSITION, distance, 0, 0);
    alSourcei(source_, AL_SOURCE_RELATIVE, 0);
  }
  void Play(uint32_t buffer) {
    alSourcei(source_, AL_BUFFER, int32_t(buffer));
    alSourcePlay(source_);
  }
  std::vector<int16_t> Render(int32_t frames) {
    // Two interleaved channels: out[2i] is left and out[2i+1] right for output frame i.
    std::vector<int16_t> out(size_t(frames) * 2);
    EXPECT_TRUE(ALC_RenderThreadless(device_, out.data(), frames));
    return out;
  }
  int32_t State() {
    int32_t state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state;
  }
  int32_t Offset() {
    int32_t offset = -1;
    alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
    return offset;
  }

  ALCdevice_struct* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  uint32_t source_ = 0;
  std::deque<std::vector<int16_t>> ramps_;  // a buffer keeps pointing at its samples
};

TEST_F(SoundLibrary, SourceCallsCheckTheirValues) {
  float f = 0;
  // Pitch 0 and negative pitch read back as 0.001, max gain is capped at 1 while gain 4 is kept,
  // and none of this sets an error.
  alSourcef(source_, AL_PITCH, 0.0f);
  alGetSourcef(source_, AL_PITCH, &f);
  EXPECT_FLOAT_EQ(f, 0.001f);
  alSourcef(source_, AL_PITCH, -1.0f);
  alGetSourcef(source_, AL_PITCH, &f);
  EXPECT_FLOAT_EQ(f, 0.001f);
  alSourcef(source_, AL_MAX_GAIN, 1.5f);
  alGetSourcef(source_, AL_MAX_GAIN, &f);
  EXPECT_FLOAT_EQ(f, 1.0f);
  alSourcef(source_, AL_GAIN, 4.0f);
  alGetSourcef(source_, AL_GAIN, &f);
  EXPECT_FLOAT_EQ(f, 4.0f);
  // After an unknown model the context reads model 0; a known one is stored as given.
  alDistanceModel(0xD007);
  EXPECT_EQ(context_->distanceModel, 0);
  alDistanceModel(AL_LINEAR_DISTANCE);
  EXPECT_EQ(context_->distanceModel, AL_LINEAR_DISTANCE);
  EXPECT_EQ(alGetError(), 0);

  // A deleted source comes back by name with everything it held.
  alSourcef(source_, AL_ROLLOFF_FACTOR, 3.0f);
  alDeleteSources(1, &source_);
  uint32_t again = 0;
  alGenSources(1, &again);
  EXPECT_EQ(again, source_);
  alGetSourcef(again, AL_ROLLOFF_FACTOR, &f);
  EXPECT_FLOAT_EQ(f, 3.0f);

  // The buffer of a playing or paused source stays; 0 on a stopped one clears it.
  const uint32_t b = Ramp(100), other = Ramp(10);
  alSourcef(source_, AL_PITCH, 1.0f);
  Play(b);
  int32_t i = -1;
  alGetSourcei(source_, AL_BUFFER, &i);
  EXPECT_EQ(i, 1) << "whether there is one, not its name";
  // A buffer given to a playing source is ignored: the context's first source still has b.
  alSourcei(source_, AL_BUFFER, int32_t(other));
  EXPECT_EQ(context_->sourceHead->currentBuffer->name, b);
  // At pitch 1 the device steps one sample per output frame for 48000 Hz data, so ten frames leave
  // the resumed offset at 10.
  Render(10);
  alSourcePause(source_);
  alSourcePlay(source_);
  EXPECT_EQ(Offset(), 10) << "a paused source resumes where it was";
  alSourceStop(source_);
  float seconds = -1;
  alGetSourcef(source_, AL_SEC_OFFSET, &seconds);
  EXPECT_EQ(seconds, 0.0f) << "a stopped source reports no offset";
  alSourcei(source_, AL_BUFFER, 0);
  alGetSourcei(source_, AL_BUFFER, &i);
  EXPECT_EQ(i, 0);
}

TEST_F(SoundLibrary, BuffersTakeOnlyWholeFramesOfTheirFormats) {
  const int16_t samples[8] = {};
  int32_t size = -1, bits = -1;
  // A stereo 16-bit frame is 4 bytes; 6 is not a multiple, so the data is refused and the size
  // stays 0.
  const uint32_t b = Buffer(AL_FORMAT_STEREO16, samples, 6, 44100);
  alGetBufferi(b, AL_SIZE, &size);
  EXPECT_EQ(size, 0) << "6 bytes are not whole stereo frames";
  alBufferData(b, AL_FORMAT_STEREO16, samples, 8, 44100);
  alGetBufferi(b, AL_SIZE, &size);
  EXPECT_EQ(size, 8);
  // The refused quad data leaves the stereo buffer in place, so the channel count still reads 2.
  alBufferData(b, AL_FORMAT_QUAD16, samples, 16, 44100);
  alGetBufferi(b, AL_CHANNELS, &size);
  EXPECT_EQ(size, 2) << "an output format is refused";
  alBufferData(b, AL_FORMAT_STEREO_FLOAT32, samples, 16, 44100);
  alGetBufferi(b, AL_BITS, &bits);
  EXPECT_EQ(bits, 32);
  EXPECT_FALSE(alIsBuffer(0));
  EXPECT_TRUE(alIsBuffer(b));
  alDeleteBuffers(1, &b);
  EXPECT_FALSE(alIsBuffer(b));
  EXPECT_EQ(ChannelsFromFormat(AL_FORMAT_71CHN32), 8);
  EXPECT_EQ(BytesFromFormat(0x1234), 0);
}

TEST_F(SoundLibrary, LevelsAndPanningAtTheListener) {
  const int16_t half[2] = {16384, 16384};
  const uint32_t mono = Buffer(AL_FORMAT_MONO16, half, 4, 48000);
  const int16_t pair[2] = {16384, -8192};
  const uint32_t stereo = Buffer(AL_FORMAT_STEREO16, pair, 4, 48000);
  alSourcei(source_, AL_LOOPING, 1);
  // 11585 is 16384 times the square root of one half, the equal share each side gets without a
  // sideways direction; the stereo case scales both channels by it, -8192 giving -5792 as the
  // fraction is dropped.
  const struct {
    const char* what;
    uint32_t buffer;
    bool relative;
    float x, z;
    int16_t left, right;
  } cases[] = {
      {"mono at the listener: the ambient share on both", mono, true, 0, 0, 11585, 11585},
      {"mono at the right", mono, false, 1, 0, 0, 16384},
      {"mono at the left", mono, false, -1, 0, 16384, 0},
      {"mono straight ahead", mono, false, 0, -1, 11585, 11585},
      {"stereo at the origin", stereo, true, 0, 0, 11585, -5792},
  };
  for (const auto& c : cases) {
    // Stopping first lets Play rewind to frame 0 and take the new buffer, which a playing source
    // would ignore.
    alSourceStop(source_);
    alSourcei(source_, AL_SOURCE_RELATIVE, c.relative ? 1 : 0);
    alSource3f(source_, AL_POSITION, c.x, 0, c.z);
    Play(c.buffer);
    const std::vector<int16_t> out = Render(4);
    EXPECT_EQ(out[0], c.left) << c.what;
    EXPECT_EQ(out[1], c.right) << c.what;
    // Frame 3 is the two-frame buffer's second frame again after a loop, so the level holds past
    // the wrap.
    EXPECT_EQ(out[6], c.left) << c.what;
  }
  alListenerf(AL_GAIN, 0.5f);
  // The last case left the stereo source playing: 11585 at half gain is 5792.5, truncated to 5792.
  EXPECT_EQ(Render(1)[0], 5792) << "the listener's gain is over everything";
}

TEST_F(SoundLibrary, EachDistanceModelAttenuatesAsItsFormulaSays) {
  const int16_t half[1] = {16384};
  const uint32_t b = Buffer(AL_FORMAT_MONO16, half, 2, 48000);
  alSourcei(source_, AL_LOOPING, 1);
  alSourcef(source_, AL_MAX_DISTANCE, 10);
  // The case formulas take the reference distance and rolloff as 1, as neither is set here; the
  // maximum of 10 matters only to the clamped and linear models, and results are 16384 times the
  // gain, truncated, so a tenth gives 1638 and two thirds 10922.
  const struct {
    int32_t model;
    float distance;
    int16_t right;
  } cases[] = {
      {0, 4, 16384},                             // no attenuation
      {AL_INVERSE_DISTANCE, 4, 4096},            // 1 / (1 + 3)
      {AL_INVERSE_DISTANCE_CLAMPED, 20, 1638},   // clamped to 10: 1 / 10
      {AL_LINEAR_DISTANCE, 4, 10922},            // 1 - 3 / 9
      {AL_LINEAR_DISTANCE_CLAMPED, 20, 0},       // at the maximum
      {AL_EXPONENT_DISTANCE, 4, 4096},           // 4 ^ -1
      {AL_EXPONENT_DISTANCE_CLAMPED, 20, 1638},  // 10 ^ -1
  };
  for (const auto& c : cases) {
    alDistanceModel(c.model);
    alSourceStop(source_);
    AtTheRight(c.distance);
    Play(b);
    const std::vector<int16_t> out = Render(1);
    EXPECT_EQ(out[0], 0) << c.model;
    EXPECT_EQ(out[1], c.right) << c.model << " at " << c.distance;
  }
  // A source on the listener: no distance, so no attenuation.
  alDistanceModel(AL_EXPONENT_DISTANCE);
  alSourceStop(source_);
  alSource3f(source_, AL_POSITION, 0, 0, 0);
  Play(b);
  // At the listener the source has no side either, so it gets the equal share 11585 rather than a
  // right-only 16384.
  EXPECT_EQ(Render(1)[1], 11585);
}

// A source at the listener's right whose cone of 90 to 180 degrees falls to
// half: facing the listener it is whole, facing away it is at the outer gain,
// in between it is interpolated.
TEST_F(SoundLibrary, TheConeLowersASourceFacingAway) {
  const int16_t half[1] = {16384};
  const uint32_t b = Buffer(AL_FORMAT_MONO16, half, 2, 48000);
  alSourcei(source_, AL_LOOPING, 1);
  alSourcef(source_, AL_CONE_INNER_ANGLE, 90);
  alSourcef(source_, AL_CONE_OUTER_ANGLE, 180);
  alSourcef(source_, AL_CONE_OUTER_GAIN, 0.5f);
  AtTheRight();
  Play(b);
  // Angles are between the source's direction and the way to the listener at the origin: 0 and 90
  // degrees are whole, 180 gets the outer gain 0.5, and 135 is halfway from 90 to 180, so 0.75 x
  // 16384 = 12288.
  const struct {
    float dx, dz;
    int16_t right;
  } cases[] = {{-1, 0, 16384}, {0, 1, 16384}, {1, 0, 8192}, {1, 1, 12288}};
  for (const auto& c : cases) {
    alSource3f(source_, AL_DIRECTION, c.dx, 0, c.dz);
    EXPECT_NEAR(Render(1)[1], c.right, 1) << c.dx << " " << c.dz;
  }
}

TEST_F(SoundLibrary, PitchStepsThroughTheSamplesByPointSampling) {
  AtTheRight();
  const struct {
    float pitch;
    int32_t rate;
    int32_t frames[6];  // the source frame heard at output frames 0..5
  } cases[] = {
      {1, 48000, {0, 1, 2, 3, 4, 5}},
      {2, 48000, {0, 2, 4, 6, 8, 10}},
      {0.5f, 48000, {0, 0, 1, 1, 2, 2}},
      {1, 24000, {0, 0, 1, 1, 2, 2}},
      {1, 96000, {0, 2, 4, 6, 8, 10}},
      {1, 44100, {0, 0, 1, 2, 3, 4}},  // step 15052: the fraction is truncated
  };
  for (const auto& c : cases) {
    alSourceStop(source_);
    alSourcef(source_, AL_PITCH, c.pitch);
    Play(Ramp(40, c.rate));
    const std::vector<int16_t> out = Render(6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[size_t(2 * i + 1)], 100 * c.frames[i]) << c.pitch << " " << c.rate << " " << i;
  }
  // The advance moves on by the same step.
  EXPECT_EQ(Offset(), 5) << "six steps of 15052";
  alSourceStop(source_);
  alSourcef(source_, AL_PITCH, 2);
  Play(Ramp(40));
  Render(6);
  EXPECT_EQ(Offset(), 12);
}

TEST_F(SoundLibrary, LoopsWrapAndTheEndStopsTheSource) {
  AtTheRight();
  const uint32_t b = Ramp(100);
  alSourcei(source_, AL_LOOPING, 1);
  Play(b);
  // 250 frames through a 100-frame loop: frame 249 hears 249 mod 100 = 49, value 4900, and the
  // offset ends at 250 mod 100 = 50.
  const std::vector<int16_t> out = Render(250);
  EXPECT_EQ(out[2 * 99 + 1], 9900);
  EXPECT_EQ(out[2 * 100 + 1], 0) << "round the loop";
  EXPECT_EQ(out[2 * 249 + 1], 4900);
  EXPECT_EQ(Offset(), 50);
  alSourcef(source_, AL_SAMPLE_OFFSET, 98);
  // From 98, five frames play 98, 99, 0, 1 and 2, leaving the offset at 3.
  Render(5);
  EXPECT_EQ(Offset(), 3);

  alSourceStop(source_);
  alSourcei(source_, AL_LOOPING, 0);
  Play(b);
  const std::vector<int16_t> once = Render(150);
  EXPECT_EQ(once[2 * 99 + 1], 9900);
  EXPECT_EQ(once[2 * 100 + 1], 0) << "nothing after the end";
  EXPECT_EQ(State(), AL_STOPPED);
  alSourcei(source_, AL_SAMPLE_OFFSET, 0);
  EXPECT_EQ(Render(10)[1], 0) << "a stopped source is not mixed";
}

TEST_F(SoundLibrary, AQueuePlaysItsBuffersInTurn) {
  AtTheRight();
  std::vector<int16_t> first(10, 1000), second(10, 2000);
  const uint32_t names[2] = {Buffer(AL_FORMAT_MONO16, first.data(), 20, 48000),
                             Buffer(AL_FORMAT_MONO16, second.data(), 20, 48000)};
  alSourceQueueBuffers(source_, 2, names);
  alSourceQueueBuffers(source_, 1, names);  // already queued: refused
  int32_t queued = 0, processed = 0;
  alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 2);
  alSourcePlay(source_);
  // Frames 0 to 9 come from the first buffer and 10 to 14 from the second, so only the first is
  // processed.
  const std::vector<int16_t> out = Render(15);
  EXPECT_EQ(out[2 * 9 + 1], 1000);
  EXPECT_EQ(out[2 * 10 + 1], 2000);
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  EXPECT_EQ(processed, 1);
  uint32_t back[2] = {};
  alSourceUnqueueBuffers(source_, 2, back);
  EXPECT_EQ(back[0], 0u) << "more than were processed: nothing";
  alSourceUnqueueBuffers(source_, 1, back);
  EXPECT_EQ(back[0], names[0]);
  // The second buffer has five frames left, so ten more frames run the queue out and stop the
  // source.
  Render(10);
  EXPECT_EQ(State(), AL_STOPPED);
}

TEST_F(SoundLibrary, ALateStartBeginsInsideTheBlock) {
  AtTheRight();
  const uint32_t b = Ramp(3000);
  Render(1600);  // the last mix ends at 33,333 microseconds
  // 10000 microseconds at 48000 Hz is 480 frames, so playback starts at frame 480 of the next
  // block.
  AL_SetAudioTickTime(AL_GetLastMixTime() + 10000);
  Play(b);
  const std::vector<int16_t> out = Render(1600);
  // Sample 0 of the ramp is itself 0, so frame 481 holding 100 is what shows where the start fell.
  EXPECT_EQ(out[2 * 479 + 1], 0);
  EXPECT_EQ(out[2 * 480 + 1], 0) << "sample 0";
  EXPECT_EQ(out[2 * 481 + 1], 100);
  EXPECT_EQ(Offset(), 1600 - 480);
}

TEST_F(SoundLibrary, TheMixIsConvertedWithClamping) {
  AtTheRight();
  // Float samples are scaled by 32768 and clamped: 1.5 and -2.0 hit the 16-bit limits, 0.5 gives
  // 16384 and -0.25 gives -8192.
  const float values[4] = {1.5f, -2.0f, 0.5f, -0.25f};
  Play(Buffer(AL_FORMAT_MONO_FLOAT32, values, 16, 48000));
  const std::vector<int16_t> out = Render(4);
  EXPECT_EQ(out[1], 32767);
  EXPECT_EQ(out[3], -32768);
  EXPECT_EQ(out[5], 16384);
  EXPECT_EQ(out[7], -8192);
  alSourceStop(source_);
  // Unsigned 8-bit samples are centred on 128 and scaled by 256: 192 gives 16384 and 64 gives
  // -16384.
  const uint8_t bytes[2] = {192, 64};
  Play(Buffer(AL_FORMAT_MONO8, bytes, 2, 48000));
  const std::vector<int16_t> eight = Render(2);
  EXPECT_EQ(eight[1], 16384);
  EXPECT_EQ(eight[3], -16384);
}

TEST_F(SoundLibrary, SourcesOutsideTheDevicesListenerMaskAndDoubleSamplesAreNotMixed) {
  AtTheRight();
  // The source starts while the mask is 2 and is rendered with the mask at 1: silent, yet its
  // offset still advances.
  alSetPlayListenerMask(2);
  Play(Ramp(10));
  alSetPlayListenerMask(1);
  EXPECT_EQ(Render(3)[3], 0);
  EXPECT_EQ(Offset(), 3) << "it still moves on";
  alSourceStop(source_);
  const double doubles[2] = {0.5, 0.5};
  Play(Buffer(AL_FORMAT_MONO_DOUBLE_EXT, doubles, 16, 48000));
  EXPECT_EQ(Render(1)[1], 0) << "no kernel for 8-byte samples";
}

// Whatever the offset, pitch and looping, the kernels read only the buffer:
// the samples sit in an exact-size block, so a stray read is a sanitizer
// report.
TEST_F(SoundLibrary, NoPositionOrPitchReadsPastTheBuffer) {
  AtTheRight();
  std::vector<int16_t> three = {1000, 2000, 3000};
  const uint32_t b = Buffer(AL_FORMAT_MONO16, three.data(), 6, 48000);
  // Offsets run from inside the three frames to far past them, pitches from the 0.001 floor to
  // huge, each looped and not.
  for (float offset : {0.0f, 2.0f, 3.0f, 1000.0f, 4e9f}) {
    for (float pitch : {0.001f, 1.0f, 7.5f, 256.0f, 1e30f}) {
      for (int loop : {0, 1}) {
        alSourceStop(source_);
        alSourcei(source_, AL_LOOPING, loop);
        alSourcef(source_, AL_PITCH, pitch);
        Play(b);
        alSourcef(source_, AL_SAMPLE_OFFSET, offset);
        const std::vector<int16_t> out = Render(2000);
        for (size_t i = 1; i < out.size(); i += 2) {
          // A value other than silence or one of the three samples would come from outside them.
          ASSERT_TRUE(out[i] == 0 || out[i] == 1000 || out[i] == 2000 || out[i] == 3000)
              << offset << " " << pitch << " " << loop;
        }
        // Without a loop, a start at or past frame 3, or a pitch of at least 1 over 2000 frames,
        // runs off the end; a slower start from inside may still be playing, so it is not checked.
        if (!loop && (offset >= 3 || pitch >= 1)) {
          EXPECT_EQ(State(), AL_STOPPED) << offset << " " << pitch;
        }
      }
    }
  }
}

TEST_F(SoundLibrary, DeviceCallsAnswerWhatTheyKnow) {
  EXPECT_STREQ(alcGetString(device_, ALC_DEVICE_SPECIFIER), "KWOpenAL Device");
  EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
  // The capture list is the system's inputs, each name ended by a zero, the
  // list by an empty name.
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  for (const char* p = list; *p; p += std::strlen(p) + 1) names.emplace_back(p);
  EXPECT_EQ(names, os::ListSdlCaptureDevices());
  int32_t samples = -1;
  alcGetIntegerv(device_, ALC_CAPTURE_SAMPLES, 1, &samples);
  EXPECT_EQ(samples, 0);
  // What no input can give is refused before any is opened.
  const std::string input = names.empty() ? "" : names[0];
  struct Open {
    const char* name;
    int32_t format;
    int32_t samples;
  } refused[] = {{nullptr, AL_FORMAT_MONO16, 32000},
                 {"", AL_FORMAT_MONO16, 32000},
                 {"no such input", AL_FORMAT_MONO16, 32000},
                 {"Null Capture Device", AL_FORMAT_MONO16, 32000},  // listed only when switched on
                 {input.c_str(), AL_FORMAT_STEREO16, 32000},
                 {input.c_str(), AL_FORMAT_MONO16, 0}};
  for (const Open& o : refused)
    EXPECT_EQ(alcCaptureOpenDevice(o.name, 16000, o.format, o.samples), nullptr)
        << (o.name ? o.name : "(null)") << " " << o.format << " " << o.samples;
  EXPECT_STREQ(ALC_DeviceKind(device_), "threadless");
}

}  // namespace
