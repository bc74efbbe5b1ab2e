// Messages, errors and the legacy message and menu settings of the
// "Interaction.." family. A dialog blocks the game, so a key or button held
// while it was open must not count as pressed afterwards: most of them end by
// clearing the input state.
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/text_lines.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "input/io.h"
#include "object/function_registry.h"
#include "object/object_support.h"

namespace {

// Any value as the dialog's text, with "#" as the line break.
char* DialogText(const RValue* v) {
  char* text = RValue_ToNewText(v);
  ConvertHashNewlines(text);
  return text;
}

void F_ShowMessage(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  Object_ShowMessage(text);
  IO_Clear();
  MemoryManager::Free(text);
}

void F_ShowQuestion(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  const bool yes = Object_ShowQuestion(text);
  MemoryManager::Free(text);
  IO_Clear();
  RValue_SetReal(result, yes ? 1 : 0);
}

void F_ShowError(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  const bool abort = KWGetBool(args, 1);
  ReportError(text, abort);
  MemoryManager::Free(text);
}

void F_ShowInfo(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  err_csol->Output("show_info(str) not supported\n");
  IO_Clear();
}

void F_LoadInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  err_csol->Output("load_info(str) not supported\n");
  RValue_SetReal(result, 0);
}

// Calls the engine never offered on this platform: each says so on the error
// console, reads none of its arguments and gives its fixed answer.
#define UNSUPPORTED(fn, line, clear, body)                              \
  void fn(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {   \
    err_csol->Output("%s", line);                                       \
    body;                                                               \
    if (clear) IO_Clear();                                              \
  }
UNSUPPORTED(F_GetDirectory, "get_directory(dname) not implemented.\n", true, RValue_SetString(result, ""))
UNSUPPORTED(F_GetDirectoryAlt, "get_directory_alt(capt,root) not implemented.\n", true, RValue_SetString(result, ""))
UNSUPPORTED(F_GetColor, "get_color(def) is not implemented\n", true, RValue_SetReal(result, 0))
UNSUPPORTED(F_ShowMenu, "show_menu(str,default) not implemented.\n", true, RValue_SetReal(result, 0))
UNSUPPORTED(F_ShowMenuPos, "show_menu_pos(X,Y,str,default) not implemented.\n", true, RValue_SetReal(result, 0))
UNSUPPORTED(F_ShowMessageExt, "show_message_ext(str,but1,but2,but3) not impleneted\n", true, RValue_SetReal(result, 1))
UNSUPPORTED(F_MessageBackground, "message_background(back) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageButton, "message_button(spr) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageAlpha, "message_alpha(alpha) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageTextFont, "message_text_font(name,size,color,style) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageButtonFont, "message_button_font(name,size,color,style) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageInputFont, "message_input_font(name,size,color,style) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageMouseColor, "message_mouse_color(col) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageInputColor, "message_input_color(col) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessagePosition, "message_position(x,y) not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageSize, "message_size(w,h)not impleneted\n", false, (void)result)
UNSUPPORTED(F_MessageCaption, "message_caption(show,str) not impleneted\n", false, (void)result)

}  // namespace

void Interaction_RegisterDialogFunctions() {
  static const BuiltinSpec kDialog[] = {
      {"show_message", F_ShowMessage, 1, 1},
      {"show_question", F_ShowQuestion, 1, 1},
      {"show_error", F_ShowError, 2, 1},
      {"show_info", F_ShowInfo, 0, 1},
      {"load_info", F_LoadInfo, 1, 1},
      {"get_directory", F_GetDirectory, 1, 1},
      {"get_directory_alt", F_GetDirectoryAlt, 2, 1},
      {"get_color", F_GetColor, 1, 1},
      {"show_menu", F_ShowMenu, 2, 1},
      {"show_menu_pos", F_ShowMenuPos, 4, 1},
      {"show_message_ext", F_ShowMessageExt, 4, 1},
      {"message_background", F_MessageBackground, 1, 1},
      {"message_button", F_MessageButton, 1, 1},
      {"message_alpha", F_MessageAlpha, 1, 1},
      {"message_text_font", F_MessageTextFont, 4, 1},
      {"message_button_font", F_MessageButtonFont, 4, 1},
      {"message_input_font", F_MessageInputFont, 4, 1},
      {"message_mouse_color", F_MessageMouseColor, 1, 1},
      {"message_input_color", F_MessageInputColor, 1, 1},
      {"message_position", F_MessagePosition, 2, 1},
      {"message_size", F_MessageSize, 2, 1},
      {"message_caption", F_MessageCaption, 2, 1},
  };
  Function_RegisterTable(kDialog);
}
