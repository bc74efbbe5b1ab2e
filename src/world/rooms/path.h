// Paths: control points from which a dense polyline is computed (straight
// or smooth, open or closed), the path table, and the queries and edits the
// path built-ins and the motion planners use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PathRecord;

struct PathControlPoint {
  float x, y, speed;  // speed 100 is the path's nominal speed
};
struct PathComputedPoint {
  float x, y, speed, distance;  // distance along the polyline from its start
};

class CPath {
 public:
  CPath() = default;

  void LoadFromChunk(const PathRecord& record);
  void CopyFrom(const CPath& other);
  void Clear();
  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t index, float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);

  void GetPosition(float t, float* x, float* y, float* speed) const;
  float XPosition(float t) const;
  float YPosition(float t) const;
  float SpeedPosition(float t) const;

  float GetLength() const { return length; }
  float GetTime() const { return time; }
  int32_t GetNumberOfPoints() const { return int32_t(control.size()); }
  int32_t GetKind() const { return kind; }
  bool GetClosed() const { return closed; }
  int32_t GetPrecision() const { return precision; }
  const PathControlPoint& GetPoint(int32_t index) const;
  int32_t ComputedCount() const { return int32_t(computed.size()); }
  const PathComputedPoint& Computed(int32_t index) const { return computed[size_t(index)]; }

  void Shift(float dx, float dy);
  void Reverse();
  void Append(const CPath& other);
  void MirrorX();
  void FlipY();
  void Rotate(float degrees);
  void Scale(float sx, float sy);
  void GetCentre(float* x, float* y) const;
  void Draw(float x, float y, bool absolute) const;

 private:
  void Compute();
  void ComputeStraight();
  void ComputeSmooth();
  void Subdivide(int32_t depth, const PathControlPoint& a, const PathControlPoint& b, const PathControlPoint& c);
  void ComputeLengths();

  std::vector<PathControlPoint> control;
  std::vector<PathComputedPoint> computed;
  int32_t kind = 0;       // 0 straight, 1 smooth
  bool closed = true;
  int32_t precision = 4;  // smooth subdivision depth, 0..8
  float length = 0;
  float time = 0;
};

// ---- the path table ----
void Path_Init();
bool Path_Load(const std::vector<PathRecord>& records);
void Path_Free();
int32_t Path_Number();
bool Path_Exists(int32_t index);
const char* Path_Name(int32_t index);
int32_t Path_Find(const char* name);
CPath* Path_Data(int32_t index);
int32_t Path_Add();
bool Path_Delete(int32_t index);
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
