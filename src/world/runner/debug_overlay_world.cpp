/*
 * Connects the debug overlay's hooks to the world: room size, game name and version, any marked
 * object, and the remote debugger's pause state; each hook reads the world when called.
 */
#include "world/runner/debug_overlay_world.h"

#include "gfx/debug_overlay.h"
#include "net/debugger.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/game_data.h"
#include "world/runner/options.h"

namespace {

// The port of view 0 when views are on and it is visible, else the room's size; false with no room
// running.
bool RoomSize(int32_t* width, int32_t* height) {
  if (!Run_Room) return false;
  const RoomViewVars& view0 = Run_Room->views[0];
  if (Run_Room->viewsEnabled && view0.visible) {
    *width = view0.wport;
    *height = view0.hport;
  } else {
    *width = Run_Room->width;
    *height = Run_Room->height;
  }
  return true;
}

bool Game(const char** name, int32_t* major, int32_t* minor) {
  if (!g_GameData.hasHeader) return false;
  *name = g_GameData.header.gameName;
  *major = g_Options.versionMajor;
  *minor = g_Options.versionMinor;
  return true;
}

}  // namespace

void DebugOverlayWorld_Install() {
  g_DebugOverlayHooks.roomSize = RoomSize;
  g_DebugOverlayHooks.game = Game;
  g_DebugOverlayHooks.objectMarked = Object_AnyMarked;
  g_DebugOverlayHooks.debuggerPaused = [] { return g_Debug.paused; };
}
