#include "files/zip_reader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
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
constexpr std::streamoff kMaxArchiveSize = std::streamoff(1) << 28;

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

bool ZipArchive::Read(const ZipEntry& z, std::vector<uint8_t>* out, std::string* error, uint64_t budget) const {
  out->clear();
  if (z.flags & 1) return Fail(error, "an encrypted entry");
  if (z.size > kMaxEntrySize) return Fail(error, "an entry too large to unpack");
  if (z.size > budget) return Fail(error, "the archive unpacks to more than the unzip budget");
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
    // Inflated in pieces and kept only up to the declared size: the size
    // claimed in the directory is never trusted to make room.
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return Fail(error, "the inflater could not start");
    s.next_in = const_cast<uint8_t*>(data);
    s.avail_in = z.compressedSize;
    uint8_t piece[65536];
    int r;
    do {
      s.next_out = piece;
      s.avail_out = sizeof piece;
      r = inflate(&s, Z_NO_FLUSH);
      const size_t got = sizeof piece - s.avail_out;
      if (out->size() + got > z.size) {
        inflateEnd(&s);
        out->clear();
        return Fail(error, "an entry that inflates past its declared size");
      }
      out->insert(out->end(), piece, piece + got);
    } while (r == Z_OK);
    inflateEnd(&s);
    if (r != Z_STREAM_END || out->size() != z.size) {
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

namespace {

// Reads the archive whole; empty when it is missing, empty or too big.
std::vector<uint8_t> ReadArchive(const char* archivePath) {
  std::ifstream in(archivePath ? archivePath : "", std::ios::binary);
  std::vector<uint8_t> bytes;
  if (!in) return bytes;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0 && size <= kMaxArchiveSize) {
    bytes.resize(size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) bytes.clear();
  }
  return bytes;
}

// Writes every entry of an opened archive under the folder, all of them
// together no more than the budget; stops early when stop is set.
void UnpackEntries(const ZipArchive& zip, const std::string& folder, uint64_t budget,
                   const std::atomic<bool>* stop) {
  std::vector<uint8_t> data;
  std::string error;
  for (const ZipEntry& z : zip.Entries()) {
    if (stop && stop->load()) return;
    if (z.size == 0) continue;
    if (!Zip_SafeEntryName(z.name)) {
      err_csol->Output("UNZIP: entry '%s' would lie outside the folder; not unpacked\n", z.name.c_str());
      continue;
    }
    if (!zip.Read(z, &data, &error, budget)) {
      err_csol->Output("UNZIP: %s: %s\n", z.name.c_str(), error.c_str());
      if (z.size > budget) return;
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
}

// Unpacking in the background: one thread per archive, joined once done.
struct UnzipJob {
  std::vector<uint8_t> bytes;
  ZipArchive zip;
  std::string folder;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

std::vector<std::unique_ptr<UnzipJob>> g_unzipJobs;  // main thread only
std::atomic<bool> g_unzipStop{false};

void JoinFinishedJobs() {
  for (size_t i = 0; i < g_unzipJobs.size();) {
    UnzipJob& job = *g_unzipJobs[i];
    bool done;
    {
      std::lock_guard<std::mutex> lock(job.mutex);
      done = job.done;
    }
    if (!done) {
      ++i;
      continue;
    }
    job.thread.join();
    g_unzipJobs[i] = std::move(g_unzipJobs.back());
    g_unzipJobs.pop_back();
  }
}

}  // namespace

int32_t Zip_UnzipToFolder(const char* archivePath, const char* destination, std::vector<std::string>* names,
                          uint64_t budget) {
  const std::vector<uint8_t> bytes = ReadArchive(archivePath);
  ZipArchive zip;
  std::string error;
  if (bytes.empty() || !zip.Open(bytes.data(), bytes.size(), &error)) {
    err_csol->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
    return 0;
  }
  const std::string folder = destination ? destination : "";
  if (names)
    for (const ZipEntry& z : zip.Entries()) names->push_back(folder + "/" + z.name);
  UnpackEntries(zip, folder, budget, nullptr);
  return int32_t(zip.Entries().size());
}

int32_t Zip_StartUnzip(const char* archivePath, const char* destination, int32_t waitMs) {
  JoinFinishedJobs();
  auto job = std::make_unique<UnzipJob>();
  job->bytes = ReadArchive(archivePath);
  std::string error;
  if (job->bytes.empty() || !job->zip.Open(job->bytes.data(), job->bytes.size(), &error)) {
    err_csol->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
    return 0;
  }
  job->folder = destination ? destination : "";
  const int32_t count = int32_t(job->zip.Entries().size());
  UnzipJob* j = job.get();
  j->thread = std::thread([j] {
    UnpackEntries(j->zip, j->folder, kMaxUnzipBytes, &g_unzipStop);
    std::lock_guard<std::mutex> lock(j->mutex);
    j->done = true;
    j->finished.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(j->mutex);
    j->finished.wait_for(lock, std::chrono::milliseconds(waitMs), [j] { return j->done; });
  }
  g_unzipJobs.push_back(std::move(job));
  JoinFinishedJobs();
  return count;
}

int32_t Zip_UnzipsRunning() {
  JoinFinishedJobs();
  return int32_t(g_unzipJobs.size());
}

void Zip_FinishUnzips(bool stop) {
  if (stop) g_unzipStop = true;
  for (auto& job : g_unzipJobs) job->thread.join();
  g_unzipJobs.clear();
  g_unzipStop = false;
}
