// The usage ping-back's text and address.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/base64.h"
#include "world/runner/pingback.h"

namespace {

TEST(Pingback, UrlEscapeKeepsUnreservedBytes) {
  EXPECT_EQ(UrlEscape("a+b/c=d"), "a%2Bb%2Fc%3Dd");
  EXPECT_EQ(UrlEscape("Az09-_.~"), "Az09-_.~");
  EXPECT_EQ(UrlEscape(std::string("\xff ", 2)), "%FF%20");
}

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
  PingbackFacts quiet = Facts();
  quiet.audioEnabled = false;
  const std::string noAudio = Pingback_Json(quiet);
  EXPECT_NE(noAudio.find("\"micN\" : \"0\", \"aud\" : \"unknown\""), std::string::npos) << noAudio;
}

TEST(Pingback, UrlCarriesTheDeflatedTextAndTwoDigestBytes) {
  const std::string json = Pingback_Json(Facts());
  const std::string url = Pingback_Url(json, 11);
  const size_t data = url.find("?data="), validate = url.find("&validate=");
  ASSERT_NE(data, std::string::npos);
  ASSERT_NE(validate, std::string::npos);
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
  EXPECT_EQ(length, json.size() + 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data())), json);
}

}  // namespace
