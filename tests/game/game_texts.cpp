// The game's texts read from its code: see game_texts.h.
#include "game_texts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "manifest/manifest.h"

namespace game_texts {

namespace {

// A file that cannot be opened reads as an empty string.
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
    // \n and \t become a newline and a tab, and any other escaped character is kept as itself, so
    // "a\"b" gives a"b. An unterminated quote leaves i past the end.
    const char e = s[++i];
    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
  }
  ++i;
  return text;
}

}  // namespace

// Scans C++ source for string literals, skipping comments and character literals. Adjacent
// literals join into one, because add appends while joining is set and every other token clears
// it; so "Hello, " "world" gives one text. Each literal records the last mvl_ function seen at
// depth 0 and a statement number. Names defined as strings, by #define or as a char* constant,
// later add their value as a literal.
std::vector<Literal> Literals(const std::string& s) {
  std::vector<Literal> out;
  std::map<std::string, std::string> macros;
  std::string function;
  int depth = 0, statement = 0;
  bool joining = false;
  auto add = [&](const std::string& text) {
    if (joining)
      out.back().text += text;
    else
      out.push_back({function, text, statement});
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
      // The closing quote is searched from two characters on, or three when the character is
      // escaped, as in '\n'.
      i = s.find('\'', i + (s[i + 1] == '\\' ? 3 : 2));
      if (i == std::string::npos) break;
      ++i;
      joining = false;
    } else if (c == '#' && s.compare(i, 8, "#define ") == 0) {
      // The name ends at the first space or newline. Every quoted piece on the line joins into the
      // value, and a define without a space after its name or without a quoted value is not kept.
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
      // A constant given a string ("const char* kHero = \"Grubble\""): read
      // as a macro.
      size_t q = s.find_first_not_of(" \t", end);
      const size_t start = end - word.size();
      // Only "char* " directly before the name matches. The value joins adjacent literals across
      // spaces and newlines, and i skips them, so they are not added as literals themselves.
      if (q != std::string::npos && s[q] == '=' && start >= 6 && s.compare(start - 6, 6, "char* ") == 0) {
        q = s.find_first_not_of(" \t\n", q + 1);
        if (q != std::string::npos && s[q] == '"') {
          std::string value;
          while (q < s.size() && s[q] == '"') {
            value += Quoted(s, q);
            q = s.find_first_not_of(" \t\n", q);
          }
          macros[word] = value;
          i = q == std::string::npos ? s.size() : q;
          joining = false;
          continue;
        }
      }
      // A later mvl_ name at depth 0 replaces the current function, so each literal belongs to the
      // most recent one.
      if (depth == 0 && word.rfind("mvl_", 0) == 0) function = word;
      joining = false;
    } else {
      depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      // Braces and semicolons each start a new statement number, so literals in one statement or
      // one {...} table row share a number.
      statement += c == '{' || c == '}' || c == ';';
      ++i;
      joining = false;
    }
  }
  return out;
}

// Text with a space or a '#' counts as words.
bool Wordy(const std::string& text) { return text.find_first_of(" #") != std::string::npos; }


// Code that opens text boxes, creates o_textmessage, or draws with the global messagefont gives
// "messagefont". Otherwise the font named in StoryDrawCentred's third argument is returned, up to
// the next comma, and "" when there is none.
std::string DrawingFont(const std::string& source) {
  if (source.find("OpenTextBox(") != std::string::npos ||
      source.find("InstanceCreate(0, 0, obj::o_textmessage)") != std::string::npos ||
      (source.find("gslot::messagefont") != std::string::npos && source.find("bfn::draw_text") != std::string::npos))
    return "messagefont";
  const std::string screen = "StoryDrawCentred(self, other, font::";
  const size_t at = source.find(screen);
  if (at == std::string::npos) return "";
  const size_t from = at + screen.size();
  return source.substr(from, source.find(',', from) - from);
}

// A name is at most 24 characters with no '#'. It is either all '?' or starts in upper case and
// does not end in . ! ? , ; or :. So "Grubble" passes and "Hello." does not.
bool SpeakerName(const std::string& text) {
  if (text.empty() || text.size() > 24 || text.find('#') != std::string::npos) return false;
  if (text.find_first_not_of('?') == std::string::npos) return true;
  return std::isupper(static_cast<unsigned char>(text[0])) && std::strchr(".!?,;:", text.back()) == nullptr;
}

namespace {

// The speaker of each literal of a file that reads as words: the name in its
// statement or table row, or else the one name its function gives; "" where
// there is none.
std::vector<std::string> Speakers(const std::vector<Literal>& literals) {
  // A statement keeps the last name seen in it, while a function keeps the set of all its names.
  std::map<int, std::string> inStatement;
  std::map<std::string, std::set<std::string>> inFunction;
  for (const Literal& l : literals)
    if (SpeakerName(l.text)) {
      inStatement[l.statement] = l.text;
      inFunction[l.function].insert(l.text);
    }
  std::vector<std::string> speakers;
  for (const Literal& l : literals) {
    std::string speaker;
    if (auto s = inStatement.find(l.statement); s != inStatement.end())
      speaker = s->second;
    else if (auto f = inFunction.find(l.function); f != inFunction.end() && f->second.size() == 1 && !l.function.empty())
      speaker = *f->second.begin();
    // A literal that is itself a name gets no speaker. Otherwise it takes the name in its
    // statement, or the only name of its non-empty function.
    speakers.push_back(SpeakerName(l.text) ? "" : speaker);
  }
  return speakers;
}

}  // namespace

// Maps each text to its file, font and speaker. Files with a drawing font are taken whole. Room
// files (rm_) are taken only in creation-code functions of placed instances whose object draws
// text. A text found twice keeps its first entry, from the file earliest by name.
std::map<std::string, GameText> GameTexts(bool wordy) {
  manifest::GameManifest m;
  std::string error;
  EXPECT_TRUE(manifest::Manifest_Load(GG_MANIFEST_DIR, &m, &error)) << error;
  std::map<int, std::string> placed;  // creation code id -> object
  // An instance whose bottom (32 pixels times yscale below y) is at or above 0 is left out. For
  // example, y -64 with yscale 1 ends at -32 and is skipped. Instances without a position are
  // always kept.
  for (const manifest::RoomEntry& r : m.rooms)
    for (const manifest::InstanceCode& i : r.instances)
      // Nobody reaches what the room places wholly above its top.
      if (!i.has_position || i.y + 32 * i.yscale > 0) placed[i.code_id] = i.object;

  std::map<std::string, std::string> sources, fonts;
  for (const auto& e : std::filesystem::directory_iterator(GG_GAME_CODE_DIR))
    if (e.path().extension() == ".cpp") sources[e.path().stem().string()] = ReadFile(e.path());
  for (const auto& [file, source] : sources)
    if (const std::string font = DrawingFont(source); !font.empty()) fonts[file] = font;
  EXPECT_GE(fonts.size(), 20u);

  std::map<std::string, GameText> texts;
  for (const auto& [file, source] : sources) {
    const auto drawer = fonts.find(file);
    if (drawer == fonts.end() && file.rfind("rm_", 0) != 0) continue;
    const std::vector<Literal> literals = Literals(source);
    const std::vector<std::string> speakers = Speakers(literals);
    for (size_t n = 0; n < literals.size(); ++n) {
      const Literal& l = literals[n];
      if (wordy && !Wordy(l.text)) continue;
      GameText text{file, drawer == fonts.end() ? "" : drawer->second, speakers[n]};
      if (drawer == fonts.end()) {
        // Room code: only a placed drawer's creation code (..._<id>_Create).
        const size_t end = l.function.rfind("_Create"), start = l.function.rfind('_', end - 1);
        if (end == std::string::npos || start == std::string::npos) continue;
        const auto object = placed.find(std::atoi(l.function.c_str() + start + 1));
        // The text is then credited to the creation-code function, with the font of the placed
        // object.
        if (object == placed.end() || fonts.count(object->second) == 0) continue;
        text = {l.function, fonts[object->second], speakers[n]};
      }
      texts.emplace(l.text, text);
    }
  }
  return texts;
}

// Takes all texts, not only wordy ones, drawn in messagefont that read as speaker names.
std::vector<std::string> SpeakerNames() {
  std::vector<std::string> names;
  for (const auto& [text, where] : GameTexts(false))
    if (where.font == "messagefont" && SpeakerName(text)) names.push_back(text);
  return names;
}

}  // namespace game_texts
