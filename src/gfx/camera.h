// Cameras: where the room is seen from. Each camera holds a view and a
// projection matrix with their product and inverses, the classic view
// fields (position, size, angle, follow target, borders, speeds) and three
// optional scripts. All cameras live in one table, the camera manager,
// kept in ascending id order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The typed stream a camera is saved to and read from (s32 and f32 items).
// A reader answers 0 once it has failed and reports the failure in ok().
class CameraWriter {
 public:
  virtual ~CameraWriter() = default;
  virtual void S32(int32_t v) = 0;
  virtual void F32(float v) = 0;
};

class CameraReader {
 public:
  virtual ~CameraReader() = default;
  virtual int32_t S32() = 0;
  virtual float F32() = 0;
  virtual bool ok() const = 0;
};

// What a camera needs from the world: the position of the instance it
// follows, the room's size and running its scripts. Unset members mean
// there is no such thing (no instance found, no room, scripts not run).
struct CameraWorld {
  // target: an instance id (100000 and above) or an object index. False
  // when no live instance answers; else its floored-before-use position.
  bool (*targetPosition)(int32_t target, float* x, float* y) = nullptr;
  bool (*roomSize)(float* width, float* height) = nullptr;
  // Runs the script as the camera scripts run; cameraId is the event
  // object while it runs.
  void (*runScript)(int32_t script, int32_t cameraId) = nullptr;
};
extern CameraWorld g_CameraWorld;

class CCamera {
 public:
  void Init();

  int32_t GetID() const { return id; }
  float GetViewX() const { return viewX; }
  float GetViewY() const { return viewY; }
  float GetViewWidth() const { return viewWidth; }
  float GetViewHeight() const { return viewHeight; }
  void SetViewX(float v) { viewX = v; }
  void SetViewY(float v) { viewY = v; }
  void SetViewWidth(float v) { viewWidth = v; }
  void SetViewHeight(float v) { viewHeight = v; }
  void SetViewAngle(float v) { angle = v; }
  void GetViewProjMat(float out[16]) const;
  void GetInvViewProjMat(float out[16]) const;
  bool IsViewChanged() const { return viewChanged; }
  bool IsAxisAligned2D() const { return is2D; }

  // Store the matrix and its inverse and recompute the product, its
  // inverse and the 2D flag; false when the product has no inverse.
  bool SetViewMat(const float m[16]);
  bool SetProjMat(const float m[16]);
  void Build2D(float cx, float cy);
  void Build3D(float cx, float cy);
  // Build2D or Build3D (by the projection's kind) at the view's centre.
  void Rebuild();
  void Apply();
  void Update();
  void RunScript(int32_t script);
  void RunBeginScript() { RunScript(beginScript); }
  void RunEndScript() { RunScript(endScript); }
  void WriteToBuffer(CameraWriter* out) const;
  void ReadFromBuffer(CameraReader* in);

  int32_t id;
  float projection[16];
  float view[16];
  float viewProjection[16];
  float invProjection[16];
  float invView[16];
  float invViewProjection[16];
  float viewX, viewY, viewWidth, viewHeight;
  float speedX, speedY;
  float borderX, borderY;
  float angle;
  int32_t target;
  int32_t beginScript, endScript, updateScript;
  bool is2D;
  bool viewChanged;

 private:
  void Derive();
  // Sets one of the two matrices and its inverse, then the products; false
  // when the view-projection has no inverse.
  bool SetMatrix(float matrix[16], float inverse[16], const float m[16]);
};

class CCameraManager {
 public:
  ~CCameraManager() { Clear(); }
  CCamera* CreateCamera();
  // words: a room view as the data image holds it, 14 words: enabled,
  // view x, y, w, h, port x, y, w, h, border h, border v, speed h,
  // speed v, object.
  CCamera* CreateFromRoomView(const int32_t words[14]);
  CCamera* CloneCamera(int32_t id);
  void DestroyCamera(int32_t id);
  void SetActiveCamera(int32_t id);
  CCamera* GetActiveCamera() const { return active; }
  void CreateScriptInstance();
  void FreeScriptInstance();
  bool HasScriptInstance() const { return scriptInstance; }
  void Clear();
  void WriteToBuffer(CameraWriter* out) const;
  // Replaces the table with the one read; false (and the table empty) when
  // the stream is cut or its counts are impossible.
  bool ReadFromBuffer(CameraReader* in);

  int32_t Count() const { return int32_t(cameras.size()); }
  CCamera* At(int32_t index) const { return cameras[size_t(index)]; }
  int32_t CameraIndexFromId(int32_t id);
  CCamera* CameraGet(int32_t id);

  int32_t nextId = 0;

 private:
  void Append(CCamera* c);
  CCamera* active = nullptr;
  bool scriptInstance = false;
  std::vector<CCamera*> cameras;
  int32_t capacity = 1;
  int32_t cachedIndex = 0;
};

extern CCameraManager g_CM;
extern int32_t g_DefaultCameraID;

CCamera* CameraGet(int32_t id);
int32_t CameraIndexFromId(int32_t id);
void Camera_CreateDefault();
void GR_SetupCameraViewProjection(float x, float y, float w, float h, float angle);
