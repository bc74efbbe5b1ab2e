// The matrix built-ins: the device matrices read and set as arrays of 16
// reals, matrix builders, products, point transforms, the view frustum test,
// the script matrix stack (new-format images) and the legacy d3d_transform_
// family over the world transform and its stack.
#include <cmath>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/viewport.h"
#include "object/function_registry.h"

namespace {

// Single-precision factor for converting the angles of matrix_build and the fov of
// matrix_build_projection_perspective_fov.
constexpr float kDegToRad = 0.01745329238474369f;
// Highest index of the script stack; entry 0 is the base, so 50 pushes fit.
constexpr int kScriptStackTop = 50;

// Six planes of a, b, c, d, filled by frustum_build. They are all zero until then, so a sphere
// test reduces to checking r >= 0.
float g_Frustum[6][4] = {};
// As a global array it starts all zero; StackReset sets entry 0 to identity, and registration
// calls it only in new-format mode.
float g_ScriptStack[kScriptStackTop + 1][16];
// Index of the current top; 0 means only the base entry is in use.
int g_ScriptStackTop = 0;

float F(RValue* a, int n) { return KWGetFloat(a, n); }

// Widens up to 16 floats to doubles for Builtin_ReturnReals; count must not exceed the 16-entry
// buffer.
void ReturnReals(RValue* result, const float* values, int count) {
  double v[16];
  for (int i = 0; i < count; ++i) v[i] = double(values[i]);
  Builtin_ReturnReals(result, v, count);
}

// Requires both the array kind and a non-null reference.
bool IsArray(const RValue* v) { return RValue_Kind(v) == VALUE_ARRAY && v->pRefArray; }

// The first row of an array argument when it holds at least 16 values.
const ArrayRow* MatrixRow(const RValue* v) {
  if (!IsArray(v)) return nullptr;
  const RefArray* a = v->pRefArray;
  // Rows longer than 16 pass here; Is16 narrows the test to exactly 16.
  if (a->rowCount < 1 || !a->rows || a->rows[0].length < 16 || !a->rows[0].items) return nullptr;
  return &a->rows[0];
}

// A row of exactly 16 values, as the setters and the product want.
bool Is16(const RValue* v) {
  const ArrayRow* row = MatrixRow(v);
  return row && row->length == 16;
}

void ReadMatrix(const ArrayRow* row, float out[16]) {
  for (int i = 0; i < 16; ++i) {
    RValue* e = &row->items[i];
    // Reals are read directly and cast; any other kind goes through RValue_ToReal.
    out[i] = RValue_Kind(e) == VALUE_REAL ? float(e->val) : float(RValue_ToReal(e));
  }
}

void StackReset() {
  g_ScriptStackTop = 0;
  // Resets the top index and makes the base an identity matrix; higher entries keep their old
  // values until a push overwrites them.
  Matrix_Identity(g_ScriptStack[0]);
}

GG_BUILTIN(F_MatrixGet) {
  const int32_t kind = KWGetInt32(args, 0);
  // Only kinds 0 to 2 are accepted.
  if (kind < 0 || kind > 2) {
    ReportError("Illegal matrix type", true);
    return;
  }
  float m[16];
  Matrix_Get(kind, m);
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_MatrixSet) {
  // Fewer than two arguments return silently.
  if (argc < 2) return;
  const int32_t kind = KWGetInt32(args, 0);
  if (kind < 0 || kind > 2) {
    ReportError("Illegal matrix type", true);
    return;
  }
  // Anything but an array of 16 is refused before it is read.
  if (!Is16(&args[1])) {
    ReportError("Illegal matrix", true);
    return;
  }
  float m[16];
  ReadMatrix(MatrixRow(&args[1]), m);
  // Setting the world kind marks the world as changed before the matrix is stored.
  if (kind == kMatrixWorld) GR_MarkWorldChanged();
  Matrix_Set(kind, m);
}

GG_BUILTIN(F_BuildIdentity) {
  float m[16];
  Matrix_Identity(m);
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_Build) {
  if (argc != 9) {
    ReportError("Illegal argument count or type", true);
    return;
  }
  float m[16];
  // Arguments 3 to 5 are degrees, negated and scaled to radians; the other six pass unchanged. For
  // matrix_build(0,0,0, 90,0,0, 1,1,1), the first angle handed over is about -1.5708.
  Matrix_Build(m, F(args, 0), F(args, 1), F(args, 2), -F(args, 3) * kDegToRad, -F(args, 4) * kDegToRad,
               -F(args, 5) * kDegToRad, F(args, 6), F(args, 7), F(args, 8));
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_BuildLookAt) {
  // Too few arguments return without setting a result.
  if (argc < 9) return;
  const float from[3] = {F(args, 0), F(args, 1), F(args, 2)};
  const float to[3] = {F(args, 3), F(args, 4), F(args, 5)};
  const float up[3] = {F(args, 6), F(args, 7), F(args, 8)};
  float m[16];
  Matrix_BuildLookAt(m, from, to, up);
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_BuildOrtho) {
  if (argc < 4) return;
  float m[16];
  Matrix_BuildOrtho(m, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_BuildPerspective) {
  if (argc < 4) return;
  const float w = F(args, 0), h = F(args, 1);
  // A zero width or height is reported instead of being passed on.
  if (w == 0.0f || h == 0.0f) {
    ReportError("matrix_build_projection_perspective() - can't have width or height of zero", true);
    return;
  }
  float m[16];
  Matrix_BuildPerspective(m, w, h, F(args, 2), F(args, 3));
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_BuildPerspectiveFov) {
  if (argc < 4) return;
  const float fov = F(args, 0), aspect = F(args, 1);
  if (fov == 0.0f || aspect == 0.0f) {
    ReportError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", true);
    return;
  }
  float m[16];
  // The fov is converted from degrees; the aspect and the last two arguments pass as given.
  Matrix_BuildPerspectiveFOV(m, fov * kDegToRad, aspect, F(args, 2), F(args, 3));
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_Multiply) {
  if (argc != 2) {
    // Each check has its own message, tested in order: the count, then the array kind, then
    // exactly 16 elements.
    KWError("Illegal argument count expected 2 got %d", argc);
    return;
  }
  if (!IsArray(&args[0]) || !IsArray(&args[1])) {
    KWError("Illegal argument type expected array");
    return;
  }
  if (!Is16(&args[0]) || !Is16(&args[1])) {
    KWError("Illegal matrix expected array with 16 elements");
    return;
  }
  float a[16], b[16], m[16];
  ReadMatrix(MatrixRow(&args[0]), a);
  ReadMatrix(MatrixRow(&args[1]), b);
  // The first argument goes to Matrix_Multiply first and the second argument second.
  Matrix_Multiply(m, a, b);
  ReturnReals(result, m, 16);
}

GG_BUILTIN(F_TransformVertex) {
  if (argc < 4) return;
  // A shorter array is refused as a non-array is, never read past its end.
  const ArrayRow* row = MatrixRow(&args[0]);
  if (!row) {
    ReportError("Illegal argument type", true);
    return;
  }
  float m[16];
  ReadMatrix(row, m);
  const float x = F(args, 1), y = F(args, 2), z = F(args, 3);
  // The point is a row vector times the matrix, with w = 1 and no division. Elements 12 to 14 add
  // a translation, so a matrix that is identity except m[12] = 5 turns (1, 2, 3) into (6, 2, 3).
  const float out[3] = {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                        x * m[2] + y * m[6] + z * m[10] + m[14]};
  ReturnReals(result, out, 3);
}

GG_BUILTIN(F_FrustumBuild) {
  float view[16], proj[16], m[16];
  Matrix_Get(kMatrixView, view);
  Matrix_Get(kMatrixProjection, proj);
  // The view matrix comes first in the product with the projection.
  Matrix_Multiply(m, view, proj);
  // col(j, r) reads row r, column j of the row-major product.
  auto col = [&](int j, int r) { return m[r * 4 + j]; };
  // Planes from columns: (sign of column 0/1/2 added to column 3), in order.
  static const int kCol[6] = {0, 0, 1, 1, 2, 2};
  // Plane order: 0 is column 3 plus column 0, 1 is column 3 minus column 0, 2 is minus column 1, 3
  // is plus column 1, 4 is column 2 alone, and 5 is column 3 minus column 2. The zero sign of
  // plane 4 is never read.
  static const float kSign[6] = {1, -1, -1, 1, 0, -1};
  for (int p = 0; p < 6; ++p) {
    for (int r = 0; r < 4; ++r) {
      // The near plane (4) is column 2 alone.
      g_Frustum[p][r] = p == 4 ? col(2, r) : col(3, r) + kSign[p] * col(kCol[p], r);
    }
    const float a = g_Frustum[p][0], b = g_Frustum[p][1], c = g_Frustum[p][2];
    const float len = std::sqrt(a * a + b * b + c * c);
    // The distance term is scaled with the normal, so that a plane's test
    // measures true distances (left unscaled, the far plane of an ordinary
    // perspective would cull nearly everything).
    if (len > 0.0f) {
      // A plane whose normal has zero length keeps its raw values.
      const float inv = 1.0f / len;
      for (float& e : g_Frustum[p]) e *= inv;
    }
  }
  // Returns 0; the planes persist for later frustum_test_sphere calls until they are rebuilt.
  RValue_SetReal(result, 0);
}

GG_BUILTIN(F_FrustumTestSphere) {
  if (argc < 4) return;
  const float x = F(args, 0), y = F(args, 1), z = F(args, 2), r = F(args, 3);
  // A sphere is rejected as soon as its centre lies farther than r behind any plane; each plane's
  // sum is accumulated in float, in this fixed order.
  for (const float* p : g_Frustum) {
    float t = p[0] * x;
    t += p[1] * y;
    t += p[2] * z;
    t += p[3];
    t += r;
    if (t < 0.0f) {
      RValue_SetReal(result, 0);
      return;
    }
  }
  // 1 means no plane rejected the sphere, which includes spheres that cross the frustum's edge.
  RValue_SetReal(result, 1);
}

GG_BUILTIN(F_StackPush) {
  // The stack is full when the top is 50, so the base plus 50 pushed entries is the limit.
  if (g_ScriptStackTop >= kScriptStackTop) {
    ReportError("matrix_stack_push() - stack is full", true);
    return;
  }
  ++g_ScriptStackTop;
  float* top = g_ScriptStack[g_ScriptStackTop];
  const float* below = g_ScriptStack[g_ScriptStackTop - 1];
  if (argc < 1) {
    // With no argument, the new top duplicates the entry below it.
    for (int i = 0; i < 16; ++i) top[i] = below[i];
    return;
  }
  if (!IsArray(&args[0])) {
    ReportError("matrix_stack_push() - argument must be matrix", false);
    return;
  }
  if (!Is16(&args[0])) {
    ReportError("matrix_stack_multiply() - matrix not valid", true);
    return;
  }
  float m[16];
  ReadMatrix(MatrixRow(&args[0]), m);
  // The argument matrix goes to Matrix_Multiply first and the entry below second, and the product
  // becomes the new top.
  Matrix_Multiply(top, m, below);
}

GG_BUILTIN(F_StackPop) {
  // Popping the base drops the index to -1, which is caught by StackReset; the stack returns to a
  // single identity entry.
  if (--g_ScriptStackTop < 0) StackReset();
}

GG_BUILTIN(F_StackSet) {
  if (argc != 1 || !IsArray(&args[0])) {
    ReportError("matrix_stack_set() - expects matrix", false);
    return;
  }
  if (!Is16(&args[0])) {
    ReportError("matrix_stack_set() - Illegal matrix", true);
    return;
  }
  // Overwrites the current top in place, including the base entry when nothing has been pushed.
  ReadMatrix(MatrixRow(&args[0]), g_ScriptStack[g_ScriptStackTop]);
}

GG_BUILTIN(F_StackClear) { StackReset(); }
GG_BUILTIN(F_StackTop) { ReturnReals(result, g_ScriptStack[g_ScriptStackTop], 16); }
// Empty means top index 0, even though the base entry still holds a matrix.
GG_BUILTIN(F_StackIsEmpty) { RValue_SetReal(result, g_ScriptStackTop == 0 ? 1 : 0); }

// The legacy world transform.
#define NEED(n) \
  if (argc < (n)) return
GG_BUILTIN(F_SetIdentity) { GR_WorldSetIdentity(); }
GG_BUILTIN(F_SetTranslation) {
  // NEED returns silently, leaving the result unset, when fewer arguments arrive than the world
  // call needs.
  NEED(3);
  GR_WorldSetTranslation(F(args, 0), F(args, 1), F(args, 2));
}
GG_BUILTIN(F_SetScaling) {
  NEED(3);
  GR_WorldSetScaling(F(args, 0), F(args, 1), F(args, 2));
}
GG_BUILTIN(F_SetRotationX) {
  NEED(1);
  GR_WorldSetRotationX(F(args, 0));
}
GG_BUILTIN(F_SetRotationY) {
  NEED(1);
  GR_WorldSetRotationY(F(args, 0));
}
GG_BUILTIN(F_SetRotationZ) {
  NEED(1);
  GR_WorldSetRotationZ(F(args, 0));
}
GG_BUILTIN(F_SetRotationAxis) {
  NEED(4);
  GR_WorldSetRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
GG_BUILTIN(F_AddTranslation) {
  NEED(3);
  GR_WorldAddTranslation(F(args, 0), F(args, 1), F(args, 2));
}
GG_BUILTIN(F_AddScaling) {
  NEED(3);
  GR_WorldAddScaling(F(args, 0), F(args, 1), F(args, 2));
}
GG_BUILTIN(F_AddRotationX) {
  NEED(1);
  GR_WorldAddRotationX(F(args, 0));
}
GG_BUILTIN(F_AddRotationY) {
  NEED(1);
  GR_WorldAddRotationY(F(args, 0));
}
GG_BUILTIN(F_AddRotationZ) {
  NEED(1);
  GR_WorldAddRotationZ(F(args, 0));
}
GG_BUILTIN(F_AddRotationAxis) {
  NEED(4);
  GR_WorldAddRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
GG_BUILTIN(F_WorldStackClear) { GR_WorldStackClear(); }
GG_BUILTIN(F_WorldStackEmpty) { RValue_SetReal(result, GR_WorldStackEmpty() ? 1 : 0); }
// Each world-stack built-in reports the boolean from its GR_ call as 1 or 0.
GG_BUILTIN(F_WorldStackPush) { RValue_SetReal(result, GR_WorldStackPush() ? 1 : 0); }
GG_BUILTIN(F_WorldStackPop) { RValue_SetReal(result, GR_WorldStackPop() ? 1 : 0); }
GG_BUILTIN(F_WorldStackTop) { RValue_SetReal(result, GR_WorldStackTop() ? 1 : 0); }
GG_BUILTIN(F_WorldStackDiscard) { RValue_SetReal(result, GR_WorldStackDiscard() ? 1 : 0); }
GG_BUILTIN(F_TransformPoint) {
  NEED(3);
  float p[3] = {F(args, 0), F(args, 1), F(args, 2)};
  // The three floats are transformed in place and returned as three reals.
  GR_WorldTransformVertex(&p[0], &p[1], &p[2]);
  ReturnReals(result, p, 3);
}
#undef NEED

}  // namespace

void Graphics_RegisterTransformFunctions() {
  static const BuiltinSpec kTransform[] = {
      {"d3d_transform_set_identity", F_SetIdentity, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_set_translation", F_SetTranslation, 3, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_set_scaling", F_SetScaling, 3, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_set_rotation_x", F_SetRotationX, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_set_rotation_y", F_SetRotationY, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_set_rotation_z", F_SetRotationZ, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_set_rotation_axis", F_SetRotationAxis, 4, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_add_translation", F_AddTranslation, 3, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_add_scaling", F_AddScaling, 3, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_add_rotation_x", F_AddRotationX, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_add_rotation_y", F_AddRotationY, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_add_rotation_z", F_AddRotationZ, 1, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_add_rotation_axis", F_AddRotationAxis, 4, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_stack_clear", F_WorldStackClear, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_stack_empty", F_WorldStackEmpty, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_stack_push", F_WorldStackPush, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_stack_pop", F_WorldStackPop, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_stack_top", F_WorldStackTop, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_stack_discard", F_WorldStackDiscard, 0, 1, BUILTIN_LEGACY_ONLY},
      {"d3d_transform_vertex", F_TransformPoint, 3, 1, BUILTIN_LEGACY_ONLY},
  };
  // Every entry is flagged legacy-only, and g_NewFormatMode is passed along with the table.
  Function_RegisterTable(kTransform, g_NewFormatMode);
}

void Graphics_RegisterMatrixFunctions() {
  static const BuiltinSpec kMatrix[] = {
      {"matrix_get", F_MatrixGet, 1, 1},
      {"matrix_set", F_MatrixSet, 2, 1},
      {"matrix_build_identity", F_BuildIdentity, 0, 1},
      {"matrix_build", F_Build, 9, 1},
      {"matrix_build_lookat", F_BuildLookAt, 9, 1},
      {"matrix_build_projection_ortho", F_BuildOrtho, 4, 1},
      {"matrix_build_projection_perspective", F_BuildPerspective, 4, 1},
      {"matrix_build_projection_perspective_fov", F_BuildPerspectiveFov, 4, 1},
      {"matrix_multiply", F_Multiply, 2, 1},
      {"matrix_transform_vertex", F_TransformVertex, 4, 1},
      {"frustum_build", F_FrustumBuild, 0, 1},
      {"frustum_test_sphere", F_FrustumTestSphere, 4, 1},
  };
  Function_RegisterTable(kMatrix, g_NewFormatMode);
}

void Graphics_RegisterMatrixStackFunctions() {
  static const BuiltinSpec kStack[] = {
      {"matrix_stack_push", F_StackPush, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"matrix_stack_pop", F_StackPop, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"matrix_stack_set", F_StackSet, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"matrix_stack_clear", F_StackClear, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"matrix_stack_top", F_StackTop, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"matrix_stack_is_empty", F_StackIsEmpty, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
  };
  Function_RegisterTable(kStack, g_NewFormatMode);
  // Only new-format mode resets the script stack here, giving it an identity base entry.
  if (g_NewFormatMode) StackReset();
}
