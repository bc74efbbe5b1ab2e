// The runner's own folder beside the save area: its place, the writers'
// claims and temporary names, and the start-up sweep.
#include "files/loadsave.h"
#include "files/loadsave_internal.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <unordered_map>
#include <vector>

using namespace loadsave;

namespace {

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

// Every temporary name is new, whichever thread writes; a name a dead
// process of the same id left behind is stepped over.
std::atomic<unsigned> s_temporarySerial{0};

}  // namespace

namespace loadsave {

std::string RandomToken() {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(os::RandomNumber()));
  return text;
}
std::string TemporaryName(const std::string& token, unsigned serial) { return token + "-" + std::to_string(serial); }
std::string BesideTemporaryName(const std::string& leaf) { return "." + leaf.substr(0, 200) + ".part" + RandomToken(); }

unsigned NextTemporarySerial() { return ++s_temporarySerial; }

int MakeUnderFreshName(const MakeTemporaryName& makeName, const std::function<int(const std::string&)>& make,
                       std::string* name) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 16; ++tries) {
    *name = makeName(NextTemporarySerial());
    fd = make(*name);
    if (fd < 0 && os::LastError() != EEXIST) break;
  }
  return fd;
}

}  // namespace loadsave

namespace {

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

}  // namespace

namespace loadsave {

// The runner's folder of the save area that root names, made (with the area)
// when missing and asked, never through a link; -1 when it cannot be opened.
int OpenWritingFolder(const std::string& root, bool create) {
  if (create) os::Close(OpenSaveAreaRoot(root, true));
  std::string parent, name;
  if (!WritingFolderPlace(root, &parent, &name)) return -1;
  // Below the save areas' base, the folder above the area is reached from
  // the base as the area is, with no link on the way.
  std::string above = root;
  while (above.size() > 1 && above.back() == '/') above.pop_back();
  above.erase(above.rfind('/') + 1);
  const bool fromBase = !LoadSave_SaveAreaBase().empty() && BeginsWith(above, LoadSave_SaveAreaBase());
  if (fromBase) name = "." + root.substr(above.size(), root.find('/', above.size()) - above.size()) + kWritingSuffix;
  const int top = fromBase ? OpenSaveAreaRoot(above, false) : os::OpenFolder(parent);
  // Its names are this user's business only: another user could otherwise
  // watch for a writer's temporaries.
  const int dir = os::OpenPrivateFolderIn(top, name, create);
  os::Close(top);
  return dir;
}

// Makes and locks a new claim in the runner's open folder; its descriptor
// (the lock lasts while it is open), or -1 when none could be made.
int TakeClaim(int folder, std::string* token) {
  if (folder < 0) return -1;
  std::string name;
  const int fd = MakeUnderFreshName(
      [](unsigned) { return RandomToken() + kClaimSuffix; },
      [&](const std::string& claim) {
        const int made = os::CreateNewFile(folder, claim);
        // A sweep may take and remove a claim between its making and its
        // locking: then it is not this writer's any more, and another is
        // made.
        if (made < 0 || (os::LockFile(made, false) && os::SameFile(made, folder, claim))) return made;
        os::Close(made);
        errno = EEXIST;
        return -1;
      },
      &name);
  if (fd >= 0) *token = name.substr(0, name.size() - (sizeof kClaimSuffix - 1));
  return fd;
}

// Removes the claim (its temporaries are gone or placed) and lets it go.
void DropClaim(int folder, int fd, const std::string& token) {
  if (fd < 0) return;
  os::RemoveIn(folder, token + kClaimSuffix, false);
  os::Close(fd);
}

}  // namespace loadsave

namespace {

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

}  // namespace

void LoadSave_RemoveDeadTemporaries() {
  if (LoadSave_SaveArea().empty()) return;
  const int dir = OpenWritingFolder(LoadSave_SaveArea(), false);
  if (dir < 0) return;
  RemoveDeadTemporaries(dir);
  os::Close(dir);
}

std::string LoadSave_WritingFolder() {
  std::string parent, name;
  if (!WritingFolderPlace(LoadSave_SaveArea(), &parent, &name)) return {};
  return parent + (parent.back() == '/' ? "" : "/") + name + "/";
}

bool LoadSave_IsWritingPath(const std::string& path) {
  // Weighed by the folder the path leads to (its links, "/proc/self/root"
  // and every other spelling resolved), never by how it is spelled.
  if (path.empty()) return false;
  const std::string folder = LoadSave_WritingFolder();
  if (folder.empty()) return false;
  std::string full = os::FullPath(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  // The deepest part of it that exists, resolved; the parts below it name
  // nothing yet, so no link.
  std::string below;
  std::string real = os::RealPath(full);
  while (real.empty()) {
    const size_t slash = full.rfind('/');
    if (slash == std::string::npos || full == "/") return false;
    below = full.substr(slash) + below;
    full = slash == 0 ? "/" : full.substr(0, slash);
    real = os::RealPath(full);
  }
  return BeginsWith((real == "/" ? std::string() : real) + below + "/", folder);
}
