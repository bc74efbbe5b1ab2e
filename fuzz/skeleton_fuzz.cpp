// Skeleton sprites as a data image record or a pair of files gives them: the
// atlas text, a zero byte, then the skeleton JSON. Any bytes are read or
// refused with an error text, never a fault; what reads is posed through
// every animation, forward and back, with its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "world/skeleton/skeleton_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(data, 0, size);
  const size_t atlasLength = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
  std::string error;
  auto atlas = SkAtlas_Read(text, atlasLength, &error);
  if (!atlas) {
    if (error.empty()) std::abort();
    return 0;
  }
  const size_t jsonStart = zero ? atlasLength + 1 : size;
  auto skeleton = SkSkeletonData_Read(text + jsonStart, size - jsonStart, *atlas, &error);
  if (!skeleton) {
    if (error.empty()) std::abort();
    return 0;
  }
  SkRuntime_SetYDown(true);
  SkSkeleton pose(skeleton.get());
  SkAnimationStateData mixes(skeleton.get());
  SkAnimationState state(&mixes);
  SkBounds bounds;
  for (const SkAnimation& a : skeleton->animations) {
    state.SetAnimation(0, &a, true);
    for (float step : {0.1f, 0.7f, -0.3f, 2.5f}) {
      state.Update(step);
      state.Apply(&pose);
      pose.UpdateWorldTransform();
      bounds.Update(pose, true);
      bounds.ContainsPoint(0, 0);
      bounds.IntersectsSegment(-10, -10, 10, 10);
    }
  }
  for (const auto& skin : skeleton->skins) {
    pose.SetSkin(skin.get());
    pose.SetSlotsToSetupPose();
  }
  return 0;
}
