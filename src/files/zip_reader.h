// ZIP archives: the central directory and the entries stored plainly or
// deflated. Enough for unpacking what a game ships or downloads; no
// encryption, no multi-disk archives and no 64-bit extensions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  uint32_t localOffset = 0;
};

class ZipArchive {
 public:
  // Entries bigger than this are refused (a small archive can claim a huge
  // entry).
  static constexpr uint32_t kMaxEntrySize = 256u << 20;

  // Reads the directory of an archive held in memory (kept by pointer: the
  // bytes must outlive the archive). False with a reason when it is no
  // archive this reader takes.
  bool Open(const uint8_t* bytes, size_t length, std::string* error);
  const std::vector<ZipEntry>& Entries() const { return entries_; }
  // The entry's bytes, checked against its size and checksum; refused when
  // its size is above budget.
  bool Read(const ZipEntry& entry, std::vector<uint8_t>* out, std::string* error,
            uint64_t budget = kMaxEntrySize) const;

 private:
  const uint8_t* bytes_ = nullptr;
  size_t length_ = 0;
  std::vector<ZipEntry> entries_;
};

// True when an entry name stays inside the folder it is unpacked to: not
// absolute, no ".." part, no drive letter.
bool Zip_SafeEntryName(const std::string& name);

// The bytes all entries of one archive may unpack to; entries past it are
// not written. Archives themselves are read whole and hold at most 256 MB.
constexpr uint64_t kMaxUnzipBytes = uint64_t(512) << 20;

// Unpacks the archive at an already mapped path into the destination (a
// mapped folder) through the save-area writer; the number of entries in the
// archive, 0 when it cannot be opened.
// names (when given) receives "folder/entry" for every entry, written or not.
int32_t Zip_UnzipToFolder(const char* archivePath, const char* destination,
                          std::vector<std::string>* names = nullptr, uint64_t budget = kMaxUnzipBytes);
// The same with the unpacking on a thread of its own: reads the directory,
// waits for the unpacking at most waitMs (so a small archive is whole on
// return) and leaves the rest to finish in the background.
int32_t Zip_StartUnzip(const char* archivePath, const char* destination, int32_t waitMs);
// Archives still unpacking in the background.
int32_t Zip_UnzipsRunning();
// Waits for every background unpacking (stopping each at its next entry
// when stop is set).
void Zip_FinishUnzips(bool stop);
