/*
 * Keeps each path as control points and, after every edit, rebuilds a dense polyline from them:
 * Compute picks ComputeStraight or ComputeSmooth, then ComputeLengths stores running distances,
 * the total length and a travel time. Every query takes a fraction t of that length, so 0 is the
 * first computed point and 1 the last. The path table owns the CPath objects by index. A deleted
 * index stays as a null hole, and its name stays empty. StartPath and AdvancePath move an instance
 * along a path from an anchor (pathX, pathY), rotated by path_orientation and multiplied by
 * path_scale.
 */
#include "world/rooms/path.h"

#include <cmath>
#include <cstdio>

#include "assets/image_records.h"
#include "core/error.h"
#include "gfx/primitives.h"
#include "object/instance.h"

namespace {

constexpr double kPiF = 3.1415927410125732;  // pi as a float, as the game's angles use it
constexpr int32_t kLineStrip = 3;
// A length past which a path is not drawn: the strip would need more
// vertices than any buffer holds.
constexpr double kMaxDrawSegments = 1 << 20;

// The midpoint of two points, taking the speed along with the position.
PathControlPoint Mid(const PathControlPoint& a, const PathControlPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

// Speed is ignored here; Subdivide compares the result with 16, so a leg counts as long once it is
// over 4 units.
float DistSq(const PathControlPoint& a, const PathControlPoint& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Parallel tables of the same length: s_paths owns its entries and holds null for an absent or
// deleted index, and s_names holds the name at the same index.
std::vector<CPath*> s_paths;
std::vector<std::string> s_names;

}  // namespace

// Any kind above 1 is read as straight, and precision is clamped to 0..8, the same as SetKind and
// SetPrecision do.
void CPath::LoadFromChunk(const PathRecord& r) {
  kind = r.kind > 1 ? 0 : int32_t(r.kind);
  closed = r.closed;
  precision = r.precision < 0 ? 0 : (r.precision > 8 ? 8 : r.precision);
  control.clear();
  for (const PathPoint& p : r.points) control.push_back({p.x, p.y, p.speed});
  Compute();
}

// Only the settings and control points are copied; the polyline is rebuilt, so the two paths never
// share computed data. Copying a path onto itself does nothing.
void CPath::CopyFrom(const CPath& o) {
  if (&o == this) return;
  kind = o.kind;
  closed = o.closed;
  precision = o.precision;
  control = o.control;
  Compute();
}

// shrink_to_fit releases the memory. Kind, closed and precision are kept, and Compute leaves an
// empty polyline with length and time 0.
void CPath::Clear() {
  control.clear();
  control.shrink_to_fit();
  computed.clear();
  computed.shrink_to_fit();
  Compute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  control.push_back({x, y, speed});
  Compute();
  return int32_t(control.size()) - 1;
}

// An index equal to the point count appends the point; any other out-of-range index is ignored
// without a message.
void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index > GetNumberOfPoints()) return;
  control.insert(control.begin() + index, PathControlPoint{x, y, speed});
  Compute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed) {
  if (index < 0 || index >= GetNumberOfPoints()) return;
  control[size_t(index)] = {x, y, speed};
  Compute();
}

void CPath::DeletePoint(int32_t index) {
  if (index < 0 || index >= GetNumberOfPoints()) return;
  control.erase(control.begin() + index);
  Compute();
}

void CPath::SetKind(int32_t k) {
  kind = (k > 1 || k < 0) ? 0 : k;
  Compute();
}

void CPath::SetClosed(bool c) {
  closed = c;
  Compute();
}

void CPath::SetPrecision(int32_t p) {
  precision = p < 0 ? 0 : (p > 8 ? 8 : p);
  Compute();
}

// Distances stay 0 until ComputeLengths fills them in. A closed path repeats its first point, so 3
// control points give 4 computed points, and the closing leg counts in the length.
void CPath::ComputeStraight() {
  for (const PathControlPoint& p : control) computed.push_back({p.x, p.y, p.speed, 0});
  if (closed && !control.empty()) computed.push_back({control[0].x, control[0].y, control[0].speed, 0});
}

// Emits the inner points of a quadratic curve from a to c with b as its control point. m = (a + 2b
// + c) / 4 is the curve's midpoint. The left half is emitted first, then m, then the right half,
// so the points come out in order. A half is split further only while its leg is longer than 4
// units. Depth 0 emits nothing, so precision 0 gives an open smooth path just its two end points
// and a closed one no points at all.
void CPath::Subdivide(int32_t depth, const PathControlPoint& a, const PathControlPoint& b,
                      const PathControlPoint& c) {
  if (depth == 0) return;
  const PathControlPoint m{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
  if (DistSq(a, b) > 16.0f) Subdivide(depth - 1, a, Mid(a, b), m);
  computed.push_back({m.x, m.y, m.speed, 0});
  if (DistSq(b, c) > 16.0f) Subdivide(depth - 1, m, Mid(b, c), c);
}

// Each control point used becomes the control point of a curve between the midpoints of its two
// legs. An open path of n points uses points 1..n-2 and is pinned to its first and last point; n =
// 3 gives one curve, around point 1. A closed path uses every point, wrapping with % n, and closes
// by repeating its first emitted point. The leg midpoints themselves are never emitted.
void CPath::ComputeSmooth() {
  const int32_t n = GetNumberOfPoints();
  if (n == 0) return;
  if (!closed) computed.push_back({control[0].x, control[0].y, control[0].speed, 0});
  const int32_t last = closed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) {
    const PathControlPoint& prev = control[size_t((i - 1) % n)];
    const PathControlPoint& cur = control[size_t(i % n)];
    const PathControlPoint& next = control[size_t((i + 1) % n)];
    Subdivide(precision, Mid(prev, cur), cur, Mid(cur, next));
  }
  if (closed) {
    if (!computed.empty()) computed.push_back(computed[0]);
  } else {
    const PathControlPoint& p = control[size_t(n - 1)];
    computed.push_back({p.x, p.y, p.speed, 0});
  }
}

// Distances are summed in float, with each square root taken in double. Time divides each segment
// by its mean speed over 100. Example: a 50-unit segment adds 50 at speeds 100 and 100, and 100 at
// speeds 50 and 50.
void CPath::ComputeLengths() {
  length = 0;
  time = 0;
  if (computed.empty()) return;
  computed[0].distance = 0;
  for (size_t i = 1; i < computed.size(); ++i) {
    const float dx = computed[i].x - computed[i - 1].x, dy = computed[i].y - computed[i - 1].y;
    const float seg = float(std::sqrt(double(dx) * dx + double(dy) * dy));
    length += seg;
    computed[i].distance = length;
    time += seg / (((computed[i - 1].speed + computed[i].speed) * 0.5f) / 100.0f);
  }
}

// Every edit ends here, so the computed points, length and time always follow the current control
// points and settings.
void CPath::Compute() {
  computed.clear();
  if (kind == 1) {
    ComputeSmooth();
  } else {
    ComputeStraight();
  }
  ComputeLengths();
}

// An empty path gives (0, 0) with speed 100, and t is clamped to 0..1. The search stops at the
// last segment, so i + 1 is always valid. Example: distances 0, 10, 30 and t = 0.5 give l = 15,
// segment 10..30 and f = 0.25. Equal points (span 0) return the first of the two.
void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
  *x = 0;
  *y = 0;
  *speed = 100;
  if (computed.empty()) return;
  if (computed.size() == 1 || length == 0 || t <= 0) {
    *x = computed[0].x, *y = computed[0].y, *speed = computed[0].speed;
    return;
  }
  if (t >= 1) {
    const PathComputedPoint& p = computed.back();
    *x = p.x, *y = p.y, *speed = p.speed;
    return;
  }
  const float l = length * t;
  size_t i = 0;
  while (i + 2 < computed.size() && !(l < computed[i + 1].distance)) ++i;
  const PathComputedPoint& a = computed[i];
  const PathComputedPoint& b = computed[i + 1];
  const float span = b.distance - a.distance;
  if (span == 0) {
    *x = a.x, *y = a.y, *speed = a.speed;
    return;
  }
  const float f = (l - a.distance) / span;
  *x = a.x + (b.x - a.x) * f;
  *y = a.y + (b.y - a.y) * f;
  *speed = a.speed + (b.speed - a.speed) * f;
}

// Each of these three runs a full GetPosition with its linear search, so reading x and y
// separately searches twice.
float CPath::XPosition(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return x;
}
float CPath::YPosition(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return y;
}
float CPath::SpeedPosition(float t) const {
  float x, y, s;
  GetPosition(t, &x, &y, &s);
  return s;
}

// An index out of range returns a shared point at (0, 0) with speed 1, not the speed 100 that
// GetPosition uses for an empty path.
const PathControlPoint& CPath::GetPoint(int32_t index) const {
  static const PathControlPoint none{0, 0, 1};
  return (index >= 0 && index < GetNumberOfPoints()) ? control[size_t(index)] : none;
}

void CPath::Shift(float dx, float dy) {
  for (PathControlPoint& p : control) p.x += dx, p.y += dy;
  Compute();
}

// The swaps run up to the middle. n = 4 swaps (0,3) and (1,2); for an odd n the middle point swaps
// with itself.
void CPath::Reverse() {
  const int32_t n = GetNumberOfPoints();
  if (n < 2) return;
  for (int32_t i = 0; i <= (n - 1) / 2; ++i) std::swap(control[size_t(i)], control[size_t(n - 1 - i)]);
  Compute();
}

// The points are added after the current last point; this path keeps its own kind, closed flag and
// precision.
void CPath::Append(const CPath& other) {
  const std::vector<PathControlPoint> add = other.control;  // other may be this path
  control.reserve(control.size() + add.size());
  control.insert(control.end(), add.begin(), add.end());
  Compute();
}

// Takes the centre of the control points' bounding box. With no points the box stays at its
// starting bounds, so the centre is (0, 0).
void CPath::GetCentre(float* cx, float* cy) const {
  float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
  for (const PathControlPoint& p : control) {
    minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
    minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
  }
  *cx = (minX + maxX) / 2;
  *cy = (minY + maxY) / 2;
}

// Mirroring, like FlipY, Rotate and Scale, works around the bounding-box centre; mirroring leaves
// that centre where it is.
void CPath::MirrorX() {
  float cx, cy;
  GetCentre(&cx, &cy);
  for (PathControlPoint& p : control) p.x = cx - (p.x - cx);
  Compute();
}

void CPath::FlipY() {
  float cx, cy;
  GetCentre(&cx, &cy);
  for (PathControlPoint& p : control) p.y = cy - (p.y - cy);
  Compute();
}

// Rotates about the box centre using the screen's y-down axis. At 90 degrees a point 1 unit to the
// right of the centre moves to 1 unit above it (y - 1).
void CPath::Rotate(float degrees) {
  float cx, cy;
  GetCentre(&cx, &cy);
  const double a = double(degrees) * kPiF / 180.0;
  const float c = float(std::cos(a)), s = float(std::sin(a));
  for (PathControlPoint& p : control) {
    const float dx = p.x - cx, dy = p.y - cy;
    p.x = cx + (c * dx + s * dy);
    p.y = cy + (c * dy - s * dx);
  }
  Compute();
}

// A negative factor also mirrors the path on that axis.
void CPath::Scale(float sx, float sy) {
  float cx, cy;
  GetCentre(&cx, &cy);
  for (PathControlPoint& p : control) {
    p.x = cx + (p.x - cx) * sx;
    p.y = cy + (p.y - cy) * sy;
  }
  Compute();
}

// When absolute is false, the path's start is placed at (x, y); when true, (x, y) is added to the
// path's own coordinates. There is one vertex about every 4 units of length: a length of 100 gives
// 25 segments and 26 vertices. A path shorter than 2 units, or with a length that is not a number,
// draws nothing.
void CPath::Draw(float x, float y, bool absolute) const {
  float ox = x, oy = y;
  if (!absolute) {
    ox -= XPosition(0);
    oy -= YPosition(0);
  }
  const double k = std::nearbyint(double(length) / 4.0);
  if (!(k >= 1) || k > kMaxDrawSegments) return;
  const int32_t n = int32_t(k);
  GR_Draw_PrimitiveBegin(kLineStrip, -1);
  for (int32_t i = 0; i <= n; ++i) {
    float px, py, ps;
    GetPosition(float(i) / float(n), &px, &py, &ps);
    GR_Draw_Vertex(px + ox, py + oy);
  }
  GR_Draw_PrimitiveEnd();
}

// ---- the path table ----

void Path_Init() { Path_Free(); }

// Indices follow the record order; a record that is not present leaves a null hole with an empty
// name. The function always returns true.
bool Path_Load(const std::vector<PathRecord>& records) {
  Path_Free();
  s_paths.assign(records.size(), nullptr);
  s_names.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    s_paths[i] = new CPath();
    s_paths[i]->LoadFromChunk(records[i]);
    s_names[i] = records[i].name ? records[i].name : "";
  }
  return true;
}

void Path_Free() {
  for (CPath* p : s_paths) delete p;
  s_paths.clear();
  s_names.clear();
}

int32_t Path_Number() { return int32_t(s_paths.size()); }

// A hole left by a deleted or absent path does not exist.
bool Path_Exists(int32_t i) { return i >= 0 && i < Path_Number() && s_paths[size_t(i)]; }

const char* Path_Name(int32_t i) { return Path_Exists(i) ? s_names[size_t(i)].c_str() : "<undefined>"; }

// Returns the first index whose name matches, skipping holes; a null name gives -1.
int32_t Path_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < Path_Number(); ++i)
    if (s_paths[size_t(i)] && s_names[size_t(i)] == name) return i;
  return -1;
}

CPath* Path_Data(int32_t i) { return Path_Exists(i) ? s_paths[size_t(i)] : nullptr; }

// Always appends a new index and never reuses holes. The new path is empty, with the default
// settings, and is named after its index.
int32_t Path_Add() {
  const int32_t index = Path_Number();
  char name[32];
  std::snprintf(name, sizeof name, "__newpath%d", index);
  s_paths.push_back(new CPath());
  s_names.emplace_back(name);
  return index;
}

// The index stays as a hole, so the indices of other paths do not change. A pointer taken earlier
// from Path_Data for this index must not be used afterwards.
bool Path_Delete(int32_t i) {
  if (!Path_Exists(i)) return false;
  delete s_paths[size_t(i)];
  s_paths[size_t(i)] = nullptr;
  s_names[size_t(i)].clear();
  return true;
}

// The copy gets the new generated name, not the source's name.
int32_t Path_Duplicate(int32_t i) {
  if (!Path_Exists(i)) return -1;
  const int32_t n = Path_Add();
  s_paths[size_t(n)]->CopyFrom(*s_paths[size_t(i)]);
  return n;
}

// The target may be a hole inside the table; it is refilled, but it keeps the empty name that
// Path_Delete left. Copying a path onto itself shows an error and returns false.
bool Path_Assign(int32_t target, int32_t source) {
  if (target < 0 || target >= Path_Number() || !Path_Exists(source)) return false;
  if (target == source) {
    ShowErrorMessage("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  if (!s_paths[size_t(target)]) s_paths[size_t(target)] = new CPath();
  s_paths[size_t(target)]->CopyFrom(*s_paths[size_t(source)]);
  return true;
}

// ---- path following ----

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                          int32_t endAction) {
  // path_index is set before any check, so a negative path just stops following. A missing path or
  // one with zero length stops it too. A negative scale stores everything but ends following.
  path_index = path;
  if (path < 0) return;
  CPath* p = Path_Data(path);
  if (!p || !(p->GetLength() > 0)) {
    path_index = -1;
    return;
  }
  path_speed = speed;
  path_position = speed >= 0 ? 0.0f : 1.0f;
  path_positionprevious = path_position;
  path_scale = scale;
  if (scale < 0) path_index = -1;
  path_orientation = orientation;
  path_endaction = endAction;
  // The anchor is where the path's first point lands. With relative set, the anchor is the
  // instance's current position; with a negative speed, the first AdvancePath then moves the
  // instance to where the path's end falls from that anchor.
  if (relative) {
    pathX = x;
    pathY = y;
  } else {
    const float t = speed >= 0 ? 0.0f : 1.0f;
    SetPosition(p->XPosition(t), p->YPosition(t));
    pathX = p->XPosition(0);
    pathY = p->YPosition(0);
  }
}

// Returns true when the path ends or wraps while the speed is nonzero. The step is speed × point
// speed / (scale × 100) / length. Example: speed 4, point speed 100, scale 1 and length 200
// advance by 0.02, which is 4 units per call.
bool CInstance::AdvancePath() {
  if (path_index < 0) return false;
  CPath* p = Path_Data(path_index);
  if (!p || !(p->GetLength() > 0)) return false;
  const double a = double(path_orientation) * kPiF / 180.0;
  const float c = float(std::cos(a)), s = float(std::sin(a));
  const float pointSpeed = p->SpeedPosition(path_position);
  // A zero scale would divide by zero; the instance then stays where it is
  // on the path.
  if (path_scale != 0) path_position += path_speed * (pointSpeed / (path_scale * 100.0f)) / p->GetLength();
  bool ended = false;
  // Reaching exactly 0 or 1 counts as an end too.
  if (path_position >= 1 || path_position <= 0) {
    ended = path_speed != 0;
    // Action 0 picks the end from the sign of the speed; the other actions pick it from the
    // position.
    const bool atEnd = path_endaction == 0 ? path_speed >= 0 : path_position >= 1;
    switch (path_endaction) {
      case 0:
        if (path_speed > 0) {
          path_position = 1;
          path_index = -1;
        } else if (path_speed < 0) {
          path_position = 0;
          path_index = -1;
        }
        break;
      case 1:
        // Wraps the overshoot: 1.03 becomes 0.03.
        path_position += atEnd ? -1.0f : 1.0f;
        break;
      case 2: {
        // Moves the anchor by the rotated, scaled vector from start to end, so the next run starts
        // where this one ended.
        const float dx = p->XPosition(1) - p->XPosition(0), dy = p->YPosition(1) - p->YPosition(0);
        const float ex = (c * dx + s * dy) * path_scale, ey = (c * dy - s * dx) * path_scale;
        if (atEnd) {
          pathX += ex, pathY += ey;
          path_position -= 1;
        } else {
          pathX -= ex, pathY -= ey;
          path_position += 1;
        }
        break;
      }
      case 3:
        if (atEnd) {
          // Reflects the overshoot and turns the direction: 1.03 becomes 0.97 with a negative
          // speed.
          path_position = 2 - path_position;
          path_speed = -std::fabs(path_speed);
        } else {
          path_position = -path_position;
          path_speed = std::fabs(path_speed);
        }
        break;
      default:
        // Any other action stops at position 1, even when the instance was moving backwards.
        path_position = 1;
        path_index = -1;
        break;
    }
  }
  // The target is the anchor plus the offset from the path's start, rotated and scaled. At
  // orientation 90 an offset of (10, 0) becomes (0, -10).
  const float px = p->XPosition(path_position) - p->XPosition(0);
  const float py = p->YPosition(path_position) - p->YPosition(0);
  const float tx = pathX + (c * px + s * py) * path_scale;
  const float ty = pathY + (c * py - s * px) * path_scale;
  SetHSpeed(tx - x);
  SetVSpeed(ty - y);
  if (speed != 0) SetSpeed(0);
  SetPosition(tx, ty);
  return ended;
}
