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
#include <utility>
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

// A save area's path, split into the area's own folder and the part below
// it, read as CleanBelowRoot reads it. False for any other path (a file the
// user picked elsewhere, the program folder's).
bool SplitSaveAreaPath(const LoadSave_MappedPath& path, std::string* root, std::string* rest) {
  if (path.root() != LoadSave_MappedPath::Root::kSaveArea) return false;
  *root = path.RootFolder();
  *rest = CleanBelowRoot(path.BelowRoot());
  return true;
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

namespace loadsave {

// The one maker of mapped paths: the mapping below, the factories of the
// user's picks and the runner's own files, and the folder and entry forms
// of a mapped path.
struct PathMaker {
  static LoadSave_MappedPath Make(LoadSave_MappedPath::Root root, const std::string& folder, const std::string& below,
                                  bool writable) {
    return LoadSave_MappedPath(root, folder, below, writable);
  }
  // A path below the save area's root, in the one reading every walk uses.
  static LoadSave_MappedPath SaveArea(const std::string& below) {
    return Make(LoadSave_MappedPath::Root::kSaveArea, g_saveArea, CleanBelowRoot(below), true);
  }
  // A full path the list holds; the save area's own when it lies there.
  static LoadSave_MappedPath Picked(PermittedList list, const std::string& full) {
    if (!LoadSave_IsPermittedPath(list, full.c_str())) return {};
    if (!g_saveArea.empty() && BeginsWith(full, g_saveArea)) return SaveArea(full.substr(g_saveArea.size()));
    return Make(LoadSave_MappedPath::Root::kPicked, "", full, list == kPermittedWrite);
  }
  // A path made from a pick (its folder, a name below it) is a pick only
  // while its list holds it too.
  static LoadSave_MappedPath Kept(const LoadSave_MappedPath& path) {
    if (path.root() != LoadSave_MappedPath::Root::kPicked) return path;
    const PermittedList list = path.Writable() ? kPermittedWrite : kPermittedRead;
    return LoadSave_IsPermittedPath(list, path.c_str()) ? path : LoadSave_MappedPath();
  }
};

}  // namespace loadsave

using loadsave::PathMaker;

LoadSave_MappedPath::LoadSave_MappedPath(Root root, std::string folder, std::string below, bool writable)
    : root_(root), writable_(writable), folder_(std::move(folder)), below_(std::move(below)) {
  full_ = folder_ + below_;
}

LoadSave_MappedPath LoadSave_MappedPath::Folder() const {
  std::string below = below_;
  while (below.size() > 1 && below.back() == '/') below.pop_back();
  if (empty() || below.empty()) return {};
  const size_t slash = below.rfind('/');
  below = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : below.substr(0, slash);
  if (below.empty() && folder_.empty()) return {};
  return PathMaker::Kept(PathMaker::Make(root_, folder_, below, writable_));
}

LoadSave_MappedPath LoadSave_MappedPath::Below(const std::string& relative) const {
  if (empty() || relative.empty() || relative[0] == '/') return {};
  // A pick or a runner's file is a root of its own for what lies below it.
  std::string folder = folder_, below = below_;
  if (folder.empty()) {
    folder = below;
    below.clear();
  }
  if (!below.empty() && below.back() != '/') below += '/';
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string clean = CleanBelowRoot(below + relative);
  // Below this path, not only below its root.
  if (clean.empty() || clean == ".." || BeginsWith(clean, "../") || !BeginsWith(clean, below)) return {};
  LoadSave_MappedPath out = PathMaker::Make(root_, folder, clean, writable_);
  if (out.full_.size() > kLoadSaveMaxPath) return {};
  return PathMaker::Kept(out);
}

LoadSave_MappedPath LoadSave_MappedPath::Picked(PermittedList list, const std::string& path) {
  if (path.empty() || path.size() > kLoadSaveMaxPath) return {};
  const std::string full = os::FullPath(path);
  if (LoadSave_IsWritingPath(full)) return {};
  return PathMaker::Picked(list, full);
}

LoadSave_MappedPath LoadSave_MappedPath::RunnerOwn(const std::string& path) {
  if (path.empty()) return {};
  return PathMaker::Make(Root::kRunner, "", path, true);
}

LoadSave_MappedPath LoadSave_SaveFileName(const char* name) {
  if (!name) return {};
  const std::string c = CurrentFolderPrefix();
  const std::string& s = g_saveArea;
  const std::string& w = g_workingDirectory;
  const std::string f = RootAsFolder(os::FullPath(name), {c, w, s});
  const bool permitted = LoadSave_IsPermittedPath(kPermittedWrite, f.c_str());
  LoadSave_MappedPath result;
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
    result = PathMaker::SaveArea(f.substr(s.size()));
  } else if (!s.empty() && inCurrent && !(inGame && w.size() > c.size())) {
    result = PathMaker::SaveArea(f.substr(c.size()));
  } else if (!s.empty() && inGame) {
    result = PathMaker::SaveArea(f.substr(w.size()));
  } else {
    mapped = false;
    if (permitted) {
      result = PathMaker::Picked(kPermittedWrite, f);
    } else {
      // Without a save area no name is refused for itself: nothing says so.
      if (!s.empty()) err_csol->Output("Error! not allowing save with filename '%s'\n", f.c_str());
      return {};
    }
  }
  if (result.str().size() > kLoadSaveMaxPath || LoadSave_IsWritingPath(result.str())) {
    err_csol->Output("Error! not allowing save with filename '%s'\n", f.c_str());
    return {};
  }
  if (mapped && permitted) err_csol->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return result;
}

namespace {
LoadSave_MappedPath BundleFileName(const char* name) {
  using Root = LoadSave_MappedPath::Root;
  if (!name || std::strlen(name) > kLoadSaveMaxPath) return {};
  const std::string c = CurrentFolderPrefix();
  const std::string& p = g_programFolder;
  const std::string& w = g_workingDirectory;
  const std::string f = RootAsFolder(os::FullPath(name), {c, w, p});
  if (BeginsWith(f, c)) {
    if (!p.empty() && BeginsWith(f, p)) return PathMaker::Make(Root::kProgramFolder, p, f.substr(p.size()), false);
    return PathMaker::Make(Root::kProgramFolder, p, f.substr(c.size()), false);
  }
  if (!w.empty() && BeginsWith(f, w)) return PathMaker::Make(Root::kProgramFolder, p, f.substr(w.size()), false);
  return PathMaker::Picked(kPermittedRead, f);
}
}  // namespace

LoadSave_MappedPath LoadSave_BundleFileName(const char* name) {
  LoadSave_MappedPath path = BundleFileName(name);
  return LoadSave_IsWritingPath(path.str()) ? LoadSave_MappedPath() : path;
}

void LoadSave_SaveFileName(char* dest, int32_t size, const char* name) {
  CopyOut(dest, size, LoadSave_SaveFileName(name).str());
}

void LoadSave_BundleFileName(char* dest, int32_t size, const char* name) {
  CopyOut(dest, size, LoadSave_BundleFileName(name).str());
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
