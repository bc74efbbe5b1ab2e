// Ogg Vorbis sounds: measured from memory and from a file, heard through the
// mixer, and played as streamed (kind 100) and in-image (kind 102) assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_ogg.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "audio/kwal.h"
#include "audio/sound_file.h"
#include "files/loadsave.h"
#include "tests/audio/mix_peak.h"
#include "support/mapped_paths.h"

namespace {

// An unreadable path gives an empty vector, which SetUp asserts against.
std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every test mixes by hand with the device off. TearDown frees the audio system and turns the
// device back on for other tests.
class OggSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOutput_UseDevice(false);
    tone_ = ReadAll(GG_OGG_DIR "/tone.ogg");
    ASSERT_FALSE(tone_.empty());
  }
  void TearDown() override {
    Audio_Free();
    Audio_SetSystemOption(false);
    AudioOutput_UseDevice(true);
  }
  int32_t Peak(int32_t frames) { return MixPeak(frames); }
  std::vector<uint8_t> tone_;
};

TEST_F(OggSounds, AreMeasuredFromMemoryAndFromAFile) {
  SoundFileInfo info;
  std::string why;
  // tone.ogg: 22050 Hz mono, 1.5 s. The second probe reads stereo.ogg through a mapped file
  // instead of memory.
  ASSERT_TRUE(SoundFile_ProbeOgg(tone_.data(), uint32_t(tone_.size()), &info, &why)) << why;
  EXPECT_EQ(info.sampleRate, 22050);
  EXPECT_EQ(info.channels, 1);
  EXPECT_NEAR(info.Seconds(), 1.5, 1e-3);
  ASSERT_TRUE(SoundFile_ProbeOggFile(MappedForReading(GG_OGG_DIR "/stereo.ogg"), &info, &why)) << why;
  EXPECT_EQ(info.channels, 2);
  EXPECT_NEAR(info.Seconds(), 0.5, 1e-3);
  // A cut stream is refused, not read past its end.
  EXPECT_FALSE(SoundFile_ProbeOgg(tone_.data(), 200, &info, &why));
}

TEST_F(OggSounds, AreHeardUntilTheirEndAndLoop) {
  // The save root does not exist, so files are looked up in GG_OGG_DIR.
  LoadSave_SetRoots("/nonexistent-save-area/", GG_OGG_DIR "/", GG_OGG_DIR "/");
  Audio_SetSystemOption(true);
  // The kind-102 tone comes from image 0. The kind-100 stereo file has index -1 and is read from
  // GG_OGG_DIR.
  Audio_Load({{true, "snd_tone", 102, "x.ogg", 1.0f, 0, 0}, {true, "mus_stereo", 100, "stereo.ogg", 1.0f, 0, -1}});
  Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
  // On the listener: 1/sqrt(2) of the tone's 0.4 on each side.
  const int32_t once = Audio_PlaySound(0, 0, false);
  // The expected peak is 0.4 × 0.7071 × 32767, about 9268.
  EXPECT_NEAR(Peak(48000), 0.4 * 0.7071 * 32767, 1000);
  EXPECT_GT(Peak(23000), 6000);
  Peak(2000);
  // 48000 + 23000 + 2000 = 73000 frames, about 1.52 s, so the tone has ended by this mix.
  EXPECT_EQ(Peak(1000), 0) << "1.5 s have played";
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(once));
  const int32_t looped = Audio_PlaySound(1, 0, true);
  // Starts halfway through the 0.5 s file. Two 1 s mixes that stay loud can only come from
  // looping.
  Audio_SetTrackPosition(looped, 0.25);
  EXPECT_GT(Peak(48000), 6000) << "it loops";
  EXPECT_GT(Peak(48000), 6000);
  Audio_TickSeconds(0);
  EXPECT_TRUE(Audio_IsPlaying(looped));
}

TEST_F(OggSounds, StreamedAndInImageAssetsPlay) {
  LoadSave_SetRoots("/nonexistent-save-area/", GG_OGG_DIR "/", GG_OGG_DIR "/");
  Audio_SetSystemOption(true);
  Audio_Load({{true, "mus_tone", 100, "tone.ogg", 1.0f, 0, -1}, {true, "snd_tone", 102, "x.ogg", 0.5f, 0, 0}});
  Audio_WAVs({{tone_.data(), uint32_t(tone_.size())}}, 0);
  EXPECT_EQ(Audio_GetType(0), 1);
  EXPECT_EQ(Audio_GetType(1), 0);
  EXPECT_NEAR(Audio_GetSoundLength(0), 1.5, 1e-3);
  EXPECT_NEAR(Audio_GetSoundLength(1), 1.5, 1e-3);
  const int32_t music = Audio_PlaySound(0, 0, true);
  EXPECT_TRUE(Audio_IsPlaying(music));
  // The music comes from the same tone file as in the previous test, so it peaks at about 9268.
  EXPECT_NEAR(Peak(4800), 0.4 * 0.7071 * 32767, 1000);
  Audio_StopSound(music);
  const int32_t effect = Audio_PlaySound(1, 0, false);
  EXPECT_TRUE(Audio_IsPlaying(effect));
  // The effect's 0.5 gain halves the tone's 0.4 to 0.2.
  EXPECT_NEAR(Peak(4800), 0.2 * 0.7071 * 32767, 700) << "the muted music and the effect at half volume";
  // 100 ticks of 1/60 s are about 1.67 s, longer than the 1.5 s sounds.
  for (int i = 0; i < 100; ++i) Audio_TickSeconds(1.0 / 60);
  // Asked with sound index 0, the music asset, rather than a voice id.
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_FALSE(Audio_IsPlaying(effect)) << "1.5 s have passed";
}

// short.ogg decodes to 10000 mono frames: 20000 bytes, one whole block and
// 3616 bytes. The stream player's passes run before each mixed block.
class OggStreams : public OggSounds {
 protected:
  void SetUp() override {
    OggSounds::SetUp();
    LoadSave_SetRoots("/nonexistent-save-area/", GG_OGG_DIR "/", GG_OGG_DIR "/");
    Audio_SetSystemOption(true);
    Audio_Load({{true, "mus_short", 100, "short.ogg", 1.0f, 0, -1}});
    Audio_WAVs({}, 0);
  }
  // AL_SIZE in bytes of one of channel 0's two stream buffers, or -1 if the channel does not
  // exist.
  int32_t BufferBytes(int32_t which) {
    const SOggChannel* c = g_OggAudio.GetChannel(0);
    int32_t size = -1;
    if (c) alGetBufferi(c->buffers[which], AL_SIZE, &size);
    return size;
  }
};

TEST_F(OggStreams, AShortStreamFillsOneBlockAndTheRestThenEnds) {
  const int32_t v = Audio_PlaySound(0, 0, false);
  EXPECT_GT(Peak(1600), 8000);
  // The file's 20000 bytes fill one 16384-byte block and leave 20000 - 16384 = 3616 bytes for the
  // second.
  EXPECT_EQ(BufferBytes(0), 16384);
  EXPECT_EQ(BufferBytes(1), 3616);
  Peak(25600);  // half a second at the output's rate and one block for the pass that sees it end
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(v)) << "both buffers have played";
  EXPECT_EQ(Peak(1600), 0);
}

TEST_F(OggStreams, ALoopingStreamRewindsInsideTheBlock) {
  const int32_t v = Audio_PlaySound(0, 0, true);
  Peak(1600);
  // With looping, the second block rewinds and fills to a whole 16384 bytes.
  EXPECT_EQ(BufferBytes(1), 16384) << "no gap at the end of the stream";
  // 96000 frames are 2 s, four times the 0.5 s stream.
  EXPECT_GT(Peak(96000), 8000);
  EXPECT_GT(Peak(1600), 8000);
  Audio_TickSeconds(0);
  EXPECT_TRUE(Audio_IsPlaying(v));
  const double at = Audio_GetTrackPosition(v);
  EXPECT_GE(at, 0.0);
  EXPECT_LT(at, 0.5) << "the position wraps at the stream's length";
}

TEST_F(OggStreams, AStopBeforeTheStreamStartedLeavesTheChannelIdle) {
  const int32_t v = Audio_PlaySound(0, 0, false);
  // Stopped before any mix has run the stream player.
  Audio_StopAll(true);
  EXPECT_EQ(Peak(1600), 0);
  Audio_TickSeconds(0);
  EXPECT_FALSE(Audio_IsPlaying(v));
  EXPECT_FALSE(Audio_IsPlaying(0));
}

// Nobody hears the threadless device's mix (a run standing for a machine
// without a sound card): the stream is not decoded, yet its blocks have the
// lengths decoding gives them, and it plays, loops, seeks and ends at the
// same moments as a stream that is heard.
TEST_F(OggSounds, AStreamNobodyHearsKeepsTheBlocksAndTimesOfOneHeard) {
  struct Case {
    const char* name;
    bool loop;
    double seek;
  };
  for (const Case& c : {Case{"once", false, 0}, Case{"looped", true, 0}, Case{"looped from a seek", true, 0.3}}) {
    SCOPED_TRACE(c.name);
    std::string trace[2];
    int32_t peak[2] = {0, 0};
    for (int heard = 0; heard < 2; ++heard) {
      // The device is turned on and back off each run, leaving the threadless output in use as
      // SetUp does. Heard runs second, so the two traces line up.
      AudioOutput_SetListened(heard == 1);
      AudioOutput_UseDevice(true);
      AudioOutput_UseDevice(false);
      LoadSave_SetRoots("/nonexistent-save-area/", GG_OGG_DIR "/", GG_OGG_DIR "/");
      Audio_SetSystemOption(true);
      Audio_Load({{true, "mus_short", 100, "short.ogg", 1.0f, 0, -1}});
      Audio_WAVs({}, 0);
      const int32_t v = Audio_PlaySound(0, 0, c.loop);
      if (c.seek > 0) Audio_SetTrackPosition(v, c.seek);
      // 40 steps of 1600 frames are about 1.33 s at 48000 Hz, past the stream's end when it is not
      // looped.
      for (int step = 0; step < 40; ++step) {
        peak[heard] = std::max(peak[heard], Peak(1600));
        Audio_TickSeconds(0);
        const SOggChannel* channel = g_OggAudio.GetChannel(0);
        int32_t sizes[2] = {-1, -1};
        for (int b = 0; channel && b < 2; ++b) alGetBufferi(channel->buffers[b], AL_SIZE, &sizes[b]);
        char line[96];
        // Each line holds both block sizes, the playing flag and the position to four places. The
        // heard and unheard runs must give the same text.
        std::snprintf(line, sizeof line, "%d %d %d %.4f\n", sizes[0], sizes[1], int(Audio_IsPlaying(v)),
                      Audio_GetTrackPosition(v));
        trace[heard] += line;
      }
      Audio_Free();
      Audio_SetSystemOption(false);
    }
    // Restored so that later tests are heard.
    AudioOutput_SetListened(true);
    EXPECT_EQ(peak[0], 0) << "nothing is decoded for nobody";
    EXPECT_GT(peak[1], 8000);
    EXPECT_EQ(trace[0], trace[1]);
    // " 1 " or " 0 " matches the playing flag: a looped stream must still be playing in some line,
    // and a single play must have stopped in some line.
    EXPECT_NE(trace[1].find(c.loop ? " 1 " : " 0 "), std::string::npos) << trace[1];
  }
}

}  // namespace
