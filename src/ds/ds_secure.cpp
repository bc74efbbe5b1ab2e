/*
 * Builds and checks an 80-hex-digit prefix derived from a machine identifier, and writes a map as
 * that prefix followed by the base64 of its JSON text. MakePrefix puts a three-digit salt into the
 * identifier at a position the identifier itself picks, then interleaves the SHA-1 words of the
 * salted identifier and of the salt alone. CheckPrefix recomputes that prefix and compares it with
 * the data. MapFromText decodes the rest of the data only after that check passes.
 */
#include "ds/ds_secure.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <vector>

#include "buffers/sha1.h"
#include "core/base64.h"
#include "ds/ds_json.h"

namespace {

// Five groups of two 8-digit words give 5 × 16 = 80 digits, the full length MakePrefix returns.
constexpr size_t kPrefixLength = 80;
// The byte of the identifier that picks where the salt goes, and the two
// salts for an even and an odd position.
constexpr size_t kPickIndex = 5;
constexpr uint8_t kSaltEven = 0x5A;
constexpr uint8_t kSaltOdd = 0xC3;

// SHA-1 over text and its terminating zero byte.
void Digest(const std::string& text, uint32_t out[5]) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  SHA1Input(&ctx, text.c_str(), static_cast<uint32_t>(text.size() + 1));
  SHA1Result(&ctx);
  for (int i = 0; i < 5; ++i) out[i] = ctx.digest[i];
}

}  // namespace

std::string DsMapSecure_MachineId() {
  std::ifstream in("/etc/machine-id");
  std::string id;
  std::getline(in, id);
  while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\t')) id.pop_back();
  // An empty identifier would leave no position to salt.
  return id.empty() ? std::string("grubble-unknown-machine") : id;
}

std::string DsMapSecure_MakePrefix(const std::string& machineIdIn) {
  const std::string m = machineIdIn.empty() ? std::string("grubble-unknown-machine") : machineIdIn;
  const size_t len = m.size();
  // The byte at kPickIndex, wrapped for short identifiers, chooses the insert position p, which is
  // always below len; with len 10 and a byte value of 100, p = 0.
  const size_t p = static_cast<uint8_t>(m[kPickIndex % len]) % len;
  const unsigned c = static_cast<uint8_t>(m[p]) ^ (p % 2 == 0 ? kSaltEven : kSaltOdd);
  char t[8];
  // c is at most 255 and %03u pads it, so the salt is always exactly three digits.
  std::snprintf(t, sizeof t, "%03u", c);
  const std::string salt = t;
  const std::string s = m.substr(0, p) + salt + m.substr(p);
  uint32_t a[5], b[5];
  Digest(s, a);
  Digest(salt, b);
  std::string prefix;
  char group[20];
  for (int i = 0; i < 5; ++i) {
    std::snprintf(group, sizeof group, "%08x%08x", a[i], b[i]);
    prefix += group;
  }
  return prefix;
}

bool DsMapSecure_CheckPrefix(const char* data, size_t size, const std::string& machineId) {
  if (!data || size < kPrefixLength) return false;
  return DsMapSecure_MakePrefix(machineId).compare(0, kPrefixLength, data, kPrefixLength) == 0;
}

std::string DsMapSecure_Text(int32_t mapIndex, const std::string& machineId) {
  std::string json;
  if (!Json_MapToText(mapIndex, &json)) json = "{ }";
  // Four output characters for each started group of three input bytes, plus the terminating zero;
  // 10 JSON bytes take 16 + 1.
  std::vector<char> b64(4 * ((json.size() + 2) / 3) + 1);
  Base64Encode(reinterpret_cast<const uint8_t*>(json.data()), static_cast<int32_t>(json.size()), b64.data());
  return DsMapSecure_MakePrefix(machineId) + b64.data();
}

int32_t DsMapSecure_MapFromText(const char* data, size_t size, const std::string& machineId) {
  if (!DsMapSecure_CheckPrefix(data, size, machineId)) return -1;
  const size_t rest = size - kPrefixLength;
  // Keeps rest + 2 within the int32 length the decoder takes.
  if (rest > INT32_MAX / 2) return -1;
  // The decoder reads up to a zero byte: give it a terminated copy.
  const std::string b64(data + kPrefixLength, rest);
  std::vector<uint8_t> bytes(rest + 2);
  const int32_t n = Base64Decode(b64.c_str(), static_cast<int32_t>(rest + 2), bytes.data(), nullptr);
  // A negative decoder result becomes empty JSON text rather than a negative length.
  const std::string json(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(n < 0 ? 0 : n));
  return Json_MapFromText(json.c_str(), -1);
}
