#include "files/zip_reader.h"

#include <zip.h>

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

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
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
  if (z.method < 0 || !zip_compression_method_supported(z.method, 0))
    return Fail(error, "a compression method this build of libzip cannot undo (" + std::to_string(z.method) + ")");
  zip_file_t* file = zip_fopen_index(archive_, z.index, 0);
  if (!file) return Fail(error, std::string("a damaged entry (") + zip_strerror(archive_) + ")");
  // Read in pieces and kept only up to the stated size: the size claimed in
  // the directory is never trusted to make room, and one byte more than it
  // shows an entry that unpacks longer than it says.
  uint8_t piece[65536];
  bool ok = true;
  for (;;) {
    const uint64_t room = z.size - out->size() + 1;
    const zip_int64_t got = zip_fread(file, piece, room < sizeof piece ? room : sizeof piece);
    if (got < 0) {
      // libzip checks the checksum at the end, after handing over the data.
      ok = Fail(error, std::string("damaged compressed data (") + zip_file_strerror(file) + ")");
      break;
    }
    if (got == 0) break;
    if (out->size() + uint64_t(got) > z.size) {
      ok = Fail(error, "an entry that inflates past its declared size");
      break;
    }
    out->insert(out->end(), piece, piece + got);
  }
  zip_fclose(file);
  if (ok && out->size() != z.size) ok = Fail(error, "damaged compressed data (read underflow detected)");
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
