/*
 * Works on real paths through POSIX calls. It covers stat-based existence and attribute checks,
 * recursive folder creation, recursive deletion driven by descriptors, string helpers that split
 * at '/' or '\', wildcard listings by pattern or inside an open folder, the cached
 * temporary-folder name, and program starts. The descriptor-based functions open each level with
 * O_NOFOLLOW relative to its parent, so a link met on the way is handled as a link and never
 * entered. Programs start through posix_spawnp, never a shell. Each child is reaped either by a
 * polling loop that runs the caller's pump or by a detached waiting thread.
 */
#include "files/file_system.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

// posix_spawnp passes the process's own environment on to the child.
extern char** environ;

namespace {

// Empty until first use; IO_GetTempDirectory fills it on demand.
std::string g_tempDirectory;

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// Removes every entry under the folder open as fd, without following links.
bool DeleteContents(int fd) {
  // fdopendir takes over fd and closedir closes it, so the descriptor is used up on every path,
  // this failure included.
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  bool ok = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // An entry that vanished or cannot be examined is skipped rather than failing the deletion.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // With AT_SYMLINK_NOFOLLOW a link to a folder reports as a link, so it falls to unlinkat below
    // and only the link goes.
    if (S_ISDIR(st.st_mode)) {
      const int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The recursive call uses up the sub-descriptor. The first failure stops the walk and leaves
      // the remaining entries in place.
      if (sub < 0 || !DeleteContents(sub) || unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR) != 0) {
        ok = false;
        break;
      }
    } else if (unlinkat(dirfd(d), e->d_name, 0) != 0) {
      ok = false;
      break;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

bool File_Exists(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  // stat follows links, so a link to a plain file counts, and so does a pipe or a socket.
  return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool Directory_Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Directory_CreateAll(const std::string& pathIn) {
  if (pathIn.empty()) return false;
  std::string path = pathIn;
  // One trailing separator is dropped so "a/b/" and "a/b" make the same folders; "/" itself is
  // kept.
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  if (Directory_Exists(path)) return true;
  const std::string parent = Filename_Dir(path);
  // For "a/b/c" the recursion reaches "a", whose Filename_Dir is empty, and makes a, then b, then
  // c; "/x" also ends here.
  if (parent.empty()) return mkdir(path.c_str(), 0755) == 0;
  if (parent == path) return true;
  if (!Directory_CreateAll(parent)) return false;
  // EEXIST is accepted only when what exists now is a folder (one made meanwhile), not a file of
  // that name.
  return mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && Directory_Exists(path));
}

void Directory_DeleteAll(const std::string& path) {
  if (path.empty()) return;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // On a link O_NOFOLLOW makes the open fail, so a path that is itself a link deletes nothing; all
  // failures are silent.
  const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // The folder itself goes only when all of its contents went.
  if (DeleteContents(fd)) rmdir(p.c_str());
}

void File_CreatePathDirectories(const std::string& path) {
  size_t sep = path.rfind('\\');
  if (sep == std::string::npos) sep = path.rfind('/');
  // A path with no separator, or only one at its start, has no folder to make.
  if (sep == std::string::npos || sep == 0) return;
  Directory_CreateAll(path.substr(0, sep));
}

std::string Filename_Name(const std::string& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// "a/b/c" gives "a/b", with no closing separator; "/x" and "x" give an empty string.
std::string Filename_Dir(const std::string& path) {
  const size_t sep = LastSeparator(path);
  if (sep == std::string::npos || sep == 0) return {};
  return path.substr(0, sep);
}

// The dot is included: "save.tar.gz" gives ".gz".
std::string Filename_Ext(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string Filename_Drive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return path.substr(0, 2);
  return {};
}

std::string Filename_ChangeExt(const std::string& path, const std::string& ext) {
  const size_t dot = path.rfind('.');
  // Where the path has a dot, ext replaces everything from it exactly as given, so "a.txt" with
  // ".bmp" gives "a.bmp".
  if (dot != std::string::npos) return path.substr(0, dot) + ext;
  // Without a dot, one is added when ext lacks it: "a" with "bmp" or ".bmp" gives "a.bmp".
  if (!ext.empty() && ext[0] != '.') return path + "." + ext;
  return path + ext;
}

int32_t File_GetAttributes(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
  int32_t a = 0;
  // access checks with the real user and group ids, and any refusal sets bit 1.
  if (access(path.c_str(), W_OK) != 0) a |= 1;
  if (Filename_Name(path).compare(0, 1, ".") == 0) a |= 2;
  // Every non-folder, devices included, gets 32, so a hidden read-only ".cfg" yields 1|2|32 = 35.
  a |= S_ISDIR(st.st_mode) ? 16 : 32;
  return a & 0x37;
}

std::vector<FoundEntry> File_FindMatches(const std::string& pattern) {
  std::vector<FoundEntry> found;
  const size_t sep = pattern.rfind('/');
  // The folder keeps its closing '/' so that folder + name below forms the entry's path.
  const std::string folder = sep == std::string::npos ? "." : pattern.substr(0, sep + 1);
  const std::string mask = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  if (mask.empty()) return found;
  DIR* d = opendir(folder.c_str());
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    // "*.*" matches names without a dot as well, as the system search does.
    const bool any = mask == "*.*" || mask == "*";
    // fnmatch with flags 0 lets '*' match a leading dot, and "." and ".." are listed whenever the
    // mask matches them.
    if (!any && fnmatch(mask.c_str(), e->d_name, 0) != 0) continue;
    // An entry gone before this lookup is still listed, with attributes 0.
    found.push_back({e->d_name, File_GetAttributes(folder + e->d_name)});
  }
  closedir(d);
  return found;
}

namespace {

int32_t AttributesOf(const struct stat& st, const std::string& name, bool writable) {
  int32_t a = writable ? 0 : 1;
  if (name.compare(0, 1, ".") == 0) a |= 2;
  a |= S_ISDIR(st.st_mode) ? 16 : 32;
  return a & 0x37;
}

}  // namespace

int32_t File_GetAttributesIn(int folder, const std::string& name) {
  struct stat st;
  if (folder < 0 || name.empty() || fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISLNK(st.st_mode))
    return 0;
  // AT_EACCESS checks with the effective ids, unlike access in File_GetAttributes.
  return AttributesOf(st, name, faccessat(folder, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0);
}

std::vector<FoundEntry> File_FindMatchesIn(int folder, const std::string& mask) {
  std::vector<FoundEntry> found;
  if (folder < 0 || mask.empty()) return found;
  // A duplicate goes to fdopendir so that closedir leaves the caller's descriptor open.
  const int fd = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return found;
  }
  const bool any = mask == "*.*" || mask == "*";
  while (dirent* e = readdir(d)) {
    if (!any && fnmatch(mask.c_str(), e->d_name, 0) != 0) continue;
    // A link is listed as no open would take it: not at all.
    const int32_t attributes = File_GetAttributesIn(dirfd(d), e->d_name);
    // An entry gone between the listing and the lookup drops out, as a link does, since both give
    // 0.
    if (attributes != 0) found.push_back({e->d_name, attributes});
  }
  closedir(d);
  return found;
}

bool Directory_DeleteAllIn(int folder, const std::string& name) {
  if (folder < 0 || name.empty() || name == "." || name == "..") return false;
  // A link of that name is refused rather than entered, and DeleteContents uses up fd.
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  return DeleteContents(fd) && unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

void IO_InitTempDirectory() {
  const char* names[] = {"TMPDIR", "TMP", "TEMP"};
  // A variable is taken only when set and non-empty, and the first one in order wins.
  g_tempDirectory = "/tmp/";
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (v && *v) {
      g_tempDirectory = v;
      break;
    }
  }
  // The name is never empty here, so back() is valid; "/var/tmp" becomes "/var/tmp/".
  if (g_tempDirectory.back() != '/') g_tempDirectory += '/';
}

const std::string& IO_GetTempDirectory() {
  // Filled on the first call; later changes to the variables are seen only if IO_InitTempDirectory
  // runs again.
  if (g_tempDirectory.empty()) IO_InitTempDirectory();
  return g_tempDirectory;
}

namespace {

// Runs argv; with wait the caller's pump runs every 50 ms until it ends.
// Without wait the command is one that returns at once (a shell that puts
// the real program in the background), reaped here so no zombie stays.
// Starts argv[0] (found on the PATH) with argv, in folder when one is given.
// With wait, returns when the program has ended, pumping the window meanwhile;
// otherwise a detached waiter collects the program when it ends.
bool Spawn(const std::vector<std::string>& args, const char* folder, bool wait, void (*pump)()) {
  if (args.empty() || args[0].empty()) return false;
  std::vector<char*> argv;
  // The pointers point into args, which outlives the spawn call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
  pid_t pid = 0;
  // posix_spawnp returns an error number rather than setting errno.
  const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return false;
  if (!wait) {
    // The thread keeps only the pid and blocks until the child ends, retrying when a signal
    // interrupts waitpid.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
  for (;;) {
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    // Ends once the child is reaped or waitpid fails other than by a signal. The exit status is
    // never read, so true only means the program started.
    if (w == pid || (w < 0 && errno != EINTR)) break;
    if (w == 0) {
      if (pump) pump();
      // 50000 microseconds is the 50 ms between polls; an interrupted waitpid is retried at once
      // without pumping.
      usleep(50000);
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> IO_SplitArguments(const char* arguments) {
  std::vector<std::string> out;
  if (!arguments) return out;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char* p = arguments; *p; ++p) {
    const char c = *p;
    // p[1] is at worst the terminating zero, so a lone trailing '\' stays a literal byte, as do
    // backslashes before other bytes.
    if (c == '\\' && (p[1] == '"' || p[1] == '\\')) {
      word += *++p;
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) out.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // An unclosed quote runs to the end. Trace: say "hello world" \"x\" gives say, hello world and
  // "x".
  if (inWord) out.push_back(word);
  return out;
}

bool IO_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait, void (*pump)()) {
  if (!program) return false;
  // The program is started itself, never through a shell: its arguments are
  // words (split at spaces, "..." keeping spaces), not commands.
  std::vector<std::string> args{program};
  // The program's name is both the name searched on the PATH and argv[0].
  for (std::string& a : IO_SplitArguments(arguments)) args.push_back(std::move(a));
  return Spawn(args, folder, wait, pump);
}

bool IO_ExecuteShell(const char* file, const char* parameters, const char* folder) {
  if (!file) return false;
  // The name goes to the opener as one argument.
  (void)parameters;
  // The opener is never waited for; the detached waiter reaps it.
  return Spawn({"xdg-open", file}, folder, false, nullptr);
}
