// The table of the ten best scores of the run, with a name for each: kept in
// "hiscore.dat" in the save area, loaded once the save area is known and
// written back at shutdown when an entry was added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kHighScorePlaces = 10;

struct HighScoreEntry {
  std::string name;  // empty: a place without a name
  int32_t score = 0;
};

// Start of a run: the display settings as they start, then as Clear.
void HighScore_Init();
// Every place gets the empty-place text and score 0; the table is not marked
// changed.
void HighScore_Clear();
// Takes the first place whose score is below `score` (an equal score stays
// above); the later entries move down and the tenth drops out.
void HighScore_Add(const char* name, int32_t score);
// Places 1 to 10; any other place gives 0 and the empty text.
int32_t HighScore_Value(int32_t place);
const char* HighScore_Name(int32_t place);
bool HighScore_Changed();
// Reads "hiscore.dat"; a missing, foreign or damaged file leaves the table as
// it was. Either way the table counts as unchanged afterwards.
void HighScore_Load();
// Writes "hiscore.dat" when an entry was added since the last load or save.
void HighScore_SaveIfChanged();

// The file's bytes for ten entries, and the reverse: false (and `out` left
// alone) for anything but a whole, well-formed table.
std::vector<uint8_t> HighScore_Encode(const HighScoreEntry (&places)[kHighScorePlaces]);
bool HighScore_Decode(const uint8_t* data, size_t size, HighScoreEntry (&out)[kHighScorePlaces]);

// The high-score built-ins of the "Interaction.." family.
// draw_highscore: ten rows between y1 and y2, the names at x1 and the scores
// ending at x2, in the current font and colour.
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Interaction_RegisterHighScoreFunctions();
