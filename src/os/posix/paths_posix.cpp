/*
 * Resolves and normalises paths, finds the running executable, the working directory and the
 * per-user data folder, and tests or creates folders through POSIX calls. SetExecutablePath stores
 * an override that ExecutablePath returns instead of the /proc/self/exe link while the override is
 * non-empty. FullPath uses CurrentDirectory for relative names. CreatePathDirectories reports each
 * folder it makes through FolderMade.
 */
#include "os/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "os/files.h"

namespace os {

namespace {
std::string g_executableOverride;
}  // namespace

void SetExecutablePath(const std::string& path) { g_executableOverride = path; }

std::string ExecutablePath() {
  if (!g_executableOverride.empty()) return g_executableOverride;
  std::vector<char> buf(4096);
  // One byte of the buffer is held back, and since readlink does not terminate its result, the
  // returned length n sizes the string.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), size_t(n));
}

bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  if (!getcwd(buf.data(), buf.size())) return "/";
  return std::string(buf.data());
}

std::string FullPath(const std::string& name) {
  // Empty and dot segments are dropped, and .. removes the previous segment but never climbs above
  // the root: "/a/./b/../c/" collects a and c and gives "/a/c/".
  std::string joined = (!name.empty() && name[0] == '/') ? name : CurrentDirectory() + "/" + name;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string part = joined.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  if (out.empty()) out.push_back('/');
  // Keep a trailing separator: it marks a folder name.
  if (joined.size() > 1 && joined.back() == '/' && out != "/") out += "/";
  return out;
}

std::string LocalDataDirectory() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = getenv("HOME");
  // A relative one would name a folder below wherever the program was
  // started.
  if (home && home[0] == '/') return std::string(home) + "/.local/share";
  return {};
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), R_OK) == 0;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreatePathDirectories(const std::string& filePath) {
  size_t slash = filePath.rfind('/');
  // No slash means a bare name in the current folder, and a slash at 0 means a file in the root,
  // so there is nothing to create.
  if (slash == std::string::npos || slash == 0) return true;
  std::string dir = filePath.substr(0, slash);
  // Each prefix that ends before a slash is made in turn: "a/b/c.txt" tries "a" and then "a/b".
  // One that already exists fails with EEXIST and is passed over.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string prefix = dir.substr(0, i);
      if (mkdir(prefix.c_str(), 0755) == 0) FolderMade();
      else if (errno != EEXIST) return false;
    }
  }
  return DirectoryExists(dir);
}

}  // namespace os
