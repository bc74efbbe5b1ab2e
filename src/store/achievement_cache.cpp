/*
 * Keeps the list of achievement and score posts that are still waiting, both in memory and in a
 * cache file in the save area. Load records the prefix, and later Add calls reuse it. Each Add
 * appends a post and rewrites the whole file. Parse and Serialise convert between the file's byte
 * layout and the list. Clear empties only the list in memory; the file changes at the next save.
 */
#include "store/achievement_cache.h"

#include <cstring>

#include "files/loadsave.h"

namespace {

// The list for this run, shared by Add, Load, Save, Clear and the reference that
// AchievementCache_Posts returns.
std::vector<PendingPost> s_posts;
// Stored by Load so that Add can save without being given a prefix. It stays empty until Load
// runs, and while it is empty Save writes nothing.
std::string s_prefix;

// Little-endian: the bytes 01 02 00 00 read as 0x0201, which is 513.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

std::string FileName(const std::string& prefix) { return prefix + "achievementcache.dat"; }

// The file lives in the save area only: without one (a run whose game names
// no save folder) there is nowhere to keep it, and a bare name would land in
// the current folder.
bool HasSaveArea() { return !LoadSave_SaveArea().empty(); }

}  // namespace

// Reading stops at the first incomplete record or once kMaxPendingPosts records are read. Null
// data or a size of zero gives an empty list.
std::vector<PendingPost> AchievementCache_Parse(const uint8_t* data, size_t size) {
  std::vector<PendingPost> posts;
  size_t pos = 0;
  while (data && pos < size && posts.size() < kMaxPendingPosts) {
    if (size - pos < 4) break;
    PendingPost post;
    post.type = ReadU32(data + pos);
    pos += 4;
    // The name runs up to the next zero byte. If no zero byte remains, the record is cut short and
    // reading stops.
    const void* end = std::memchr(data + pos, 0, size - pos);
    if (!end) break;
    const size_t length = size_t(static_cast<const uint8_t*>(end) - (data + pos));
    post.name.assign(reinterpret_cast<const char*>(data + pos), length);
    // Steps past the name and its zero byte.
    pos += length + 1;
    if (size - pos < 4) break;
    post.value = ReadU32(data + pos);
    pos += 4;
    posts.push_back(std::move(post));
  }
  return posts;
}

// Writes records back to back with no header or count, so an empty list gives zero bytes.
std::vector<uint8_t> AchievementCache_Serialise(const std::vector<PendingPost>& posts) {
  std::vector<uint8_t> out;
  for (const PendingPost& p : posts) {
    WriteU32(&out, p.type);
    out.insert(out.end(), p.name.begin(), p.name.end());
    out.push_back(0);
    WriteU32(&out, p.value);
  }
  return out;
}

std::vector<PendingPost>& AchievementCache_Posts() { return s_posts; }

void AchievementCache_Add(uint32_t type, const char* name, uint32_t value) {
  // Once the list is full, a new post is dropped and the file is not rewritten.
  if (s_posts.size() >= kMaxPendingPosts) return;
  PendingPost post;
  post.type = type;
  post.name = name ? name : "";
  post.value = value;
  s_posts.push_back(std::move(post));
  // Each add rewrites the whole file, so the file matches the list after every post.
  AchievementCache_Save(s_prefix);
}

void AchievementCache_Load(const std::string& prefix) {
  s_prefix = prefix;
  // The prefix is stored before any early return. A list that already holds posts is kept, and the
  // file is not read into it.
  if (!s_posts.empty() || prefix.empty() || !HasSaveArea()) return;
  int32_t size = 0;
  char* block = LoadSave_ReadSaveFile(FileName(prefix).c_str(), &size);
  if (!block) return;
  // A negative size is treated as no data.
  s_posts = AchievementCache_Parse(reinterpret_cast<const uint8_t*>(block), size > 0 ? size_t(size) : 0);
  LoadSave_FreeBlock(block);
}

void AchievementCache_Save(const std::string& prefix) {
  if (prefix.empty() || !HasSaveArea()) return;
  const std::vector<uint8_t> bytes = AchievementCache_Serialise(s_posts);
  LoadSave_WriteFile(FileName(prefix).c_str(), bytes.data(), int32_t(bytes.size()));
}

void AchievementCache_Clear() { s_posts.clear(); }
