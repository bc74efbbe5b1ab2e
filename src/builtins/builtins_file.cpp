// The "File.." family of built-ins.
#include "builtins/builtins_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "async/async_queue.h"
#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "core/ds_memory.h"
#include "core/error.h"
#include "core/memory.h"
#include "core/threads.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "ds/ds_json.h"
#include "files/csv_reader.h"
#include "files/file_handle.h"
#include "files/file_system.h"
#include "files/ini_file.h"
#include "files/loadsave.h"
#include "files/zip_reader.h"
#include "net/http_client.h"
#include "os/files.h"
#include "os/paths.h"

FileWorldHooks g_FileWorldHooks;

namespace {

void EngineReporter(const char* text, bool fatal) {
  if (fatal) KWError("%s", text);
  else ReportError(text, false);
}

}  // namespace

void (*g_FileErrorReporter)(const char* text, bool fatal) = EngineReporter;

namespace {

void Error(const char* text) {
  if (g_FileErrorReporter) g_FileErrorReporter(text, false);
}
void Fatal(const char* text) {
  if (g_FileErrorReporter) g_FileErrorReporter(text, true);
}

void SetReal(RValue* result, double d) {
  RValue_Release(result);
  RValue_SetReal(result, d);
}
void SetText(RValue* result, const std::string& text) {
  RValue_Release(result);
  RValue_SetString(result, text.c_str());
}
// A text argument, "" for a string without text.
std::string TextArg(const RValue* args, int32_t n) {
  const char* s = KWGetString(args, n);
  return s ? s : "";
}
bool IsString(const RValue* args, int32_t n) { return RValue_Kind(&args[n]) == VALUE_STRING; }

// ---- where names go

LoadSave_MappedPath SavePath(const std::string& name) { return LoadSave_SaveFileName(name.c_str()); }
LoadSave_MappedPath BundlePath(const std::string& name) { return LoadSave_BundleFileName(name.c_str()); }
// A save-area file reached through a symbolic link (a folder on the way or
// the file itself) counts as missing: links could lead out of the area.
bool LinkFree(const LoadSave_MappedPath& path) {
  return LoadSave_NoLinkOnTheWay(path) && os::EntryKindAt(path.str()) != os::EntryKind::kLink;
}
bool InSave(const std::string& name) { return LoadSave_SaveFileExists(name.c_str()) && LinkFree(SavePath(name)); }
bool InBundle(const std::string& name) { return LoadSave_BundleFileExists(name.c_str()); }
// The save area's copy when there is one, else the program folder's, else "".
LoadSave_MappedPath ReadPath(const std::string& name) {
  if (InSave(name)) return SavePath(name);
  if (InBundle(name)) return BundlePath(name);
  return {};
}
// As ReadPath, but the save-area path when neither has the name.
LoadSave_MappedPath ReadOrSavePath(const std::string& name) {
  const LoadSave_MappedPath p = ReadPath(name);
  return p.empty() ? SavePath(name) : p;
}

// Makes the folders of a mapped file path, as the save area's writer makes
// them (no link followed on the way).
void MakeFolders(const LoadSave_MappedPath& path) {
  const LoadSave_MappedPath folder = path.Folder();
  if (!folder.empty()) LoadSave_MakeFolders(folder);
}

// ---- binary files

constexpr int32_t kFileSlots = 32;

struct BinaryEntry {
  std::string name;  // as the game gave it
  LoadSave_MappedPath fileName;
  int32_t mode = 0;
  FileHandle* handle = nullptr;
  bool inUse = false;
};
BinaryEntry g_binary[kFileSlots];

BinaryEntry* OpenBinary(const RValue* args) {
  const int32_t id = KWGetInt32(args, 0);
  if (id < 1 || id >= kFileSlots || !g_binary[id].inUse) return nullptr;
  return &g_binary[id];
}

void CloseBinary(BinaryEntry& e) {
  File_Close(e.handle);
  e.handle = nullptr;
  e.fileName = {};
  e.name.clear();
  e.inUse = false;
  e.mode = 0;
}

GG_BUILTIN(F_FileBinOpen) {
  SetReal(result, -1);
  int32_t id = 1;
  while (id < kFileSlots && g_binary[id].inUse) ++id;
  if (id >= kFileSlots) {
    Error("Cannot open another file (maximum exceeded).");
    return;
  }
  BinaryEntry& e = g_binary[id];
  File_Close(e.handle);
  e.handle = nullptr;
  const std::string name = TextArg(args, 0);
  const int32_t mode = KWGetInt32(args, 1);
  e.name = name;
  e.fileName = ReadOrSavePath(name);
  FileHandle* h = nullptr;
  if (!e.fileName.empty()) {
    if (mode == 0) {
      h = File_Open(e.fileName, "rb");
    } else {
      // The copy read may be the program folder's; the write lands where the
      // game's name maps, as every other write of that name does.
      const LoadSave_MappedPath target = SavePath(name);
      // A handle is given out only for a write that can land at close.
      if (!target.empty() && LoadSave_CanWritePath(target)) {
        MakeFolders(target);
        h = File_Open(e.fileName, mode == 1 ? "wb" : "rw");
        if (h) h->fileName = target;
        e.fileName = target;
      }
    }
  }
  if (!h) {
    err_csol->Output("Error opening binary file %s\n", name.c_str());
    e.fileName = {};
    e.name.clear();
    return;
  }
  e.mode = mode == 0 || mode == 1 ? mode : 2;
  e.handle = h;
  e.inUse = true;
  SetReal(result, id);
}

GG_BUILTIN(F_FileBinRewrite) {
  BinaryEntry* e = OpenBinary(args);
  if (!e) {
    Error("Trying to rewrite unopened file.");
    return;
  }
  File_Close(e->handle);
  // A file opened for reading may be the program folder's: rewritten, it
  // lands where the game's name maps.
  if (!e->fileName.Writable()) e->fileName = SavePath(e->name);
  e->handle = File_Open(e->fileName, "wb+");
  File_Seek(e->handle, 0, 0);
  e->mode = 1;
}

GG_BUILTIN(F_FileBinClose) {
  BinaryEntry* e = OpenBinary(args);
  if (!e) {
    Error("Trying to close unopened file.");
    return;
  }
  CloseBinary(*e);
}

GG_BUILTIN(F_FileBinPosition) {
  BinaryEntry* e = OpenBinary(args);
  if (!e) return Error("File is not opened.");
  SetReal(result, double(File_Tell(e->handle)));
}

GG_BUILTIN(F_FileBinSize) {
  BinaryEntry* e = OpenBinary(args);
  if (!e) return Error("File is not opened.");
  SetReal(result, double(e->handle->bytes.size()));
}

GG_BUILTIN(F_FileBinSeek) {
  BinaryEntry* e = OpenBinary(args);
  if (!e) return Error("File is not opened.");
  File_Seek(e->handle, KWGetInt64(args, 1), 0);
}

GG_BUILTIN(F_FileBinReadByte) {
  BinaryEntry* e = OpenBinary(args);
  if (!e) return Error("File is not opened.");
  if (e->mode == 1 || File_Eof(e->handle)) {
    Error("Error reading byte.");
    SetReal(result, 0);
    return;
  }
  SetReal(result, File_ReadChar(e->handle));
}

GG_BUILTIN(F_FileBinWriteByte) {
  BinaryEntry* e = OpenBinary(args);
  if (!e) return Error("File is not opened.");
  if (e->mode == 0) return;
  const uint8_t b = uint8_t(KWGetInt32(args, 1) & 0xFF);
  File_Write(&b, 1, 1, e->handle);
}

// ---- text files

enum TextState { kTextFree = 0, kTextRead = 1, kTextWrite = 2 };
struct TextEntry {
  LoadSave_MappedPath fileName;
  FileHandle* handle = nullptr;
  int32_t state = kTextFree;
};
TextEntry g_text[kFileSlots];

// The implicit file of the oldest interface: a stream with CR LF on disk and
// LF in memory. Written, it is held in memory and put in place whole when
// closed, so the old file stays intact until then.
FILE* g_legacyFile = nullptr;
int32_t g_legacyState = kTextFree;
LoadSave_MappedPath g_legacyWritePath;
std::string g_legacyWritten;

int32_t FreeTextId() {
  for (int32_t id = 1; id < kFileSlots; ++id)
    if (g_text[id].state == kTextFree) return id;
  return -1;
}

TextEntry* TextFor(const RValue* args, int32_t state) {
  const int32_t id = KWGetInt32(args, 0);
  if (id < 1 || id >= kFileSlots || g_text[id].state != state) return nullptr;
  return &g_text[id];
}

// Takes the lowest free id for a handle; -1 (with the message) when none.
int32_t TakeTextId() {
  const int32_t id = FreeTextId();
  if (id < 0) {
    Error("Cannot open another file (maximum exceeded).");
    return -1;
  }
  g_text[id].fileName = {};
  return id;
}

GG_BUILTIN(F_FileTextOpenFromString) {
  SetReal(result, -1);
  if (!IsString(args, 0)) {
    err_csol->Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const int32_t id = TakeTextId();
  if (id < 0) return;
  const char* text = RValue_GetString(&args[0]);
  g_text[id].handle = File_OpenFromBytes(text, text ? std::strlen(text) : 0);
  g_text[id].fileName = {};
  g_text[id].state = kTextRead;
  SetReal(result, id);
}

GG_BUILTIN(F_FileTextOpenRead) {
  SetReal(result, -1);
  const int32_t id = TakeTextId();
  if (id < 0) return;
  const std::string name = TextArg(args, 0);
  const LoadSave_MappedPath path = ReadPath(name);
  if (path.empty()) {
    err_csol->Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
    return;
  }
  FileHandle* h = File_Open(path, "rt");
  if (!h) {
    err_csol->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  g_text[id] = {path, h, kTextRead};
  SetReal(result, id);
}

void OpenTextForWriting(RValue* result, const RValue* args, bool append) {
  SetReal(result, -1);
  const int32_t id = TakeTextId();
  if (id < 0) return;
  const std::string name = TextArg(args, 0);
  const LoadSave_MappedPath path = SavePath(name);
  // A handle is given out only for a write that can land at close.
  if (path.empty() || !LoadSave_CanWritePath(path)) {
    err_csol->Output("ERROR!!! :: Failed to open file for writing: %s\n", name.c_str());
    return;
  }
  if (append && !InSave(name) && InBundle(name)) {
    // The program folder's copy is carried into the save area first.
    if (FileHandle* from = File_Open(BundlePath(name), "rb")) {
      FileHandle* to = File_Open(path, "wb");
      to->bytes = from->bytes;
      File_Close(from);
      File_Close(to);
    }
  }
  MakeFolders(path);
  FileHandle* h = File_Open(path, append ? "a+" : "w");
  if (!h) return;
  g_text[id] = {path, h, kTextWrite};
  SetReal(result, id);
}

GG_BUILTIN(F_FileTextOpenWrite) { OpenTextForWriting(result, args, false); }
GG_BUILTIN(F_FileTextOpenAppend) { OpenTextForWriting(result, args, true); }

GG_BUILTIN(F_FileTextClose) {
  const int32_t id = KWGetInt32(args, 0);
  if (id < 1 || id >= kFileSlots) {
    Error("Trying to close text file that has not been opened.");
    return;
  }
  TextEntry& e = g_text[id];
  if (e.state == kTextRead || e.state == kTextWrite) {
    e.fileName = {};
    File_Close(e.handle);
  }
  e.handle = nullptr;
  e.state = kTextFree;
}

constexpr const char* kNotForReading = "File is not opened for reading.";
constexpr const char* kNotForWriting = "File not opened for writing.";

GG_BUILTIN(F_FileTextEof) {
  TextEntry* e = TextFor(args, kTextRead);
  if (!e) return Error(kNotForReading);
  SetReal(result, File_Eof(e->handle) ? 1 : 0);
}

GG_BUILTIN(F_FileTextEoln) {
  TextEntry* e = TextFor(args, kTextRead);
  if (!e) return Error(kNotForReading);
  SetReal(result, File_Eoln(e->handle) ? 1 : 0);
}

GG_BUILTIN(F_FileTextReadString) {
  TextEntry* e = TextFor(args, kTextRead);
  if (!e) return Error(kNotForReading);
  FileHandle* h = e->handle;
  std::string text;
  while (!File_Eof(h)) {
    const uint8_t c = h->bytes[size_t(h->position)];
    if (c == '\r' || c == '\n') break;
    text += char(c);
    h->position++;
  }
  SetText(result, text);
}

GG_BUILTIN(F_FileTextReadReal) {
  TextEntry* e = TextFor(args, kTextRead);
  if (!e) return Error(kNotForReading);
  double d = 0;
  File_ReadReal(e->handle, &d);
  SetReal(result, d);
}

GG_BUILTIN(F_FileTextReadln) {
  TextEntry* e = TextFor(args, kTextRead);
  if (!e) return Error(kNotForReading);
  FileHandle* h = e->handle;
  std::string text;
  while (!File_Eof(h)) {
    const uint8_t c = h->bytes[size_t(h->position++)];
    text += char(c);
    if (c == '\n') break;
  }
  SetText(result, text);
}

GG_BUILTIN(F_FileTextWriteString) {
  TextEntry* e = TextFor(args, kTextWrite);
  if (!e) return Error(kNotForWriting);
  if (IsString(args, 1)) File_WriteText(e->handle, RValue_GetString(&args[1]));
  else File_WriteText(e->handle, KWGetString(args, 1));
}

GG_BUILTIN(F_FileTextWriteReal) {
  TextEntry* e = TextFor(args, kTextWrite);
  if (!e) return Error(kNotForWriting);
  char text[64];
  std::snprintf(text, sizeof text, "%g ", KWGetReal(args, 1));
  File_WriteText(e->handle, text);
}

GG_BUILTIN(F_FileTextWriteln) {
  TextEntry* e = TextFor(args, kTextWrite);
  if (!e) return Error(kNotForWriting);
  File_Write("\r\n", 1, 2, e->handle);
}

// ---- the implicit legacy file

void CloseLegacy() {
  if (g_legacyFile) std::fclose(g_legacyFile);
  g_legacyFile = nullptr;
  if (g_legacyState == kTextWrite)
    LoadSave_WritePath(g_legacyWritePath, g_legacyWritten.data(), int32_t(g_legacyWritten.size()));
  g_legacyWritePath = {};
  g_legacyWritten.clear();
  g_legacyState = kTextFree;
}

// The next character with CR LF read as LF; EOF at the end.
int LegacyGet() {
  int c = std::fgetc(g_legacyFile);
  if (c == '\r') {
    const int n = std::fgetc(g_legacyFile);
    if (n == '\n') return '\n';
    if (n != EOF) std::ungetc(n, g_legacyFile);
  }
  return c;
}

void LegacyPut(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') g_legacyWritten += '\r';
    g_legacyWritten += *p;
  }
}

GG_BUILTIN(F_FileOpenRead) {
  CloseLegacy();
  const LoadSave_MappedPath path = ReadPath(TextArg(args, 0));
  if (path.empty()) return;
  // Opened once, as a plain file and through no link: a name swapped for a
  // link or a pipe after ReadPath looked at it is not followed.
  g_legacyFile = LoadSave_OpenForReading(path);
  if (g_legacyFile) g_legacyState = kTextRead;
}

void OpenLegacyForWriting(const RValue* args, bool append, const char* message) {
  const char* name = KWGetString(args, 0);
  if (!name) return Error(message);
  CloseLegacy();
  const LoadSave_MappedPath path = SavePath(name);
  if (path.empty()) return;
  std::string kept;
  if (append) {
    if (FileHandle* h = File_Open(path, "rb")) {
      kept.assign(h->bytes.begin(), h->bytes.end());
      File_Close(h);
    }
  }
  // Refused now when the save area would refuse the write at the close;
  // an append starts from the old content.
  if (!LoadSave_CanWritePath(path)) {
    err_csol->Output("Error! not allowing save with filename '%s'\n", path.c_str());
    return;
  }
  g_legacyWritePath = path;
  g_legacyWritten = kept;
  g_legacyState = kTextWrite;
}

GG_BUILTIN(F_FileOpenWrite) { OpenLegacyForWriting(args, false, "Error opening file for writing."); }
GG_BUILTIN(F_FileOpenAppend) { OpenLegacyForWriting(args, true, "Error opening file for appending."); }
GG_BUILTIN(F_FileClose) { CloseLegacy(); }

GG_BUILTIN(F_FileEof) {
  if (g_legacyState != kTextRead) return Error(kNotForReading);
  SetReal(result, std::feof(g_legacyFile) ? 1 : 0);
}

constexpr const char* kLegacyNotForReading = "File not opened for reading.";

GG_BUILTIN(F_FileReadString) {
  if (g_legacyState != kTextRead) return Error(kLegacyNotForReading);
  std::string text;
  while (text.size() < 1024) {
    const int c = LegacyGet();
    if (c == EOF || c == '\n' || c == '\r') break;
    text += char(c);
  }
  SetText(result, text);
}

GG_BUILTIN(F_FileReadReal) {
  if (g_legacyState != kTextRead) return Error(kLegacyNotForReading);
  double d = 0;
  if (std::fscanf(g_legacyFile, "%lf", &d) != 1) d = 0;
  SetReal(result, d);
}

GG_BUILTIN(F_FileReadln) {
  if (g_legacyState != kTextRead) return Error(kLegacyNotForReading);
  std::string text;
  while (text.size() < 1024) {
    const int c = LegacyGet();
    if (c == EOF) break;
    text += char(c);
    if (c == '\n') break;
  }
  SetText(result, text);
}

GG_BUILTIN(F_FileWriteString) {
  if (g_legacyState != kTextWrite) return Error(kNotForWriting);
  if (const char* s = KWGetString(args, 0)) LegacyPut(s);
}

GG_BUILTIN(F_FileWriteReal) {
  if (g_legacyState != kTextWrite) return Error(kNotForWriting);
  char text[64];
  std::snprintf(text, sizeof text, "%10.4f", KWGetReal(args, 0));
  g_legacyWritten += text;
}

GG_BUILTIN(F_FileWriteln) {
  if (g_legacyState != kTextWrite) return Error(kNotForWriting);
  LegacyPut("\n");
}

// ---- the file system

GG_BUILTIN(F_FileExists) {
  const std::string name = TextArg(args, 0);
  SetReal(result, InBundle(name) || InSave(name) ? 1 : 0);
}

GG_BUILTIN(F_FileDelete) {
  const std::string name = TextArg(args, 0);
  if (!InSave(name)) return;
  SetReal(result, LoadSave_DeleteFile(name.c_str()) ? 1 : 0);
}

GG_BUILTIN(F_FileRename) {
  const std::string from = TextArg(args, 0);
  if (!InSave(from)) return;
  const LoadSave_MappedPath a = SavePath(from), b = SavePath(TextArg(args, 1));
  const bool ok = !a.empty() && !b.empty() && LoadSave_RenameFile(a, b);
  SetReal(result, ok ? 1 : 0);
}

GG_BUILTIN(F_FileCopy) {
  SetReal(result, -1);
  const std::string source = TextArg(args, 0), destination = TextArg(args, 1);
  const LoadSave_MappedPath from = ReadPath(source);
  const LoadSave_MappedPath to = SavePath(destination);
  std::vector<uint8_t> bytes;
  bool read = false;
  if (FILE* f = from.empty() ? nullptr : LoadSave_OpenForReading(from)) {
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
    read = true;
  } else {
    int32_t size = 0;
    if (char* whole = LoadSave_ReadBundleFile(source.c_str(), &size)) {
      bytes.assign(whole, whole + size);
      LoadSave_FreeBlock(whole);
      read = true;
    }
  }
  if (!read) {
    err_csol->Output("Unable to open source file %s\n", source.c_str());
    return;
  }
  if (to.empty() || !LoadSave_WritePath(to, bytes.data(), int32_t(bytes.size()))) {
    err_csol->Output("Unable to open destination file %s\n", destination.c_str());
    return;
  }
  SetReal(result, 0);
}

GG_BUILTIN(F_DirectoryExists) {
  const std::string name = TextArg(args, 0);
  SetReal(result, LoadSave_FolderExists(SavePath(name)) || LoadSave_FolderExists(BundlePath(name)) ? 1 : 0);
}

GG_BUILTIN(F_DirectoryCreate) {
  const LoadSave_MappedPath path = SavePath(TextArg(args, 0));
  SetReal(result, !path.empty() && LoadSave_MakeFolders(path) ? 1 : 0);
}

GG_BUILTIN(F_DirectoryDestroy) {
  const LoadSave_MappedPath path = SavePath(TextArg(args, 0));
  if (!path.empty()) LoadSave_DeleteFolder(path);
}

struct FileFindList {
  int32_t current = 0;
  std::vector<std::string> names;
  bool active = false;
};
FileFindList g_find;

GG_BUILTIN(F_FileFindFirst) {
  SetText(result, "");
  g_find = FileFindList{};
  const std::string mask = TextArg(args, 0);
  const int32_t request = int32_t(KWGetReal(args, 1));
  for (const LoadSave_MappedPath& pattern : {SavePath(mask), BundlePath(mask)}) {
    if (pattern.empty()) continue;
    const std::string folder = pattern.str().substr(0, pattern.str().rfind('/') + 1);
    for (const FoundEntry& e : LoadSave_FindMatches(pattern)) {
      if (LoadSave_IsWritingPath(folder + e.name)) continue;
      const bool folder = e.attributes & 16;
      const bool taken = (folder && (request & 16)) || (!folder && (request & ~16) == 0) ||
                         (!folder && (request & (e.attributes & 0x37)) != 0);
      if (!taken || e.name == "." || e.name == "..") continue;
      bool seen = false;
      for (const std::string& n : g_find.names) seen = seen || n == e.name;
      if (!seen) g_find.names.push_back(e.name);
    }
  }
  if (g_find.names.empty()) return;
  g_find.active = true;
  SetText(result, g_find.names[0]);
}

GG_BUILTIN(F_FileFindNext) {
  SetText(result, "");
  if (!g_find.active) return;
  g_find.current++;
  if (g_find.current < int32_t(g_find.names.size())) SetText(result, g_find.names[size_t(g_find.current)]);
}

GG_BUILTIN(F_FileFindClose) { g_find = FileFindList{}; }

GG_BUILTIN(F_FileAttributes) {
  const std::string name = TextArg(args, 0);
  const LoadSave_MappedPath path = ReadPath(name);
  SetReal(result, path.empty() ? 0 : LoadSave_Attributes(path));
}

GG_BUILTIN(F_FilenameName) { SetText(result, Filename_Name(TextArg(args, 0))); }
GG_BUILTIN(F_FilenameDrive) { SetText(result, Filename_Drive(TextArg(args, 0))); }
GG_BUILTIN(F_FilenameExt) { SetText(result, Filename_Ext(TextArg(args, 0))); }
GG_BUILTIN(F_FilenameChangeExt) { SetText(result, Filename_ChangeExt(TextArg(args, 0), TextArg(args, 1))); }

// The folder part of a name; a bare name takes the folder of the file it
// resolves to. Empty when it resolves to nothing.
std::string FolderOf(const std::string& path, bool* resolvedNothing) {
  *resolvedNothing = false;
  std::string dir = Filename_Dir(path);
  if (!dir.empty()) return dir;
  const std::string resolved = ReadPath(path).str();
  if (resolved.empty()) {
    *resolvedNothing = true;
    return {};
  }
  return Filename_Dir(resolved);
}

GG_BUILTIN(F_FilenamePath) {
  if (RValue_Kind(&args[0]) == VALUE_STRING && !RValue_GetString(&args[0]))
    return Fatal("null string passed to filename_path");
  bool nothing = false;
  const std::string dir = FolderOf(TextArg(args, 0), &nothing);
  SetText(result, dir.empty() ? std::string() : dir + "/");
}

GG_BUILTIN(F_FilenameDir) {
  if (RValue_Kind(&args[0]) == VALUE_STRING && !RValue_GetString(&args[0]))
    return Fatal("null string passed to filename_dir");
  bool nothing = false;
  std::string dir = FolderOf(TextArg(args, 0), &nothing);
  if (dir.size() >= 2 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  SetText(result, dir);
}

void Pump() {
  if (g_FileWorldHooks.processMessages) g_FileWorldHooks.processMessages();
}

GG_BUILTIN(F_ExecuteProgram) {
  const std::string program = TextArg(args, 0);
  const std::string arguments = TextArg(args, 1);
  const bool wait = KWGetBool(args, 2);
  const bool ok = IO_ExecuteProgram(program.c_str(), arguments.c_str(), os::CurrentDirectory().c_str(), wait, Pump);
  if (!ok) err_csol->Output("Cannot execute %s\n", program.c_str());
  SetReal(result, ok ? 0 : -1);
}

GG_BUILTIN(F_ExecuteShell) {
  SetReal(result, 0);
  const char* file = KWGetString(args, 0);
  if (!file) return;
  const std::string kept = file;
  if (!IO_ExecuteShell(kept.c_str(), KWGetString(args, 1), os::CurrentDirectory().c_str())) {
    err_csol->Output("Cannot execute %s\n", kept.c_str());
    SetReal(result, -1);
  }
}

GG_BUILTIN(F_ParameterCount) {
  SetReal(result, g_FileWorldHooks.parameterCount ? g_FileWorldHooks.parameterCount() : 0);
}

GG_BUILTIN(F_ParameterString) {
  const int32_t n = KWGetInt32(args, 0);
  const int32_t count = g_FileWorldHooks.parameterCount ? g_FileWorldHooks.parameterCount() : 0;
  const char* p = n >= 0 && n < count && g_FileWorldHooks.parameterString ? g_FileWorldHooks.parameterString(n) : nullptr;
  SetText(result, p ? p : "");
}

GG_BUILTIN(F_EnvironmentGetVariable) {
  const char* name = KWGetString(args, 0);
  const char* v = name ? std::getenv(name) : nullptr;
  SetText(result, v ? v : "");
}

// ---- ini files

IniFile* g_CurrentIni = nullptr;

void CloseCurrentIni() {
  if (!g_CurrentIni) return;
  g_CurrentIni->Save();
  delete g_CurrentIni;
  g_CurrentIni = nullptr;
}

constexpr const char* kIniUnread = "Trying to read from undefined INI file";
constexpr const char* kIniUnchanged = "Trying to change undefined INI file";

GG_BUILTIN(F_IniOpenFromString) {
  const char* text = IsString(args, 0) ? RValue_GetString(&args[0]) : KWGetString(args, 0);
  const std::string kept = text ? text : "";
  CloseCurrentIni();
  g_CurrentIni = new IniFile();
  g_CurrentIni->LoadFromString(kept.c_str());
}

GG_BUILTIN(F_IniOpen) {
  const char* name = KWGetString(args, 0);
  if (!name) return;
  const std::string kept = name;
  CloseCurrentIni();
  g_CurrentIni = new IniFile(kept.c_str(), true);
}

GG_BUILTIN(F_IniClose) {
  if (!g_CurrentIni) return SetText(result, "");
  const std::string text = g_CurrentIni->Save();
  delete g_CurrentIni;
  g_CurrentIni = nullptr;
  SetText(result, text);
}

GG_BUILTIN(F_IniReadString) {
  if (!g_CurrentIni) return Error(kIniUnread);
  const std::string section = TextArg(args, 0), key = TextArg(args, 1);
  if (const IniKey* k = g_CurrentIni->FindKey(section.c_str(), key.c_str())) return SetText(result, k->value);
  SetText(result, TextArg(args, 2));
}

// The C conversion of a decimal number prefix: 0 when the text starts with
// no number.
double DecimalPrefix(const std::string& text) {
  FileHandle h;
  h.bytes.assign(text.begin(), text.end());
  double d = 0;
  File_ReadReal(&h, &d);
  return d;
}

GG_BUILTIN(F_IniReadReal) {
  if (!g_CurrentIni) {
    Error(kIniUnread);
    return SetReal(result, KWGetReal(args, 2));
  }
  const std::string section = TextArg(args, 0), key = TextArg(args, 1);
  if (const IniKey* k = g_CurrentIni->FindKey(section.c_str(), key.c_str())) return SetReal(result, DecimalPrefix(k->value));
  SetReal(result, KWGetReal(args, 2));
}

GG_BUILTIN(F_IniWriteString) {
  if (!g_CurrentIni) return Error(kIniUnread);
  const std::string section = TextArg(args, 0), key = TextArg(args, 1), value = TextArg(args, 2);
  g_CurrentIni->WriteString(section.c_str(), key.c_str(), value.c_str());
}

GG_BUILTIN(F_IniWriteReal) {
  if (!g_CurrentIni) return Error(kIniUnread);
  const std::string section = TextArg(args, 0), key = TextArg(args, 1);
  char value[512];
  std::snprintf(value, sizeof value, "%f", KWGetReal(args, 2));
  g_CurrentIni->WriteString(section.c_str(), key.c_str(), value);
}

GG_BUILTIN(F_IniKeyExists) {
  if (!g_CurrentIni) return Error(kIniUnread);
  const std::string section = TextArg(args, 0), key = TextArg(args, 1);
  SetReal(result, g_CurrentIni->FindKey(section.c_str(), key.c_str()) ? 1 : 0);
}

GG_BUILTIN(F_IniSectionExists) {
  if (!g_CurrentIni) return Error(kIniUnread);
  SetReal(result, g_CurrentIni->FindSection(TextArg(args, 0).c_str()) ? 1 : 0);
}

GG_BUILTIN(F_IniKeyDelete) {
  if (!g_CurrentIni) return Error(kIniUnchanged);
  const std::string section = TextArg(args, 0), key = TextArg(args, 1);
  g_CurrentIni->DeleteKey(section.c_str(), key.c_str());
}

GG_BUILTIN(F_IniSectionDelete) {
  if (!g_CurrentIni) return Error(kIniUnchanged);
  g_CurrentIni->DeleteSection(TextArg(args, 0).c_str());
}

// ---- HTTP

int32_t AddCommon(const HTTP_REQ_CONTEXT* e, std::vector<DsMapEntry>* entries) {
  entries->push_back({"id", double(e->id), nullptr});
  entries->push_back({"url", 0.0, e->url ? e->url : ""});
  entries->push_back({"http_status", double(e->httpStatus.load()), nullptr});
  entries->push_back({"response_headers", double(e->responseHeaders), nullptr});
  return 0;
}

// On the request's worker once the answer is in: the game's text (the bytes
// up to the first zero byte) is made here as the string record the result
// map will share, so the step neither scans nor copies a large answer. The
// body becomes the text as it stands unless a zero byte cuts it to less
// than half, when the shorter text is copied and the body let go.
void Http_FinishText(HTTP_REQ_CONTEXT* e) {
  int32_t received = 0;
  uint8_t* body = HTTP_TakeBody(e, &received);
  size_t n = 0;
  if (body && received > 0) {
    const void* zero = std::memchr(body, 0, size_t(received));
    n = zero ? size_t(static_cast<const uint8_t*>(zero) - body) : size_t(received);
  }
  RefString* text;
  if (body && n >= size_t(received) / 2) {
    text = new RefString(reinterpret_cast<char*>(body), int32_t(n));
  } else {
    text = new RefString(int32_t(n));
    if (n) std::memcpy(text->text, body, n);
    text->text[n] = '\0';
    // Until the step hands it over, the text is what the answer holds.
    HTTP_FreeBody(e, body);
    HTTP_BodyHeld(e, int64_t(n) + 1);
  }
  e->userData = text;
}

// A text request that ends without its event (the pass ended first).
void Http_FreeText(HTTP_REQ_CONTEXT* e) {
  if (e->userData) static_cast<RefString*>(e->userData)->Release();
  e->userData = nullptr;
}

int32_t Http_ProcessText(HTTP_REQ_CONTEXT* e, void* userData, int32_t* outMap) {
  auto* text = static_cast<RefString*>(userData);
  if (!text) text = new RefString("");
  std::vector<DsMapEntry> entries;
  AddCommon(e, &entries);
  entries.push_back({"result", 0.0, nullptr, text});
  entries.push_back({"status", e->received > 0 && !e->failed ? 0.0 : -1.0, nullptr});
  *outMap = DsMap_Create(int32_t(entries.size()), entries.data());
  text->Release();
  e->userData = nullptr;
  return 62;
}

// The user data of an answer into a buffer: the buffer's index and object,
// so a buffer deleted meanwhile is noticed, and the body its worker took
// from the request (received bytes and a zero byte, a memory-manager block).
struct BufferTarget {
  int32_t index;
  IBuffer* buffer;
  uint8_t* body = nullptr;
};

// On the request's worker once the answer is in: the body becomes the
// block the buffer will hold, so that the step only hands it over.
void Http_FinishBuffer(HTTP_REQ_CONTEXT* e) {
  auto* target = static_cast<BufferTarget*>(e->userData);
  int32_t received = 0;
  uint8_t* body = HTTP_TakeBody(e, &received);
  // (Counted among the answers' bytes until the step hands it over.)
  if (target && received > 0) {
    target->body = body;
  } else {
    HTTP_FreeBody(e, body);
  }
}

// Puts n bytes of a body (a memory-manager block of n + 1 bytes) into the
// buffer at its cursor, as a copy would: the buffer's end after them, or -1.
// A grow buffer written from its start that the body fills or outgrows takes
// the block itself as its memory (nothing else uses its bytes, or reads
// them after); every other case is copied, fixed and wrapping buffers at
// most their own size.
int32_t PutBody(IBuffer* b, uint8_t** body, int32_t n) {
  if (b->type == eBuffer_Grow && b->cursor == 0 && n >= b->size && b->inUseCount == 0) {
    if (b->ownsData) Ds_Free(b->block);
    b->block = *body;
    b->blockSize = n + 1;
    b->data = *body;
    b->size = n;
    b->ownsData = true;
    b->usedSize = n;
    *body = nullptr;
    return n;
  }
  return CopyMemory(b, *body, n, 0, n, b->cursor, b->type == eBuffer_Grow, b->type == eBuffer_Wrap, false);
}

int32_t Http_ProcessBuffer(HTTP_REQ_CONTEXT* e, void* userData, int32_t* outMap) {
  auto* target = static_cast<BufferTarget*>(userData);
  const int32_t received = e->received;
  int32_t cursor = 0;
  if (target) {
    IBuffer* b = Buffer_Get(target->index);
    if (b && b == target->buffer) {
      const int32_t end = received > 0 && target->body ? PutBody(b, &target->body, received) : -1;
      b->cursor = end < 0 ? 0 : end;
      cursor = b->cursor;
    }
  }
  std::vector<DsMapEntry> entries;
  AddCommon(e, &entries);
  entries.push_back({"result", double(cursor), nullptr});
  entries.push_back({"contentLength", double(received), nullptr});
  entries.push_back({"sizeDownloaded", double(received), nullptr});
  entries.push_back({"status", received > 0 && !e->failed ? 0.0 : -1.0, nullptr});
  *outMap = DsMap_Create(int32_t(entries.size()), entries.data());
  return 62;
}

void Http_FreeBufferTarget(HTTP_REQ_CONTEXT* e) {
  if (auto* target = static_cast<BufferTarget*>(e->userData)) MemoryManager::Free(target->body);
  delete static_cast<BufferTarget*>(e->userData);
  e->userData = nullptr;
}

// The user data of an answer into a file: its mapped path, and the file
// its worker wrote under a temporary name, which the step puts in place.
struct FileTarget {
  LoadSave_MappedPath path;
  LoadSave_PendingFile file;
  bool written = false;
};

// On the request's worker: a whole answer is written and put on the disk
// there (a cut one is not: the file would look whole), and the body let go.
void Http_FinishFile(HTTP_REQ_CONTEXT* e) {
  auto* target = static_cast<FileTarget*>(e->userData);
  int32_t received = 0;
  uint8_t* body = HTTP_TakeBody(e, &received);
  // A game ending meanwhile never sees the file.
  if (target && !e->failed && !Workers_StopRequested()) target->written = target->file.Write(target->path, body, received);
  HTTP_FreeBody(e, body);
}

void Http_FreeFileTarget(HTTP_REQ_CONTEXT* e) {
  delete static_cast<FileTarget*>(e->userData);
  e->userData = nullptr;
}

int32_t Http_ProcessFile(HTTP_REQ_CONTEXT* e, void* userData, int32_t* outMap) {
  auto* target = static_cast<FileTarget*>(userData);
  const bool written = target && target->written && target->file.Place();
  std::vector<DsMapEntry> entries;
  AddCommon(e, &entries);
  entries.push_back({"result", 0.0, target ? target->path.c_str() : ""});
  entries.push_back({"status", written ? 0.0 : -1.0, nullptr});
  *outMap = DsMap_Create(int32_t(entries.size()), entries.data());
  return 62;
}

// The common start of the four: -1 in the result, and whether the url is
// one to request.
bool HttpUrlUsable(RValue* result, const char* url) {
  HTTP_SetGameRequests();
  SetReal(result, -1);
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

GG_BUILTIN(F_HttpGet) {
  const std::string url = TextArg(args, 0);
  if (!HttpUrlUsable(result, url.c_str())) return;
  const int32_t id = g_AsyncRequestNextId;
  HTTP_Get(url.c_str(), Http_ProcessText, Http_FreeText, nullptr, Http_FinishText);
  SetReal(result, id);
}

GG_BUILTIN(F_HttpGetFile) {
  const std::string url = TextArg(args, 0);
  if (!HttpUrlUsable(result, url.c_str())) return;
  const LoadSave_MappedPath path = SavePath(TextArg(args, 1));
  if (path.empty()) return;
  MakeFolders(path);
  const int32_t id = g_AsyncRequestNextId;
  HTTP_Get(url.c_str(), Http_ProcessFile, Http_FreeFileTarget, new FileTarget{path, {}, false}, Http_FinishFile);
  SetReal(result, id);
}

GG_BUILTIN(F_HttpPostString) {
  const std::string url = TextArg(args, 0);
  const std::string body = TextArg(args, 1);
  if (!HttpUrlUsable(result, url.c_str())) return;
  const int32_t id = g_AsyncRequestNextId;
  HTTP_Post(url.c_str(), body.c_str(), Http_ProcessText, Http_FreeText, nullptr, Http_FinishText);
  SetReal(result, id);
}

GG_BUILTIN(F_HttpRequest) {
  const std::string url = TextArg(args, 0);
  const std::string method = TextArg(args, 1);
  const int32_t headerMap = KWGetInt32(args, 2);
  std::string headers;
  int64_t bodyLength = -1;
  {
    DsMutexHold hold;
    if (CDS_Map* m = g_DsMaps.Get(headerMap)) {
      m->ForEach([&](const CDS_MapPair* p) {
        if (RValue_Kind(&p->key) != VALUE_STRING || RValue_Kind(&p->value) != VALUE_STRING) return;
        const char* k = RValue_GetString(&p->key);
        const char* v = RValue_GetString(&p->value);
        headers += std::string(k ? k : "") + ": " + (v ? v : "") + "\r\n";
        if (k && std::strcmp(k, "Content-Length") == 0) bodyLength = std::strtoll(v ? v : "", nullptr, 10);
      });
    }
  }
  if (!HttpUrlUsable(result, url.c_str())) return;
  const int32_t id = g_AsyncRequestNextId;
  if (IsString(args, 3) && RValue_GetString(&args[3]) && *RValue_GetString(&args[3])) {
    HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), RValue_GetString(&args[3]), -1, Http_ProcessText,
                 Http_FreeText, nullptr, Http_FinishText);
  } else {
    const int32_t index = IsString(args, 3) ? -1 : KWGetInt32(args, 3);
    IBuffer* b = Buffer_Get(index);
    if (b && b->cursor != 0) {
      // The stated length never reaches past the buffer's bytes; without
      // one, what was written (up to the cursor) is sent.
      int64_t n = bodyLength < 0 ? b->cursor : bodyLength;
      if (n > b->size) n = b->size;
      HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), b->data, int32_t(n), Http_ProcessText,
                   Http_FreeText, nullptr, Http_FinishText);
    } else if (b) {
      HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, 0, Http_ProcessBuffer,
                   Http_FreeBufferTarget, new BufferTarget{index, b}, Http_FinishBuffer);
    } else {
      HTTP_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, 0, Http_ProcessText, Http_FreeText, nullptr,
                   Http_FinishText);
    }
  }
  SetReal(result, id);
}

// ---- JSON, unzip and CSV

GG_BUILTIN(F_JsonEncode) { SetText(result, Json_Encode(KWGetInt32(args, 0))); }

GG_BUILTIN(F_JsonDecode) {
  const char* text = IsString(args, 0) ? RValue_GetString(&args[0]) : nullptr;
  double number = 0;
  if (!text) {
    const uint32_t k = RValue_Kind(&args[0]);
    if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL) number = KWGetReal(args, 0);
  }
  SetReal(result, Json_Decode(text && *text ? text : nullptr, number));
}

// The budget of a third argument in bytes: 0 for a negative one, no bound
// for one past what 64 bits count (infinity too); absent, undefined, NaN or
// not a number at all (a text), the default budget.
uint64_t UnzipBudget(int32_t argc, const RValue* args) {
  if (argc < 3) return kDefaultUnzipBudget;
  // Read as it stands: the number getter gives 0 for a NaN, an infinity
  // or a text, which would refuse every byte.
  const uint32_t kind = RValue_Kind(&args[2]);
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL)
    return kDefaultUnzipBudget;
  const double bytes = kind == VALUE_REAL ? args[2].val : KWGetReal(args, 2);
  if (std::isnan(bytes)) return kDefaultUnzipBudget;
  if (bytes <= 0) return 0;
  return bytes >= 18446744073709551615.0 ? kNoUnzipBudget : uint64_t(bytes);
}

GG_BUILTIN(F_ZipUnzip) {
  SetReal(result, 0);
  if (argc < 2 || argc > 3) {
    ShowErrorMessage("zip_unzip() - takes 2 or 3 arguments", false);
    return;
  }
  const LoadSave_MappedPath archive = ReadOrSavePath(TextArg(args, 0));
  const LoadSave_MappedPath folder = SavePath(TextArg(args, 1));
  if (archive.empty() || folder.empty()) return;
  // Every entry is on disk when the call returns: a game reads the files
  // right after it.
  SetReal(result, Zip_UnzipToFolder(archive, folder, nullptr, UnzipBudget(argc, args)));
}

// load_csv's bound on a grid's cells.
constexpr int64_t kMaxCsvCells = int64_t(1) << 24;

// Reads the file (save area first, else the program folder) into a new
// ds_grid as wide as the first line has cells and as high as there are
// lines, cells as strings; -1 when the file is missing or has no cells.
int32_t LoadCsvToGrid(const char* fileName) {
  if (!fileName) return -1;
  int32_t size = 0;
  char* text = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &size)
                                                 : LoadSave_ReadBundleFile(fileName, &size);
  if (!text) return -1;
  const CsvRows rows = Csv_Parse(text, size_t(size));
  LoadSave_FreeBlock(text);
  if (rows.empty() || rows[0].empty()) return -1;
  const int32_t width = int32_t(rows[0].size());
  const int32_t height = int32_t(rows.size());
  // A wide first line over many lines could ask for more cells than memory
  // holds; the file's own bytes do not bound the product.
  if (int64_t(width) * height > kMaxCsvCells) {
    err_csol->Output("load_csv: %s makes a grid of more than %lld cells\n", fileName, (long long)kMaxCsvCells);
    return -1;
  }
  const int32_t id = DsGrid_Create(width, height);
  CDS_Grid* grid = g_DsGrids.Get(id);
  if (!grid) return -1;
  RValue v;
  RValue_SetUndefined(&v);
  for (int32_t y = 0; y < height; ++y) {
    const std::vector<std::string>& r = rows[size_t(y)];
    for (int32_t x = 0; x < width && x < int32_t(r.size()); ++x) {
      RValue_SetString(&v, r[size_t(x)].c_str());
      RValue* cell = grid->Cell(x, y);
      RValue_Release(cell);
      RValue_Copy(cell, &v);
    }
  }
  RValue_Release(&v);
  return id;
}

GG_BUILTIN(F_LoadCsv) {
  SetReal(result, -1);
  if (!IsString(args, 0)) {
    Error("load_csv - parameter should be a filename");
    return;
  }
  SetReal(result, LoadCsvToGrid(RValue_GetString(&args[0])));
}

const BuiltinSpec kFileBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2, 0},
    {"file_bin_rewrite", F_FileBinRewrite, 1, 0},
    {"file_bin_close", F_FileBinClose, 1, 0},
    {"file_bin_position", F_FileBinPosition, 1, 0},
    {"file_bin_size", F_FileBinSize, 1, 0},
    {"file_bin_seek", F_FileBinSeek, 2, 0},
    {"file_bin_read_byte", F_FileBinReadByte, 1, 0},
    {"file_bin_write_byte", F_FileBinWriteByte, 2, 0},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1, 0},
    {"file_text_open_read", F_FileTextOpenRead, 1, 0},
    {"file_text_open_write", F_FileTextOpenWrite, 1, 0},
    {"file_text_open_append", F_FileTextOpenAppend, 1, 0},
    {"file_text_close", F_FileTextClose, 1, 0},
    {"file_text_read_string", F_FileTextReadString, 1, 0},
    {"file_text_read_real", F_FileTextReadReal, 1, 0},
    {"file_text_readln", F_FileTextReadln, 1, 0},
    {"file_text_eof", F_FileTextEof, 1, 0},
    {"file_text_eoln", F_FileTextEoln, 1, 0},
    {"file_text_write_string", F_FileTextWriteString, 2, 0},
    {"file_text_write_real", F_FileTextWriteReal, 2, 0},
    {"file_text_writeln", F_FileTextWriteln, 1, 0},
    {"file_open_read", F_FileOpenRead, 1, 0},
    {"file_open_write", F_FileOpenWrite, 1, 0},
    {"file_open_append", F_FileOpenAppend, 1, 0},
    {"file_close", F_FileClose, 0, 0},
    {"file_read_string", F_FileReadString, 0, 0},
    {"file_read_real", F_FileReadReal, 0, 0},
    {"file_readln", F_FileReadln, 0, 0},
    {"file_eof", F_FileEof, 0, 0},
    {"file_write_string", F_FileWriteString, 1, 0},
    {"file_write_real", F_FileWriteReal, 1, 0},
    {"file_writeln", F_FileWriteln, 0, 0},
    {"file_exists", F_FileExists, 1, 0},
    {"file_delete", F_FileDelete, 1, 0},
    {"file_rename", F_FileRename, 2, 0},
    {"file_copy", F_FileCopy, 2, 0},
    {"directory_exists", F_DirectoryExists, 1, 0},
    {"directory_create", F_DirectoryCreate, 1, 0},
    {"directory_destroy", F_DirectoryDestroy, 1, 0},
    {"file_find_first", F_FileFindFirst, 2, 0},
    {"file_find_next", F_FileFindNext, 0, 0},
    {"file_find_close", F_FileFindClose, 0, 0},
    {"file_attributes", F_FileAttributes, 2, 0},
    {"filename_name", F_FilenameName, 1, 0},
    {"filename_path", F_FilenamePath, 1, 0},
    {"filename_dir", F_FilenameDir, 1, 0},
    {"filename_drive", F_FilenameDrive, 1, 0},
    {"filename_ext", F_FilenameExt, 1, 0},
    {"filename_change_ext", F_FilenameChangeExt, 2, 0},
    {"execute_program", F_ExecuteProgram, 3, 0},
    {"execute_shell", F_ExecuteShell, 2, 0},
    {"parameter_count", F_ParameterCount, 0, 0},
    {"parameter_string", F_ParameterString, 1, 0},
    {"environment_get_variable", F_EnvironmentGetVariable, 1, 0},
    {"ini_open_from_string", F_IniOpenFromString, 1, 0},
    {"ini_open", F_IniOpen, 1, 0},
    {"ini_close", F_IniClose, 0, 0},
    {"ini_read_string", F_IniReadString, 3, 0},
    {"ini_read_real", F_IniReadReal, 3, 0},
    {"ini_write_string", F_IniWriteString, 3, 0},
    {"ini_write_real", F_IniWriteReal, 3, 0},
    {"ini_key_exists", F_IniKeyExists, 2, 0},
    {"ini_section_exists", F_IniSectionExists, 1, 0},
    {"ini_key_delete", F_IniKeyDelete, 2, 0},
    {"ini_section_delete", F_IniSectionDelete, 1, 0},
    {"http_post_string", F_HttpPostString, 2, 0},
    {"http_get", F_HttpGet, 1, 0},
    {"http_get_file", F_HttpGetFile, 2, 0},
    {"http_request", F_HttpRequest, 4, 0},
    {"json_encode", F_JsonEncode, 1, 0},
    {"json_decode", F_JsonDecode, 1, 0},
    {"zip_unzip", F_ZipUnzip, BUILTIN_ANY_ARGC, 0},
    {"load_csv", F_LoadCsv, 1, 1},
};

}  // namespace

const BuiltinSpec* File_BuiltinTable(int32_t* count) {
  *count = int32_t(sizeof(kFileBuiltins) / sizeof(kFileBuiltins[0]));
  return kFileBuiltins;
}

void InitFileFunctions() {
  for (BinaryEntry& e : g_binary) {
    File_Close(e.handle);
    e = BinaryEntry{};
  }
  for (TextEntry& e : g_text) {
    delete e.handle;
    e = TextEntry{};
  }
  CloseLegacy();
  g_find = FileFindList{};
}

void FileTables_Shutdown() {
  for (BinaryEntry& e : g_binary)
    if (e.inUse) CloseBinary(e);
  for (TextEntry& e : g_text) {
    // A text file still open for writing is not written.
    delete e.handle;
    e = TextEntry{};
  }
  CloseLegacy();
  delete g_CurrentIni;
  g_CurrentIni = nullptr;
  g_find = FileFindList{};
  Async_Shutdown();
}
