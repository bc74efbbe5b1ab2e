// The JSON document of the decoding benchmarks; bench/peers/growth.py builds
// the same text for the peer.
#pragma once

#include <cstdint>
#include <string>

// Items of the document of about 5 MB.
constexpr int32_t kBenchJsonDocumentItems = 100000;

// One object holding an array of n small objects.
inline std::string Bench_JsonDocument(int32_t n) {
  std::string text = "{ \"items\": [";
  for (int32_t i = 0; i < n; ++i) {
    if (i) text += ", ";
    text += "{ \"id\": " + std::to_string(i) + ", \"name\": \"item" + std::to_string(i) + "\", \"tags\": [ 1, 2 ] }";
  }
  text += "] }";
  return text;
}
