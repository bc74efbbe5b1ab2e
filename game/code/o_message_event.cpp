// o_message_event: an invisible zone through which the hero thinks aloud,
// once per visit of the room: the first touch opens its text and removes it.
#include "game/code_conventions.h"
#include "game/game_functions.h"
#include "game/game_ids.h"

using namespace game;

void mvl_Object_o_message_event_Create_0(CInstance* self, CInstance*) {
  Frame f("mvl_Object_o_message_event_Create_0");
  f.Line(1);
  AssignString(Slot(self, slot::msg), "");
  f.Line(2);
  AssignString(Slot(self, slot::name), "");
}

void mvl_Object_o_message_event_Collision_0(CInstance* self, CInstance* other) {
  Frame f("mvl_Object_o_message_event_Collision_0");
  f.Line(1);
  const int32_t box = InstanceCreate(0, 0, obj::o_textmessage);
  AssignReal(Slot(self, slot::x_x), box);
  f.Line(2);
  RValue* msg = Slot(self, slot::msg);
  const bool empty = RValue_Kind(msg) == VALUE_STRING && RValue_GetString(msg)[0] == '\0';
  if (!empty) {
    SetSlotOn(box, slot::varmsg, msg);
    SetSlotOn(box, slot::name, Slot(self, slot::name));
  }
  f.Line(3);
  InstanceDestroy(self, other);
}

