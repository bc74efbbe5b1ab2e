// The game's sounds as the build makes them: every record of the manifest at
// its index with its kind, the lengths the game's scenes count on, loops that
// join their start, levels inside the agreed bands, all decoded with the
// runner's own readers; and the image's sounds played through the voices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/data_image.h"
#include "audio/audio_output.h"
#include "audio/audio_system.h"
#include "audio/sound_file.h"
#include "files/loadsave.h"
#include "synth/synth.h"
#include "tests/audio/mix_peak.h"
#include "world/runner/game_data.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t w = 0;
  if (at + 4 <= b.size()) std::memcpy(&w, b.data() + at, 4);
  return w;
}

std::string Text(const std::vector<uint8_t>& b, uint32_t at) {
  if (at == 0 || at >= b.size()) return "";
  return std::string(reinterpret_cast<const char*>(b.data() + at), strnlen(reinterpret_cast<const char*>(b.data() + at), b.size() - at));
}

struct Record {
  bool present = false;
  std::string name, type, file;
  uint32_t kind = 0;
  float volume = 0;
  int32_t group = -1, audio = -1;
};

// The SOND records and the AUDO files of an image, read straight from its bytes.
struct ImageSounds {
  std::vector<Record> records;
  std::vector<std::vector<uint8_t>> files;
};

ImageSounds ReadImageSounds(const std::vector<uint8_t>& image) {
  ImageSounds out;
  const FormLayout form = Form_Parse(image.data(), image.size());
  const ChunkSpan* sond = Form_Find(form, "SOND");
  const ChunkSpan* audo = Form_Find(form, "AUDO");
  if (!sond || !audo) return out;
  const size_t s = sond->begin;
  for (uint32_t i = 0, n = Word(image, s); i < n; ++i) {
    Record r;
    const uint32_t e = Word(image, s + 4 + 4 * i);
    if (e != 0) {
      r.present = true;
      r.name = Text(image, Word(image, e));
      r.kind = Word(image, e + 4);
      r.type = Text(image, Word(image, e + 8));
      r.file = Text(image, Word(image, e + 12));
      const uint32_t v = Word(image, e + 20);
      std::memcpy(&r.volume, &v, 4);
      r.group = int32_t(Word(image, e + 28));
      r.audio = int32_t(Word(image, e + 32));
    }
    out.records.push_back(r);
  }
  const size_t a = audo->begin;
  for (uint32_t i = 0, n = Word(image, a); i < n; ++i) {
    const uint32_t e = Word(image, a + 4 + 4 * i);
    const uint32_t length = Word(image, e);
    if (e == 0 || e + 4 + size_t(length) > image.size()) {
      out.files.emplace_back();
    } else {
      out.files.emplace_back(image.begin() + e + 4, image.begin() + e + 4 + length);
    }
  }
  return out;
}

// The manifest's sound names by index.
std::map<int, std::string> ManifestSounds() {
  std::map<int, std::string> names;
  std::ifstream in(GG_MANIFEST_DIR "/assets.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string kind, name;
    int index = 0;
    if (w >> kind >> index >> name && kind == "sound") names[index] = name;
  }
  return names;
}

// Mono samples in -1..1 through the runner's WAV reader.
std::vector<float> DecodeWav(const std::vector<uint8_t>& wav) {
  SoundFileInfo info;
  std::string why;
  if (!SoundFile_ReadWav(wav.data(), uint32_t(wav.size()), &info, &why) || info.bitsPerSample != 16) return {};
  std::vector<float> s;
  for (int64_t i = 0; i < info.frames; ++i) {
    int16_t v;
    std::memcpy(&v, wav.data() + info.dataOffset + size_t(i) * 2 * size_t(info.channels), 2);
    s.push_back(float(v) / 32768.0f);
  }
  return s;
}

// Samples through the runner's Ogg Vorbis decoder: the first channel, and
// into second the second channel of a stereo file.
std::vector<float> DecodeOgg(const std::vector<uint8_t>& ogg, std::vector<float>* second) {
  OggMemoryStream stream{ogg.data(), ogg.size(), 0};
  OggVorbis_File vf;
  if (SoundFile_OpenOggMemory(&stream, &vf) != 0) return {};
  const int channels = ov_info(&vf, -1)->channels;
  std::vector<float> s;
  std::vector<char> buffer(8192);
  for (;;) {
    int section = 0;
    const long n = ov_read(&vf, buffer.data(), int(buffer.size()), &section);
    if (n <= 0) break;
    for (long i = 0; i + 2 * channels <= n; i += 2 * channels) {
      int16_t v;
      std::memcpy(&v, buffer.data() + i, 2);
      s.push_back(float(v) / 32768.0f);
      if (channels > 1) {
        std::memcpy(&v, buffer.data() + i + 2, 2);
        second->push_back(float(v) / 32768.0f);
      }
    }
  }
  ov_clear(&vf);
  return s;
}

// The sounds the game plays once (intros, the death tune, the raft's tune,
// the ending song); every other music track and these effects loop.
const std::set<std::string> kPlayedOnce = {"mus_river_intro", "mus_outside2_intro", "mus_forest_intro",
                                           "mus_boss_intro",  "mus_intro_a",        "mus_intro_b",
                                           "mus_intro_d",     "mus_memory_intro",   "mus_player_down",
                                           "mus_raft",        "mus_endingsong"};
const std::set<std::string> kLoopedEffects = {"snd_rain", "snd_jetpack", "snd_whitenoise", "snd_v8engine"};
// Effects long enough to be streamed beside the program.
const std::set<std::string> kStreamedEffects = {"snd_rain",     "snd_jetpack",    "snd_whitenoise",
                                                "snd_v8engine", "snd_timetravel", "snd_rest"};

bool IsMusic(const std::string& name) { return name.rfind("mus_", 0) == 0; }

class GameSounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ = new std::vector<uint8_t>(ReadAll(GG_GAME_IMAGE));
    sounds_ = new ImageSounds(ReadImageSounds(*image_));
    decoded_ = new std::map<std::string, std::vector<float>>;
    right_ = new std::map<std::string, std::vector<float>>;
    for (const Record& r : sounds_->records) {
      if (!r.present) continue;
      if (r.kind == 100) (*decoded_)[r.name] = DecodeOgg(ReadAll(GG_STREAM_DIR "/" + r.file), &(*right_)[r.name]);
      else if (r.audio >= 0 && size_t(r.audio) < sounds_->files.size())
        (*decoded_)[r.name] = DecodeWav(sounds_->files[size_t(r.audio)]);
    }
  }
  static void TearDownTestSuite() {
    delete image_;
    delete sounds_;
    delete decoded_;
    delete right_;
  }
  static const std::vector<float>& Samples(const std::string& name) { return (*decoded_)[name]; }
  // A streamed stereo file's second channel (empty for a mono one).
  static const std::vector<float>& Right(const std::string& name) { return (*right_)[name]; }
  static double Seconds(const std::string& name) { return double(Samples(name).size()) / synth::kRate; }

  static std::vector<uint8_t>* image_;
  static ImageSounds* sounds_;
  static std::map<std::string, std::vector<float>>* decoded_;
  static std::map<std::string, std::vector<float>>* right_;
};
std::vector<uint8_t>* GameSounds::image_;
ImageSounds* GameSounds::sounds_;
std::map<std::string, std::vector<float>>* GameSounds::decoded_;
std::map<std::string, std::vector<float>>* GameSounds::right_;

TEST_F(GameSounds, EveryManifestSoundIsARecordAtItsIndexWithItsKind) {
  const std::map<int, std::string> manifest = ManifestSounds();
  ASSERT_EQ(manifest.size(), 118u);
  ASSERT_EQ(sounds_->records.size(), 121u);
  int music = 0;
  for (size_t i = 0; i < sounds_->records.size(); ++i) {
    const Record& r = sounds_->records[i];
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.present) << "slot " << i << ", also the three slots no code names";
    const auto named = manifest.find(int(i));
    if (named != manifest.end()) {
      EXPECT_EQ(r.name, named->second);
    }
    EXPECT_EQ(r.volume, 1.0f);
    EXPECT_EQ(r.group, 0);
    music += IsMusic(r.name);
    if (IsMusic(r.name) || kStreamedEffects.count(r.name)) {
      EXPECT_EQ(r.kind, 100u);
      EXPECT_EQ(r.type, ".ogg");
      EXPECT_EQ(r.file, r.name + ".ogg");
      EXPECT_EQ(r.audio, -1);
    } else {
      EXPECT_EQ(r.kind, 101u);
      EXPECT_EQ(r.type, ".wav");
      ASSERT_GE(r.audio, 0);
      ASSERT_LT(size_t(r.audio), sounds_->files.size());
      SoundFileInfo info;
      std::string why;
      EXPECT_TRUE(SoundFile_ReadWav(sounds_->files[size_t(r.audio)].data(),
                                    uint32_t(sounds_->files[size_t(r.audio)].size()), &info, &why))
          << why;
    }
    EXPECT_GT(Samples(r.name).size(), 0u) << "decodes";
  }
  EXPECT_EQ(music, 41);
}

TEST_F(GameSounds, LengthsTheScenesCountOn) {
  // Intros and act-card heads end exactly when the game starts their loop
  // (steps at 60 a second).
  const struct {
    const char* name;
    int steps;
  } kExact[] = {{"mus_river_intro", 594}, {"mus_outside2_intro", 330}, {"mus_forest_intro", 414},
                {"mus_boss_intro", 977},  {"mus_intro_a", 372},        {"mus_intro_b", 372},
                {"mus_intro_d", 384},     {"mus_memory_intro", 420}};
  for (const auto& c : kExact) EXPECT_NEAR(Seconds(c.name), c.steps / 60.0, 0.002) << c.name;
  // Scenes that wait for a sound to end wait no longer than this.
  const struct {
    const char* name;
    double most;
  } kWaits[] = {{"mus_player_down", 4},   {"snd_specialitem", 2}, {"snd_swordget", 2.5},
                {"snd_rest", 4},          {"snd_timetravel", 3}};
  for (const auto& c : kWaits) {
    EXPECT_LE(Seconds(c.name), c.most) << c.name;
    EXPECT_GE(Seconds(c.name), 0.5) << c.name;
  }
  // Layers that loop together have one length.
  EXPECT_EQ(Samples("mus_insidious").size(), Samples("mus_insidious_b").size());
  EXPECT_EQ(Samples("mus_dream").size(), Samples("mus_dream_bass").size());
  // Loops are long enough not to tire, short enough to build quickly.
  for (const Record& r : sounds_->records) {
    if (!IsMusic(r.name) || kPlayedOnce.count(r.name)) continue;
    EXPECT_GE(Seconds(r.name), 15) << r.name;
    EXPECT_LE(Seconds(r.name), 60) << r.name;
  }
}

// The largest step between neighbouring samples on either side of the seam
// (the last and the first 32 samples): a click stands out against it.
double StepsAroundTheSeam(const std::vector<float>& s) {
  double step = 0;
  for (size_t i = 0; i + 1 < 32 && i + 1 < s.size(); ++i) {
    step = std::max(step, double(std::fabs(s[i + 1] - s[i])));
    step = std::max(step, double(std::fabs(s[s.size() - 1 - i] - s[s.size() - 2 - i])));
  }
  return step;
}

TEST_F(GameSounds, LoopsJoinTheirStartAndOneShotsEndInSilence) {
  int loops = 0;
  for (const Record& r : sounds_->records) {
    const std::vector<float>& s = Samples(r.name);
    if (s.size() < 2) continue;
    const bool looped = (IsMusic(r.name) && !kPlayedOnce.count(r.name)) || kLoopedEffects.count(r.name);
    if (looped) {
      ++loops;
      const double seam = std::fabs(s.front() - s.back());
      EXPECT_LE(seam, 2 * StepsAroundTheSeam(s) + 0.002) << r.name << ": the end jumps to the start";
    } else {
      EXPECT_LE(std::fabs(s.back()), 0.01) << r.name << ": it stops with a click";
    }
  }
  EXPECT_EQ(loops, 30 + 4);
}

TEST_F(GameSounds, LevelsAreInsideTheirBands) {
  for (const Record& r : sounds_->records) {
    const std::vector<float>& s = Samples(r.name);
    if (s.empty()) continue;
    EXPECT_LE(synth::PeakDb(s), synth::kPeakMaxDb) << r.name;
    // The music's loudness band is checked with its other figures below.
    if (!IsMusic(r.name)) {
      EXPECT_NEAR(synth::WindowLoudnessDb(s, synth::kRate), synth::kEffectLoudDb, synth::kEffectBandDb) << r.name;
    }
  }
}

// The music as the game plays it stands in the middle (its channels within
// 1 dB of each other) with room and width around it (its side 8 to 16 dB
// under its mid, as released game music is) and air above it (its band 2 to
// 6 kHz no more than 25 dB under its level), after the Ogg coding; and at
// its class's loudness, no track louder or quieter to the ear than the others
// (within 1.5 LU of their median), so a jingle does not jump out of the loop
// it interrupts.
TEST_F(GameSounds, MusicIsCentredWithRoomWidthAndAirAtOneLoudness) {
  int tracks = 0;
  std::map<std::string, double> loudness;
  for (const Record& r : sounds_->records) {
    if (!IsMusic(r.name) || Samples(r.name).empty()) continue;
    ++tracks;
    ASSERT_EQ(Right(r.name).size(), Samples(r.name).size()) << r.name << " is stereo";
    const synth::MixFigures m = synth::MeasureMix({Samples(r.name), Right(r.name)}, 60);
    EXPECT_NEAR(m.leftDb, m.rightDb, 1.0) << r.name << " leans";
    EXPECT_GE(m.sideOverMidDb, -16) << r.name << " is narrow";
    EXPECT_LE(m.sideOverMidDb, -8) << r.name << " is too wide";
    EXPECT_GE(m.topOverRmsDb, -25) << r.name << " is dull";
    EXPECT_NEAR(m.loudnessLufs, synth::kMusicLoudLufs, synth::kMusicBandLu) << r.name;
    loudness[r.name] = m.loudnessLufs;
  }
  EXPECT_EQ(tracks, 41);
  for (const auto& [name, lufs] : loudness) {
    std::vector<double> others;
    for (const auto& [other, l] : loudness)
      if (other != name) others.push_back(l);
    std::sort(others.begin(), others.end());
    const double median = others.empty() ? lufs : (others[(others.size() - 1) / 2] + others[others.size() / 2]) / 2;
    EXPECT_NEAR(lufs, median, 1.5) << name;
  }
}

// ---- the sounds through the runner ----

class GameSoundsPlaying : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioOutput_UseDevice(false);
    image_ = ReadAll(GG_GAME_IMAGE);
    ASSERT_FALSE(image_.empty());
    FreeGameData();
    ASSERT_TRUE(FormPrescan(image_.data(), image_.size()) && FormProcessChunks(image_.data(), image_.size()))
        << g_GameData.fault;
    // As the program runs: from its own folder, the streamed files beside it.
    char* cwd = getcwd(nullptr, 0);
    cwd_ = cwd ? cwd : ".";
    std::free(cwd);
    ASSERT_EQ(chdir(GG_STREAM_DIR), 0);
    LoadSave_SetRoots("/nonexistent-save-area/", GG_STREAM_DIR "/", GG_STREAM_DIR "/");
  }
  void TearDown() override {
    FreeGameData();
    LoadSave_SetRoots("", "", "");
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
    AudioOutput_UseDevice(true);
  }
  int32_t Peak(int32_t frames) { return MixPeak(frames); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Audio_TickSeconds(1.0 / 60);
  }
  std::vector<uint8_t> image_;
  std::string cwd_;
};

TEST_F(GameSoundsPlaying, EffectsAndMusicOfTheImagePlayOnTheVoices) {
  ASSERT_TRUE(Audio_SystemOption());
  const int32_t jump = Audio_FindSoundByName("snd_jump");
  const int32_t cave = Audio_FindSoundByName("mus_cave1");
  const int32_t intro = Audio_FindSoundByName("mus_river_intro");
  ASSERT_EQ(jump, 5);
  ASSERT_EQ(cave, 12);
  EXPECT_EQ(Audio_GetType(jump), 0);
  EXPECT_EQ(Audio_GetType(cave), 1);
  EXPECT_NEAR(Audio_GetSoundLength(intro), 9.9, 0.002) << "streamed from beside the program";

  const int32_t effect = Audio_PlaySound(jump, 1, false);
  EXPECT_GE(effect, kAudioVoiceIdBase);
  EXPECT_TRUE(Audio_IsPlaying(jump));
  EXPECT_GT(Peak(4410), 3000) << "the effect is heard";
  Frames(30);
  EXPECT_FALSE(Audio_IsPlaying(jump)) << "a fifth of a second has passed";

  const int32_t music = Audio_PlaySound(cave, 0, true);
  EXPECT_TRUE(Audio_IsPlaying(music));
  EXPECT_GT(Peak(44100), 3000) << "the track is heard";
  Frames(60 * 40);
  EXPECT_TRUE(Audio_IsPlaying(cave)) << "the track loops";
  Audio_StopSound(cave);
  Frames(3);
  EXPECT_FALSE(Audio_IsPlaying(cave));
  EXPECT_EQ(Peak(4410), 0);
}

TEST_F(GameSoundsPlaying, EverySoundOfTheImageStartsOnTheOutputDevice) {
  // The real output: SDL's dummy driver in the tests, silence where no device
  // opens at all.
  AudioOutput_UseDevice(true);
  for (int32_t i = 0; i < Audio_GetSoundCount(); ++i) {
    const int32_t voice = Audio_PlaySound(i, 0, false);
    EXPECT_GE(voice, kAudioVoiceIdBase) << Audio_GetName(i);
    EXPECT_TRUE(Audio_IsPlaying(voice)) << Audio_GetName(i);
    EXPECT_GT(Audio_GetSoundLength(i), 0) << Audio_GetName(i);
    Audio_StopAll(true);
  }
}

}  // namespace
