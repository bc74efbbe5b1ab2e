// The runner's command line: one UTF-8 text, split into tokens the classic
// way (blanks separate, double quotes group and are dropped).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kMaxTokenBytes = 4095;   // the token buffer holds 4096 bytes
constexpr size_t kMaxParameters = 100;

// Reads the token that starts at or after pos; leaves it in token, appends a
// copy to the parameter list and returns the position after it. A token longer
// than the buffer is dropped whole (with a message): a cut file name would
// name another file.
size_t NextCommandLineToken(size_t pos, const std::string& text, std::string* token);

// Reads every switch into the runner settings. A null command line only
// resets the per-pass switches.
void ParseCommandLine(const char* commandLine);
// The same over the system's own argument list: each argument is one token
// exactly as given, quotes and blanks included.
void ParseCommandArguments(const std::vector<std::string>& args);

// Joins process arguments into one command line, quoting arguments with
// blanks, for display: the runner reads the arguments themselves, since a
// double quote inside one argument cannot survive the split.
std::string BuildCommandLine(int argc, char** argv);
