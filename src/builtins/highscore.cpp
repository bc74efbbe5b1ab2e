/*
 * Keeps a ten-place table of names and scores in file-scope state, beside display settings that
 * the built-ins only store. HighScore_Add inserts in score order and sets the changed flag.
 * HighScore_Load decodes the save file into the table and clears the flag, and
 * HighScore_SaveIfChanged encodes and writes the file only while the flag is set. The file holds a
 * "HISC" tag and a total-size word, then for each place a length word, the name bytes padded to
 * four with 0xF0, and a score word, all little-endian.
 */
#include "builtins/highscore.h"

#include <cstdio>
#include <cstring>

#include "builtins/builtins_internal.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "files/loadsave.h"
#include "gfx/text.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"

namespace {

constexpr char kFileName[] = "hiscore.dat";
// Decode rejects any name length word above this, which bounds the padded read of each entry.
constexpr uint32_t kMaxNameBytes = 256;

// What a high-score window would show; no window exists in this runner, so
// the built-ins only keep these.
struct HighScoreDisplay {
  int32_t background = -1;
  bool border = true;
  int32_t backColour = 0xF0FBFF;
  int32_t newColour = 0x0000FF;
  int32_t otherColour = 0;
  std::string fontName = "Times New Roman";
  int32_t fontSize = 12;
  std::string caption = "Top Ten Players";
  std::string emptyPlace = "<nobody>";
  std::string closeHint = "press <Escape> to close";
};

// Index 0 is place 1; HighScore_Add keeps scores in descending order, but a loaded file is taken
// as stored.
HighScoreEntry g_Places[kHighScorePlaces];
// Only HighScore_Add sets this; Init, Load and SaveIfChanged clear it.
bool g_Changed = false;
HighScoreDisplay g_Display;

void PutWord(std::vector<uint8_t>* out, uint32_t w) {
  // Little-endian: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(w >> (8 * i)));
}

uint32_t GetWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> HighScore_Encode(const HighScoreEntry (&places)[kHighScorePlaces]) {
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
  // A placeholder for the total size, patched once the whole length is known.
  PutWord(&out, 0);
  for (const HighScoreEntry& e : places) {
    PutWord(&out, uint32_t(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    while (out.size() % 4 != 0) out.push_back(0xF0);
    // A negative score is stored as its two's-complement word and comes back through the int32_t
    // cast in Decode.
    PutWord(&out, uint32_t(e.score));
  }
  const uint32_t total = uint32_t(out.size());
  // The total counts the header, so ten empty names give 8 + 10·8 = 88.
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(total >> (8 * i));
  return out;
}

bool HighScore_Decode(const uint8_t* data, size_t size, HighScoreEntry (&out)[kHighScorePlaces]) {
  if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0) return false;
  const uint32_t total = GetWord(data + 4);
  // The size word counts the header too: less than the header is damage.
  if (total > size || total < 8) return false;
  // Entries are read into a local table so that `out` stays untouched if any check fails part way.
  HighScoreEntry read[kHighScorePlaces];
  size_t at = 8;
  for (HighScoreEntry& e : read) {
    // Checks subtract from `total` rather than add to `at`; `at` never passes `total`, so this
    // cannot wrap.
    if (total - at < 4) return false;
    const uint32_t length = GetWord(data + at);
    at += 4;
    if (length > kMaxNameBytes) return false;
    // Rounds up to a multiple of four: a length of 5 gives 8, and 0 gives 0.
    const size_t padded = (size_t(length) + 3) & ~size_t(3);
    if (total - at < padded + 4) return false;
    e.name.assign(reinterpret_cast<const char*>(data + at), length);
    at += padded;
    e.score = int32_t(GetWord(data + at));
    at += 4;
  }
  for (int i = 0; i < kHighScorePlaces; ++i) out[i] = std::move(read[i]);
  return true;
}

void HighScore_Init() {
  // The display is reset first, so Clear writes the default "<nobody>".
  g_Display = HighScoreDisplay{};
  g_Changed = false;
  HighScore_Clear();
}

void HighScore_Clear() {
  // Uses the current empty-place text, so a clear after highscore_set_strings writes the new text.
  for (HighScoreEntry& e : g_Places) e = {g_Display.emptyPlace, 0};
}

void HighScore_Add(const char* name, int32_t score) {
  int place = 0;
  while (place < kHighScorePlaces && g_Places[place].score >= score) ++place;
  if (place == kHighScorePlaces) return;
  // Shifts from the bottom up so the tenth entry is overwritten first.
  for (int i = kHighScorePlaces - 1; i > place; --i) g_Places[i] = std::move(g_Places[i - 1]);
  g_Places[place] = {name ? name : "", score};
  g_Changed = true;
}

int32_t HighScore_Value(int32_t place) {
  return place >= 1 && place <= kHighScorePlaces ? g_Places[place - 1].score : 0;
}

const char* HighScore_Name(int32_t place) {
  return place >= 1 && place <= kHighScorePlaces ? g_Places[place - 1].name.c_str() : "";
}

bool HighScore_Changed() { return g_Changed; }

void HighScore_Load() {
  int32_t size = 0;
  char* block = LoadSave_ReadSaveFile(kFileName, &size);
  if (block) {
    // A negative size becomes 0, which Decode rejects. Decode's result is ignored, since a failed
    // decode leaves the table unchanged.
    HighScore_Decode(reinterpret_cast<const uint8_t*>(block), size_t(size > 0 ? size : 0), g_Places);
    LoadSave_FreeBlock(block);
  }
  // Cleared even when no file was read.
  g_Changed = false;
}

void HighScore_SaveIfChanged() {
  if (!g_Changed) return;
  const std::vector<uint8_t> bytes = HighScore_Encode(g_Places);
  // A file that cannot be written is skipped: the scores stay for this run.
  LoadSave_WriteFile(kFileName, bytes.data(), int32_t(bytes.size()));
  g_Changed = false;
}

namespace {

std::string TextArg(RValue* args, int32_t n) {
  const char* text = KWGetString(args, n);
  // A null argument becomes an empty string.
  return text ? text : "";
}

void F_HighscoreShow(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  (void)KWGetInt32(args, 0);
  IO_Clear();
}

void F_HighscoreShowExt(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  (void)KWGetInt32(args, 0);
  g_Display.background = KWGetInt32(args, 1);
  g_Display.border = KWGetBool(args, 2);
  g_Display.newColour = KWGetInt32(args, 3);
  g_Display.otherColour = KWGetInt32(args, 4);
  g_Display.fontName = TextArg(args, 5);
  g_Display.fontSize = KWGetInt32(args, 6);
  IO_Clear();
}

void F_HighscoreSetBackground(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_Display.background = KWGetInt32(args, 0);
}

void F_HighscoreSetBorder(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_Display.border = KWGetBool(args, 0);
}

void F_HighscoreSetFont(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // A null font name leaves both the name and the size unchanged; only arguments 0 and 1 are read.
  const char* name = KWGetString(args, 0);
  if (!name) return;
  g_Display.fontName = name;
  g_Display.fontSize = KWGetInt32(args, 1);
}

void F_HighscoreSetStrings(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_Display.caption = TextArg(args, 0);
  g_Display.emptyPlace = TextArg(args, 1);
  g_Display.closeHint = TextArg(args, 2);
}

void F_HighscoreSetColors(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_Display.backColour = KWGetInt32(args, 0);
  g_Display.newColour = KWGetInt32(args, 1);
  g_Display.otherColour = KWGetInt32(args, 2);
}

void F_HighscoreClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) { HighScore_Clear(); }

void F_HighscoreAdd(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const std::string name = TextArg(args, 0);
  HighScore_Add(name.c_str(), KWGetInt32(args, 1));
}

void F_HighscoreAddCurrent(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  // The entry always takes the fixed name "DEFAULT" and the runner's current score.
  HighScore_Add("DEFAULT", g_RunnerVars.score);
  IO_Clear();
}

void F_HighscoreValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // A place outside 1 to 10 returns 0.
  RValue_SetReal(result, HighScore_Value(KWGetInt32(args, 0)));
}

void F_HighscoreName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  Builtin_ReturnText(result, HighScore_Name(KWGetInt32(args, 0)));
}

void F_DrawHighscore(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  HighScore_Draw(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3));
}

}  // namespace

// Ten rows between y1 and y2: the name at x1, the score ending at x2.
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Integer division: y1 = 0 and y2 = 95 give a step of 9, so the rows sit at 0, 9, … 81. If y2 is
  // below y1 the step is negative and the rows run upward.
  const int32_t step = (y2 - y1) / 10;
  for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
    const float y = float(y1 + (place - 1) * step);
    Text_Draw(float(x1), y, HighScore_Name(place), -1, -1);
    char score[16];
    std::snprintf(score, sizeof score, "%d", HighScore_Value(place));
    // Right-aligns the score by starting it at its text width short of x2.
    Text_Draw(float(x2 - Text_Width(score, -1, -1)), y, score, -1, -1);
  }
}

void Interaction_RegisterHighScoreFunctions() {
  // Each spec gives the script name, the handler and its argument count.
  static const BuiltinSpec kHighScore[] = {
      {"highscore_show", F_HighscoreShow, 1, 1},
      {"highscore_show_ext", F_HighscoreShowExt, 7, 1},
      {"highscore_set_background", F_HighscoreSetBackground, 1, 1},
      {"highscore_set_border", F_HighscoreSetBorder, 1, 1},
      {"highscore_set_font", F_HighscoreSetFont, 3, 1},
      {"highscore_set_strings", F_HighscoreSetStrings, 3, 1},
      {"highscore_set_colors", F_HighscoreSetColors, 3, 1},
      {"highscore_clear", F_HighscoreClear, 0, 1},
      {"highscore_add", F_HighscoreAdd, 2, 1},
      {"highscore_add_current", F_HighscoreAddCurrent, 0, 1},
      {"highscore_value", F_HighscoreValue, 1, 1},
      {"highscore_name", F_HighscoreName, 1, 1},
      {"draw_highscore", F_DrawHighscore, 4, 1},
  };
  Function_RegisterTable(kHighScore);
}
