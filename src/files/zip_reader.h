// ZIP archives, read through libzip from their file (or from bytes held in
// memory): whatever libzip reads (stored, deflated and bzip2 entries;
// archives with 64-bit records), plus LZMA, xz and zstd entries, whose raw
// bytes libzip hands over for liblzma and libzstd to undo, all under the
// unzip's own guards. No encrypted entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "files/mapped_path.h"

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

// Reads n bytes at an offset of an archive into the buffer; false when they
// cannot all be read.
using ZipReadAt = std::function<bool(uint64_t offset, uint8_t* into, size_t n)>;
// Takes the next piece of an entry's unpacked bytes; false, with the reason
// in *error, stops the entry there.
using ZipSink = std::function<bool(const uint8_t* bytes, size_t count, std::string* error)>;

// The most entries that any end-of-directory record among an archive's last
// bytes claims (where libzip looks for one), the 64-bit end record that a
// record's locator points at included; 0 when there is none. Read before
// libzip is asked to open the archive, which reads and cross-checks the
// whole directory first.
uint64_t Zip_ClaimedEntries(uint64_t archiveSize, const ZipReadAt& readAt);

class ZipArchive {
 public:
  // Entries read into memory (Read) bigger than this are refused (a small
  // archive can claim a huge entry); entries streamed (ReadTo) have no such
  // bound.
  static constexpr uint64_t kMaxEntrySize = uint64_t(256) << 20;
  // Archives of more entries are refused: libzip holds its whole directory
  // (some 300 bytes an entry), and a 256 MB archive of empty entries could
  // name millions, each written with its own file.
  static constexpr uint64_t kMaxEntries = uint64_t(1) << 20;
  // The memory the xz (and LZMA) decoder may take for one entry (its
  // dictionary, mostly): the strongest presets need 65 MB, and a few bytes
  // of stream header can ask for 1.5 GB, or 4 GB for LZMA.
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
  // open it (a truncated archive, a damaged directory) or it has (or its end
  // records claim) more than maxEntries entries. Two entries of one name
  // are both listed.
  bool Open(const uint8_t* bytes, size_t length, std::string* error, uint64_t maxEntries = kMaxEntries);
  // The same for the archive at an already mapped path, read from its file
  // as needed (a plain file; no link followed inside the save area); no
  // reason is given when the file cannot be opened at all.
  bool Open(const LoadSave_MappedPath& path, std::string* error, uint64_t maxEntries = kMaxEntries);
  void Close();
  const std::vector<ZipEntry>& Entries() const { return entries_; }
  // The size of the archive open, in bytes.
  uint64_t Size() const { return size_; }
  // Whether an entry's bytes could be read at all: false, with the reason,
  // when it is encrypted or compressed by a method neither libzip nor this
  // reader can undo.
  bool Readable(const ZipEntry& entry, std::string* error) const;
  // The entry's bytes, piece by piece into the sink, read no further than
  // its stated size and checked against its CRC-32 (by libzip, or here for
  // LZMA, xz and zstd); refused when it is not Readable, damaged, longer or
  // shorter than it states, or when its decoder would need more memory than
  // the limits above. On failure the sink may have had part of the bytes.
  bool ReadTo(const ZipEntry& entry, const ZipSink& sink, std::string* error) const;
  // The entry's bytes held in memory, as ReadTo gives them; refused as well
  // when its stated size is above the entry limit or the budget. Nothing is
  // left in out on failure.
  bool Read(const ZipEntry& entry, std::vector<uint8_t>* out, std::string* error,
            uint64_t budget = kMaxEntrySize) const;

 private:
  bool OpenSource(struct zip_source* source, uint64_t size, const ZipReadAt& readAt, std::string* error,
                  uint64_t maxEntries);
  // Whether every entry's local header stands where the directory libzip
  // read says, with the same name and method, its data ending before the
  // directory and no two entries sharing bytes: false, with the reason,
  // for a damaged directory.
  bool LocalHeadersAgree(const ZipReadAt& readAt, std::string* why) const;

  ::zip* archive_ = nullptr;
  std::vector<ZipEntry> entries_;
  uint64_t size_ = 0;
};

// True when an entry name stays inside the folder it is unpacked to: not
// absolute, no ".." part, no drive letter.
bool Zip_SafeEntryName(const std::string& name);

// The most folders an entry's name may pass through (its own name not
// counted): each level costs a folder to make and open, so a name 10,000
// levels deep would cost an archive's every entry that many.
constexpr size_t kMaxUnzipDepth = 128;
// The bytes one unzip writes at most unless its caller gives another budget:
// every byte unpacked counts, kept or not. An archive a 2D game unpacks
// (levels, a content pack, a mod) holds tens of MB, where a small archive
// can unpack to any size (a 78 KB xz archive of concatenated streams to
// 512 MB of zeros, zstd past 30,000:1): a game that unpacks more passes its
// own budget.
constexpr uint64_t kDefaultUnzipBudget = uint64_t(256) << 20;
// The free bytes an unzip leaves on the file system it writes to: an entry
// is written only when the reserve stays free after it, and the free space
// is weighed again every kUnzipFreeRecheckBytes written (or every
// kUnzipFreeRecheckEntries files), since other writers share the disk.
constexpr uint64_t kUnzipFreeReserve = uint64_t(64) << 20;
constexpr uint64_t kUnzipFreeRecheckBytes = uint64_t(16) << 20;
constexpr uint64_t kUnzipFreeRecheckEntries = 1024;
// What each folder an entry passes through (it may be new) and each file
// costs the free space beyond the bytes written: a block of the file
// system.
constexpr uint64_t kUnzipEntryBlock = 4096;
// Entries left out once the budget or the free space has stopped an unzip
// each get a console line up to this many, then one line counts the rest.
constexpr uint64_t kMaxUnzipRefusalLines = 64;
// No budget: only the free space's reserve bounds the unzip.
constexpr uint64_t kNoUnzipBudget = ~uint64_t(0);

// Unpacks the archive at an already mapped path into the destination (a
// mapped folder) under the save area's rules, every entry written (or
// refused) before it returns, each streamed to its file (which is whole or
// absent): files, empty ones too, and folders, a later entry of a name
// replacing an earlier one. An entry is refused (with a console line) when
// its name would climb out of the folder, it is a link, it is damaged or
// longer or shorter than it states; the unpacking stops at the first entry
// that states more bytes than the budget has left or than the file system
// can take and keep its reserve free (it and every entry after it are named
// on the console, up to the line limit above). The number of entries unpacked,
// 0 when the archive cannot be opened. names (when given) receives
// "folder/entry" for every entry, unpacked or not.
int32_t Zip_UnzipToFolder(const LoadSave_MappedPath& archivePath, const LoadSave_MappedPath& destination,
                          std::vector<std::string>* names = nullptr, uint64_t budget = kDefaultUnzipBudget);
