// The graphics family's text built-ins: font and alignment choice, measuring
// and drawing. The drawing forms take the text of any value (as `string`
// gives it); the measuring forms read a string argument.
#include "builtins/builtins.h"
#include "core/memory.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/text.h"
#include "object/function_registry.h"

// Exported setters, separate from the script built-ins, that change the same current font and
// alignment state as draw_set_*.
void Draw_SetFont(int32_t font) { Font_SetCurrent(font); }
void Draw_SetHAlign(int32_t value) { Font_SetHAlign(value); }
void Draw_SetVAlign(int32_t value) { Font_SetVAlign(value); }

namespace {

// The same argument readers as the other graphics files: float, 32-bit int, and the int
// reinterpreted as an unsigned colour.
float F(RValue* a, int32_t n) { return KWGetFloat(a, n); }
int32_t I(RValue* a, int32_t n) { return KWGetInt32(a, n); }
uint32_t C(RValue* a, int32_t n) { return uint32_t(KWGetInt32(a, n)); }

// The text of argument n as a private copy, freed when it goes.
class TextArg {
 public:
  // Owns the converted text and frees it in the destructor. Copying is deleted so the text is
  // freed exactly once.
  TextArg(RValue* a, int32_t n) : text_(RValue_ToNewText(&a[n])) {}
  ~TextArg() { MemoryManager::Free(text_); }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;
  // A null conversion reads as "", so drawing never receives null.
  const char* get() const { return text_ ? text_ : ""; }

 private:
  char* text_;
};

// Unlike TextArg, this reads the argument as a string without converting or copying it. A null
// result is replaced by "".
const char* StringArg(RValue* a, int32_t n) {
  const char* s = KWGetString(a, n);
  return s ? s : "";
}

void F_SetFont(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { Font_SetCurrent(I(a, 0)); }
void F_SetHAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { Font_SetHAlign(I(a, 0)); }
void F_SetVAlign(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { Font_SetVAlign(I(a, 0)); }

void F_StringWidth(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // The plain forms pass -1 in the two slots where the _ext forms pass arguments 1 and 2.
  RValue_SetReal(r, Text_Width(StringArg(a, 0), -1, -1));
}
void F_StringHeight(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  RValue_SetReal(r, Text_Height(StringArg(a, 0), -1, -1));
}
void F_StringWidthExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const char* text = StringArg(a, 0);
  RValue_SetReal(r, Text_Width(text, I(a, 1), I(a, 2)));
}
void F_StringHeightExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const char* text = StringArg(a, 0);
  RValue_SetReal(r, Text_Height(text, I(a, 1), I(a, 2)));
}

void F_DrawText(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // The copy lives until the draw returns, then is freed.
  TextArg text(a, 2);
  Text_Draw(F(a, 0), F(a, 1), text.get(), -1, -1);
}
void F_DrawTextExt(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  TextArg text(a, 2);
  Text_Draw(F(a, 0), F(a, 1), text.get(), I(a, 3), I(a, 4));
}
void F_DrawTextTransformed(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  TextArg text(a, 2);
  Text_DrawTransformed(F(a, 0), F(a, 1), text.get(), -1, -1, F(a, 3), F(a, 4), F(a, 5));
}
void F_DrawTextExtTransformed(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  TextArg text(a, 2);
  Text_DrawTransformed(F(a, 0), F(a, 1), text.get(), I(a, 3), I(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
void F_DrawTextColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  TextArg text(a, 2);
  // Four colours and an alpha follow the text, passed straight through as unsigned words and a
  // float.
  Text_DrawColour(F(a, 0), F(a, 1), text.get(), -1, -1, C(a, 3), C(a, 4), C(a, 5), C(a, 6), F(a, 7));
}
void F_DrawTextExtColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  TextArg text(a, 2);
  Text_DrawColour(F(a, 0), F(a, 1), text.get(), I(a, 3), I(a, 4), C(a, 5), C(a, 6), C(a, 7), C(a, 8), F(a, 9));
}
void F_DrawTextTransformedColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  TextArg text(a, 2);
  Text_DrawTransformedColour(F(a, 0), F(a, 1), text.get(), -1, -1, F(a, 3), F(a, 4), F(a, 5), C(a, 6), C(a, 7),
                             C(a, 8), C(a, 9), F(a, 10));
}
void F_DrawTextExtTransformedColour(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  TextArg text(a, 2);
  Text_DrawTransformedColour(F(a, 0), F(a, 1), text.get(), I(a, 3), I(a, 4), F(a, 5), F(a, 6), F(a, 7), C(a, 8),
                             C(a, 9), C(a, 10), C(a, 11), F(a, 12));
}

}  // namespace

void Graphic_RegisterTextFunctions() {
  // Each colour/color spelling pair maps to the same handler.
  static const BuiltinSpec kText[] = {
      {"draw_set_font", F_SetFont, 1, 1},
      {"draw_set_halign", F_SetHAlign, 1, 1},
      {"draw_set_valign", F_SetVAlign, 1, 1},
      {"string_width", F_StringWidth, 1, 1},
      {"string_height", F_StringHeight, 1, 1},
      {"string_width_ext", F_StringWidthExt, 3, 1},
      {"string_height_ext", F_StringHeightExt, 3, 1},
      {"draw_text", F_DrawText, 3, 1},
      {"draw_text_ext", F_DrawTextExt, 5, 1},
      {"draw_text_transformed", F_DrawTextTransformed, 6, 1},
      {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8, 1},
      {"draw_text_colour", F_DrawTextColour, 8, 1},
      {"draw_text_color", F_DrawTextColour, 8, 1},
      {"draw_text_ext_colour", F_DrawTextExtColour, 10, 1},
      {"draw_text_ext_color", F_DrawTextExtColour, 10, 1},
      {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11, 1},
      {"draw_text_transformed_color", F_DrawTextTransformedColour, 11, 1},
      {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, 1},
      {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, 1},
  };
  Function_RegisterTable(kText);
}
