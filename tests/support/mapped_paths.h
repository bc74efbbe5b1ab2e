// Mapped paths for tests: a full path as the game's name mapping gives it
// (a save-area file, or a file on the permitted lists), and for reading,
// the program folder's when the save area has no such file, as the
// built-ins read a name.
#pragma once

#include <string>

#include "files/loadsave.h"

inline LoadSave_MappedPath Mapped(const std::string& path) { return LoadSave_SaveFileName(path.c_str()); }
inline LoadSave_MappedPath MappedForReading(const std::string& path) {
  return LoadSave_SaveFileExists(path.c_str()) ? LoadSave_SaveFileName(path.c_str())
                                                : LoadSave_BundleFileName(path.c_str());
}
