// The camera built-ins: creating, destroying and applying cameras, the
// default and active cameras, their matrices, scripts and view fields. An
// id that names no camera does nothing (getters answer -1).
#include <string>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/camera.h"
#include "object/function_registry.h"

namespace {

// Every handler but camera_set_default answers -1 unless it says otherwise.
bool Start(RValue* result, int32_t argc, int32_t want, const char* name) {
  // The -1 answer is set before the argument count is checked, so a wrong count still leaves
  // result as -1. The count must match exactly.
  RValue_SetReal(result, -1);
  if (argc == want) return true;
  ShowErrorMessage((std::string(name) + "() - wrong number of arguments").c_str(), false);
  return false;
}

// Every handler that uses this takes the camera id from argument 0; an unknown id gives null, and
// the caller then does nothing.
CCamera* Arg(RValue* args) { return CameraGet(KWGetInt32(args, 0)); }

GG_BUILTIN(F_CameraCreate) {
  RValue_SetReal(result, -1);
  if (argc != 0) {
    ShowErrorMessage("camera_create() - doesn't take any arguments", false);
    return;
  }
  // The answer is the id of the camera just created; any other argument count reports and answers
  // -1.
  RValue_SetReal(result, g_CM.CreateCamera()->GetID());
}

GG_BUILTIN(F_CameraCreateView) {
  RValue_SetReal(result, -1);
  // Four arguments are required and up to ten are read. Absent ones default to angle 0, target -1,
  // speeds -1 and borders 0.
  if (argc < 4) {
    ShowErrorMessage("camera_create_view() - must have at least 4 arguments", false);
    return;
  }
  CCamera* c = g_CM.CreateCamera();
  c->viewX = KWGetFloat(args, 0);
  c->viewY = KWGetFloat(args, 1);
  c->viewWidth = KWGetFloat(args, 2);
  c->viewHeight = KWGetFloat(args, 3);
  c->angle = argc > 4 ? KWGetFloat(args, 4) : 0.0f;
  c->target = argc > 5 ? KWGetInt32(args, 5) : -1;
  c->speedX = argc > 6 ? KWGetFloat(args, 6) : -1.0f;
  c->speedY = argc > 7 ? KWGetFloat(args, 7) : -1.0f;
  c->borderX = argc > 8 ? KWGetFloat(args, 8) : 0.0f;
  c->borderY = argc > 9 ? KWGetFloat(args, 9) : 0.0f;
  // The 2D build is centred on the view's middle. For example, a view at 0,0 sized 640 by 480 is
  // built around 320,240.
  c->Build2D(c->viewX + c->viewWidth * 0.5f, c->viewY + c->viewHeight * 0.5f);
  RValue_SetReal(result, c->GetID());
}

GG_BUILTIN(F_CameraDestroy) {
  if (!Start(result, argc, 1, "camera_destroy")) return;
  if (CCamera* c = Arg(args)) {
    // The active camera is cleared before destruction so the manager never keeps the destroyed
    // camera as active.
    if (g_CM.GetActiveCamera() == c) g_CM.SetActiveCamera(-1);
    g_CM.DestroyCamera(c->GetID());
  }
}

GG_BUILTIN(F_CameraApply) {
  if (!Start(result, argc, 1, "camera_apply")) return;
  if (CCamera* c = Arg(args)) c->Apply();
}

GG_BUILTIN(F_CameraGetActive) {
  RValue_SetReal(result, -1);
  // The -1 answer is kept when no camera is active.
  if (CCamera* c = g_CM.GetActiveCamera()) RValue_SetReal(result, c->GetID());
}

GG_BUILTIN(F_CameraGetDefault) {
  // Answers -1 when the stored default id no longer names a camera, rather than a stale id.
  RValue_SetReal(result, CameraGet(g_DefaultCameraID) ? g_DefaultCameraID : -1);
}

GG_BUILTIN(F_CameraSetDefault) {
  // Too few arguments or an unknown id leaves the default unchanged, and result is not written on
  // any path.
  if (argc < 1) return;
  const int32_t id = KWGetInt32(args, 0);
  if (CameraGet(id)) g_DefaultCameraID = id;
}

// The first row of an array argument, checked as the matrix setters check
// it; false after the report, with the camera untouched.
bool ReadMatrixArg(const RValue* v, const char* name, float out[16]) {
  // Only row 0 is used. A non-array argument, a missing array or an array with no rows all get the
  // same report.
  if (RValue_Kind(v) != VALUE_ARRAY || !v->pRefArray || v->pRefArray->rowCount < 1 || !v->pRefArray->rows) {
    ReportError((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
    return false;
  }
  const ArrayRow& row = v->pRefArray->rows[0];
  // The row must hold exactly 16 entries; 15 or 17 are refused with no partial copy.
  if (row.length != 16 || !row.items) {
    ReportError((std::string(name) + "() - must be 16 entries in array").c_str(), false);
    return false;
  }
  // Each entry goes through the general real conversion and is then narrowed to float.
  for (int i = 0; i < 16; ++i) out[i] = float(RValue_ToReal(&row.items[i]));
  return true;
}

GG_BUILTIN(F_CameraSetViewMat) {
  if (!Start(result, argc, 2, "camera_set_view_mat")) return;
  CCamera* c = Arg(args);
  float m[16];
  // The camera is checked first, so an unknown id skips the array checks and their reports.
  if (c && ReadMatrixArg(&args[1], "camera_set_view_mat", m)) c->SetViewMat(m);
}

GG_BUILTIN(F_CameraSetProjMat) {
  if (!Start(result, argc, 2, "camera_set_proj_mat")) return;
  CCamera* c = Arg(args);
  float m[16];
  // Same order as the view setter: unknown camera first, then array checks, and only a valid
  // 16-entry row reaches SetProjMat.
  if (c && ReadMatrixArg(&args[1], "camera_set_proj_mat", m)) c->SetProjMat(m);
}

void ReturnMatrix(RValue* result, const float m[16]) {
  double v[16];
  // The float entries are widened to double in order and returned as a 16-element array of reals.
  for (int i = 0; i < 16; ++i) v[i] = double(m[i]);
  Builtin_ReturnReals(result, v, 16);
}

GG_BUILTIN(F_CameraGetViewMat) {
  if (!Start(result, argc, 1, "camera_get_view_mat")) return;
  if (CCamera* c = Arg(args)) ReturnMatrix(result, c->view);
}

GG_BUILTIN(F_CameraGetProjMat) {
  if (!Start(result, argc, 1, "camera_get_proj_mat")) return;
  if (CCamera* c = Arg(args)) ReturnMatrix(result, c->projection);
}

// Setters of one integer field.
template <int32_t CCamera::*Field>
void SetInt(RValue* result, int32_t argc, RValue* args, const char* name) {
  if (!Start(result, argc, 2, name)) return;
  // Argument 1 goes through the 32-bit conversion; nothing marks the view changed for these
  // fields.
  if (CCamera* c = Arg(args)) c->*Field = KWGetInt32(args, 1);
}

GG_BUILTIN(F_CameraSetUpdateScript) { SetInt<&CCamera::updateScript>(result, argc, args, "camera_set_update_script"); }
GG_BUILTIN(F_CameraSetBeginScript) { SetInt<&CCamera::beginScript>(result, argc, args, "camera_set_begin_script"); }
GG_BUILTIN(F_CameraSetEndScript) { SetInt<&CCamera::endScript>(result, argc, args, "camera_set_end_script"); }
GG_BUILTIN(F_CameraSetViewTarget) { SetInt<&CCamera::target>(result, argc, args, "camera_set_view_target"); }

// Setters of a pair of float fields; changed marks the view changed.
template <float CCamera::*A, float CCamera::*B, bool Changed>
void SetPair(RValue* result, int32_t argc, RValue* args, const char* name) {
  if (!Start(result, argc, 3, name)) return;
  if (CCamera* c = Arg(args)) {
    c->*A = KWGetFloat(args, 1);
    c->*B = KWGetFloat(args, 2);
    // Position and size set viewChanged, while speed and border leave it as it was.
    if (Changed) c->viewChanged = true;
  }
}

GG_BUILTIN(F_CameraSetViewPos) {
  SetPair<&CCamera::viewX, &CCamera::viewY, true>(result, argc, args, "camera_set_view_pos");
}
GG_BUILTIN(F_CameraSetViewSize) {
  SetPair<&CCamera::viewWidth, &CCamera::viewHeight, true>(result, argc, args, "camera_set_view_size");
}
GG_BUILTIN(F_CameraSetViewSpeed) {
  SetPair<&CCamera::speedX, &CCamera::speedY, false>(result, argc, args, "camera_set_view_speed");
}
GG_BUILTIN(F_CameraSetViewBorder) {
  SetPair<&CCamera::borderX, &CCamera::borderY, false>(result, argc, args, "camera_set_view_border");
}

GG_BUILTIN(F_CameraSetViewAngle) {
  if (!Start(result, argc, 2, "camera_set_view_angle")) return;
  if (CCamera* c = Arg(args)) {
    c->angle = KWGetFloat(args, 1);
    // An angle change marks the view changed, like position and size.
    c->viewChanged = true;
  }
}

// Answers the integer field as a real, or -1 for a wrong count or an unknown id.
template <int32_t CCamera::*Field>
void GetInt(RValue* result, int32_t argc, RValue* args, const char* name) {
  if (!Start(result, argc, 1, name)) return;
  if (CCamera* c = Arg(args)) RValue_SetReal(result, c->*Field);
}

// Answers the float field widened to double, or -1 for a wrong count or an unknown id.
template <float CCamera::*Field>
void GetFloat(RValue* result, int32_t argc, RValue* args, const char* name) {
  if (!Start(result, argc, 1, name)) return;
  if (CCamera* c = Arg(args)) RValue_SetReal(result, double(c->*Field));
}

GG_BUILTIN(F_CameraGetUpdateScript) { GetInt<&CCamera::updateScript>(result, argc, args, "camera_get_update_script"); }
GG_BUILTIN(F_CameraGetBeginScript) { GetInt<&CCamera::beginScript>(result, argc, args, "camera_get_begin_script"); }
GG_BUILTIN(F_CameraGetEndScript) { GetInt<&CCamera::endScript>(result, argc, args, "camera_get_end_script"); }
GG_BUILTIN(F_CameraGetViewX) { GetFloat<&CCamera::viewX>(result, argc, args, "camera_get_view_x"); }
GG_BUILTIN(F_CameraGetViewY) { GetFloat<&CCamera::viewY>(result, argc, args, "camera_get_view_y"); }
GG_BUILTIN(F_CameraGetViewWidth) { GetFloat<&CCamera::viewWidth>(result, argc, args, "camera_get_view_width"); }
GG_BUILTIN(F_CameraGetViewHeight) { GetFloat<&CCamera::viewHeight>(result, argc, args, "camera_get_view_height"); }
GG_BUILTIN(F_CameraGetViewSpeedX) { GetFloat<&CCamera::speedX>(result, argc, args, "camera_get_view_speed_x"); }
GG_BUILTIN(F_CameraGetViewSpeedY) { GetFloat<&CCamera::speedY>(result, argc, args, "camera_get_view_speed_y"); }
GG_BUILTIN(F_CameraGetViewBorderX) { GetFloat<&CCamera::borderX>(result, argc, args, "camera_get_view_border_x"); }
GG_BUILTIN(F_CameraGetViewBorderY) { GetFloat<&CCamera::borderY>(result, argc, args, "camera_get_view_border_y"); }
GG_BUILTIN(F_CameraGetViewAngle) { GetFloat<&CCamera::angle>(result, argc, args, "camera_get_view_angle"); }
GG_BUILTIN(F_CameraGetViewTarget) { GetInt<&CCamera::target>(result, argc, args, "camera_get_view_target"); }

}  // namespace

// camera_create_view is listed with 4 arguments although its handler also reads up to six more.
void Camera_RegisterCameraBuiltins() {
  static const BuiltinSpec kCamera[] = {
      {"camera_create", F_CameraCreate, 0, 1},
      {"camera_create_view", F_CameraCreateView, 4, 1},
      {"camera_destroy", F_CameraDestroy, 1, 1},
      {"camera_apply", F_CameraApply, 1, 1},
      {"camera_get_active", F_CameraGetActive, 0, 1},
      {"camera_get_default", F_CameraGetDefault, 0, 1},
      {"camera_set_default", F_CameraSetDefault, 1, 1},
      {"camera_set_view_mat", F_CameraSetViewMat, 2, 1},
      {"camera_set_proj_mat", F_CameraSetProjMat, 2, 1},
      {"camera_set_update_script", F_CameraSetUpdateScript, 2, 1},
      {"camera_set_begin_script", F_CameraSetBeginScript, 2, 1},
      {"camera_set_end_script", F_CameraSetEndScript, 2, 1},
      {"camera_set_view_pos", F_CameraSetViewPos, 3, 1},
      {"camera_set_view_size", F_CameraSetViewSize, 3, 1},
      {"camera_set_view_speed", F_CameraSetViewSpeed, 3, 1},
      {"camera_set_view_border", F_CameraSetViewBorder, 3, 1},
      {"camera_set_view_angle", F_CameraSetViewAngle, 2, 1},
      {"camera_set_view_target", F_CameraSetViewTarget, 2, 1},
      {"camera_get_view_mat", F_CameraGetViewMat, 1, 1},
      {"camera_get_proj_mat", F_CameraGetProjMat, 1, 1},
      {"camera_get_update_script", F_CameraGetUpdateScript, 1, 1},
      {"camera_get_begin_script", F_CameraGetBeginScript, 1, 1},
      {"camera_get_end_script", F_CameraGetEndScript, 1, 1},
      {"camera_get_view_x", F_CameraGetViewX, 1, 1},
      {"camera_get_view_y", F_CameraGetViewY, 1, 1},
      {"camera_get_view_width", F_CameraGetViewWidth, 1, 1},
      {"camera_get_view_height", F_CameraGetViewHeight, 1, 1},
      {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, 1},
      {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, 1},
      {"camera_get_view_border_x", F_CameraGetViewBorderX, 1, 1},
      {"camera_get_view_border_y", F_CameraGetViewBorderY, 1, 1},
      {"camera_get_view_angle", F_CameraGetViewAngle, 1, 1},
      {"camera_get_view_target", F_CameraGetViewTarget, 1, 1},
  };
  // The whole static table is handed to the function registry in one call.
  Function_RegisterTable(kCamera);
}
