// File-system paths of the host: the executable, the current folder, the
// per-user data folder, path normalisation and folder creation. Paths are
// UTF-8 with '/' separators.
#pragma once

#include <cstddef>
#include <string>

namespace os {

std::string ExecutablePath();          // from /proc/self/exe; empty on failure
// Where the program is taken to be from now on (a test harness runs the game
// as if it lay in the build folder, beside its streamed files); "" restores
// /proc/self/exe.
void SetExecutablePath(const std::string& path);
std::string CurrentDirectory();        // no trailing '/' except for the root
bool SetCurrentDirectory(const std::string& path);
// The absolute form of a name against the current folder, with "." and ".."
// folded and repeated separators removed. Lexical only: the file need not exist.
std::string FullPath(const std::string& name);
// $XDG_DATA_HOME, else $HOME/.local/share (each only as a full path); empty
// when neither is known.
std::string LocalDataDirectory();
// The longest name of one file or folder (one part of a path) the host's
// file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;
bool FileExists(const std::string& path);         // a readable regular file
bool PathExists(const std::string& path);         // anything by that name (a link: what it leads to)
bool DirectoryExists(const std::string& path);
// Creates every missing folder leading to the file path (not the file itself).
bool CreatePathDirectories(const std::string& filePath);

}  // namespace os
