// The global variables of the runner: script arguments, game state and
// captions, input, clock and calendar, the event being run, errors.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/timer.h"
#include "core/utf8.h"
#include "input/io.h"
#include "object/builtin_variable.h"
#include "object/builtin_variables.h"
#include "object/builtin_variables_internal.h"
#include "object/instance.h"
#include "object/scripts.h"
#include "object/world_iface.h"

// Shared runner state: the getters below read its fields and the setters write them, so a script's
// write shows up in the next read of the same builtin.
RunnerVariables g_RunnerVars;
// Optional hooks. Every use in these files tests the hook for null first and falls back to a fixed
// value or a failure, so any of them may be left unset.
BuiltinVariableHooks g_BuiltinVariableHooks;

// Both registrars are called from Registrar_GlobalVariables between its tables, so their variables
// are registered in that position in the overall order.
void Registrar_RoomIndexVariables();
void Registrar_RoomFieldVariables();

namespace {

// ---- arguments of the running script ----

// Writes reach only arguments the running script was given: the list
// belongs to the caller and has no room beyond them.
RValue* ArgumentCell(int32_t n) {
  // The bounds are checked against the caller's count before the array is touched. With a count of
  // 2, n = 0 and n = 1 give a cell, while n = 2 or n = -1 give null. A null values pointer also
  // gives null, whatever the count.
  if (n < 0 || n >= CurrentArguments.count || !CurrentArguments.values) return nullptr;
  return &CurrentArguments.values[n];
}

// Yields 1 or 0 from the stored flag. It has no setter, so scripts can only read it.
bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out) {
  return BV_Out(out, g_RunnerVars.argumentRelative ? 1.0 : 0.0);
}

// Here arrayIndex picks which argument is read, so argument[2] reads the third argument. A missing
// argument raises a script error and returns false. Otherwise the old content of out is released
// before the copy, so nothing it held is leaked.
bool GV_Argument(CInstance*, int32_t arrayIndex, RValue* out) {
  RValue* cell = ArgumentCell(arrayIndex);
  if (!cell) {
    KWError("illegal access of argument, argument is not provided to script");
    return false;
  }
  RValue_Release(out);
  RValue_Copy(out, cell);
  return true;
}
bool SV_Argument(CInstance*, int32_t arrayIndex, const RValue* value) {
  // An index outside 0..15 falls back to argument 0. For example, argument[20] = v writes
  // argument0 if the script was given one. The whole cell is replaced, because ARRAY_INDEX_NONE is
  // passed rather than an element index.
  int32_t n = (arrayIndex >= 0 && arrayIndex < 16) ? arrayIndex : 0;
  RValue* cell = ArgumentCell(n);
  if (!cell) return false;
  Array_SetElement(cell, value, ARRAY_INDEX_NONE);
  return true;
}

// Unlike GV_Argument, a missing argument is not an error. Out is only released, which is the same
// value GV_Undefined yields, and the read still succeeds.
bool GetArgumentN(int32_t n, int32_t arrayIndex, RValue* out) {
  RValue* cell = ArgumentCell(n);
  if (!cell) {
    RValue_Release(out);
    return true;
  }
  Array_GetElement(out, cell, arrayIndex);
  return true;
}
// A missing argument makes the write fail without an error message. Otherwise arrayIndex is passed
// on, so argument0[3] = v writes element 3 of the array held in argument 0.
bool SetArgumentN(int32_t n, int32_t arrayIndex, const RValue* value) {
  RValue* cell = ArgumentCell(n);
  if (!cell) return false;
  Array_SetElement(cell, value, arrayIndex);
  return true;
}

// Expands to a getter and setter pair for one fixed argument slot. The 16 expansions below match
// the 0..15 range that SV_Argument accepts.
#define BV_ARGUMENT(n)                                                                                       \
  bool GV_Argument##n(CInstance*, int32_t i, RValue* out) { return GetArgumentN(n, i, out); }               \
  bool SV_Argument##n(CInstance*, int32_t i, const RValue* value) { return SetArgumentN(n, i, value); }
BV_ARGUMENT(0)
BV_ARGUMENT(1)
BV_ARGUMENT(2)
BV_ARGUMENT(3)
BV_ARGUMENT(4)
BV_ARGUMENT(5)
BV_ARGUMENT(6)
BV_ARGUMENT(7)
BV_ARGUMENT(8)
BV_ARGUMENT(9)
BV_ARGUMENT(10)
BV_ARGUMENT(11)
BV_ARGUMENT(12)
BV_ARGUMENT(13)
BV_ARGUMENT(14)
BV_ARGUMENT(15)

bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) {
  // Reports the count of the argument list currently being run, not how many of the slots below
  // hold values.
  return BV_OutFreed(out, double(CurrentArguments.count));
}

// ---- constants of the runner ----

bool GV_DebugMode(CInstance*, int32_t, RValue* out) {
  // Only the lowest bit of headerFirstWord matters: bit set gives 0 and bit clear gives 1. For
  // example, a word of 5 gives 0 and a word of 4 gives 1.
  return BV_OutFreed(out, (g_RunnerVars.headerFirstWord & 1u) ? 0.0 : 1.0);
}
// Out is released before its fields are overwritten, so any string or array it held is given up
// first. Flags are cleared so that no attribute of the old value remains.
bool PointerOut(RValue* out, intptr_t p) {
  RValue_Release(out);
  out->ptr = reinterpret_cast<void*>(p);
  out->kind = VALUE_PTR;
  out->flags = 0;
  return true;
}
// The two constants differ only in the raw pointer stored: -1 for pointer_invalid and 0 for
// pointer_null.
bool GV_PointerInvalid(CInstance*, int32_t, RValue* out) { return PointerOut(out, -1); }
bool GV_PointerNull(CInstance*, int32_t, RValue* out) { return PointerOut(out, 0); }
// A released value is what scripts see as undefined. GetArgumentN uses the same step for a missing
// argument.
bool GV_Undefined(CInstance*, int32_t, RValue* out) {
  RValue_Release(out);
  return true;
}

// ---- game state ----

bool GV_TransitionKind(CInstance*, int32_t, RValue* out) {
  return BV_Out(out, double(g_RunnerVars.transitionKind));
}
bool SV_TransitionKind(CInstance*, int32_t, const RValue* value) {
  // The value is stored, a console message is printed, and then the value is reset to 0. As a
  // result, transition_kind reads 0 after any write.
  g_RunnerVars.transitionKind = BV_Int(value);
  (*err_csol).Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  g_RunnerVars.transitionKind = 0;
  return true;
}
// transition_steps always reads 0. Writes are accepted and discarded.
bool GV_TransitionSteps(CInstance*, int32_t, RValue* out) { return BV_Out(out, 0.0); }
bool SV_TransitionSteps(CInstance*, int32_t, const RValue*) { return true; }

// Score is kept as an integer, so a write of 2.7 is stored through BV_Int and does not read back
// as 2.7.
bool GV_Score(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.score)); }
bool SV_Score(CInstance*, int32_t, const RValue* value) {
  g_RunnerVars.score = BV_Int(value);
  return true;
}

// Event type and event numbers passed to PerformEventAll when lives or health run out.
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;

}  // namespace

// The event fires only when lives cross from above 0 to 0 or below. For example, 1→0 fires, 0→-1
// does not, and 3→-2 fires once. The new value is stored before the event runs, so handlers read
// the new count.
void Runner_SetLives(int32_t lives) {
  const int32_t before = g_RunnerVars.lives;
  g_RunnerVars.lives = lives;
  if (before > 0 && lives <= 0) g_InstanceWorld->PerformEventAll(kEventOther, kEventNoMoreLives);
}

// Same crossing rule as lives, using doubles. For example, 0.5→0 fires, while 0→0 and -1→-3 do
// not.
void Runner_SetHealth(double health) {
  const double before = g_RunnerVars.health;
  g_RunnerVars.health = health;
  if (before > 0 && health <= 0) g_InstanceWorld->PerformEventAll(kEventOther, kEventNoMoreHealth);
}

namespace {

bool GV_Lives(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.lives)); }
bool SV_Lives(CInstance*, int32_t, const RValue* value) {
  // Going through Runner_SetLives means a script write to lives can fire the event for all
  // instances.
  Runner_SetLives(BV_Int(value));
  return true;
}

bool GV_Health(CInstance*, int32_t, RValue* out) { return BV_Out(out, g_RunnerVars.health); }
bool SV_Health(CInstance*, int32_t, const RValue* value) {
  Runner_SetHealth(BV_Real(value));
  return true;
}

// A null text becomes an empty string, so directories that were never set read as "" rather than
// failing.
bool StringOut(RValue* out, const char* text) {
  RValue_SetString(out, text ? text : "");
  return true;
}
bool GV_GameId(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.gameId)); }
// game_guid always reads as an empty string.
bool GV_GameGuid(CInstance*, int32_t, RValue* out) { return StringOut(out, ""); }
bool GV_GameDisplayName(CInstance*, int32_t, RValue* out) { return StringOut(out, g_RunnerVars.displayName); }
bool GV_GameProjectName(CInstance*, int32_t, RValue* out) { return StringOut(out, g_RunnerVars.projectName); }
bool GV_GameSaveId(CInstance*, int32_t, RValue* out) { return StringOut(out, g_RunnerVars.savePrePend); }
bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out) { return StringOut(out, g_RunnerVars.workingDirectory); }
bool GV_TempDirectory(CInstance*, int32_t, RValue* out) { return StringOut(out, g_RunnerVars.tempDirectory); }
bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out) { return StringOut(out, g_RunnerVars.programDirectory); }

bool GV_InstanceCount(CInstance*, int32_t, RValue* out) {
  // With no active room list the count is 0.
  InstanceList* list = g_InstanceWorld->RoomActiveList();
  return BV_Out(out, list ? double(list->count) : 0.0);
}

// ---- input ----

int32_t MouseRoom(bool y) {
  // The flag picks the Y or X hook. An unset hook yields 0, and the hook is always called with 0.
  auto hook = y ? g_BuiltinVariableHooks.mouseRoomY : g_BuiltinVariableHooks.mouseRoomX;
  return hook ? hook(0) : 0;
}
bool GV_MouseX(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(MouseRoom(false))); }
bool GV_MouseY(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(MouseRoom(true))); }
// Mouse button reads and writes always pass 0 as the last argument, and the last-button pair does
// the same.
bool GV_MouseButton(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(IO_GetMouseButton(0))); }
bool SV_MouseButton(CInstance*, int32_t, const RValue* value) {
  IO_SetMouseButton(BV_Int(value), 0);
  return true;
}
bool GV_MouseLastbutton(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(IO_GetMouseLastButton(0))); }
bool SV_MouseLastbutton(CInstance*, int32_t, const RValue* value) {
  IO_SetMouseLastButton(BV_Int(value), 0);
  return true;
}
bool GV_KeyboardKey(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(IO_GetCurrentKey())); }
bool SV_KeyboardKey(CInstance*, int32_t, const RValue* value) {
  // The script value is narrowed through BV_Int and then cast to unsigned, so a negative write is
  // stored as a large unsigned key.
  IO_SetCurrentKey(uint32_t(BV_Int(value)));
  return true;
}
bool GV_KeyboardLastkey(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(IO_GetLastKey())); }
bool SV_KeyboardLastkey(CInstance*, int32_t, const RValue* value) {
  IO_SetLastKey(uint32_t(BV_Int(value)));
  return true;
}
bool GV_KeyboardLastchar(CInstance*, int32_t, RValue* out) {
  // The last character is encoded as UTF-8 into the small buffer and terminated where the encoder
  // stopped, giving a one-character string.
  char text[4] = {};
  char* p = text;
  Utf8Encode(&p, IO_GetLastChar());
  *p = '\0';
  return StringOut(out, text);
}
bool SV_KeyboardLastchar(CInstance*, int32_t, const RValue* value) {
  // Only the first byte of the string is kept, so writing "abc" stores 'a'. A value with no string
  // leaves the last character as it was.
  if (const char* text = RValue_GetString(value)) IO_SetLastChar(uint8_t(text[0]));
  return true;
}
bool GV_KeyboardString(CInstance*, int32_t, RValue* out) { return StringOut(out, IO_GetKeyboardString()); }
bool SV_KeyboardString(CInstance*, int32_t, const RValue* value) {
  IO_SetKeyboardString(RValue_GetString(value));
  return true;
}

bool GV_CursorSprite(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.cursorSprite)); }
// The sprite is stored as an integer and is not checked here.
bool SV_CursorSprite(CInstance*, int32_t, const RValue* value) {
  g_RunnerVars.cursorSprite = BV_Int(value);
  return true;
}

// ---- captions ----

bool GV_ShowScore(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.showScore)); }
bool SV_ShowScore(CInstance*, int32_t, const RValue* value) {
  // Only show_score also records that a choice was made. The lives and health setters leave no
  // such mark.
  g_RunnerVars.showScore = BV_Flag(value);
  g_RunnerVars.scoreDisplayChosen = 1;
  return true;
}
bool GV_ShowLives(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.showLives)); }
bool SV_ShowLives(CInstance*, int32_t, const RValue* value) {
  g_RunnerVars.showLives = BV_Flag(value);
  return true;
}
bool GV_ShowHealth(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.showHealth)); }
bool SV_ShowHealth(CInstance*, int32_t, const RValue* value) {
  g_RunnerVars.showHealth = BV_Flag(value);
  return true;
}

// A caption that was never set reads as an empty string. Otherwise out is built from the kept
// string record.
bool CaptionOut(RValue* out, RefString* caption) {
  if (caption) RValue_SetFromStringRecord(out, caption);
  else RValue_SetString(out, "");
  return true;
}
// A caption keeps a reference to the string it is given; other kinds are
// not a caption and leave it as it was.
bool CaptionSet(RefString** caption, const RValue* value) {
  if (RValue_Kind(value) != VALUE_STRING || !value->pRefString) return false;
  RefString* kept = value->pRefString;
  // The new string's count is raised before the old one is released. This way, assigning a caption
  // its own current string cannot free it in between.
  ++kept->refCount;
  RefString_ReleaseChecked(*caption);
  *caption = kept;
  return true;
}
bool GV_CaptionScore(CInstance*, int32_t, RValue* out) { return CaptionOut(out, g_RunnerVars.captionScore); }
// Each setter returns CaptionSet's result, so writing a number to a caption fails and leaves the
// old caption in place.
bool SV_CaptionScore(CInstance*, int32_t, const RValue* v) { return CaptionSet(&g_RunnerVars.captionScore, v); }
bool GV_CaptionLives(CInstance*, int32_t, RValue* out) { return CaptionOut(out, g_RunnerVars.captionLives); }
bool SV_CaptionLives(CInstance*, int32_t, const RValue* v) { return CaptionSet(&g_RunnerVars.captionLives, v); }
bool GV_CaptionHealth(CInstance*, int32_t, RValue* out) { return CaptionOut(out, g_RunnerVars.captionHealth); }
bool SV_CaptionHealth(CInstance*, int32_t, const RValue* v) { return CaptionSet(&g_RunnerVars.captionHealth, v); }

// ---- clock and calendar ----

bool GV_Fps(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.fps)); }
// fps reads as an integer value, while fps_real keeps its fractional part.
bool GV_FpsReal(CInstance*, int32_t, RValue* out) { return BV_Out(out, g_RunnerVars.fpsReal); }
bool GV_CurrentTime(CInstance*, int32_t, RValue* out) {
  // Integer division turns microseconds into whole milliseconds. For example, 1234567 µs reads as
  // 1234.
  return BV_Out(out, double(Timer_GetMicroseconds() / 1000));
}

struct tm DateNow() {
  // The hook, when set, fills the time instead of the system clock. If localtime returns null,
  // every field stays zero. Each date getter calls this separately, so reading several fields
  // samples the clock several times.
  struct tm t {};
  if (g_BuiltinVariableHooks.dateNow) {
    g_BuiltinVariableHooks.dateNow(&t);
  } else {
    std::time_t now = std::time(nullptr);
    if (const struct tm* local = std::localtime(&now)) t = *local;
  }
  return t;
}
// The C fields are offset for scripts: tm_year counts from 1900 and tm_mon starts at 0, so January
// (tm_mon 0) reads as 1. Day, weekday, hour, minute and second pass through unchanged, and weekday
// 0 is Sunday.
bool GV_CurrentYear(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(DateNow().tm_year + 1900)); }
bool GV_CurrentMonth(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(DateNow().tm_mon + 1)); }
bool GV_CurrentDay(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(DateNow().tm_mday)); }
bool GV_CurrentWeekday(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(DateNow().tm_wday)); }
bool GV_CurrentHour(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(DateNow().tm_hour)); }
bool GV_CurrentMinute(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(DateNow().tm_min)); }
bool GV_CurrentSecond(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(DateNow().tm_sec)); }

// ---- the event being run, errors, surfaces ----

bool GV_EventType(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.eventType)); }
bool GV_EventNumber(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.eventNumber)); }
bool GV_EventObject(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.eventObject)); }
bool GV_EventAction(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(g_RunnerVars.eventAction)); }
// secure_mode always reads 0.
bool GV_SecureMode(CInstance*, int32_t, RValue* out) { return BV_Out(out, 0.0); }

bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out) {
  return BV_Out(out, g_ErrorState.errorOccurred ? 1.0 : 0.0);
}
bool SV_ErrorOccurred(CInstance*, int32_t, const RValue* value) {
  // Writes are thresholded at 0.5, so 0.4 clears the flag and 0.5 sets it.
  g_ErrorState.errorOccurred = BV_Real(value) >= 0.5;
  return true;
}
// The last error reuses the caption helpers: unset reads as "", and a non-string write fails and
// keeps the old text.
bool GV_ErrorLast(CInstance*, int32_t, RValue* out) { return CaptionOut(out, g_ErrorState.lastError); }
bool SV_ErrorLast(CInstance*, int32_t, const RValue* value) { return CaptionSet(&g_ErrorState.lastError, value); }

bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out) {
  return BV_Out(out, double(g_RunnerVars.applicationSurface));
}
bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* out) {
  return BV_Out(out, double(g_RunnerVars.fontTexturePageSize));
}
bool SV_FontTexturePageSize(CInstance*, int32_t, const RValue* value) {
  // Converted with RValue_ToInt32 rather than BV_Int.
  g_RunnerVars.fontTexturePageSize = RValue_ToInt32(const_cast<RValue*>(value));
  return true;
}

// One registration entry. A null setter marks the variable as read-only.
struct Row {
  const char* name;
  BuiltinGetter get;
  BuiltinSetter set;
};

void RegisterRows(const Row* rows, size_t count) {
  // The last argument tells the registry whether the variable can be written: 1 when a setter is
  // given, 0 otherwise.
  for (size_t i = 0; i < count; ++i) BuiltinVariable_Register(rows[i].name, rows[i].get, rows[i].set, rows[i].set ? 1 : 0);
}

}  // namespace

bool GV_InstanceId(CInstance*, int32_t arrayIndex, RValue* out) {
  // The active list is walked from its head, arrayIndex steps along. With three instances,
  // instance_id[2] is the third instance's id. A negative index, an index past the count, or a
  // list shorter than its count all read -4.
  InstanceList* list = g_InstanceWorld->RoomActiveList();
  if (!list || arrayIndex < 0 || arrayIndex >= list->count) return BV_Out(out, -4.0);
  CInstance* i = list->head;
  for (int32_t k = 0; i && k < arrayIndex; ++k) i = i->next;
  return BV_Out(out, i ? double(i->id) : -4.0);
}

void Variable_InitWorkingDirectory(const char* gameFilePath) {
  // Only the first call sets the directory, and later calls keep it. The directory is everything
  // up to and including the last '/', or the last '\\' when there is no '/'. For example,
  // "games/a/b.win" gives "games/a/". A path with no separator, or a null path, gives "".
  if (g_RunnerVars.workingDirectory) return;
  const char* path = gameFilePath ? gameFilePath : "";
  const char* cut = std::strrchr(path, '/');
  if (!cut) cut = std::strrchr(path, '\\');
  size_t length = cut ? size_t(cut - path) + 1 : 0;
  // The copy is allocated with MEM_ALLOC and kept in g_RunnerVars for the rest of the run.
  auto* text = static_cast<char*>(MEM_ALLOC(length + 1));
  std::memcpy(text, path, length);
  text[length] = '\0';
  g_RunnerVars.workingDirectory = text;
  // The directory is printed to the debug console between two lines of 73 '#' characters.
  char rule[74];
  std::memset(rule, '#', 73);
  rule[73] = '\0';
  (*dbg_csol).Output("%s\n", rule);
  (*dbg_csol).Output("####!!!!$$$$$$ pwd - %s\n", text);
  (*dbg_csol).Output("%s\n", rule);
}

void Registrar_GlobalVariables() {
  // Tables are registered in a fixed order: first, the room index variables, game, the room field
  // variables, rest, and finally the OS variables.
  const Row first[] = {
      {"argument_relative", GV_ArgumentRelative, nullptr},
      {"argument", GV_Argument, SV_Argument},
      {"argument0", GV_Argument0, SV_Argument0},
      {"argument1", GV_Argument1, SV_Argument1},
      {"argument2", GV_Argument2, SV_Argument2},
      {"argument3", GV_Argument3, SV_Argument3},
      {"argument4", GV_Argument4, SV_Argument4},
      {"argument5", GV_Argument5, SV_Argument5},
      {"argument6", GV_Argument6, SV_Argument6},
      {"argument7", GV_Argument7, SV_Argument7},
      {"argument8", GV_Argument8, SV_Argument8},
      {"argument9", GV_Argument9, SV_Argument9},
      {"argument10", GV_Argument10, SV_Argument10},
      {"argument11", GV_Argument11, SV_Argument11},
      {"argument12", GV_Argument12, SV_Argument12},
      {"argument13", GV_Argument13, SV_Argument13},
      {"argument14", GV_Argument14, SV_Argument14},
      {"argument15", GV_Argument15, SV_Argument15},
      {"argument_count", GV_ArgumentCount, nullptr},
      {"debug_mode", GV_DebugMode, nullptr},
      {"pointer_invalid", GV_PointerInvalid, nullptr},
      {"pointer_null", GV_PointerNull, nullptr},
      {"undefined", GV_Undefined, nullptr},
  };
  // The element count comes from the array size, so adding a row needs no other edit.
  RegisterRows(first, sizeof first / sizeof first[0]);
  Registrar_RoomIndexVariables();
  const Row game[] = {
      {"transition_kind", GV_TransitionKind, SV_TransitionKind},
      {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
      {"score", GV_Score, SV_Score},
      {"lives", GV_Lives, SV_Lives},
      {"health", GV_Health, SV_Health},
      {"game_id", GV_GameId, nullptr},
      {"game_guid", GV_GameGuid, nullptr},
      {"game_display_name", GV_GameDisplayName, nullptr},
      {"game_project_name", GV_GameProjectName, nullptr},
      {"game_save_id", GV_GameSaveId, nullptr},
      {"working_directory", GV_WorkingDirectory, nullptr},
      {"temp_directory", GV_TempDirectory, nullptr},
      {"program_directory", GV_ProgramDirectory, nullptr},
      {"instance_count", GV_InstanceCount, nullptr},
      {"instance_id", GV_InstanceId, nullptr},
  };
  RegisterRows(game, sizeof game / sizeof game[0]);
  Registrar_RoomFieldVariables();
  const Row rest[] = {
      {"mouse_x", GV_MouseX, nullptr},
      {"mouse_y", GV_MouseY, nullptr},
      {"mouse_button", GV_MouseButton, SV_MouseButton},
      {"mouse_lastbutton", GV_MouseLastbutton, SV_MouseLastbutton},
      {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
      {"keyboard_lastkey", GV_KeyboardLastkey, SV_KeyboardLastkey},
      {"keyboard_lastchar", GV_KeyboardLastchar, SV_KeyboardLastchar},
      {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
      {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
      {"show_score", GV_ShowScore, SV_ShowScore},
      {"show_lives", GV_ShowLives, SV_ShowLives},
      {"show_health", GV_ShowHealth, SV_ShowHealth},
      {"caption_score", GV_CaptionScore, SV_CaptionScore},
      {"caption_lives", GV_CaptionLives, SV_CaptionLives},
      {"caption_health", GV_CaptionHealth, SV_CaptionHealth},
      {"fps", GV_Fps, nullptr},
      {"fps_real", GV_FpsReal, nullptr},
      {"current_time", GV_CurrentTime, nullptr},
      {"current_year", GV_CurrentYear, nullptr},
      {"current_month", GV_CurrentMonth, nullptr},
      {"current_day", GV_CurrentDay, nullptr},
      {"current_weekday", GV_CurrentWeekday, nullptr},
      {"current_hour", GV_CurrentHour, nullptr},
      {"current_minute", GV_CurrentMinute, nullptr},
      {"current_second", GV_CurrentSecond, nullptr},
      {"event_type", GV_EventType, nullptr},
      {"event_number", GV_EventNumber, nullptr},
      {"event_object", GV_EventObject, nullptr},
      {"event_action", GV_EventAction, nullptr},
      {"secure_mode", GV_SecureMode, nullptr},
      {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
      {"error_last", GV_ErrorLast, SV_ErrorLast},
      {"application_surface", GV_ApplicationSurface, nullptr},
      {"font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize},
  };
  RegisterRows(rest, sizeof rest / sizeof rest[0]);
  // The OS registrar is optional and runs only when set, after every table here.
  if (g_Registrar_OSVariables) g_Registrar_OSVariables();
}
