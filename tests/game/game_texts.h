// The texts of the game as its code writes them: the literals of each
// source file, and every text the game draws with the font that draws it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace game_texts {

// A string literal of the game's code, adjacent pieces joined as the compiler
// joins them, with the function it stands in ("" outside one).
struct Literal {
  std::string function;
  std::string text;
  // The statement or table row it stands in, numbered through the file (a
  // ";", "{" or "}" ends one).
  int statement = 0;
};

// The literals of a source file. A macro defined as a string, or a constant
// given one ("constexpr const char* kHero = \"Grubble\";"), is read as that
// string where it is used; a function is
// named from its definition, an identifier starting "mvl_" at the top level.
std::vector<Literal> Literals(const std::string& s);

// Whether a literal reads as words (a blank or a line break in it), not a
// name, a key or a function's frame.
bool Wordy(const std::string& text);

// A text of the game's code with where it is written and the font that
// draws it.
struct GameText {
  std::string where, font;
  // Who says it: the speaker's name the code gives the box with it (in the
  // same statement or table row, or the one name its function gives), or
  // "" where none is given (a sign, a terminal, the narration).
  std::string speaker;
};

// The font an object's code draws its texts in, read from its code:
// "messagefont" for the text box, the intro card and every object that
// opens a box; the art's font (ft_...) a text screen names; "" for an
// object that draws no text. (The HUD's numbers, the menus and the credits
// are pictures of the art, not texts.)
std::string DrawingFont(const std::string& source);

// Every text the game draws, each with where it is written and its font,
// found in the game's code: every literal of an object whose code draws
// texts or opens a box (its events, its tables, its defaults), and every
// literal of the creation code a room gives a placed instance of such an
// object, unless the room places it wholly above its top, where nobody
// reaches it. wordy: only literals that read as words, not names.
std::map<std::string, GameText> GameTexts(bool wordy);

// Whether a literal reads as a speaker's name: short, one line, starting
// with a capital (or question marks alone), not ending as a sentence does.
bool SpeakerName(const std::string& text);

// The speakers' names among the box's texts: its short literals that are
// not sentences ("Grubble", "Mr. Rodo", "???").
std::vector<std::string> SpeakerNames();

}  // namespace game_texts
