// The world's life in a pass: its tables are built from the image's records
// once the data is loaded, its instance bookkeeping serves the object model,
// and the subsystems that join it later plug their step phases in here.
#pragma once

#include <cstdint>

// Installs the world's instance bookkeeping for the object model.
void World_Init();
// Binds the compiled game and builds object definitions and rooms from the
// loaded image's records.
bool World_LoadGame();
// Frees every definition, room and code record of the pass.
void World_Free();
// Room entry and exit steps that belong to other subsystems.
void World_RoomEntered();
void World_RoomLeft();

// The step's phases owned by subsystems that are not part of the world.
// Each is null until its subsystem installs it; a null phase does nothing.
struct WorldPhaseHooks {
  void (*handleKeyboard)() = nullptr;
  void (*handleJoystick)() = nullptr;
  void (*handleMouse)() = nullptr;
  void (*handleCollision)() = nullptr;
  void (*networkPoll)() = nullptr;          // with the store client's callbacks
  void (*asyncEvents)() = nullptr;          // the asynchronous queue
  void (*updateParticles)() = nullptr;
  void (*drawRoom)() = nullptr;
  void (*scrollBackgrounds)() = nullptr;
  void (*updateLayers)() = nullptr;
  void (*handleTimelines)() = nullptr;      // called when some instance runs a time line
  // Moves an instance along its path; true when the path ended this step.
  bool (*advancePath)(class CInstance* instance) = nullptr;
  // Steps the room's physics world; true when the room has one (the motion
  // and collision phases are then the physics world's).
  bool (*stepPhysics)(bool anyPath) = nullptr;
  void (*platformUpdate)() = nullptr;
};
extern WorldPhaseHooks g_WorldHooks;
