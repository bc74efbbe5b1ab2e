// Sync groups: two Ogg Vorbis tracks of different lengths played as one
// sound, each repeating at the group position modulo its length, heard
// exactly as the sum of the two decoded tracks.
#include <gtest/gtest.h>

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/audio/audio_test_setup.h"
#include "core/console.h"

namespace {

// An unreadable path gives an empty vector, which SetUp asserts against for sync_a.
std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole track decoded by the decoder the group uses.
std::vector<int16_t> Decode(const char* path) {
  std::vector<int16_t> out;
  FILE* f = std::fopen(path, "rb");
  OggVorbis_File vf;
  // An empty result means the file could not be opened or is not Ogg Vorbis. After a successful
  // ov_open, ov_clear releases the file.
  if (!f || ov_open(f, &vf, nullptr, 0) != 0) return out;
  char chunk[4096];
  int section = 0;
  long got;
  // ov_read returns the bytes it wrote, 0 at the end and a negative value on error. Either of the
  // last two ends the loop.
  while ((got = ov_read(&vf, chunk, sizeof chunk, &section)) > 0) {
    const int16_t* s = reinterpret_cast<const int16_t*>(chunk);
    // got counts bytes, so got / 2 is the number of 16-bit samples.
    out.insert(out.end(), s, s + got / 2);
  }
  ov_clear(&vf);
  return out;
}

class SyncGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioTest_Begin();
    a_ = ReadAll(GG_OGG_DIR "/sync_a.ogg");
    b_ = ReadAll(GG_OGG_DIR "/sync_b.ogg");
    ASSERT_FALSE(a_.empty());
    // Two in-image Ogg assets of kind 102 and one of kind 101. The last field is each asset's
    // index into the Audio_WAVs list, where the third entry is left empty.
    Audio_Load({{true, "mus_a", 102, "a.ogg", 1.0f, 0, 0},
                {true, "mus_b", 102, "b.ogg", 1.0f, 0, 1},
                {true, "snd_wav", 101, "c.wav", 1.0f, 0, 2}});
    Audio_WAVs({{a_.data(), uint32_t(a_.size())}, {b_.data(), uint32_t(b_.size())}, {}}, 0);
  }
  void TearDown() override {
    AudioTest_End();
  }
  // The output is interleaved stereo, two samples a frame. The tests compare the left channel,
  // out[2 * i].
  std::vector<int16_t> Mix(int32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    AudioOutput_Mix(out.data(), frames);
    return out;
  }
  std::vector<uint8_t> a_, b_;
};

TEST_F(SyncGroups, TracksOfDifferentLengthsStayInStep) {
  const std::vector<int16_t> a = Decode(GG_OGG_DIR "/sync_a.ogg");
  const std::vector<int16_t> b = Decode(GG_OGG_DIR "/sync_b.ogg");
  // The tracks are compared frame by frame with the left channel, so these are their frame counts.
  // The wrap arithmetic below depends on them.
  ASSERT_EQ(a.size(), 14400u);
  ASSERT_EQ(b.size(), 9600u);
  // The first group gets id 0. Each sound added returns its place in the group: 0 for the first, 1
  // for the second.
  const int32_t g = Audio_CreateSyncGroup(true);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(g, 1), 1);
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
  Audio_StartSyncGroup(g);
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
  Audio_TickSeconds(0);
  // 40000 frames: both tracks wrap, the shorter one four times.
  const std::vector<int16_t> out = Mix(40000);
  size_t start = 0;
  while (start < out.size() / 2 && out[2 * start] == 0) ++start;
  ASSERT_LT(start, 3200u) << "heard within the first block";
  // The group's source sits on the listener: each side hears 1/sqrt(2).
  double worst = 0;
  for (size_t i = 0; i + start < 40000; ++i) {
    // For example, frame 15000 should be a[600] + b[5400], scaled by 0.70710677.
    const double expected = (double(a[i % a.size()]) + double(b[i % b.size()])) * 0.70710677;
    worst = std::max(worst, std::abs(out[2 * (i + start)] - expected));
  }
  EXPECT_LT(worst, 3.0) << "the sum of both tracks at the group position";
  EXPECT_GT(Audio_SyncGroupGetTrackPos(g), 0.7);
  // 40000 frames at 48000 Hz are about 0.833 s.
  EXPECT_LT(Audio_SyncGroupGetTrackPos(g), 40000.0 / 48000 + 0.01);
  Audio_StartSyncGroup(g);
  Mix(1600);
  Audio_TickSeconds(0);
  EXPECT_TRUE(AudioSaid("OggSyncThread already playing, ignoring new play request"));
  // Before each check of paused, resumed or stopped sound, one 1600-frame mix is thrown away.
  Audio_PauseSyncGroup(g);
  Mix(1600);
  const std::vector<int16_t> paused = Mix(4000);
  EXPECT_EQ(*std::max_element(paused.begin(), paused.end()), 0) << "paused";
  Audio_ResumeSyncGroup(g);
  Mix(1600);
  const std::vector<int16_t> again = Mix(4000);
  EXPECT_GT(*std::max_element(again.begin(), again.end()), 5000);
  Audio_StopSyncGroup(g);
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
  Mix(1600);
  const std::vector<int16_t> stopped = Mix(4000);
  EXPECT_EQ(*std::max_element(stopped.begin(), stopped.end()), 0);
  Audio_DestroySyncGroup(g);
  // A destroyed group reports position -1, and its id 0 is handed out again.
  EXPECT_EQ(Audio_SyncGroupGetTrackPos(g), -1.0);
  EXPECT_EQ(Audio_CreateSyncGroup(false), 0) << "the slot is free again";
}

TEST_F(SyncGroups, ATrackFadedInJoinsAtTheGroupPosition) {
  const std::vector<int16_t> a = Decode(GG_OGG_DIR "/sync_a.ogg");
  const std::vector<int16_t> b = Decode(GG_OGG_DIR "/sync_b.ogg");
  const int32_t g = Audio_CreateSyncGroup(true);
  Audio_PlayInSyncGroup(g, 0);
  Audio_PlayInSyncGroup(g, 1);
  // Sound 1 (mus_b) is set to gain 0 from the start, so only track a should be heard at first.
  Audio_SoundGain(1, 0, 0);
  Audio_StartSyncGroup(g);
  const std::vector<int16_t> first = Mix(20000);
  size_t start = 0;
  while (start < first.size() / 2 && first[2 * start] == 0) ++start;
  for (size_t i = 0; i < 8000; ++i)
    ASSERT_NEAR(first[2 * (i + start)], a[i] * 0.70710677, 3.0) << "only the first track at " << i;
  // Gain 1 over time 0 restores the second track at once.
  Audio_SoundGain(1, 1, 0);
  const std::vector<int16_t> later = Mix(40000);
  // From two blocks on, both tracks play at full gain from the group position.
  double worst = 0;
  for (size_t i = 30000; i < 40000; ++i) {
    // `later` starts 20000 frames after `first`, so p is the group position counted from the first
    // frame heard. For i = 30000 and start = 0, p = 50000, which gives a[6800] and b[2000].
    const size_t p = i + 20000 - start;
    const double expected = (double(a[p % a.size()]) + double(b[p % b.size()])) * 0.70710677;
    worst = std::max(worst, std::abs(later[2 * i] - expected));
  }
  EXPECT_LT(worst, 3.0);
}

TEST_F(SyncGroups, OnlyOggSoundsJoinAndAGroupHoldsThirtyTwo) {
  const int32_t g = Audio_CreateSyncGroup(false);
  // Sound 2 is the kind-101 asset, which a sync group refuses.
  EXPECT_EQ(Audio_PlayInSyncGroup(g, 2), -1);
  EXPECT_TRUE(AudioSaid("Error: cannot play uncompressed sounds in a sync group"));
  EXPECT_EQ(Audio_PlayInSyncGroup(g, 7), -1);
  EXPECT_TRUE(AudioSaid("Error: no sound exists for soundid 7"));
  // The two Ogg sounds are added in turn, and the places 0..31 fill the group.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Audio_PlayInSyncGroup(g, i % 2), i);
  // Cleared so that the next check finds only the message from the 33rd add.
  AudioConsole().clear();
  Audio_PlayInSyncGroup(g, 0);
  EXPECT_TRUE(AudioSaid("Too many sounds added to sync group, not adding this one."));
  // Group 5 was never created.
  EXPECT_EQ(Audio_PlayInSyncGroup(5, 0), -1) << "no such group";
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(5));
}

}  // namespace
