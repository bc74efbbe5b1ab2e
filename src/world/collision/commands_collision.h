// The engine-side cores of the collision queries, the placement tests, the
// movement commands and the motion planners. Targets: -3 all instances of
// the room, 0..99999 an object with its descendants, 100000 and above an
// instance id; every other target finds nothing.
#pragma once

#include <cstdint>

// Only pointers to instances appear here, so a declaration is enough.
class CInstance;

// Each collision query returns the first instance of the target whose shape test passes, or
// nullptr. notme leaves self out, and precise is handed to the instance's own test.
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notme);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notme);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notme);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notme);
// Tests self at (x, y) and puts it back before returning; a null self finds nothing.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t target);
bool Command_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// Empty ignores solidity, while Free counts only solid instances; both are false for a null self.
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
// Directions are in degrees and each step is one unit; a maxDistance of 0 or below allows 1000
// steps.
void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all);
bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_MoveSnap(CInstance* self, float gridWidth, float gridHeight);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_MoveWrap(CInstance* self, bool horizontal, bool vertical);
// Degrees counterclockwise with y growing downward, so a point straight below gives 270.
float Command_PointDirection(float x1, float y1, float x2, float y2);
bool Command_MpLinearStep(CInstance* self, float gx, float gy, float stepSize, int32_t target, bool all);
bool Command_MpLinearPath(CInstance* self, int32_t path, float gx, float gy, float stepSize, int32_t target,
                          bool all);
// Values below 1 become 1, and the settings hold for every later potential step.
void Command_MpPotentialSettings(float maxRotation, float rotationStep, float lookAhead, bool onSpot);
bool Command_MpPotentialStep(CInstance* self, float gx, float gy, float stepSize, int32_t target, bool all);
bool Command_MpPotentialPath(CInstance* self, int32_t path, float gx, float gy, float stepSize, float factor,
                             int32_t target, bool all);
