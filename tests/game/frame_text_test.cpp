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

#include "frame_room.h"
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"
#include "manifest/manifest.h"
#include "os/keys.h"
#include "story_room.h"
#include "world/rooms/room.h"

using namespace game;
using namespace frame_test;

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

// Whether a page ends where a sentence or a clause ends.
bool EndsAClause(const std::string& page) {
  const std::string t = Trimmed(page);
  return !t.empty() && std::strchr(".!?,;:", t.back()) != nullptr;
}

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

// What is wrong with the pages of a text, one line per faulty page: a page
// before the last that ends inside a sentence or a clause, and a page with a
// blank line where a page should have broken.
std::string PageFaults(const std::vector<std::string>& pages) {
  std::string faults;
  for (size_t n = 0; n < pages.size(); ++n) {
    std::string what = n + 1 < pages.size() && !EndsAClause(pages[n]) ? " ends inside a sentence" : "";
    if (BlankInside(pages[n])) what += (what.empty() ? "" : " and") + std::string(" holds a blank line");
    if (what.empty()) continue;
    std::string shown;
    for (const std::string& line : Lines(pages[n])) shown += (shown.empty() ? "\"" : " / ") + Trimmed(line);
    faults += "  page " + std::to_string(n + 1) + what + ": " + shown +
              "\"\n";
  }
  return faults;
}

// ---- Where the texts come from ----

// A string literal of the game's code, adjacent pieces joined as the compiler
// joins them, with the function it stands in ("" outside one).
struct Literal {
  std::string function;
  std::string text;
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The quoted text at s[i] (s[i] is the opening quote); i ends after the
// closing quote.
std::string Quoted(const std::string& s, size_t& i) {
  std::string text;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      text += s[i];
      continue;
    }
    const char e = s[++i];
    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
  }
  ++i;
  return text;
}

// The literals of a source file. A macro defined as a string is read as that
// string where it is used; a function is named from its definition, an
// identifier starting "mvl_" at the top level.
std::vector<Literal> Literals(const std::string& s) {
  std::vector<Literal> out;
  std::map<std::string, std::string> macros;
  std::string function;
  int depth = 0;
  bool joining = false;
  auto add = [&](const std::string& text) {
    if (joining)
      out.back().text += text;
    else
      out.push_back({function, text});
    joining = true;
  };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) break;
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i);
      if (i == std::string::npos) break;
      i += 2;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '"') {
      add(Quoted(s, i));
    } else if (c == '\'') {
      i = s.find('\'', i + (s[i + 1] == '\\' ? 3 : 2));
      if (i == std::string::npos) break;
      ++i;
      joining = false;
    } else if (c == '#' && s.compare(i, 8, "#define ") == 0) {
      const size_t end = std::min(s.find('\n', i), s.size()), name = i + 8;
      const size_t nameEnd = std::min(s.find_first_of(" \n", name), end);
      std::string value;
      for (size_t q = s.find('"', nameEnd); q < end;) value += Quoted(s, q), q = s.find('"', q);
      if (s[nameEnd] == ' ' && !value.empty()) macros[s.substr(name, nameEnd - name)] = value;
      i = end;
      joining = false;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t end = i;
      while (end < s.size() && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_')) ++end;
      const std::string word = s.substr(i, end - i);
      i = end;
      if (macros.count(word) != 0) {
        add(macros[word]);
        continue;
      }
      if (depth == 0 && word.rfind("mvl_", 0) == 0) function = word;
      joining = false;
    } else {
      depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      ++i;
      joining = false;
    }
  }
  return out;
}

// Whether a literal reads as words (a blank or a line break in it), not a
// name, a key or a function's frame.
bool Wordy(const std::string& text) { return text.find_first_of(" #") != std::string::npos; }

// Every text the game hands to a text box, each with where it is written,
// found in the game's code: every literal of an object whose code opens a
// box (its events, its tables, its defaults), and every literal of the
// creation code a room gives a placed instance of such an object. Texts of
// their own screens (act cards, the demo's end, the credits) are drawn by
// their objects, not the box, and are not among them.
std::map<std::string, std::string> BoxTexts() {
  manifest::GameManifest m;
  std::string error;
  EXPECT_TRUE(manifest::Manifest_Load(GG_MANIFEST_DIR, &m, &error)) << error;
  std::map<int, std::string> placed;  // creation code id -> object
  for (const manifest::RoomEntry& r : m.rooms)
    for (const manifest::InstanceCode& i : r.instances) placed[i.code_id] = i.object;

  std::map<std::string, std::string> sources;
  for (const auto& e : std::filesystem::directory_iterator(GG_GAME_CODE_DIR))
    if (e.path().extension() == ".cpp") sources[e.path().stem().string()] = ReadFile(e.path());
  std::set<std::string> openers;
  for (const auto& [file, source] : sources)
    if (source.find("OpenTextBox(") != std::string::npos ||
        source.find("InstanceCreate(0, 0, obj::o_textmessage)") != std::string::npos)
      openers.insert(file);
  EXPECT_GE(openers.size(), 15u);

  std::map<std::string, std::string> texts;  // text -> where
  for (const auto& [file, source] : sources) {
    const bool opener = openers.count(file) != 0;
    if (!opener && file.rfind("rm_", 0) != 0) continue;
    for (const Literal& l : Literals(source)) {
      if (!Wordy(l.text)) continue;
      std::string where = file;
      if (!opener) {
        // Room code: only a placed opener's creation code (..._<id>_Create).
        const size_t end = l.function.rfind("_Create"), start = l.function.rfind('_', end - 1);
        if (end == std::string::npos || start == std::string::npos) continue;
        const auto object = placed.find(std::atoi(l.function.c_str() + start + 1));
        if (object == placed.end() || openers.count(object->second) == 0) continue;
        where = l.function;
      }
      texts.emplace(l.text, where);
    }
  }
  return texts;
}

// Every text of the game, cut into pages by the box: each page but the last
// ends where a sentence or a clause ends, and a blank line only closes a
// page, never opens one or stands between lines of it.
TEST(TextBox, EveryTextsPagesEndAtASentenceOrClauseWithoutABlankLineInside) {
  PlayerRoom p;
  const std::map<std::string, std::string> texts = BoxTexts();
  int cuts = 0;
  std::string faults;
  for (const auto& [text, where] : texts) {
    const std::vector<std::string> pages = Pages(p, text);
    ASSERT_FALSE(pages.empty()) << text;
    cuts += static_cast<int>(pages.size()) - 1;
    const std::string found = PageFaults(pages);
    if (!found.empty()) faults += where + ": \"" + text + "\"\n" + found;
  }
  EXPECT_EQ(faults, "");
  // Signs, people, terminals, thoughts, scenes and the last monologue.
  EXPECT_GE(texts.size(), 150u);
  EXPECT_GE(cuts, 100) << "texts of more than one page";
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
  };
  for (const auto& c : cases) EXPECT_EQ(PageFaults(Pages(p, c.text)), c.faults) << c.text;
  EXPECT_TRUE(EndsAClause("Right now.# "));
  EXPECT_TRUE(EndsAClause("Hello, "));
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
  // A cut-off file ends the reading, with what was read.
  EXPECT_EQ(Literals("\"A\" '").size(), 1u);
  EXPECT_EQ(Literals("#define X").size(), 0u);
  EXPECT_EQ(Literals("\"A").back().text, "A");
}

}  // namespace
