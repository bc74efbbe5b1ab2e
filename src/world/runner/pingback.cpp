/*
 * Sends the usage ping-back at most once per process. Pingback_OnDrawPhase checks the once-only
 * flag and the header's switch, Pingback_Gather collects the machine and game facts, and
 * Pingback_Json turns them into a flat JSON text. Pingback_Url deflates that text, Base64-encodes
 * it, salts an MD5 over the encoding and escapes everything into the request address. HTTP_Get
 * gets no callbacks, so nothing waits for the answer.
 */
#include "world/runner/pingback.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "audio/audio_system.h"
#include "buffers/md5.h"
#include "core/base64.h"
#include "gfx/device.h"
#include "input/gamepad.h"
#include "net/http_client.h"
#include "object/random.h"
#include "os/gpu_device.h"
#include "os/system.h"
#include "os/window.h"
#include "world/runner/display_window.h"
#include "world/runner/game_data.h"
#include "world/runner/runner_globals.h"

// Incremented by every Pingback_Json call and never reset here.
int32_t g_PingbackBuilt = 0;

namespace {

// The endpoint and the two words the digest is salted with, shared with it.
const char* const kEndpoint = "http://ping.grubble-engine.invalid/pb";
// Both salts are hashed as exactly 5 bytes each, around the encoded text, so changing a word's
// length changes the digest's input.
const char* const kSaltBefore = "grbPA";
const char* const kSaltAfter = "grbPZ";

// Set before any other check, so an image without the ping-back block, or a failed address, still
// uses up the single attempt.
bool s_sent = false;

// Two lower-case hex digits per byte, in order: {0xAB, 0x01} gives "ab01".
std::string Hex(const uint8_t* bytes, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

// Appends `"key" : "value", ` with the value as it stands; every item ends in a comma and a space,
// which is why the closing "gpad" member is written by hand.
void Item(std::string& json, const char* key, const std::string& value) {
  json += std::string("\"") + key + "\" : \"" + value + "\", ";
}

// The "mon" member: the displays from the last to the first, each with its
// mode and the adapter that draws it (one adapter here; its memory is not
// known on this platform).
std::string MonitorsText() {
  constexpr int kMaxDisplays = 8;
  os::DisplayInfo displays[kMaxDisplays];
  const int count = os::Windows().GetDisplays(displays, kMaxDisplays);
  std::string adapter = g_pGpuDevice ? g_pGpuDevice->AdapterInfo().name : std::string();
  // The adapter name goes inside single quotes within a double-quoted member, so quotes and
  // backslashes become spaces.
  for (char& c : adapter)
    if (c == '\'' || c == '"' || c == '\\') c = ' ';
  std::string list;
  char text[96];
  for (int i = count - 1; i >= 0; --i) {
    const os::DisplayInfo& d = displays[i];
    std::snprintf(text, sizeof text, "(%d,%d,%d,%d,", d.width, d.height, d.refreshRate, d.bitsPerPixel);
    // One 60 Hz 32-bit 1920x1080 display gives "mon" : "1,(1920,1080,60,32,'name',0x00000000,)",
    // ".
    list += text + ("'" + adapter + "',") + "0x00000000,)";
  }
  return "\"mon\" : \"" + std::to_string(count) + "," + list + "\", ";
}

}  // namespace

std::string UrlEscape(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Pingback_Json(const PingbackFacts& f) {
  // Counted first, so every call counts even if nothing is sent.
  ++g_PingbackBuilt;
  std::string json = "{ ";
  char text[128];
  Item(json, "mID", Hex(f.machineDigest, 16));
  Item(json, "mUS", Hex(f.headerValue, 16));
  Item(json, "mGM", Hex(f.block, 16));
  Item(json, "gN", f.gameName);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", f.versionMajor, f.versionMinor, f.versionBuild, f.versionRelease);
  Item(json, "gV", text);
  Item(json, "osT", std::to_string(f.platform));
  // A whole number below 2^32 in magnitude prints as eight hex digits (10.0 gives "0x0000000a"); a
  // fraction prints as a decimal (10.5 gives "10.500000").
  if (f.osVersion == std::floor(f.osVersion) && std::fabs(f.osVersion) < 4294967296.0)
    std::snprintf(text, sizeof text, "0x%08x", unsigned(int64_t(f.osVersion)));
  else
    std::snprintf(text, sizeof text, "%f", f.osVersion);
  Item(json, "osV", text);
  Item(json, "osL", f.language);
  Item(json, "osR", f.region);
  // Spliced in as raw text rather than through Item, so it is not quoted here.
  json += f.systemInfo;
  std::snprintf(text, sizeof text, "%d,%d", f.width, f.height);
  Item(json, "win", text);
  std::snprintf(text, sizeof text, "%.2f,%.2f", f.dpiX, f.dpiY);
  Item(json, "dpi", text);
  Item(json, "micN", std::to_string(f.audioEnabled ? f.recorders : 0));
  Item(json, "aud", f.audioEnabled ? f.audioDevice : "unknown");
  // Each slot sets bit 0 when connected and then shifts, so the last slot ends in bit 1 and bit 0
  // stays clear. Slots (connected, not) give 1, 2, then 4: "0x00000004". Ids are listed only for
  // connected pads.
  uint32_t mask = 0;
  std::string padIds;
  for (const PingbackFacts::Pad& p : f.pads) {
    if (p.connected) {
      mask |= 1;
      std::snprintf(text, sizeof text, "(%d,%d),", p.first, p.second);
      padIds += text;
    }
    mask <<= 1;
  }
  std::snprintf(text, sizeof text, "%d,0x%08x,", f.padSlots, mask);
  // The last member, so no trailing comma.
  json += std::string("\"gpad\" : \"") + text + padIds + "\"";
  json += "}";
  return json;
}

std::string Pingback_Url(const std::string& json, int32_t r) {
  // The text with its NUL, deflated at level 9 in one call.
  const uLong inLength = uLong(json.size() + 1);
  // Room for twice the text plus 68 bytes, well above deflate's growth on incompressible input, so
  // the single Z_FINISH call has space to finish.
  std::vector<uint8_t> packed(json.size() * 2 + 4 + 64);
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) return std::string();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(json.c_str()));
  z.avail_in = uInt(inLength);
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  deflate(&z, Z_FINISH);
  const size_t packedLength = z.total_out;
  deflateEnd(&z);
  // Four characters per three bytes, rounded up, plus a NUL: 10 packed bytes need 17. The buffer
  // starts all NUL, so the length is cut to where the encoder's output ends.
  std::string encoded(4 * ((packedLength + 2) / 3) + 1, '\0');
  Base64Encode(packed.data(), int32_t(packedLength), encoded.data());
  encoded.resize(std::char_traits<char>::length(encoded.c_str()));
  MD5Context md5;
  MD5Init(&md5);
  MD5Update(&md5, kSaltBefore, 5);
  MD5Update(&md5, encoded.data(), uint32_t(encoded.size()));
  MD5Update(&md5, kSaltAfter, 5);
  MD5Final(&md5);
  // r picks digest bytes r and r+1, four hex digits. For example, r = 11 uses bytes 11 and 12.
  // Anything outside 0 to 11 falls back to 0.
  if (r < 0 || r > 11) r = 0;
  return std::string(kEndpoint) + "?data=" + UrlEscape(encoded) + "&validate=" + Hex(md5.digest + r, 2);
}

PingbackFacts Pingback_Gather() {
  PingbackFacts f;
  const Gen8Record& h = g_GameData.header;
  const std::string id = os::MachineId();
  MD5Context md5;
  MD5Init(&md5);
  // Only the MD5 of the machine identifier is kept, never the identifier itself.
  MD5Update(&md5, id.data(), uint32_t(id.size()));
  MD5Final(&md5);
  std::copy(md5.digest, md5.digest + 16, f.machineDigest);
  std::copy(h.pingValue, h.pingValue + 16, f.headerValue);
  std::copy(h.pingBlock, h.pingBlock + 16, f.block);
  f.gameName = h.gameName ? h.gameName : "";
  f.versionMajor = h.versionMajor;
  f.versionMinor = h.versionMinor;
  f.versionRelease = h.versionRelease;
  f.versionBuild = h.versionBuild;
  f.platform = os::kPlatformCode;  // as os_type answers
  f.osVersion = os::SystemVersion();
  f.language = os::UserLanguage();
  f.region = os::UserRegion();
  f.systemInfo = os::SystemInfoText() + MonitorsText();
  f.width = GR_Window_GetWidth();
  f.height = GR_Window_GetHeight();
  f.dpiX = Display_GetDpiX();
  f.dpiY = Display_GetDpiY();
  f.audioEnabled = !g_Runner.noAudio;
  f.recorders = f.audioEnabled ? Audio_GetRecorderCount() : 0;
  f.audioDevice = f.audioEnabled ? Audio_GetOutputName() : "unknown";
  f.padSlots = Gamepad_Count();
  for (int32_t i = 0; i < f.padSlots; ++i) {
    const Gamepad* pad = Gamepad_Slot(i);
    PingbackFacts::Pad p;
    p.connected = pad && pad->connected;
    // A connected pad whose ids cannot be read reports (0,0).
    if (p.connected && !Gamepad_SlotProductIds(i, &p.first, &p.second)) p.first = p.second = 0;
    f.pads.push_back(p);
  }
  return f;
}

bool Pingback_OnDrawPhase() {
  if (s_sent) return false;
  s_sent = true;
  const Gen8Record& h = g_GameData.header;
  // The block is read only when the header exists, has its tail and enables the ping-back.
  if (!g_GameData.hasHeader || !h.hasTail || h.pingBackEnabled == 0) return false;
  const std::string url = Pingback_Url(Pingback_Json(Pingback_Gather()), int32_t(Random_Int(12)));
  // Empty only when deflateInit failed.
  if (url.empty()) return false;
  // True means only that the request was handed over, not that it succeeded.
  HTTP_Get(url.c_str(), nullptr, nullptr, nullptr);
  return true;
}
