// The adapter facts read from a driver's version text and its identifier.
#include <gtest/gtest.h>

#include <string>

#include "os/gpu_device.h"

namespace {

// Each case gives a driver's version text and the two words expected back, each packed as
// major<<16|minor: the API version comes first, then the first driver version after it. For
// example, "4.6.0 NVIDIA 535.54.03" gives 4<<16|6 and 535<<16|54, and a major too large for 16
// bits is held at 0xFFFF.
TEST(GpuAdapter, VersionWordsComeFromTheApiThenTheDriverVersion) {
  struct Case {
    const char* text;
    uint32_t high, low;
  } cases[] = {
      {"4.5 (Core Profile) Mesa 22.3.6", 4u << 16 | 5, 22u << 16 | 3},
      {"4.6.0 NVIDIA 535.54.03", 4u << 16 | 6, 535u << 16 | 54},
      {"3.3 Core", 3u << 16 | 3, 0},
      {"OpenGL ES 3.2 v1.r32p1", 3u << 16 | 2, 0},
      {"no version here", 0, 0},
      {"", 0, 0},
      {"99999999999.7 x", 0xFFFFu << 16 | 7, 0},
  };
  for (const Case& c : cases) {
    // Seeding low with 12345 shows that a case expecting 0 had it written, not left alone.
    uint32_t low = 12345;
    EXPECT_EQ(os::GpuVersionWords(c.text, &low), c.high) << c.text;
    EXPECT_EQ(low, c.low) << c.text;
  }
}

TEST(GpuAdapter, TheIdentifierIsAStableGuidOfItsText) {
  const std::string a = os::GpuIdentifier("Mesa\nllvmpipe\n4.5");
  EXPECT_EQ(a.size(), 38u);
  EXPECT_EQ(a.front(), '{');
  EXPECT_EQ(a.back(), '}');
  // Thirty-eight characters in braces, with dashes at 9, 14, 19 and 24, is the braced 8-4-4-4-12
  // GUID layout.
  for (size_t dash : {9u, 14u, 19u, 24u}) EXPECT_EQ(a[dash], '-') << a;
  // The same text always gives the same identifier, and one changed character gives another.
  EXPECT_EQ(os::GpuIdentifier("Mesa\nllvmpipe\n4.5"), a);
  EXPECT_NE(os::GpuIdentifier("Mesa\nllvmpipe\n4.6"), a);
}

}  // namespace
