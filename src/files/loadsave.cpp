#include "files/loadsave.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unordered_map>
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

// A path under the save area, split into the save area's own folder and the
// part below it, read as CleanBelowRoot reads it. Without a save area,
// relative names live under the current folder. False for a path outside (a
// file the user picked elsewhere).
bool SplitSaveAreaPath(const std::string& path, std::string* root, std::string* rest) {
  if (!g_saveArea.empty()) {
    if (!BeginsWith(path, g_saveArea)) return false;
    *root = g_saveArea;
    *rest = CleanBelowRoot(path.substr(g_saveArea.size()));
    return true;
  }
  if (path.empty() || path[0] == '/') return false;
  *root = "./";
  *rest = CleanBelowRoot(path);
  return true;
}

// Opens the folder that holds rest's last part, walking down from root one
// folder at a time without following any symbolic link (and making missing
// folders when asked), so that no link inside the save area can lead a write
// out of it. Leaves the last part in leaf; -1 when the walk is refused.
int OpenFolderInside(const std::string& root, const std::string& rest, bool create, std::string* leaf) {
  if (create) os::CreatePathDirectories(root);
  int dir = os::OpenFolder(root);
  size_t at = 0;
  while (dir >= 0) {
    const size_t slash = rest.find('/', at);
    if (slash == std::string::npos) break;
    const std::string part = rest.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    const int next = os::OpenFolderIn(dir, part, create);
    os::Close(dir);
    dir = next;
  }
  *leaf = rest.substr(at);
  if (dir >= 0 && (leaf->empty() || *leaf == "." || *leaf == "..")) {
    os::Close(dir);
    dir = -1;
  }
  return dir;
}

// Opens a mapped name for reading without ever waiting: only a plain file
// opens (a pipe or a device could block the game for ever), and under the
// save area no symbolic link is followed on the way or at the end, so that
// a link planted there cannot show a file from elsewhere. -1 otherwise.
int OpenForReading(const std::string& path) {
  if (path.empty()) return -1;
  std::string root, rest, leaf;
  int fd = -1;
  if (SplitSaveAreaPath(path, &root, &rest)) {
    const int dir = OpenFolderInside(root, rest, false, &leaf);
    if (dir < 0) return -1;
    fd = os::OpenPlainFileForReading(dir, leaf);
    os::Close(dir);
  } else {
    fd = os::OpenPlainFileForReading(-1, path);
  }
  return fd;
}

char* ReadWholeFile(const std::string& path, int32_t* size, int32_t maxBytes) {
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

bool CanOpenForReading(const std::string& path) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  os::Close(fd);
  return true;
}

// ---- Writing whole files

// A write makes its block under a temporary name and then renames it over
// the file. For the save area the temporary goes into the runner's own
// folder, which lies beside the area's real folder (so on its file system,
// where a rename can reach) and not in it: no name a game or an archive can
// form, in any spelling, reaches it. Each writer there first makes and locks
// a claim "<token>.lock" and names its temporaries "<token>-<n>"; the lock
// lasts as long as the writer, and the start-up sweep removes only what no
// lock holds. The token is random rather than the process id, which a
// runner in another process-id namespace sharing the save area would take
// for a dead process of its own. Elsewhere (a file the user picked, a
// folder on another file system, or when the runner's folder cannot be
// made) the file is written beside its target with no name at all, so that
// the game sees nothing of the runner's while it is written and a crash
// leaves nothing behind; only once its bytes are on the disk does it take
// the target's name (PlaceUnnamed). Where the file system has no unnamed
// files, the temporary lies beside the file as "." + (the first 200 bytes
// of) its name + ".part" + a random number, which nothing sweeps.
constexpr char kWritingSuffix[] = ".runner-writing";
constexpr char kClaimSuffix[] = ".lock";

std::string RandomToken() {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(os::RandomNumber()));
  return text;
}
std::string TemporaryName(const std::string& token, unsigned serial) { return token + "-" + std::to_string(serial); }
std::string BesideTemporaryName(const std::string& leaf) { return "." + leaf.substr(0, 200) + ".part" + RandomToken(); }

// Where the runner's folder of the save area root lies: the folder above the
// area's real folder (links resolved) and the name in it,
// ".<area>.runner-writing". False when the area has no folder above it, or
// for the current folder (no save area).
bool WritingFolderPlace(const std::string& root, std::string* parent, std::string* name) {
  if (root.empty() || root[0] != '/') return false;
  std::string real = os::RealPath(root);
  if (real.empty()) real = root;
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  const size_t slash = real.rfind('/');
  if (slash == std::string::npos || slash + 1 >= real.size()) return false;
  *parent = slash == 0 ? "/" : real.substr(0, slash);
  *name = "." + real.substr(slash + 1) + kWritingSuffix;
  return true;
}

// The runner's folder of the save area that root names, made (with the area)
// when missing and asked, never through a link; -1 when it cannot be opened.
int OpenWritingFolder(const std::string& root, bool create) {
  if (create) os::CreatePathDirectories(root);
  std::string parent, name;
  if (!WritingFolderPlace(root, &parent, &name)) return -1;
  const int top = os::OpenFolder(parent);
  // Its names are this user's business only: another user could otherwise
  // watch for a writer's temporaries.
  const int dir = os::OpenPrivateFolderIn(top, name, create);
  os::Close(top);
  return dir;
}

// Makes and locks a new claim in the runner's open folder; its descriptor
// (the lock lasts while it is open), or -1 when none could be made.
int TakeClaim(int folder, std::string* token) {
  for (int tries = 0; folder >= 0 && tries < 16; ++tries) {
    *token = RandomToken();
    const std::string name = *token + kClaimSuffix;
    const int fd = os::CreateNewFile(folder, name);
    if (fd < 0) {
      if (os::LastError() == EEXIST) continue;
      return -1;
    }
    // A sweep may take and remove a claim between its making and its
    // locking: then it is not this writer's any more.
    if (os::LockFile(fd, false) && os::SameFile(fd, folder, name)) return fd;
    os::Close(fd);
  }
  return -1;
}

// Removes the claim (its temporaries are gone or placed) and lets it go.
void DropClaim(int folder, int fd, const std::string& token) {
  if (fd < 0) return;
  os::RemoveIn(folder, token + kClaimSuffix, false);
  os::Close(fd);
}

// The token of a name of the runner's folder: a claim ("<token>.lock") or a
// temporary ("<token>-<n>"); false for any other name.
bool RunnerName(const std::string& name, std::string* token, bool* claim) {
  size_t at = 0;
  while (at < name.size() && at < 32 && std::isxdigit(static_cast<unsigned char>(name[at]))) ++at;
  if (at == 0 || at >= name.size()) return false;
  *token = name.substr(0, at);
  *claim = name.compare(at, std::string::npos, kClaimSuffix) == 0;
  if (*claim) return true;
  if (name[at] != '-' || at + 1 >= name.size()) return false;
  for (++at; at < name.size(); ++at)
    if (name[at] < '0' || name[at] > '9') return false;
  return true;
}

// Removes, from the runner's open folder, the temporaries of writers that
// are gone: those whose claim this sweep can lock (no writer holds it, in
// whatever process or namespace) and those with no claim at all (a writer
// makes its claim before its first temporary). A live writer's files stay,
// and so does anything not a plain file of those forms. The temporaries are
// grouped by their token first, so that the sweep's cost grows with the
// number of names rather than with claims times names (a folder that many
// crashes filled is swept at the start-up).
void RemoveDeadTemporaries(int dir) {
  std::unordered_map<std::string, std::vector<std::string>> temporaries;
  std::vector<std::string> claims;
  std::string token;
  bool claim = false;
  for (os::FolderEntry& e : os::ListFolder(dir)) {
    if (!e.plainFile || !RunnerName(e.name, &token, &claim)) continue;
    if (claim) claims.push_back(token);
    else temporaries[token].push_back(std::move(e.name));
  }
  for (const std::string& t : claims) {
    const int fd = os::OpenPlainFileForReading(dir, t + kClaimSuffix);
    if (fd < 0) continue;  // gone meanwhile: its temporaries are seen to below
    const auto found = temporaries.find(t);
    if (os::LockFile(fd, false) && os::SameFile(fd, dir, t + kClaimSuffix)) {
      if (found != temporaries.end())
        for (const std::string& name : found->second) os::RemoveIn(dir, name, false);
      os::RemoveIn(dir, t + kClaimSuffix, false);
    }
    if (found != temporaries.end()) temporaries.erase(found);
    os::Close(fd);
  }
  // A claim made while the folder was being listed may have been missed:
  // it is looked for again before its temporaries count as claimless.
  for (const auto& [t, names] : temporaries)
    if (os::EntryKindIn(dir, t + kClaimSuffix) == os::EntryKind::kMissing)
      for (const std::string& name : names) os::RemoveIn(dir, name, false);
}

// Every temporary name is new, whichever thread writes; a name a dead
// process of the same id left behind is stepped over.
std::atomic<unsigned> s_temporarySerial{0};

// Fills a new file in tempDir (named by makeName from a fresh number) with
// fill, which also puts it on the disk, and renames it to leaf in dir. On
// failure nothing is left under the temporary name and *error holds the
// cause.
template <typename MakeName, typename Fill>
bool FillThenRename(int tempDir, MakeName makeName, int dir, const std::string& leaf, Fill fill, int* error) {
  std::string temp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 16; ++tries) {
    temp = makeName(++s_temporarySerial);
    fd = os::CreateNewFile(tempDir, temp);
    if (fd < 0 && os::LastError() != EEXIST) break;
  }
  if (fd < 0) {
    *error = os::LastError();
    return false;
  }
  // On the disk before it takes the old file's name: after a power cut the
  // name holds the old data or the new, never an empty file.
  bool ok = fill(fd);
  if (!ok) *error = os::LastError();
  if (!os::Close(fd) && ok) {
    *error = os::LastError();
    ok = false;
  }
  if (ok && !os::RenameInto(tempDir, temp, dir, leaf)) {
    *error = os::LastError();
    ok = false;
  }
  if (!ok) os::RemoveIn(tempDir, temp, false);
  return ok;
}

// FillThenRename with the whole block.
template <typename MakeName>
bool WriteThenRename(int tempDir, MakeName makeName, int dir, const std::string& leaf, const void* data, int32_t size,
                     int* error) {
  return FillThenRename(
      tempDir, makeName, dir, leaf,
      [&](int fd) { return os::WriteAllAndSync(fd, data, data && size > 0 ? size_t(size) : 0); }, error);
}

// Whether a file written with no name could not be named because the system
// lets no file be linked here (a sandbox's rules, a file system that has
// unnamed files but no links), where a named temporary still goes through.
bool NamingRefused(int error) {
  return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP || error == EXDEV ||
         error == ELOOP;
}

// Puts a file written with no name, that the system would not name, in its
// place all the same: copied into a named temporary in tempDir (named by
// makeName), which is renamed over the old file. As FillThenRename on
// failure.
template <typename MakeName>
bool PlaceCopy(int fd, int tempDir, MakeName makeName, int dir, const std::string& leaf, int* error) {
  *error = 0;
  const int from = os::ReopenForReading(fd);
  if (from < 0) {
    *error = os::LastError();
    return false;
  }
  const int64_t size = os::FileSize(from);
  std::vector<char> chunk(size_t(1) << 20);
  const bool ok = FillThenRename(
      tempDir, makeName, dir, leaf,
      [&](int to) {
        int64_t copied = 0;
        for (size_t got; (got = os::ReadUpTo(from, chunk.data(), chunk.size())) > 0; copied += int64_t(got))
          if (!os::WriteAll(to, chunk.data(), got)) return false;
        // A read that failed ends the copy as the file's end would.
        if (copied != size) {
          errno = EIO;
          return false;
        }
        return os::Sync(to);
      },
      error);
  os::Close(from);
  return ok;
}

// Names a file written with no name (its bytes on the disk) as leaf in dir:
// straight away when nothing has that name, else, when mayReplace allows
// it, under a fresh temporary name in tempDir (from makeName) that is
// renamed over the old file at once, so that the temporary shows only
// between those two calls. Where the system refuses the name, a named copy
// takes the file's place (PlaceCopy). On failure nothing is left under the
// temporary name and *error holds the cause, -1 when mayReplace refused
// (and said why).
template <typename MakeName, typename MayReplace>
bool PlaceUnnamed(int fd, int tempDir, MakeName makeName, int dir, const std::string& leaf, MayReplace mayReplace,
                  int* error) {
  if (os::NameUnnamedFile(fd, dir, leaf)) return true;
  int last = os::LastError();
  if (last == EEXIST && !mayReplace()) {
    *error = -1;
    return false;
  }
  for (int tries = 0; tries < 16 && last == EEXIST; ++tries) {
    const std::string temp = makeName(++s_temporarySerial);
    if (!os::NameUnnamedFile(fd, tempDir, temp)) {
      last = os::LastError();
      continue;
    }
    if (os::RenameInto(tempDir, temp, dir, leaf)) return true;
    *error = os::LastError();
    os::RemoveIn(tempDir, temp, false);
    return false;
  }
  *error = last;
  return NamingRefused(last) && PlaceCopy(fd, tempDir, makeName, dir, leaf, error);
}

// WriteThenRename for a temporary beside the file in dir, unnamed where the
// file system allows it. Where it does not (EOPNOTSUPP, or EISDIR and
// EINVAL from systems that do not know unnamed files, or no /proc to name
// one through) a named temporary still lets the write go through, at the
// cost of a name the game can see while it is written.
bool WriteBeside(int dir, const std::string& leaf, const void* data, int32_t size, int* error) {
  const int fd = os::CreateUnnamedFile(dir);
  if (fd < 0)
    return WriteThenRename(
        dir, [&](unsigned) { return BesideTemporaryName(leaf); }, dir, leaf, data, size, error);
  // Named only once on the disk, as a named temporary is renamed only then.
  bool ok = os::WriteAllAndSync(fd, data, data && size > 0 ? size_t(size) : 0);
  if (!ok) *error = os::LastError();
  ok = ok && PlaceUnnamed(
                fd, dir, [&](unsigned) { return BesideTemporaryName(leaf); }, dir, leaf, [] { return true; }, error);
  // The file systems that have unnamed files report nothing at the close
  // that the sync did not.
  if (!os::Close(fd) && ok) {
    *error = os::LastError();
    ok = false;
  }
  return ok;
}

// Opens the folder a file is written into (its folders made), leaving the
// file's own name in leaf and, under the save area, the area's root in root
// (empty elsewhere). Under the save area no link is followed on the way and
// what has the name now must be a plain file of its own (or nothing); -1,
// with a console line, otherwise.
int OpenFolderForWriting(const std::string& path, std::string* leaf, std::string* root) {
  std::string rest;
  if (SplitSaveAreaPath(path, root, &rest)) {
    int dir = OpenFolderInside(*root, rest, true, leaf);
    const os::EntryKind there = dir >= 0 ? os::EntryKindIn(dir, *leaf) : os::EntryKind::kMissing;
    if (there != os::EntryKind::kMissing && there != os::EntryKind::kPlainFile) {
      os::Close(dir);
      dir = -1;
    }
    if (dir < 0) err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
    return dir;
  }
  root->clear();
  if (LoadSave_IsWritingPath(path)) {
    err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
    return -1;
  }
  os::CreatePathDirectories(path);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  // A picked file may lie in a folder the user can write in but not list
  // (a drop box); its new names then cannot be synced.
  return os::OpenFolderToNameIn(folder);
}

// Writes the whole block and then renames it over the file, so that a
// crash, a full disk or a size limit while writing leaves the old file as it
// was. Under the save area the same rules as for opening hold: no link on
// the way, and the old name must be a plain file of its own. What the write
// costs does not depend on what else its folder holds.
bool WriteReplacing(const std::string& path, const void* data, int32_t size) {
  std::string root, leaf;
  const int dir = OpenFolderForWriting(path, &leaf, &root);
  if (dir < 0) return false;
  const int writing = root.empty() ? -1 : OpenWritingFolder(root, true);
  std::string token;
  const int claim = TakeClaim(writing, &token);
  int error = 0;
  bool ok = false;
  if (claim >= 0)
    ok = WriteThenRename(
        writing, [&](unsigned serial) { return TemporaryName(token, serial); }, dir, leaf, data, size, &error);
  DropClaim(writing, claim, token);
  os::Close(writing);
  // A folder on another file system inside the save area (or no runner's
  // folder at all) takes the temporary beside the file.
  if (!ok && (claim < 0 || error == EXDEV)) {
    error = 0;
    ok = WriteBeside(dir, leaf, data, size, &error);
  }
  os::Close(dir);
  if (!ok) err_csol->Output("Error! could not write '%s': %s\n", path.c_str(), os::ErrorText(error ? error : EIO).c_str());
  return ok;
}


}  // namespace

bool LoadSave_NoLinkOnTheWay(const std::string& path) {
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) return true;
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  if (dir >= 0) {
    os::Close(dir);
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
    const os::EntryKind kind = os::EntryKindAt(at);
    if (kind == os::EntryKind::kMissing) return true;
    if (kind != os::EntryKind::kFolder) return false;
    at += '/';
  }
}

void LoadSave_RemoveDeadTemporaries() {
  if (g_saveArea.empty()) return;
  const int dir = OpenWritingFolder(g_saveArea, false);
  if (dir < 0) return;
  RemoveDeadTemporaries(dir);
  os::Close(dir);
}

std::string LoadSave_WritingFolder() {
  std::string parent, name;
  if (!WritingFolderPlace(g_saveArea, &parent, &name)) return {};
  return parent + (parent.back() == '/' ? "" : "/") + name + "/";
}

bool LoadSave_IsWritingFolderName(const std::string& name) {
  const size_t n = sizeof kWritingSuffix - 1;
  if (name.size() <= n || name[0] != '.') return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kWritingSuffix[i]) return false;
  return true;
}

bool LoadSave_IsWritingPath(const std::string& path) {
  // Only a path the user picked (a permitted one) can lie outside both
  // roots; the mapped names never reach the runner's folder.
  if (path.find(kWritingSuffix) == std::string::npos) return false;
  const std::string folder = LoadSave_WritingFolder();
  if (folder.empty()) return false;
  const std::string full = os::FullPath(path);
  return BeginsWith(full, folder) || full + "/" == folder;
}

bool LoadSave_WritePath(const char* path, const void* data, int32_t size) {
  return path && *path && WriteReplacing(path, data, size);
}

void LoadSave_SetRoots(const std::string& saveArea, const std::string& programFolder,
                       const std::string& workingDirectory) {
  // In the one spelling the mapped names have, so that they begin with it.
  g_saveArea = saveArea.empty() ? saveArea : os::FullPath(saveArea);
  if (!g_saveArea.empty() && g_saveArea.back() != '/') g_saveArea += '/';
  g_programFolder = programFolder;
  g_workingDirectory = workingDirectory;
}

const std::string& LoadSave_SaveArea() { return g_saveArea; }

std::string LoadSave_SaveFileName(const char* name) {
  if (!name) return {};
  const std::string c = CurrentFolderPrefix();
  const std::string& s = g_saveArea;
  const std::string& w = g_workingDirectory;
  const std::string f = RootAsFolder(os::FullPath(name), {c, w, s});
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

bool LoadSave_SaveFileExists(const char* name) { return CanOpenForReading(LoadSave_SaveFileName(name)); }
bool LoadSave_BundleFileExists(const char* name) { return CanOpenForReading(LoadSave_BundleFileName(name)); }

char* LoadSave_ReadSaveFile(const char* name, int32_t* size, int32_t maxBytes) {
  return ReadWholeFile(LoadSave_SaveFileName(name), size, maxBytes);
}

char* LoadSave_ReadBundleFile(const char* name, int32_t* size, int32_t maxBytes) {
  return ReadWholeFile(LoadSave_BundleFileName(name), size, maxBytes);
}

char* LoadSave_ReadPath(const char* path, int32_t* size, int32_t maxBytes) {
  return path ? ReadWholeFile(path, size, maxBytes) : nullptr;
}

void LoadSave_FreeBlock(char* block) { std::free(block); }

bool LoadSave_CanWriteFile(const char* name) {
  const std::string path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  // A name part the file system cannot hold would only fail at the write,
  // when the data is already given.
  for (size_t at = 0; at < path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash - at > os::kMaxNameBytes) {
      err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
      return false;
    }
    at = slash + 1;
  }
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) return true;
  if (!LoadSave_NoLinkOnTheWay(path)) return false;
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  if (dir < 0) {
    // Folders still to be made: the name itself must be usable.
    const size_t slash = rest.rfind('/');
    const std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
  }
  const os::EntryKind there = os::EntryKindIn(dir, leaf);
  os::Close(dir);
  return there == os::EntryKind::kMissing || there == os::EntryKind::kPlainFile;
}

bool LoadSave_WriteFile(const char* name, const void* data, int32_t size) {
  std::string path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  return WriteReplacing(path, data, size);
}

bool LoadSave_DeleteFile(const char* name) {
  std::string path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) return std::remove(path.c_str()) == 0;
  // Only names inside the save area go: a link is removed, never its target.
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  if (dir < 0) return false;
  const bool done = os::RemoveIn(dir, leaf, true);
  os::Close(dir);
  return done;
}

FILE* LoadSave_OpenForReading(const char* path) {
  return os::StreamFromDescriptor(path ? OpenForReading(path) : -1, "rb");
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

namespace {

// How much of a file is written before the system is asked to start
// putting it on the disk, so that the commit's sync has little left to do.
constexpr uint64_t kWritebackStep = uint64_t(8) << 20;

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace

LoadSave_FileBatch::LoadSave_FileBatch(Temporaries temporaries) : unnamed_(temporaries != Temporaries::kNamed) {
  const size_t limit = os::DescriptorLimit();
  maxFiles_ = std::clamp<size_t>(limit / 4, 8, kMaxFiles);
  maxFolders_ = std::clamp<size_t>(limit / 16, 4, kMaxFolders);
}

LoadSave_FileBatch::~LoadSave_FileBatch() {
  End(false);
  for (const File& f : kept_) Drop(f);
  kept_.clear();
  CloseFolders();
  SyncNames();
  DropClaim(writing_, claim_, token_);
  os::Close(writing_);
}

int LoadSave_FileBatch::TemporaryFolder(const File& f) const {
  return folders_[f.folder].beside ? folders_[f.folder].fd : writing_;
}

void LoadSave_FileBatch::Drop(const File& f) {
  os::Close(f.fd);
  if (!f.temp.empty()) os::RemoveIn(TemporaryFolder(f), f.temp, false);
}

bool LoadSave_FileBatch::UnnamedFilesCanBeNamed() {
  // Whether this process can name a file that has none (a system may allow
  // it only to privileged processes, or lack /proc) is tried once, in the
  // runner's folder, before any file's bytes depend on it: a file written
  // with no name that cannot be named would be lost.
  static std::atomic<int> s_canName{-1};
  if (s_canName.load() >= 0 || writing_ < 0 || claim_ < 0) return s_canName.load() == 1;
  const int fd = os::CreateUnnamedFile(writing_);
  if (fd < 0) {
    // Not on this file system (nor, then, on the save area's beside it),
    // unless the process is only short of descriptors for now.
    if (!OutOfDescriptors(os::LastError())) unnamed_ = false;
    return false;
  }
  const std::string name = TemporaryName(token_, ++s_temporarySerial);
  const bool named = os::NameUnnamedFile(fd, writing_, name);
  if (named || os::LastError() != EEXIST) s_canName = named ? 1 : 0;
  if (named) os::RemoveIn(writing_, name, false);
  os::Close(fd);
  return named;
}

bool LoadSave_FileBatch::NameUnnamed(const File& f, int* error) {
  const Folder& folder = folders_[f.folder];
  // A taken name (by an earlier file of the batch, or from before) is
  // weighed only now: under the save area only a plain file of its own is
  // replaced, as Begin's look would have allowed.
  const auto mayReplace = [&] {
    if (!folder.inSaveArea || os::EntryKindIn(folder.fd, f.leaf) == os::EntryKind::kPlainFile) return true;
    err_csol->Output("Error! not allowing save with filename '%s'\n", f.path.c_str());
    return false;
  };
  const auto makeName = [&](unsigned serial) {
    return folder.beside ? BesideTemporaryName(f.leaf) : TemporaryName(token_, serial);
  };
  return PlaceUnnamed(f.fd, TemporaryFolder(f), makeName, folder.fd, f.leaf, mayReplace, error);
}

void LoadSave_FileBatch::CloseFolders() {
  for (const Folder& f : folders_) os::Close(f.fd);
  folders_.clear();
}

bool LoadSave_FileBatch::OutOfRoom() const {
  for (const int error : {beginError_, writeFailed_ ? writeError_ : 0})
    if (error == ENOSPC || error == EDQUOT) return true;
  return false;
}

int64_t LoadSave_FileBatch::FreeBytes() const { return fd_ < 0 ? -1 : os::FreeBytes(folders_[open_.folder].fd); }

size_t LoadSave_FileBatch::Walk(const std::string& root, const std::string& rest) {
  // The deepest folder on the way that this batch holds open already: a
  // file in a new folder costs its own parts only, however deep or spread
  // the folders are.
  const std::string want = root + rest;
  size_t at = folders_.size(), best = 0;
  for (size_t i = 0; i < folders_.size(); ++i) {
    const std::string& have = folders_[i].path;
    if (folders_[i].inSaveArea && have.size() >= root.size() && have.size() > best && BeginsWith(want, have)) {
      at = i;
      best = have.size();
    }
  }
  if (at == folders_.size()) {
    os::CreatePathDirectories(root);
    const int top = os::OpenFolder(root);
    if (top < 0) return SIZE_MAX;
    AddFolder(root, top, root);
    best = root.size();
  }
  for (size_t from = best - root.size(); from < rest.size();) {
    const size_t slash = rest.find('/', from);
    const int next = os::OpenFolderIn(folders_[at].fd, rest.substr(from, slash - from), true);
    if (next < 0) return SIZE_MAX;
    from = slash + 1;
    at = AddFolder(root + rest.substr(0, from), next, root);
  }
  return at;
}

size_t LoadSave_FileBatch::AddFolder(const std::string& path, int fd, const std::string& root) {
  // Temporaries go into the runner's folder of the save area when it is on
  // the folder's file system (a rename cannot cross one), else beside the
  // file, as a single write's do.
  if (!root.empty() && root != writingRoot_) {
    DropClaim(writing_, claim_, token_);
    os::Close(writing_);
    writing_ = OpenWritingFolder(root, true);
    claim_ = TakeClaim(writing_, &token_);
    writingFileSystem_ = os::FileSystemOf(writing_);
    writingRoot_ = root;
  }
  const uint64_t fileSystem = os::FileSystemOf(fd);
  const bool beside = root.empty() || claim_ < 0 || writingFileSystem_ != fileSystem;
  folders_.push_back({path, fd, fileSystem, !root.empty(), beside, true});
  return folders_.size() - 1;
}

bool LoadSave_FileBatch::Begin(const std::string& path) {
  // A process short of descriptors (the game holding many files of its
  // own) puts what the batch holds in place, closing it all, and tries
  // again, rather than failing the file.
  if (BeginOnce(path, false)) return true;
  if (!OutOfDescriptors(beginError_)) return false;
  Place(false);
  SyncNames();
  return BeginOnce(path, true);
}

bool LoadSave_FileBatch::BeginOnce(const std::string& path, bool lastTry) {
  End(false);
  beginError_ = 0;
  writeFailed_ = false;
  // The next batch's first sync puts these names on the disk too.
  if (kept_.size() >= maxFiles_ || folders_.size() >= maxFolders_) Place(false);
  // Under the save area the folder is known by the one reading of its name,
  // however the caller spelled it.
  std::string root, rest, folderPath, leaf;
  const bool inside = SplitSaveAreaPath(path, &root, &rest);
  const std::string& whole = inside ? rest : path;
  const size_t slash = whole.rfind('/');
  folderPath = slash == std::string::npos ? "" : whole.substr(0, slash + 1);
  leaf = whole.substr(folderPath.size());
  if (inside) folderPath = root + folderPath;
  size_t folder = 0;
  while (folder < folders_.size() && folders_[folder].path != folderPath) ++folder;
  if (folder == folders_.size()) {
    if (inside) {
      folder = Walk(root, rest.substr(0, rest.size() - leaf.size()));
    } else {
      std::string outsideRoot;
      const int dir = OpenFolderForWriting(path, &leaf, &outsideRoot);
      folder = dir < 0 ? SIZE_MAX : AddFolder(folderPath, dir, outsideRoot);
    }
    if (folder == SIZE_MAX) {
      beginError_ = os::LastError();
      if (!lastTry && OutOfDescriptors(beginError_)) return false;
      err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
      return false;
    }
  }
  if (leaf.empty() || leaf == "." || leaf == "..") {
    err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
    return false;
  }
  // A file with no name is not looked at its name until the commit names
  // it: one look (and for a new name, a failed one) less for each file.
  if (unnamed_ && folders_[folder].unnamed && UnnamedFilesCanBeNamed()) {
    fd_ = os::CreateUnnamedFile(folders_[folder].fd);
    if (fd_ >= 0) open_ = {folder, "", leaf, path, -1};
    // A file system that makes none, unless the process is only short of
    // descriptors for now.
    else if (!OutOfDescriptors(os::LastError())) folders_[folder].unnamed = false;
  }
  if (fd_ < 0 && folders_[folder].inSaveArea) {
    // What has the name now must be a plain file of its own, or nothing.
    const os::EntryKind there = os::EntryKindIn(folders_[folder].fd, leaf);
    if (there != os::EntryKind::kMissing && there != os::EntryKind::kPlainFile) {
      err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
      return false;
    }
  }
  // The same temporaries as a single write's: beside the file, one with no
  // name where the file system has them; a name in use is stepped over.
  const bool beside = folders_[folder].beside;
  if (beside && fd_ < 0 && folders_[folder].unnamed) {
    fd_ = os::CreateUnnamedFile(folders_[folder].fd);
    open_ = {folder, "", leaf, path, -1};
    if (fd_ < 0 && !OutOfDescriptors(os::LastError())) folders_[folder].unnamed = false;
  }
  for (int tries = 0; tries < 16 && fd_ < 0; ++tries) {
    const unsigned serial = ++s_temporarySerial;
    open_ = {folder, beside ? BesideTemporaryName(leaf) : TemporaryName(token_, serial), leaf, path, -1};
    fd_ = os::CreateNewFile(TemporaryFolder(open_), open_.temp);
    if (fd_ < 0 && os::LastError() != EEXIST) break;
  }
  if (fd_ < 0) {
    beginError_ = os::LastError();
    if (!lastTry && OutOfDescriptors(beginError_)) return false;
    err_csol->Output("Error! could not write '%s': %s\n", path.c_str(), os::ErrorText(beginError_).c_str());
    return false;
  }
  writeFailed_ = false;
  written_ = handedOver_ = 0;
  return true;
}

bool LoadSave_FileBatch::Write(const void* data, size_t n) {
  if (fd_ < 0 || writeFailed_) return false;
  if (!os::WriteAll(fd_, data, n)) {
    writeFailed_ = true;
    writeError_ = os::LastError();
    return false;
  }
  written_ += n;
  if (written_ - handedOver_ >= kWritebackStep) {
    os::StartWriteback(fd_, int64_t(handedOver_), int64_t(written_ - handedOver_));
    handedOver_ = written_;
  }
  return true;
}

bool LoadSave_FileBatch::End(bool keep) {
  if (fd_ < 0) return !keep;
  const bool ok = keep && !writeFailed_;
  if (ok) {
    // Kept open for the commit's sync of this file alone; the commit starts
    // putting the rest of it on the disk.
    open_.fd = fd_;
    kept_.push_back(open_);
  } else {
    os::Close(fd_);
    Drop(open_);
    if (keep)
      err_csol->Output("Error! could not write '%s': %s\n", open_.path.c_str(),
                       os::ErrorText(writeError_ ? writeError_ : EIO).c_str());
  }
  fd_ = -1;
  return ok || !keep;
}

bool LoadSave_FileBatch::Commit() { return Place(true); }

bool LoadSave_FileBatch::Place(bool last) {
  End(false);
  // Each file's bytes on the disk before it takes its place, so that after
  // a power cut a name holds the old data or the new, never an empty or
  // partial file. Only this batch's bytes are waited for, never another
  // writer's dirty pages of the file system; then one sync of a file on
  // each file system commits the records of them all and empties the
  // disk's cache, instead of one such commit and flush per file.
  //
  // The files' writes are started back to back, then waited for: the disk
  // takes requests that come while it is busy without being woken for
  // each, where a file started as it ends (an archive's small files some
  // tens of microseconds apart) wakes it every time.
  std::vector<int> errors(kept_.size());
  std::vector<uint64_t> synced;
  for (const File& f : kept_) os::StartWriteback(f.fd, 0, 0);
  for (size_t i = 0; i < kept_.size(); ++i)
    if (!os::WaitWriteback(kept_[i].fd)) errors[i] = os::LastError();
  for (size_t i = 0; i < kept_.size(); ++i) {
    const uint64_t fileSystem = folders_[kept_[i].folder].fileSystem;
    if (std::find(synced.begin(), synced.end(), fileSystem) != synced.end()) continue;
    synced.push_back(fileSystem);
    if (os::SyncData(kept_[i].fd)) continue;
    const int error = os::LastError();
    for (size_t j = 0; j < kept_.size(); ++j)
      if (folders_[kept_[j].folder].fileSystem == fileSystem && !errors[j]) errors[j] = error;
  }
  // A file with no name stays open until it is named: closed, it would be
  // gone.
  for (size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i].temp.empty()) continue;
    if (!os::Close(kept_[i].fd) && !errors[i]) errors[i] = os::LastError();
    kept_[i].fd = -1;
  }
  bool ok = true;
  std::vector<char> named(folders_.size());
  for (size_t i = 0; i < kept_.size(); ++i) {
    File& f = kept_[i];
    int error = errors[i];
    bool placed = false;
    if (f.temp.empty()) {
      // Named, then closed: as in a single write, a close that fails after
      // the name is taken still fails the file.
      placed = !error && NameUnnamed(f, &error);
      if (!os::Close(f.fd) && placed) error = os::LastError();
      f.fd = -1;
    } else if (!error) {
      placed = os::RenameInto(TemporaryFolder(f), f.temp, folders_[f.folder].fd, f.leaf);
      if (!placed) error = os::LastError();
    }
    if (placed) named[f.folder] = 1;
    if (placed && !error) {
      ++placed_;
      continue;
    }
    Drop(f);
    f.fd = -1;
    ++unplaced_;
    ok = false;
    // A name the save area's rules refuse has had its line.
    if (error >= 0)
      err_csol->Output("Error! could not write '%s': %s\n", f.path.c_str(), os::ErrorText(error ? error : EIO).c_str());
  }
  // The new names on the disk too, so that the files are there after a
  // crash once the commit has answered: each folder once, however many of
  // the batch's own commits put names in it (a name not yet synced is only
  // missing after a crash, never partial).
  for (size_t i = 0; i < folders_.size(); ++i) {
    if (!named[i]) continue;
    if (std::any_of(unsynced_.begin(), unsynced_.end(),
                    [&](const Folder& f) { return f.path == folders_[i].path; }))
      continue;
    unsynced_.push_back(folders_[i]);
    folders_[i].fd = -1;
  }
  kept_.clear();
  CloseFolders();
  if (last || unsynced_.size() >= maxFolders_) SyncNames();
  return ok;
}

void LoadSave_FileBatch::SyncNames() {
  for (const Folder& f : unsynced_) {
    os::Sync(f.fd);
    os::Close(f.fd);
  }
  unsynced_.clear();
}

bool LoadSave_MakeFolders(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(p + "/", &root, &rest)) {
    os::CreatePathDirectories(p + "/");
    return os::EntryKindAt(p) == os::EntryKind::kFolder;
  }
  if (rest.empty()) {
    os::CreatePathDirectories(root);
    return os::EntryKindAt(root) == os::EntryKind::kFolder;
  }
  // The folder above it opened (and made) without following a link, then
  // the last part made and opened the same way.
  rest.pop_back();
  const int dir = OpenFolderInside(root, rest, true, &leaf);
  const int made = os::OpenFolderIn(dir, leaf, true);
  os::Close(dir);
  os::Close(made);
  return made >= 0;
}
