// The view getters and setters: each names a view by its first argument
// and goes through the built-in variable of the field; a view index outside
// 0 to 7 addresses view 0.
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/numeric.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/builtin_variables.h"
#include "object/function_registry.h"

namespace {

using Getter = bool (*)(CInstance*, int32_t, RValue*);
using Setter = bool (*)(CInstance*, int32_t, const RValue*);

// Argument 0 is read as an int32, so 9 or -1 both address view 0.
int32_t ViewIndex(RValue* args) {
  const int32_t v = KWGetInt32(args, 0);
  return v < 0 || v > 7 ? 0 : v;
}

void Get(Getter get, RValue* result, CInstance* self, RValue* args) {
  // `out` starts as real 0 and the getter's bool is ignored, so a getter that writes nothing
  // yields 0; `out` is converted to a real, then freed.
  RValue out = RValue_Real(0);
  get(self, ViewIndex(args), &out);
  RValue_SetReal(result, RValue_ToReal(&out));
  RValue_Free(&out);
}

// Values go to the nearest integer, ties to even.
void Set(Setter set, CInstance* self, RValue* args) {
  // Argument 1 is rounded before the setter sees it: 2.5 becomes 2 and 3.5 becomes 4. The setter's
  // bool is ignored.
  const RValue value = RValue_Real(RoundHalfEven(KWGetReal(args, 1)));
  set(self, ViewIndex(args), &value);
}

// Binding the getter as a template argument gives each table entry its own function with the
// built-in signature; the other-instance and argument-count parameters go unused.
template <Getter G>
void F_Get(RValue* result, CInstance* self, CInstance*, int32_t, RValue* args) {
  Get(G, result, self, args);
}

template <Setter S>
void F_Set(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  Set(S, self, args);
}

void F_ViewSetVisible(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  // Rounding comes before the test: 0.5 rounds to 0 and hides the view, 0.6 rounds to 1 and shows
  // it, 3 shows it, -2 hides it.
  const RValue value = RValue_Real(RoundHalfEven(KWGetReal(args, 1)) > 0.5 ? 1.0 : 0.0);
  SV_ViewVisible(self, ViewIndex(args), &value);
}

}  // namespace

void Camera_RegisterBuiltins() {
  // The camera built-ins are registered before this table.
  Camera_RegisterCameraBuiltins();
  // Each entry gives the script name, the handler and its argument count; the table is static so
  // it outlives this call.
  static const BuiltinSpec kView[] = {
      {"view_get_visible", F_Get<GV_ViewVisible>, 1, 1},
      {"view_get_xport", F_Get<GV_ViewXport>, 1, 1},
      {"view_get_yport", F_Get<GV_ViewYport>, 1, 1},
      {"view_get_wport", F_Get<GV_ViewWport>, 1, 1},
      {"view_get_hport", F_Get<GV_ViewHport>, 1, 1},
      {"view_get_surface_id", F_Get<GV_ViewSurfaceId>, 1, 1},
      {"view_get_camera", F_Get<GV_ViewCamera>, 1, 1},
      {"view_set_visible", F_ViewSetVisible, 2, 1},
      {"view_set_xport", F_Set<SV_ViewXport>, 2, 1},
      {"view_set_yport", F_Set<SV_ViewYport>, 2, 1},
      {"view_set_wport", F_Set<SV_ViewWport>, 2, 1},
      {"view_set_hport", F_Set<SV_ViewHport>, 2, 1},
      {"view_set_surface_id", F_Set<SV_ViewSurfaceId>, 2, 1},
      {"view_set_camera", F_Set<SV_ViewCamera>, 2, 1},
  };
  Function_RegisterTable(kView);
}
