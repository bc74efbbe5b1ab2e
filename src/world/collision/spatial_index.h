// The R-tree of instance bounding boxes that the collision phase and the
// area queries of the collision commands search.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;

// Inclusive integer rectangle.
struct RTreeRect {
  int32_t minX, minY, maxX, maxY;
};

struct RTreeNode;
struct RTreeBranch {
  RTreeRect rect;
  RTreeNode* child;   // internal nodes
  CInstance* data;    // leaves
};
constexpr int32_t RTREE_MAX_BRANCHES = 6;
constexpr int32_t RTREE_MIN_BRANCHES = 2;
struct RTreeNode {
  int32_t count;
  int32_t level;  // 0 = leaf, -1 = fresh from the pool
  RTreeBranch branch[RTREE_MAX_BRANCHES];
};

// Guttman's R-tree with the quadratic split, at most 6 and at least 2
// branches a node; areas are single precision.
class RTree {
 public:
  using Callback = bool (*)(CInstance* found, void* context);

  RTree();
  virtual ~RTree();
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const RTreeRect& rect, CInstance* data);
  // False when the entry was found neither under rect nor under the root's
  // whole cover.
  bool Remove(const RTreeRect& rect, CInstance* data);
  // Entries overlapping rect (bounds inclusive), depth first; a false answer
  // from the callback stops the search. Answers the entries visited.
  int32_t Search(const RTreeRect& rect, Callback callback, void* context) const;
  // The same with a segment between two points: nodes are entered only
  // where the clipped segment crosses them.
  int32_t SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Callback callback, void* context) const;
  int32_t RootLevel() const { return root->level; }
  int32_t Count() const;

 private:
  RTreeNode* NewNode();
  void FreeNode(RTreeNode* node);
  bool InsertBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split, int32_t level);
  void InsertAtLevel(const RTreeBranch& branch, int32_t level);
  bool AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** split);
  void SplitNode(RTreeNode* node, const RTreeBranch& extra, RTreeNode** split);
  bool RemoveFrom(const RTreeRect& rect, CInstance* data, RTreeNode* node, std::vector<RTreeNode*>* orphans);
  bool RemoveUnder(const RTreeRect& rect, CInstance* data);

  std::vector<RTreeNode*> blocks_;
  RTreeNode* free_ = nullptr;  // linked through branch[0].child
  RTreeNode* root = nullptr;
};

RTreeRect RTree_Cover(const RTreeNode* node);
