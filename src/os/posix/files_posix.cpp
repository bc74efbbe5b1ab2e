#include "os/files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

int64_t ProcessId() { return int64_t(getpid()); }

bool ProcessAlive(int64_t pid) {
  if (pid <= 0 || pid != int64_t(pid_t(pid))) return false;
  // Signal 0 only asks; a process of another user answers EPERM.
  return kill(pid_t(pid), 0) == 0 || errno == EPERM;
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

}  // namespace os
