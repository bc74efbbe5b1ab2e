// The cache file of posts waiting for an online service, as read from the
// save area: any bytes give whole records only, and writing them back gives
// a file that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "store/achievement_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<PendingPost> posts = AchievementCache_Parse(data, size);
  if (posts.size() > kMaxPendingPosts) std::abort();
  const std::vector<uint8_t> bytes = AchievementCache_Serialise(posts);
  if (bytes.size() > size) std::abort();
  const std::vector<PendingPost> again = AchievementCache_Parse(bytes.data(), bytes.size());
  if (again.size() != posts.size()) std::abort();
  for (size_t i = 0; i < posts.size(); ++i)
    if (again[i].type != posts[i].type || again[i].name != posts[i].name || again[i].value != posts[i].value)
      std::abort();
  return 0;
}
