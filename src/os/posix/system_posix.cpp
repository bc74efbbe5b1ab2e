#include "os/system.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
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
  return out.size() <= 20 ? out : "";
}

std::string UserLanguage() { return LanguageOfLocale(CurrentLocaleName()); }
std::string UserRegion() { return RegionOfLocale(CurrentLocaleName()); }

double SystemVersion() {
  struct utsname u;
  if (uname(&u) != 0) return -1;
  int major = 0, minor = 0;
  if (std::sscanf(u.release, "%d.%d", &major, &minor) < 1) return -1;
  return double(major) * 65536.0 + double(minor);
}

bool NetworkConnected() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (struct ifaddrs* a = list; a && !up; a = a->ifa_next) {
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
  if (priority < -3 || priority > 3) priority = 0;
  const int nice = kNice[priority + 3];
  (void)setpriority(PRIO_PROCESS, 0, nice);
  (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

}  // namespace os
