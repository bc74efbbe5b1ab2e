// Processes and folders as the save area's housekeeping needs them: whether
// a process still runs, and the entries of a folder already open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// This process's id.
int64_t ProcessId();
// Whether a process with this id exists (another user's counts too).
bool ProcessAlive(int64_t pid);

struct FolderEntry {
  std::string name;
  bool plainFile = false;  // a regular file (a link is neither)
  bool folder = false;
};
// The entries of the folder open as the descriptor (which stays open and
// is not moved), "." and ".." left out; links are not followed.
std::vector<FolderEntry> ListFolder(int folder);

}  // namespace os
