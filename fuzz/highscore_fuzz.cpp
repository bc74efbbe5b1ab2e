// The high-score file as read from the save area: any bytes give either the
// table as it was or a whole table, and a table read writes back to bytes
// that read the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "builtins/highscore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HighScoreEntry places[kHighScorePlaces];
  if (!HighScore_Decode(data, size, places)) {
    for (const HighScoreEntry& e : places)
      if (!e.name.empty() || e.score != 0) std::abort();
    return 0;
  }
  const std::vector<uint8_t> bytes = HighScore_Encode(places);
  HighScoreEntry again[kHighScorePlaces];
  if (!HighScore_Decode(bytes.data(), bytes.size(), again)) std::abort();
  for (int i = 0; i < kHighScorePlaces; ++i)
    if (again[i].name != places[i].name || again[i].score != places[i].score) std::abort();
  return 0;
}
