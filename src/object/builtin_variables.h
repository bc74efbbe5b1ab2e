// Runner state that the built-in variables read and write and that no other
// table of this area owns: score, lives and health with their captions, the
// event being run, frame statistics, the game's names and folders. The world
// and the other subsystems keep these up to date.
#pragma once

#include <cstdint>

struct RefString;
struct tm;

struct RunnerVariables {
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100.0;
  int32_t transitionKind = 0;
  uint8_t showScore = 1, showLives = 0, showHealth = 0;
  uint8_t scoreDisplayChosen = 0;
  RefString* captionScore = nullptr;
  RefString* captionLives = nullptr;
  RefString* captionHealth = nullptr;  // "Health: " once the runner starts
  int32_t cursorSprite = -1;
  int32_t fps = 0;
  double fpsReal = 0.0;
  int64_t deltaTime = 0;
  int32_t gameId = 0;
  uint32_t headerFirstWord = 0;  // bit 0 clear: debug mode
  const char* displayName = "";
  const char* projectName = "";
  const char* savePrePend = "";
  const char* tempDirectory = "";
  const char* programDirectory = "";
  char* workingDirectory = nullptr;  // owned; made once by Variable_InitWorkingDirectory
  uint8_t argumentRelative = 0;
  int32_t eventType = 0, eventNumber = 0, eventObject = -1, eventAction = 0;
  int32_t viewCurrent = 0;
  int32_t applicationSurface = -1;
  int32_t displayAA = 0;
  int32_t fontTexturePageSize = 1024;
  int32_t asyncLoad = -1;
  int32_t eventData = -1;
  int32_t gameSpeed = 60;  // new-format mode: the frame timer's speed
};
extern RunnerVariables g_RunnerVars;

// Lives and health as the game changes them: when lives drop from 1 or more
// below 1, or health from above 0 to 0 or below, every instance of the room
// gets the no-more-lives or no-more-health event (only on that transition).
void Runner_SetLives(int32_t lives);
void Runner_SetHealth(double health);

// Hooks of neighbouring subsystems; each has a harmless default.
struct BuiltinVariableHooks {
  int32_t (*mouseRoomX)(int32_t device) = nullptr;
  int32_t (*mouseRoomY)(int32_t device) = nullptr;
  bool (*roomHasPhysicsWorld)() = nullptr;
  // Reads or writes one physics property of the instance's body.
  bool (*physicsProperty)(class CInstance* self, int32_t property, int32_t arrayIndex, bool set, double* value) =
      nullptr;
  void (*setGameSpeed)(double speed) = nullptr;
  // Local time (or UTC, as date_set_timezone chose).
  void (*dateNow)(struct tm* out) = nullptr;
};
extern BuiltinVariableHooks g_BuiltinVariableHooks;

// Physics properties, in the order of the variables.
enum PhysicsProperty : int32_t {
  PHY_ROTATION, PHY_POSITION_X, PHY_POSITION_Y, PHY_ANGULAR_VELOCITY, PHY_LINEAR_VELOCITY_X,
  PHY_LINEAR_VELOCITY_Y, PHY_SPEED_X, PHY_SPEED_Y, PHY_ANGULAR_DAMPING, PHY_LINEAR_DAMPING, PHY_BULLET,
  PHY_FIXED_ROTATION, PHY_ACTIVE, PHY_MASS, PHY_INERTIA, PHY_COM_X, PHY_COM_Y, PHY_SPEED, PHY_DYNAMIC,
  PHY_KINEMATIC, PHY_SLEEPING, PHY_POSITION_XPREVIOUS, PHY_POSITION_YPREVIOUS, PHY_COLLISION_POINTS,
  PHY_COLLISION_X, PHY_COLLISION_Y, PHY_COL_NORMAL_X, PHY_COL_NORMAL_Y,
};

void Variable_InitWorkingDirectory(const char* gameFilePath);

// Also called directly by the built-in library.
class CInstance;
struct RValue;
bool GV_InstanceId(CInstance* self, int32_t arrayIndex, RValue* out);
bool GV_Layer(CInstance* self, int32_t arrayIndex, RValue* out);
bool GV_ViewVisible(CInstance* self, int32_t arrayIndex, RValue* out);
bool SV_ViewVisible(CInstance* self, int32_t arrayIndex, const RValue* value);
bool GV_ViewXport(CInstance* self, int32_t arrayIndex, RValue* out);
bool SV_ViewXport(CInstance* self, int32_t arrayIndex, const RValue* value);
bool GV_ViewYport(CInstance* self, int32_t arrayIndex, RValue* out);
bool SV_ViewYport(CInstance* self, int32_t arrayIndex, const RValue* value);
bool GV_ViewWport(CInstance* self, int32_t arrayIndex, RValue* out);
bool SV_ViewWport(CInstance* self, int32_t arrayIndex, const RValue* value);
bool GV_ViewHport(CInstance* self, int32_t arrayIndex, RValue* out);
bool SV_ViewHport(CInstance* self, int32_t arrayIndex, const RValue* value);
bool GV_ViewSurfaceId(CInstance* self, int32_t arrayIndex, RValue* out);
bool SV_ViewSurfaceId(CInstance* self, int32_t arrayIndex, const RValue* value);
bool GV_ViewCamera(CInstance* self, int32_t arrayIndex, RValue* out);
bool SV_ViewCamera(CInstance* self, int32_t arrayIndex, const RValue* value);
