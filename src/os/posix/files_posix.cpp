#include "os/files.h"
#include "os/late_queue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace os {

namespace {

std::atomic<uint64_t> g_syncCalls{0};
// A test's stand-in for a small file system: the free bytes it allows (-1
// for none), less what WriteAll has written since and a block for each
// folder and each file made since (as a file system takes one for a
// file's first bytes).
std::atomic<int64_t> g_freeLimit{-1};
std::atomic<uint64_t> g_writtenUnderLimit{0};
std::atomic<bool> g_refuseUnnamed{false};
// Whether /proc shows this process's own descriptors: -1 not yet known.
std::atomic<int> g_procShowsOurs{-1};

// The name through which an open file can be linked: linkat's AT_EMPTY_PATH
// would need a privilege, a link through /proc needs none.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
}  // namespace

void FolderMade() {
  if (g_freeLimit.load() >= 0) g_writtenUnderLimit += 4096;
}

namespace {
int FileMade(int fd) {
  if (fd >= 0) FolderMade();
  return fd;
}
}  // namespace

int OpenFolder(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int OpenFolderToNameIn(const std::string& path) {
  const int fd = OpenFolder(path);
  if (fd >= 0 || errno != EACCES) return fd;
  // A descriptor that only leads to the folder asks for no right to read
  // it, and the *at calls take it all the same.
  return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int OpenFolderIn(int folder, const std::string& name, bool create, bool* made) {
  if (made) *made = false;
  if (folder < 0 || name.empty() || name == "..") return -1;
  // Opened first: a folder is made once and opened many times.
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || !create || errno != ENOENT) return fd;
  if (mkdirat(folder, name.c_str(), 0755) == 0) {
    FolderMade();
    if (made) *made = true;
  } else if (errno != EEXIST) {
    // The cause kept (a file system out of room, or of folders).
    return -1;
  }
  return openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

namespace {

// Whether the kernel confines a lookup below a folder by itself (openat2,
// Linux 5.6 on); asked once, on the first lookup.
std::atomic<int> s_beneath{-1};

}  // namespace

int OpenFolderBeneath(int folder, const std::string& rest, bool create, size_t* made) {
  if (made) *made = 0;
  if (folder < 0) return -1;
  if (rest.empty()) return fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (s_beneath.load() != 0) {
    // No part of the walk may leave the folder: no "..", no absolute name,
    // no link of any kind (a magic one of /proc included), whatever another
    // process renames meanwhile.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do fd = syscall(SYS_openat2, folder, rest.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EAGAIN);
    if (fd >= 0 || errno != ENOSYS) {
      s_beneath = 1;
      if (fd >= 0 || !create || errno != ENOENT) return int(fd);
    } else {
      s_beneath = 0;
    }
  }
  // A kernel without it, or folders to make: one folder at a time, never
  // through a link, and never a "..".
  int dir = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  for (size_t at = 0; dir >= 0 && at < rest.size();) {
    size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    const std::string part = rest.substr(at, slash - at);
    at = slash + 1;
    if (part.empty() || part == ".") continue;
    bool madeHere = false;
    const int next = part == ".." ? -1 : OpenFolderIn(dir, part, create, &madeHere);
    const int error = errno;
    if (made && madeHere) ++*made;
    close(dir);
    dir = next;
    errno = error;
  }
  return dir;
}

void UseFolderWalksForTests(bool walk) { s_beneath = walk ? 0 : -1; }

int OpenPrivateFolderIn(int folder, const std::string& name, bool create) {
  if (folder < 0 || name.empty() || name == "..") return -1;
  if (create) mkdirat(folder, name.c_str(), 0700);
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != geteuid() ||
                  ((st.st_mode & 077) != 0 && fchmod(fd, st.st_mode & 07700) != 0))) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenPlainFileForReading(int folder, const std::string& name) {
  // O_NONBLOCK: opening a pipe without a writer would wait for one.
  const int fd = folder >= 0 ? openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                             : open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int CreateNewFile(int folder, const std::string& name) {
  return FileMade(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

int CreateUnnamedFile(int folder) {
#ifdef O_TMPFILE
  if (g_refuseUnnamed.load()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (folder < 0) return -1;
  const int fd = FileMade(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (fd < 0) return -1;
  // Without /proc (or with another process namespace's /proc) the file
  // could be written but never named: better a named file from the start.
  // Which /proc the process sees is the process's, not the file's: looked
  // at with its first file with no name, not with every one (and again in
  // a forked child, which may go on to mount another /proc).
  static const bool s_forgetInChild = pthread_atfork(nullptr, nullptr, [] { g_procShowsOurs.store(-1); }) == 0;
  (void)s_forgetInChild;
  int shows = g_procShowsOurs.load(std::memory_order_relaxed);
  if (shows < 0) {
    struct stat open, shown;
    if (fstat(fd, &open) != 0) {
      shows = 0;
    } else if (stat(DescriptorPath(fd).c_str(), &shown) != 0) {
      // No /proc, or none with this entry; a passing want of memory says
      // nothing, and is asked again with the next file.
      shows = 0;
      if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) g_procShowsOurs.store(0);
    } else {
      shows = open.st_dev == shown.st_dev && open.st_ino == shown.st_ino;
      g_procShowsOurs.store(shows);
    }
  }
  if (!shows) {
    close(fd);
    errno = EOPNOTSUPP;
    return -1;
  }
  return fd;
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

bool NameUnnamedFile(int fd, int folder, const std::string& name) {
  // Naming a file by its descriptor alone takes a privilege; its entry
  // under /proc names it as well, without one. A process without the
  // privilege is not asked again for each file.
  static std::atomic<bool> s_byDescriptor{true};
  if (s_byDescriptor.load(std::memory_order_relaxed)) {
    if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    s_byDescriptor.store(false, std::memory_order_relaxed);
  }
  return linkat(AT_FDCWD, DescriptorPath(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int ReopenForReading(int fd) { return open(DescriptorPath(fd).c_str(), O_RDONLY | O_CLOEXEC); }

void RefuseUnnamedFilesForTests(bool refuse) { g_refuseUnnamed = refuse; }

bool Close(int fd) { return fd < 0 || close(fd) == 0; }

int64_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

size_t ReadUpTo(int fd, void* into, size_t n) {
  auto* p = static_cast<char*>(into);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = read(fd, p + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

bool WriteAllAndSync(int fd, const void* data, size_t n) {
  if (!WriteAll(fd, data, n)) return false;
  ++g_syncCalls;
  return fsync(fd) == 0;
}

FILE* StreamFromDescriptor(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

namespace {

EntryKind KindOf(int found, const struct stat& st) {
  if (found != 0) return EntryKind::kMissing;
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISREG(st.st_mode)) return st.st_nlink > 1 ? EntryKind::kLinkedPlainFile : EntryKind::kPlainFile;
  return EntryKind::kOther;
}

}  // namespace

EntryKind EntryKindIn(int folder, const std::string& name) {
  struct stat st;
  const int found = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  return KindOf(found, st);
}

EntryKind EntryKindAt(const std::string& path) {
  struct stat st;
  const int found = lstat(path.c_str(), &st);
  return KindOf(found, st);
}

bool RenameInto(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  return renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

bool RemoveIn(int folder, const std::string& name, bool folders) {
  return unlinkat(folder, name.c_str(), 0) == 0 || (folders && unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0);
}

namespace {

// The closing thread: nobody waits for it but FinishLateCloses; the system
// closes what is left at the exit.
LateQueue<int>& LateCloses() {
  static auto* q = new LateQueue<int>([](int fd) { close(fd); });
  return *q;
}

// A descriptor that keeps the plain file at the name alive (its bytes stay
// until the descriptor closes), or -1 for anything else or nothing. One
// that only leads to the file: it neither reads it nor waits on it.
int HoldFile(int folder, const std::string& name) {
  const int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void CloseLater(int fd) {
  if (fd >= 0) LateCloses().Add(fd);
}

int64_t FinishLateCloses() { return LateCloses().Finish(); }

bool RenameOver(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  // (Whatever had the name when it was held is what the rename replaces
  // unless another writer renamed over it in between; that one's bytes
  // are then let go here, as before.)
  const int replaced = HoldFile(toFolder, to);
  const bool ok = RenameInto(fromFolder, from, toFolder, to);
  CloseLater(replaced);
  return ok;
}

bool RemoveFileLater(int folder, const std::string& name) {
  const int held = HoldFile(folder, name);
  const bool ok = RemoveIn(folder, name, false);
  CloseLater(held);
  return ok;
}

int LastError() { return errno; }
std::string ErrorText(int error) { return std::strerror(error); }


bool LockFile(int fd, bool wait) {
  for (;;) {
    if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool SameFile(int fd, int folder, const std::string& name) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

uint64_t RandomNumber() {
  uint64_t value = 0;
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  // Without the kernel's source, the clock and the process still make a
  // name that no other writer is using now (the caller's O_EXCL decides).
  if (got < sizeof value) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    value ^= uint64_t(t.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(t.tv_sec) << 20 ^ uint64_t(getpid());
  }
  return value;
}

std::vector<FolderEntry> ListFolder(int folder) {
  std::vector<FolderEntry> entries;
  // A reading of its own, so the caller's descriptor keeps its position.
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return entries;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return entries;
  }
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({e->d_name, S_ISREG(st.st_mode), S_ISDIR(st.st_mode)});
  }
  closedir(d);
  return entries;
}

void LimitFreeBytesForTests(int64_t bytes) {
  g_writtenUnderLimit = 0;
  g_freeLimit = bytes;
}

bool WriteAll(int fd, const void* data, size_t n) {
  if (g_freeLimit.load() >= 0) g_writtenUnderLimit += n;
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

void StartWriteback(int fd, int64_t offset, int64_t length) {
#ifdef __linux__
  sync_file_range(fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

bool WaitWriteback(int fd) {
#ifdef __linux__
  return sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) ==
         0;
#else
  ++g_syncCalls;
  return fdatasync(fd) == 0;
#endif
}

bool SyncData(int fd) {
  ++g_syncCalls;
  return fdatasync(fd) == 0;
}

bool Sync(int fd) {
  ++g_syncCalls;
  return fsync(fd) == 0;
}

bool SyncFileSystem(int fd) {
  ++g_syncCalls;
#ifdef __linux__
  return syncfs(fd) == 0;
#else
  (void)fd;
  sync();
  return true;
#endif
}

uint64_t FileSystemOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? uint64_t(st.st_dev) : 0;
}

size_t DescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  return size_t(limit.rlim_cur);
}

int64_t FreeBytes(int fd) {
  struct statvfs st;
  if (fstatvfs(fd, &st) != 0) return -1;
  const uint64_t unit = st.f_frsize ? uint64_t(st.f_frsize) : 1;
  const int64_t free =
      uint64_t(st.f_bavail) > uint64_t(INT64_MAX) / unit ? INT64_MAX : int64_t(uint64_t(st.f_bavail) * unit);
  const int64_t limit = g_freeLimit.load();
  if (limit < 0) return free;
  const uint64_t written = g_writtenUnderLimit.load();
  return std::min(free, written >= uint64_t(limit) ? 0 : limit - int64_t(written));
}

size_t ReadAt(int fd, void* into, size_t n, int64_t offset) {
  auto* p = static_cast<char*>(into);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, p + got, n - got, off_t(offset + int64_t(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

uint64_t SyncCalls() { return g_syncCalls.load(); }

}  // namespace os
