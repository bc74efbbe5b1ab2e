// ZIP archives, read through libzip from bytes held in memory: whatever
// libzip reads (stored, deflated and bzip2 entries; archives with 64-bit
// records), plus xz and zstd entries, whose raw bytes libzip hands over for
// liblzma and libzstd to undo, all under the unzip's own guards. No
// encrypted entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;         // as the archive has it (it may climb or be absolute)
  uint64_t index = 0;       // its place in the archive
  uint64_t size = 0;        // the size the directory states
  uint64_t compressedSize = 0;
  int32_t method = 0;       // the directory's compression method number
  uint32_t crc = 0;         // the directory's CRC-32 of the unpacked bytes
  bool encrypted = false;
  bool link = false;        // a symbolic link, by the Unix mode the entry carries
};

struct zip;  // libzip's archive

class ZipArchive {
 public:
  // Entries bigger than this are refused (a small archive can claim a huge
  // entry).
  static constexpr uint64_t kMaxEntrySize = uint64_t(256) << 20;
  // Archives of more entries are refused: libzip holds its whole directory
  // (some 300 bytes an entry), and a 256 MB archive of empty entries could
  // name millions, each written with its own file.
  static constexpr uint64_t kMaxEntries = uint64_t(1) << 20;
  // The memory the xz decoder may take for one entry (its dictionary,
  // mostly): the strongest presets need 65 MB, and a few bytes of stream
  // header can ask for 1.5 GB.
  static constexpr uint64_t kMaxXzMemory = uint64_t(128) << 20;
  // The largest zstd window accepted (2^27 bytes, as the strongest levels
  // use); a frame asking for more is refused rather than given the memory.
  static constexpr int kMaxZstdWindowLog = 27;

  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Reads the directory of an archive held in memory (kept by pointer: the
  // bytes must outlive the archive). False with a reason when libzip cannot
  // open it (a truncated archive, a damaged directory) or it has more than
  // maxEntries entries.
  bool Open(const uint8_t* bytes, size_t length, std::string* error, uint64_t maxEntries = kMaxEntries);
  void Close();
  const std::vector<ZipEntry>& Entries() const { return entries_; }
  // The entry's bytes, read no further than its stated size and checked
  // against its CRC-32 (by libzip, or here for xz and zstd); refused when its
  // size is above the entry limit or the budget, when it is encrypted or
  // compressed by a method neither libzip nor this reader can undo, or when
  // its decoder would need more memory than the limits above. Nothing is left
  // in out on failure.
  bool Read(const ZipEntry& entry, std::vector<uint8_t>* out, std::string* error,
            uint64_t budget = kMaxEntrySize) const;

 private:
  ::zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
};

// True when an entry name stays inside the folder it is unpacked to: not
// absolute, no ".." part, no drive letter.
bool Zip_SafeEntryName(const std::string& name);

// The bytes all entries of one archive may unpack to; entries past it are
// not written. Archives themselves are read whole and hold at most 256 MB.
constexpr uint64_t kMaxUnzipBytes = uint64_t(512) << 20;
constexpr int32_t kMaxArchiveBytes = int32_t(256) << 20;

// Unpacks the archive at an already mapped path into the destination (a
// mapped folder) through the save-area writer, every entry written (or
// refused) before it returns; the number of entries in the archive, 0 when
// it cannot be opened. names (when given) receives "folder/entry" for every
// entry, written or not.
int32_t Zip_UnzipToFolder(const char* archivePath, const char* destination,
                          std::vector<std::string>* names = nullptr, uint64_t budget = kMaxUnzipBytes);
