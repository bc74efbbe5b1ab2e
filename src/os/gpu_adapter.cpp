#include <cstdio>

#include "os/gpu_device.h"

namespace os {

namespace {

// The digits at *at as a number held to 16 bits (a word of the version).
uint32_t Number(const std::string& text, size_t* at) {
  uint32_t n = 0;
  for (; *at < text.size() && text[*at] >= '0' && text[*at] <= '9'; ++*at) {
    n = n * 10 + uint32_t(text[*at] - '0');
    if (n > 0xFFFF) n = 0xFFFF;
  }
  return n;
}

// The next "major.minor" at or after from; false when none is left.
bool NextVersion(const std::string& text, size_t* from, uint32_t* major, uint32_t* minor) {
  for (size_t i = *from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9')) continue;
    size_t j = i;
    const uint32_t a = Number(text, &j);
    if (j + 1 >= text.size() || text[j] != '.' || text[j + 1] < '0' || text[j + 1] > '9') continue;
    ++j;
    const uint32_t b = Number(text, &j);
    // The rest of a dotted run belongs to this version.
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.')) ++j;
    *major = a;
    *minor = b;
    *from = j;
    return true;
  }
  return false;
}

uint64_t Fnv1a(const std::string& text, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

uint32_t GpuVersionWords(const std::string& version, uint32_t* low) {
  size_t at = 0;
  uint32_t major = 0, minor = 0;
  *low = 0;
  if (!NextVersion(version, &at, &major, &minor)) return 0;
  const uint32_t high = major << 16 | minor;
  if (NextVersion(version, &at, &major, &minor)) *low = major << 16 | minor;
  return high;
}

std::string GpuIdentifier(const std::string& text) {
  const uint64_t a = Fnv1a(text, 0xcbf29ce484222325ull);
  const uint64_t b = Fnv1a(text, a ^ 0x9e3779b97f4a7c15ull);
  char id[40];
  std::snprintf(id, sizeof id, "{%08X-%04X-%04X-%04X-%012llX}", unsigned(a >> 32), unsigned(a >> 16 & 0xFFFF),
                unsigned(a & 0xFFFF), unsigned(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return id;
}

}  // namespace os
