// The usage ping-back's text and address.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "buffers/md5.h"
#include "core/base64.h"
#include "input/gamepad.h"
#include "os/system.h"
#include "world/runner/display_window.h"
#include "world/runner/pingback.h"
#include "world/runner/runner_globals.h"

namespace {

// Only letters, digits and "-_.~" pass unchanged; every other byte becomes % and two upper-case
// hex digits, so 0xFF gives %FF and a space gives %20.
TEST(Pingback, UrlEscapeKeepsUnreservedBytes) {
  EXPECT_EQ(UrlEscape("a+b/c=d"), "a%2Bb%2Fc%3Dd");
  EXPECT_EQ(UrlEscape("Az09-_.~"), "Az09-_.~");
  EXPECT_EQ(UrlEscape(std::string("\xff ", 2)), "%FF%20");
}

// One byte is set at each end of the two digests, which shows both their order and their
// lower-case hex form: machineDigest[0]=0xAB gives "ab" followed by thirty zeros, and block[15]=1
// gives thirty zeros followed by "01".
PingbackFacts Facts() {
  PingbackFacts f;
  f.machineDigest[0] = 0xAB;
  f.block[15] = 0x01;
  f.gameName = "Grubble";
  f.versionMajor = 1, f.versionMinor = 2, f.versionRelease = 3, f.versionBuild = 4;
  f.platform = 6;
  f.osVersion = 0x0A00;
  f.language = "en";
  f.region = "GB";
  f.width = 852, f.height = 480;
  f.recorders = 2;
  f.audioDevice = "Speakers";
  f.padSlots = 3;
  f.pads = {{true, 1118, 654}, {false, 0, 0}, {true, 7, 8}};
  return f;
}

TEST(Pingback, JsonListsTheFactsInOrder) {
  const std::string json = Pingback_Json(Facts());
  EXPECT_EQ(json.rfind("{ \"mID\" : \"ab000000000000000000000000000000\", ", 0), 0u) << json;
  EXPECT_NE(json.find("\"mGM\" : \"00000000000000000000000000000001\", \"gN\" : \"Grubble\", \"gV\" : \"1.2.4.3\", "
                      "\"osT\" : \"6\", \"osV\" : \"0x00000a00\", \"osL\" : \"en\", \"osR\" : \"GB\", "),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"win\" : \"852,480\", \"dpi\" : \"96.00,96.00\", \"micN\" : \"2\", \"aud\" : \"Speakers\", "),
            std::string::npos)
      << json;
  // Slots 0 and 2 connected: 101, shifted once more after the last slot.
  EXPECT_NE(json.find("\"gpad\" : \"3,0x0000000a,(1118,654),(7,8),\"}"), std::string::npos) << json;
  // With audio turned off, micN is 0 and aud is "unknown", even though the facts still hold two
  // recorders and a device name.
  PingbackFacts quiet = Facts();
  quiet.audioEnabled = false;
  const std::string noAudio = Pingback_Json(quiet);
  EXPECT_NE(noAudio.find("\"micN\" : \"0\", \"aud\" : \"unknown\""), std::string::npos) << noAudio;
}

// The gathered facts are the platform's own: the machine, the system's
// version, language and region, the processor and memory members and the
// displays; with audio off no recorder and no device is named.
TEST(Pingback, GatheredFactsComeFromThePlatformLayers) {
  // noAudio is saved and put back, so forcing it on for the gather leaves later tests unaffected.
  const bool noAudio = g_Runner.noAudio;
  g_Runner.noAudio = true;
  const PingbackFacts f = Pingback_Gather();
  g_Runner.noAudio = noAudio;
  // machineDigest must equal the MD5 of the machine id.
  const std::string id = os::MachineId();
  MD5Context md5;
  MD5Init(&md5);
  MD5Update(&md5, id.data(), uint32_t(id.size()));
  MD5Final(&md5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.machineDigest), 16),
            std::string(reinterpret_cast<const char*>(md5.digest), 16));
  EXPECT_EQ(f.osVersion, os::SystemVersion());
  EXPECT_GT(f.osVersion, 65536.0);
  EXPECT_EQ(f.language, os::UserLanguage());
  EXPECT_EQ(f.region, os::UserRegion());
  // Each member is searched for from the position where the previous one was found, so a member
  // that appears out of order fails the check.
  size_t at = 0;
  for (const char* member : {"\"cpu\" : \"", "\"cpuN\" : \"", "\"w64\" : \"64\", ", "\"phyM\" : \"0x",
                             "\"ldM\" : \"", "\"mon\" : \""}) {
    const size_t next = f.systemInfo.find(member, at);
    ASSERT_NE(next, std::string::npos) << member << " in order in " << f.systemInfo;
    at = next;
  }
  EXPECT_EQ(f.dpiX, Display_GetDpiX());
  EXPECT_EQ(f.recorders, 0);
  EXPECT_EQ(f.audioDevice, "unknown");
  EXPECT_EQ(f.padSlots, Gamepad_Count());
  // The facts still make one valid item list.
  const std::string json = Pingback_Json(f);
  EXPECT_NE(json.find("\"ldM\" : \""), std::string::npos);
  EXPECT_EQ(json.back(), '}');
}

TEST(Pingback, UrlCarriesTheDeflatedTextAndTwoDigestBytes) {
  const std::string json = Pingback_Json(Facts());
  const std::string url = Pingback_Url(json, 11);
  const size_t data = url.find("?data="), validate = url.find("&validate=");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(validate, std::string::npos);
  // "&validate=" is 10 characters long, and the value after it is 4 hex characters, one pair for
  // each of the two digest bytes.
  EXPECT_EQ(url.size() - validate - 10, 4u);
  // Undo the escaping, the encoding and the compression.
  std::string escaped = url.substr(data + 6, validate - data - 6), encoded;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%') {
      encoded += char(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      encoded += escaped[i];
    }
  }
  std::vector<uint8_t> packed(encoded.size());
  const int32_t n = Base64Decode(encoded.c_str(), int32_t(encoded.size()), packed.data(), nullptr);
  ASSERT_GT(n, 0);
  std::vector<uint8_t> text(json.size() + 16);
  uLongf length = uLongf(text.size());
  ASSERT_EQ(uncompress(text.data(), &length, packed.data(), uLong(n)), Z_OK);
  // The compressed text includes the string's closing NUL, hence the extra byte; building the
  // string from text.data() stops at that NUL.
  EXPECT_EQ(length, json.size() + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data())), json);
}

}  // namespace
