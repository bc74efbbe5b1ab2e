// The speech box and the intro card: layout, typing, blips, paging, the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "frame_room.h"
#include "game_texts.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "gfx/font.h"
#include "os/keys.h"
#include "story_room.h"
#include "world/rooms/room.h"

using namespace game;
using namespace frame_test;
using namespace game_texts;

namespace {


double Alarm(CInstance* i, int32_t n) { return BuiltinReal(i, bvar::alarm, n); }

TEST(TextBox, HoldsThePlayerAndTypesAPageAtHalfACharacterPerDraw) {
  PlayerRoom p;
  GameRoom::SetVar(p.Player(), slot::float_, 1);
  CInstance* box = Open(p.room, obj::o_textmessage, "Hello");
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::win), -1);
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::float_), 0);
  EXPECT_EQ(GameRoom::Var(box, slot::showing), 0);
  EXPECT_EQ(GameRoom::Var(box, slot::yoffset), 32);

  // The layout in the next step: the wrap leaves a blank after the word.
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::showing), 1);
  EXPECT_EQ(Text(box, slot::text), "Hello ");
  EXPECT_EQ(Text(box, slot::new_text), "");
  // The first blip sounded in the layout's step and the next is 6 steps on.
  EXPECT_EQ(Alarm(box, 1), 6);
  EXPECT_EQ(GameRoom::Var(box, slot::a), 0.5);

  // 6 characters: finished in the 13th draw, then the prompt bobs.
  p.room.Step(11);
  EXPECT_EQ(GameRoom::Var(box, slot::a), 6);
  EXPECT_EQ(GameRoom::Var(box, slot::done), 0);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::a), 6.5);
  EXPECT_EQ(GameRoom::Var(box, slot::done), 0);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::done), 1);
  p.room.Step(10);
  EXPECT_NEAR(GameRoom::Var(box, slot::done), 2, 1e-9);
  // A finished page blips no more.
  p.room.Step(10);
  EXPECT_EQ(Alarm(box, 1), -1);
}

TEST(TextBox, BlipsFollowTheSpeedAndAnotherSpeedBlipsOnce) {
  const struct {
    double speed, period;
  } cases[] = {{0.5, 6}, {0.1, 10}, {0.2, 8}, {0.3, 0}};  // 0: fired, not set again
  for (const auto& c : cases) {
    PlayerRoom p;
    CInstance* box = Open(p.room, obj::o_textmessage, "A longer line of text");
    GameRoom::SetVar(box, slot::text_speed, c.speed);
    p.room.Step();
    EXPECT_EQ(Alarm(box, 1), c.period) << c.speed;
    EXPECT_NEAR(GameRoom::Var(box, slot::a), c.speed, 1e-12);
  }
}

TEST(TextBox, TheLongDialogueSceneKeepsThePlayersLock) {
  GameRoom room(kSystem, FrameRoom(852, std::string(kPlayer) + "instance 0 0 o_special_cutscene 900002\n"));
  ASSERT_TRUE(room.Started());
  EnterNext(room, -4);
  CInstance* player = room.First(obj::o_player);
  GameRoom::SetVar(player, slot::win, 3);
  Open(room, obj::o_textmessage, "Hi");
  EXPECT_EQ(GameRoom::Var(player, slot::win), 3);
}

TEST(TextBox, ANameMovesTheBoxDownAtItsFirstDraw) {
  PlayerRoom p;
  CInstance* box = Open(p.room, obj::o_textmessage, "Hello", "Grubble");
  EXPECT_EQ(GameRoom::Var(box, slot::yoffset), 32);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(box, slot::yoffset), 50);
}

TEST(IntroText, TypesAtHalfACharacterPerDrawAndBlipsEverySixSteps) {
  PlayerRoom p;
  CInstance* intro = Open(p.room, obj::o_intromessage, "Once upon a time");
  EXPECT_EQ(GameRoom::Var(p.Player(), slot::win), -1);
  EXPECT_EQ(GameRoom::Var(intro, slot::bgcolor), 16777215);
  EXPECT_EQ(GameRoom::Var(intro, slot::mycolor), 0);
  p.room.Step();
  EXPECT_EQ(Text(intro, slot::text), "Once upon a time ");
  EXPECT_EQ(Alarm(intro, 1), 6);
  p.room.Step(33);  // 17 characters: finished in the 35th draw
  EXPECT_EQ(GameRoom::Var(intro, slot::a), 17);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(intro, slot::a), 17.5);
  p.room.Step();
  EXPECT_EQ(GameRoom::Var(intro, slot::a), 17.5);
}

// ---- Every text of the game through the real page cut ----

// The text without the blanks and line breaks at its ends.
std::string Trimmed(const std::string& s) {
  const size_t from = s.find_first_not_of(" #");
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(" #") - from + 1);
}

// The characters of a UTF-8 text.
size_t Characters(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether a page ends where a sentence or a clause ends: at a mark, maybe
// inside a closing quote, that is not a title's or an initial's full stop
// ("Mr.", "J.").
bool EndsAClause(const std::string& page) {
  std::string t = Trimmed(page);
  while (!t.empty() && (t.back() == '"' || t.back() == ')')) t.pop_back();
  if (t.empty() || std::strchr(".!?,;:", t.back()) == nullptr) return false;
  if (t.back() != '.') return true;
  // The last word; npos + 1 is 0 when the page holds only one.
  const size_t start = t.find_last_of(" #\"(") + 1;
  const std::string word = t.substr(start);
  static const std::set<std::string> kTitles = {"Mr.", "Mrs.", "Ms.", "Dr.", "St."};
  // An initial follows a word on its line ("by J."); a capital alone on its
  // line, or "I.", ends a sentence.
  const bool initial = word.size() == 2 && std::isupper(static_cast<unsigned char>(word[0])) && word[0] != 'I' &&
                       start > 0 && t[start - 1] == ' ';
  return kTitles.count(word) == 0 && !initial;
}

// Whether a page opens with a signature ("~ Mr. Rodo"), parted from the
// closing ("Best wishes,") on the page before it.
bool OpensWithASignature(const std::string& page) { return Trimmed(page).rfind('~', 0) == 0; }

// The lines of a page as the box draws them: a "#" ends a line, and the one
// that ends the page adds none.
std::vector<std::string> Lines(const std::string& page) {
  std::vector<std::string> lines(1);
  for (char c : page) {
    if (c == '#')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

bool Blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// Whether a blank line stands where the page should have broken: first on
// the page, or with text after it on the same page.
bool BlankInside(const std::string& page) {
  const std::vector<std::string> lines = Lines(page);
  if (Blank(lines.front())) return true;
  bool blank = false;
  for (const std::string& line : lines) {
    if (blank && !Blank(line)) return true;
    blank = blank || Blank(line);
  }
  return false;
}

// The pages a text box cuts the text into, turned by the confirm key as a
// player turns them; the box is closed after the last.
std::vector<std::string> Pages(PlayerRoom& p, const std::string& text) {
  CInstance* box = Open(p.room, obj::o_textmessage, text.c_str());
  p.room.Step();  // the layout
  std::vector<std::string> pages;
  for (int n = 0; n < 40 && p.room.Count(obj::o_textmessage) > 0; ++n) {
    pages.push_back(Text(box, slot::text));
    Tap(p.room, 'Z');  // the page shown whole
    Tap(p.room, 'Z');  // turned, or the box closed
  }
  EXPECT_EQ(p.room.Count(obj::o_textmessage), 0) << text;
  return pages;
}

// The characters a line of the box holds inside its border: the wrap's
// width of 231 px in the 8-px font, less the blank it leaves after a word.
constexpr size_t kLineLength = 27;

// What is wrong with the pages of a text, one line per faulty page: a page
// before the last that ends inside a sentence or a clause, a page with a
// blank line where a page should have broken, and a line longer than the
// box holds (written so with its own "#").
std::string PageFaults(const std::vector<std::string>& pages) {
  std::string faults;
  for (size_t n = 0; n < pages.size(); ++n) {
    std::string what = n + 1 < pages.size() && !EndsAClause(pages[n]) ? " ends inside a sentence" : "";
    if (n + 1 < pages.size() && OpensWithASignature(pages[n + 1]))
      what += (what.empty() ? "" : " and") + std::string(" parts a closing from its signature");
    if (BlankInside(pages[n])) what += (what.empty() ? "" : " and") + std::string(" holds a blank line");
    for (const std::string& line : Lines(pages[n]))
      if (const size_t length = Characters(Trimmed(line)); length > kLineLength)
        what += (what.empty() ? "" : " and") + std::string(" holds a line of ") + std::to_string(length) +
                " characters";
    if (what.empty()) continue;
    std::string shown;
    for (const std::string& line : Lines(pages[n])) shown += (shown.empty() ? "\"" : " / ") + Trimmed(line);
    faults += "  page " + std::to_string(n + 1) + what + ": " + shown +
              "\"\n";
  }
  return faults;
}


// The lines a text is drawn in, whether the text breaks them with "#" or the
// box wraps a line too long for it, one fault per line that holds a single
// word ending a sentence begun on the line before: "I am bringing the /
// ice-cream.", "Thank you for bringing me / here.". pages: what the box made
// of the text.
std::string LoneWordFaults(const std::vector<std::string>& pages) {
  std::vector<std::string> lines;
  for (const std::string& page : pages)
    for (const std::string& line : Lines(page)) lines.push_back(Trimmed(line));
  std::string faults;
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    const std::string& before = lines[n - 1];
    if (line.empty() || line.find(' ') != std::string::npos || before.empty()) continue;
    // The word ends a sentence (a line of its own, as a sign's "CLOSED",
    // ends none).
    std::string word = line;
    while (!word.empty() && (word.back() == '"' || word.back() == ')')) word.pop_back();
    if (word.empty() || std::strchr(".!?", word.back()) == nullptr ||
        std::none_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
      continue;
    if (std::strchr(".!?,;:", before.back()) != nullptr) continue;
    faults += "  \"" + line + "\" stands alone under \"" + before + "\"\n";
  }
  return faults;
}

// Every text the game hands to a text box, with where it is written.
std::map<std::string, std::string> BoxTexts() {
  std::map<std::string, std::string> texts;
  for (const auto& [text, where] : GameTexts(true))
    if (where.font == "messagefont") texts.emplace(text, where.where);
  return texts;
}

// Every text of the game, cut into pages by the box: each page but the last
// ends where a sentence or a clause ends, a blank line only closes a page,
// never opens one or stands between lines of it, and no sentence leaves its
// last word alone on a line, where the box wraps it or the text breaks it.
TEST(TextBox, EveryTextsPagesEndAtASentenceOrClauseWithoutABlankLineInside) {
  PlayerRoom p;
  const std::map<std::string, std::string> texts = BoxTexts();
  int cuts = 0;
  std::string faults;
  for (const auto& [text, where] : texts) {
    const std::vector<std::string> pages = Pages(p, text);
    ASSERT_FALSE(pages.empty()) << text;
    cuts += static_cast<int>(pages.size()) - 1;
    std::string found = PageFaults(pages) + LoneWordFaults(pages);
    // The box draws "]" as an empty cell: no text holds one.
    if (text.find(']') != std::string::npos) found += "  holds a \"]\"\n";
    if (!found.empty()) faults += where + ": \"" + text + "\"\n" + found;
  }
  EXPECT_EQ(faults, "");
  // Signs, people, terminals, thoughts, scenes and the last monologue.
  EXPECT_GE(texts.size(), 150u);
  EXPECT_GE(cuts, 100) << "texts of more than one page";
}

// The characters of a text that the font does not have, in UTF-8; line
// breaks ("#", a new line) are not drawn.
std::string MissingGlyphs(const CFontMV& font, const std::string& text) {
  std::string missing;
  for (const char* p = text.c_str(); *p;) {
    const char* from = p;
    const uint16_t c = Utf8Decode(&p);
    if (c == '#' || c == '\n') continue;
    const FontGlyph* g = font.GetGlyph(c);
    if (g == nullptr || g->character != c) missing.append(from, size_t(p - from));
  }
  return missing;
}

// Every character of every text the game draws (signs, people, scenes,
// names, act cards, the opening notice, the demo's end) is a glyph of the
// font that draws it: one the font lacks is dropped from its line.
TEST(TextBox, EveryCharacterOfEveryTextIsInTheFontThatDrawsIt) {
  PlayerRoom p;  // the system object made the message font
  const std::map<std::string, GameText> texts = GameTexts(false);
  std::set<std::string> fonts;
  std::string faults;
  for (const auto& [text, where] : texts) {
    const int32_t index = where.font == "messagefont" ? int32_t(GameRoom::Global(gslot::messagefont))
                                                      : Font_Find(where.font.c_str());
    const CFontMV* font = Font_Data(index);
    ASSERT_NE(font, nullptr) << where.font;
    fonts.insert(where.font);
    const std::string missing = MissingGlyphs(*font, text);
    if (!missing.empty()) faults += where.where + " (" + where.font + "): \"" + text + "\" lacks \"" + missing + "\"\n";
  }
  EXPECT_EQ(faults, "");
  EXPECT_EQ(fonts, (std::set<std::string>{"messagefont", "ft_disclaimer", "ft_intro", "ft_intro_small"}));
  EXPECT_GE(texts.size(), 180u);
  // The check finds what a font lacks, a character beyond it included.
  const CFontMV& intro = *Font_Data(Font_Find("ft_intro"));
  EXPECT_EQ(MissingGlyphs(intro, "ACT 1#caf\xC3\xA9 \xE2\x80\x94 ok"), "\xC3\xA9\xE2\x80\x94");
}

// The words of a text in lower case; an apostrophe stays inside a word.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words(1);
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c)) || (c == '\'' && !words.back().empty()))
      words.back() += char(std::tolower(static_cast<unsigned char>(c)));
    else if (!words.back().empty())
      words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// The speakers who never contract, as the narration and the signs (no
// speaker) do not: the hero, Nirra and Mr. Rodo.
bool SpeaksInFull(const std::string& speaker) {
  static const std::set<std::string> kInFull = {"", "Grubble", "Nirra", "Mr. Rodo"};
  return kInFull.count(speaker) != 0;
}

// Whether a word is a verb in the past tense, as narration in the present
// never has one after "Grubble" ("Grubble took it", not "Grubble takes
// it").
bool PastTense(const std::string& w) {
  static const std::set<std::string> kIrregular = {
      "was",  "had",   "did",    "went",  "came",   "saw",   "found", "took",   "got",   "ate",   "drank", "felt",
      "knew", "thought", "made", "said",  "told",   "left",  "ran",   "fell",   "gave",  "kept",  "held",  "sat",
      "stood", "heard", "lost",  "met",   "began",  "became", "brought", "bought", "caught", "fought", "won", "woke",
      "broke", "spoke", "chose", "flew",  "threw",  "grew",  "drew",  "set",    "put",   "let",   "hit",   "cut",
      "could", "would", "slept", "swam",  "wore",   "wrote", "rode",  "hid",    "led",   "fed",   "sent",  "spent",
      "built", "shook", "stole", "struck", "climbed"};
  return kIrregular.count(w) != 0 || (w.size() > 3 && w.compare(w.size() - 2, 2, "ed") == 0 && w != "need");
}

// What breaks the texts' one voice and one spelling in a text: a run of
// four full stops, a spelling other than the UK one; a contraction where
// the speaker speaks in full, and where another speaker may contract, "I'm"
// beside "I am" (or another contraction beside a full form one could have
// contracted) in one text; and in the narration (no speaker), a verb in
// the past tense after "Grubble".
std::string VoiceFaults(const std::string& text, const std::string& speaker) {
  std::string faults;
  // A word trailing off ends in three full stops; a line of six alone is a
  // silence.
  for (size_t at = text.find("...."); at != std::string::npos; at = text.find("....", at + 1))
    if (at > 0 && std::isalpha(static_cast<unsigned char>(text[at - 1]))) {
      faults += " four full stops;";
      break;
    }
  static const std::set<std::string> kUsSpellings = {
      "gray", "color", "colors", "colored", "favorite", "honor", "neighbor", "neighbors", "center",
      "theater", "traveler", "realize", "realized", "authorized", "organize", "apologize", "mom"};
  const std::vector<std::string> words = Words(text);
  std::string contracted, full, past;
  static const std::set<std::string> kFullSecond = {"am", "not", "are", "will", "have", "is"};
  static const std::set<std::string> kFullFirst = {"i", "you", "we", "they", "it", "that", "do", "does", "did", "is",
                                                   "are", "was", "were", "have", "has", "could", "would", "should"};
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (kUsSpellings.count(w) != 0) faults += " \"" + w + "\";";
    const size_t apostrophe = w.find('\'');
    // A contraction, not a possessive: "'s" only after a pronoun.
    static const std::set<std::string> kIs = {"it's", "that's", "he's", "she's", "what's", "there's", "who's", "let's"};
    if (apostrophe != std::string::npos && (w.compare(apostrophe, 2, "'s") != 0 || kIs.count(w) != 0) &&
        w.size() > apostrophe + 1 && contracted.empty())
      contracted = w;
    // A full form with a word after it in the same sentence: "I am going",
    // not "Yes, I am."
    const bool next = i + 2 < words.size() || (i + 1 < words.size() && w == "cannot");
    if (full.empty() && (w == "cannot" || (i + 1 < words.size() && kFullFirst.count(w) != 0 &&
                                           kFullSecond.count(words[i + 1]) != 0 && next)))
      full = w == "cannot" ? w : w + " " + words[i + 1];
    if (speaker.empty() && past.empty() && w == "grubble" && i + 1 < words.size() && PastTense(words[i + 1]))
      past = words[i + 1];
  }
  if (SpeaksInFull(speaker) && !contracted.empty())
    faults += " \"" + contracted + "\" from " + (speaker.empty() ? std::string("the narration") : speaker) + ";";
  else if (!contracted.empty() && !full.empty())
    faults += " \"" + contracted + "\" beside \"" + full + "\";";
  if (!past.empty()) faults += " \"Grubble " + past + "\" in the past;";
  return faults;
}

// Every text the game draws keeps to one voice and one spelling, each
// speaker to his own: the hero, Nirra, Mr. Rodo, the signs and the
// narration without contractions, the narration in the present tense.
TEST(TextBox, EveryTextKeepsToOneVoiceAndOneSpelling) {
  std::string faults;
  std::map<std::string, int> spoken;
  for (const auto& [text, where] : GameTexts(true)) {
    ++spoken[where.speaker];
    if (const std::string found = VoiceFaults(text, where.speaker); !found.empty())
      faults += where.where + ": \"" + text + "\":" + found + "\n";
  }
  EXPECT_EQ(faults, "");
  // The texts are told apart by who says them.
  std::string counts;
  for (const auto& [speaker, n] : spoken) counts += "\"" + speaker + "\" " + std::to_string(n) + "; ";
  SCOPED_TRACE(counts);
  EXPECT_GE(spoken["Grubble"], 30);
  EXPECT_GE(spoken["Nirra"], 15);
  EXPECT_GE(spoken["Mr. Rodo"], 5);
  EXPECT_GE(spoken[""], 60);
  EXPECT_GE(spoken.size(), 20u);
}

TEST(TextBox, AMixedVoiceFourFullStopsAndAnotherSpellingAreFound) {
  const struct {
    const char* text;
    const char* speaker;
    const char* faults;
  } cases[] = {
      {"Nirra, I am coming home.#I'm bringing the ice-cream.", "Receptionist", " \"i'm\" beside \"i am\";"},
      {"I didn't even notice.#You are the volunteer!", "Plodkin", " \"didn't\" beside \"you are\";"},
      {"It cannot be. Don't go.", "Brightwisp", " \"don't\" beside \"cannot\";"},
      {"Wait....#The gray blocks change colour.", "Plodkin", " four full stops; \"gray\";"},
      {"Any color you like.", "", " \"color\";"},
      // The speakers who speak in full, and the narration.
      {"I'm in a coma, aren't I?", "Grubble", " \"i'm\" from Grubble;"},
      {"Don't thank me.#Thank yourself.", "Nirra", " \"don't\" from Nirra;"},
      {"You're the volunteer!", "Mr. Rodo", " \"you're\" from Mr. Rodo;"},
      {"Mind the crater. It's new.", "", " \"it's\" from the narration;"},
      {"Grubble ate the ice-cream.#He feels full of energy!", "", " \"Grubble ate\" in the past;"},
      {"A key is taped to the note.#Grubble received it.", "", " \"Grubble received\" in the past;"},
      {"Grubble set the glimmet into the machine.", "", " \"Grubble set\" in the past;"},
      // One voice, a possessive, and a full form that cannot contract.
      {"I am sure it is fine.#Today's special: ice-cream!", "", ""},
      {"I'm in a coma.#Yes, I am.", "Plodkin", ""},
      {"Sorry, we're out of#ice-cream.", "Owner McGrubble", ""},
      {"Wait...#The grey blocks change colour.", "", ""},
      {"......###Am I dead?", "Grubble", ""},
      {"Grubble eats the ice-cream.#Grubble's day is made.", "", ""},
      // Grubble himself may tell what he did.
      {"I went out for a walk.#Grubble went too.", "Grubble", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VoiceFaults(c.text, c.speaker), c.faults) << c.text;
}

// The checks above catch the faults they are for: a page cut inside a
// sentence, and a section too long for its page whose blank line then
// stands inside the next one; pages that end at sentences pass.
TEST(TextBox, APageCutInsideASentenceOrABlankLineInsideAPageIsFound) {
  PlayerRoom p;
  const struct {
    const char* text;
    const char* faults;
  } cases[] = {
      {"One.#Two.#Three is a#long one.", "  page 1 ends inside a sentence: \"One. / Two. / Three is a\"\n"},
      {"Grubble finds one more working computer.#A note from the staff is open.##The glimmet is in the fridge.",
       "  page 1 ends inside a sentence: \"Grubble finds one more / working computer. / A note from the staff is\"\n"
       "  page 2 ends inside a sentence and holds a blank line: \"open. /  / The glimmet is in the\"\n"},
      {"A.#B.###C.", "  page 2 holds a blank line: \" / C.\"\n"},
      {"One.#Two.#Three.#Four, five.###Six.", ""},
      {"Where... am I?#How long was I out?##The last thing I remember#is that hike.", ""},
      // A title's or an initial's full stop ends no sentence; a closing
      // stays with its signature; a quote may close a sentence.
      {"One.#Two.#\"Forged by Mr.#Rodo.\"", "  page 1 ends inside a sentence: \"One. / Two. / \"Forged by Mr.\"\n"},
      {"One.#Two.#Signed by J.#Smith.", "  page 1 ends inside a sentence: \"One. / Two. / Signed by J.\"\n"},
      {"One.#Two.#Best wishes,#~ Mr. Rodo", "  page 1 parts a closing from its signature: \"One. / Two. / Best wishes,\"\n"},
      {"One.#Two.#\"Forged by Mr. Rodo.\"#Three.", ""},
      // A line written longer than the box holds; the wrap keeps to it.
      {"Twenty-eight characters, ok.#Yes.", "  page 1 holds a line of 28 characters: \"Twenty-eight characters, ok. / Yes.\"\n"},
      {"Nirra, my fianc\xC3\xA9" "e, is here.#A line the wrap cuts at twenty-seven characters.", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PageFaults(Pages(p, c.text)), c.faults) << c.text;
  // A sentence's last word alone on a line, where the box wraps it (on any
  // page) or the text breaks it.
  const struct {
    const char* text;
    const char* faults;
  } lone[] = {
      {"Nirra, I am coming home.#I am bringing the ice-cream.",
       "  \"ice-cream.\" stands alone under \"I am bringing the\"\n"},
      {"One.#Two.#Three.#They are in here. Inside you.", "  \"you.\" stands alone under \"They are in here. Inside\"\n"},
      {"Help! My crew is under#attack!", "  \"attack!\" stands alone under \"Help! My crew is under\"\n"},
      {"They are in here.#Inside you.", ""},
      {"A line the wrap cuts at twenty-seven characters.", ""},
      {"So that was it.###Mostly.", ""},
      {"FENCE PAINTING#-----#Any colour you like.", ""},
      {"RESEARCH LAB No. 13#CLOSED#PERMANENTLY", ""},
      {"What...?#This cannot be real.", ""},
  };
  for (const auto& c : lone) EXPECT_EQ(LoneWordFaults(Pages(p, c.text)), c.faults) << c.text;
  EXPECT_TRUE(EndsAClause("Right now.# "));
  EXPECT_TRUE(EndsAClause("Hello, "));
  EXPECT_TRUE(EndsAClause("\"Stop.\""));
  EXPECT_TRUE(EndsAClause("I."));
  for (const char* page : {"Mr.", "by Mrs.#", "the Dr. ", "at St.", "said Ms.", "\"Forged by Mr.", "see A."})
    EXPECT_FALSE(EndsAClause(page)) << page;
}

// The texts are read from the code as the compiler reads its literals.
TEST(TextBox, TheCodesLiteralsAreJoinedNamedAndTheirMacrosRead) {
  const std::vector<Literal> found = Literals(
      "#define TWO \"Two \\\"quoted\\\".\"\n"
      "// \"not this\"\n"
      "constexpr Line kTable[] = {{1, \"A\" /* \"nor this\" */ \"B\"}};\n"
      "void mvl_RoomCC_rm_x_7_Create(CInstance* self, CInstance*) {\n"
      "  char c = '\"';\n"
      "  SetText(self, \"One. \"\n      TWO, \"Grubble\");\n"
      "}\n");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].function, "");
  EXPECT_EQ(found[0].text, "AB");
  EXPECT_EQ(found[1].function, "mvl_RoomCC_rm_x_7_Create");
  EXPECT_EQ(found[1].text, "One. Two \"quoted\".");
  EXPECT_EQ(found[2].text, "Grubble");
  // A constant given a string is read where it is used, in its row.
  const std::vector<Literal> rows = Literals(
      "namespace {\nconstexpr const char* kHero = \"Grubble\";\n}\n"
      "constexpr Line kTalk[] = {{1, kHero, \"Hi.\"}, {2, \"Nirra\", \"Oh.\"}};\n");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].text, "Grubble");
  EXPECT_EQ(rows[0].statement, rows[1].statement);
  EXPECT_NE(rows[1].statement, rows[2].statement);
  // A cut-off file ends the reading, with what was read.
  EXPECT_EQ(Literals("\"A\" '").size(), 1u);
  EXPECT_EQ(Literals("#define X").size(), 0u);
  EXPECT_EQ(Literals("\"A").back().text, "A");
}

}  // namespace
