// Messages, errors and the legacy message and menu settings of the
// "Interaction.." family. A dialog blocks the game, so a key or button held
// while it was open must not count as pressed afterwards: most of them end by
// clearing the input state.
#include <cstdlib>
#include <string>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "builtins/input_query.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/text_lines.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "files/loadsave.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/constants.h"
#include "object/function_registry.h"
#include "object/object_support.h"

namespace {

// Any value as the dialog's text, with "#" as the line break.
char* DialogText(const RValue* v) {
  // The text is newly allocated, and every caller frees it with MemoryManager::Free once the
  // dialog has it.
  char* text = RValue_ToNewText(v);
  // Converted in place, so the caller's value is not changed.
  ConvertHashNewlines(text);
  return text;
}

// Blocks until dismissed. IO_Clear runs afterward so a key held during the dialog does not read as
// pressed.
void F_ShowMessage(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  Object_ShowMessage(text);
  IO_Clear();
  MemoryManager::Free(text);
}

// Gives 1 for yes and 0 otherwise. The text is freed before clearing input, after the blocking
// call returns.
void F_ShowQuestion(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  const bool yes = Object_ShowQuestion(text);
  MemoryManager::Free(text);
  IO_Clear();
  RValue_SetReal(result, yes ? 1 : 0);
}

// The second argument decides whether the error aborts. This call does not clear input.
void F_ShowError(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  const bool abort = KWGetBool(args, 1);
  ReportError(text, abort);
  MemoryManager::Free(text);
}

// Reads no argument despite the message text, and still clears input.
void F_ShowInfo(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  err_csol->Output("show_info(str) not supported\n");
  IO_Clear();
}

// Returns 0 without clearing input.
void F_LoadInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  err_csol->Output("load_info(str) not supported\n");
  RValue_SetReal(result, 0);
}

// Uses the hook's caption only when the hook exists and returns non-null. Otherwise it falls back
// to the runner's display name.
const char* Caption() {
  const char* c = g_BuiltinWorldHooks.dialogCaption ? g_BuiltinWorldHooks.dialogCaption() : nullptr;
  return c ? c : g_RunnerVars.displayName;
}

// ---- splash screens ----
// The settings are kept for a splash that shows something; the splash
// operations themselves show nothing here and always succeed.
struct SplashSettings {
  // Defaults: a 640 by 480 window, colour 0, and scale -1.
  std::string caption;
  bool fullscreen = false, border = true, adapt = true, top = true, main = true, cursor = true;
  bool interrupt = true, stopKey = true, stopMouse = true;
  int32_t width = 640, height = 480;
  int32_t colour = 0;
  double scale = -1;
};
// One settings record for the whole runner, written by the splash_* setters and the show_* forms
// below.
SplashSettings g_Splash;

void F_SplashSetCaption(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = KWGetString(args, 0);
  g_Splash.caption = text ? text : "";
}
// One instantiation per flag through a pointer to member, so each splash_set_* flag call writes
// only its own field.
template <bool SplashSettings::*Field>
void F_SplashSetFlag(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // A non-zero argument sets the flag.
  g_Splash.*Field = KWGetBool(args, 0);
}
void F_SplashSetSize(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  g_Splash.width = KWGetInt32(args, 0);
  g_Splash.height = KWGetInt32(args, 1);
}
void F_SplashSetColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_Splash.colour = KWGetInt32(args, 0); }
void F_SplashSetScale(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_Splash.scale = KWGetReal(args, 0); }

// A failed show reports a non-aborting error. Input is cleared either way.
void ShowVideo() {
  if (!Splash_ShowVideo()) ReportError("Video file not found (or name too long).", false);
  IO_Clear();
}
void ShowImage() {
  if (!Splash_ShowImage()) ReportError("Image file not found.", false);
  IO_Clear();
}
void ShowText() {
  if (!Splash_ShowText()) ReportError("Text file not found.", false);
  IO_Clear();
}
void F_SplashShowVideo(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ShowVideo(); }
void F_SplashShowImage(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ShowImage(); }
void F_SplashShowText(RValue*, CInstance*, CInstance*, int32_t, RValue*) { ShowText(); }
// The second argument picks fullscreen, and the main-window flag is set to its opposite. The first
// argument is not read here.
void SetShowWindow(RValue* args) {
  g_Splash.fullscreen = KWGetBool(args, 1);
  g_Splash.main = !g_Splash.fullscreen;
}
void F_ShowVideo(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  SetShowWindow(args);
  ShowVideo();
}
void F_ShowImage(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  SetShowWindow(args);
  ShowImage();
}
void F_ShowText(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  SetShowWindow(args);
  // show_text takes its third argument as the background colour.
  g_Splash.colour = KWGetInt32(args, 2);
  ShowText();
}

// ---- asynchronous messages and questions ----

void F_ShowMessageAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  // Returns the value from InputQuery at once instead of blocking. Input is still cleared.
  RValue_SetReal(result, InputQuery_ShowMessageAsync(Caption(), text));
  MemoryManager::Free(text);
  IO_Clear();
}
void F_ShowQuestionAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* text = DialogText(&args[0]);
  RValue_SetReal(result, InputQuery_ShowQuestionAsync(Caption(), text));
  MemoryManager::Free(text);
  IO_Clear();
}

// ---- text input ----
// Only the default text takes "#" as a line break; the prompt is shown as
// it is passed.

bool AskString(RValue* args, std::string* answer) {
  // The prompt is used as given, and a null prompt becomes empty.
  const char* prompt = KWGetString(args, 0);
  char* fallback = DialogText(&args[1]);
  // Returns whether an answer was given. Input is cleared whether or not it was.
  const bool ok = InputQuery_GetString(Caption(), prompt ? prompt : "", fallback, answer);
  MemoryManager::Free(fallback);
  IO_Clear();
  return ok;
}
void F_GetString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string answer;
  // A failed or cancelled query gives the empty string.
  RValue_SetString(result, AskString(args, &answer) ? answer.c_str() : "");
}
void F_GetInteger(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  std::string answer;
  // atof reads a leading number, so "12abc" gives 12 and text with no number gives 0. When
  // AskString fails, result is left as the caller set it.
  if (AskString(args, &answer)) RValue_SetReal(result, std::atof(answer.c_str()));
}
// Unlike the blocking form, this does not clear input. get_integer_async is registered to this
// same function.
void F_GetStringAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* prompt = KWGetString(args, 0);
  char* fallback = DialogText(&args[1]);
  RValue_SetReal(result, InputQuery_GetStringAsync(Caption(), prompt ? prompt : "", fallback));
  MemoryManager::Free(fallback);
}
void F_GetLoginAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* user = KWGetString(args, 0);
  // Copied into a string owned here before the second argument is fetched, so the text passed on
  // depends only on this copy.
  const std::string kept = user ? user : "";
  const char* password = KWGetString(args, 1);
  RValue_SetReal(result, InputQuery_LoginAsync(kept.c_str(), password ? password : ""));
}

// ---- file names ----

// The plain forms pass the filter and the default name; the _ext forms add
// the starting folder and the title.
template <bool kSave, bool kExt>
void F_GetFileName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Entries the plain forms do not fill stay null. Only the _ext forms pass a folder and a title.
  const char* given[4] = {};
  std::string kept[4];
  for (int32_t n = 0; n < (kExt ? 4 : 2); ++n) {
    const char* text = KWGetString(args, n);
    // Each text is copied into a string that lives until the dialog returns, with null read as
    // empty.
    kept[n] = text ? text : "";
    given[n] = kept[n].c_str();
  }
  const std::string chosen = kSave ? IO_GetSaveFileName(given[0], given[1], given[2], given[3])
                                   : IO_GetOpenFileName(given[0], given[1], given[2], given[3]);
  // The chosen file is added as a write path for a save and a read path for an open. An empty
  // result adds nothing.
  if (!chosen.empty()) LoadSave_AddPermittedPath(kSave ? kPermittedWrite : kPermittedRead, chosen.c_str(), false);
  RValue_SetString(result, chosen.c_str());
  IO_Clear();
}

// Calls the engine never offered on this platform: each says so on the error
// console, reads none of its arguments and gives its fixed answer.
#define UNSUPPORTED(fn, line, clear, body)                              \
  void fn(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {   \
    err_csol->Output("%s", line);                                       \
    body;                                                               \
    if (clear) IO_Clear();                                              \
  }
// The third argument chooses whether input is cleared. Only the get_* and show_* forms clear it,
// not the message_* settings.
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

// show_message_ext answers 1, and the other unsupported calls answer 0 or an empty string.
void Interaction_RegisterDialogFunctions() {
  static const BuiltinSpec kDialog[] = {
      {"splash_set_caption", F_SplashSetCaption, 1, 1},
      {"splash_set_fullscreen", F_SplashSetFlag<&SplashSettings::fullscreen>, 1, 1},
      {"splash_set_border", F_SplashSetFlag<&SplashSettings::border>, 1, 1},
      {"splash_set_adapt", F_SplashSetFlag<&SplashSettings::adapt>, 1, 1},
      {"splash_set_top", F_SplashSetFlag<&SplashSettings::top>, 1, 1},
      {"splash_set_main", F_SplashSetFlag<&SplashSettings::main>, 1, 1},
      {"splash_set_cursor", F_SplashSetFlag<&SplashSettings::cursor>, 1, 1},
      {"splash_set_interrupt", F_SplashSetFlag<&SplashSettings::interrupt>, 1, 1},
      {"splash_set_stop_key", F_SplashSetFlag<&SplashSettings::stopKey>, 1, 1},
      {"splash_set_stop_mouse", F_SplashSetFlag<&SplashSettings::stopMouse>, 1, 1},
      {"splash_set_size", F_SplashSetSize, 2, 1},
      {"splash_set_color", F_SplashSetColour, 1, 1},
      {"splash_set_scale", F_SplashSetScale, 1, 1},
      {"splash_show_video", F_SplashShowVideo, 2, 1},
      {"splash_show_image", F_SplashShowImage, 2, 1},
      {"splash_show_text", F_SplashShowText, 2, 1},
      {"show_video", F_ShowVideo, 3, 1},
      {"show_image", F_ShowImage, 3, 1},
      {"show_text", F_ShowText, 4, 1},
      {"show_message", F_ShowMessage, 1, 1},
      {"show_question", F_ShowQuestion, 1, 1},
      {"show_message_async", F_ShowMessageAsync, 1, 1},
      {"show_question_async", F_ShowQuestionAsync, 1, 1},
      {"show_error", F_ShowError, 2, 1},
      {"show_info", F_ShowInfo, 0, 1},
      {"load_info", F_LoadInfo, 1, 1},
      {"get_string", F_GetString, 2, 1},
      {"get_integer", F_GetInteger, 2, 1},
      {"get_string_async", F_GetStringAsync, 2, 1},
      {"get_integer_async", F_GetStringAsync, 2, 1},
      {"get_login_async", F_GetLoginAsync, 2, 1},
      {"get_open_filename", F_GetFileName<false, false>, 2, 1},
      {"get_save_filename", F_GetFileName<true, false>, 2, 1},
      {"get_open_filename_ext", F_GetFileName<false, true>, 4, 1},
      {"get_save_filename_ext", F_GetFileName<true, true>, 4, 1},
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
  // The declared argument counts cover every argument each function reads. The splash show calls
  // declare 2 but read none.
  Function_RegisterTable(kDialog);
}
