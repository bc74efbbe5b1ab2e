/*
 * Turns names given by scripts into full paths: writes, deletes and save-file reads land in the
 * save area, bundle reads land in the program folder, and names outside those roots pass only
 * through the read or write permitted list. LoadSave_SetRoots must run before any mapping, because
 * every mapping reads the three roots it stores. The read helpers answer a calloc'd block, which
 * the caller hands back to LoadSave_FreeBlock.
 */
#include "platform/loadsave.h"

#include "core/console.h"
#include "os/paths.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string g_saveArea;
std::string g_programFolder;
std::string g_workingDirectory;

// One permitted entry: with prefix set it admits any path that starts with path, otherwise only
// that exact text.
struct PermittedPath {
  std::string path;
  bool prefix;
};
// Indexed by the PermittedList value; LoadSave_ClearPermittedPaths empties both.
std::vector<PermittedPath> g_permitted[2];

// True when text starts with prefix. An empty prefix matches everything, and a text shorter than
// prefix never matches.
bool BeginsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The current folder with the separator that follows it in a full path.
std::string CurrentFolderPrefix() {
  std::string c = os::CurrentDirectory();
  // The trailing separator keeps a folder such as "/game" from matching "/games/x".
  if (c.empty() || c.back() != '/') c += '/';
  return c;
}

// Writes the whole result with its terminator or, when it does not fit, an empty string rather
// than a cut path: a size of 10 holds a result of at most 9 characters.
void CopyOut(char* dest, int32_t size, const std::string& result) {
  if (!dest || size <= 0) return;
  if (result.size() + 1 > size_t(size)) {
    dest[0] = '\0';
    return;
  }
  std::memcpy(dest, result.c_str(), result.size() + 1);
}

// Allocates and zeroes one byte more than the file, so the block is terminated when used as text;
// *size ends as the count fread actually got.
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

}  // namespace

void LoadSave_SetRoots(const std::string& saveArea, const std::string& programFolder,
                       const std::string& workingDirectory) {
  g_saveArea = saveArea;
  g_programFolder = programFolder;
  g_workingDirectory = workingDirectory;
}

const std::string& LoadSave_SaveArea() { return g_saveArea; }

// The checks run in a fixed order. Under the current folder or the working directory, the rest of
// the path moves under the save area: with current folder "/g/", the name "d/x.sav" becomes save
// area + "d/x.sav". A path already in the save area stays as it is, and anything else needs the
// write list.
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
  // The warning appears only when a mapped path is also on the write list.
  if (mapped && permitted) err_csol->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return result;
}

// Works like the save mapping but onto the program folder. A full path already inside the program
// folder is kept unchanged; a path outside both folders needs the read list, otherwise the answer
// is empty.
std::string LoadSave_BundleFileName(const char* name) {
  if (!name) return {};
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

// An empty mapped name fails the open, so a refused name reads as absent.
bool LoadSave_SaveFileExists(const char* name) { return CanOpenForReading(LoadSave_SaveFileName(name)); }
bool LoadSave_BundleFileExists(const char* name) { return CanOpenForReading(LoadSave_BundleFileName(name)); }

char* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
  return ReadWholeFile(LoadSave_SaveFileName(name), size);
}

char* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
  return ReadWholeFile(LoadSave_BundleFileName(name), size);
}

void LoadSave_FreeBlock(char* block) { std::free(block); }

// Makes any missing folders on the mapped path first. "wb" empties an existing file, and null data
// or a size of zero leaves it empty.
bool LoadSave_WriteFile(const char* name, const void* data, int32_t size) {
  std::string path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  os::CreatePathDirectories(path);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (data && size > 0) std::fwrite(data, 1, size_t(size), f);
  std::fclose(f);
  return true;
}

bool LoadSave_DeleteFile(const char* name) {
  std::string path = LoadSave_SaveFileName(name);
  return !path.empty() && std::remove(path.c_str()) == 0;
}

// Opens the name as given, with none of the mapping above.
FILE* File_FOpen(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  return std::fopen(name, mode);
}

// Appends entries as given, keeping duplicates.
void LoadSave_AddPermittedPath(PermittedList list, const char* path, bool prefix) {
  if (!path) return;
  g_permitted[list].push_back({path, prefix});
}

// Answers true at the first entry that matches; prefix entries compare only as many characters as
// the entry itself has.
bool LoadSave_IsPermittedPath(PermittedList list, const char* path) {
  if (!path) return false;
  for (const PermittedPath& p : g_permitted[list]) {
    if (p.prefix ? std::strncmp(path, p.path.c_str(), p.path.size()) == 0 : p.path == path) return true;
  }
  return false;
}

void LoadSave_ClearPermittedPaths() {
  g_permitted[0].clear();
  g_permitted[1].clear();
}
