// Reading: a mapped name opened only when it is a plain file, without
// following a link inside the save area.
#include "files/loadsave.h"
#include "files/loadsave_internal.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"
#include "files/file_system.h"

#include <cstdio>
#include <cstdlib>

using namespace loadsave;

namespace {

// Opens a mapped name for reading without ever waiting: only a plain file
// opens (a pipe or a device could block the game for ever), and under the
// save area no symbolic link is followed on the way or at the end, so that
// a link planted there cannot show a file from elsewhere. -1 otherwise.
int OpenForReading(const LoadSave_MappedPath& path) {
  if (path.empty()) return -1;
  std::string root, rest, leaf;
  int fd = -1;
  if (SplitSaveAreaPath(path, &root, &rest)) {
    const int dir = OpenFolderInside(root, rest, false, &leaf);
    if (dir < 0) return -1;
    fd = os::OpenPlainFileForReading(dir, leaf);
    os::Close(dir);
  } else {
    fd = os::OpenPlainFileForReading(-1, path.str());
  }
  return fd;
}

char* ReadWholeFile(const LoadSave_MappedPath& path, int32_t* size, int32_t maxBytes) {
  const int fd = OpenForReading(path);
  if (fd < 0) return nullptr;
  const int64_t length = os::FileSize(fd);
  // Files beyond 2 GB do not fit the engine's 32-bit sizes.
  if (length < 0 || length > 0x7FFFFFFE || length > maxBytes) {
    if (size && length > maxBytes) *size = -1;
    os::Close(fd);
    return nullptr;
  }
  const size_t n = size_t(length);
  char* block = static_cast<char*>(std::calloc(n + 1, 1));
  if (!block) {
    os::Close(fd);
    return nullptr;
  }
  const size_t got = os::ReadUpTo(fd, block, n);
  os::Close(fd);
  if (size) *size = int32_t(got);
  return block;
}

bool CanOpenForReading(const LoadSave_MappedPath& path) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  os::Close(fd);
  return true;
}

}  // namespace

bool LoadSave_SaveFileExists(const char* name) { return CanOpenForReading(LoadSave_SaveFileName(name)); }
bool LoadSave_BundleFileExists(const char* name) { return CanOpenForReading(LoadSave_BundleFileName(name)); }

char* LoadSave_ReadSaveFile(const char* name, int32_t* size, int32_t maxBytes) {
  return ReadWholeFile(LoadSave_SaveFileName(name), size, maxBytes);
}

char* LoadSave_ReadBundleFile(const char* name, int32_t* size, int32_t maxBytes) {
  return ReadWholeFile(LoadSave_BundleFileName(name), size, maxBytes);
}

char* LoadSave_ReadPath(const LoadSave_MappedPath& path, int32_t* size, int32_t maxBytes) {
  return ReadWholeFile(path, size, maxBytes);
}

void LoadSave_FreeBlock(char* block) { std::free(block); }

FILE* LoadSave_OpenForReading(const LoadSave_MappedPath& path) {
  return os::StreamFromDescriptor(OpenForReading(path), "rb");
}

FILE* File_FOpen(const LoadSave_MappedPath& path, const char* mode) {
  if (path.root() != LoadSave_MappedPath::Root::kRunner || !mode) return nullptr;
  return std::fopen(path.c_str(), mode);
}

namespace {

// Opens the save-area folder a mapped path names (its last part a folder
// too), as every open of the save area is made; -1 when it is none.
int OpenSaveAreaFolder(const LoadSave_MappedPath& path) {
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) return -1;
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) return OpenSaveAreaRoot(root, false);
  const int parent = OpenFolderInside(root, rest, false, &leaf);
  const int dir = os::OpenFolderBeneath(parent, leaf);
  os::Close(parent);
  return dir;
}

}  // namespace

bool LoadSave_FolderExists(const LoadSave_MappedPath& path) {
  std::string root, rest;
  if (!SplitSaveAreaPath(path, &root, &rest)) return !path.empty() && path.str()[0] == '/' && Directory_Exists(path.str());
  const int dir = OpenSaveAreaFolder(path);
  os::Close(dir);
  return dir >= 0;
}

std::vector<FoundEntry> LoadSave_FindMatches(const LoadSave_MappedPath& pattern) {
  std::string root, rest;
  const std::string& whole = pattern.str();
  if (!SplitSaveAreaPath(pattern, &root, &rest))
    return !whole.empty() && whole[0] == '/' ? File_FindMatches(whole) : std::vector<FoundEntry>{};
  // The folder the pattern's last part is matched in: the area's root for
  // a pattern just below it.
  const LoadSave_MappedPath folder = pattern.Folder();
  const int dir = folder.empty() ? OpenSaveAreaFolder(pattern) : OpenSaveAreaFolder(folder);
  const size_t slash = whole.rfind('/');
  std::vector<FoundEntry> found = File_FindMatchesIn(dir, whole.substr(slash + 1));
  os::Close(dir);
  return found;
}

int32_t LoadSave_Attributes(const LoadSave_MappedPath& path) {
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest))
    return !path.empty() && path.str()[0] == '/' ? File_GetAttributes(path.str()) : 0;
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  const int32_t attributes = File_GetAttributesIn(dir, leaf);
  os::Close(dir);
  return attributes;
}
