/*
 * Recognises touch gestures from the touching pointer devices and hands each event raised, with a
 * ds_map of its positions, to g_GestureWorld.dispatch. Each Gesture_Process call frees the
 * previous step's maps, samples every touching device into a per-touch ring, updates every
 * unfinished gesture, dispatches the events, drops finished gestures, and only then starts new
 * ones. One-finger gestures form a chain: an unknown press becomes a tap or a drag, and a tap can
 * hand over to a double tap or a drag. Each successor copies positions through TakeOver, and the
 * old gesture finishes. A gesture's state is -2 when built, 0 once added, 1 or 2 while running and
 * -1 when finished.
 */
#include "input/gesture.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/timer.h"
#include "ds/ds_containers.h"
#include "input/io.h"

GestureSettings g_GestureSettings;
GestureWorld g_GestureWorld;

namespace {

constexpr int kTouchDevices = 10;
// One slot stays empty so that head == tail can mean empty, so a ring holds at most 63 samples;
// the 64th add drops the oldest.
constexpr int kRingSize = 64;
constexpr double kPi = 3.14159265358979323846;
// Turns the rotation's radian changes into the degree values put in its event maps.
constexpr double kDegreesPerRadian = 57.2957763671875;

// ---- touch records ----

struct TouchSample {
  // Microseconds, from the clock Gesture_Process reads.
  uint64_t time = 0;
  int32_t x = 0, y = 0;    // window pixels
  float ix = 0, iy = 0;    // inches
  float vx = 0, vy = 0;    // inches per second
};

struct TouchRecord {
  int32_t device = 0;
  int32_t touchId = 0;
  TouchSample start;
  TouchSample ring[kRingSize];
  int head = 0, tail = 0;  // samples run from tail up to head; equal when empty
  // Set on the first step the device is no longer touching, without adding a sample; the record is
  // erased at the start of the next Touch_UpdateRecords, so two-finger gestures see the lift for
  // one step.
  bool released = false;
  uint64_t releaseTime = 0;

  bool Empty() const { return head == tail; }
  // Valid only when not Empty; with head at 0 it wraps to 63.
  int Newest() const { return (head + kRingSize - 1) % kRingSize; }
  // The sample before index, or -1 when index is the oldest.
  int Older(int index) const { return index == tail ? -1 : (index + kRingSize - 1) % kRingSize; }
};

std::vector<TouchRecord> g_touches;
// A new id is taken for every new record, so a device lifted and pressed again is a different
// touch, and two-finger gestures, which key on touch ids, do not resume.
int32_t g_nextTouchId = 0;
int32_t g_nextGestureId = 0;

// Falls back to 96 when no callback is installed or it returns zero or less, so the inch
// conversions never divide by zero.
float DpiX() {
  const float d = g_GestureWorld.dpiX ? g_GestureWorld.dpiX() : 96.0f;
  return d > 0 ? d : 96.0f;
}
float DpiY() {
  const float d = g_GestureWorld.dpiY ? g_GestureWorld.dpiY() : 96.0f;
  return d > 0 ? d : 96.0f;
}

// At 96 dpi on both axes, dx 96 and dy 0 gives 1 inch.
float Touch_InchDistance(double dx, double dy) {
  const double ix = dx / DpiX(), iy = dy / DpiY();
  return float(std::sqrt(ix * ix + iy * iy));
}

// A device counts as touching while its first button is down.
bool Touching(int32_t device) { return IO_ButtonDown(1, device); }

void DevicePosition(int32_t device, int32_t* x, int32_t* y) {
  *x = IO_GetRawMouseX(device);
  *y = IO_GetRawMouseY(device);
}

void TouchRing_Add(TouchRecord* r, uint64_t now, int32_t x, int32_t y) {
  TouchSample s;
  s.time = now;
  s.x = x;
  s.y = y;
  s.ix = float(x) / DpiX();
  s.iy = float(y) / DpiY();
  if (!r->Empty()) {
    const TouchSample& prev = r->ring[r->Newest()];
    // Velocity stays zero for the first sample and when the clock has not moved; otherwise 0.1
    // inch over 50000 microseconds gives 2 inches per second.
    if (now > prev.time) {
      const float seconds = float(now - prev.time) / 1e6f;
      s.vx = (s.ix - prev.ix) / seconds;
      s.vy = (s.iy - prev.iy) / seconds;
    }
  }
  r->ring[r->head] = s;
  r->head = (r->head + 1) % kRingSize;
  if (r->head == r->tail) r->tail = (r->tail + 1) % kRingSize;  // full: the oldest goes
}

TouchRecord* FindTouch(int32_t touchId) {
  for (TouchRecord& r : g_touches)
    if (r.touchId == touchId) return &r;
  return nullptr;
}

// Records marked released on the last step are dropped first. Held records then get one new sample
// each, and only after that are records made for newly touching devices, so a new record starts
// with exactly one sample.
void Touch_UpdateRecords(uint64_t now) {
  g_touches.erase(std::remove_if(g_touches.begin(), g_touches.end(), [](const TouchRecord& r) { return r.released; }),
                  g_touches.end());
  for (TouchRecord& r : g_touches) {
    if (!Touching(r.device)) {
      r.released = true;
      r.releaseTime = now;
      continue;
    }
    int32_t x, y;
    DevicePosition(r.device, &x, &y);
    TouchRing_Add(&r, now, x, y);
  }
  for (int32_t device = 0; device < kTouchDevices; ++device) {
    if (!Touching(device)) continue;
    const bool known = std::any_of(g_touches.begin(), g_touches.end(),
                                   [device](const TouchRecord& r) { return r.device == device; });
    if (known) continue;
    TouchRecord r;
    r.device = device;
    r.touchId = g_nextTouchId++;
    int32_t x, y;
    DevicePosition(device, &x, &y);
    TouchRing_Add(&r, now, x, y);
    // The first sample becomes the origin that pinch detection measures each finger's travel from.
    r.start = r.ring[r.Newest()];
    g_touches.push_back(r);
  }
}

// ---- points in the three spaces ----

struct Spaces {
  int32_t rawX, rawY, roomX, roomY, guiX, guiY;
};

// Room coordinates equal the raw window point when no toRoom callback is installed.
Spaces Gesture_ConvertPoint(int32_t view, int32_t x, int32_t y) {
  Spaces s{x, y, x, y, x, y};
  if (g_GestureWorld.toRoom) g_GestureWorld.toRoom(view, x, y, &s.roomX, &s.roomY);
  IO_WindowToGui(x, y, &s.guiX, &s.guiY);
  return s;
}

int32_t ViewAt(int32_t x, int32_t y) { return g_GestureWorld.viewAt ? g_GestureWorld.viewAt(x, y) : -1; }

// ---- events ----

struct GestureEventRecord {
  int32_t kind;
  int32_t map;
  // Copied from the gesture when raised, so later target changes do not alter events already
  // queued.
  std::vector<int32_t> targets;
};
std::vector<GestureEventRecord> g_events;

class MapBuilder {
 public:
  void Add(const char* key, double value) { entries_.push_back({key, value, nullptr}); }
  void AddPoint(const char* x, const char* y, int32_t vx, int32_t vy) {
    Add(x, vx);
    Add(y, vy);
  }
  // Keys are the string literals passed to Add; points add two entries, x first.
  int32_t Make() const { return DsMap_Create(int32_t(entries_.size()), entries_.data()); }

 private:
  std::vector<DsMapEntry> entries_;
};

// Event maps live from the step that raised them until the next call here, so they stay valid
// through dispatch.
void Gesture_ClearEvents() {
  DsMutexHold hold;
  for (const GestureEventRecord& e : g_events) DsMap_DestroyIndex(e.map);
  g_events.clear();
}

// ---- gestures ----

class CGesture;
// Owns every gesture; successors are appended while Gesture_Process is iterating it by index.
std::vector<std::unique_ptr<CGesture>> g_gestures;

void AddGesture(CGesture* g);

class CGesture {
 public:
  CGesture(uint64_t now) : id(g_nextGestureId++), startTime(now), lastUpdateTime(now) {}
  virtual ~CGesture() = default;
  virtual void Update(uint64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTouch(int32_t touchId) const = 0;
  virtual int32_t TouchCount() const = 0;

  void Raise(int32_t kind, int32_t map) { g_events.push_back({kind, map, targets}); }
  // The instances under a window point that take these kinds, replacing the
  // list or added to it.
  void Gesture_CollectTargets(std::initializer_list<int32_t> kinds, int32_t view, int32_t x, int32_t y,
                              bool append) {
    if (!append) targets.clear();
    if (!g_GestureWorld.collectTargets) return;
    const Spaces p = Gesture_ConvertPoint(view, x, y);
    for (int32_t kind : kinds) {
      std::vector<int32_t> found;
      g_GestureWorld.collectTargets(kind, p.roomX, p.roomY, &found);
      for (int32_t id : found)
        if (std::find(targets.begin(), targets.end(), id) == targets.end()) targets.push_back(id);
    }
  }
  void Finish() { state = -1; }

  int32_t id;
  // Set by each subclass on its first update (4 for pinch, 5 for rotate); PairFree compares it.
  int32_t kind = -1;
  std::vector<int32_t> targets;
  int32_t state = -2;
  uint64_t startTime;
  // Gesture_Process writes this after each Update, so inside Update it holds the previous step's
  // time.
  uint64_t lastUpdateTime;
};

// Takes ownership. Called from inside an Update, the new gesture sits past the loop's current
// index and so is updated in the same step.
void AddGesture(CGesture* g) {
  g->state = 0;
  g_gestures.emplace_back(g);
}

class CSingleFingerGesture : public CGesture {
 public:
  CSingleFingerGesture(int32_t device_, uint64_t now) : CGesture(now), device(device_) {}
  bool UsesDevice(int32_t d) const override { return d == device; }
  // One-finger gestures claim devices, not touch records, so PairFree never counts them.
  bool UsesTouch(int32_t) const override { return false; }
  int32_t TouchCount() const override { return 1; }

  // Takes the finger's new position while it is down.
  void Track(uint64_t now) {
    // After the lift the positions keep their last held values, which the lift handlers read.
    if (!Touching(device)) return;
    prevX = curX;
    prevY = curY;
    DevicePosition(device, &curX, &curY);
    deltaX = curX - prevX;
    deltaY = curY - prevY;
    // Speed is in inches per second over the time since the previous update.
    if (now > lastUpdateTime) speed = Touch_InchDistance(deltaX, deltaY) / (float(now - lastUpdateTime) / 1e6f);
    // The view is fixed the first time it is still unset and is then kept across the chain by
    // TakeOver.
    if (view == -1) view = ViewAt(curX, curY);
  }
  // The map of an event at p, with q the point its differences are from.
  MapBuilder MakeEventMap(int32_t x, int32_t y, int32_t x2, int32_t y2) const {
    // diff fields are p minus q in each space; the start fields always come from startX and
    // startY.
    const Spaces p = Gesture_ConvertPoint(view, x, y), q = Gesture_ConvertPoint(view, x2, y2);
    const Spaces s = Gesture_ConvertPoint(view, startX, startY);
    MapBuilder m;
    m.Add("gesture", id);
    m.Add("touch", device);
    m.AddPoint("posX", "posY", p.roomX, p.roomY);
    m.AddPoint("rawposX", "rawposY", p.rawX, p.rawY);
    m.AddPoint("guiposX", "guiposY", p.guiX, p.guiY);
    m.AddPoint("diffX", "diffY", p.roomX - q.roomX, p.roomY - q.roomY);
    m.AddPoint("rawdiffX", "rawdiffY", p.rawX - q.rawX, p.rawY - q.rawY);
    m.AddPoint("guidiffX", "guidiffY", p.guiX - q.guiX, p.guiY - q.guiY);
    m.AddPoint("rawstartposX", "rawstartposY", s.rawX, s.rawY);
    m.AddPoint("guistartposX", "guistartposY", s.guiX, s.guiY);
    m.AddPoint("viewstartposX", "viewstartposY", s.roomX, s.roomY);
    return m;
  }
  // Takes over where another single-finger gesture is.
  void TakeOver(const CSingleFingerGesture& from) {
    // Only positions and view move across; the receiver keeps its own device, id, state, times and
    // empty target list.
    view = from.view;
    curX = from.curX;
    curY = from.curY;
    prevX = from.prevX;
    prevY = from.prevY;
    startX = from.startX;
    startY = from.startY;
  }
  bool Lifted() const { return !Touching(device); }
  // Measures one step's movement, not the distance from the start: at 96 dpi with a 0.1 inch
  // limit, a 10-pixel step exceeds it.
  bool MovedTooFar() const { return Touch_InchDistance(deltaX, deltaY) > g_GestureSettings.dragDistance; }

  int32_t device;
  int32_t view = -1;
  int32_t curX = 0, curY = 0, prevX = 0, prevY = 0, startX = 0, startY = 0;
  int32_t deltaX = 0, deltaY = 0;
  float speed = 0;
};

class CGestureDrag : public CSingleFingerGesture {
 public:
  using CSingleFingerGesture::CSingleFingerGesture;
  void Update(uint64_t now) override {
    // The previous step's time, used for the release speed.
    const uint64_t last = lastUpdateTime;
    Track(now);
    // The first update collects targets at the start point and raises a start event with zero
    // differences, without checking for a lift.
    if (state == 0) {
      kind = 3;
      Gesture_CollectTargets({kGestureDragStart, kGestureDragging, kGestureDragEnd, kGestureFlick}, view, startX,
                             startY, true);
      Raise(kGestureDragStart, MakeEventMap(startX, startY, startX, startY).Make());
      state = 1;
      return;
    }
    if (Lifted()) {
      const float seconds = float(now - last) / 1e6f;
      // Track stops at the lift, so this is the last held step's movement over one step's time: 10
      // pixels at 96 dpi in 0.05 seconds is about 2.08 inches per second, a flick at the default
      // 2.
      const float releaseSpeed = seconds > 0 ? Touch_InchDistance(curX - prevX, curY - prevY) / seconds : 0.0f;
      const bool flick = releaseSpeed > g_GestureSettings.flickSpeed;
      MapBuilder end = MakeEventMap(curX, curY, prevX, prevY);
      end.Add("isflick", flick ? 1 : 0);
      Raise(kGestureDragEnd, end.Make());
      // The flick follows the drag end and shares its targets.
      if (flick) Raise(kGestureFlick, MakeEventMap(curX, curY, prevX, prevY).Make());
      Finish();
      return;
    }
    // Dragging is raised only on steps where the finger actually moved.
    if (curX != prevX || curY != prevY) Raise(kGestureDragging, MakeEventMap(curX, curY, prevX, prevY).Make());
  }
};

// Starts a drag where this gesture started.
void StartDragFrom(const CSingleFingerGesture& g, uint64_t now) {
  // The drag keeps the original start point through TakeOver and is updated later in the same
  // step, so its start event is raised then.
  auto* drag = new CGestureDrag(g.device, now);
  drag->TakeOver(g);
  AddGesture(drag);
}

class CGestureTap : public CSingleFingerGesture {
 public:
  using CSingleFingerGesture::CSingleFingerGesture;
  void Update(uint64_t now) override {
    Track(now);
    // Tap counting switches between two machines on every update, not just at creation.
    if (!g_GestureSettings.tapCount) {
      UpdateUncounted(now);
      return;
    }
    switch (state) {
      // Created on the lift, so the first tap is raised at once at the lift point.
      case 0:
        kind = 1;
        tapCount = 1;
        RaiseTap(curX, curY, 1);
        startTime = now;
        state = 1;
        break;
      // Waiting up to doubleTapTime for another press near the start point; a press too far away
      // ends the tap.
      case 1:
        if (now - startTime > g_GestureSettings.doubleTapTime) {
          Finish();
        } else if (!Lifted()) {
          if (Touch_InchDistance(curX - startX, curY - startY) > g_GestureSettings.doubleTapDistance) {
            Finish();
            break;
          }
          startTime = now;
          state = 2;
          // Only the first repeat spawns a double tap; later repeats just keep counting.
          if (tapCount == 1) StartDoubleTap(now);
        }
        break;
      // The finger is down again: holding past dragTime or a large step turns it into a drag, and
      // a lift raises the next counted tap and waits again.
      case 2:
        if (!Lifted()) {
          if (now - startTime > g_GestureSettings.dragTime || MovedTooFar()) {
            StartDragFrom(*this, now);
            Finish();
          }
        } else {
          ++tapCount;
          RaiseTap(curX, curY, tapCount);
          startTime = now;
          state = 1;
        }
        break;
      default:
        break;
    }
  }
  void RaiseTap(int32_t x, int32_t y, int32_t count) {
    // Targets are replaced, so each tap goes to the instances under its own point.
    Gesture_CollectTargets({kGestureTap}, view, x, y, false);
    MapBuilder m = MakeEventMap(x, y, x, y);
    m.Add("tapcount", count);
    Raise(kGestureTap, m.Make());
  }

  // The taps raised so far in this sequence, 1 after the first.
  int32_t tapCount = 0;

 private:
  void StartDoubleTap(uint64_t now);
  // Without tap counting a second press makes a double tap instead of a
  // second tap; a lone press is one tap once the wait is over.
  void UpdateUncounted(uint64_t now) {
    if (state == 0) {
      kind = 1;
      startTime = now;
      state = 1;
      return;
    }
    if (now - startTime > g_GestureSettings.doubleTapTime) {
      RaiseTap(curX, curY, 1);
      Finish();
    } else if (!Lifted()) {
      if (Touch_InchDistance(curX - startX, curY - startY) <= g_GestureSettings.doubleTapDistance) {
        StartDoubleTap(now);
      } else {
        RaiseTap(curX, curY, 1);
      }
      // Finishing while the second press is held frees the device, so Gesture_StartSingle gives
      // that press a new unknown gesture in the same step.
      Finish();
    }
  }
};

class CGestureDoubleTap : public CGestureTap {
 public:
  using CGestureTap::CGestureTap;
  // Only RaiseTap and the position state come from CGestureTap; its tap machine is not used.
  void Update(uint64_t now) override {
    Track(now);
    kind = 2;
    // The double-tap event is raised where the second press lifts, with freshly collected targets.
    if (Lifted()) {
      Gesture_CollectTargets({kGestureDoubleTap}, view, curX, curY, false);
      MapBuilder m = MakeEventMap(curX, curY, curX, curY);
      m.Add("tapcount", 2);
      Raise(kGestureDoubleTap, m.Make());
      Finish();
      return;
    }
    if (now - startTime > g_GestureSettings.dragTime || MovedTooFar()) {
      // With counting on, the counting tap still owns the press and makes the drag itself, so this
      // gesture only finishes.
      if (!g_GestureSettings.tapCount) {
        StartDragFrom(*this, now);
        RaiseTap(startX, startY, 1);
      }
      Finish();
    }
  }
};

void CGestureTap::StartDoubleTap(uint64_t now) {
  auto* d = new CGestureDoubleTap(device, now);
  d->TakeOver(*this);
  // The double tap measures its movement from the second press, not from the first.
  d->startX = curX;
  d->startY = curY;
  AddGesture(d);
}

class CGestureUnknown : public CSingleFingerGesture {
 public:
  using CSingleFingerGesture::CSingleFingerGesture;
  // Every new press starts here; startTime is the press time, so dragTime counts from it.
  void Update(uint64_t now) override {
    Track(now);
    if (Lifted()) {
      auto* tap = new CGestureTap(device, now);
      tap->TakeOver(*this);
      AddGesture(tap);
      Finish();
    } else if (now - startTime > g_GestureSettings.dragTime || MovedTooFar()) {
      StartDragFrom(*this, now);
      Finish();
    }
  }
};

// ---- two fingers ----

// The angle of a vector in 0..2pi: acos of its y part over its length,
// mirrored when x is negative.
double DirectionAngle(double x, double y) {
  // Measured from the positive y axis: (0, 1) gives 0, (1, 0) gives pi/2 and (-1, 0) gives 3pi/2.
  const double length = std::sqrt(x * x + y * y);
  if (length == 0) return 0;
  // The clamp keeps rounding past plus or minus 1 from making acos return NaN.
  const double a = std::acos(std::clamp(y / length, -1.0, 1.0));
  return x < 0 ? 2 * kPi - a : a;
}

// Brings a difference into -pi..pi: 3pi/2 becomes -pi/2.
double WrapAngle(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

class CTwoFingerGesture : public CGesture {
 public:
  // Touches are held by id, so the gesture ends if either finger is lifted, even if its device is
  // pressed again.
  CTwoFingerGesture(const TouchRecord& a, const TouchRecord& b, uint64_t now)
      : CGesture(now), touch1(a.touchId), touch2(b.touchId), device1(a.device), device2(b.device) {}
  bool UsesDevice(int32_t d) const override { return d == device1 || d == device2; }
  bool UsesTouch(int32_t t) const override { return t == touch1 || t == touch2; }
  int32_t TouchCount() const override { return 2; }

  // The newest positions of both touches (x1, y1, x2, y2); false when one is
  // gone or lifted.
  bool Positions(int32_t p[4], bool* moved) const {
    const TouchRecord* a = FindTouch(touch1);
    const TouchRecord* b = FindTouch(touch2);
    // A released record is still present for one step, so this catches the lift before the record
    // is erased.
    if (!a || !b || a->released || b->released || a->Empty() || b->Empty()) return false;
    const TouchSample& sa = a->ring[a->Newest()];
    const TouchSample& sb = b->ring[b->Newest()];
    p[0] = sa.x;
    p[1] = sa.y;
    p[2] = sb.x;
    p[3] = sb.y;
    // A record with a single sample has no older one and counts as not moved.
    auto movedSince = [](const TouchRecord* r, const TouchSample& s) {
      const int older = r->Older(r->Newest());
      return older >= 0 && (r->ring[older].x != s.x || r->ring[older].y != s.y);
    };
    *moved = movedSince(a, sa) || movedSince(b, sb);
    return true;
  }
  // touch1 and touch2 carry device numbers; the positions come from the points passed in.
  MapBuilder BaseMap(const int32_t f[4]) const {
    const Spaces p = Gesture_ConvertPoint(view, f[0], f[1]), q = Gesture_ConvertPoint(view, f[2], f[3]);
    MapBuilder m;
    m.Add("gesture", id);
    m.Add("touch1", device1);
    m.Add("touch2", device2);
    m.AddPoint("posX1", "posY1", p.roomX, p.roomY);
    m.AddPoint("rawposX1", "rawposY1", p.rawX, p.rawY);
    m.AddPoint("guiposX1", "guiposY1", p.guiX, p.guiY);
    m.AddPoint("posX2", "posY2", q.roomX, q.roomY);
    m.AddPoint("rawposX2", "rawposY2", q.rawX, q.rawY);
    m.AddPoint("guiposX2", "guiposY2", q.guiX, q.guiY);
    return m;
  }

  // The first update: the centre between the fingers, the view under it and
  // the instances there that take these kinds. False (and finished) when a
  // finger is already gone.
  bool Begin(bool present, int32_t gestureKind, std::initializer_list<int32_t> kinds, const int32_t p[4]) {
    // A false return leaves the gesture finished without any event.
    if (!present) {
      Finish();
      return false;
    }
    kind = gestureKind;
    // The centre is computed once here and never updated, so later midpoint and pivot fields stay
    // at the start; fingers at x 101 and 104 give 102.5, truncated to 102 for the view lookup.
    centreX = float(p[0] + p[2]) / 2;
    centreY = float(p[1] + p[3]) / 2;
    view = ViewAt(int32_t(centreX), int32_t(centreY));
    Gesture_CollectTargets(kinds, view, int32_t(centreX), int32_t(centreY), true);
    std::copy(p, p + 4, last);
    state = 1;
    return true;
  }

  int32_t touch1, touch2, device1, device2;
  int32_t view = -1;
  float centreX = 0, centreY = 0;  // the raw midpoint or pivot
  int32_t last[4] = {};            // both fingers where they were last seen
};

class CGesturePinch : public CTwoFingerGesture {
 public:
  using CTwoFingerGesture::CTwoFingerGesture;
  // Detection runs after the update loop, so a pinch's first update is on the step after it was
  // found.
  void Update(uint64_t) override {
    int32_t p[4];
    bool moved = false;
    const bool present = Positions(p, &moved);
    if (state == 0) {
      if (!Begin(present, 4, {kGesturePinchIn, kGesturePinchOut, kGesturePinchStart, kGesturePinchEnd}, p)) return;
      startDistance = previousDistance = Touch_InchDistance(p[2] - p[0], p[3] - p[1]);
      Raise(kGesturePinchStart, Map(p, 1, 1));
      return;
    }
    if (!present) {
      // The end reports the last positions seen while both fingers were down.
      Raise(kGesturePinchEnd, Map(last, 1, 1));
      Finish();
      return;
    }
    std::copy(p, p + 4, last);
    // With no movement the distance cannot change, so nothing is raised.
    if (!moved) return;
    const float d = Touch_InchDistance(p[2] - p[0], p[3] - p[1]);
    // Scales of 1 when a distance is zero. Start 1 inch, previous 1.2, now 1.5 gives relative
    // 1.25, a pinch out, and absolute 1.5; an unchanged distance raises nothing.
    const float absolute = startDistance > 0 ? d / startDistance : 1;
    const float relative = previousDistance > 0 ? d / previousDistance : 1;
    previousDistance = d;
    if (relative > 1) Raise(kGesturePinchOut, Map(p, relative, absolute));
    else if (relative < 1) Raise(kGesturePinchIn, Map(p, relative, absolute));
  }

 private:
  int32_t Map(const int32_t p[4], float relative, float absolute) {
    MapBuilder m = BaseMap(p);
    // The room and gui midpoint come from the fixed centre; the raw one is kept as a float.
    const Spaces c = Gesture_ConvertPoint(view, int32_t(centreX), int32_t(centreY));
    m.AddPoint("midpointX", "midpointY", c.roomX, c.roomY);
    m.Add("rawmidpointX", centreX);
    m.Add("rawmidpointY", centreY);
    m.AddPoint("guimidpointX", "guimidpointY", c.guiX, c.guiY);
    m.Add("relativescale", relative);
    m.Add("absolutescale", absolute);
    return m.Make();
  }
  float startDistance = 0, previousDistance = 0;
};

// The direction from the first finger to the second, in inches.
double InchAngle(const int32_t p[4]) { return DirectionAngle(double(p[2] - p[0]) / DpiX(), double(p[3] - p[1]) / DpiY()); }

class CGestureRotate : public CTwoFingerGesture {
 public:
  using CTwoFingerGesture::CTwoFingerGesture;
  // Unlike the pinch, any angle change raises an event; the moved flag is not consulted.
  void Update(uint64_t) override {
    int32_t p[4];
    bool moved = false;
    const bool present = Positions(p, &moved);
    if (state == 0) {
      if (!Begin(present, 5, {kGestureRotating, kGestureRotateStart, kGestureRotateEnd}, p)) return;
      startAngle = previousAngle = InchAngle(p);
      Raise(kGestureRotateStart, Map(p, 0, 0));
      return;
    }
    if (!present) {
      // The end carries no relative angle, only the total.
      Raise(kGestureRotateEnd, Map(last, 0, accumulated));
      Finish();
      return;
    }
    std::copy(p, p + 4, last);
    const double angle = InchAngle(p);
    if (angle == previousAngle) return;
    // Wrapping keeps the change small across the 0 and 2pi seam: from 6.2 rad to 0.1 rad the raw
    // difference is -6.1 and the wrapped one is about 0.18.
    const double change = WrapAngle(angle - previousAngle);
    accumulated += change;
    previousAngle = angle;
    Raise(kGestureRotating, Map(p, change, accumulated));
  }

 private:
  int32_t Map(const int32_t p[4], double relative, double absolute) {
    MapBuilder m = BaseMap(p);
    const Spaces c = Gesture_ConvertPoint(view, int32_t(centreX), int32_t(centreY));
    m.AddPoint("pivotX", "pivotY", c.roomX, c.roomY);
    m.Add("rawpivotX", centreX);
    m.Add("rawpivotY", centreY);
    m.AddPoint("guipivotX", "guipivotY", c.guiX, c.guiY);
    // Both angles leave in degrees.
    m.Add("relativeangle", relative * kDegreesPerRadian);
    m.Add("absoluteangle", absolute * kDegreesPerRadian);
    return m.Make();
  }
  double startAngle = 0, previousAngle = 0, accumulated = 0;
};

// Whether a pair of touches may start a two-finger gesture of that kind:
// not when one of that kind has both, nor when any two-finger gesture has
// exactly one of them.
bool PairFree(const TouchRecord& a, const TouchRecord& b, int32_t kind) {
  // Finished gestures are skipped, so a pair freed this step can start again at once.
  for (const auto& g : g_gestures) {
    if (g->state == -1 || g->TouchCount() != 2) continue;
    const bool ua = g->UsesTouch(a.touchId), ub = g->UsesTouch(b.touchId);
    if (ua && ub && g->kind == kind) return false;
    // A pair where one touch is in a two-finger gesture and the other is not is refused, so a
    // touch joins two-finger gestures only together with the same partner.
    if (ua != ub) return false;
  }
  return true;
}

template <typename Fn>
void ForEachTouchPair(Fn fn) {
  // Visits each unordered pair once, in record creation order, skipping released or empty records.
  for (size_t i = 0; i < g_touches.size(); ++i)
    for (size_t j = i + 1; j < g_touches.size(); ++j) {
      if (g_touches[i].released || g_touches[j].released || g_touches[i].Empty() || g_touches[j].Empty()) continue;
      fn(g_touches[i], g_touches[j]);
    }
}

void Gesture_DetectPinch(uint64_t now) {
  const GestureSettings& s = g_GestureSettings;
  // The thresholds become cosines; a 45 degree setting gives about 0.707.
  const double towards = std::cos(s.pinchAngleTowards * kPi / 180);
  const double away = -std::cos(s.pinchAngleAway * kPi / 180);
  const double parallel = -std::cos(s.pinchParallelAngle * kPi / 180);
  // A movement counts as along the line when it points within the toward angle of the other finger
  // or within the away angle of the opposite direction.
  auto outside = [&](double c) { return c < away || c > towards; };
  ForEachTouchPair([&](const TouchRecord& A, const TouchRecord& B) {
    if (!PairFree(A, B, 4)) return;
    const TouchSample& na = A.ring[A.Newest()];
    const TouchSample& nb = B.ring[B.Newest()];
    // Each finger's travel since its touch began, in inches.
    const double ax = na.ix - A.start.ix, ay = na.iy - A.start.iy;
    const double bx = nb.ix - B.start.ix, by = nb.iy - B.start.iy;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    // Nothing starts until at least one finger has gone farther than pinchDistance from its start.
    if (la <= s.pinchDistance && lb <= s.pinchDistance) return;
    // The unit vector from A to B; ca is then the cosine of A's travel against it, cb that of B's
    // travel against its reverse, so 1 means moving straight toward the other finger.
    double nx = nb.ix - na.ix, ny = nb.iy - na.iy;
    const double ln = std::sqrt(nx * nx + ny * ny);
    if (ln > 0) nx /= ln, ny /= ln;
    else nx = ny = 0;
    const double ca = la > 0 ? (ax * nx + ay * ny) / la : 0;
    const double cb = lb > 0 ? -(bx * nx + by * ny) / lb : 0;
    // The cosine between the two travels; below the parallel value they point nearly opposite
    // ways.
    const double cab = la > 0 && lb > 0 ? (ax * bx + ay * by) / (la * lb) : 0;
    // Three cases, with 0.001 inch as standing still: A still and B along the line, both moving
    // roughly opposite with one along the line, or B still and A along the line. A moving 0.2 inch
    // toward a still B gives ca 1 and starts a pinch.
    const bool start = (la < 0.001 && lb >= 0.001 && outside(cb)) ||
                       (la >= 0.001 && lb >= 0.001 && cab < parallel && (outside(ca) || outside(cb))) ||
                       (lb < 0.001 && outside(ca));
    if (start) AddGesture(new CGesturePinch(A, B, now));
  });
}

void Gesture_DetectRotate(uint64_t now) {
  const double limit = g_GestureSettings.rotateAngle * kPi / 180;
  // Signed, so early on, when now is below rotateTime, the window start goes negative instead of
  // wrapping.
  const int64_t windowStart = int64_t(now) - int64_t(g_GestureSettings.rotateTime);
  ForEachTouchPair([&](const TouchRecord& A, const TouchRecord& B) {
    if (!PairFree(A, B, 5)) return;
    int ia = A.Newest(), ib = B.Newest();
    int64_t t = 0;
    double previous = 0, sum = 0;
    bool havePrevious = false;
    // Walks both rings backwards, newest first, always stepping the newer sample, or both on equal
    // times, and turns the A-to-B direction at each step into a running sum of wrapped changes.
    for (;;) {
      const TouchSample& sa = A.ring[ia];
      const TouchSample& sb = B.ring[ib];
      t = int64_t(std::min(sa.time, sb.time));
      if (int64_t(sa.time) < windowStart && int64_t(sb.time) < windowStart) break;
      // Coinciding fingers have no direction and are skipped.
      if (sa.ix != sb.ix || sa.iy != sb.iy) {
        const double angle = DirectionAngle(sb.ix - sa.ix, sb.iy - sa.iy);
        if (!havePrevious) {
          previous = angle;
          havePrevious = true;
        } else {
          const double next = sum + WrapAngle(angle - previous);
          previous = angle;
          // A sign change means the turning reversed inside the window, which ends the walk.
          const bool flipped = (sum > 0 && next < 0) || (sum < 0 && next > 0);
          sum = next;
          if (flipped) break;
        }
      }
      int na = ia, nb = ib;
      if (sa.time == sb.time) {
        na = A.Older(ia);
        nb = B.Older(ib);
      } else if (sa.time > sb.time) {
        na = A.Older(ia);
      } else {
        nb = B.Older(ib);
      }
      // Either ring running out ends the walk.
      if (na < 0 || nb < 0) break;
      ia = na;
      ib = nb;
    }
    // Starts only when the walk reached back to the window start and the turn exceeds the limit,
    // so the pair must have turned one way for rotateTime: 160000 microseconds and more than 5
    // degrees (about 0.087 rad) with the defaults.
    if (t <= windowStart && std::fabs(sum) > limit) AddGesture(new CGestureRotate(A, B, now));
  });
}

void Gesture_StartSingle(uint64_t now) {
  for (int32_t device = 0; device < kTouchDevices; ++device) {
    if (!Touching(device)) continue;
    // Two-finger gestures claim their devices too, so a finger in a pinch or rotation gets no new
    // single gesture.
    const bool used = std::any_of(g_gestures.begin(), g_gestures.end(), [device](const std::unique_ptr<CGesture>& g) {
      return g->state != -1 && g->UsesDevice(device);
    });
    if (used) continue;
    // Added after the update loop, it is first updated on the next step; start, previous and
    // current begin at the press point.
    auto* g = new CGestureUnknown(device, now);
    DevicePosition(device, &g->curX, &g->curY);
    g->prevX = g->startX = g->curX;
    g->prevY = g->startY = g->curY;
    AddGesture(g);
  }
}

}  // namespace

int32_t Gesture_KindToSubtype(int32_t kind) { return kind >= kGestureTap && kind <= kGestureRotateEnd ? kind : -1; }

// Unfinished gestures run in list order and events go out in the order raised. Finished ones are
// removed only after dispatch, and detection comes last so new gestures see this step's records.
void Gesture_Process() {
  Gesture_ClearEvents();
  // A negative clock reading is clamped to 0 before the unsigned conversion.
  const uint64_t now = uint64_t(std::max<int64_t>(Timer_GetMicroseconds(), 0));
  Touch_UpdateRecords(now);
  // The size is read on every pass so successors added during Update run in this step.
  for (size_t i = 0; i < g_gestures.size(); ++i) {
    CGesture* g = g_gestures[i].get();
    if (g->state == -1) continue;
    g->Update(now);
    g->lastUpdateTime = now;
  }
  if (g_GestureWorld.dispatch)
    for (const GestureEventRecord& e : g_events) g_GestureWorld.dispatch(e.kind, e.map, e.targets);
  g_gestures.erase(std::remove_if(g_gestures.begin(), g_gestures.end(),
                                  [](const std::unique_ptr<CGesture>& g) { return g->state == -1; }),
                   g_gestures.end());
  Gesture_StartSingle(now);
  Gesture_DetectPinch(now);
  Gesture_DetectRotate(now);
}

void Gesture_Shutdown() {
  Gesture_ClearEvents();
  g_gestures.clear();
  g_touches.clear();
}

// Includes gestures created this step that have not yet been updated.
int32_t Gesture_ActiveCount() { return int32_t(g_gestures.size()); }
