// The achievement and score posts waiting for an online service, kept in the
// save area's "<prefix>achievementcache.dat" between runs: records of a
// little-endian u32 type (1 achievement, 2 or 3 score), the name with its
// zero byte, and a little-endian u32 value (an integer, or a float's bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PendingPost {
  uint32_t type = 0;
  std::string name;
  uint32_t value = 0;
};

// At most this many posts wait; later ones are dropped.
constexpr size_t kMaxPendingPosts = 2049;

// The records of a cache file, in file order. A record cut short at the end
// of the data is dropped.
std::vector<PendingPost> AchievementCache_Parse(const uint8_t* data, size_t size);
std::vector<uint8_t> AchievementCache_Serialise(const std::vector<PendingPost>& posts);

// The list of this run.
std::vector<PendingPost>& AchievementCache_Posts();
// Appends a post (dropped once the list is full) and saves the file.
void AchievementCache_Add(uint32_t type, const char* name, uint32_t value);
// Reads the cache file of the save area into an empty list; nothing without
// a prefix, a save area or a file.
void AchievementCache_Load(const std::string& prefix);
// Writes the whole list to the cache file (an empty list as an empty file);
// nothing without a prefix or a save area.
void AchievementCache_Save(const std::string& prefix);
void AchievementCache_Clear();
