// What the story tests share: reading a string variable, running steps until
// a condition holds, and "reading" every open text box.
#pragma once

#include <string>

#include "core/value.h"
#include "game/code_conventions.h"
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

// A placed instance of a room: its object and its creation code.
struct PlacedCode {
  int32_t object;
  void (*code)(CInstance*, CInstance*);
};

// A new instance of the object with a placed instance's creation code run
// on it, as the room's start does (no code: the object's own create event
// alone).
inline CInstance* Placed(GameRoom& room, int32_t object, void (*code)(CInstance*, CInstance*)) {
  const int32_t id = game::InstanceCreate(64, 64, object);
  for (CInstance* i : room.All(object))
    if (i->id == id) {
      if (code) code(i, i);
      return i;
    }
  return nullptr;
}

// The player "reads" the boxes: they go away as when the last page is confirmed.
inline void CloseBoxes(GameRoom& room) {
  for (CInstance* box : room.All(game::obj::o_textmessage)) Command_DestroyInstance(box);
}

}  // namespace story_test
