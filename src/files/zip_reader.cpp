#include "files/zip_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <zlib.h>

#include "core/console.h"
#include "files/loadsave.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// Archives are read whole; bigger ones are refused.
constexpr std::streamoff kMaxArchiveSize = std::streamoff(1) << 30;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool ZipArchive::Open(const uint8_t* bytes, size_t length, std::string* error) {
  bytes_ = bytes;
  length_ = length;
  entries_.clear();
  if (!bytes || length < kEndSize) return Fail(error, "too short for an archive");
  // The end record lies in the last 22 bytes plus at most a 65535-byte comment.
  size_t end = length - kEndSize;
  const size_t lowest = length > kEndSize + 65535 ? length - kEndSize - 65535 : 0;
  for (;; --end) {
    if (U32(bytes + end) == kEndSignature && end + kEndSize + U16(bytes + end + 20) <= length) break;
    if (end == lowest) return Fail(error, "no end of central directory");
  }
  const uint8_t* e = bytes + end;
  if (U16(e + 4) != 0 || U16(e + 6) != 0 || U16(e + 8) != U16(e + 10)) return Fail(error, "a multi-disk archive");
  const uint32_t count = U16(e + 10);
  const uint32_t dirSize = U32(e + 12);
  const uint32_t dirOffset = U32(e + 16);
  if (uint64_t(dirOffset) + dirSize > end) return Fail(error, "the central directory lies outside the archive");
  size_t at = dirOffset;
  const size_t dirEnd = size_t(dirOffset) + dirSize;
  for (uint32_t n = 0; n < count; ++n) {
    if (at + kCentralSize > dirEnd) return Fail(error, "a cut central directory");
    const uint8_t* c = bytes + at;
    if (U32(c) != kCentralSignature) return Fail(error, "a damaged central directory");
    ZipEntry z;
    z.flags = U16(c + 8);
    z.method = U16(c + 10);
    z.crc = U32(c + 16);
    z.compressedSize = U32(c + 20);
    z.size = U32(c + 24);
    const size_t nameLength = U16(c + 28);
    const size_t extraLength = U16(c + 30);
    const size_t commentLength = U16(c + 32);
    z.localOffset = U32(c + 42);
    const size_t next = at + kCentralSize + nameLength + extraLength + commentLength;
    if (next > dirEnd) return Fail(error, "a cut central directory");
    z.name.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
    entries_.push_back(std::move(z));
    at = next;
  }
  return true;
}

bool ZipArchive::Read(const ZipEntry& z, std::vector<uint8_t>* out, std::string* error) const {
  out->clear();
  if (z.flags & 1) return Fail(error, "an encrypted entry");
  if (z.size > kMaxEntrySize) return Fail(error, "an entry too large to unpack");
  if (uint64_t(z.localOffset) + kLocalSize > length_) return Fail(error, "an entry outside the archive");
  const uint8_t* l = bytes_ + z.localOffset;
  if (U32(l) != kLocalSignature) return Fail(error, "a damaged entry header");
  const uint64_t start = uint64_t(z.localOffset) + kLocalSize + U16(l + 26) + U16(l + 28);
  if (start + z.compressedSize > length_) return Fail(error, "read underflow detected");
  const uint8_t* data = bytes_ + start;
  if (z.method == 0) {
    if (z.compressedSize != z.size) return Fail(error, "a stored entry of two sizes");
    out->assign(data, data + z.size);
  } else if (z.method == 8) {
    out->resize(z.size);
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return Fail(error, "the inflater could not start");
    s.next_in = const_cast<uint8_t*>(data);
    s.avail_in = z.compressedSize;
    // One byte of room beyond the stated size shows an entry that holds more.
    uint8_t spare = 0;
    s.next_out = z.size ? out->data() : &spare;
    s.avail_out = z.size ? z.size : 1;
    int r = inflate(&s, Z_FINISH);
    if (r == Z_BUF_ERROR && s.avail_out == 0 && z.size) {
      s.next_out = &spare;
      s.avail_out = 1;
      r = inflate(&s, Z_FINISH);
    }
    const uLong produced = s.total_out;
    inflateEnd(&s);
    if (r != Z_STREAM_END || produced != z.size) {
      out->clear();
      return Fail(error, "damaged compressed data");
    }
  } else {
    return Fail(error, "an unknown compression method");
  }
  if (uint32_t(crc32(0, out->data(), uInt(out->size()))) != z.crc) {
    out->clear();
    return Fail(error, "a checksum that does not match");
  }
  return true;
}

bool Zip_SafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t at = 0;
  while (at <= name.size()) {
    size_t sep = name.find_first_of("/\\", at);
    if (sep == std::string::npos) sep = name.size();
    if (name.compare(at, sep - at, "..") == 0 && sep - at == 2) return false;
    at = sep + 1;
  }
  return name.find('\0') == std::string::npos;
}

int32_t Zip_UnzipToFolder(const char* archivePath, const char* destination, std::vector<std::string>* names) {
  std::ifstream in(archivePath ? archivePath : "", std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0 && size <= kMaxArchiveSize) {
      bytes.resize(size_t(size));
      in.read(reinterpret_cast<char*>(bytes.data()), size);
      if (!in) bytes.clear();
    }
  }
  ZipArchive zip;
  std::string error;
  if (bytes.empty() || !zip.Open(bytes.data(), bytes.size(), &error)) {
    err_csol->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
    return 0;
  }
  const std::string folder = destination ? destination : "";
  std::vector<uint8_t> data;
  for (const ZipEntry& z : zip.Entries()) {
    if (names) names->push_back(folder + "/" + z.name);
    if (z.size == 0) continue;
    if (!Zip_SafeEntryName(z.name)) {
      err_csol->Output("UNZIP: entry '%s' would lie outside the folder; not unpacked\n", z.name.c_str());
      continue;
    }
    if (!zip.Read(z, &data, &error)) {
      err_csol->Output("UNZIP: %s: %s\n", z.name.c_str(), error.c_str());
      continue;
    }
    std::string name = z.name;
    for (char& c : name)
      if (c == '\\') c = '/';
    const std::string path = folder + "/" + name;
    if (!LoadSave_WriteFile(path.c_str(), data.data(), int32_t(data.size())))
      err_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
  }
  return int32_t(zip.Entries().size());
}
