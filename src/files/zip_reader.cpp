#include "files/zip_reader.h"

#include <lzma.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>

#include "core/console.h"
#include "files/loadsave.h"

namespace {

// The smallest archive: an end-of-directory record alone. libzip would take
// an empty file for a new, empty archive.
constexpr size_t kEndRecordSize = 22;
// The Unix file type bits an entry made on Unix carries in the high half of
// its external attributes, and the type of a symbolic link.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;

// The method numbers of xz and zstd entries (libzip names only the first).
constexpr int32_t kMethodXz = 95;
constexpr int32_t kMethodZstd = 93;
// The pieces the entries are read and unpacked in.
constexpr size_t kPiece = 65536;

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Where an entry's unpacked bytes go: kept only up to the stated size (the
// size claimed in the directory is never trusted to make room; one byte
// more than it shows an entry that unpacks longer than it says), with the
// CRC-32 of what was kept.
class Unpacked {
 public:
  Unpacked(std::vector<uint8_t>* out, uint64_t size, std::string* error) : out_(out), size_(size), error_(error) {}
  // At least 1: the room left for the stated size plus the one byte that
  // shows an overrun.
  size_t Room() const { return size_t(std::min<uint64_t>(size_ - out_->size() + 1, kPiece)); }
  bool Take(const uint8_t* bytes, size_t count) {
    if (out_->size() + count > size_) return Fail(error_, "an entry that inflates past its declared size");
    out_->insert(out_->end(), bytes, bytes + count);
    crc_ = crc32(crc_, bytes, uInt(count));
    return true;
  }
  uint32_t Crc() const { return uint32_t(crc_); }

 private:
  std::vector<uint8_t>* out_;
  uint64_t size_;
  std::string* error_;
  uLong crc_ = crc32(0, nullptr, 0);
};

// Reads the next piece of an entry's raw bytes; false (with the reason) when
// libzip cannot, *got 0 at the end.
bool ReadRaw(zip_file_t* file, uint8_t* piece, size_t* got, std::string* error) {
  const zip_int64_t n = zip_fread(file, piece, kPiece);
  if (n < 0) return Fail(error, std::string("damaged compressed data (") + zip_file_strerror(file) + ")");
  *got = size_t(n);
  return true;
}

// Undoes an xz entry: one or more whole xz streams, nothing after them.
bool UndoXz(zip_file_t* file, Unpacked* sink, std::string* error) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&s, ZipArchive::kMaxXzMemory, LZMA_CONCATENATED) != LZMA_OK)
    return Fail(error, "the xz decoder could not start");
  std::vector<uint8_t> in(kPiece), piece(kPiece);
  bool end = false, ok = true;
  for (;;) {
    if (s.avail_in == 0 && !end) {
      size_t got = 0;
      if (!(ok = ReadRaw(file, in.data(), &got, error))) break;
      end = got == 0;
      s.next_in = in.data();
      s.avail_in = got;
    }
    const size_t room = sink->Room();
    s.next_out = piece.data();
    s.avail_out = room;
    const lzma_ret r = lzma_code(&s, end ? LZMA_FINISH : LZMA_RUN);
    if (!(ok = sink->Take(piece.data(), room - s.avail_out))) break;
    if (r == LZMA_STREAM_END) break;
    if (r == LZMA_OK) continue;
    if (r == LZMA_MEMLIMIT_ERROR) {
      ok = Fail(error, "an xz entry that needs more than " + std::to_string(ZipArchive::kMaxXzMemory >> 20) +
                           " MB to unpack");
    } else if (r == LZMA_MEM_ERROR) {
      ok = Fail(error, "out of memory unpacking an xz entry");
    } else {
      // A buffer error is neither input nor output moving twice running;
      // with room and input given to every call, only a stream cut short
      // ends like this.
      const char* why = r == LZMA_FORMAT_ERROR    ? "not an xz stream"
                        : r == LZMA_OPTIONS_ERROR ? "xz options this decoder does not know"
                        : r == LZMA_BUF_ERROR     ? "xz stream cut short"
                                                  : "xz data error";
      ok = Fail(error, std::string("damaged compressed data (") + why + ")");
    }
    break;
  }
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
      if (!(ok = ReadRaw(file, in.data(), &got, error))) break;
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

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
  entries_.clear();
}

bool ZipArchive::Open(const uint8_t* bytes, size_t length, std::string* error, uint64_t maxEntries) {
  Close();
  if (!bytes || length < kEndRecordSize) return Fail(error, "too short for an archive");
  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* source = zip_source_buffer_create(bytes, length, 0, &failure);
  if (source) {
    // The consistency check compares every local header with the directory,
    // so a damaged archive is refused as a whole rather than entry by entry.
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &failure);
    if (!archive_) zip_source_free(source);
  }
  if (!archive_) {
    const std::string why = zip_error_strerror(&failure);
    zip_error_fini(&failure);
    return Fail(error, why);
  }
  zip_error_fini(&failure);
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0 || uint64_t(count) > maxEntries) {
    Close();
    return Fail(error, "more than " + std::to_string(maxEntries) + " entries");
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
  return true;
}

bool ZipArchive::Read(const ZipEntry& z, std::vector<uint8_t>* out, std::string* error, uint64_t budget) const {
  out->clear();
  if (!archive_) return Fail(error, "no archive is open");
  if (z.encrypted) return Fail(error, "an encrypted entry");
  if (z.size > kMaxEntrySize) return Fail(error, "an entry too large to unpack");
  if (z.size > budget) return Fail(error, "the archive unpacks to more than the unzip budget");
  // xz and zstd entries are always undone here, whether or not this build of
  // libzip knows them, so their memory limits and answers are the same on
  // every system; libzip then hands over the raw bytes and checks nothing.
  const bool ours = z.method == kMethodXz || z.method == kMethodZstd;
  if (!ours && (z.method < 0 || !zip_compression_method_supported(z.method, 0)))
    return Fail(error, "a compression method this build of libzip cannot undo (" + std::to_string(z.method) + ")");
  zip_file_t* file = zip_fopen_index(archive_, z.index, ours ? ZIP_FL_COMPRESSED : 0);
  if (!file) return Fail(error, std::string("a damaged entry (") + zip_strerror(archive_) + ")");
  Unpacked sink(out, z.size, error);
  bool ok = true;
  if (z.method == kMethodXz) {
    ok = UndoXz(file, &sink, error);
  } else if (z.method == kMethodZstd) {
    ok = UndoZstd(file, &sink, error);
  } else {
    uint8_t piece[kPiece];
    for (;;) {
      const zip_int64_t got = zip_fread(file, piece, sink.Room());
      if (got < 0) {
        // libzip checks the checksum at the end, after handing over the data.
        ok = Fail(error, std::string("damaged compressed data (") + zip_file_strerror(file) + ")");
        break;
      }
      if (got == 0) break;
      if (!(ok = sink.Take(piece, size_t(got)))) break;
    }
  }
  zip_fclose(file);
  if (ok && out->size() != z.size) ok = Fail(error, "damaged compressed data (read underflow detected)");
  // The same words as libzip's for the entries it checks itself.
  if (ok && ours && sink.Crc() != z.crc) ok = Fail(error, "damaged compressed data (CRC error)");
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

int32_t Zip_UnzipToFolder(const char* archivePath, const char* destination, std::vector<std::string>* names,
                          uint64_t budget) {
  // The archive is read whole through the save area's reader (a plain file,
  // no link followed inside the save area), so libzip sees bytes that
  // cannot change under it.
  int32_t length = 0;
  char* bytes = archivePath ? LoadSave_ReadPath(archivePath, &length, kMaxArchiveBytes) : nullptr;
  ZipArchive zip;
  std::string error;
  const bool opened = bytes && zip.Open(reinterpret_cast<const uint8_t*>(bytes), size_t(length), &error);
  if (!opened) {
    const bool read = bytes != nullptr;
    LoadSave_FreeBlock(bytes);
    err_csol->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
    if (read) err_csol->Output("UNZIP: %s\n", error.c_str());
    else if (length < 0) err_csol->Output("UNZIP: the archive is larger than %d bytes\n", kMaxArchiveBytes);
    return 0;
  }
  const std::string folder = destination ? destination : "";
  if (names)
    for (const ZipEntry& z : zip.Entries()) names->push_back(folder + "/" + z.name);
  std::vector<uint8_t> data;
  for (const ZipEntry& z : zip.Entries()) {
    if (z.size == 0) continue;  // folders, and files with nothing to write
    if (!Zip_SafeEntryName(z.name)) {
      err_csol->Output("UNZIP: entry '%s' would lie outside the folder; not unpacked\n", z.name.c_str());
      continue;
    }
    if (z.link) {
      err_csol->Output("UNZIP: entry '%s' is a symbolic link; not unpacked\n", z.name.c_str());
      continue;
    }
    if (!zip.Read(z, &data, &error, budget)) {
      err_csol->Output("UNZIP: %s: %s\n", z.name.c_str(), error.c_str());
      if (z.size > budget) break;  // the entries past the budget are not written
      continue;
    }
    budget -= data.size();
    std::string name = z.name;
    for (char& c : name)
      if (c == '\\') c = '/';
    const std::string path = folder + "/" + name;
    if (!LoadSave_WriteFile(path.c_str(), data.data(), int32_t(data.size())))
      err_csol->Output("UNZIP: Failed to write compressed file entry :o\n");
  }
  const int32_t count = int32_t(zip.Entries().size());
  zip.Close();
  LoadSave_FreeBlock(bytes);
  return count;
}
