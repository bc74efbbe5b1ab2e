// Single writes: a whole block written under a temporary name and then put
// in the file's place, the placement of a file written with no name, and
// the folders, deletions and checks of the save area's writes.
#include "files/loadsave.h"
#include "files/loadsave_internal.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"
#include "files/file_system.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

using namespace loadsave;

namespace {

// Fills a new file in tempDir (named by makeName from a fresh number) with
// fill, which also puts it on the disk, and closes it, leaving its name in
// *temp. On failure nothing is left under the temporary name and *error
// holds the cause.
template <typename MakeName, typename Fill>
bool FillTemporary(int tempDir, MakeName makeName, Fill fill, std::string* temp, int* error) {
  const int fd =
      MakeUnderFreshName(makeName, [&](const std::string& name) { return os::CreateNewFile(tempDir, name); }, temp);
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
  if (!ok) os::RemoveIn(tempDir, *temp, false);
  return ok;
}

// Renames a filled temporary to leaf in dir; on failure it is removed and
// *error holds the cause. The bytes of the file it replaces (or of the
// temporary it removes) are let go by the closing thread, not the caller.
bool RenameTemporary(int tempDir, const std::string& temp, int dir, const std::string& leaf, int* error) {
  if (os::RenameOver(tempDir, temp, dir, leaf)) return true;
  *error = os::LastError();
  os::RemoveFileLater(tempDir, temp);
  return false;
}

// FillTemporary, then the temporary renamed to leaf in dir. On failure
// nothing is left under the temporary name and *error holds the cause.
template <typename MakeName, typename Fill>
bool FillThenRename(int tempDir, MakeName makeName, int dir, const std::string& leaf, Fill fill, int* error) {
  std::string temp;
  return FillTemporary(tempDir, makeName, fill, &temp, error) && RenameTemporary(tempDir, temp, dir, leaf, error);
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

}  // namespace

namespace loadsave {

bool PlainFileOrNothing(int folder, const std::string& leaf) {
  const os::EntryKind there = os::EntryKindIn(folder, leaf);
  return there == os::EntryKind::kMissing || there == os::EntryKind::kPlainFile;
}

// Names a file written with no name (its bytes on the disk) as leaf in dir:
// straight away when nothing has that name, else, when mayReplace allows
// it, under a fresh temporary name in tempDir (from makeName) that is
// renamed over the old file at once, so that the temporary shows only
// between those two calls. Where the system refuses the name, a named copy
// takes the file's place (PlaceCopy). On failure nothing is left under the
// temporary name and *error holds the cause, -1 when mayReplace refused
// (and said why).
bool PlaceUnnamed(int fd, int tempDir, const MakeTemporaryName& makeName, int dir, const std::string& leaf,
                  const std::function<bool()>& mayReplace, int* error) {
  if (os::NameUnnamedFile(fd, dir, leaf)) return true;
  int last = os::LastError();
  if (last == EEXIST && !mayReplace()) {
    *error = -1;
    return false;
  }
  if (last == EEXIST) {
    std::string temp;
    const auto name = [&](const std::string& n) { return os::NameUnnamedFile(fd, tempDir, n) ? 0 : -1; };
    if (MakeUnderFreshName(makeName, name, &temp) == 0) {
      if (os::RenameOver(tempDir, temp, dir, leaf)) return true;
      *error = os::LastError();
      os::RemoveIn(tempDir, temp, false);
      return false;
    }
    last = os::LastError();
  }
  *error = last;
  return NamingRefused(last) && PlaceCopy(fd, tempDir, makeName, dir, leaf, error);
}

}  // namespace loadsave

namespace {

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

}  // namespace

namespace loadsave {

// Opens the folder a file is written into (its folders made), leaving the
// file's own name in leaf and, under the save area, the area's root in root
// (empty elsewhere). Under the save area no link is followed on the way and
// what has the name now must be a plain file of its own (or nothing); -1,
// with a console line, otherwise.
int OpenFolderForWriting(const LoadSave_MappedPath& mapped, std::string* leaf, std::string* root) {
  const std::string& path = mapped.str();
  std::string rest;
  if (SplitSaveAreaPath(mapped, root, &rest)) {
    int dir = OpenFolderInside(*root, rest, true, leaf);
    if (dir >= 0 && !PlainFileOrNothing(dir, *leaf)) {
      os::Close(dir);
      dir = -1;
    }
    if (dir < 0) err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
    return dir;
  }
  root->clear();
  // Outside the save area only a path that takes writes is written: a file
  // picked for saving (a full path: no relative name lands in the current
  // folder) or one the runner names for itself; never the program folder.
  const bool runners = mapped.root() == LoadSave_MappedPath::Root::kRunner;
  if (path.empty() || !mapped.Writable() || (path[0] != '/' && !runners) || LoadSave_IsWritingPath(path)) {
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

}  // namespace loadsave

namespace {

// Writes the whole block and then renames it over the file, so that a
// crash, a full disk or a size limit while writing leaves the old file as it
// was. Under the save area the same rules as for opening hold: no link on
// the way, and the old name must be a plain file of its own. What the write
// costs does not depend on what else its folder holds.
bool WriteReplacing(const LoadSave_MappedPath& path, const void* data, int32_t size) {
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

bool LoadSave_NoLinkOnTheWay(const LoadSave_MappedPath& path) {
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

bool LoadSave_WritePath(const LoadSave_MappedPath& path, const void* data, int32_t size) {
  return !path.empty() && WriteReplacing(path, data, size);
}

LoadSave_PendingFile::~LoadSave_PendingFile() { Drop(); }

void LoadSave_PendingFile::Drop() {
  // A file written and never placed is as large as the answer: its bytes
  // are let go off the calling thread (the step, for an answer no event
  // took).
  if (!temp_.empty()) os::RemoveFileLater(tempDir_, temp_);
  temp_.clear();
  os::CloseLater(unnamed_);
  unnamed_ = -1;
  DropClaim(writing_, claim_, token_);
  claim_ = -1;
  if (writing_ >= 0) os::Close(writing_);
  writing_ = -1;
  if (dir_ >= 0) os::Close(dir_);
  dir_ = -1;
  tempDir_ = -1;
}

bool LoadSave_PendingFile::Write(const LoadSave_MappedPath& path, const void* data, int32_t size) {
  Drop();
  path_ = path.str();
  std::string root;
  dir_ = path.empty() ? -1 : OpenFolderForWriting(path, &leaf_, &root);
  if (dir_ < 0) return false;
  const size_t n = data && size > 0 ? size_t(size) : 0;
  auto fill = [&](int fd) { return os::WriteAllAndSync(fd, data, n); };
  int error = 0;
  bool ok = false;
  // In the runner's folder when it lies on the file's file system (a rename
  // from there is what puts the file in place), else beside the file.
  writing_ = root.empty() ? -1 : OpenWritingFolder(root, true);
  if (writing_ >= 0 && os::FileSystemOf(writing_) == os::FileSystemOf(dir_)) claim_ = TakeClaim(writing_, &token_);
  if (claim_ >= 0) {
    tempDir_ = writing_;
    ok = FillTemporary(
        writing_, [&](unsigned serial) { return TemporaryName(token_, serial); }, fill, &temp_, &error);
    if (!ok) temp_.clear();
  } else {
    tempDir_ = dir_;
    // Beside the file with no name where the file system allows it (named
    // only at the placement), else under a temporary name of its own.
    unnamed_ = os::CreateUnnamedFile(dir_);
    if (unnamed_ >= 0) {
      ok = fill(unnamed_);
      if (!ok) error = os::LastError();
    } else {
      ok = FillTemporary(
          dir_, [&](unsigned) { return BesideTemporaryName(leaf_); }, fill, &temp_, &error);
      if (!ok) temp_.clear();
    }
  }
  if (!ok) {
    err_csol->Output("Error! could not write '%s': %s\n", path.c_str(), os::ErrorText(error ? error : EIO).c_str());
    Drop();
  }
  return ok;
}

bool LoadSave_PendingFile::Place() {
  if (dir_ < 0 || (temp_.empty() && unnamed_ < 0)) return false;
  int error = 0;
  bool ok;
  if (unnamed_ >= 0) {
    ok = PlaceUnnamed(
        unnamed_, dir_, [&](unsigned) { return BesideTemporaryName(leaf_); }, dir_, leaf_, [] { return true; },
        &error);
  } else {
    ok = RenameTemporary(tempDir_, temp_, dir_, leaf_, &error);
    temp_.clear();
  }
  if (!ok) err_csol->Output("Error! could not write '%s': %s\n", path_.c_str(), os::ErrorText(error ? error : EIO).c_str());
  Drop();
  return ok;
}

bool LoadSave_CanWriteFile(const char* name) { return LoadSave_CanWritePath(LoadSave_SaveFileName(name)); }

bool LoadSave_CanWritePath(const LoadSave_MappedPath& mapped) {
  const std::string& path = mapped.str();
  if (mapped.empty() || !mapped.Writable()) return false;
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
  if (!SplitSaveAreaPath(mapped, &root, &rest)) return true;
  if (!LoadSave_NoLinkOnTheWay(mapped)) return false;
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  if (dir < 0) {
    // Folders still to be made: the name itself must be usable.
    const size_t slash = rest.rfind('/');
    const std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
  }
  const bool fits = PlainFileOrNothing(dir, leaf);
  os::Close(dir);
  return fits;
}

bool LoadSave_WriteFile(const char* name, const void* data, int32_t size) {
  const LoadSave_MappedPath path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  return WriteReplacing(path, data, size);
}

bool LoadSave_DeleteFile(const char* name) {
  const LoadSave_MappedPath path = LoadSave_SaveFileName(name);
  if (path.empty()) return false;
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest))
    return path.Writable() && path.str()[0] == '/' && std::remove(path.c_str()) == 0;
  // Only names inside the save area go: a link is removed, never its target.
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  if (dir < 0) return false;
  const bool done = os::RemoveIn(dir, leaf, true);
  os::Close(dir);
  return done;
}

bool LoadSave_MakeFolders(const LoadSave_MappedPath& path) {
  std::string p = path.str();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) {
    if (!path.Writable() || p.empty() || p[0] != '/') return false;
    os::CreatePathDirectories(p + "/");
    return os::EntryKindAt(p) == os::EntryKind::kFolder;
  }
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty()) {
    const int dir = OpenSaveAreaRoot(root, true);
    os::Close(dir);
    return dir >= 0;
  }
  // The folder above it opened (and made) without following a link, then
  // the last part made and opened the same way.
  const int dir = OpenFolderInside(root, rest, true, &leaf);
  const int made = os::OpenFolderBeneath(dir, leaf, true);
  os::Close(dir);
  os::Close(made);
  return made >= 0;
}

bool LoadSave_DeleteFolder(const LoadSave_MappedPath& path) {
  std::string root, rest, leaf;
  if (!SplitSaveAreaPath(path, &root, &rest)) return false;
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  const int dir = OpenFolderInside(root, rest, false, &leaf);
  const bool done = Directory_DeleteAllIn(dir, leaf);
  os::Close(dir);
  return done;
}

bool LoadSave_RenameFile(const LoadSave_MappedPath& from, const LoadSave_MappedPath& to) {
  std::string fromRoot, fromRest, toRoot, toRest, fromLeaf, toLeaf;
  if (!SplitSaveAreaPath(from, &fromRoot, &fromRest) || !SplitSaveAreaPath(to, &toRoot, &toRest)) return false;
  const int source = OpenFolderInside(fromRoot, fromRest, false, &fromLeaf);
  const int target = OpenFolderInside(toRoot, toRest, false, &toLeaf);
  // A plain file of its own goes, over a plain file of its own or nothing.
  const bool ok = source >= 0 && target >= 0 && os::EntryKindIn(source, fromLeaf) == os::EntryKind::kPlainFile &&
                  PlainFileOrNothing(target, toLeaf) && os::RenameInto(source, fromLeaf, target, toLeaf);
  os::Close(source);
  os::Close(target);
  return ok;
}
