// The readers of outside files and answers of the files family: CSV text,
// ZIP archives (the end records weighed before libzip opens them, then
// libzip's directory and entries, LZMA, xz and zstd ones too, under the
// unzip's guards; read from memory and from a file, which must agree),
// HTTP answers fed in pieces with their header lines, and urls. The first byte picks the reader. A finding
// is a crash, a sanitizer report, a hang or runaway memory.
#include "async/async_queue.h"
#include "ds/ds_containers.h"
#include "files/csv_reader.h"
#include "files/zip_reader.h"
#include "net/http_client.h"
#include "quiet_console.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  const uint8_t pick = data[0] % 4;
  const uint8_t* bytes = data + 1;
  const size_t n = size - 1;
  switch (pick) {
    case 0: {
      const CsvRows rows = Csv_Parse(reinterpret_cast<const char*>(bytes), n);
      size_t cells = 0;
      for (const auto& r : rows) cells += r.size();
      (void)cells;
      break;
    }
    case 1: {
      // The end records' claimed count, then libzip over the bytes, under
      // the unzip's guards; a smaller budget
      // than the unzip's keeps each run quick (a 256 KB input can still
      // state and hold an entry of some hundreds of MB).
      // The same bytes read from a file as well (through the reader that
      // serves libzip from one descriptor), which must give the same
      // answers: the same entries, each read or refused alike.
      ZipArchive zip, fromFile;
      std::string error, fileError;
      const bool opened = zip.Open(bytes, n, &error);
      const int fd = memfd_create("archive", MFD_CLOEXEC);
      bool written = fd >= 0;
      for (size_t at = 0; written && at < n;) {
        const ssize_t w = write(fd, bytes + at, n - at);
        written = w > 0;
        at += written ? size_t(w) : 0;
      }
      const std::string path = "/proc/self/fd/" + std::to_string(fd);
      const bool fileOpened = written && fromFile.Open(LoadSave_MappedPath::RunnerOwn(path), &fileError);
      if (fd >= 0) close(fd);
      if (written && (fileOpened != opened || error != fileError)) __builtin_trap();
      if (!opened) break;
      if (written && fromFile.Entries().size() != zip.Entries().size()) __builtin_trap();
      std::vector<uint8_t> out, fileOut;
      uint64_t budget = uint64_t(16) << 20;
      for (const ZipEntry& e : zip.Entries()) {
        if (!Zip_SafeEntryName(e.name) || e.link) continue;
        const bool read = zip.Read(e, &out, &error, budget);
        if (written && (fromFile.Read(e, &fileOut, &fileError, budget) != read || fileOut != out)) __builtin_trap();
        if (read) budget -= out.size();
        else if (e.size > budget) break;
      }
      break;
    }
    case 2: {
      // Pieces of varying size, as the network hands them over.
      HttpResponseParser p;
      size_t at = 0, step = 1;
      uint64_t body = 0;
      while (at < n && p.Feed(bytes + at, std::min(step, n - at), [&](const uint8_t*, size_t len) { body += len; })) {
        at += step;
        step = step * 3 % 97 + 1;
      }
      p.Finish();
      HTTP_REQ_CONTEXT e(nullptr, 0, nullptr, nullptr, nullptr, false);
      Async_Unlink(&e);
      e.ParseResponseHeaders(p.HeaderBlock().c_str());
      p.Header("Location");
      break;
    }
    case 3: {
      const std::string text(reinterpret_cast<const char*>(bytes), n);
      HttpUrl u;
      if (Http_ParseUrl(text, &u)) Http_ResolveLocation(u, text.substr(text.size() / 2));
      break;
    }
  }
  DS_FreeAll();
  return 0;
}
