/*
 * Reads facts about the host: the user's language and region from locale variables, the kernel
 * version, a machine id, and a text fragment on processor and memory. It also checks whether a
 * network link is up, sets scheduling priority and hands unused pages back to the kernel. Locale
 * parsing goes through CurrentLocaleName and LocaleStem, and the hardware text uses ProcValue and
 * CountCores to scan /proc files line by line. Nothing is cached; each call reads the system
 * afresh.
 */
#include "os/system.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace os {

namespace {

// The locale that messages follow: LC_ALL, then LC_MESSAGES, then LANG.
std::string CurrentLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "";
}

// The locale name without its encoding and modifier: "da_DK".
std::string LocaleStem(const std::string& locale) {
  const size_t end = locale.find_first_of(".@");
  return end == std::string::npos ? locale : locale.substr(0, end);
}

}  // namespace

std::string LanguageOfLocale(const std::string& locale) {
  const std::string stem = LocaleStem(locale);
  const size_t sep = stem.find_first_of("_-");
  const std::string lang = stem.substr(0, sep);
  // Only a two- or three-letter code is accepted, and it is lowercased: "da_DK.UTF-8" gives "da",
  // while "C" or "POSIX" give "--".
  if (lang.size() < 2 || lang.size() > 3) return "--";
  std::string out;
  for (char c : lang) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return "--";
    out += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string RegionOfLocale(const std::string& locale) {
  const std::string stem = LocaleStem(locale);
  const size_t sep = stem.find_first_of("_-");
  if (sep == std::string::npos) return "";
  std::string out;
  for (char c : stem.substr(sep + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return "";
    out += char(std::toupper(static_cast<unsigned char>(c)));
  }
  // The region is the part after the first _ or -, uppercased: "sr_RS@latin" gives "RS". Any
  // punctuation, or more than 20 characters, gives empty.
  return out.size() <= 20 ? out : "";
}

std::string UserLanguage() { return LanguageOfLocale(CurrentLocaleName()); }
std::string UserRegion() { return RegionOfLocale(CurrentLocaleName()); }

double SystemVersion() {
  struct utsname u;
  if (uname(&u) != 0) return -1;
  int major = 0, minor = 0;
  if (std::sscanf(u.release, "%d.%d", &major, &minor) < 1) return -1;
  // Major and minor are packed as major * 65536 + minor: release "6.1.0" gives 393217, and a
  // missing minor counts as 0.
  return double(major) * 65536.0 + double(minor);
}

std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream in(path);
    std::string id;
    if (!in || !std::getline(in, id)) continue;
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    if (!id.empty()) return id.substr(0, 2047);
  }
  return "NOT SUPPORTED";
}

namespace {

// The value of the first "key : value" line of a /proc file, or empty.
std::string ProcValue(const char* path, const char* key) {
  std::ifstream in(path);
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(in, line)) {
    // The key is a prefix match. The value starts after the first colon past the key, with leading
    // spaces skipped.
    if (line.compare(0, keyLength, key) != 0) continue;
    const size_t colon = line.find(':', keyLength);
    if (colon == std::string::npos) continue;
    size_t start = colon + 1;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    return line.substr(start);
  }
  return "";
}

// Physical cores: distinct (package, core) pairs of /proc/cpuinfo.
int CountCores(int logical) {
  std::ifstream in("/proc/cpuinfo");
  std::set<std::pair<std::string, std::string>> cores;
  std::string line, package;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    // The value starts two characters after the colon, skipping ": ". Two packages with two core
    // ids each give four pairs.
    const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    if (key == "physical id") package = value;
    else if (key == "core id") cores.insert({package, value});
  }
  return cores.empty() ? logical : int(cores.size());
}

}  // namespace

std::string SystemInfoText() {
  std::string brand = ProcValue("/proc/cpuinfo", "model name");
  if (brand.empty()) brand = "unknown";
  // Quotes and backslashes become spaces so the name cannot break its quoted field.
  for (char& c : brand)
    if (c == '"' || c == '\\') c = ' ';
  const long logicalCount = sysconf(_SC_NPROCESSORS_ONLN);
  const int logical = logicalCount > 0 ? int(logicalCount) : 1;
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  const unsigned long long total = pages > 0 && pageSize > 0 ? (unsigned long long)pages * (unsigned long long)pageSize : 0;
  // Memory in use: what the kernel could not hand out at once.
  unsigned long long available = std::strtoull(ProcValue("/proc/meminfo", "MemAvailable").c_str(), nullptr, 10) * 1024;
  // A missing MemAvailable line makes strtoull return 0, and the free page count is used instead.
  if (available == 0) {
    const long freePages = sysconf(_SC_AVPHYS_PAGES);
    available = freePages > 0 && pageSize > 0 ? (unsigned long long)freePages * (unsigned long long)pageSize : 0;
  }
  // With 8 GiB total and 2 GiB available, the load is 100 - 25 = 75.
  const int load = total > 0 && available <= total ? int(100 - available * 100 / total) : 0;
  char text[512];
  // The fragment is a run of quoted key : value pairs ending in ", ". Physical and logical counts
  // are joined in "cpuN", and total bytes are written in hex.
  std::snprintf(text, sizeof text,
                "\"cpu\" : \"%s\", \"cpuN\" : \"%d,%d\", \"w64\" : \"%s\", \"phyM\" : \"0x%016llx\", "
                "\"ldM\" : \"%d\", ",
                brand.substr(0, 200).c_str(), CountCores(logical), logical, sizeof(void*) == 8 ? "64" : "32", total,
                load);
  return text;
}

bool NetworkConnected() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (struct ifaddrs* a = list; a && !up; a = a->ifa_next) {
    // Interfaces without an address, down ones and loopback are skipped; the first running
    // interface ends the walk.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    up = (a->ifa_flags & IFF_RUNNING) != 0;
  }
  freeifaddrs(list);
  return up;
}

void SetProcessPriority(int priority) {
  // Nice values from idle to the highest; raising needs privileges the
  // process may not have, and then nothing changes.
  static const int kNice[7] = {19, 10, 5, 0, -5, -10, -20};
  // Levels outside -3..3 fall back to 0, which maps to nice 0; -3 maps to 19 and 3 to -20.
  if (priority < -3 || priority > 3) priority = 0;
  const int nice = kNice[priority + 3];
  (void)setpriority(PRIO_PROCESS, 0, nice);
  (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

void ReleasePagesGradually(void* p, size_t n) {
  constexpr uintptr_t kSlice = uintptr_t(1) << 18;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // The start is rounded up and the end down to page boundaries, so only whole pages are released.
  // With 4096-byte pages, p = 0x1010 and n = 0x3000 cover 0x2000 to 0x4000, which is two pages.
  uintptr_t at = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
  while (at < end) {
    // madvise is called on pieces of at most 1 << 18 bytes.
    const uintptr_t slice = std::min(end - at, kSlice);
    madvise(reinterpret_cast<void*>(at), slice, MADV_DONTNEED);
    at += slice;
  }
}

}  // namespace os
