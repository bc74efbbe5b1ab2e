// The motion-planning built-ins: straight and potential-field steps towards
// a goal, paths filled with such steps, and the motion grids with their
// breadth-first path search.
#include <cstdint>

#include "core/error.h"
#include "core/value_convert.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "world/builtins/builtins_game_internal.h"
#include "world/collision/commands_collision.h"
#include "world/rooms/instance_iterator.h"
#include "world/collision/motion_grid.h"
#include "world/rooms/path.h"

namespace {

// Target id the non-object step and path variants pass; those variants choose solid or all through
// their boolean argument instead.
constexpr int32_t kTargetAll = -3;

// The path built-ins leave their result undefined for a missing path.
bool PathArgumentExists(int32_t path) {
  if (Path_Exists(path)) return true;
  ReportError("Trying to assign to a non-existing path.", false);
  return false;
}

// The object variant reads argument 3 as the target and passes all = false. The plain variant
// reads it as the all flag and uses kTargetAll. The result is 1 when the step command returns
// true.
template <bool kObject>
GG_BUILTIN(F_MpLinearStep) {
  (void)other, (void)argc;
  // Defaulted first, so a null self yields 0.
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1), step = KWGetFloat(args, 2);
  const int32_t target = kObject ? KWGetInt32(args, 3) : kTargetAll;
  const bool all = kObject ? false : KWGetBool(args, 3);
  if (self) RValue_SetReal(result, Command_MpLinearStep(self, x, y, step, target, all) ? 1 : 0);
}

template <bool kObject>
GG_BUILTIN(F_MpPotentialStep) {
  (void)other, (void)argc;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 0), y = KWGetFloat(args, 1), step = KWGetFloat(args, 2);
  const int32_t target = kObject ? KWGetInt32(args, 3) : kTargetAll;
  const bool all = kObject ? false : KWGetBool(args, 3);
  if (self) RValue_SetReal(result, Command_MpPotentialStep(self, x, y, step, target, all) ? 1 : 0);
}

// These settings are not tied to any instance; self is unused, and one call affects every later
// potential step and path.
GG_BUILTIN(F_MpPotentialSettings) {
  (void)result, (void)self, (void)other, (void)argc;
  const float maxRotation = KWGetFloat(args, 0), rotationStep = KWGetFloat(args, 1), ahead = KWGetFloat(args, 2);
  Command_MpPotentialSettings(maxRotation, rotationStep, ahead, KWGetBool(args, 3));
}

// The path id comes first, shifting the point and step arguments to 1–3 and the target or flag to
// 4.
template <bool kObject>
GG_BUILTIN(F_MpLinearPath) {
  (void)other, (void)argc;
  const int32_t path = KWGetInt32(args, 0);
  if (!PathArgumentExists(path)) return;
  // Written only after the path check, so a missing path leaves the result as the caller had it.
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 1), y = KWGetFloat(args, 2), step = KWGetFloat(args, 3);
  const int32_t target = kObject ? KWGetInt32(args, 4) : kTargetAll;
  const bool all = kObject ? false : KWGetBool(args, 4);
  if (self) RValue_SetReal(result, Command_MpLinearPath(self, path, x, y, step, target, all) ? 1 : 0);
}

template <bool kObject>
GG_BUILTIN(F_MpPotentialPath) {
  (void)other, (void)argc;
  const int32_t path = KWGetInt32(args, 0);
  if (!PathArgumentExists(path)) return;
  RValue_SetReal(result, 0);
  const float x = KWGetFloat(args, 1), y = KWGetFloat(args, 2), step = KWGetFloat(args, 3);
  // The extra factor argument pushes the target or flag to index 5.
  const float factor = KWGetFloat(args, 4);
  const int32_t target = kObject ? KWGetInt32(args, 5) : kTargetAll;
  const bool all = kObject ? false : KWGetBool(args, 5);
  if (self) RValue_SetReal(result, Command_MpPotentialPath(self, path, x, y, step, factor, target, all) ? 1 : 0);
}

// ---- grids ----

GG_BUILTIN(F_MpGridCreate) {
  (void)self, (void)other, (void)argc;
  RValue_SetReal(result, 0);
  int32_t a[6];
  for (int32_t n = 0; n < 6; ++n) a[n] = KWGetInt32(args, n);
  // All six arguments are read as integers and passed in order; the result is whatever id
  // MotionGrid_Create returns.
  RValue_SetReal(result, MotionGrid_Create(a[0], a[1], a[2], a[3], a[4], a[5]));
}

GG_BUILTIN(F_MpGridDestroy) {
  (void)result, (void)self, (void)other, (void)argc;
  MotionGrid_Destroy(KWGetInt32(args, 0));
}

GG_BUILTIN(F_MpGridClearAll) {
  (void)result, (void)self, (void)other, (void)argc;
  MotionGrid_ClearAll(KWGetInt32(args, 0));
}

using CellOperation = void (*)(int32_t, int32_t, int32_t);
// The cell function is a template argument, so mp_grid_clear_cell and mp_grid_add_cell share one
// body.
template <CellOperation kOperation>
GG_BUILTIN(F_MpGridCell) {
  (void)result, (void)self, (void)other, (void)argc;
  const int32_t grid = KWGetInt32(args, 0), i = KWGetInt32(args, 1), j = KWGetInt32(args, 2);
  kOperation(grid, i, j);
}

GG_BUILTIN(F_MpGridGetCell) {
  (void)self, (void)other, (void)argc;
  // -1 is set before the lookup as the default.
  RValue_SetReal(result, -1);
  const int32_t grid = KWGetInt32(args, 0), i = KWGetInt32(args, 1), j = KWGetInt32(args, 2);
  RValue_SetReal(result, MotionGrid_GetCell(grid, i, j));
}

using RectangleOperation = void (*)(int32_t, double, double, double, double);
template <RectangleOperation kOperation>
GG_BUILTIN(F_MpGridRectangle) {
  (void)result, (void)self, (void)other, (void)argc;
  int32_t a[5];
  // The coordinates are read with KWGetInt32, so fractional values are converted to integers
  // before they reach the double parameters.
  for (int32_t n = 0; n < 5; ++n) a[n] = KWGetInt32(args, n);
  kOperation(a[0], a[1], a[2], a[3], a[4]);
}

GG_BUILTIN(F_MpGridAddInstances) {
  (void)result, (void)argc;
  const int32_t grid = KWGetInt32(args, 0), target = KWGetInt32(args, 1);
  const bool precise = KWGetBool(args, 2);
  // A grid unknown to MotionGrid_Data ends the call before any instance is visited.
  if (!MotionGrid_Data(grid)) return;
  InstanceIterator it;
  it.Init(target, self, other, false);
  for (CInstance* i = it.Current(); i; it.Advance(), i = it.Current())
    if (Instance_IsLive(i)) MotionGrid_AddInstance(grid, i, precise);
}

GG_BUILTIN(F_MpGridPath) {
  (void)self, (void)other, (void)argc;
  int32_t a[6];
  // a[0] is the grid, a[1] the path and a[2..5] the start and goal coordinates; argument 6 enables
  // diagonal moves.
  for (int32_t n = 0; n < 6; ++n) a[n] = KWGetInt32(args, n);
  const bool diagonal = KWGetBool(args, 6);
  // Without the path, the result stays as the caller left it; otherwise it is 1 when a route was
  // found.
  if (!PathArgumentExists(a[1])) return;
  RValue_SetReal(result, MotionGrid_Path(a[0], a[1], a[2], a[3], a[4], a[5], diagonal) ? 1 : 0);
}

GG_BUILTIN(F_MpGridDraw) {
  (void)result, (void)self, (void)other, (void)argc;
  MotionGrid_Draw(KWGetInt32(args, 0));
}

GG_BUILTIN(F_MpGridToDsGrid) {
  (void)result, (void)self, (void)other, (void)argc;
  MotionGrid_ToDsGrid(KWGetInt32(args, 0), KWGetInt32(args, 1));
}

}  // namespace

void Game_RegisterPlanningFunctions() {
  static const BuiltinSpec kPlanning[] = {
      {"mp_linear_step", F_MpLinearStep<false>, 4, 0},
      {"mp_linear_step_object", F_MpLinearStep<true>, 4, 0},
      {"mp_potential_step", F_MpPotentialStep<false>, 4, 0},
      {"mp_potential_step_object", F_MpPotentialStep<true>, 4, 0},
      {"mp_potential_settings", F_MpPotentialSettings, 4, 0},
      {"mp_linear_path", F_MpLinearPath<false>, 5, 0},
      {"mp_linear_path_object", F_MpLinearPath<true>, 5, 0},
      {"mp_potential_path", F_MpPotentialPath<false>, 6, 0},
      {"mp_potential_path_object", F_MpPotentialPath<true>, 6, 0},
      {"mp_grid_create", F_MpGridCreate, 6, 0},
      {"mp_grid_destroy", F_MpGridDestroy, 1, 0},
      {"mp_grid_clear_all", F_MpGridClearAll, 1, 0},
      {"mp_grid_clear_cell", F_MpGridCell<MotionGrid_ClearCell>, 3, 0},
      {"mp_grid_clear_rectangle", F_MpGridRectangle<MotionGrid_ClearRectangle>, 5, 0},
      {"mp_grid_add_cell", F_MpGridCell<MotionGrid_AddCell>, 3, 0},
      {"mp_grid_get_cell", F_MpGridGetCell, 3, 0},
      {"mp_grid_add_rectangle", F_MpGridRectangle<MotionGrid_AddRectangle>, 5, 0},
      {"mp_grid_add_instances", F_MpGridAddInstances, 3, 0},
      {"mp_grid_path", F_MpGridPath, 7, 0},
      {"mp_grid_draw", F_MpGridDraw, 1, 0},
      {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, 0},
  };
  Function_RegisterTable(kPlanning);
}
