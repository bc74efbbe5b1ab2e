/*
 * Gives scripts buffered file handles. File_Open loads the whole file through the save-area reader
 * into a FileHandle's byte vector. Every later read, write, seek and end test works only on that
 * vector and its position. File_Close is the one point where a writable handle's bytes reach the
 * disk, and it also frees the handle, so each handle is closed once and not used after.
 */
#include "files/file_handle.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "files/loadsave.h"

namespace {

// Bigger files do not fit the engine's 32-bit positions.
constexpr int64_t kMaxFileSize = 0x7FFFFFFF;

// The file at the mapped path, opened once as a plain file (no link
// followed inside the save area), so that what was checked is what is read.
bool ReadWhole(const LoadSave_MappedPath& path, std::vector<uint8_t>* out) {
  // The block is copied into the vector and freed at once, so the handle owns its own copy; a
  // failed read leaves out untouched.
  int32_t size = 0;
  char* block = LoadSave_ReadPath(path, &size);
  if (!block) return false;
  out->assign(block, block + size);
  LoadSave_FreeBlock(block);
  return true;
}

}  // namespace

FileHandle* File_Open(const LoadSave_MappedPath& name, const char* mode) {
  if (name.empty() || !mode) return nullptr;
  // Each mode letter counts wherever it stands, so "rt", "tr" and "r+t" all set text; "a" implies
  // both reading and writing.
  const bool text = std::strchr(mode, 't') != nullptr;
  const bool append = std::strchr(mode, 'a') != nullptr;
  const bool reading = append || std::strchr(mode, 'r') != nullptr;
  const bool writing = append || std::strchr(mode, 'w') || std::strchr(mode, '+');
  auto* h = new FileHandle();
  h->isText = text;
  bool loaded = false;
  if (reading) {
    // For "r+" or "a" a missing file is no error: the handle starts empty and the file is made at
    // close.
    loaded = ReadWhole(name, &h->bytes);
    // Only a text handle skips the three-byte mark, and the bytes stay in the vector, so a seek to
    // 0 sees them again.
    if (loaded && text && h->bytes.size() >= 3 && h->bytes[0] == 0xEF && h->bytes[1] == 0xBB && h->bytes[2] == 0xBF)
      h->position = 3;
    if (!loaded && !writing) {
      delete h;
      return nullptr;
    }
  }
  if (writing) {
    // Append moves the position to the end, overriding the mark skip. "w" alone never reads, so
    // the old contents are replaced whole at close.
    if (loaded && append) h->position = int64_t(h->bytes.size());
    h->fileName = name;
    h->writable = true;
  }
  return h;
}

FileHandle* File_OpenFromBytes(const void* bytes, size_t length) {
  auto* h = new FileHandle();
  h->isText = true;
  const auto* b = static_cast<const uint8_t*>(bytes);
  // A null pointer gives an empty handle; it is not writable, so File_Close only frees it.
  if (b) h->bytes.assign(b, b + length);
  return h;
}

void File_Close(FileHandle* h) {
  if (!h) return;
  if (h->writable && !h->fileName.empty())
    LoadSave_WritePath(h->fileName, h->bytes.data(), int32_t(h->bytes.size()));
  delete h;
}

int64_t File_Tell(const FileHandle* h) { return h->position; }

int64_t File_Seek(FileHandle* h, int64_t offset, int32_t whence) {
  int64_t p;
  switch (whence) {
    case 0: p = offset; break;
    case 1: p = h->position + offset; break;
    // Whence 2 counts back from the end: offset 3 on a 10-byte file gives 7, and a negative offset
    // lands past the end.
    case 2: p = int64_t(h->bytes.size()) - offset; break;
    default: return h->position;
  }
  // A position past the end is kept and only clamped to 0..kMaxFileSize; reads there see the end
  // and a write fills the gap.
  h->position = p < 0 ? 0 : p > kMaxFileSize ? kMaxFileSize : p;
  return h->position;
}

bool File_Eof(const FileHandle* h) { return h->position >= int64_t(h->bytes.size()); }

bool File_Eoln(const FileHandle* h) {
  if (File_Eof(h)) return true;
  // Looks without moving, so the caller still reads the CR or LF itself.
  const uint8_t c = h->bytes[size_t(h->position)];
  return c == '\r' || c == '\n';
}

int32_t File_ReadChar(FileHandle* h) {
  const bool end = File_Eof(h);
  const int32_t c = end ? -1 : h->bytes[size_t(h->position)];
  // Even at the end the position grows, so repeated reads keep giving -1 while moving further past
  // the end.
  if (h->position < kMaxFileSize) h->position++;
  return c;
}

int32_t File_ReadReal(FileHandle* h, double* out) {
  *out = 0.0;
  const int64_t size = int64_t(h->bytes.size());
  int64_t p = h->position;
  while (p < size && std::isspace(h->bytes[size_t(p)])) ++p;
  // When only white space is left, the position moves past it and 0 is returned with *out 0; a
  // position already past the end stays.
  if (p >= size) {
    h->position = p > h->position ? p : h->position;
    return 0;
  }
  // The longest prefix the C conversion accepts, copied so it cannot run
  // past the end of the data.
  const int64_t limit = size - p < 512 ? size - p : 512;
  std::string text(reinterpret_cast<const char*>(h->bytes.data() + p), size_t(limit));
  // Only decimal forms: hexadecimal, inf and nan are not numbers of a file.
  size_t n = 0;
  if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
  size_t digits = 0;
  while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n, ++digits;
  if (n < text.size() && text[n] == '.') {
    ++n;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n, ++digits;
  }
  // A sign or a lone '.' with no digit is no number: the white space is consumed, the sign is not,
  // and 0 is returned.
  if (digits == 0) {
    h->position = p;
    return 0;
  }
  // An exponent counts only with a digit, so in "1e" the number is "1" and the 'e' is left for the
  // next read.
  if (n < text.size() && (text[n] == 'e' || text[n] == 'E')) {
    size_t e = n + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
      while (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) ++e;
      n = e;
    }
  }
  // Trace "  -12.5e3;": two spaces are skipped, n is 5 after "-12.5" and 7 after the exponent, and
  // strtod gives -12500. The position moves 9 bytes and 7 is returned.
  text.resize(n);
  *out = std::strtod(text.c_str(), nullptr);
  h->position = p + int64_t(n);
  return int32_t(n);
}

size_t File_Read(void* dest, size_t size, size_t count, FileHandle* h) {
  const uint64_t want = uint64_t(size) * count;
  const int64_t have = int64_t(h->bytes.size()) - h->position;
  // The result counts bytes, not items of size; nothing is read at or past the end.
  if (!dest || want == 0 || have <= 0) return 0;
  const size_t n = size_t(want < uint64_t(have) ? want : uint64_t(have));
  std::memcpy(dest, h->bytes.data() + h->position, n);
  h->position += int64_t(n);
  return n;
}

size_t File_Write(const void* src, size_t size, size_t count, FileHandle* h) {
  const uint64_t n = uint64_t(size) * count;
  // A write that would end past kMaxFileSize is refused whole, with nothing partial written.
  if (!src || n == 0 || h->position + int64_t(n) > kMaxFileSize) return 0;
  // With 10 bytes held and the position at 20, writing 4 bytes makes the vector 24 long, and bytes
  // 10..19 are zero.
  const size_t end = size_t(h->position) + size_t(n);
  // A gap left by a seek past the end reads as zero bytes.
  if (end > h->bytes.size()) h->bytes.resize(end, 0);
  std::memcpy(h->bytes.data() + h->position, src, size_t(n));
  h->position = int64_t(end);
  return size_t(n);
}

size_t File_WriteText(FileHandle* h, const char* text) {
  if (!text) return 0;
  std::string out;
  char previous = 0;
  for (const char* p = text; *p; ++p) {
    // Only a bare LF gains a CR: "a\nb" becomes "a\r\nb", while "a\r\nb" is left as it is.
    if (*p == '\n' && previous != '\r') out += '\r';
    out += *p;
    previous = *p;
  }
  // The count returned is of the expanded bytes, so it can exceed strlen(text).
  return File_Write(out.data(), 1, out.size(), h);
}
