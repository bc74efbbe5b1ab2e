// ZIP archives, read through libzip from bytes held in memory: whatever
// libzip reads (stored, deflated, bzip2 and xz entries; archives with 64-bit
// records), under the unzip's own guards. No encrypted entries.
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
  // The entry's bytes, read no further than its stated size and checked by
  // libzip against its checksum; refused when its size is above the entry
  // limit or the budget, when it is encrypted or compressed by a method
  // libzip cannot undo. Nothing is left in out on failure.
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
