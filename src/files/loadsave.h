// Where file names go: every name is mapped onto the save area (the only
// place the game writes) or the program folder (read only). Readers try the
// save area first; writers, deleters and renamers use the save area only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/mapped_path.h"

// The three roots, each with a closing '/': the save area, the program folder
// and the folder of `working_directory`. Set at start-up by the runner.
void LoadSave_SetRoots(const std::string& saveArea, const std::string& programFolder,
                       const std::string& workingDirectory);
const std::string& LoadSave_SaveArea();
const std::string& LoadSave_ProgramFolder();
// The folder every save area lies in (the runner's own folder in the
// per-user data folder), set by the runner: a save area below it is opened
// from it through the kernel's confinement each time, so that no link
// anywhere below it (one planted in another game's area, or swapped in
// after a check) leads an open elsewhere. Empty: the save area's own path
// is opened as it is.
void LoadSave_SetSaveAreaBase(const std::string& base);
const std::string& LoadSave_SaveAreaBase();

// Mapped names; empty when the name is refused. These two are the only
// way a game's name becomes a path anything here opens.
LoadSave_MappedPath LoadSave_SaveFileName(const char* name);
LoadSave_MappedPath LoadSave_BundleFileName(const char* name);
// The same as text into a caller's buffer; a result that would not fit gives the
// empty text (a cut path could name another file).
void LoadSave_SaveFileName(char* dest, int32_t size, const char* name);
void LoadSave_BundleFileName(char* dest, int32_t size, const char* name);

bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// The whole file in a new zero-filled block with a terminating NUL (1 byte
// for an empty file), or null; free with LoadSave_FreeBlock. A file of more
// than maxBytes is not read: null, with *size set to -1.
char* LoadSave_ReadSaveFile(const char* name, int32_t* size, int32_t maxBytes = 0x7FFFFFFE);
char* LoadSave_ReadBundleFile(const char* name, int32_t* size, int32_t maxBytes = 0x7FFFFFFE);
// The same for an already mapped path.
char* LoadSave_ReadPath(const LoadSave_MappedPath& path, int32_t* size, int32_t maxBytes = 0x7FFFFFFE);
void LoadSave_FreeBlock(char* block);
// Creates the folders of the mapped path and writes the block under a
// temporary name (in the runner's folder beside the save area), then puts it in
// the file's place: the old file stays whole until the new one is complete.
// False (with a message) when anything failed.
bool LoadSave_WriteFile(const char* name, const void* data, int32_t size);
// Whether LoadSave_WriteFile would accept the name as things stand (a
// refused name, a link on the way, or something other than a plain file of
// its own in the file's place all say no).
bool LoadSave_CanWriteFile(const char* name);
// The same for an already mapped path.
bool LoadSave_CanWritePath(const LoadSave_MappedPath& path);
bool LoadSave_DeleteFile(const char* name);
// The runner's own folder, where writes to the save area make their
// temporary files: beside the area's real folder, on its file system, named
// after it (".<area>.runner-writing"), so that no name a game or an archive
// can form reaches it. With its closing '/'; empty when the save area has no
// folder above it (its writes then make their temporaries beside the files,
// with no name where the file system allows).
std::string LoadSave_WritingFolder();
// Whether a path leads to that folder or into it, however it is spelled
// (its links resolved).
bool LoadSave_IsWritingPath(const std::string& path);
// Removes, from the runner's folder only, the temporary files of writers
// that are gone: a save killed mid-write leaves its temporary file there.
// A writer holds a lock for as long as it writes, which every process sees
// (another process-id namespace's too); only what no lock holds is removed.
// Called at start-up.
void LoadSave_RemoveDeadTemporaries();
// LoadSave_WriteFile for an already mapped path: the block is written
// under a temporary name and then put in its place, under the save area's
// rules. A path that takes no writes (the program folder's, a file picked
// for reading) is refused.
bool LoadSave_WritePath(const LoadSave_MappedPath& path, const void* data, int32_t size);
// A whole file written for an already mapped path as LoadSave_WritePath
// writes it (under a temporary name, on the disk) but put in its place only
// when asked, perhaps on another thread: the bytes cost where Write runs,
// the placement is a rename. A file written and never placed is removed.
// One thread at a time.
class LoadSave_PendingFile {
 public:
  LoadSave_PendingFile() = default;
  ~LoadSave_PendingFile();
  LoadSave_PendingFile(const LoadSave_PendingFile&) = delete;
  LoadSave_PendingFile& operator=(const LoadSave_PendingFile&) = delete;
  // Writes the block; false (with a console line, nothing left behind) when
  // the save area's rules refuse the name or the bytes could not be written.
  bool Write(const LoadSave_MappedPath& path, const void* data, int32_t size);
  // Puts the written file in its place; false (with a console line) when
  // nothing was written or it cannot be placed. Only names change here:
  // the bytes of a file it replaces are let go by the system's closing
  // thread (os::RenameOver), whatever its size.
  bool Place();

 private:
  void Drop();
  std::string path_, leaf_, temp_, token_;
  int dir_ = -1, writing_ = -1, claim_ = -1, tempDir_ = -1, unnamed_ = -1;
};
// True when no folder between the save area and the mapped path's last part
// is a symbolic link (a path outside the save area has nothing to check).
bool LoadSave_NoLinkOnTheWay(const LoadSave_MappedPath& path);
// Writes many files under LoadSave_WritePath's rules and promise (after a
// crash each holds its old bytes or its new ones, never a part of them)
// without waiting for each file's bytes as it is written: every file is
// written under a temporary name (in the runner's folder beside the save
// area, as a single write's) or with none (see Temporaries), and a commit
// starts putting the files' bytes on the disk all together, syncs them
// (only what the batch wrote, never the whole file system's), puts each in
// its place in the order they were begun (so a later file of one name
// replaces an earlier one) and syncs their folders once each, and the
// folders above the folders it made (MakeFolder, or on a file's way), at
// the last commit: each by itself while they are few, the file system once
// when they are more (kFolderSyncsBeforeFileSystem on one), as every
// folder's sync costs a commit of its journal. The batch commits by itself
// every so many files or folders, so that what it holds does not grow with
// their number (the folders' syncs then wait for the last commit, or for
// as many folders as it holds open); files not committed are removed.
class LoadSave_FileBatch {
 public:
  // How a batch holds its files until the commit names them.
  enum class Temporaries {
    // Under temporary names, as a single write's.
    kNamed,
    // With no name at all where the file system allows one (no folder, the
    // runner's included, shows them, and a killed writer's vanish with it,
    // leaving nothing to sweep); the commit gives each its name, or when
    // the name is taken by a plain file, replaces it as a named temporary
    // would. What has the name is weighed at the commit instead of at the
    // file's beginning, so a name that cannot be written to costs its bytes.
    kUnnamedWherePossible,
  };

  // Files, and distinct folders, that a batch holds before it commits.
  // Each kept file and each folder (open, or holding names not yet
  // synced) holds a descriptor until the commit, so a process allowed few
  // descriptors holds fewer (a quarter of its limit for files, a sixteenth
  // for each kind of folder), leaving the rest to the game's own files.
  static constexpr size_t kMaxFiles = 512;
  static constexpr size_t kMaxFolders = 128;
  // Folders of new names on one file system that are synced each; past
  // these, the file system is synced once instead at the last commit. Each
  // folder's sync costs a commit of the file system's journal or a flush of
  // the disk's cache, where the file system's costs one of each beside the
  // other writers' bytes: an archive unpacked into a folder of its own
  // already has three folders to sync (the one above it, its own and a
  // folder of files).
  static constexpr size_t kFolderSyncsBeforeFileSystem = 2;

  explicit LoadSave_FileBatch(Temporaries temporaries = Temporaries::kNamed);
  ~LoadSave_FileBatch();
  LoadSave_FileBatch(const LoadSave_FileBatch&) = delete;
  LoadSave_FileBatch& operator=(const LoadSave_FileBatch&) = delete;

  // Starts a file at an already mapped path (its folders made), dropping a
  // file still open; false, with a console line, when the save area's rules
  // refuse the name or no temporary file can be made beside it (for a file
  // with no name, what has its name now is weighed at the commit).
  bool Begin(const LoadSave_MappedPath& path);
  // Adds bytes to the file begun; false when the system refuses them.
  bool Write(const void* data, size_t n);
  // Ends the file begun: kept for the next commit, or removed now. False
  // when it was to be kept but its bytes did not all reach the file.
  bool End(bool keep);
  // Makes the folder at an already mapped path and those above it (under
  // the save area's rules, no link followed), its name going to the disk
  // with the batch's others; true when a folder stands there afterwards.
  bool MakeFolder(const LoadSave_MappedPath& path);
  // Puts every kept file in its place; false when any could not be.
  bool Commit();
  // The folders this batch has made (those already there not counted).
  uint64_t FoldersMade() const { return foldersMade_; }
  // The files put in their place so far, and those a commit could not place.
  int64_t Placed() const { return placed_; }
  int64_t Unplaced() const { return unplaced_; }
  // The free bytes of the file system the file begun goes to, -1 when
  // unknown or no file is begun.
  int64_t FreeBytes() const;
  // Whether the last file begun could not be begun, or written, for want of
  // room on its file system (for its bytes, or for one more file or folder
  // where the file system runs out of those first).
  bool OutOfRoom() const;

 private:
  struct Folder {
    std::string path;
    int fd;
    uint64_t fileSystem;
    bool inSaveArea;
    bool beside;  // its files' temporaries lie beside them, not in the runner's folder
    bool unnamed;  // its file system may make files with no name
    bool changed = false;  // the batch made a folder in it
  };
  struct File {
    size_t folder;
    std::string temp, leaf, path;  // temp empty: a file with no name
    int fd;  // open from its end to the commit's sync (a file with no name: until it is named)
  };
  // Syncs the kept files and puts them in place; their folders are synced
  // at the last commit, or once as many wait as a batch holds open.
  bool Place(bool last);
  void SyncNames();
  // Syncs the folder's names at the last commit: by itself, or with its
  // file system's once it has many (the folder's descriptor is taken over).
  void SyncLater(Folder& folder);
  // Syncs the file system holding the folder at that path at the last
  // commit, its folders waiting for syncs of their own with it.
  void SyncWholeLater(const std::string& path);
  // Begin's one try; a failure for want of descriptors gives no line unless
  // it is the last try.
  bool BeginOnce(const LoadSave_MappedPath& path, bool lastTry);
  // Opens (and makes) the folder rest below the save area's root from the
  // deepest folder on its way already open, keeping each one opened; its
  // index, or SIZE_MAX when the walk is refused.
  size_t Walk(const std::string& root, const std::string& rest);
  size_t AddFolder(const std::string& path, int fd, const std::string& root);
  int TemporaryFolder(const File& f) const;
  // Whether files with no name can be made and named by this process.
  bool UnnamedFilesCanBeNamed();
  // Names a file that has none; false, with the cause in *error, when it
  // cannot be named.
  bool NameUnnamed(const File& f, int* error);
  void Drop(const File& f);
  void CloseFolders();

  std::vector<Folder> folders_;
  std::vector<File> kept_;
  std::vector<Folder> unsynced_;  // open, holding names not yet synced
  std::vector<Folder> wholeSyncs_;  // one open folder of each file system to sync whole
  uint64_t foldersMade_ = 0;
  int writing_ = -1;  // the runner's folder of the save area
  uint64_t writingFileSystem_ = 0;
  std::string writingRoot_;
  int claim_ = -1;  // this batch's locked claim on its temporaries there
  std::string token_;
  File open_{};
  int fd_ = -1;
  bool writeFailed_ = false;
  int writeError_ = 0;
  int beginError_ = 0;
  uint64_t written_ = 0, handedOver_ = 0;
  int64_t placed_ = 0, unplaced_ = 0;
  bool unnamed_ = false;
  size_t maxFiles_ = kMaxFiles, maxFolders_ = kMaxFolders;
};
// Makes the folder at an already mapped path, and those above it, under the
// save area's rules (no link followed on the way); true when a folder stands
// there afterwards.
bool LoadSave_MakeFolders(const LoadSave_MappedPath& path);
// Folders and their listings at an already mapped path, reached as every
// file of the save area is (no link followed, nothing outside it reached):
// whether a folder stands there; the entries of its folder that the last
// part (with '*' and '?') matches, links left out; the attribute bits of
// what stands there (0 for a link or nothing). A path outside the save
// area (the program folder's) is looked at where it is.
bool LoadSave_FolderExists(const LoadSave_MappedPath& path);
std::vector<FoundEntry> LoadSave_FindMatches(const LoadSave_MappedPath& pattern);
int32_t LoadSave_Attributes(const LoadSave_MappedPath& path);
// Deletes the save-area folder at an already mapped path with everything in
// it (links removed, never followed); true when it is gone.
bool LoadSave_DeleteFolder(const LoadSave_MappedPath& path);
// Renames a plain file of the save area to another name of it (over a plain
// file, or nothing); both already mapped. True when it was renamed.
bool LoadSave_RenameFile(const LoadSave_MappedPath& from, const LoadSave_MappedPath& to);
// Mapped names are at most this long; longer ones are refused.
constexpr size_t kLoadSaveMaxPath = 2047;
// Opens an already mapped name for reading ("rb") only when it is a plain
// file (never a pipe or device that could block), following no link inside
// the save area; null otherwise.
FILE* LoadSave_OpenForReading(const LoadSave_MappedPath& path);
// Opens a runner's own file (LoadSave_MappedPath::RunnerOwn) as fopen does;
// null for any other path.
FILE* File_FOpen(const LoadSave_MappedPath& path, const char* mode);

void LoadSave_AddPermittedPath(PermittedList list, const char* path, bool prefix);
bool LoadSave_IsPermittedPath(PermittedList list, const char* path);
// True when a prefix entry of the list begins the path.
bool LoadSave_IsPermittedPrefix(PermittedList list, const char* path);
// Forgets both lists (end of a pass).
void LoadSave_ClearPermittedPaths();
