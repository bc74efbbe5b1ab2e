// The debugger's packets as a test client writes and reads them: words in
// the wire's byte order, requests with their header, and a reader taking a
// reply's fields in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "net/debugger.h"
#include "net/network.h"

// The words one after another, as the wire carries them.
inline std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) {
    uint8_t b[4];
    PutU32(b, w);
    out.append(reinterpret_cast<const char*>(b), 4);
  }
  return out;
}

// A request: the header {magic, 44, size, command} and the body after it.
inline std::string Request(uint32_t command, const std::string& body = "") {
  return Words({kDebugMagic, 44, uint32_t(16 + body.size()), command}) + body;
}

// The word at byte `at`, or 0xDEADBEEF past the end.
inline uint32_t WordAt(const std::string& p, size_t at) {
  return at + 4 <= p.size() ? GetU32(reinterpret_cast<const uint8_t*>(p.data()) + at) : 0xDEADBEEF;
}

// Reads a reply's fields in order; reading past the end leaves Ok() false.
struct PacketReader {
  explicit PacketReader(std::string bytes) : p(std::move(bytes)) {}
  uint32_t U32() {
    if (at + 4 > p.size()) {
      at = p.size() + 1;
      return 0xDEADBEEF;
    }
    const uint32_t v = GetU32(reinterpret_cast<const uint8_t*>(p.data()) + at);
    at += 4;
    return v;
  }
  uint64_t U64() {
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
  }
  double F64() {
    const uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A counted text (its length with the terminator); "<bad>" when the count
  // is zero or runs past the end.
  std::string Text() {
    const uint32_t n = U32();
    if (n == 0 || at + n > p.size()) {
      at = p.size() + 1;
      return "<bad>";
    }
    std::string s = p.substr(at, n - 1);
    at += n;
    return s;
  }
  bool Ok() const { return at <= p.size(); }
  bool End() const { return at == p.size(); }
  std::string p;
  size_t at = 0;
};
