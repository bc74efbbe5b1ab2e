// A path every opener, writer, deleter, renamer and lister of the save
// area's rules takes in place of a text: made only by the name mapping (a
// game's name onto the save area or the program folder), by the user's own
// picks, and by the runner for the few files it names itself. No text turns
// into one by itself, so a name that was never mapped cannot reach a write.
#pragma once

#include <cstdint>
#include <string>

// The permitted-path lists: files the user picked in a dialog (and folders
// handed over by the platform) may be read or written where they are.
enum PermittedList { kPermittedRead = 0, kPermittedWrite = 1 };

namespace loadsave {
struct PathMaker;
}

class LoadSave_MappedPath {
 public:
  // What the path lies below, which decides how it is opened: the save area
  // and the program folder by their root folder and the part below it (the
  // save area's with no link followed); a pick or a runner's own file by
  // its whole path.
  enum class Root : uint8_t { kNone, kSaveArea, kProgramFolder, kPicked, kRunner };

  // Names nothing, as a refused name maps: every opener refuses it.
  LoadSave_MappedPath() = default;

  bool empty() const { return root_ == Root::kNone; }
  Root root() const { return root_; }
  // The root's folder, with its closing '/' (empty for a pick or a runner's
  // own file), and the part below it (the whole path for those).
  const std::string& RootFolder() const { return folder_; }
  const std::string& BelowRoot() const { return below_; }
  // The whole path, for messages and for the system's own calls.
  const std::string& str() const { return full_; }
  const char* c_str() const { return full_.c_str(); }
  // Whether writes may go to it: the save area, a file the user picked for
  // saving, or a runner's own file (never the program folder).
  bool Writable() const { return writable_; }

  // The folder this path lies in, below the same root (the root's own
  // folder for a name just below it); empty for the root itself.
  LoadSave_MappedPath Folder() const;
  // A name below this path's folder, read as every name below a root is
  // (empty and "." parts dropped, ".." taking the part before it away):
  // an archive's entry below its destination. Empty when it would lead
  // above this path, or when this one is empty.
  LoadSave_MappedPath Below(const std::string& relative) const;

  bool operator==(const LoadSave_MappedPath& other) const {
    return root_ == other.root_ && full_ == other.full_;
  }
  bool operator!=(const LoadSave_MappedPath& other) const { return !(*this == other); }

  // A file or folder the user picked in a dialog (or the platform handed
  // over) for the list given: empty unless that list holds it (exactly, or
  // below a folder entry). A pick inside the save area is the save area's.
  static LoadSave_MappedPath Picked(PermittedList list, const std::string& path);
  // A file the runner names for itself, or the player names on the command
  // line (its configuration, the game file, the profiler's dump): never one
  // a game names. Every use is a place to look at: keep them few.
  static LoadSave_MappedPath RunnerOwn(const std::string& path);

 private:
  friend struct loadsave::PathMaker;
  LoadSave_MappedPath(Root root, std::string folder, std::string below, bool writable);

  Root root_ = Root::kNone;
  bool writable_ = false;
  std::string folder_, below_, full_;
};
