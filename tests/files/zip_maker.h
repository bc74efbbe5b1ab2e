// ZIP archives made in memory for the tests of the archive reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

// Builds an archive: each entry stored or deflated, with the right sizes
// and checksums.
struct ZipMaker {
  struct Item {
    std::string name, data;
    bool deflate;
    uint32_t claimedSize = 0;  // the size the headers state, when not 0
  };
  std::vector<Item> items;
  std::string Build() const {
    std::string out, dir;
    auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    for (const Item& it : items) {
      std::string body = it.data;
      if (it.deflate) {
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
      const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(it.data.data()), uInt(it.data.size())));
      const uint32_t offset = uint32_t(out.size());
      const uint32_t size = it.claimedSize ? it.claimedSize : uint32_t(it.data.size());
      u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, it.deflate ? 8 : 0), u32(out, 0);
      u32(out, crc), u32(out, uint32_t(body.size())), u32(out, size);
      u16(out, uint32_t(it.name.size())), u16(out, 0);
      out += it.name + body;
      u32(dir, 0x02014b50), u16(dir, 20), u16(dir, 20), u16(dir, 0), u16(dir, it.deflate ? 8 : 0), u32(dir, 0);
      u32(dir, crc), u32(dir, uint32_t(body.size())), u32(dir, size);
      u16(dir, uint32_t(it.name.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0), u16(dir, 0), u32(dir, 0);
      u32(dir, offset);
      dir += it.name;
    }
    const uint32_t dirOffset = uint32_t(out.size());
    out += dir;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, uint32_t(items.size())), u16(out, uint32_t(items.size()));
    u32(out, uint32_t(dir.size())), u32(out, dirOffset), u16(out, 0);
    return out;
  }
};
