// Touch gestures: taps, double taps, drags and flicks of one finger, pinches
// and rotations of two. Pointer devices 0 to 9 count as touching while their
// first button is down (on this platform only device 0, the mouse, moves).
// Once a step the recogniser samples the touching devices, moves every
// gesture on, and hands the gesture events it raised to the world, each
// with a ds_map of its positions. It runs only for images of the new format.
#pragma once

#include <cstdint>
#include <vector>

// The settings: times in microseconds, distances in inches, speeds in
// inches per second, angles in degrees.
struct GestureSettings {
  uint64_t dragTime = 160000;
  float dragDistance = 0.1f;
  float flickSpeed = 2.0f;
  uint64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45;
  float pinchAngleAway = 45;
  float pinchParallelAngle = 45;
  uint64_t rotateTime = 160000;
  float rotateAngle = 5;
  bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// Gesture event kinds; the local event subtype is the kind, the global one
// the kind + 64.
enum GestureEventKind : int32_t {
  kGestureTap, kGestureDoubleTap, kGestureDragStart, kGestureDragging, kGestureDragEnd, kGestureFlick,
  kGesturePinchStart, kGesturePinchIn, kGesturePinchOut, kGesturePinchEnd, kGestureRotateStart,
  kGestureRotating, kGestureRotateEnd,
};
constexpr int32_t kGestureEventType = 13;
// The local subtype of a kind, -1 for anything else.
int32_t Gesture_KindToSubtype(int32_t kind);

// What the recogniser needs of the world, installed by the runner.
struct GestureWorld {
  // A window point in room coordinates, through that view (-1: the view
  // the mouse conversion would pick).
  void (*toRoom)(int32_t view, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) = nullptr;
  // The view under a window point, -1 for none.
  int32_t (*viewAt)(int32_t wx, int32_t wy) = nullptr;
  // Screen resolution in pixels per inch.
  float (*dpiX)() = nullptr;
  float (*dpiY)() = nullptr;
  // The ids of the instances that take local events of that kind and hold
  // the room point.
  void (*collectTargets)(int32_t kind, int32_t roomX, int32_t roomY, std::vector<int32_t>* ids) = nullptr;
  // Raises one gesture event: locally at the targets, then globally; the
  // map is the event's data while it runs.
  void (*dispatch)(int32_t kind, int32_t map, const std::vector<int32_t>& targets) = nullptr;
};
extern GestureWorld g_GestureWorld;

// One step of recognition (from the mouse phase).
void Gesture_Process();
// Drops every touch, gesture and pending event (at shutdown and between
// games); the settings stay.
void Gesture_Shutdown();
// Gestures in progress, for tests.
int32_t Gesture_ActiveCount();
