/*
 * Implements an R-tree of inclusive integer rectangles whose leaf entries point at instances. Its
 * nodes come from blocks of 1024 that are released only when the tree is destroyed. Insertion
 * descends to the requested level through the child whose cover grows least; an overflowing node
 * splits quadratically, splits climb back up, and a root split adds a level. Removal finds the
 * entry by pointer below the overlapping branches, unlinks any child left under
 * RTREE_MIN_BRANCHES, reinserts that child's branches at their own level, and then drops a root
 * that has a single child. Searches walk every branch whose cover meets the query rectangle or
 * segment and report leaves to a callback that can stop them.
 */
#include "world/collision/spatial_index.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kNodesPerBlock = 1024;

// The area ignores the +1 of inclusive bounds and is computed in float: a single-point rectangle
// has area 0, and one spanning 0..9 on both axes has area 81.
float Area(const RTreeRect& r) { return (float(r.maxX) - float(r.minX)) * (float(r.maxY) - float(r.minY)); }

RTreeRect Combine(const RTreeRect& a, const RTreeRect& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// Inclusive on both sides, so rectangles that share only an edge or a corner overlap.
bool Overlap(const RTreeRect& a, const RTreeRect& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Removes branch i in constant time by moving the last branch into its place, so branch order
// changes.
void Disconnect(RTreeNode* node, int32_t i) {
  node->branch[i] = node->branch[node->count - 1];
  --node->count;
}

// Counts every leaf entry reached, including the one whose callback answered false; the shared
// stop flag ends the loop at each level above as the recursion returns.
int32_t SearchNode(const RTreeNode* node, const RTreeRect& rect, RTree::Callback cb, void* ctx, bool* stop) {
  int32_t found = 0;
  for (int32_t i = 0; i < node->count && !*stop; ++i) {
    if (!Overlap(rect, node->branch[i].rect)) continue;
    if (node->level > 0) {
      found += SearchNode(node->branch[i].child, rect, cb, ctx, stop);
    } else {
      ++found;
      if (!cb(node->branch[i].data, ctx)) *stop = true;
    }
  }
  return found;
}

// Whether the segment (x1 <= x2) crosses rect, by clipping it to rect's
// horizontal extent; done in double so large coordinates cannot overflow.
bool SegmentCrosses(const RTreeRect& r, double x1, double y1, double x2, double y2) {
  // A quick reject against the rectangle widened to max + 1, where the right and bottom edges of
  // inclusive pixels lie.
  if (x1 >= double(r.maxX) + 1 || double(r.minX) > x2 || std::min(y1, y2) >= double(r.maxY) + 1 ||
      double(r.minY) > std::max(y1, y2))
    return false;
  // Clips the segment to minX..maxX and moves the y values along the line. With rect x 10..20, y
  // 0..5 and segment (0,0)-(40,40), y1 becomes 10 at x 10 and y2 becomes 20 at x 20; both are at
  // or past maxY + 1 = 6, so the test below reports a miss.
  if (x2 != x1) {
    if (double(r.minX) > x1) {
      y1 = (double(r.minX) - x1) * (y2 - y1) / (x2 - x1) + y1;
      x1 = r.minX;
    }
    if (x2 > double(r.maxX) && x2 != x1) {
      y2 = (double(r.maxX) - x2) * (y2 - y1) / (x2 - x1) + y2;
      x2 = r.maxX;
    }
  }
  // The segment crosses only when its clipped y span meets minY..maxY + 1.
  if (double(r.minY) > y1 && double(r.minY) > y2) return false;
  if (y1 >= double(r.maxY) + 1 && y2 >= double(r.maxY) + 1) return false;
  return true;
}

int32_t SearchSegmentNode(const RTreeNode* node, double x1, double y1, double x2, double y2, RTree::Callback cb,
                          void* ctx, bool* stop) {
  int32_t found = 0;
  for (int32_t i = 0; i < node->count && !*stop; ++i) {
    if (!SegmentCrosses(node->branch[i].rect, x1, y1, x2, y2)) continue;
    if (node->level > 0) {
      found += SearchSegmentNode(node->branch[i].child, x1, y1, x2, y2, cb, ctx, stop);
    } else {
      ++found;
      if (!cb(node->branch[i].data, ctx)) *stop = true;
    }
  }
  return found;
}

// Counts the leaf entries, one for each inserted rectangle.
int32_t CountNode(const RTreeNode* node) {
  if (node->level == 0) return node->count;
  int32_t n = 0;
  for (int32_t i = 0; i < node->count; ++i) n += CountNode(node->branch[i].child);
  return n;
}

}  // namespace

// Reads branch[0], so the node must have at least one branch.
RTreeRect RTree_Cover(const RTreeNode* node) {
  RTreeRect r = node->branch[0].rect;
  for (int32_t i = 1; i < node->count; ++i) r = Combine(r, node->branch[i].rect);
  return r;
}

RTree::RTree() {
  // An empty tree is a single leaf root with no branches.
  root = NewNode();
  root->level = 0;
}

RTree::~RTree() {
  // Nodes are freed by block, so every node, whether pooled or live, goes with its block.
  for (RTreeNode* b : blocks_) delete[] b;
}

RTreeNode* RTree::NewNode() {
  // An empty pool gets a fresh block, and each of its nodes is pushed onto the free list through
  // branch[0].child.
  if (!free_) {
    RTreeNode* block = new RTreeNode[kNodesPerBlock];
    blocks_.push_back(block);
    for (int32_t i = 0; i < kNodesPerBlock; ++i) {
      block[i].branch[0].child = free_;
      free_ = &block[i];
    }
  }
  RTreeNode* n = free_;
  free_ = n->branch[0].child;
  n->count = 0;
  // Level -1 marks a node not yet placed in the tree; the caller sets its real level.
  n->level = -1;
  return n;
}

void RTree::FreeNode(RTreeNode* node) {
  node->branch[0].child = free_;
  free_ = node;
}

// Returns true when node was full and split. The new sibling comes back in *split, and the caller
// must link it.
bool RTree::AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split) {
  if (node->count < RTREE_MAX_BRANCHES) {
    node->branch[node->count++] = branch;
    return false;
  }
  SplitNode(node, branch, split);
  return true;
}

void RTree::SplitNode(RTreeNode* node, const RTreeBranch& extra, RTreeNode** split) {
  constexpr int32_t kTotal = RTREE_MAX_BRANCHES + 1;
  RTreeBranch all[kTotal];
  for (int32_t i = 0; i < RTREE_MAX_BRANCHES; ++i) all[i] = node->branch[i];
  all[RTREE_MAX_BRANCHES] = extra;
  float area[kTotal];
  for (int32_t i = 0; i < kTotal; ++i) area[i] = Area(all[i].rect);

  // The seeds are the pair whose combined cover wastes the most area, the two entries least suited
  // to share a node.
  int32_t seed0 = 0, seed1 = 1;
  float worst = -INFINITY;
  for (int32_t i = 0; i < kTotal - 1; ++i)
    for (int32_t j = i + 1; j < kTotal; ++j) {
      const float waste = Area(Combine(all[i].rect, all[j].rect)) - area[i] - area[j];
      if (waste > worst) {
        worst = waste;
        seed0 = i;
        seed1 = j;
      }
    }

  int32_t group[kTotal];
  std::fill(group, group + kTotal, -1);
  int32_t count[2] = {0, 0};
  RTreeRect cover[2];
  auto Assign = [&](int32_t i, int32_t g) {
    cover[g] = count[g] ? Combine(cover[g], all[i].rect) : all[i].rect;
    group[i] = g;
    ++count[g];
  };
  Assign(seed0, 0);
  Assign(seed1, 1);
  // With 7 entries and a minimum of 2, a group that reaches 5 stops the choosing, and the rest go
  // to the other group, which then holds at least 2.
  constexpr int32_t kLimit = kTotal - RTREE_MIN_BRANCHES;
  while (count[0] + count[1] < kTotal && count[0] < kLimit && count[1] < kLimit) {
    float biggest = -1.0f;
    int32_t chosen = -1, chosenGroup = 0;
    // Picks the unassigned entry with the largest difference between the growth it causes in each
    // group, and sends it to the group it grows less.
    for (int32_t i = 0; i < kTotal; ++i) {
      if (group[i] >= 0) continue;
      const float grow0 = Area(Combine(all[i].rect, cover[0])) - Area(cover[0]);
      const float grow1 = Area(Combine(all[i].rect, cover[1])) - Area(cover[1]);
      const float diff = std::fabs(grow1 - grow0);
      if (diff > biggest) {
        biggest = diff;
        chosen = i;
        chosenGroup = grow0 <= grow1 ? 0 : 1;
      } else if (diff == biggest) {
        chosenGroup = count[0] <= count[1] ? 0 : 1;
      }
    }
    Assign(chosen, chosenGroup);
  }
  if (count[0] + count[1] < kTotal) {
    const int32_t needy = count[0] >= kLimit ? 1 : 0;
    for (int32_t i = 0; i < kTotal; ++i)
      if (group[i] < 0) Assign(i, needy);
  }

  // node keeps group 0, and a new sibling at the same level takes group 1.
  RTreeNode* other = NewNode();
  other->level = node->level;
  node->count = 0;
  for (int32_t i = 0; i < kTotal; ++i) {
    RTreeNode* target = group[i] == 0 ? node : other;
    target->branch[target->count++] = all[i];
  }
  *split = other;
}

bool RTree::InsertBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split, int32_t level) {
  // Above the target level, descends into the child whose cover grows least, with the smaller
  // cover winning ties.
  if (node->level > level) {
    int32_t best = 0;
    float bestGrowth = 0, bestArea = 0;
    for (int32_t i = 0; i < node->count; ++i) {
      const float a = Area(node->branch[i].rect);
      const float growth = Area(Combine(branch.rect, node->branch[i].rect)) - a;
      if (i == 0 || growth < bestGrowth || (growth == bestGrowth && a < bestArea)) {
        best = i;
        bestGrowth = growth;
        bestArea = a;
      }
    }
    RTreeNode* child = node->branch[best].child;
    RTreeNode* childSplit = nullptr;
    if (!InsertBranch(branch, child, &childSplit, level)) {
      // With no split below, widening this branch's cover by the new rectangle keeps it covering
      // its subtree.
      node->branch[best].rect = Combine(branch.rect, node->branch[best].rect);
      return false;
    }
    // After a split, the child's cover may shrink, so it is recomputed; the sibling gets its own
    // branch here, which may split this node in turn.
    node->branch[best].rect = RTree_Cover(child);
    RTreeBranch added{RTree_Cover(childSplit), childSplit, nullptr};
    return AddBranch(added, node, split);
  }
  return AddBranch(branch, node, split);
}

void RTree::InsertAtLevel(const RTreeBranch& branch, int32_t level) {
  RTreeNode* split = nullptr;
  // A root split makes a new root one level higher over the old root and its sibling.
  if (!InsertBranch(branch, root, &split, level)) return;
  RTreeNode* newRoot = NewNode();
  newRoot->level = root->level + 1;
  newRoot->branch[0] = {RTree_Cover(root), root, nullptr};
  newRoot->branch[1] = {RTree_Cover(split), split, nullptr};
  newRoot->count = 2;
  root = newRoot;
}

void RTree::Insert(const RTreeRect& rect, CInstance* data) { InsertAtLevel({rect, nullptr, data}, 0); }

// False when the entry was removed (the search goes on while true).
bool RTree::RemoveFrom(const RTreeRect& rect, CInstance* data, RTreeNode* node, std::vector<RTreeNode*>* orphans) {
  // In an internal node, only the branches overlapping rect are tried, and the first child that
  // holds the entry ends the loop.
  if (node->level > 0) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (!Overlap(rect, node->branch[i].rect)) continue;
      RTreeNode* child = node->branch[i].child;
      if (RemoveFrom(rect, data, child, orphans)) continue;
      // A child left under the minimum is unlinked and kept for reinsertion; otherwise its cover
      // is tightened.
      if (child->count >= RTREE_MIN_BRANCHES) {
        node->branch[i].rect = RTree_Cover(child);
      } else {
        orphans->push_back(child);
        Disconnect(node, i);
      }
      return false;
    }
    return true;
  }
  for (int32_t i = 0; i < node->count; ++i) {
    // Leaf entries match by instance pointer alone, not by rectangle.
    if (node->branch[i].data == data) {
      Disconnect(node, i);
      return false;
    }
  }
  return true;
}

bool RTree::RemoveUnder(const RTreeRect& rect, CInstance* data) {
  std::vector<RTreeNode*> orphans;
  if (RemoveFrom(rect, data, root, &orphans)) return false;
  // Each orphan's branches go back in at the orphan's own level, so leaf entries stay leaves and
  // subtrees keep their height; the orphan node then returns to the pool.
  for (RTreeNode* n : orphans) {
    for (int32_t i = 0; i < n->count; ++i) InsertAtLevel(n->branch[i], n->level);
    FreeNode(n);
  }
  // An internal root with one child is replaced by that child, which shortens the tree by one
  // level.
  if (root->count == 1 && root->level > 0) {
    RTreeNode* old = root;
    root = root->branch[0].child;
    FreeNode(old);
  }
  return true;
}

bool RTree::Remove(const RTreeRect& rect, CInstance* data) {
  // When the given rect no longer overlaps where the entry is stored, a second pass under the
  // root's whole cover enters every branch whose cover lies within it.
  if (RemoveUnder(rect, data)) return true;
  // An empty root has no cover to search.
  if (root->count == 0) return false;
  return RemoveUnder(RTree_Cover(root), data);
}

int32_t RTree::Search(const RTreeRect& rect, Callback callback, void* context) const {
  bool stop = false;
  return SearchNode(root, rect, callback, context, &stop);
}

int32_t RTree::SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Callback callback, void* context) const {
  // SegmentCrosses needs x1 <= x2, so the endpoints are swapped as a pair.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  bool stop = false;
  return SearchSegmentNode(root, x1, y1, x2, y2, callback, context, &stop);
}

int32_t RTree::Count() const { return CountNode(root); }
