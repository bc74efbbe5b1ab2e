// string_make_width (text, width): breaks a text into lines of at most width
// pixels by putting a "#" before each word that would make the text so far
// too wide. Every word, the last one too, is followed by one space.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

RValue* mvl_Script_string_make_width(CInstance* self, CInstance* other, RValue* result, int32_t,
                                     RValue** argv) {
  Frame f("mvl_Script_string_make_width");
  ScriptResult(result);
  static RValue kOne = Const(1);
  Value space, s, n(0.0), made;
  AssignString(space, " ");

  f.Line(1);
  TextBuilder().Add(argv[0]).Add(" ").MoveTo(s);
  f.Line(2);
  Call(self, other, n, bfn::string_count, {space, s});
  f.Line(3);
  AssignString(made, "");
  f.Line(4);
  for (int32_t i = 0, count = RValue_ToInt32(n); i < count; ++i) {
    Value first(0.0), wordEnd, word(0.0);
    f.Line(5);
    Call(self, other, first, bfn::string_pos, {space, s});
    RValue_SubtractDouble(wordEnd, first, 1);
    Call(self, other, word, bfn::string_copy, {s, &kOne, wordEnd});

    Value again(0.0), restStart, length(0.0), rest(0.0);
    f.Line(6);
    Call(self, other, again, bfn::string_pos, {space, s});
    RValue_AddDouble(restStart, again, 1);
    Call(self, other, length, bfn::string_length, {s});
    Call(self, other, rest, bfn::string_copy, {s, restStart, length});
    AssignMove(s, rest);

    Value line, width(0.0);
    f.Line(7);
    TextBuilder().Add(made).Add(word).Add(" ").MoveTo(line);
    f.Line(8);
    Call(self, other, width, bfn::string_width, {line});
    if (Compare(width, argv[1]) > 0) {
      f.Line(9);
      TextBuilder().Add(made).Add("#").Add(word).Add(" ").MoveTo(line);
    }
    f.Line(10);
    AssignCopy(made, line);
  }
  f.Line(11);
  AssignCopy(result, made);
  return result;
}
