// Whole files and folders: existence, folder creation and removal, name
// splitting, the file search, attributes, starting programs and the
// temporary folder. Paths are UTF-8 with '/' (a '\' counts as a separator
// in the name functions, as scripts written for other systems use it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool File_Exists(const std::string& path);       // an entry that is neither a folder nor a device
bool Directory_Exists(const std::string& path);  // a folder
// Makes the folder and its missing parents; true when it exists afterwards.
bool Directory_CreateAll(const std::string& path);
// Deletes the folder and everything in it. Links inside are removed, never
// followed; a path that is itself a link is left alone.
void Directory_DeleteAll(const std::string& path);
// Makes the folders of a file path (the part before its last separator).
void File_CreatePathDirectories(const std::string& path);

std::string Filename_Name(const std::string& path);
std::string Filename_Dir(const std::string& path);
std::string Filename_Ext(const std::string& path);
std::string Filename_Drive(const std::string& path);
std::string Filename_ChangeExt(const std::string& path, const std::string& ext);

// Attribute bits masked with 0x37: 1 read-only, 2 hidden (a name beginning
// with '.'), 16 folder, 32 archive (a plain file); 0 when missing.
int32_t File_GetAttributes(const std::string& path);

// The entries of the folder of a pattern whose last part may hold '*' and
// '?', with their attribute bits, in the system's order.
struct FoundEntry {
  std::string name;
  int32_t attributes;
};
std::vector<FoundEntry> File_FindMatches(const std::string& pattern);

// The same inside an open folder, with no link followed: a link has no
// attributes (0) and is not listed.
int32_t File_GetAttributesIn(int folder, const std::string& name);
std::vector<FoundEntry> File_FindMatchesIn(int folder, const std::string& mask);
// Deletes the folder of that name inside an open folder and everything in
// it, following no link; true when it is gone.
bool Directory_DeleteAllIn(int folder, const std::string& name);

// $TMPDIR, else $TMP, else $TEMP, else "/tmp/", with a closing '/'.
void IO_InitTempDirectory();
const std::string& IO_GetTempDirectory();

// The words of execute_program's argument line: split at white space, a
// "..." run keeps its spaces, \" and \\ stand for " and \.
std::vector<std::string> IO_SplitArguments(const char* arguments);
// Starts program (found on the PATH) with the words of arguments, never
// through a shell, in the folder (the current one when empty); wait blocks
// until it ends, calling pump between polls. True when it started.
bool IO_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait,
                       void (*pump)());
// Opens a file or address with the desktop's opener; true when it started.
bool IO_ExecuteShell(const char* file, const char* parameters, const char* folder);
