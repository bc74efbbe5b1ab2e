// The command line over any bytes: the text tokenizer and switch reader, the
// same over an argument list (the bytes split at NUL), and the joined line
// of arguments without quotes read back into the same arguments. A finding
// is a crash, a sanitizer report, a hang, runaway memory or a broken round
// trip.
#include "quiet_console.h"
#include "world/command_line.h"
#include "world/runner_globals.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  g_Runner = RunnerSettings{};
  ParseCommandLine(bytes.c_str());   // up to the first NUL, as the system hands text over
  if (g_Runner.parameters.size() > kMaxParameters) __builtin_trap();
  for (const std::string& p : g_Runner.parameters)
    if (p.size() > kMaxTokenBytes) __builtin_trap();

  std::vector<std::string> args;
  size_t at = 0;
  for (size_t nul; (nul = bytes.find('\0', at)) != std::string::npos; at = nul + 1) args.push_back(bytes.substr(at, nul - at));
  args.push_back(bytes.substr(at));
  g_Runner = RunnerSettings{};
  ParseCommandArguments(args);
  if (args.size() <= kMaxParameters) {
    bool plain = true;
    for (const std::string& a : args) plain &= a.size() <= kMaxTokenBytes && a.find('"') == std::string::npos;
    if (plain && g_Runner.parameters != args) __builtin_trap();
    // Arguments without quotes survive being joined into one line and split again.
    if (plain) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      const std::string line = BuildCommandLine(int(argv.size()), argv.data());
      g_Runner = RunnerSettings{};
      ParseCommandLine(line.c_str());
      if (g_Runner.parameters != args) __builtin_trap();
    }
  }
  g_Runner = RunnerSettings{};
  return 0;
}
