// The usage ping-back: once per process, when the image's header asks for it,
// a few anonymous facts about the machine and the game go to the analytics
// endpoint in one HTTP GET whose answer nobody waits for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PingbackFacts {
  uint8_t machineDigest[16] = {};  // MD5 of the machine identifier
  uint8_t headerValue[16] = {};    // header words 19 to 22
  uint8_t block[16] = {};          // the header tail's ping-back block
  std::string gameName;
  uint32_t versionMajor = 0, versionMinor = 0, versionRelease = 0, versionBuild = 0;
  int32_t platform = 0;
  double osVersion = 0;
  std::string language, region;
  std::string systemInfo;  // appended as it stands
  int32_t width = 0, height = 0;
  double dpiX = 96, dpiY = 96;
  bool audioEnabled = true;
  int32_t recorders = 0;
  std::string audioDevice;
  int32_t padSlots = 0;
  // Per slot: connected, and the pad's two identifying numbers.
  struct Pad {
    bool connected = false;
    int32_t first = 0, second = 0;
  };
  std::vector<Pad> pads;
};

// Letters, digits and - _ . ~ stay; every other byte becomes %XX.
std::string UrlEscape(const std::string& text);
// The JSON text of the facts: "{ " items "}".
std::string Pingback_Json(const PingbackFacts& facts);
// The request's address: the compressed, encoded and signed text; r (0 to 11)
// picks the two digest bytes sent.
std::string Pingback_Url(const std::string& json, int32_t r);
// The facts of this machine and game.
PingbackFacts Pingback_Gather();
// Called by the step as it reaches its draw phase: sends once per process
// when the header's ping-back block asks for it. True when a request went out.
bool Pingback_OnDrawPhase();
// How many texts were built (tests: an image without the block builds none).
extern int32_t g_PingbackBuilt;
