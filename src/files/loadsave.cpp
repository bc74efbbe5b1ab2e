#include "files/loadsave.h"

#include "core/console.h"
#include "os/paths.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string g_saveArea;
std::string g_programFolder;
std::string g_workingDirectory;

struct PermittedPath {
  std::string path;
  bool prefix;
};
std::vector<PermittedPath> g_permitted[2];

bool BeginsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The current folder with the separator that follows it in a full path.
std::string CurrentFolderPrefix() {
  std::string c = os::CurrentDirectory();
  if (c.empty() || c.back() != '/') c += '/';
  return c;
}

void CopyOut(char* dest, int32_t size, const std::string& result) {
  if (!dest || size <= 0) return;
  if (result.size() + 1 > size_t(size)) {
    dest[0] = '\0';
    return;
  }
  std::memcpy(dest, result.c_str(), result.size() + 1);
}

char* ReadWholeFile(const std::string& path, int32_t* size) {
  if (path.empty()) return nullptr;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  std::setvbuf(f, nullptr, _IOFBF, 32768);
  std::fseek(f, 0, SEEK_END);
  long end = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // Files beyond 2 GB do not fit the engine's 32-bit sizes.
  if (end < 0 || end > 0x7FFFFFFE) {
    std::fclose(f);
    return nullptr;
  }
  int32_t n = int32_t(end);
  if (size) *size = n;
  char* block = static_cast<char*>(std::calloc(size_t(n) + 1, 1));
  if (!block) {
    std::fclose(f);
    return nullptr;
  }
  size_t got = std::fread(block, 1, size_t(n), f);
  std::fclose(f);
  if (size) *size = int32_t(got);
  return block;
}

bool CanOpenForReading(const std::string& path) {
  if (path.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// A path under the save area, split into the save area's own folder and the
// part below it. Without a save area, relative names live under the current
// folder. False for a path outside (a file the user picked elsewhere).
bool SplitSaveAreaPath(const std::string& path, std::string* root, std::string* rest) {
  if (!g_saveArea.empty()) {
    if (!BeginsWith(path, g_saveArea)) return false;
    *root = g_saveArea;
    *rest = path.substr(g_saveArea.size());
    return true;
  }
  if (path.empty() || path[0] == '/') return false;
  *root = "./";
  *rest = path;
  return true;
}

// Opens the folder that holds rest's last part, walking down from root one
// folder at a time without following any symbolic link (and making missing
// folders when asked), so that no link inside the save area can lead a write
// out of it. Leaves the last part in leaf; -1 when the walk is refused.
int OpenFolderInside(const std::string& root, const std::string& rest, bool create, std::string* leaf) {
  if (create) os::CreatePathDirectories(root);
  int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t at = 0;
  while (dir >= 0) {
    const size_t slash = rest.find('/', at);
    if (slash == std::string::npos) break;
    const std::string part = rest.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    if (create) mkdirat(dir, part.c_str(), 0755);
    const int next = part == ".." ? -1 : openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    dir = next;
  }
  *leaf = rest.substr(at);
  if (dir >= 0 && (leaf->empty() || *leaf == "." || *leaf == "..")) {
    close(dir);
    dir = -1;
  }
  return dir;
}

// Opens a mapped name for writing. Under the save area the file must be a
// plain file of its own there: a link, a device, a pipe or a second name of
// a file elsewhere (a hard link) is refused before anything is truncated.
FILE* CreateForWriting(const std::string& path) {
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) {
    os::CreatePathDirectories(path);
    return std::fopen(path.c_str(), "wb");
  }
  const int dir = OpenFolderInside(root, rest, true, &leaf);
  if (dir < 0) {
    err_csol->Output("Error! not allowing save with filename '%s': a link or no folder on the way\n", path.c_str());
    return nullptr;
  }
  const int fd = openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  close(dir);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
    if (fd >= 0) close(fd);
    err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ftruncate(fd, 0) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) close(fd);
  return f;
}

}  // namespace

bool LoadSave_NoLinkOnTheWay(const std::string& path) {
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) return true;
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  if (dir >= 0) {
    close(dir);
    return true;
  }
  // A folder on the way that does not exist yet is no link.
  std::string at = root;
  size_t from = 0;
  for (;;) {
    const size_t slash = rest.find('/', from);
    if (slash == std::string::npos) return true;
    const std::string part = rest.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return false;
    at += part;
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) return false;
    at += '/';
  }
}

FILE* LoadSave_CreateFile(const char* path) { return path ? CreateForWriting(path) : nullptr; }

void LoadSave_SetRoots(const std::string& saveArea, const std::string& programFolder,
                       const std::string& workingDirectory) {
  g_saveArea = saveArea;
  g_programFolder = programFolder;
  g_workingDirectory = workingDirectory;
}

const std::string& LoadSave_SaveArea() { return g_saveArea; }

std::string LoadSave_SaveFileName(const char* name) {
  if (!name) return {};
  const std::string c = CurrentFolderPrefix();
  const std::string f = os::FullPath(name);
  const std::string& s = g_saveArea;
  const std::string& w = g_workingDirectory;
  const bool permitted = LoadSave_IsPermittedPath(kPermittedWrite, f.c_str());
  std::string result;
  bool mapped = true;
  if (BeginsWith(f, c)) {
    result = s + f.substr(c.size());
  } else if (!w.empty() && BeginsWith(f, w)) {
    result = s + f.substr(w.size());
  } else if (!s.empty() && BeginsWith(f, s)) {
    // An empty save area would let every path through here; without a save
    // area only names under the current or game folder are allowed.
    result = f;
  } else {
    mapped = false;
    if (permitted) {
      result = f;
    } else {
      err_csol->Output("Error! not allowing save with filename '%s'\n", f.c_str());
      return {};
    }
  }
  if (result.size() > kLoadSaveMaxPath) {
    err_csol->Output("Error! not allowing save with filename '%s'\n", f.c_str());
    return {};
  }
  if (mapped && permitted) err_csol->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return result;
}

std::string LoadSave_BundleFileName(const char* name) {
  if (!name || std::strlen(name) > kLoadSaveMaxPath) return {};
  const std::string c = CurrentFolderPrefix();
  const std::string f = os::FullPath(name);
  const std::string& p = g_programFolder;
  const std::string& w = g_workingDirectory;
  if (BeginsWith(f, c)) {
    if (!p.empty() && BeginsWith(f, p)) return f;
    return p + f.substr(c.size());
  }
  if (!w.empty() && BeginsWith(f, w)) return p + f.substr(w.size());
  if (LoadSave_IsPermittedPath(kPermittedRead, f.c_str())) return f;
  return {};
}

void LoadSave_SaveFileName(char* dest, int32_t size, const char* name) {
  CopyOut(dest, size, LoadSave_SaveFileName(name));
}

void LoadSave_BundleFileName(char* dest, int32_t size, const char* name) {
  CopyOut(dest, size, LoadSave_BundleFileName(name));
}

bool LoadSave_SaveFileExists(const char* name) { return CanOpenForReading(LoadSave_SaveFileName(name)); }
bool LoadSave_BundleFileExists(const char* name) { return CanOpenForReading(LoadSave_BundleFileName(name)); }

char* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
  return ReadWholeFile(LoadSave_SaveFileName(name), size);
}

char* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
  return ReadWholeFile(LoadSave_BundleFileName(name), size);
}

void LoadSave_FreeBlock(char* block) { std::free(block); }

bool LoadSave_WriteFile(const char* name, const void* data, int32_t size) {
  std::string path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  FILE* f = CreateForWriting(path);
  if (!f) return false;
  if (data && size > 0) std::fwrite(data, 1, size_t(size), f);
  std::fclose(f);
  return true;
}

bool LoadSave_DeleteFile(const char* name) {
  std::string path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) return std::remove(path.c_str()) == 0;
  // Only names inside the save area go: a link is removed, never its target.
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  if (dir < 0) return false;
  const bool done = unlinkat(dir, leaf.c_str(), 0) == 0 || unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) == 0;
  close(dir);
  return done;
}

FILE* File_FOpen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  return std::fopen(name, mode);
}

void LoadSave_AddPermittedPath(PermittedList list, const char* path, bool prefix) {
  if (!path) return;
  g_permitted[list].push_back({path, prefix});
}

bool LoadSave_IsPermittedPath(PermittedList list, const char* path) {
  if (!path) return false;
  for (const PermittedPath& p : g_permitted[list]) {
    if (p.prefix ? std::strncmp(path, p.path.c_str(), p.path.size()) == 0 : p.path == path) return true;
  }
  return false;
}

bool LoadSave_IsPermittedPrefix(PermittedList list, const char* path) {
  if (!path) return false;
  for (const PermittedPath& p : g_permitted[list]) {
    if (p.prefix && std::strncmp(path, p.path.c_str(), p.path.size()) == 0) return true;
  }
  return false;
}

void LoadSave_ClearPermittedPaths() {
  g_permitted[0].clear();
  g_permitted[1].clear();
}
