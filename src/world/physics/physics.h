// The room's physics world as the rest of the runner sees it: made, copied
// and freed with its room, stepped by the motion phase, and the bodies that
// instances get from their objects' physics settings.
#pragma once

#include <cstdint>

class CInstance;
class CRoom;
class CPhysicsWorld;

// A new world with the scale (metres per pixel) and update speed (sub-steps
// per second), gravity (0, 10).
CPhysicsWorld* PhysicsWorld_New(float scale, int32_t updateSpeed);
// A world taking its scale, update speed, iterations and gravity from another.
CPhysicsWorld* PhysicsWorld_Copy(const CPhysicsWorld* other);
// Frees the world of a room: the room's instances lose their bodies first.
void PhysicsWorld_Delete(CRoom* room);
void PhysicsWorld_SetGravity(CPhysicsWorld* world, float x, float y);

// The body an instance gets from its object's physics settings; nothing when
// the object uses no physics, has no sprite, or the room has no world.
void Physics_CreateBody(CRoom* room, CInstance* instance);
// Frees the instance's body (and the joints on it) and its physics object.
void Physics_DestroyBody(CInstance* instance);
// The body rebuilt after the instance changed object or arrived in a room.
void Physics_RebuildBody(CRoom* room, CInstance* instance);

// Forgets every fixture record and joint at the end of the game; ids start
// again from 1.
void Physics_FreeAll();

// Installs the motion phase's physics step, the physics variables and the
// physics built-ins' registrar.
void Physics_Install();
