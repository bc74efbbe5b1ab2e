// Files and folders at the level of open descriptors, for the save area's
// rules (which open each folder on the way and never follow a link inside
// the save area), and processes as its housekeeping needs them. A
// descriptor is an int; -1 stands for none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace os {

// Opens a folder by its path (links followed: a root may be one).
int OpenFolder(const std::string& path);
// OpenFolder for making, renaming and removing names in it: a folder this
// user may write in but not list opens too, though then it can be neither
// listed nor synced.
int OpenFolderToNameIn(const std::string& path);
// Opens the folder of that name inside an open folder, never through a link;
// makes it first when asked (an existing one is fine), *made (when given)
// telling whether this call made it.
int OpenFolderIn(int folder, const std::string& name, bool create, bool* made = nullptr);
// Opens the folder at rest (parts split by '/') below an open folder, where
// nothing of the lookup can lead out of it: no "..", no absolute name, no
// link (the kernel's own confinement where it has one, else a walk of one
// folder at a time); -1 otherwise, with the cause in LastError. With
// create, folders missing on the way are made, one at a time under the same
// rules, *made (when given) counting those this call made.
int OpenFolderBeneath(int folder, const std::string& rest, bool create = false, size_t* made = nullptr);
// For tests, a kernel without that confinement: OpenFolderBeneath walks
// while walk is set.
void UseFolderWalksForTests(bool walk);
// OpenFolderIn for a folder only this user may look into: made for its
// owner alone, and an existing one of this user's closed to others; -1 for
// one that another user owns (it could read or change what lies in it).
int OpenPrivateFolderIn(int folder, const std::string& name, bool create);
// Opens a plain file for reading without ever waiting (a pipe or a device
// is refused, not waited on): the name inside an open folder with no link
// followed, or, with folder -1, a path as it is.
int OpenPlainFileForReading(int folder, const std::string& name);
// Makes and opens a new file for writing inside an open folder; fails when
// anything (a link too) has the name.
int CreateNewFile(int folder, const std::string& name);
// Makes and opens, for writing, a new file with no name inside an open
// folder (on that folder's file system); nothing of it is left if the
// process ends before NameUnnamedFile names it. -1 where the file system,
// or the system, has no such files (or could not name one later).
int CreateUnnamedFile(int folder);
// Gives the file CreateUnnamedFile opened a name inside an open folder of
// its file system; fails (EEXIST) when anything has the name.
bool NameUnnamedFile(int fd, int folder, const std::string& name);
// Opens for reading, from its start, the file an open descriptor leads to
// (one CreateUnnamedFile opened too, though it has no name); -1 on failure.
int ReopenForReading(int fd);
// For tests, a system without unnamed files: CreateUnnamedFile fails
// while refuse is set.
void RefuseUnnamedFilesForTests(bool refuse);
// Closes a descriptor; false when the system reports a failure (a write
// that did not reach the disk).
bool Close(int fd);
// The size of an open file, -1 when unknown.
int64_t FileSize(int fd);
// Reads up to n bytes (retrying when interrupted); the count read.
size_t ReadUpTo(int fd, void* into, size_t n);
// Writes every byte and puts them on the disk before answering.
bool WriteAllAndSync(int fd, const void* data, size_t n);
// A stream over an open descriptor (taking it over); null, with the
// descriptor closed, when none can be made.
FILE* StreamFromDescriptor(int fd, const char* mode);

enum class EntryKind { kMissing, kPlainFile, kLinkedPlainFile, kFolder, kLink, kOther };
// What stands at the name inside an open folder, or at a path, with no link
// followed; a plain file with more than one name is kLinkedPlainFile.
EntryKind EntryKindIn(int folder, const std::string& name);
EntryKind EntryKindAt(const std::string& path);
// Renames from one open folder into another (on one file system).
bool RenameInto(int fromFolder, const std::string& from, int toFolder, const std::string& to);
// Removes the name inside an open folder (a link, never its target; an
// empty folder when folders is set).
bool RemoveIn(int folder, const std::string& name, bool folders);
// The last close of a file that has lost its last name gives its pages and
// its blocks back, in proportion to its size (tens of milliseconds for a
// file of tens of megabytes): these hand that work to a closing thread of
// their own, so that a caller that must not wait (the game's step) pays
// only for the names. RenameInto, the file it replaces (if any) let go
// there; RemoveIn for a file, its bytes let go there; Close, there.
bool RenameOver(int fromFolder, const std::string& from, int toFolder, const std::string& to);
bool RemoveFileLater(int folder, const std::string& name);
void CloseLater(int fd);
// Returns once every descriptor handed to the closing thread so far is
// closed; the count handed over since the process started.
int64_t FinishLateCloses();
// The last failure of a call above, and its text.
int LastError();
std::string ErrorText(int error);

// An exclusive lock on an open file that every process sees, whatever
// its process-id namespace, held until the last descriptor of that opening
// closes (a forked child's copy holds it too). With wait false, false at
// once when another opening holds it.
bool LockFile(int fd, bool wait);
// Whether the name inside the open folder is the very file open as fd (no
// link followed): a file locked after it was looked up may have been
// removed or replaced in between.
bool SameFile(int fd, int folder, const std::string& name);
// The path with every link resolved, for an existing entry; empty when it
// cannot be resolved.
std::string RealPath(const std::string& path);
// Bytes a caller cannot guess: a fresh random number each call.
uint64_t RandomNumber();

struct FolderEntry {
  std::string name;
  bool plainFile = false;  // a regular file (a link is neither)
  bool folder = false;
};
// The entries of the folder open as the descriptor (which stays open and
// is not moved), "." and ".." left out; links are not followed.
std::vector<FolderEntry> ListFolder(int folder);

// Writing many files with one sync for the lot (the unzip's batches).
// Writes every byte (retrying when interrupted), without syncing.
bool WriteAll(int fd, const void* data, size_t n);
// Asks the system to start putting that range of the file (a length of 0:
// to its end) on the disk without waiting for it, so that a later sync
// finds little left to do.
void StartWriteback(int fd, int64_t offset, int64_t length);
// Waits until the file's bytes written so far have left for the disk: no
// sync of its records or of the disk's cache (SyncData of one file of the
// file system after it makes them all last); false on a write error.
bool WaitWriteback(int fd);
// Puts an open file's bytes (and what is needed to read them back) on the
// disk; false when the system reports a failure.
bool SyncData(int fd);
// Puts an open file or folder (its names) on the disk.
bool Sync(int fd);
// Puts everything of the file system holding the open file or folder on the
// disk: every writer's bytes and names there, not this process's alone.
bool SyncFileSystem(int fd);
// The file system holding the open file or folder: an id of it, and the
// bytes an unprivileged writer may still put there (-1 when unknown).
uint64_t FileSystemOf(int fd);
// How many descriptors this process may hold open at once (its soft limit);
// SIZE_MAX where there is none.
size_t DescriptorLimit();
// The bytes an unprivileged writer may still put on the file system
// holding the open file or folder (-1 when unknown).
int64_t FreeBytes(int fd);
// For tests, a small file system: FreeBytes answers at most bytes, less
// what WriteAll writes from now on and a block for each folder (FolderMade
// counts one) and each file made; -1 ends it.
void LimitFreeBytesForTests(int64_t bytes);
void FolderMade();
// Reads up to n bytes at the offset (retrying when interrupted) without
// moving the descriptor's position; the count read.
size_t ReadAt(int fd, void* into, size_t n, int64_t offset);
// How many syncs (of a file's bytes, or of a file or folder) this process
// has asked for: the work a batch of writes saves is counted in them.
uint64_t SyncCalls();

}  // namespace os
