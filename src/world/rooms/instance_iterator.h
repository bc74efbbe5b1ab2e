// The walk over the instances of a target, for the built-ins that act on
// every instance of one: self, other, all, an object with its descendants
// (then the instances changing into exactly that object and those activated
// during this step), or one instance id.
#pragma once

#include <cstddef>
#include <cstdint>

class CInstance;
struct CObjectDef;
struct PtrArray;

class InstanceIterator {
 public:
  void Init(int32_t target, CInstance* self, CInstance* other, bool includeDeactivated);
  // Null when the walk is over.
  CInstance* Current();
  void Advance();

 private:
  // The instance at position `index` or later of a pending list whose object
  // is exactly the target; moves `index` onto it.
  CInstance* FromPending(const PtrArray* list);
  bool InTargetFamily(const CInstance* instance) const;

  size_t node_ = 0;                    // position in the object's list
  CInstance* roomCursor_ = nullptr;
  CInstance* deactivatedCursor_ = nullptr;
  bool deactivatedStarted_ = false;
  CObjectDef* object_ = nullptr;
  CInstance* single_ = nullptr;
  int32_t target_ = 0;
  int32_t state_ = -1;
  int32_t index_ = 0;
  bool includeDeactivated_ = false;
};
