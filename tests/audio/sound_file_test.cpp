// Measuring WAV images, and refusing the ones that lie about their size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/sound_file.h"
#include "image_builder/content_model.h"
#include "support/mapped_paths.h"

namespace {

// Writes v in the host's byte order at offset at; the caller keeps at + 4 within the vector.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }

TEST(SoundFile, AMadeToneMeasuresItsLength) {
  // 0.25 s at 22050 Hz is 5512.5 frames, which comes out as 5513; 5513 / 22050 is within 1e-4 of
  // 0.25.
  const std::vector<uint8_t> wav = content::MakeToneWav(440, 0.25f, 22050);
  SoundFileInfo info;
  std::string why;
  ASSERT_TRUE(SoundFile_ReadWav(wav.data(), uint32_t(wav.size()), &info, &why)) << why;
  EXPECT_EQ(info.sampleRate, 22050);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.frames, 5513);
  EXPECT_NEAR(info.Seconds(), 0.25, 1e-4);
}

TEST(SoundFile, TheExtensibleHeaderWithPcmSamplesIsRead) {
  // A 40-byte format chunk: the 16 common bytes, an extension size, the
  // valid bits, a channel mask and the sub-format (PCM).
  const std::vector<uint8_t> plain = content::MakeToneWav(440, 0.1f, 8000);
  // The first 36 bytes are the RIFF header, the fmt chunk header and its 16 common bytes; the data
  // chunk is appended after the extension.
  std::vector<uint8_t> wav(plain.begin(), plain.begin() + 36);
  Put32(&wav, 16, 40);
  wav[20] = 0xFE;
  wav[21] = 0xFF;
  const uint8_t extension[24] = {22, 0, 16, 0, 4, 0, 0, 0, 1, 0};
  wav.insert(wav.end(), extension, extension + 24);
  wav.insert(wav.end(), plain.begin() + 36, plain.end());
  // The RIFF size counts everything after its own 8 bytes, so it is rewritten once the insert has
  // grown the image.
  Put32(&wav, 4, uint32_t(wav.size() - 8));
  SoundFileInfo info;
  std::string why;
  ASSERT_TRUE(SoundFile_ReadWav(wav.data(), uint32_t(wav.size()), &info, &why)) << why;
  EXPECT_EQ(info.frames, 800);
  // 0.1 s at 8000 Hz is 800 frames, and the data that began at 44 moves by the 24 inserted bytes.
  EXPECT_EQ(info.dataOffset, 44u + 24u);
}

TEST(SoundFile, BrokenImagesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = content::MakeToneWav(440, 0.1f, 8000);
  // Each case writes one 32-bit value at offset at and, when keep is set, cuts the image to keep
  // bytes; the cut case writes the value one below the not-RIFF case, so only the cut differs.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    size_t keep;  // bytes kept (0: all)
  } cases[] = {
      {"not RIFF", 0, 0x46464952u + 1, 0},
      {"data longer than the file", 40, 0x7FFFFFF0u, 0},
      {"fmt chunk longer than the file", 16, 0xFFFFFFF0u, 0},
      {"cut inside the header", 0, 0x46464952u, 30},
      {"no channels", 22, 0x1F400000u, 0},     // channels 0, rate kept in the high half
      {"a compressed format", 20, 0x00010055u, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> wav = good;
    Put32(&wav, c.at, c.value);
    if (c.keep) wav.resize(c.keep);
    SoundFileInfo info;
    std::string why;
    EXPECT_FALSE(SoundFile_ReadWav(wav.data(), uint32_t(wav.size()), &info, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
  SoundFileInfo info;
  std::string why;
  // A null image of size 0 is refused as well.
  EXPECT_FALSE(SoundFile_ReadWav(nullptr, 0, &info, &why));
  EXPECT_FALSE(SoundFile_ProbeOgg(good.data(), uint32_t(good.size()), &info, &why)) << "a WAV is no Ogg stream";
  EXPECT_FALSE(SoundFile_ProbeOggFile(MappedForReading("/no/such/file.ogg"), &info, &why));
}

}  // namespace
