// ZIP archives made in memory for the tests of the archive reader: by hand
// (any sizes, methods and records, lies included) or through libzip's
// writer (for the compression methods it has).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <lzma.h>
#include <zip.h>
#include <zlib.h>
#include <zstd.h>

// Builds an archive: each entry stored or deflated, with the right sizes
// and checksums, optionally with the 64-bit records written for every entry
// and for the directory's end.
struct ZipMaker {
  struct Item {
    std::string name, data;
    bool deflate;
    uint64_t claimedSize = 0;  // the size the headers state, when not 0 (cut to 32 bits without zip64)
    bool link = false;         // made on Unix as a symbolic link
    uint16_t method = 0;       // written as this method with the data as it is, when not 0
    std::string packed{};      // with a method: the bytes stored instead of data, when not empty
                               // (data is then what they stand for, for the checksum)
    std::optional<uint32_t> crc{};  // the CRC-32 the headers state, when not that of data
  };
  std::vector<Item> items;
  bool zip64 = false;

  std::string Build() const {
    std::string out, dir;
    auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    auto u64 = [&](std::string& s, uint64_t v) { u32(s, uint32_t(v)), u32(s, uint32_t(v >> 32)); };
    const uint32_t version = zip64 ? 45 : 20;
    for (const Item& it : items) {
      std::string body = it.method && !it.packed.empty() ? it.packed : it.data;
      if (it.deflate && !it.method) {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        body.resize(deflateBound(&z, uLong(it.data.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(it.data.data()));
        z.avail_in = uInt(it.data.size());
        z.next_out = reinterpret_cast<Bytef*>(body.data());
        z.avail_out = uInt(body.size());
        deflate(&z, Z_FINISH);
        body.resize(z.total_out);
        deflateEnd(&z);
      }
      const uint32_t method = it.method ? it.method : it.deflate ? 8 : 0;
      const uint32_t crc =
          it.crc ? *it.crc : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), uInt(it.data.size())));
      const uint64_t offset = out.size();
      const uint64_t size = it.claimedSize ? it.claimedSize : it.data.size();
      const uint32_t small = 0xFFFFFFFFu;
      std::string localExtra, centralExtra;
      if (zip64) {
        u16(localExtra, 1), u16(localExtra, 16), u64(localExtra, size), u64(localExtra, body.size());
        u16(centralExtra, 1), u16(centralExtra, 24), u64(centralExtra, size), u64(centralExtra, body.size());
        u64(centralExtra, offset);
      }
      u32(out, 0x04034b50), u16(out, version), u16(out, 0), u16(out, method), u32(out, 0);
      u32(out, crc), u32(out, zip64 ? small : uint32_t(body.size())), u32(out, zip64 ? small : uint32_t(size));
      u16(out, uint32_t(it.name.size())), u16(out, uint32_t(localExtra.size()));
      out += it.name + localExtra + body;
      u32(dir, 0x02014b50), u16(dir, (it.link ? 3u << 8 : 0u) | version), u16(dir, version), u16(dir, 0);
      u16(dir, method), u32(dir, 0);
      u32(dir, crc), u32(dir, zip64 ? small : uint32_t(body.size())), u32(dir, zip64 ? small : uint32_t(size));
      u16(dir, uint32_t(it.name.size())), u16(dir, uint32_t(centralExtra.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0);
      u32(dir, it.link ? 0120777u << 16 : 0u);
      u32(dir, zip64 ? small : uint32_t(offset));
      dir += it.name + centralExtra;
    }
    const uint64_t dirOffset = out.size();
    out += dir;
    if (zip64) {
      const uint64_t recordOffset = out.size();
      u32(out, 0x06064b50), u64(out, 44), u16(out, version), u16(out, version), u32(out, 0), u32(out, 0);
      u64(out, items.size()), u64(out, items.size()), u64(out, dir.size()), u64(out, dirOffset);
      u32(out, 0x07064b50), u32(out, 0), u64(out, recordOffset), u32(out, 1);
      u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, 0xFFFF), u16(out, 0xFFFF);
      u32(out, 0xFFFFFFFFu), u32(out, 0xFFFFFFFFu), u16(out, 0);
    } else {
      u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, uint32_t(items.size())), u16(out, uint32_t(items.size()));
      u32(out, uint32_t(dir.size())), u32(out, uint32_t(dirOffset)), u16(out, 0);
    }
    return out;
  }
};

// An archive written by libzip in memory, each entry compressed by the
// given method (ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_BZIP2, ...); empty when
// libzip refused anything.
inline std::string LibzipArchive(const std::vector<std::pair<std::string, std::string>>& entries, int32_t method) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = target ? zip_open_from_source(target, ZIP_TRUNCATE | ZIP_CREATE, &error) : nullptr;
  zip_error_fini(&error);
  if (!archive) {
    if (target) zip_source_free(target);
    return {};
  }
  zip_source_keep(target);
  bool ok = true;
  for (const auto& [name, data] : entries) {
    zip_source_t* s = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = s ? zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (s) zip_source_free(s);
      ok = false;
      continue;
    }
    ok = ok && zip_set_file_compression(archive, zip_uint64_t(index), method, 0) == 0;
  }
  const bool closed = zip_close(archive) == 0;
  if (!closed) zip_discard(archive);
  ok = ok && closed;
  std::string bytes;
  zip_stat_t st;
  if (ok && zip_source_open(target) == 0) {
    if (zip_source_stat(target, &st) == 0) {
      bytes.resize(size_t(st.size));
      if (zip_source_read(target, bytes.data(), bytes.size()) != zip_int64_t(bytes.size())) bytes.clear();
    }
    zip_source_close(target);
  }
  zip_source_free(target);
  return bytes;
}

// The text as one xz stream (liblzma's own encoder, CRC-64 check).
inline std::string XzOf(const std::string& text, uint32_t preset = 6) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  size_t at = 0;
  if (lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                              text.size(), reinterpret_cast<uint8_t*>(out.data()), &at, out.size()) != LZMA_OK)
    return {};
  out.resize(at);
  return out;
}

// The text as an LZMA entry's bytes, as Python's zipfile writes them: the
// encoder's version and the size of the properties (4 bytes), the 5
// property bytes, then a raw LZMA stream ended by its end marker.
inline std::string LzmaOf(const std::string& text, uint32_t preset = 6) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, preset)) return {};
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint8_t properties[5];
  if (lzma_properties_encode(filters, properties) != LZMA_OK) return {};
  std::string out(text.size() + text.size() / 2 + 4096, '\0');
  size_t at = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                             reinterpret_cast<uint8_t*>(out.data()), &at, out.size()) != LZMA_OK)
    return {};
  out.resize(at);
  return std::string{9, 20, 5, 0} + std::string(reinterpret_cast<const char*>(properties), 5) + out;
}

// The text as one zstd frame. With streamed set, the frame is written
// without its content size, so it carries a window descriptor (at byte 5).
inline std::string ZstdOf(const std::string& text, bool streamed = false) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  if (!streamed) {
    const size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    if (ZSTD_isError(n)) return {};
    out.resize(n);
    return out;
  }
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_inBuffer in{text.data(), text.size(), 0};
  ZSTD_outBuffer o{out.data(), out.size(), 0};
  // Everything given before the end is asked for: the size stays unknown.
  size_t left = ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
  ZSTD_inBuffer none{nullptr, 0, 0};
  while (!ZSTD_isError(left) && (left = ZSTD_compressStream2(c, &o, &none, ZSTD_e_end)) != 0 && !ZSTD_isError(left)) {
  }
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(left)) return {};
  out.resize(o.pos);
  return out;
}
