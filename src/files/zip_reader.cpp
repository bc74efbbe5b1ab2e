#include "files/zip_reader.h"

#include <lzma.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/console.h"
#include "files/loadsave.h"
#include "os/files.h"

namespace {

// The smallest archive: an end-of-directory record alone. libzip would take
// an empty file for a new, empty archive.
constexpr size_t kEndRecordSize = 22;
// The locator of a 64-bit end record, just before the end record, and the
// 64-bit end record itself.
constexpr size_t kLocatorSize = 20;
constexpr size_t kEnd64Size = 56;
// How far from its end libzip looks for an end record: the longest comment
// after one, the record and a locator before it.
constexpr uint64_t kEndWindow = 65535 + kEndRecordSize + kLocatorSize;
// The Unix file type bits an entry made on Unix carries in the high half of
// its external attributes, and the type of a symbolic link.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;

// The method numbers of LZMA, xz and zstd entries (libzip names the first
// two).
constexpr int32_t kMethodLzma = 14;
constexpr int32_t kMethodXz = 95;
constexpr int32_t kMethodZstd = 93;
// An LZMA entry's header: the encoder's version (2 bytes), the size of the
// properties (2 bytes, always 5), then the properties.
constexpr size_t kLzmaHeader = 4 + 5;
// The pieces the entries are read and unpacked in.
constexpr size_t kPiece = 65536;

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

uint64_t Le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The methods undone here over the raw bytes, whether or not this build of
// libzip knows them, so that their memory limits and answers are the same on
// every system; libzip then hands the bytes over and checks nothing.
bool UndoneHere(int32_t method) { return method == kMethodLzma || method == kMethodXz || method == kMethodZstd; }

// Where an entry's unpacked bytes go: taken only up to the stated size (the
// size claimed in the directory is never trusted to make room; one byte
// more than it shows an entry that unpacks longer than it says), with the
// CRC-32 of what was taken, and handed to the sink.
class Unpacked {
 public:
  Unpacked(const ZipSink& sink, uint64_t size, std::string* error) : sink_(sink), size_(size), error_(error) {}
  // At least 1: the room left for the stated size plus the one byte that
  // shows an overrun.
  size_t Room() const { return size_ - taken_ >= kPiece ? kPiece : size_t(size_ - taken_) + 1; }
  bool Take(const uint8_t* bytes, size_t count) {
    if (count > size_ - taken_) return Fail(error_, "an entry that inflates past its declared size");
    if (count == 0) return true;
    crc_ = crc32(crc_, bytes, uInt(count));
    taken_ += count;
    return sink_(bytes, count, error_);
  }
  uint64_t Taken() const { return taken_; }
  uint32_t Crc() const { return uint32_t(crc_); }

 private:
  const ZipSink& sink_;
  uint64_t size_;
  std::string* error_;
  uint64_t taken_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
};

// Reads the next piece of an entry's raw bytes, at most room of them; false
// (with the reason) when libzip cannot, *got 0 at the end.
bool ReadRaw(zip_file_t* file, uint8_t* piece, size_t room, size_t* got, std::string* error) {
  const zip_int64_t n = zip_fread(file, piece, room);
  if (n < 0) return Fail(error, std::string("damaged compressed data (") + zip_file_strerror(file) + ")");
  *got = size_t(n);
  return true;
}

// Runs a started liblzma decoder (xz or raw LZMA, named by kind) over the
// rest of an entry, the input buffer holding what was read before: to the
// end of its stream, with nothing after it.
bool RunLzmaDecoder(lzma_stream* s, zip_file_t* file, std::vector<uint8_t>* in, Unpacked* sink, std::string* error,
                    const std::string& kind) {
  std::vector<uint8_t> piece(kPiece);
  bool end = false;
  for (;;) {
    if (s->avail_in == 0 && !end) {
      size_t got = 0;
      if (!ReadRaw(file, in->data(), in->size(), &got, error)) return false;
      end = got == 0;
      s->next_in = in->data();
      s->avail_in = got;
    }
    const size_t room = sink->Room();
    s->next_out = piece.data();
    s->avail_out = room;
    const lzma_ret r = lzma_code(s, end ? LZMA_FINISH : LZMA_RUN);
    if (!sink->Take(piece.data(), room - s->avail_out)) return false;
    if (r == LZMA_STREAM_END) {
      // A raw stream can end before its input does.
      size_t got = 0;
      if (s->avail_in == 0 && !end && !ReadRaw(file, in->data(), in->size(), &got, error)) return false;
      if (s->avail_in != 0 || got != 0) return Fail(error, "damaged compressed data (bytes after the " + kind + " stream)");
      return true;
    }
    if (r == LZMA_OK) continue;
    if (r == LZMA_MEMLIMIT_ERROR)
      return Fail(error, "an " + kind + " entry that needs more than " +
                             std::to_string(ZipArchive::kMaxXzMemory >> 20) + " MB to unpack");
    if (r == LZMA_MEM_ERROR) return Fail(error, "out of memory unpacking an " + kind + " entry");
    // A buffer error is neither input nor output moving twice running; with
    // room and input given to every call, only a stream cut short ends like
    // this.
    const std::string why = r == LZMA_FORMAT_ERROR    ? "not an " + kind + " stream"
                            : r == LZMA_OPTIONS_ERROR ? kind + " options this decoder does not know"
                            : r == LZMA_BUF_ERROR     ? kind + " stream cut short"
                                                      : kind + " data error";
    return Fail(error, "damaged compressed data (" + why + ")");
  }
}

// Undoes an xz entry: one or more whole xz streams, nothing after them.
bool UndoXz(zip_file_t* file, Unpacked* sink, std::string* error) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&s, ZipArchive::kMaxXzMemory, LZMA_CONCATENATED) != LZMA_OK)
    return Fail(error, "the xz decoder could not start");
  std::vector<uint8_t> in(kPiece);
  const bool ok = RunLzmaDecoder(&s, file, &in, sink, error, "xz");
  lzma_end(&s);
  return ok;
}

// Undoes an LZMA entry: its header, then one raw LZMA stream of the stated
// size, with or without an end marker after it (bit 1 of the entry's flags
// says which; both are taken), nothing after that.
bool UndoLzma(zip_file_t* file, uint64_t size, Unpacked* sink, std::string* error) {
  std::vector<uint8_t> in(kPiece);
  size_t have = 0;
  while (have < kLzmaHeader) {
    size_t got = 0;
    if (!ReadRaw(file, in.data() + have, in.size() - have, &got, error)) return false;
    if (got == 0) return Fail(error, "damaged compressed data (LZMA header cut short)");
    have += got;
  }
  // One byte of (pb * 5 + lp) * 9 + lc, then the dictionary's size.
  uint32_t packed = in[4];
  if (Le(&in[2], 2) != 5 || packed >= 9 * 5 * 5) return Fail(error, "damaged compressed data (not an LZMA header)");
  lzma_options_lzma options{};
  options.lc = packed % 9;
  packed /= 9;
  options.lp = packed % 5;
  options.pb = packed / 5;
  options.dict_size = uint32_t(Le(&in[5], 4));
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options.ext_size_low = uint32_t(size);
  options.ext_size_high = uint32_t(size >> 32);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The raw decoder takes no memory limit: the dictionary (up to 4 GB, as
  // five bytes may ask) is weighed before it starts.
  const uint64_t memory = lzma_raw_decoder_memusage(filters);
  if (memory == UINT64_MAX) return Fail(error, "damaged compressed data (LZMA options this decoder does not know)");
  if (memory > ZipArchive::kMaxXzMemory)
    return Fail(error, "an LZMA entry that needs more than " + std::to_string(ZipArchive::kMaxXzMemory >> 20) +
                           " MB to unpack");
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) {
    lzma_end(&s);
    return Fail(error, "damaged compressed data (LZMA options this decoder does not know)");
  }
  s.next_in = in.data() + kLzmaHeader;
  s.avail_in = have - kLzmaHeader;
  const bool ok = RunLzmaDecoder(&s, file, &in, sink, error, "LZMA");
  lzma_end(&s);
  return ok;
}

// Undoes a zstd entry: one or more whole frames, nothing after them.
bool UndoZstd(zip_file_t* file, Unpacked* sink, std::string* error) {
  ZSTD_DCtx* d = ZSTD_createDCtx();
  if (!d || ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, ZipArchive::kMaxZstdWindowLog))) {
    ZSTD_freeDCtx(d);
    return Fail(error, "the zstd decoder could not start");
  }
  std::vector<uint8_t> in(kPiece), piece(kPiece);
  ZSTD_inBuffer input{in.data(), 0, 0};
  bool end = false, ok = true;
  size_t last = 1;  // the decoder's last answer: 0 when a frame has just been finished and flushed
  for (;;) {
    if (input.pos == input.size && !end) {
      size_t got = 0;
      if (!(ok = ReadRaw(file, in.data(), in.size(), &got, error))) break;
      end = got == 0;
      input = {in.data(), got, 0};
    }
    if (end && input.pos == input.size && last == 0) break;
    ZSTD_outBuffer output{piece.data(), sink->Room(), 0};
    last = ZSTD_decompressStream(d, &output, &input);
    if (ZSTD_isError(last)) {
      ok = ZSTD_getErrorCode(last) == ZSTD_error_frameParameter_windowTooLarge
               ? Fail(error, "a zstd entry that needs more than " +
                                 std::to_string((size_t(1) << ZipArchive::kMaxZstdWindowLog) >> 20) + " MB to unpack")
               : Fail(error, std::string("damaged compressed data (") + ZSTD_getErrorName(last) + ")");
      break;
    }
    if (!(ok = sink->Take(piece.data(), output.pos))) break;
    // All input used, a frame unfinished, and room the decoder did not fill:
    // it waits for bytes that will not come.
    if (end && input.pos == input.size && last != 0 && output.pos < output.size) {
      ok = Fail(error, "damaged compressed data (zstd frame cut short)");
      break;
    }
  }
  ZSTD_freeDCtx(d);
  return ok;
}

}  // namespace

namespace {

// What an end-of-directory record says, or the 64-bit end record its
// locator points at: the entries on this disk and in all, and where the
// directory starts.
struct EndClaim {
  uint64_t entriesHere, entries, offset;
};

// The claims of every end record signature among an archive's last bytes
// (where libzip looks for one; a comment or a stored entry may hold more
// than one): each record's own, then its 64-bit record's when it has one.
std::vector<EndClaim> EndClaims(uint64_t archiveSize, const ZipReadAt& readAt) {
  std::vector<EndClaim> claims;
  if (archiveSize < kEndRecordSize) return claims;
  const uint64_t start = archiveSize - std::min(archiveSize, kEndWindow);
  std::vector<uint8_t> tail(size_t(archiveSize - start));
  if (!readAt(start, tail.data(), tail.size())) return claims;
  for (size_t at = 0; at + kEndRecordSize <= tail.size(); ++at) {
    const uint8_t* record = &tail[at];
    if (std::memcmp(record, "PK\5\6", 4) != 0) continue;
    claims.push_back({Le(record + 8, 2), Le(record + 10, 2), Le(record + 16, 4)});
    const uint64_t where = start + at;
    if (where < kLocatorSize) continue;
    uint8_t locator[kLocatorSize];
    if (at >= kLocatorSize) std::memcpy(locator, record - kLocatorSize, kLocatorSize);
    else if (!readAt(where - kLocatorSize, locator, kLocatorSize)) continue;
    if (std::memcmp(locator, "PK\6\7", 4) != 0) continue;
    const uint64_t offset = Le(locator + 8, 8);
    uint8_t end64[kEnd64Size];
    if (offset > archiveSize || archiveSize - offset < kEnd64Size || !readAt(offset, end64, kEnd64Size) ||
        std::memcmp(end64, "PK\6\6", 4) != 0)
      continue;
    claims.push_back({Le(end64 + 24, 8), Le(end64 + 32, 8), Le(end64 + 48, 8)});
  }
  return claims;
}

// An archive's bytes read through a window of them, so that the records of
// a directory are read in large pieces rather than one by one.
class Window {
 public:
  static constexpr size_t kSize = size_t(256) << 10;  // room for the largest directory record
  Window(const ZipReadAt& readAt, uint64_t end) : readAt_(readAt), end_(end) {}
  // The n bytes at the offset (n at most kSize); null when they pass the
  // end or cannot be read.
  const uint8_t* At(uint64_t offset, size_t n) {
    if (offset > end_ || end_ - offset < n) return nullptr;
    if (offset < start_ || offset - start_ > held_ || held_ - (offset - start_) < n) {
      held_ = 0;
      bytes_.resize(size_t(std::min<uint64_t>(kSize, end_ - offset)));
      if (!readAt_(offset, bytes_.data(), bytes_.size())) return nullptr;
      start_ = offset;
      held_ = bytes_.size();
    }
    return bytes_.data() + (offset - start_);
  }

 private:
  const ZipReadAt& readAt_;
  uint64_t end_, start_ = 0;
  size_t held_ = 0;
  std::vector<uint8_t> bytes_;
};

// A directory record's fields that the local header is held to.
struct Listed {
  uint64_t compressedSize = 0, offset = 0;
  uint32_t method = 0, crc = 0;
  bool utf8Name = false;  // an extra field gives the name again, in UTF-8 (which libzip takes)
};

// The directory record at *at (moved past it), and its entry's name; false
// when there is none.
bool ReadListed(Window* window, uint64_t* at, Listed* out, std::string* name) {
  const uint8_t* record = window->At(*at, 46);
  if (!record || std::memcmp(record, "PK\1\2", 4) != 0) return false;
  const size_t nameLength = size_t(Le(record + 28, 2)), extraLength = size_t(Le(record + 30, 2));
  const uint64_t commentLength = Le(record + 32, 2);
  uint64_t compressed = Le(record + 20, 4), unpacked = Le(record + 24, 4), offset = Le(record + 42, 4);
  out->method = uint32_t(Le(record + 10, 2));
  out->crc = uint32_t(Le(record + 16, 4));
  out->utf8Name = false;
  record = window->At(*at, 46 + nameLength + extraLength);
  if (!record) return false;
  name->assign(reinterpret_cast<const char*>(record + 46), nameLength);
  // The 64-bit values, in their order, of the fields whose 32-bit value is
  // all ones.
  for (const uint8_t *extra = record + 46 + nameLength, *end = extra + extraLength; end - extra >= 4;) {
    const uint64_t id = Le(extra, 2), length = Le(extra + 2, 2);
    const uint8_t* field = extra + 4;
    if (length > uint64_t(end - field)) break;
    extra = field + length;
    out->utf8Name |= id == 0x7075;
    if (id != 1) continue;
    for (uint64_t* value : {&unpacked, &compressed, &offset}) {
      if (*value != 0xFFFFFFFFu) continue;
      if (field + 8 > extra) return false;
      *value = Le(field, 8);
      field += 8;
    }
  }
  out->compressedSize = compressed;
  out->offset = offset;
  *at += 46 + nameLength + extraLength + commentLength;
  return true;
}

// An archive's file as libzip reads it: every read at its offset from one
// descriptor (no seek of it, no look at the file for each entry), through
// a window of the file that grows while the reads go forward, so that an
// archive of many small entries costs one read for many of them. A read
// elsewhere starts small again: an archive laid out against its directory's
// order costs a small read per entry, not a large one.
class FileSource {
 public:
  static constexpr size_t kFirstRead = size_t(4) << 10;
  static constexpr size_t kLargestRead = size_t(256) << 10;
  // Takes the stream over (and closes it).
  FileSource(FILE* file, uint64_t size) : file_(file), fd_(fileno(file)), size_(size) { zip_error_init(&error_); }
  ~FileSource() {
    std::fclose(file_);
    zip_error_fini(&error_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // The n bytes at the offset; false when they cannot all be read.
  bool ReadAt(uint64_t offset, uint8_t* into, size_t n) {
    if (offset > size_ || size_ - offset < n) return false;
    return Read(offset, into, n) == n;
  }

  // libzip's calls to a source of its own making.
  static zip_int64_t Call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<FileSource*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        self->at_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        const uint64_t n = std::min<uint64_t>(length, self->size_ - std::min(self->at_, self->size_));
        const size_t got = self->Read(self->at_, static_cast<uint8_t*>(data), size_t(n));
        self->at_ += got;
        return zip_int64_t(got);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) break;
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = self->size_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error_, data, length);
      case ZIP_SOURCE_FREE:
        delete self;
        return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t at = zip_source_seek_compute_offset(self->at_, self->size_, data, length, &self->error_);
        if (at < 0) return -1;
        self->at_ = uint64_t(at);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return zip_int64_t(self->at_);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        break;
    }
    zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
    return -1;
  }

 private:
  // Up to n bytes at the offset (fewer where the file ends early: another
  // writer may have cut it short since it was measured).
  size_t Read(uint64_t offset, uint8_t* into, size_t n) {
    size_t done = 0;
    while (done < n) {
      const uint64_t at = offset + done;
      if (at >= start_ && at - start_ < held_) {
        const size_t c = std::min(n - done, size_t(held_ - (at - start_)));
        std::memcpy(into + done, window_.data() + (at - start_), c);
        done += c;
        continue;
      }
      const uint64_t end = start_ + held_;
      next_ = at >= end && at - end <= next_ ? std::min(next_ * 2, kLargestRead) : kFirstRead;
      if (n - done >= next_) {
        const size_t got = os::ReadAt(fd_, into + done, n - done, int64_t(at));
        done += got;
        if (got == 0) break;
        continue;
      }
      window_.resize(size_t(std::min<uint64_t>(next_, size_ - std::min(at, size_))));
      held_ = window_.empty() ? 0 : os::ReadAt(fd_, window_.data(), window_.size(), int64_t(at));
      start_ = at;
      if (held_ == 0) break;
    }
    return done;
  }

  FILE* file_;
  int fd_;
  uint64_t size_, at_ = 0;
  std::vector<uint8_t> window_;
  uint64_t start_ = 0;
  size_t held_ = 0, next_ = kFirstRead;
  zip_error_t error_;
};

}  // namespace

uint64_t Zip_ClaimedEntries(uint64_t archiveSize, const ZipReadAt& readAt) {
  uint64_t most = 0;
  for (const EndClaim& c : EndClaims(archiveSize, readAt)) most = std::max({most, c.entriesHere, c.entries});
  return most;
}

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
  entries_.clear();
  size_ = 0;
}

bool ZipArchive::Open(const uint8_t* bytes, size_t length, std::string* error, uint64_t maxEntries) {
  Close();
  if (!bytes || length < kEndRecordSize) return Fail(error, "too short for an archive");
  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* source = zip_source_buffer_create(bytes, length, 0, &failure);
  if (!source) {
    const std::string why = zip_error_strerror(&failure);
    zip_error_fini(&failure);
    return Fail(error, why);
  }
  zip_error_fini(&failure);
  const ZipReadAt readAt = [bytes, length](uint64_t offset, uint8_t* into, size_t n) {
    if (offset > length || length - offset < n) return false;
    std::memcpy(into, bytes + offset, n);
    return true;
  };
  return OpenSource(source, length, readAt, error, maxEntries);
}

bool ZipArchive::Open(const LoadSave_MappedPath& path, std::string* error, uint64_t maxEntries) {
  Close();
  if (error) error->clear();
  FILE* file = LoadSave_OpenForReading(path);
  if (!file) return false;
  const int fd = fileno(file);
  const int64_t size = os::FileSize(fd);
  if (size < int64_t(kEndRecordSize)) {
    std::fclose(file);
    return Fail(error, "too short for an archive");
  }
  auto* reader = new FileSource(file, uint64_t(size));
  zip_error_t failure;
  zip_error_init(&failure);
  // The source takes the reader over (and frees it).
  zip_source_t* source = zip_source_function_create(FileSource::Call, reader, &failure);
  if (!source) {
    delete reader;
    const std::string why = zip_error_strerror(&failure);
    zip_error_fini(&failure);
    return Fail(error, why);
  }
  zip_error_fini(&failure);
  const ZipReadAt readAt = [reader](uint64_t offset, uint8_t* into, size_t n) {
    return reader->ReadAt(offset, into, n);
  };
  return OpenSource(source, uint64_t(size), readAt, error, maxEntries);
}

bool ZipArchive::OpenSource(zip_source_t* source, uint64_t size, const ZipReadAt& readAt, std::string* error,
                            uint64_t maxEntries) {
  const std::string tooMany = "more than " + std::to_string(maxEntries) + " entries";
  // libzip reads and cross-checks the whole directory before it answers,
  // however many entries the end records claim: the claim is weighed first.
  if (Zip_ClaimedEntries(size, readAt) > maxEntries) {
    zip_source_free(source);
    return Fail(error, tooMany);
  }
  zip_error_t failure;
  zip_error_init(&failure);
  // Without libzip's consistency check, which refuses forms honest writers
  // make (Info-ZIP's "version needed" of 4.5 in a local header and 1.0 in
  // the directory; a data descriptor's sizes partly filled in) and repeated
  // names: the local headers are held to the directory here instead.
  archive_ = zip_open_from_source(source, ZIP_RDONLY, &failure);
  if (!archive_) {
    zip_source_free(source);
    const std::string why = zip_error_strerror(&failure);
    zip_error_fini(&failure);
    return Fail(error, why);
  }
  zip_error_fini(&failure);
  size_ = size;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0 || uint64_t(count) > maxEntries) {
    Close();
    return Fail(error, tooMany);
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      const std::string why = zip_strerror(archive_);
      Close();
      return Fail(error, why);
    }
    ZipEntry e;
    e.name = st.name;
    e.index = zip_uint64_t(i);
    e.size = st.valid & ZIP_STAT_SIZE ? st.size : 0;
    e.compressedSize = st.valid & ZIP_STAT_COMP_SIZE ? st.comp_size : 0;
    e.method = st.valid & ZIP_STAT_COMP_METHOD ? st.comp_method : -1;
    e.crc = st.valid & ZIP_STAT_CRC ? st.crc : 0;
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_, zip_uint64_t(i), 0, &system, &attributes) == 0)
      e.link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixLinkType;
    entries_.push_back(std::move(e));
  }
  std::string why;
  if (!LocalHeadersAgree(readAt, &why)) {
    Close();
    return Fail(error, why);
  }
  return true;
}

bool ZipArchive::LocalHeadersAgree(const ZipReadAt& readAt, std::string* why) const {
  // Walks the directory from an offset, handing each record to visit;
  // false when a record is missing or visit refuses one.
  auto walk = [&](uint64_t at, const std::function<bool(size_t, const Listed&, const std::string&)>& visit) {
    Window directory(readAt, size_);
    Listed l;
    std::string name;
    for (size_t i = 0; i < entries_.size(); ++i)
      if (!ReadListed(&directory, &at, &l, &name) || !visit(i, l, name)) return false;
    return true;
  };
  // The directory libzip read is one an end record points at whose records
  // list libzip's entries in their order, with their compressed sizes and
  // CRC-32s and, unless a record gives its name again in UTF-8, their names
  // (a comment may hold a record pointing elsewhere). Two such directories
  // may differ in where their entries lie, and libzip picks between them by
  // rules of its own: each is held to the local headers.
  std::vector<uint64_t> tried;
  bool found = false;
  for (const EndClaim& claim : EndClaims(size_, readAt)) {
    if (claim.entries != entries_.size() || std::find(tried.begin(), tried.end(), claim.offset) != tried.end())
      continue;
    tried.push_back(claim.offset);
    const bool libzips = walk(claim.offset, [&](size_t i, const Listed& l, const std::string& name) {
      const ZipEntry& e = entries_[i];
      const char* raw = zip_get_name(archive_, e.index, ZIP_FL_ENC_RAW);
      return raw && (l.utf8Name || name == raw) && l.compressedSize == e.compressedSize && l.crc == e.crc;
    });
    if (!libzips) continue;
    found = true;
    // Each entry's local header: where the directory says, of the same
    // name and method, its data ending before the directory starts. The
    // rest (the version needed, the sizes and checksum a data descriptor
    // carries instead) is not compared: reading an entry checks its bytes
    // against the directory's size and CRC-32.
    std::vector<uint8_t> local;
    // Where each entry starts and its data ends.
    std::vector<std::pair<uint64_t, uint64_t>> spans(entries_.size());
    const bool agree = walk(claim.offset, [&](size_t i, const Listed& l, const std::string& name) {
      local.resize(30 + name.size());
      const bool read = l.offset <= claim.offset && claim.offset - l.offset >= local.size() &&
                        readAt(l.offset, local.data(), local.size());
      const uint64_t room = read ? claim.offset - l.offset - local.size() : 0;
      if (read && std::memcmp(local.data(), "PK\3\4", 4) == 0 && Le(&local[8], 2) == l.method &&
          Le(&local[26], 2) == name.size() && std::memcmp(&local[30], name.data(), name.size()) == 0 &&
          Le(&local[28], 2) <= room && l.compressedSize <= room - Le(&local[28], 2)) {
        spans[i] = {l.offset, l.offset + local.size() + Le(&local[28], 2) + l.compressedSize};
        return true;
      }
      *why = "Zip archive inconsistent (the local header of '" + name + "' does not match the directory)";
      return false;
    });
    if (!agree) return false;
    // No two entries share bytes: entries that overlap (two records of one
    // local header, one entry's data holding another) unpack a few bytes
    // of archive many times over, as no writer lays an archive out.
    std::vector<size_t> order(spans.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return spans[a] < spans[b]; });
    for (size_t k = 1; k < order.size(); ++k) {
      const size_t before = order[k - 1], after = order[k];
      if (spans[before].second <= spans[after].first) continue;
      const auto [first, second] = std::minmax(before, after);
      *why = "Zip archive inconsistent (the entries '" + entries_[first].name + "' and '" + entries_[second].name +
             "' overlap)";
      return false;
    }
  }
  if (!found) *why = "Zip archive inconsistent (no directory lists its entries)";
  return found;
}

bool ZipArchive::Readable(const ZipEntry& z, std::string* error) const {
  if (!archive_) return Fail(error, "no archive is open");
  if (z.encrypted) return Fail(error, "an encrypted entry");
  if (!UndoneHere(z.method) && (z.method < 0 || !zip_compression_method_supported(z.method, 0)))
    return Fail(error, "a compression method this build of libzip cannot undo (" + std::to_string(z.method) + ")");
  return true;
}

bool ZipArchive::ReadTo(const ZipEntry& z, const ZipSink& sink, std::string* error) const {
  if (!Readable(z, error)) return false;
  const bool ours = UndoneHere(z.method);
  zip_file_t* file = zip_fopen_index(archive_, z.index, ours ? ZIP_FL_COMPRESSED : 0);
  if (!file) return Fail(error, std::string("a damaged entry (") + zip_strerror(archive_) + ")");
  Unpacked unpacked(sink, z.size, error);
  bool ok = true;
  if (z.method == kMethodXz) {
    ok = UndoXz(file, &unpacked, error);
  } else if (z.method == kMethodZstd) {
    ok = UndoZstd(file, &unpacked, error);
  } else if (z.method == kMethodLzma) {
    ok = UndoLzma(file, z.size, &unpacked, error);
  } else {
    // No bigger than the entry needs, and not cleared: an archive of many
    // small entries pays for each one's piece.
    const size_t room = unpacked.Room();
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[room]);
    for (;;) {
      const zip_int64_t got = zip_fread(file, piece.get(), std::min(room, unpacked.Room()));
      if (got < 0) {
        // libzip checks the checksum at the end, after handing over the data.
        ok = Fail(error, std::string("damaged compressed data (") + zip_file_strerror(file) + ")");
        break;
      }
      if (got == 0) break;
      if (!(ok = unpacked.Take(piece.get(), size_t(got)))) break;
    }
  }
  zip_fclose(file);
  if (ok && unpacked.Taken() != z.size) ok = Fail(error, "damaged compressed data (read underflow detected)");
  // The same words as libzip's for the entries it checks itself.
  if (ok && ours && unpacked.Crc() != z.crc) ok = Fail(error, "damaged compressed data (CRC error)");
  return ok;
}

bool ZipArchive::Read(const ZipEntry& z, std::vector<uint8_t>* out, std::string* error, uint64_t budget) const {
  out->clear();
  if (!archive_) return Fail(error, "no archive is open");
  if (z.encrypted) return Fail(error, "an encrypted entry");
  if (z.size > kMaxEntrySize) return Fail(error, "an entry too large to unpack");
  if (z.size > budget) return Fail(error, "the archive unpacks to more than the unzip budget");
  const bool ok = ReadTo(
      z,
      [out](const uint8_t* bytes, size_t count, std::string*) {
        out->insert(out->end(), bytes, bytes + count);
        return true;
      },
      error);
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
  }
  return ok;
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

namespace {

// A folder entry's name ends with a separator.
bool IsFolderEntry(const std::string& name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// Where an entry goes below the folder: its name with '\\' read as '/',
// and empty and "." parts left out (a folder entry "./" is the folder).
std::string EntryPlace(const std::string& name) {
  std::string place, part;
  for (size_t at = 0; at <= name.size(); ++at) {
    const char c = at < name.size() ? name[at] : '/';
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    if (!part.empty() && part != ".") place += (place.empty() ? "" : "/") + part;
    part.clear();
  }
  return place;
}

// The free bytes of the file system holding a folder, or while it is not
// made yet the nearest folder above it that is; -1 when unknown.
int64_t FreeBytesAt(const std::string& folder) {
  std::string at = folder;
  while (!at.empty()) {
    const int fd = os::OpenFolder(at);
    if (fd >= 0) {
      const int64_t free = os::FreeBytes(fd);
      os::Close(fd);
      return free;
    }
    if (at == "/" || at == ".") break;
    const size_t slash = at.find_last_of('/');
    at = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
  }
  return -1;
}

}  // namespace

int32_t Zip_UnzipToFolder(const LoadSave_MappedPath& archivePath, const LoadSave_MappedPath& destination,
                          std::vector<std::string>* names,
                          uint64_t budget) {
  // The archive is read from its file as libzip needs it (a plain file, no
  // link followed inside the save area); nothing of it is held whole.
  ZipArchive zip;
  std::string error;
  if (!zip.Open(archivePath, &error)) {
    err_csol->Output("Unable to open %s for decompression\n", archivePath.c_str());
    if (!error.empty()) err_csol->Output("UNZIP: %s\n", error.c_str());
    return 0;
  }
  const std::string& folder = destination.str();
  if (names)
    for (const ZipEntry& z : zip.Entries()) names->push_back(folder + "/" + z.name);
  // Each file streams to a file with no name in its folder (where the file
  // system makes one; else to a temporary name), which a kill leaves
  // nowhere; the batch names them with one sync for many.
  LoadSave_FileBatch batch(LoadSave_FileBatch::Temporaries::kUnnamedWherePossible);
  // Every byte unpacked counts against the budget, kept or not: an entry
  // that fails at its end has been written all the same.
  uint64_t spent = 0;
  // The file system's free bytes as last asked, less what has been written
  // since; asked again every so many bytes or entries, since other writers
  // share it.
  int64_t freeBytes = -1;
  uint64_t writtenSince = 0, entriesSince = 0;
  auto measure = [&] {
    freeBytes = batch.FreeBytes();
    if (freeBytes < 0) freeBytes = FreeBytesAt(folder);
    writtenSince = entriesSince = 0;
  };
  auto freeLeft = [&] {
    return freeBytes < 0 ? INT64_MAX : freeBytes - int64_t(std::min<uint64_t>(writtenSince, uint64_t(freeBytes)));
  };
  // What the reserve leaves for an entry's bytes still to come.
  auto fits = [&](uint64_t toCome) {
    const int64_t left = freeLeft();
    return left >= int64_t(kUnzipFreeReserve) && toCome <= uint64_t(left - int64_t(kUnzipFreeReserve));
  };
  // The unpacking stops at the first entry past the budget or the free
  // space; it and every entry after it are named on the console.
  const char* stop = nullptr;
  uint64_t unwritten = 0;
  auto leaveOut = [&](const ZipEntry& z) {
    if (++unwritten <= kMaxUnzipRefusalLines) err_csol->Output("UNZIP: %s: %s; not unpacked\n", z.name.c_str(), stop);
  };
  const std::string pastBudget =
      "the archive unpacks to more than the unzip budget of " + std::to_string(budget) + " bytes";
  const std::string noRoom = "its file system has no room for more";
  const std::string pastReserve =
      "the archive unpacks to more than the free space of its file system, less a reserve of " +
      std::to_string(kUnzipFreeReserve >> 20) + " MB";
  int32_t folders = 0;
  for (const ZipEntry& z : zip.Entries()) {
    if (stop) {
      leaveOut(z);
      continue;
    }
    if (!Zip_SafeEntryName(z.name)) {
      err_csol->Output("UNZIP: entry '%s' would lie outside the folder; not unpacked\n", z.name.c_str());
      continue;
    }
    if (z.link) {
      err_csol->Output("UNZIP: entry '%s' is a symbolic link; not unpacked\n", z.name.c_str());
      continue;
    }
    const std::string place = EntryPlace(z.name);
    // A folder entry's own name is one of its folders.
    const size_t depth = size_t(std::count(place.begin(), place.end(), '/')) + (IsFolderEntry(z.name) ? 1 : 0);
    if (depth > kMaxUnzipDepth) {
      err_csol->Output("UNZIP: entry '%s' lies more than %zu folders deep; not unpacked\n", z.name.c_str(),
                       kMaxUnzipDepth);
      continue;
    }
    const LoadSave_MappedPath path = place.empty() ? destination : destination.Below(place);
    const bool isFolder = IsFolderEntry(z.name);
    if (!isFolder && !zip.Readable(z, &error)) {
      err_csol->Output("UNZIP: %s: %s\n", z.name.c_str(), error.c_str());
      continue;
    }
    // Every folder on the entry's way may be new (the destination's too),
    // and the entry's file takes a block of its own beyond its bytes:
    // counted against the budget and the free space before they are made,
    // or an archive of empty folders (or of empty files each a hundred
    // folders deep) would fill the disk for a few bytes of archive each.
    const uint64_t blocks = (depth + (isFolder ? 1 : 2)) * kUnzipEntryBlock;
    const uint64_t needs = blocks + (isFolder ? 0 : z.size);
    // An entry takes no more bytes than it states (one more and it is
    // refused) and no more blocks than it may make, so one that fits in
    // what the budget has left cannot pass it.
    if (needs > budget - spent) {
      stop = pastBudget.c_str();
      leaveOut(z);
      continue;
    }
    if (freeBytes < 0 || ++entriesSince >= kUnzipFreeRecheckEntries || writtenSince >= kUnzipFreeRecheckBytes ||
        !fits(needs))
      measure();
    if (!fits(needs)) {
      stop = pastReserve.c_str();
      leaveOut(z);
      continue;
    }
    writtenSince += blocks;
    // What the entry made is what it costs the budget: a block for each
    // folder that was not there before, and one for its file, kept or not.
    const uint64_t madeBefore = batch.FoldersMade();
    const auto chargeFolders = [&] { spent += (batch.FoldersMade() - madeBefore) * kUnzipEntryBlock; };
    if (isFolder) {
      const bool made = batch.MakeFolder(path);
      chargeFolders();
      if (made) {
        ++folders;
      } else if (batch.OutOfRoom()) {
        stop = noRoom.c_str();
        leaveOut(z);
      } else {
        err_csol->Output("UNZIP: Failed to create folder entry '%s'\n", z.name.c_str());
      }
      continue;
    }
    const bool begun = batch.Begin(path);
    chargeFolders();
    if (begun) spent += kUnzipEntryBlock;
    if (!begun) {
      // A file system out of room (its inodes may run out long before its
      // bytes) refuses every entry after this one alike: they are counted
      // as the reserve's are, not given a line each.
      if (batch.OutOfRoom()) {
        stop = noRoom.c_str();
        leaveOut(z);
        continue;
      }
      err_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
      continue;
    }
    bool full = false, failed = false;
    uint64_t taken = 0;
    const bool read = zip.ReadTo(
        z,
        [&](const uint8_t* bytes, size_t count, std::string* why) {
          // The free space is weighed again as the entry goes: another
          // writer may be filling the same disk.
          if (writtenSince >= kUnzipFreeRecheckBytes) {
            measure();
            if (!fits(z.size - taken)) {
              full = true;
              *why = pastReserve;
              return false;
            }
          }
          spent += count;
          taken += count;
          writtenSince += count;
          failed = !batch.Write(bytes, count);
          return !failed;
        },
        &error);
    const bool outOfRoom = failed && batch.OutOfRoom();
    const bool kept = batch.End(read);
    if (full) {
      stop = pastReserve.c_str();
      leaveOut(z);
    } else if (outOfRoom) {
      stop = noRoom.c_str();
      leaveOut(z);
    } else if (failed || (read && !kept)) {
      err_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
    } else if (!read) {
      err_csol->Output("UNZIP: %s: %s\n", z.name.c_str(), error.c_str());
    }
  }
  batch.Commit();
  if (unwritten > kMaxUnzipRefusalLines)
    err_csol->Output("UNZIP: %llu more entries; not unpacked\n",
                     static_cast<unsigned long long>(unwritten - kMaxUnzipRefusalLines));
  for (int64_t i = 0; i < batch.Unplaced(); ++i) err_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
  return int32_t(batch.Placed() + folders);
}
