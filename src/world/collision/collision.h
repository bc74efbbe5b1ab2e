// Instance collision tests, the spatial index's bookkeeping of instances,
// and the collision phase of the step.
#pragma once

#include <cstdint>

class CInstance;
class CSprite;
class RTree;

// The sprite table as the collision code sees it; tests install their own.
using CollisionSpriteLookup = CSprite* (*)(int32_t index);
void Collision_SetSpriteLookup(CollisionSpriteLookup lookup);  // null: the sprite table
CSprite* Collision_Sprite(int32_t index);
// mask_index when set, else sprite_index; null when no such sprite.
CSprite* Collision_MaskSprite(const CInstance* instance);

// Recomputes the instance's box and its precise flag; with updateTree the
// spatial index moves the instance to its new box.
void Collision_ComputeBox(CInstance* instance, bool updateTree);

// Rounding of instance positions for the sprite tests: to nearest (halves to
// even) without the collision tree, truncation with it.
int32_t Collision_RoundPosition(float v);
// Nearest integer, halves to even, clamped to the int32 range.
int32_t Collision_Round(double v);
int32_t Collision_Trunc(double v);

// ---- spatial index (used only while the collision-tree option is set) ----
void Collision_AddInstance(CInstance* instance);
void Collision_MarkDirty(CInstance* instance);
void Collision_QueueTreeUpdate(CInstance* instance);
void Collision_UpdateBoundingBoxes();
void Collision_UpdateInTree(CInstance* instance, const int32_t oldBox[4]);
void Collision_RemoveInstance(CInstance* instance);
void Collision_RebuildTree();
// A room was entered: the tree holds that room's instances only, and every
// one of them is queried in the next collision phase.
void Collision_RoomEntered();
// The tree, or null when none exists.
RTree* Collision_Tree();
// Drops the tree and empties the change lists (game end, tests).
void Collision_Free();

// The collision phase: pairs found through the objects' pair list, or
// through the tree when the collision-tree option is set.
void HandleCollision();
// Candidates tested and collisions found by the last tree pass.
int32_t Collision_LastCandidates();
int32_t Collision_LastCollisions();
