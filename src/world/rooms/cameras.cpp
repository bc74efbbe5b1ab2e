// What the cameras take from the world: the instance a camera follows, the
// room's size and the running of camera scripts; and the camera table's
// part of the saved game.
#include <memory>

#include "core/value.h"
#include "gfx/camera.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "object/scripts.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/saves/save_records.h"
#include "world/saves/saved_game.h"

namespace {

constexpr int32_t kInstanceIdFirst = 100000;

std::unique_ptr<CInstance> s_ScriptInstance;

bool TargetPosition(int32_t target, float* x, float* y) {
  CInstance* found = nullptr;
  if (target >= kInstanceIdFirst) {
    CInstance* i = InstanceById(target);
    if (i && Instance_IsLive(i)) found = i;
  } else if (CObjectDef* def = Object_ByIndex(target)) {
    for (CInstance* i : def->instances)
      if (Instance_IsLive(i)) {
        found = i;
        break;
      }
  }
  if (!found) return false;
  if (found->bboxDirty) g_InstanceWorld->ComputeBoundingBox(found);
  *x = found->x;
  *y = found->y;
  return true;
}

bool RoomSize(float* w, float* h) {
  if (!Run_Room) return false;
  *w = float(Run_Room->width);
  *h = float(Run_Room->height);
  return true;
}

void RunScript(int32_t script, int32_t cameraId) {
  if (!s_ScriptInstance) s_ScriptInstance = std::make_unique<CInstance>(0, 0, 0, -1, false);
  RunnerVariables& v = g_RunnerVars;
  const int32_t saved = v.eventObject;
  v.eventObject = cameraId;
  RValue result;
  RValue_SetUndefined(&result);
  CInstance* self = s_ScriptInstance.get();
  Script_Perform(script, self, self, 0, &result, nullptr);
  RValue_Release(&result);
  v.eventObject = saved;
}

class ToSave final : public CameraWriter {
 public:
  explicit ToSave(SaveWriter* out) : out_(out) {}
  void S32(int32_t v) override { out_->S32(v); }
  void F32(float v) override { out_->F32(v); }

 private:
  SaveWriter* out_;
};

class FromSave final : public CameraReader {
 public:
  explicit FromSave(SaveReader* in) : in_(in) {}
  int32_t S32() override { return in_->S32(); }
  float F32() override { return in_->F32(); }
  bool ok() const override { return in_->ok; }

 private:
  SaveReader* in_;
};

}  // namespace

void Cameras_WriteSave(SaveWriter* out) {
  ToSave to(out);
  g_CM.WriteToBuffer(&to);
}

// The first pass reads into a table of its own, so a damaged stream leaves
// the game's cameras as they were; the second replaces them.
bool Cameras_ReadSave(SaveReader* in, bool apply) {
  FromSave from(in);
  if (apply) return g_CM.ReadFromBuffer(&from);
  CCameraManager scratch;
  return scratch.ReadFromBuffer(&from);
}

void Cameras_Install() {
  g_CameraWorld.targetPosition = TargetPosition;
  g_CameraWorld.roomSize = RoomSize;
  g_CameraWorld.runScript = RunScript;
}

void Cameras_FreeScriptInstance() {
  g_CM.FreeScriptInstance();
  s_ScriptInstance.reset();
}
