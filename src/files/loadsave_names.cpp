// The name mapping: the three roots, the permitted lists, and the one
// reading of a path below the save area that every walk uses.
#include "files/loadsave.h"
#include "files/loadsave_internal.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

using namespace loadsave;

namespace {

std::string g_saveArea;
std::string g_saveAreaBase;
std::string g_programFolder;
std::string g_workingDirectory;

struct PermittedPath {
  std::string path;
  bool prefix;
};
std::vector<PermittedPath> g_permitted[2];

// The current folder with the separator that follows it in a full path.
std::string CurrentFolderPrefix() {
  std::string c = os::CurrentDirectory();
  if (c.empty() || c.back() != '/') c += '/';
  return c;
}

// A root named without its closing '/' ("." for the current folder, the save
// area's own name) is that root's folder, as it is with the '/'.
std::string RootAsFolder(const std::string& full, std::initializer_list<std::string> roots) {
  for (const std::string& r : roots)
    if (!r.empty() && full.size() + 1 == r.size() && BeginsWith(r, full)) return r;
  return full;
}

void CopyOut(char* dest, int32_t size, const std::string& result) {
  if (!dest || size <= 0) return;
  if (result.size() + 1 > size_t(size)) {
    dest[0] = '\0';
    return;
  }
  std::memcpy(dest, result.c_str(), result.size() + 1);
}

// The one reading of a path below a root that every walk uses: empty and
// "." parts dropped, ".." taking the part before it away. A ".." with no
// part before it stays in front, where every walk refuses it, so no
// spelling leads above the root. A closing '/' (a folder's name) stays.
std::string CleanBelowRoot(const std::string& rest) {
  std::vector<std::string> parts;
  size_t at = 0;
  bool folder = false;
  while (at <= rest.size()) {
    size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    const std::string part = rest.substr(at, slash - at);
    folder = part.empty() || part == "." || part == "..";
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else parts.push_back(part);
    } else if (!folder) {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  if (folder && !out.empty()) out += '/';
  return out;
}

}  // namespace

namespace loadsave {

bool BeginsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A path under the save area, split into the save area's own folder and the
// part below it, read as CleanBelowRoot reads it. False for a path outside
// (a file the user picked elsewhere), and for every path when there is no
// save area.
bool SplitSaveAreaPath(const std::string& path, std::string* root, std::string* rest) {
  if (!g_saveArea.empty()) {
    if (!BeginsWith(path, g_saveArea)) return false;
    *root = g_saveArea;
    *rest = CleanBelowRoot(path.substr(g_saveArea.size()));
    return true;
  }
  return false;
}

// Opens a folder at or below the save areas' base from the base, where no
// part of the way below it is a link or a "..", the kernel confining the
// lookup where it can (made on the way when asked); a folder elsewhere (no
// base set, a test's save area) by its path, links followed. -1, with the
// cause in os::LastError, when it cannot be opened.
int OpenSaveAreaRoot(const std::string& folder, bool create) {
  const std::string& base = g_saveAreaBase;
  if (base.empty() || !BeginsWith(folder, base)) {
    if (create) os::CreatePathDirectories(folder.empty() || folder.back() == '/' ? folder : folder + "/");
    return os::OpenFolder(folder);
  }
  if (create) os::CreatePathDirectories(base);
  const int top = os::OpenFolder(base);
  const int dir = os::OpenFolderBeneath(top, folder.substr(base.size()), create);
  const int error = os::LastError();
  os::Close(top);
  errno = error;
  return dir;
}

// Opens the folder that holds rest's last part below root, where nothing of
// the lookup can lead out of the save area (no link, no ".."), the kernel
// confining it where it can; missing folders are made when asked, one at a
// time and never through a link. Leaves the last part in leaf; -1 when the
// walk is refused.
int OpenFolderInside(const std::string& root, const std::string& rest, bool create, std::string* leaf) {
  const size_t slash = rest.rfind('/');
  *leaf = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (leaf->empty() || *leaf == "." || *leaf == "..") return -1;
  const std::string folders = slash == std::string::npos ? std::string() : rest.substr(0, slash);
  const int top = OpenSaveAreaRoot(root, create);
  if (top < 0) return -1;
  const int dir = os::OpenFolderBeneath(top, folders, create);
  os::Close(top);
  return dir;
}

}  // namespace loadsave

void LoadSave_SetRoots(const std::string& saveArea, const std::string& programFolder,
                       const std::string& workingDirectory) {
  // In the one spelling the mapped names have, so that they begin with it.
  g_saveArea = saveArea.empty() ? saveArea : os::FullPath(saveArea);
  if (!g_saveArea.empty() && g_saveArea.back() != '/') g_saveArea += '/';
  g_programFolder = programFolder;
  g_workingDirectory = workingDirectory;
}

const std::string& LoadSave_SaveArea() { return g_saveArea; }
const std::string& LoadSave_ProgramFolder() { return g_programFolder; }

void LoadSave_SetSaveAreaBase(const std::string& base) {
  g_saveAreaBase = base.empty() ? base : os::FullPath(base);
  if (!g_saveAreaBase.empty() && g_saveAreaBase.back() != '/') g_saveAreaBase += '/';
}
const std::string& LoadSave_SaveAreaBase() { return g_saveAreaBase; }

std::string LoadSave_SaveFileName(const char* name) {
  if (!name) return {};
  const std::string c = CurrentFolderPrefix();
  const std::string& s = g_saveArea;
  const std::string& w = g_workingDirectory;
  const std::string f = RootAsFolder(os::FullPath(name), {c, w, s});
  const bool permitted = LoadSave_IsPermittedPath(kPermittedWrite, f.c_str());
  std::string result;
  bool mapped = true;
  // A path already in the save area is kept as it is, before the current
  // folder is looked at: a mapped name mapped again (a writer handed one)
  // stays the same file when the current folder lies above the save area.
  // Without a save area nothing is mapped: no name reaches the current or
  // the game's folder in its place.
  // Of the current and the game's folder, the one nearer the path maps it:
  // a program-folder path (a shipped file handed to a writer) then lands
  // where the game's own name for it lands, wherever the runner was started.
  const bool inCurrent = BeginsWith(f, c);
  const bool inGame = !w.empty() && BeginsWith(f, w);
  if (!s.empty() && BeginsWith(f, s)) {
    result = f;
  } else if (!s.empty() && inCurrent && !(inGame && w.size() > c.size())) {
    result = s + f.substr(c.size());
  } else if (!s.empty() && inGame) {
    result = s + f.substr(w.size());
  } else {
    mapped = false;
    if (permitted) {
      result = f;
    } else {
      // Without a save area no name is refused for itself: nothing says so.
      if (!s.empty()) err_csol->Output("Error! not allowing save with filename '%s'\n", f.c_str());
      return {};
    }
  }
  if (result.size() > kLoadSaveMaxPath || LoadSave_IsWritingPath(result)) {
    err_csol->Output("Error! not allowing save with filename '%s'\n", f.c_str());
    return {};
  }
  if (mapped && permitted) err_csol->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return result;
}

namespace {
std::string BundleFileName(const char* name) {
  if (!name || std::strlen(name) > kLoadSaveMaxPath) return {};
  const std::string c = CurrentFolderPrefix();
  const std::string& p = g_programFolder;
  const std::string& w = g_workingDirectory;
  const std::string f = RootAsFolder(os::FullPath(name), {c, w, p});
  if (BeginsWith(f, c)) {
    if (!p.empty() && BeginsWith(f, p)) return f;
    return p + f.substr(c.size());
  }
  if (!w.empty() && BeginsWith(f, w)) return p + f.substr(w.size());
  if (LoadSave_IsPermittedPath(kPermittedRead, f.c_str())) return f;
  return {};
}
}  // namespace

std::string LoadSave_BundleFileName(const char* name) {
  std::string path = BundleFileName(name);
  return LoadSave_IsWritingPath(path) ? std::string() : path;
}

void LoadSave_SaveFileName(char* dest, int32_t size, const char* name) {
  CopyOut(dest, size, LoadSave_SaveFileName(name));
}

void LoadSave_BundleFileName(char* dest, int32_t size, const char* name) {
  CopyOut(dest, size, LoadSave_BundleFileName(name));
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
