// The capture device over the system's input: SDL's disk driver, whose
// input reads a file of raw samples, stands in for a microphone. A program
// of its own, since the driver is chosen once when SDL's audio starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/kwal.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(SystemCapture, SamplesFromTheInputReachTheCaller) {
  // 16-bit mono samples at 16000 a second, a quarter second of a ramp.
  std::vector<int16_t> fed(4000);
  for (size_t i = 0; i < fed.size(); ++i) fed[i] = int16_t(int32_t(i * 37 % 30000) - 15000);
  const std::string in = TestTemp_Folder() + "/microphone.raw";
  FILE* f = std::fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(fed.data(), 2, fed.size(), f);
  std::fclose(f);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", in.c_str(), 1);
  setenv("SDL_DISKAUDIOFILE", (TestTemp_Folder() + "/speaker.raw").c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);

  const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  ASSERT_NE(names, nullptr);
  const std::string first = names;
  ASSERT_FALSE(first.empty()) << "the disk driver lists an input";
  EXPECT_EQ(alcCaptureOpenDevice("no such input", 16000, AL_FORMAT_MONO16, 32000), nullptr);
  ALCdevice_struct* d = alcCaptureOpenDevice(first.c_str(), 16000, AL_FORMAT_MONO16, 32000);
  ASSERT_NE(d, nullptr);
  int32_t available = -1;
  alcGetIntegerv(d, ALC_CAPTURE_SAMPLES, 1, &available);
  EXPECT_EQ(available, 0) << "nothing before the capture starts";
  alcCaptureStart(d);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    alcGetIntegerv(d, ALC_CAPTURE_SAMPLES, 1, &available);
    if (available >= int32_t(fed.size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(available, int32_t(fed.size()));
  std::vector<int16_t> got(fed.size());
  alcCaptureSamples(d, got.data(), int32_t(got.size()));
  EXPECT_EQ(got, fed) << "the file's samples, in order";
  alcCaptureStop(d);
  EXPECT_TRUE(alcCaptureCloseDevice(d));
}

}  // namespace
