// What the save area's files share among themselves: the walk below the
// save area, the runner's folder and its claims, the temporary names and
// the placement of a file written with no name.
#pragma once

#include <functional>
#include <string>

#include "files/mapped_path.h"

namespace loadsave {

bool BeginsWith(const std::string& text, const std::string& prefix);

// A save area's path, split into the area's own folder and the part below
// it, read as the one reading of a path below a root reads it (empty and
// "." parts dropped, ".." taking the part before it away, a ".." with no
// part before it kept in front where every walk refuses it). False for any
// other path (a file the user picked elsewhere, the program folder's).
bool SplitSaveAreaPath(const LoadSave_MappedPath& path, std::string* root, std::string* rest);

// Opens the save area's own folder (root as SplitSaveAreaPath gives it), or
// a folder above it up to the save areas' base: from the base (when set and
// the folder lies at or below it) through the kernel's confinement, so that
// no link below the base is followed, whatever was swapped in since the
// area was chosen; made, with the folders above it, when asked. -1 when it
// cannot be opened.
int OpenSaveAreaRoot(const std::string& folder, bool create);

// Opens the folder that holds rest's last part, walking down from root one
// folder at a time without following any symbolic link (and making missing
// folders when asked). Leaves the last part in leaf; -1 when the walk is
// refused.
int OpenFolderInside(const std::string& root, const std::string& rest, bool create, std::string* leaf);

// A fresh random token, as writers' claims and temporaries are named by.
std::string RandomToken();
// The names of temporaries: in the runner's folder, "<token>-<serial>";
// beside the file, "." + (the first 200 bytes of) its name + ".part" + a
// random number.
std::string TemporaryName(const std::string& token, unsigned serial);
std::string BesideTemporaryName(const std::string& leaf);
// A number no temporary of this process has had yet, whichever thread asks.
unsigned NextTemporarySerial();

// The runner's folder of the save area that root names, made (with the area)
// when missing and asked, never through a link; -1 when it cannot be opened.
int OpenWritingFolder(const std::string& root, bool create);
// Makes and locks a new claim in the runner's open folder; its descriptor
// (the lock lasts while it is open), or -1 when none could be made.
int TakeClaim(int folder, std::string* token);
// Removes the claim (its temporaries are gone or placed) and lets it go.
void DropClaim(int folder, int fd, const std::string& token);

// Names a temporary from a fresh serial number.
using MakeTemporaryName = std::function<std::string(unsigned)>;
// Makes something under a name no one has taken: make (a descriptor, or -1
// with the cause in errno) is tried with fresh names from makeName, the
// next one whenever the name was taken (EEXIST), 16 times at most. What the
// last try gave, its name in *name.
int MakeUnderFreshName(const MakeTemporaryName& makeName, const std::function<int(const std::string&)>& make,
                       std::string* name);
// Whether a write may put a file at the name in the open folder: nothing
// has the name, or a plain file of its own (never a link, a folder, or a
// file of several names).
bool PlainFileOrNothing(int folder, const std::string& leaf);
// Names a file written with no name (its bytes on the disk) as leaf in dir:
// straight away when nothing has that name, else, when mayReplace allows
// it, under a fresh temporary name in tempDir (from makeName) that is
// renamed over the old file at once. Where the system refuses the name, a
// named copy takes the file's place. On failure nothing is left under the
// temporary name and *error holds the cause, -1 when mayReplace refused
// (and said why).
bool PlaceUnnamed(int fd, int tempDir, const MakeTemporaryName& makeName, int dir, const std::string& leaf,
                  const std::function<bool()>& mayReplace, int* error);

// Opens the folder a file is written into (its folders made), leaving the
// file's own name in leaf and, under the save area, the area's root in root
// (empty elsewhere). Under the save area no link is followed on the way and
// what has the name now must be a plain file of its own (or nothing); -1,
// with a console line, otherwise.
// A path that takes no writes (the program folder's, a file picked for
// reading) is refused.
int OpenFolderForWriting(const LoadSave_MappedPath& path, std::string* leaf, std::string* root);

}  // namespace loadsave
