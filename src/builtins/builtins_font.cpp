// The resource family's font block: inspecting fonts, making them from
// sprites (the game builds its message font this way) or outline files, and
// the settings for fonts added at run time.
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"

namespace {

// Reads argument 0 as a font index and gives null when no font has that index. Each getter below
// turns null into its fallback: an empty name, size 0, false bold or italic, or -1 for first and
// last.
CFontMV* FontArg(RValue* a) {
  const int32_t index = KWGetInt32(a, 0);
  return Font_Exists(index) ? Font_Data(index) : nullptr;
}

// A null string argument becomes "", so the font calls below are never handed a null pointer.
const char* StringArg(RValue* a, int32_t n) {
  const char* s = KWGetString(a, n);
  return s ? s : "";
}

void F_FontExists(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, FontArg(a) ? 1.0 : 0.0); }

void F_FontName(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // The index goes straight to Font_Name, with no Font_Exists check like the one in FontArg, so
  // font_name and font_get_name get whatever Font_Name answers for an unknown index.
  Builtin_ReturnText(r, Font_Name(KWGetInt32(a, 0)));
}

void F_FontGetFontName(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CFontMV* f = FontArg(a);
  Builtin_ReturnText(r, f ? f->GetName() : "");
}

void F_FontGetSize(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CFontMV* f = FontArg(a);
  RValue_SetReal(r, f ? f->GetSize() : 0);
}
void F_FontGetBold(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CFontMV* f = FontArg(a);
  RValue_SetReal(r, f && f->GetBold() ? 1 : 0);
}
void F_FontGetItalic(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CFontMV* f = FontArg(a);
  RValue_SetReal(r, f && f->GetItalic() ? 1 : 0);
}
void F_FontGetFirst(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CFontMV* f = FontArg(a);
  // The fallback is -1 rather than 0, so a missing font can be told apart from a font whose first
  // or last character code is 0.
  RValue_SetReal(r, f ? f->GetFirst() : -1);
}
void F_FontGetLast(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const CFontMV* f = FontArg(a);
  RValue_SetReal(r, f ? f->GetLast() : -1);
}

void F_FontAdd(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const char* face = StringArg(a, 0);
  // Copies the current dynamic texture page size into g_FontAtlasSize just before Font_Add, so the
  // font made by this call uses the size in force at this moment.
  g_FontAtlasSize = g_RunnerVars.fontTexturePageSize;
  // Arguments are passed in order: face name, an int, two flags, then two more ints. The result is
  // whatever Font_Add returns.
  RValue_SetReal(r, Font_Add(face, KWGetInt32(a, 1), KWGetBool(a, 2), KWGetBool(a, 3), KWGetInt32(a, 4),
                             KWGetInt32(a, 5)));
}

void F_FontAddSprite(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t sprite = KWGetInt32(a, 0);
  // A missing sprite is reported as a non-fatal error and the call returns -1 without calling
  // Font_AddSprite.
  if (!Sprite_Exists(sprite)) {
    ReportError("Trying to create font from non-existing sprite.", false);
    RValue_SetReal(r, -1);
    return;
  }
  RValue_SetReal(r, Font_AddSprite(sprite, KWGetInt32(a, 1), KWGetBool(a, 2), KWGetInt32(a, 3)));
}

void F_FontAddSpriteExt(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t sprite = KWGetInt32(a, 0);
  if (!Sprite_Exists(sprite)) {
    ReportError("Trying to create font from non-existing sprite.", false);
    RValue_SetReal(r, -1);
    return;
  }
  // The ext form takes a string of characters at argument 1 where the plain form takes an int.
  const char* characters = StringArg(a, 1);
  RValue_SetReal(r, Font_AddSpriteExt(sprite, characters, KWGetBool(a, 2), KWGetInt32(a, 3)));
}

// The font may be missing (reported, the call goes on); the sprite may not.
template <bool kExt>
void F_FontReplaceSprite(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // Only the sprite check stops the call. A missing font is reported, and then the replace still
  // runs, so its own result decides between 1 and 0.
  const int32_t font = KWGetInt32(a, 0), sprite = KWGetInt32(a, 1);
  if (!Font_Exists(font)) ReportError("Trying to replace non-existing font.", false);
  if (!Sprite_Exists(sprite)) {
    ReportError("Trying to replace font from non-existing sprite.", false);
    RValue_SetReal(r, 0);
    return;
  }
  bool done;
  // kExt is fixed at compile time. The ext variant reads a character string at argument 2, and the
  // plain variant reads an int there; arguments 3 and 4 are the same for both.
  if (kExt)
    done = Font_ReplaceSpriteExt(font, sprite, StringArg(a, 2), KWGetBool(a, 3), KWGetInt32(a, 4));
  else
    done = Font_ReplaceSprite(font, sprite, KWGetInt32(a, 2), KWGetBool(a, 3), KWGetInt32(a, 4));
  RValue_SetReal(r, done ? 1 : 0);
}

void F_FontDelete(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t font = KWGetInt32(a, 0);
  // Deleting a font that does not exist is reported as a non-fatal error and returns 0 without
  // calling Font_Delete.
  if (!Font_Exists(font)) {
    ReportError("Trying to delete non-existing font.", false);
    RValue_SetReal(r, 0);
    return;
  }
  RValue_SetReal(r, Font_Delete(font) ? 1 : 0);
}

// Only stores the flag in g_FontAddAntialias; font_add_get_enable_aa reads it back as 0 or 1.
void F_FontAddEnableAA(RValue*, CInstance*, CInstance*, int32_t, RValue* a) { g_FontAddAntialias = KWGetBool(a, 0); }
void F_FontAddGetEnableAA(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, g_FontAddAntialias ? 1 : 0);
}
void F_FontSetDynamicTextureSize(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // Writes the runner variable that F_FontAdd copies into g_FontAtlasSize, so the new size applies
  // to fonts added after this call.
  g_RunnerVars.fontTexturePageSize = KWGetInt32(a, 0);
}
void F_FontGetDynamicTextureSize(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  RValue_SetReal(r, g_RunnerVars.fontTexturePageSize);
}

}  // namespace

void Resource_RegisterFontFunctions() {
  // font_name and font_get_name share one handler. The two replace entries are the same template,
  // differing only in kExt.
  static const BuiltinSpec kFont[] = {
      {"font_exists", F_FontExists, 1, 1},
      {"font_name", F_FontName, 1, 1},
      {"font_get_name", F_FontName, 1, 1},
      {"font_get_fontname", F_FontGetFontName, 1, 1},
      {"font_get_size", F_FontGetSize, 1, 1},
      {"font_get_bold", F_FontGetBold, 1, 1},
      {"font_get_italic", F_FontGetItalic, 1, 1},
      {"font_get_first", F_FontGetFirst, 1, 1},
      {"font_get_last", F_FontGetLast, 1, 1},
      {"font_add", F_FontAdd, 6, 1},
      {"font_add_sprite", F_FontAddSprite, 4, 1},
      {"font_add_sprite_ext", F_FontAddSpriteExt, 4, 1},
      {"font_replace_sprite", F_FontReplaceSprite<false>, 5, 1},
      {"font_replace_sprite_ext", F_FontReplaceSprite<true>, 5, 1},
      {"font_delete", F_FontDelete, 1, 1},
      {"font_add_enable_aa", F_FontAddEnableAA, 1, 1},
      {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0, 1},
      {"font_set_dynamic_texture_size", F_FontSetDynamicTextureSize, 1, 1},
      {"font_get_dynamic_texture_size", F_FontGetDynamicTextureSize, 0, 1},
  };
  Function_RegisterTable(kFont);
}
