// The batch writer: many files written under a single write's rules and
// promise, put on the disk and in their places together.
#include "files/loadsave.h"
#include "files/loadsave_internal.h"

#include "core/console.h"
#include "os/files.h"
#include "os/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

using namespace loadsave;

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
  const std::string name = TemporaryName(token_, NextTemporarySerial());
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
    if (!folder.inSaveArea || PlainFileOrNothing(folder.fd, f.leaf)) return true;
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
    const bool missing = os::EntryKindAt(root) != os::EntryKind::kFolder;
    const int top = OpenSaveAreaRoot(root, true);
    if (top < 0) return SIZE_MAX;
    AddFolder(root, top, root);
    best = root.size();
    // The save area itself made (a fresh one), and maybe folders above it:
    // their names go to the disk with the file system's.
    if (missing) {
      ++foldersMade_;
      SyncWholeLater(root);
    }
  }
  // The folders on the way by the one confined open every save-area open
  // uses (the kernel's, where it has one): no link, no "..", nothing
  // renamed meanwhile leads it out of the folder the batch holds. Folders
  // that are all there already are one lookup; else each is opened, and
  // made when missing, in turn.
  if (best - root.size() < rest.size()) {
    const int whole = os::OpenFolderBeneath(folders_[at].fd, rest.substr(best - root.size()));
    if (whole >= 0) return AddFolder(root + rest, whole, root);
  }
  for (size_t from = best - root.size(); from < rest.size();) {
    const size_t slash = rest.find('/', from);
    size_t made = 0;
    const int next = os::OpenFolderBeneath(folders_[at].fd, rest.substr(from, slash - from), true, &made);
    if (next < 0) return SIZE_MAX;
    // A folder made is a new name in the folder above it, synced with the
    // batch's other names.
    if (made) {
      ++foldersMade_;
      folders_[at].changed = true;
    }
    from = slash + 1;
    at = AddFolder(root + rest.substr(0, from), next, root);
  }
  return at;
}

bool LoadSave_FileBatch::MakeFolder(const LoadSave_MappedPath& path) {
  End(false);
  beginError_ = 0;
  writeFailed_ = false;
  std::string p = path.str();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  for (int tries = 0; tries < 2; ++tries) {
    if (kept_.size() >= maxFiles_ || folders_.size() >= maxFolders_) Place(false);
    std::string root, rest;
    if (!SplitSaveAreaPath(path, &root, &rest)) {
      // Outside the save area (a folder the user picked): made by its path.
      if (!path.Writable() || p.empty() || p[0] != '/') return false;
      const bool existed = os::EntryKindAt(p) == os::EntryKind::kFolder;
      os::CreatePathDirectories(p + "/");
      if (os::EntryKindAt(p) != os::EntryKind::kFolder) {
        beginError_ = os::LastError();
        return false;
      }
      if (!existed) {
        ++foldersMade_;
        SyncWholeLater(p);
      }
      return true;
    }
    if (!rest.empty() && rest.back() != '/') rest += '/';
    if (Walk(root, rest) != SIZE_MAX) return true;
    beginError_ = os::LastError();
    // Short of descriptors: what the batch holds goes in place first.
    if (!OutOfDescriptors(beginError_) || tries > 0) return false;
    Place(false);
    SyncNames();
  }
  return false;
}

void LoadSave_FileBatch::SyncWholeLater(const std::string& path) {
  const int fd = os::OpenFolder(path);
  if (fd < 0) return;
  const uint64_t fileSystem = os::FileSystemOf(fd);
  if (std::any_of(wholeSyncs_.begin(), wholeSyncs_.end(), [&](const Folder& f) { return f.fileSystem == fileSystem; })) {
    os::Close(fd);
    return;
  }
  // Its folders waiting for a sync of their own are in the file system's.
  for (size_t i = unsynced_.size(); i-- > 0;) {
    if (unsynced_[i].fileSystem != fileSystem) continue;
    os::Close(unsynced_[i].fd);
    unsynced_.erase(unsynced_.begin() + std::ptrdiff_t(i));
  }
  wholeSyncs_.push_back({path, fd, fileSystem, false, false, false});
}

void LoadSave_FileBatch::SyncLater(Folder& folder) {
  const auto sameSystem = [&](const Folder& f) { return f.fileSystem == folder.fileSystem; };
  if (std::any_of(wholeSyncs_.begin(), wholeSyncs_.end(), sameSystem) ||
      std::any_of(unsynced_.begin(), unsynced_.end(), [&](const Folder& f) { return f.path == folder.path; }))
    return;
  unsynced_.push_back(folder);
  folder.fd = -1;
  // Many folders of names on one file system (an archive of a file in
  // each folder) are synced all at once with the file system: a folder's
  // sync waits for a commit of the file system's journal and a flush of
  // the disk's cache each, with every other writer's names in it.
  if (size_t(std::count_if(unsynced_.begin(), unsynced_.end(), sameSystem)) > kFolderSyncsBeforeFileSystem) {
    const std::string path = unsynced_.back().path;
    SyncWholeLater(path);
  }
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

bool LoadSave_FileBatch::Begin(const LoadSave_MappedPath& path) {
  // A process short of descriptors (the game holding many files of its
  // own) puts what the batch holds in place, closing it all, and tries
  // again, rather than failing the file.
  if (BeginOnce(path, false)) return true;
  if (!OutOfDescriptors(beginError_)) return false;
  Place(false);
  SyncNames();
  return BeginOnce(path, true);
}

bool LoadSave_FileBatch::BeginOnce(const LoadSave_MappedPath& mapped, bool lastTry) {
  const std::string& path = mapped.str();
  End(false);
  beginError_ = 0;
  writeFailed_ = false;
  // The next batch's first sync puts these names on the disk too.
  if (kept_.size() >= maxFiles_ || folders_.size() >= maxFolders_) Place(false);
  // Under the save area the folder is known by the one reading of its name,
  // however the caller spelled it.
  std::string root, rest, folderPath, leaf;
  const bool inside = SplitSaveAreaPath(mapped, &root, &rest);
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
      // Outside the save area (a file the user picked) its folders are made
      // by their path: the file system synced once at the end for them.
      const bool existed = folderPath.empty() || os::EntryKindAt(folderPath) == os::EntryKind::kFolder;
      std::string outsideRoot;
      const int dir = OpenFolderForWriting(mapped, &leaf, &outsideRoot);
      folder = dir < 0 ? SIZE_MAX : AddFolder(folderPath, dir, outsideRoot);
      if (folder != SIZE_MAX && !existed) {
        ++foldersMade_;
        SyncWholeLater(folderPath);
      }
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
    if (!PlainFileOrNothing(folders_[folder].fd, leaf)) {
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
  if (fd_ < 0) {
    open_ = {folder, "", leaf, path, -1};
    fd_ = MakeUnderFreshName(
        [&](unsigned serial) { return beside ? BesideTemporaryName(leaf) : TemporaryName(token_, serial); },
        [&](const std::string& name) { return os::CreateNewFile(TemporaryFolder(open_), name); }, &open_.temp);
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
  // A folder the batch made in another is a new name there as well.
  for (size_t i = 0; i < folders_.size(); ++i)
    if (named[i] || folders_[i].changed) SyncLater(folders_[i]);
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
  for (const Folder& f : wholeSyncs_) {
    os::SyncFileSystem(f.fd);
    os::Close(f.fd);
  }
  wholeSyncs_.clear();
}

