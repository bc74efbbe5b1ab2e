// Instance collision tests, the spatial index's bookkeeping of instances,
// and the collision phase of the step.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
struct CObjectDef;
class CSprite;
class RTree;
struct RTreeRect;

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

// ---- spatial index ----
// The tree holds the room's live instances whatever the collision-tree
// option says; the option only chooses the collision phase's way and the
// order in which the commands' searches find instances. The query queue is
// kept only with the option.
void Collision_AddInstance(CInstance* instance);
void Collision_MarkDirty(CInstance* instance);
// A deactivated instance is live again: its place in the tree is checked.
void Collision_Reactivated(CInstance* instance);
void Collision_QueueTreeUpdate(CInstance* instance);
void Collision_UpdateBoundingBoxes();
// Moves the instance to its current box in the tree (or takes it out when
// it may no longer collide); the tree's old rectangle is kept by the
// instance itself, so a box recomputed behind the tree's back still moves.
void Collision_UpdateInTree(CInstance* instance);
void Collision_RemoveInstance(CInstance* instance);
void Collision_RebuildTree();
// A room was entered: the tree holds that room's instances only, and every
// one of them is queried in the next collision phase.
void Collision_RoomEntered();
// The tree, or null when none exists.
RTree* Collision_Tree();
// Drops the tree and empties the change lists (game end, tests).
void Collision_Free();

// ---- searches in the order of the lists ----
// Whether the searches of the collision commands may go through the tree
// and still answer the first instance in the order of the room's lists:
// without the collision-tree option, while the tree exists and nothing has
// made the lists disagree with the tree.
bool Collision_OrderedSearch();
// An object's parents or its collision flag changed: the object lists no
// longer match what the tree holds, so searches walk the lists until the
// next game.
void Collision_ListsChanged();
// The object whose lists hold the instance.
CObjectDef* Collision_ListedObject(const CInstance* instance);
// The tree's entries over rect (bounds inclusive), boxes brought up to
// date first; found is emptied first.
void Collision_Candidates(const RTreeRect& rect, std::vector<CInstance*>* found);
// Numbers the current room's active list in order (again only when some
// instance list changed since) and answers the numbering's epoch: an
// instance with that activeOrderEpoch is on the list at activeOrder.
uint32_t Collision_ActiveOrderEpoch();

// The collision phase: pairs found through the objects' pair list, or
// through the tree when the collision-tree option is set.
void HandleCollision();
// Candidates tested and collisions found by the last tree pass.
int32_t Collision_LastCandidates();
int32_t Collision_LastCollisions();
