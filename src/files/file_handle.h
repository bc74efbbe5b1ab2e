// Open files: a handle holds the whole file in memory. It is read when
// opened, every read, write and seek works on the bytes in memory, and a
// writable handle writes them back in one piece when it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/mapped_path.h"

struct FileHandle {
  std::vector<uint8_t> bytes;  // the file's data
  int64_t position = 0;        // may lie past the end after a seek
  bool isText = false;
  bool writable = false;
  LoadSave_MappedPath fileName;  // where a writable handle is written
};

// Opens an already mapped path (the save area's or the program folder's).
// Mode letters anywhere in the text: "t" text, "r" read, "w" write, "a"
// append (read, write, position at the end), "+" write. A read takes only a
// plain file and follows no link inside the save area. Null when reading
// was asked, nothing was found and no writing was asked.
FileHandle* File_Open(const LoadSave_MappedPath& path, const char* mode);
// A readable handle over the bytes of a text (no name, never written).
FileHandle* File_OpenFromBytes(const void* bytes, size_t length);
// Writes a writable handle back (through the save-area policy) and frees it.
void File_Close(FileHandle* handle);

int64_t File_Tell(const FileHandle* h);
// whence 0 from the start, 1 from the position, 2 back from the end; a
// negative result is clamped to 0. Any other whence only answers.
int64_t File_Seek(FileHandle* h, int64_t offset, int32_t whence);
bool File_Eof(const FileHandle* h);
bool File_Eoln(const FileHandle* h);
// The byte at the position (0..255), or -1 at the end; the position always
// advances.
int32_t File_ReadChar(FileHandle* h);
// Skips white space, reads the longest decimal number there (0 when none);
// the number of bytes it used.
int32_t File_ReadReal(FileHandle* h, double* out);
size_t File_Read(void* dest, size_t size, size_t count, FileHandle* h);
// Writes the text, each LF that does not follow a CR as CR LF.
size_t File_WriteText(FileHandle* h, const char* text);
size_t File_Write(const void* src, size_t size, size_t count, FileHandle* h);
