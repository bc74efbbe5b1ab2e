// The built-in families whose cores are the world's: instances, rooms and
// the game, events, variables, alarms and the game speed; their registrars
// (installed into the built-in library's start-up registration) and the
// direct-call cores that compiled code calls without the bridge.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
struct RValue;

// ---- registrars ----
void Game_RegisterInstanceFunctions();
void Game_RegisterRoomFunctions();
// The event, variable, external-call, alarm, speed and debugging built-ins.
void Misc_RegisterEventFunctions();
// Installs the registrars and the fast paths and hooks the library calls.
void WorldBuiltins_Install();
// The display, window and screen built-ins (last in the graphics family),
// the window, clipboard and process ones (last in the miscellaneous family)
// and the platform family with its once-a-step tick.
void Graphic_RegisterWindowFunctions();
// The legacy tiles of the current room, after the display ones.
void Graphic_RegisterTileFunctions();
void Misc_RegisterWindowFunctions();
void InitKiwoFunctions();
void Kiwo_Tick();
// At shutdown: writes the cache of posts waiting for a service back.
void Kiwo_Shutdown();
// Installs the three registrars, the tick and the room-space mouse.
void PlatformBuiltins_Install();
// The platform's named constants and read-only variables (os_type and its
// kin); the start-up installs them as the constant and variable tables'
// last registrars.
void Registrar_OSConstants();
void Registrar_OSVariables();
// Hands an address to the desktop: 0 when it took it, 1 after reporting a
// failure. Backslashes become slashes and repeated slashes one.
double OS_OpenURL(const char* address);
// Sets the result to a new one-row array of the reals, in order.
void Builtin_SetRealArray(RValue* result, const std::vector<double>& values);

// ---- direct-call cores ----
bool Instance_Exists(CInstance* self, CInstance* other, int32_t target);
int32_t Instance_Number(CInstance* self, CInstance* other, int32_t target);
// The new instance's id, or -1.
int32_t Instance_Create(float x, float y, int32_t object);
// As instance_destroy over pointers to its (none, one or two) arguments.
void Instance_Destroy(CInstance* self, CInstance* other, int32_t argc, RValue** args);
void Room_GotoNext();
// position_destroy: every instance whose precise shape holds (x, y).
void Instance_PositionDestroy(float x, float y);
// The action library's cores: destroying the caller (its destroy event once)
// and the full-screen switch (1 windowed, 2 full screen, else the opposite).
void Action_KillObject(CInstance* self);
void Action_Fullscreen(int32_t mode);
// The rest of the action library, after the conditional actions.
void Action_RegisterWorldFunctions();
// event_inherited: the running event of the parent of the object that owns it.
void Event_PerformInherited(CInstance* self, CInstance* other);
