// The room and game built-ins: they ask the main loop for a room change,
// the end or restart of the game, or a saved game's load, which it acts on
// at the end of the frame; saving is immediate.
#include "core/timer.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/function_registry.h"
#include "world/builtins_world.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/saved_game.h"

// Declares a built-in with the registry's signature, letting it ignore any of the five parameters.
#define GG_BUILTIN(fn)                                                                                      \
  void fn([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
          [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

namespace {

// These only queue a command for the main loop, so the code after the call in the same event still
// runs.
GG_BUILTIN(F_RoomGoto) { Command_RoomGoto(KWGetInt32(args, 0)); }
GG_BUILTIN(F_RoomGotoPrevious) { Command_RoomPrevious(); }
GG_BUILTIN(F_RoomGotoNext) { Room_GotoNext(); }
GG_BUILTIN(F_RoomRestart) { Command_RoomRestart(); }
GG_BUILTIN(F_GameEnd) { Command_GameEnd(); }
GG_BUILTIN(F_GameRestart) { Command_GameRestart(); }

// Answers -1 for a room that does not exist or is the first one, else the room before it;
// room_next mirrors this with the last room.
GG_BUILTIN(F_RoomPrevious) {
  RValue_SetReal(result, -1);
  const int32_t room = KWGetInt32(args, 0);
  if (!Room_Exists(room) || room == Room_First()) return;
  RValue_SetReal(result, Room_Previous(room));
}

GG_BUILTIN(F_RoomNext) {
  RValue_SetReal(result, -1);
  const int32_t room = KWGetInt32(args, 0);
  if (!Room_Exists(room) || room == Room_Last()) return;
  RValue_SetReal(result, Room_Next(room));
}

// A missing name saves under the empty string, whereas game_load passes null for both a missing
// and an empty name.
GG_BUILTIN(F_GameSave) {
  const char* name = KWGetString(args, 0);
  Game_Save(name ? name : "");
}

GG_BUILTIN(F_GameLoad) {
  const char* name = KWGetString(args, 0);
  Game_Load(name && *name ? name : nullptr);
}
GG_BUILTIN(F_GameSaveBuffer) { Game_SaveBuffer(KWGetInt32(args, 0)); }
GG_BUILTIN(F_GameLoadBuffer) { Game_LoadBuffer(KWGetInt32(args, 0)); }

// Both transition built-ins answer -1 and do nothing else.
GG_BUILTIN(F_TransitionNothing) { RValue_SetReal(result, -1); }

// The count is widened to 64 bits before multiplying, so the largest int32 count, 2147483647 ms,
// becomes 2147483647000 microseconds without overflow; zero and negative counts do not sleep.
GG_BUILTIN(F_Sleep) {
  const int64_t ms = KWGetInt32(args, 0);
  if (ms > 0) Timer_SleepMicroseconds(ms * 1000);
}

}  // namespace

// The direct-call core shared by room_goto_next and compiled code's fast path.
void Room_GotoNext() { Command_RoomNext(); }

void InitRoomFunctions() {
  Function_Add("room_goto", F_RoomGoto, 1, true);
  Function_Add("room_goto_previous", F_RoomGotoPrevious, 0, true);
  Function_Add("room_goto_next", F_RoomGotoNext, 0, true);
  Function_Add("room_previous", F_RoomPrevious, 1, true);
  Function_Add("room_next", F_RoomNext, 1, true);
  Function_Add("room_restart", F_RoomRestart, 0, true);
  Function_Add("game_end", F_GameEnd, 0, true);
  Function_Add("game_restart", F_GameRestart, 0, true);
  Function_Add("game_load", F_GameLoad, 1, true);
  Function_Add("game_save", F_GameSave, 1, true);
  Function_Add("game_save_buffer", F_GameSaveBuffer, 1, true);
  Function_Add("game_load_buffer", F_GameLoadBuffer, 1, true);
  Function_Add("transition_define", F_TransitionNothing, 2, true);
  Function_Add("transition_exists", F_TransitionNothing, 1, true);
  Function_Add("sleep", F_Sleep, 1, true);
}
