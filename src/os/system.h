// Facts about the host system and the process: the user's language and
// region, the kernel's version, the network state, the process priority.
#pragma once

#include <cstddef>
#include <string>

namespace os {

// The system the runner runs on, as the engine's platform constants number
// it (os_linux) and as the profiler's table of platform names calls it. It is
// what a game, the usage report, the profile and the remote debugger are
// told, not the Windows answer of the runner the games were made for.
constexpr int kPlatformCode = 6;
constexpr const char* kPlatformName = "Linux";

// The user's language as a two- or three-letter code ("da"), "--" when the
// locale names none (the "C" and "POSIX" locales included).
std::string UserLanguage();
// The user's region as a country code ("DK"), empty when the locale names none.
std::string UserRegion();
// The language and region of one locale name such as "da_DK.UTF-8@euro".
std::string LanguageOfLocale(const std::string& locale);
std::string RegionOfLocale(const std::string& locale);
// The kernel's version as major * 65536 + minor; -1 when it cannot be read.
double SystemVersion();
// The machine's identifier (the systemd or D-Bus machine id), "NOT SUPPORTED"
// when none can be read.
std::string MachineId();
// The processor, memory and word-size facts of the usage report, each a
// JSON member followed by a comma: "cpu" (the brand), "cpuN" (cores and
// logical processors), "w64", "phyM" (physical memory in bytes, hex) and
// "ldM" (memory in use, percent).
std::string SystemInfoText();
// Whether any network interface other than the loopback one is up.
bool NetworkConnected();
// Sets the scheduling priority of the process and of the calling thread,
// -3 (idle) to 3 (the highest the system allows); failures are ignored.
void SetProcessPriority(int priority);
// Gives the whole pages inside [p, p + n) back to the system a slice at a
// time, their contents lost (the range stays the caller's, reading as
// zeros): freeing a block of hundreds of megabytes at once holds the
// process's memory map for tens of milliseconds, which every other
// thread's page faults and mappings wait out; a slice holds it briefly.
void ReleasePagesGradually(void* p, size_t n);

}  // namespace os
