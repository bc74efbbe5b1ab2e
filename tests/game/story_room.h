// What the story tests share: reading a string variable, running steps until
// a condition holds, and "reading" every open text box.
#pragma once

#include <string>

#include "core/value.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "world/runner/run_command.h"

namespace story_test {

// A string variable's text ("<not a string>" for another kind).
inline std::string Text(KWObjectBase* instance, int32_t n) {
  RValue* v = GameRoom::Slot(instance, n);
  if (v == nullptr || RValue_Kind(v) != VALUE_STRING) return "<not a string>";
  return RValue_GetString(v);
}

// Runs steps until pred holds; the number of steps taken, or -1.
template <typename Pred>
int StepUntil(GameRoom& room, Pred pred, int limit) {
  for (int i = 1; i <= limit; ++i) {
    room.Step();
    if (pred()) return i;
  }
  return -1;
}

// The player "reads" the boxes: they go away as when the last page is confirmed.
inline void CloseBoxes(GameRoom& room) {
  for (CInstance* box : room.All(game::obj::o_textmessage)) Command_DestroyInstance(box);
}

}  // namespace story_test
