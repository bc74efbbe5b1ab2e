// The event, alarm, game-speed and debug-message built-ins of the
// miscellaneous family: running events of the caller's object, of its
// parent or of another object on the caller, and the game timer's speed.
#include <cstring>

#include "builtins/builtins.h"
#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "world/builtins_world.h"
#include "world/event_dispatch.h"
#include "world/main_loop.h"
#include "world/object_def.h"

// Gives every built-in below the registry's five-argument shape; the attributes keep the compiler
// quiet about parameters a given built-in ignores.
#define GG_BUILTIN(fn)                                                                                      \
  void fn([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
          [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

namespace {

// User event n runs as subtype n + 10 of the other-event type, so event_user(3) runs subtype 13.
constexpr int32_t kUserEventBase = 10;
// Texts of up to 1024 characters go out as one line; longer ones are cut into 1023-character
// pieces, and only the last piece carries the newline.
constexpr size_t kDebugLineLimit = 1024;
constexpr size_t kDebugPiece = 1023;

GG_BUILTIN(F_EventInherited) { Event_PerformInherited(self, other); }

// The type and number go to Instance_PerformEvent as given, with the caller as self and other
// passed through; no range check is made here.
GG_BUILTIN(F_EventPerform) {
  const int32_t type = KWGetInt32(args, 0);
  const int32_t number = KWGetInt32(args, 1);
  Instance_PerformEvent(self, other, type, number);
}

// Accepted numbers run from -10, which maps to subtype 0, up to EVENT_LIST_SUBTYPES; anything
// outside returns without running an event.
GG_BUILTIN(F_EventUser) {
  const int32_t number = KWGetInt32(args, 0);
  // Far out-of-range numbers would overflow the subtype; no object has them.
  if (number < -kUserEventBase || number > EVENT_LIST_SUBTYPES) return;
  Instance_PerformEvent(self, other, ev_other, number + kUserEventBase);
}

// Without a calling instance nothing runs; otherwise the named object's event of that type and
// number runs on the caller through PerformEventChecked.
GG_BUILTIN(F_EventPerformObject) {
  const int32_t object = KWGetInt32(args, 0);
  const int32_t type = KWGetInt32(args, 1);
  const int32_t number = KWGetInt32(args, 2);
  if (!self) return;
  PerformEventChecked(self, other, object, type, number);
}

// Without a calling instance no alarm is touched; index and steps go to SetAlarm unchanged.
GG_BUILTIN(F_AlarmSet) {
  const int32_t index = KWGetInt32(args, 0);
  const int32_t steps = KWGetInt32(args, 1);
  if (self) self->SetAlarm(index, steps);
}

// Answers -1 when there is no calling instance, else that instance's current count for the alarm.
GG_BUILTIN(F_AlarmGet) {
  RValue_SetReal(result, -1);
  const int32_t index = KWGetInt32(args, 0);
  if (self) RValue_SetReal(result, self->GetAlarm(index));
}

// A negative value reports an error and leaves the speed alone; zero stores 0 whatever the type;
// type 0 stores the value as is; type 1 stores 1000000 / value, so 16666.67 stores about 60; any
// other type changes nothing.
GG_BUILTIN(F_GameSetSpeed) {
  const double value = KWGetReal(args, 0);
  const int32_t type = KWGetInt32(args, 1);
  if (value < 0) {
    ShowErrorMessage("game_set_speed() - game time can't run backwards", false);
    return;
  }
  if (value == 0) {
    g_GameTimer.SetSpeed(0);
  } else if (type == 0) {
    g_GameTimer.SetSpeed(value);
  } else if (type == 1) {
    g_GameTimer.SetSpeed(1000000.0 / value);
  }
}

// Answers 0 while the stored speed is zero, negative or NaN, which also keeps the division below
// from dividing by zero; type 0 reads the speed back, any other type 1000000 / speed, so a speed
// of 50 reads back as 20000.
GG_BUILTIN(F_GameGetSpeed) {
  RValue_SetReal(result, 0);
  const int32_t type = KWGetInt32(args, 0);
  const double speed = g_GameTimer.speed;
  if (!(speed > 0)) return;
  RValue_SetReal(result, type == 0 ? speed : 1000000.0 / speed);
}

// A string argument is printed in place; any other kind is turned into a newly allocated text,
// freed at the end. A 2500-character text goes out as two 1023-character pieces, then a
// 454-character tail with the newline.
GG_BUILTIN(F_ShowDebugMessage) {
  char* owned = nullptr;
  const char* text = nullptr;
  if (RValue_Kind(args) == VALUE_STRING) {
    text = RValue_GetString(args);
  } else {
    owned = RValue_ToNewText(args);
    text = owned;
  }
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (length <= kDebugLineLimit) {
    rel_csol->Output("%s\n", text);
  } else {
    // Long texts go out in pieces that the console's line buffer holds.
    char piece[kDebugPiece + 1];
    while (length > kDebugPiece) {
      std::memcpy(piece, text, kDebugPiece);
      piece[kDebugPiece] = '\0';
      rel_csol->Output("%s", piece);
      text += kDebugPiece;
      length -= kDebugPiece;
    }
    rel_csol->Output("%s\n", text);
  }
  if (owned) MemoryManager::Free(owned);
}

}  // namespace

// The runner variables name the object whose event is running and that event's type and number;
// the same event of that object's parent runs on self. Nothing runs without a caller, an owning
// object or an existing parent.
void Event_PerformInherited(CInstance* self, CInstance* other) {
  if (!self) return;
  const RunnerVariables& v = g_RunnerVars;
  const CObjectDef* owner = Object_ByIndex(v.eventObject);
  if (!owner || !Object_Exists(owner->parent)) return;
  PerformEventChecked(self, other, owner->parent, v.eventType, v.eventNumber);
}

// Each name is registered with its built-in and the argument count given here.
void InitEventFunctions() {
  Function_Add("event_inherited", F_EventInherited, 0, true);
  Function_Add("event_perform", F_EventPerform, 2, true);
  Function_Add("event_user", F_EventUser, 1, true);
  Function_Add("event_perform_object", F_EventPerformObject, 3, true);
  Function_Add("show_debug_message", F_ShowDebugMessage, 1, true);
  Function_Add("alarm_set", F_AlarmSet, 2, true);
  Function_Add("alarm_get", F_AlarmGet, 1, true);
  Function_Add("game_set_speed", F_GameSetSpeed, 2, true);
  Function_Add("game_get_speed", F_GameGetSpeed, 2, true);
}
