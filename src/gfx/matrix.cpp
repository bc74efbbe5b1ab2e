/*
 * The engine's matrices live in g_Matrices as row-major 4x4 float arrays with the translation in
 * elements 12 to 14, and points multiply them as row vectors on the left. Matrix_Set is the single
 * path through which the view, projection and world matrices change. It flushes the batch, applies
 * the pixel offset, recomputes the world-view and world-view-projection products, and then informs
 * the device, the fog and the shaders. The GR_ functions build view, projection and world matrices
 * for the built-ins on top of it, and a fixed-size stack saves and restores the world matrix.
 */
#include "gfx/matrix.h"

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/viewport.h"

#include <cmath>
#include <cstring>

// Every listed kind starts as identity, and each Matrix_Set recomputes the two product kinds from
// the others.
float g_Matrices[kMatrixKindCount][16] = {
  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
};
// Only the orthographic projection built-in sets this; the other two projection built-ins clear
// it.
bool g_2DCulling = false;
bool g_PixelOffset = true;
// Both are reset to 1 whenever a projection is set while the pixel offset is on.
float g_PrimitiveOffsetX = 1.0f, g_PrimitiveOffsetY = 1.0f;

namespace {

const float kDegToRad = 0.01745329238474369f;

// Holds world matrices saved by GR_WorldStackPush; s_WorldStackTop indexes the newest one and is
// -1 when the stack is empty.
float s_WorldStack[kWorldStackSize][16];
int s_WorldStackTop = -1;

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every world change goes through Matrix_Set and then marks the world as changed for the render
// state.
void SetWorld(const float m[16]) {
  Matrix_Set(kMatrixWorld, m);
  GR_MarkWorldChanged();
}

// The new matrix multiplies on the right, so with row vectors it acts after the current world:
// adding a translation moves the already rotated and scaled result.
void AddWorld(const float m[16]) {
  float out[16];
  Matrix_Multiply(out, g_Matrices[kMatrixWorld], m);
  SetWorld(out);
}

void BuildTranslation(float out[16], float x, float y, float z) {
  Matrix_Identity(out);
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

void BuildScaling(float out[16], float x, float y, float z) {
  Matrix_Identity(out);
  out[0] = x;
  out[5] = y;
  out[10] = z;
}

// A local copy is needed because Matrix_BuildRotationAxis normalises the axis in place; the angle
// is negated for the world built-ins.
void BuildAxis(float out[16], float xa, float ya, float za, float degrees) {
  float axis[3] = {xa, ya, za};
  Matrix_BuildRotationAxis(out, axis, -degrees);
}

}  // namespace

void Matrix_Get(int kind, float out[16]) {
  // An unknown kind leaves out untouched.
  if (kind < 0 || kind >= kMatrixKindCount) return;
  std::memcpy(out, g_Matrices[kind], sizeof(float) * 16);
}

void Matrix_Set(int kind, const float m[16]) {
  // Without a device nothing is stored either, and the two product kinds can't be set directly.
  if (!g_pGpuDevice || kind < kMatrixView || kind > kMatrixWorld) return;
  // Vertices still in the batch are drawn under the old matrices before these change.
  GraphicsFlush();
  float* slot = g_Matrices[kind];
  std::memcpy(slot, m, sizeof(float) * 16);
  // This shifts clip space by half a pixel: x spans 2 units across the viewport width, so 1/W is
  // half a pixel. A 640-wide viewport moves x by 0.0015625, and y moves the opposite way.
  if (kind == kMatrixProjection && g_PixelOffset) {
    g_PrimitiveOffsetX = 1.0f;
    g_PrimitiveOffsetY = 1.0f;
    if (g_ViewportW > 0) slot[12] = float(double(slot[12]) - 1.0 / double(g_ViewportW));
    if (g_ViewportH > 0) slot[13] = float(double(slot[13]) + 1.0 / double(g_ViewportH));
  }
  // The order is world, then view, then projection, because points are row vectors on the left.
  Matrix_Multiply(g_Matrices[kMatrixWorldView], g_Matrices[kMatrixWorld], g_Matrices[kMatrixView]);
  Matrix_Multiply(g_Matrices[kMatrixWorldViewProjection], g_Matrices[kMatrixWorldView],
                  g_Matrices[kMatrixProjection]);
  g_pGpuDevice->SetTransform(kind == kMatrixView ? os::kGpuTransformView
                             : kind == kMatrixProjection ? os::kGpuTransformProjection
                                                         : os::kGpuTransformWorld,
                             slot);
  if (kind == kMatrixProjection) GR_UpdateFogRange();
  Shader_MatricesChanged();
}

void Matrix_Identity(float out[16]) {
  // Indices 0, 5, 10 and 15 form the diagonal.
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// out must be a different array from a and b, since it is written while they are still being read.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] +
                       a[r * 4 + 2] * b[2 * 4 + c] + a[r * 4 + 3] * b[3 * 4 + c];
}

void Matrix_BuildRotationX(float out[16], float degrees) {
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out[5] = c; out[6] = -s; out[9] = s; out[10] = c;
}

void Matrix_BuildRotationY(float out[16], float degrees) {
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out[0] = c; out[2] = s; out[8] = -s; out[10] = c;
}

void Matrix_BuildRotationZ(float out[16], float degrees) {
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  Matrix_Identity(out);
  out[0] = c; out[1] = -s; out[4] = s; out[5] = c;
}

// The caller's axis array is normalised in place before use.
void Matrix_BuildRotationAxis(float out[16], float axis[3], float degrees) {
  Vector_Normalise(axis, axis);
  float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  float x = axis[0], y = axis[1], z = axis[2];
  out[0] = t * x * x + c;     out[1] = t * x * y + s * z; out[2] = t * x * z - s * y; out[3] = 0;
  out[4] = t * x * y - s * z; out[5] = t * y * y + c;     out[6] = t * y * z + s * x; out[7] = 0;
  out[8] = t * x * z + s * y; out[9] = t * y * z - s * x; out[10] = t * z * z + c;    out[11] = 0;
  out[12] = 0; out[13] = 0; out[14] = 0; out[15] = 1;
}

// Left-handed: z points from eye to target, x = up × z and y = z × x, stored as columns. Eye (0,
// 0, -10), target at the origin and up (0, 1, 0) give identity axes and out[14] = 10, so the
// origin ends up 10 units ahead.
void Matrix_BuildLookAt(float out[16], const float eye[3], const float target[3], const float up[3]) {
  float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Vector_Normalise(z, z);
  float x[3], y[3];
  Cross(up, z, x);
  Vector_Normalise(x, x);
  Cross(z, x, y);
  Vector_Normalise(y, y);
  out[0] = x[0]; out[1] = y[0]; out[2] = z[0]; out[3] = 0;
  out[4] = x[1]; out[5] = y[1]; out[6] = z[1]; out[7] = 0;
  out[8] = x[2]; out[9] = y[2]; out[10] = z[2]; out[11] = 0;
  out[12] = -Dot(x, eye); out[13] = -Dot(y, eye); out[14] = -Dot(z, eye); out[15] = 1;
}

// Zero sizes or equal planes leave identity. Otherwise depth becomes (z - znear) / (zfar - znear),
// so znear maps to 0 and zfar to 1.
void Matrix_BuildOrtho(float out[16], float width, float height, float znear, float zfar) {
  Matrix_Identity(out);
  if (width == 0.0f || height == 0.0f || zfar == znear) return;
  out[0] = 2.0f / width;
  out[5] = 2.0f / height;
  out[10] = 1.0f / (zfar - znear);
  out[14] = znear / (znear - zfar);
}

// width and height are the sizes at the near plane. out[11] copies view depth into w, so depth
// over w runs from 0 at znear to 1 at zfar.
void Matrix_BuildPerspective(float out[16], float width, float height, float znear, float zfar) {
  Matrix_Identity(out);
  if (width == 0.0f || height == 0.0f || zfar == znear) return;
  out[0] = 2.0f * znear / width;
  out[5] = 2.0f * znear / height;
  out[10] = zfar / (zfar - znear);
  out[11] = 1.0f;
  out[14] = zfar * -znear / (zfar - znear);
  out[15] = 0.0f;
}

// fov is in radians and covers y; ys is the cotangent of half of it, so 90 degrees gives ys = 1,
// and an aspect of 2 then gives out[0] = 0.5.
void Matrix_BuildPerspectiveFOV(float out[16], float fov, float aspect, float znear, float zfar) {
  Matrix_Identity(out);
  if (fov == 0.0f || aspect == 0.0f || zfar == znear) return;
  float ys = float(1.0 / std::tan(double(fov) / 2.0));
  out[0] = ys / aspect;
  out[5] = ys;
  out[10] = zfar / (zfar - znear);
  out[11] = 1.0f;
  out[14] = zfar * -znear / (zfar - znear);
  out[15] = 0.0f;
}

// Angles a, b and c are in radians, unlike the degree-based builders. sx, sy and sz multiply
// columns 0, 1 and 2, so they scale the result's x, y and z.
void Matrix_Build(float out[16], float x, float y, float z, float a, float b, float c,
                  float sx, float sy, float sz) {
  float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
  float sc = std::sin(c), cc = std::cos(c);
  out[0] = (cc * cb - sb * sa * sc) * sx;
  out[4] = -sc * ca * sx;
  out[8] = (sa * sc * cb + cc * sb) * sx;
  out[1] = (sb * sa * cc + sc * cb) * sy;
  out[5] = cc * ca * sy;
  out[9] = (sc * sb - sa * cc * cb) * sy;
  out[2] = -sb * ca * sz;
  out[6] = sa * sz;
  out[10] = cb * ca * sz;
  out[12] = x; out[13] = y; out[14] = z;
  out[3] = out[7] = out[11] = 0.0f;
  out[15] = 1.0f;
}

// The result is divided by w for projective matrices, but a w of 0 is treated as 1, so such a
// point is returned undivided.
void Matrix_TransformPoint(const float m[16], float x, float y, float z, float out[3]) {
  float r[4];
  for (int c = 0; c < 4; ++c) r[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
  const float w = r[3] != 0.0f ? r[3] : 1.0f;
  out[0] = r[0] / w;
  out[1] = r[1] / w;
  out[2] = r[2] / w;
}

// The cofactors are computed first and the determinant is taken along the first row. m is written
// only once a non-zero determinant is found, so on false it is left unchanged.
bool Matrix_Invert(float m[16]) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  float r = 1.0f / det;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] * r;
  return true;
}

// Each output reads only its own input after the length is taken, so in and out may be the same
// array, as the builders pass them.
void Vector_Normalise(const float in[3], float out[3]) {
  float len = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
  float r = 1.0f / len;
  out[0] = in[0] * r;
  out[1] = in[1] * r;
  out[2] = in[2] * r;
}

void GR_SetViewLookAt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu, float zu) {
  float eye[3] = {xf, yf, zf}, to[3] = {xt, yt, zt}, up[3] = {xu, yu, zu}, view[16];
  Matrix_BuildLookAt(view, eye, to, up);
  Matrix_Set(kMatrixView, view);
  GR_MarkWorldChanged();
}

void GR_SetProjectionExt(float xf, float yf, float zf, float xt, float yt, float zt, float xu, float yu,
                         float zu, float angle, float aspect, float znear, float zfar) {
  // The view is set before the projection; angle is the vertical field of view in degrees,
  // converted here to radians.
  GR_SetViewLookAt(xf, yf, zf, xt, yt, zt, xu, yu, zu);
  g_NearPlane = znear;
  g_FarPlane = zfar;
  g_ProjectionOrtho = false;
  float proj[16];
  Matrix_BuildPerspectiveFOV(proj, float(double(angle) * 3.141592653589793 / 180.0), aspect, znear, zfar);
  Matrix_Set(kMatrixProjection, proj);
  GR_MarkWorldChanged();
  g_2DCulling = false;
}

void GR_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  // The camera sits 16000 units in front of the rectangle's centre, midway through the 1 to 32000
  // depth range, with up turned by the angle. The negated height flips y so it grows downward.
  double a = -double(angle) * 3.1415927410125732 / 180.0;
  float cx = x + w / 2, cy = y + h / 2;
  float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f};
  float up[3] = {float(std::sin(a)), float(std::cos(a)), 0.0f};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, eye, at, up);
  Matrix_Set(kMatrixView, view);
  GR_MarkWorldChanged();
  g_NearPlane = 1.0f;
  g_FarPlane = 32000.0f;
  g_ProjectionOrtho = true;
  Matrix_BuildOrtho(proj, w, -h, 1.0f, 32000.0f);
  Matrix_Set(kMatrixProjection, proj);
  GR_MarkWorldChanged();
  g_2DCulling = true;
}

void GR_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  float a = -angle * kDegToRad;
  float cx = x + w / 2, cy = y + h / 2;
  // The eye is w units away, and a near plane 1 wide (w / w) and h / w tall at distance 1 makes
  // the rectangle at z = 0 fill the view exactly: for 640 x 480, those sizes are 1 and 0.75.
  float eye[3] = {cx, cy, -w}, at[3] = {cx, cy, 0.0f};
  float up[3] = {std::sin(a), std::cos(a), 0.0f};
  float view[16], proj[16];
  Matrix_BuildLookAt(view, eye, at, up);
  Matrix_Set(kMatrixView, view);
  GR_MarkWorldChanged();
  g_NearPlane = 1.0f;
  g_FarPlane = 32000.0f;
  g_ProjectionOrtho = false;
  Matrix_BuildPerspective(proj, w / w, h / w, 1.0f, 32000.0f);
  Matrix_Set(kMatrixProjection, proj);
  GR_MarkWorldChanged();
  g_2DCulling = false;
}

void GR_WorldSetIdentity() {
  float m[16];
  Matrix_Identity(m);
  SetWorld(m);
}

// The Set forms replace the world matrix; the Add forms below combine with it through AddWorld.
void GR_WorldSetTranslation(float x, float y, float z) {
  float m[16];
  BuildTranslation(m, x, y, z);
  SetWorld(m);
}

void GR_WorldSetScaling(float x, float y, float z) {
  float m[16];
  BuildScaling(m, x, y, z);
  SetWorld(m);
}

void GR_WorldSetRotationX(float degrees) { float m[16]; Matrix_BuildRotationX(m, degrees); SetWorld(m); }
void GR_WorldSetRotationY(float degrees) { float m[16]; Matrix_BuildRotationY(m, degrees); SetWorld(m); }
void GR_WorldSetRotationZ(float degrees) { float m[16]; Matrix_BuildRotationZ(m, degrees); SetWorld(m); }

void GR_WorldSetRotationAxis(float xa, float ya, float za, float degrees) {
  float m[16];
  BuildAxis(m, xa, ya, za, degrees);
  SetWorld(m);
}

void GR_WorldAddTranslation(float x, float y, float z) {
  float m[16];
  BuildTranslation(m, x, y, z);
  AddWorld(m);
}

void GR_WorldAddScaling(float x, float y, float z) {
  float m[16];
  BuildScaling(m, x, y, z);
  AddWorld(m);
}

void GR_WorldAddRotationX(float degrees) { float m[16]; Matrix_BuildRotationX(m, degrees); AddWorld(m); }
void GR_WorldAddRotationY(float degrees) { float m[16]; Matrix_BuildRotationY(m, degrees); AddWorld(m); }
void GR_WorldAddRotationZ(float degrees) { float m[16]; Matrix_BuildRotationZ(m, degrees); AddWorld(m); }

void GR_WorldAddRotationAxis(float xa, float ya, float za, float degrees) {
  float m[16];
  BuildAxis(m, xa, ya, za, degrees);
  AddWorld(m);
}

// Clearing drops the saved matrices without changing the current world.
void GR_WorldStackClear() { s_WorldStackTop = -1; }
bool GR_WorldStackEmpty() { return s_WorldStackTop < 0; }

bool GR_WorldStackPush() {
  // A full stack refuses the push and leaves everything unchanged.
  if (s_WorldStackTop >= kWorldStackSize - 1) return false;
  ++s_WorldStackTop;
  std::memcpy(s_WorldStack[s_WorldStackTop], g_Matrices[kMatrixWorld], sizeof(float) * 16);
  return true;
}

// Pop restores the top entry and removes it, Top restores it and keeps it, and Discard removes it
// without restoring.
bool GR_WorldStackPop() {
  if (s_WorldStackTop < 0) return false;
  float m[16];
  std::memcpy(m, s_WorldStack[s_WorldStackTop], sizeof m);
  --s_WorldStackTop;
  SetWorld(m);
  return true;
}

bool GR_WorldStackTop() {
  if (s_WorldStackTop < 0) return false;
  float m[16];
  std::memcpy(m, s_WorldStack[s_WorldStackTop], sizeof m);
  SetWorld(m);
  return true;
}

bool GR_WorldStackDiscard() {
  if (s_WorldStackTop < 0) return false;
  --s_WorldStackTop;
  return true;
}

// The world is applied as an affine transform that ignores column 3 and does no w division, unlike
// Matrix_TransformPoint.
void GR_WorldTransformVertex(float* x, float* y, float* z) {
  const float* m = g_Matrices[kMatrixWorld];
  float px = *x, py = *y, pz = *z;
  *x = px * m[0] + py * m[4] + pz * m[8] + m[12];
  *y = px * m[1] + py * m[5] + pz * m[9] + m[13];
  *z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}
