// Cameras and the camera manager.
#include "gfx/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/matrix.h"
#include "gfx/viewport.h"

// g_DefaultCameraID stays -1 until Camera_CreateDefault runs.
CameraWorld g_CameraWorld;
CCameraManager g_CM;
int32_t g_DefaultCameraID = -1;

namespace {

constexpr float kDegToRad = 0.01745329238474369f;

float Distance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---- CCamera ----

void CCamera::Init() {
  // The id is assigned afterwards by the manager. The products are zeroed rather than set to
  // identity until the first SetViewMat or SetProjMat calls Derive. A target or script of -1 means
  // none.
  id = -1;
  Matrix_Identity(projection);
  Matrix_Identity(view);
  std::memset(viewProjection, 0, sizeof viewProjection);
  Matrix_Identity(invProjection);
  Matrix_Identity(invView);
  std::memset(invViewProjection, 0, sizeof invViewProjection);
  viewX = viewY = viewWidth = viewHeight = 0;
  speedX = speedY = borderX = borderY = angle = 0;
  target = -1;
  beginScript = endScript = updateScript = -1;
  is2D = true;
  viewChanged = false;
}

void CCamera::GetViewProjMat(float out[16]) const { std::memcpy(out, viewProjection, sizeof viewProjection); }
void CCamera::GetInvViewProjMat(float out[16]) const { std::memcpy(out, invViewProjection, sizeof invViewProjection); }

void CCamera::Derive() {
  Matrix_Multiply(viewProjection, view, projection);
  std::memcpy(invViewProjection, viewProjection, sizeof viewProjection);
  // The inverse is computed in place; its success is ignored here and tested only by SetMatrix.
  const bool invertible = Matrix_Invert(invViewProjection);
  (void)invertible;
  // The flag is true only when every listed off-axis entry is exactly zero: no perspective term in
  // projection[11] and no cross terms. It is recomputed on every matrix change.
  is2D = projection[11] == 0 && projection[4] == 0 && projection[8] == 0 && projection[1] == 0 &&
         projection[9] == 0 && projection[2] == 0 && projection[6] == 0 && view[2] == 0 && view[6] == 0;
}

bool CCamera::SetMatrix(float matrix[16], float inverse[16], const float m[16]) {
  std::memcpy(matrix, m, 16 * sizeof(float));
  std::memcpy(inverse, m, 16 * sizeof(float));
  // The inverse of the single matrix is not checked; SetMatrix reports only on the product.
  Matrix_Invert(inverse);
  Derive();
  float check[16];
  std::memcpy(check, viewProjection, sizeof check);
  // A scratch copy is inverted just to report whether the product can be inverted, leaving
  // invViewProjection as Derive left it.
  return Matrix_Invert(check);
}

bool CCamera::SetViewMat(const float m[16]) { return SetMatrix(view, invView, m); }

bool CCamera::SetProjMat(const float m[16]) { return SetMatrix(projection, invProjection, m); }

void CCamera::Build2D(float cx, float cy) {
  // The up vector turns by the negated angle, so 90 degrees gives up = (-1, 0, 0).
  const float a = -angle * kDegToRad;
  // The eye sits 16000 units in front of the z = 0 plane, midway in the 1 to 32000 depth range of
  // the orthographic projection.
  const float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
  float v[16], p[16];
  Matrix_BuildLookAt(v, eye, at, up);
  Matrix_BuildOrtho(p, viewWidth, viewHeight, 1.0f, 32000.0f);
  SetViewMat(v);
  SetProjMat(p);
}

void CCamera::Build3D(float cx, float cy) {
  const float a = -angle * kDegToRad;
  const float eye[3] = {cx, cy, -viewWidth}, at[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
  float v[16], p[16];
  Matrix_BuildLookAt(v, eye, at, up);
  // The aspect is passed as -height/width, and a zero width gives 0 instead of dividing.
  Matrix_BuildPerspective(p, 1.0f, viewWidth != 0.0f ? -viewHeight / viewWidth : 0.0f, 1.0f, 32000.0f);
  SetViewMat(v);
  SetProjMat(p);
}

void CCamera::Rebuild() {
  const float cx = viewX + viewWidth * 0.5f, cy = viewY + viewHeight * 0.5f;
  // A zero projection[11], as an orthographic matrix has, picks the 2D build.
  if (projection[11] == 0.0f) Build2D(cx, cy);
  else Build3D(cx, cy);
}

void CCamera::Apply() {
  float x = 0, y = 0, w = 1, h = 1, a = 0;
  if (projection[11] == 0.0f) {
    float l[3], r[3], b[3], t[3];
    // The ends of the screen's horizontal and vertical centre lines are unprojected, so their
    // distances give the world-space width and height seen.
    Matrix_TransformPoint(invViewProjection, 1, 0, 0, r);
    Matrix_TransformPoint(invViewProjection, -1, 0, 0, l);
    Matrix_TransformPoint(invViewProjection, 0, 1, 0, t);
    Matrix_TransformPoint(invViewProjection, 0, -1, 0, b);
    w = Distance(r, l);
    h = Distance(t, b);
    // invView[12] and invView[13] hold the eye's world position, the view centre, from which half
    // the size is taken to reach the corner.
    x = invView[12] - w * 0.5f;
    y = invView[13] - h * 0.5f;
    const float ux = t[0] - b[0], uy = t[1] - b[1], uz = t[2] - b[2];
    const float len = std::sqrt(ux * ux + uy * uy + uz * uz);
    if (len > 0.0f) {
      float c = uy / len;
      c = std::clamp(c, -1.0f, 1.0f);
      // The angle is the screen's up direction in degrees. A vector t - b of (-5, 0, 0) gives
      // acos(0) = 90, and because ux is negative the result becomes 270.
      a = std::acos(c) * 360.0f / 6.2831854820251465f;
      if (ux < 0.0f) a = 360.0f - a;
    }
  } else {
    // A perspective camera reports the room's size, or 1 × 1 without one, with origin and angle 0.
    if (!g_CameraWorld.roomSize || !g_CameraWorld.roomSize(&w, &h)) w = h = 1;
  }
  GR_SetViewRect(x, y, w, h, a);
  float flip[16], send[16];
  Matrix_Identity(flip);
  // The device gets a projection with y negated, while the camera keeps its own unflipped matrix.
  flip[5] = -1.0f;
  Matrix_Multiply(send, projection, flip);
  Matrix_Set(kMatrixView, view);
  Matrix_Set(kMatrixProjection, send);
}

void CCamera::Update() {
  // An update script replaces the built-in follow completely.
  if (updateScript != -1) {
    RunScript(updateScript);
    return;
  }
  if (target < 0) {
    // The flag stays set: such a camera is rebuilt at every update.
    if (viewChanged) Rebuild();
    return;
  }
  float tx = 0, ty = 0;
  if (!g_CameraWorld.targetPosition || !g_CameraWorld.targetPosition(target, &tx, &ty)) return;
  const float ix = std::floor(tx), iy = std::floor(ty);
  const auto follow = [](float pos, float size, float border, float at) {
    // Borders reaching half the view centre it on the target. Otherwise the view moves just enough
    // to keep the target border units inside. With x 0, width 100, border 20 and target at 90, the
    // result is 110 - 100 = 10.
    if (2.0f * border >= size) return at - size * 0.5f;
    if (pos > at - border) return at - border;
    if (at + border > pos + size) return at + border - size;
    return pos;
  };
  float nx = follow(viewX, viewWidth, borderX, ix);
  float ny = follow(viewY, viewHeight, borderY, iy);
  float roomW = 0, roomH = 0;
  if (g_CameraWorld.roomSize && g_CameraWorld.roomSize(&roomW, &roomH)) {
    // The right and bottom clamps run last, so a room smaller than the view puts the view at a
    // negative position.
    if (nx < 0) nx = 0;
    if (nx + viewWidth > roomW) nx = roomW - viewWidth;
    if (ny < 0) ny = 0;
    if (ny + viewHeight > roomH) ny = roomH - viewHeight;
  }
  const auto limit = [](float pos, float wanted, float speed) {
    // A negative speed jumps straight to the wanted position. A speed of 0 never moves unless
    // already there. Speed 4 from 0 toward 10 gives 4.
    if (speed < 0) return wanted;
    if (pos - wanted > speed) return pos - speed;
    if (wanted - pos > speed) return pos + speed;
    return wanted;
  };
  viewX = limit(viewX, nx, speedX);
  viewY = limit(viewY, ny, speedY);
  Rebuild();
}

void CCamera::RunScript(int32_t script) {
  // Scripts run only after CreateScriptInstance and with a runScript hook set.
  if (script == -1 || !g_CM.HasScriptInstance() || !g_CameraWorld.runScript) return;
  g_CameraWorld.runScript(script, id);
}

void CCamera::WriteToBuffer(CameraWriter* out) const {
  // ReadFromBuffer must read exactly this order: id, six matrices of 16 floats, nine floats, four
  // ints, then the two flags.
  out->S32(id);
  for (const float* m : {projection, view, viewProjection, invProjection, invView, invViewProjection})
    for (int i = 0; i < 16; ++i) out->F32(m[i]);
  for (float v : {viewX, viewY, viewWidth, viewHeight, speedX, speedY, borderX, borderY, angle}) out->F32(v);
  for (int32_t v : {target, beginScript, endScript, updateScript}) out->S32(v);
  out->S32(is2D ? 1 : 0);
  out->S32(viewChanged ? 1 : 0);
}

void CCamera::ReadFromBuffer(CameraReader* in) {
  id = in->S32();
  for (float* m : {projection, view, viewProjection, invProjection, invView, invViewProjection})
    for (int i = 0; i < 16; ++i) m[i] = in->F32();
  for (float* v : {&viewX, &viewY, &viewWidth, &viewHeight, &speedX, &speedY, &borderX, &borderY, &angle})
    *v = in->F32();
  for (int32_t* v : {&target, &beginScript, &endScript, &updateScript}) *v = in->S32();
  is2D = in->S32() != 0;
  viewChanged = in->S32() != 0;
}

// ---- CCameraManager ----

int32_t CCameraManager::CameraIndexFromId(int32_t id) {
  // The cached index is trusted only if its camera still has the id, because erasures shift
  // entries.
  if (cachedIndex >= 0 && cachedIndex < Count() && cameras[size_t(cachedIndex)]->id == id) return cachedIndex;
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t at = cameras[size_t(i)]->id;
    if (at == id) {
      cachedIndex = i;
      return i;
    }
    // The early stop relies on the table being in ascending id order.
    if (at > id) break;
  }
  return -1;
}

CCamera* CCameraManager::CameraGet(int32_t id) {
  const int32_t i = CameraIndexFromId(id);
  return i < 0 ? nullptr : cameras[size_t(i)];
}

void CCameraManager::Append(CCamera* c) {
  // The capacity doubles whenever the table is full; reserve then grows the vector to match.
  if (Count() == capacity) capacity *= 2;
  cameras.reserve(size_t(capacity));
  cameras.push_back(c);
}

CCamera* CCameraManager::CreateCamera() {
  auto* c = new CCamera{};
  c->Init();
  // Ids come from an ever-increasing counter, so appended cameras keep the table in ascending
  // order.
  c->id = nextId++;
  Append(c);
  return c;
}

CCamera* CCameraManager::CreateFromRoomView(const int32_t w[14]) {
  CCamera* c = CreateCamera();
  // Only the view, border, speed and object words are used; the enabled flag and port words are
  // ignored.
  c->viewX = float(w[1]);
  c->viewY = float(w[2]);
  c->viewWidth = float(w[3]);
  c->viewHeight = float(w[4]);
  c->borderX = float(w[9]);
  c->borderY = float(w[10]);
  c->speedX = float(w[11]);
  c->speedY = float(w[12]);
  c->angle = 0;
  c->target = w[13];
  c->Build2D(c->viewX + c->viewWidth * 0.5f, c->viewY + c->viewHeight * 0.5f);
  return c;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  CCamera* from = CameraGet(id);
  if (!from) return nullptr;
  const CCamera copy = *from;
  CCamera* c = CreateCamera();
  c->viewX = copy.viewX;
  c->viewY = copy.viewY;
  c->viewWidth = copy.viewWidth;
  c->viewHeight = copy.viewHeight;
  c->speedX = copy.speedX;
  c->speedY = copy.speedY;
  c->borderX = copy.borderX;
  c->borderY = copy.borderY;
  c->angle = copy.angle;
  c->target = copy.target;
  c->beginScript = copy.beginScript;
  c->endScript = copy.endScript;
  c->updateScript = copy.updateScript;
  // The matrices go through the setters so the clone's product, inverses and 2D flag are
  // recomputed. viewChanged stays false from Init.
  c->SetViewMat(copy.view);
  c->SetProjMat(copy.projection);
  return c;
}

void CCameraManager::DestroyCamera(int32_t id) {
  const int32_t i = CameraIndexFromId(id);
  if (i < 0) return;
  CCamera* c = cameras[size_t(i)];
  // The active camera is cleared before the delete so it cannot point to freed memory.
  if (active == c) active = nullptr;
  delete c;
  cameras.erase(cameras.begin() + i);
}

void CCameraManager::SetActiveCamera(int32_t id) {
  if (id == -1) {
    active = nullptr;
    return;
  }
  // An unknown id leaves the active camera as it was.
  if (CCamera* c = CameraGet(id)) active = c;
}

void CCameraManager::CreateScriptInstance() { scriptInstance = true; }
void CCameraManager::FreeScriptInstance() { scriptInstance = false; }

void CCameraManager::Clear() {
  for (CCamera* c : cameras) delete c;
  cameras.clear();
  active = nullptr;
  // nextId is not reset, so ids are never reused after a clear.
  cachedIndex = 0;
}

void CCameraManager::WriteToBuffer(CameraWriter* out) const {
  out->S32(Count());
  for (const CCamera* c : cameras) {
    // Each slot gets a presence word, and a null slot writes 0 with nothing after it.
    if (!c) {
      out->S32(0);
      continue;
    }
    out->S32(1);
    c->WriteToBuffer(out);
  }
}

bool CCameraManager::ReadFromBuffer(CameraReader* in) {
  // The table is cleared first, so every failure path below leaves it empty.
  Clear();
  const int32_t count = in->S32();
  if (!in->ok() || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t present = in->S32();
    if (!in->ok()) break;
    if (present == 0) continue;
    auto* c = new CCamera{};
    c->Init();
    c->ReadFromBuffer(in);
    // A stored id is -1 (none yet) or one the manager handed out; anything
    // else, the largest id above all, could only come from a damaged save.
    if (!in->ok() || c->id < -1 || c->id == INT32_MAX) {
      delete c;
      Clear();
      return false;
    }
    // A stored -1 gets a fresh id from the counter. Duplicate ids are kept, and the stable sort
    // leaves them in stream order.
    if (c->id == -1) c->id = nextId++;
    Append(c);
  }
  if (!in->ok()) {
    Clear();
    return false;
  }
  // Ids read back keep the table ordered, and new cameras never take an
  // id already in use.
  std::stable_sort(cameras.begin(), cameras.end(), [](const CCamera* a, const CCamera* b) { return a->id < b->id; });
  for (const CCamera* c : cameras) nextId = std::max(nextId, c->id + 1);
  return true;
}

// ---- free functions ----

CCamera* CameraGet(int32_t id) { return g_CM.CameraGet(id); }
int32_t CameraIndexFromId(int32_t id) { return g_CM.CameraIndexFromId(id); }

void Camera_CreateDefault() { g_DefaultCameraID = g_CM.CreateCamera()->id; }

void GR_SetupCameraViewProjection(float x, float y, float w, float h, float angle) {
  CCamera* c = CameraGet(g_DefaultCameraID);
  if (!c) return;
  // An axis-aligned camera takes the rectangle as its view fields and rebuilds orthographically.
  // The other branch builds a perspective matrix at distance w without changing the view fields.
  if (c->IsAxisAligned2D()) {
    c->viewX = x;
    c->viewY = y;
    c->viewWidth = w;
    c->viewHeight = h;
    c->angle = angle;
    c->Build2D(x + w * 0.5f, y + h * 0.5f);
    c->Apply();
  } else {
    const float a = -angle * kDegToRad, cx = x + w * 0.5f, cy = y + h * 0.5f;
    const float eye[3] = {cx, cy, -w}, at[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    float v[16], p[16];
    Matrix_BuildLookAt(v, eye, at, up);
    c->SetViewMat(v);
    Matrix_BuildPerspective(p, 1.0f, w != 0.0f ? -h / w : 0.0f, 1.0f, 32000.0f);
    c->SetProjMat(p);
    c->Apply();
    GR_SetViewRect(x, y, w, h, angle);
  }
  // The default camera becomes the active one and is applied once more, whichever branch ran.
  g_CM.SetActiveCamera(c->id);
  c->Apply();
}
