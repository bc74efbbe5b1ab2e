// The room and game built-ins: they ask the main loop for a room change,
// the end or restart of the game, or a saved game's load, which it acts on
// at the end of the frame; saving is immediate.
#include "core/timer.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/function_registry.h"
#include "world/builtins/builtins_world.h"
#include "world/rooms/room.h"
#include "world/runner/run_command.h"
#include "world/saves/saved_game.h"

namespace {

GG_BUILTIN(F_RoomGoto) { Command_RoomGoto(KWGetInt32(args, 0)); }
GG_BUILTIN(F_RoomGotoPrevious) { Command_RoomPrevious(); }
GG_BUILTIN(F_RoomGotoNext) { Room_GotoNext(); }
GG_BUILTIN(F_RoomRestart) { Command_RoomRestart(); }
GG_BUILTIN(F_GameEnd) { Command_GameEnd(); }
GG_BUILTIN(F_GameRestart) { Command_GameRestart(); }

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

GG_BUILTIN(F_GameSave) {
  const char* name = KWGetString(args, 0);
  // The game learns whether its save landed (a full disk, a refused name).
  RValue_SetReal(result, Game_Save(name ? name : "") ? 1 : 0);
}

GG_BUILTIN(F_GameLoad) {
  const char* name = KWGetString(args, 0);
  Game_Load(name && *name ? name : nullptr);
}
GG_BUILTIN(F_GameSaveBuffer) { Game_SaveBuffer(KWGetInt32(args, 0)); }
GG_BUILTIN(F_GameLoadBuffer) { Game_LoadBuffer(KWGetInt32(args, 0)); }

GG_BUILTIN(F_TransitionNothing) { RValue_SetReal(result, -1); }

GG_BUILTIN(F_Sleep) {
  const int64_t ms = KWGetInt32(args, 0);
  if (ms > 0) Timer_SleepMicroseconds(ms * 1000);
}

}  // namespace

void Room_GotoNext() { Command_RoomNext(); }

void Game_RegisterRoomFunctions() {
  static const BuiltinSpec kRoom[] = {
      {"room_goto", F_RoomGoto, 1, 1},
      {"room_goto_previous", F_RoomGotoPrevious, 0, 1},
      {"room_goto_next", F_RoomGotoNext, 0, 1},
      {"room_previous", F_RoomPrevious, 1, 1},
      {"room_next", F_RoomNext, 1, 1},
      {"room_restart", F_RoomRestart, 0, 1},
      {"game_end", F_GameEnd, 0, 1},
      {"game_restart", F_GameRestart, 0, 1},
      {"game_load", F_GameLoad, 1, 1},
      {"game_save", F_GameSave, 1, 1},
      {"game_save_buffer", F_GameSaveBuffer, 1, 1},
      {"game_load_buffer", F_GameLoadBuffer, 1, 1},
      {"transition_define", F_TransitionNothing, 2, 1},
      {"transition_exists", F_TransitionNothing, 1, 1},
      {"sleep", F_Sleep, 1, 1},
  };
  Function_RegisterTable(kRoom);
}
