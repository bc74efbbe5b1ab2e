/*
 * Keeps one byte buffer with a size and a read/write position; Reserve grows it when a write runs
 * past the size and refuses any size above kMaxStreamSize. The typed readers and writers go
 * through the little-endian helpers, so values round-trip byte for byte on any host, and a counted
 * string is a 32-bit length followed by raw bytes. A stream may be a view into another stream's
 * memory (borrowed): Free then leaves that memory alone, and the first growth copies it into a
 * buffer the stream owns. Hex text, whole files, zlib blocks and the descrambler each fill or
 * rewrite this same buffer.
 */
#include "buffers/stream.h"

#include "core/console.h"
#include "core/ds_memory.h"
#include "files/loadsave.h"

#include <zlib.h>

#include <cstring>

namespace {

// Streams stay below 2 GB: a larger request is refused like a failed
// allocation instead of reaching the allocator.
constexpr uint64_t kMaxStreamSize = 0x7FFFFFFFull;

// Either letter case is accepted; -1 tells callers the character is no digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Builds the value from the highest byte down, so byte 0 is least significant: 01 02 00 00 with n
// 4 gives 0x0201 = 513.
uint64_t LoadLittleEndian(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Stores the n lowest bytes of v, least significant first; 513 with n 4 becomes 01 02 00 00.
void StoreLittleEndian(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = uint8_t(v >> (8 * i));
}

// Routes inflate's memory through the engine's memory manager; items is widened to size_t before
// the multiply so the product cannot wrap in uInt.
voidpf ZAlloc(voidpf, uInt items, uInt size) { return Ds_Alloc(size_t(items) * size, false); }
void ZFree(voidpf, voidpf p) { Ds_Free(p); }

constexpr uInt kInflateChunk = 16384;

}  // namespace

// A size of zero or less, or one over the limit, leaves the stream empty with null data instead of
// failing.
CStream::CStream(int64_t initialSize) {
  if (initialSize > 0 && uint64_t(initialSize) <= kMaxStreamSize) {
    data = static_cast<uint8_t*>(Ds_Alloc(size_t(initialSize), true));
    size = uint64_t(initialSize);
  }
}

CStream::~CStream() { Free(); }

// A borrowed stream keeps its pointer and size; only owned memory is released and the fields
// reset.
void CStream::Free() {
  if (borrowed) return;
  Ds_Free(data);
  data = nullptr;
  size = 0;
}

// The position is rewound to 0, and the borrowed flag stays as it was.
void CStream::SetMemory(void* memory, uint64_t newSize) {
  data = static_cast<uint8_t*>(memory);
  size = newSize;
  position = 0;
}

// Doubling when that covers the request keeps small writes from reallocating each time: size 100
// needing 150 grows to 200, needing 300 grows to 300. If doubling would pass the limit, exactly
// the needed amount is taken.
bool CStream::Reserve(uint64_t needed) {
  if (needed <= size) return true;
  if (needed > kMaxStreamSize) return false;
  uint64_t grown = size * 2 > needed ? size * 2 : needed;
  if (grown > kMaxStreamSize) grown = needed;
  if (borrowed) {
    // Growing a view would reallocate memory that belongs to someone else:
    // the stream takes a copy of its own first.
    uint8_t* own = static_cast<uint8_t*>(Ds_Alloc(size_t(grown), true));
    if (data && size) std::memcpy(own, data, size_t(size));
    data = own;
    borrowed = 0;
  } else {
    data = static_cast<uint8_t*>(Ds_ReAlloc(data, size_t(size), size_t(grown)));
  }
  size = grown;
  return true;
}

// Copies at most what lies after the position: a read of 10 with 4 bytes left returns 4. A null
// destination, or a position at or past the end, returns 0 and the position stays.
int64_t CStream::Read(void* dest, int64_t count) {
  if (!dest || count <= 0 || position >= size) return 0;
  uint64_t n = uint64_t(count);
  if (n > size - position) n = size - position;
  std::memcpy(dest, data + position, size_t(n));
  position += n;
  return int64_t(n);
}

// Writes at the position and grows the buffer first. Size is capacity, so reading back needs a
// rewind. memmove lets the source lie inside this stream's own buffer.
int64_t CStream::Write(const void* src, int64_t count) {
  if (count <= 0 || !src) return 0;
  // Testing the position first keeps position plus count from wrapping before Reserve sees it; a
  // refused growth writes nothing and returns 0.
  if (position > kMaxStreamSize || !Reserve(position + uint64_t(count))) return 0;
  std::memmove(data + position, src, size_t(count));
  position += uint64_t(count);
  return count;
}

// Origin 0 counts from the start, 1 from the position and 2 from the size; any other origin leaves
// the position. The result is not clamped, and Read returns 0 past the size.
uint64_t CStream::Seek(int64_t offset, int32_t origin) {
  switch (origin) {
    case 0: position = uint64_t(offset); break;
    case 1: position += uint64_t(offset); break;
    case 2: position = size + uint64_t(offset); break;
    default: break;
  }
  return position;
}

void CStream::WriteInt32(uint32_t value) {
  uint8_t b[4];
  StoreLittleEndian(b, value, 4);
  Write(b, 4);
}

void CStream::WriteInt64(uint64_t value) {
  uint8_t b[8];
  StoreLittleEndian(b, value, 8);
  Write(b, 8);
}

// The bit pattern is copied, not converted, so ReadDouble restores the exact value.
void CStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  WriteInt64(bits);
}

// A null text writes length 0, which ReadString returns as null, as it does for "".
void CStream::WriteString(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > kMaxStreamSize) n = kMaxStreamSize;
  WriteInt32(uint32_t(n));
  Write(text, int64_t(n));
}

// The subtraction runs only after position < size holds, so the unsigned difference cannot wrap.
uint32_t CStream::ReadInt32() {
  if (position >= size || size - position < 4) return 0;
  uint32_t v = uint32_t(LoadLittleEndian(data + position, 4));
  position += 4;
  return v;
}

uint64_t CStream::ReadInt64() {
  if (position >= size || size - position < 8) return 0;
  uint64_t v = LoadLittleEndian(data + position, 8);
  position += 8;
  return v;
}

double CStream::ReadDouble() {
  uint64_t bits = ReadInt64();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

char* CStream::ReadString() {
  uint32_t length = ReadInt32();
  if (length == 0) return nullptr;
  // A damaged length cannot ask for more than the stream holds: the text is
  // cut at the end of the stream either way.
  uint64_t left = position < size ? size - position : 0;
  uint64_t n = length < left ? length : left;
  char* text = static_cast<char*>(Ds_Alloc(size_t(n) + 1, true));
  Read(text, int64_t(n));
  return text;
}

// With a nonzero count and borrow, this stream drops its own memory and points into the source,
// its size and position both equal to the count; a later write past that copies first (see
// Reserve). A negative count moves nothing.
int64_t CStream::CopyFrom(CStream* source, int64_t count, bool borrow) {
  if (!source || source == this) return 0;
  if (count == 0) {
    borrowed = borrow ? 1 : 0;
    source->position = 0;
    uint64_t n = source->size;
    int64_t written = Write(source->data, int64_t(n));
    source->position = source->size;
    return written;
  }
  uint64_t left = source->position < source->size ? source->size - source->position : 0;
  uint64_t n = count < 0 ? 0 : uint64_t(count);
  if (n > left) n = left;
  if (borrow) {
    Free();
    borrowed = 1;
    data = source->data + (source->position < source->size ? source->position : source->size);
    size = n;
    position = n;
  } else {
    borrowed = 0;
    Write(source->data + source->position, int64_t(n));
  }
  source->position += n;
  return int64_t(n);
}

// Only the bytes before the position are encoded, high nibble first: bytes 0A FF give "0AFF".
char* CStream::ToHexString() const {
  uint64_t n = position < size ? position : size;
  if (n == 0) return nullptr;
  static const char kDigits[] = "0123456789ABCDEF";
  char* text = static_cast<char*>(Ds_Alloc(size_t(n) * 2 + 1, true));
  for (uint64_t i = 0; i < n; i++) {
    text[i * 2] = kDigits[data[i] >> 4];
    text[i * 2 + 1] = kDigits[data[i] & 15];
  }
  return text;
}

// Each complete pair of digits counts for one byte: "AB1" yields one byte, and an odd last
// character is ignored.
void CStream::FromHexString(const char* text) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  uint64_t pairs = 0;
  for (size_t i = 0; i + 1 < length; i += 2) {
    if (HexDigit(text[i]) >= 0 && HexDigit(text[i + 1]) >= 0) pairs++;
  }
  Free();
  borrowed = 0;
  data = pairs ? static_cast<uint8_t*>(Ds_Alloc(size_t(pairs), true)) : nullptr;
  size = pairs;
  position = 0;
  // The first k pairs are decoded whether or not they were counted; a
  // character that is not a digit counts as 0.
  for (uint64_t i = 0; i < pairs; i++) {
    int hi = HexDigit(text[i * 2]);
    int lo = HexDigit(text[i * 2 + 1]);
    data[i] = uint8_t((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
  }
}

// The loaded block is copied into memory the stream owns and then released. A skip of at least the
// file's length leaves the stream empty.
void CStream::ReadFile(const char* fileName, int32_t skip) {
  Free();
  borrowed = 0;
  data = nullptr;
  size = 0;
  if (!fileName) return;
  int32_t length = 0;
  char* file = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &length)
                                                 : LoadSave_ReadBundleFile(fileName, &length);
  if (!file) return;
  if (skip < 0) skip = 0;
  if (skip < length) {
    size = uint64_t(length - skip);
    data = static_cast<uint8_t*>(Ds_Alloc(size_t(size), false));
    std::memcpy(data, file + skip, size_t(size));
  }
  LoadSave_FreeBlock(file);
}

// A prefix of 0 means the whole stream from its start is the zlib data; any other prefix is cut at
// the stream's end. Input goes in 16 KB chunks, each drained through a 16 KB output buffer.
CStream* CStream::ZDecompressStream() {
  uint32_t length = ReadInt32();
  const uint8_t* input;
  uint64_t inputSize;
  if (length == 0) {
    input = data;
    inputSize = size;
    position = size;
  } else {
    uint64_t left = position < size ? size - position : 0;
    inputSize = length < left ? length : left;
    input = data + position;
    position += inputSize;
  }
  err_csol->Output("ZDecompressStream %d\n", int32_t(length));

  z_stream zs;
  std::memset(&zs, 0, sizeof(zs));
  zs.zalloc = ZAlloc;
  zs.zfree = ZFree;
  if (inflateInit(&zs) != Z_OK) return nullptr;

  CStream* out = new CStream(0);
  uint8_t chunk[kInflateChunk];
  uint64_t consumed = 0;
  int ret = Z_OK;
  do {
    uint64_t feed = inputSize - consumed;
    if (feed > kInflateChunk) feed = kInflateChunk;
    if (feed == 0) break;  // input ended before the end of the zlib stream
    zs.next_in = const_cast<Bytef*>(input + consumed);
    zs.avail_in = uInt(feed);
    consumed += feed;
    // inflate runs again while it fills the whole output chunk, since more output may be pending
    // for the same input.
    do {
      zs.next_out = chunk;
      zs.avail_out = kInflateChunk;
      ret = inflate(&zs, Z_NO_FLUSH);
      // No dictionary is supplied, so a stream that asks for one counts as damaged.
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) break;
      int64_t have = int64_t(kInflateChunk - zs.avail_out);
      // A short Write means the output could not grow, and it ends inflation as a memory error.
      if (have > 0 && out->Write(chunk, have) != have) {
        ret = Z_MEM_ERROR;
        break;
      }
    } while (zs.avail_out == 0);
  } while (ret == Z_OK || ret == Z_BUF_ERROR);
  inflateEnd(&zs);

  // Only a complete zlib stream counts; truncated input ends with Z_OK or Z_BUF_ERROR and the
  // partial output is discarded.
  if (ret != Z_STREAM_END) {
    delete out;
    return nullptr;
  }
  err_csol->Output("Done ZDecompressStream\n");
  out->position = 0;
  return out;
}

// Starts from the identity and only swaps entries, so forward is always a permutation and the same
// seed always gives the same tables.
void Stream_ScrambleTables(uint32_t seed, uint8_t forward[256], uint8_t inverse[256]) {
  for (int i = 0; i < 256; i++) forward[i] = uint8_t(i);
  // Swaps of adjacent entries at positions 1..253, so entries 0 and 255 keep
  // their place.
  constexpr int kSwaps = 3187;
  constexpr uint32_t kPositions = 253;
  uint32_t stride = 1 + seed % 251;
  // p stays below kPositions, so the swapped indices 1 + p and 2 + p stay within 1..254.
  uint32_t p = (seed >> 8) % kPositions;
  for (int i = 0; i < kSwaps; i++) {
    uint8_t t = forward[1 + p];
    forward[1 + p] = forward[2 + p];
    forward[2 + p] = t;
    p = (p + stride + uint32_t(i & 7)) % kPositions;
  }
  // Inverts forward entry by entry, so inverse[forward[b]] is b for every byte.
  for (int i = 0; i < 256; i++) inverse[forward[i]] = uint8_t(i);
}

// Size 10 and offset 4 rewrite bytes 4..6 for count 3, and bytes 4..9 for count 0 or 20.
void CStream::Unscramble(uint32_t seed, int64_t offset, int64_t count) {
  if (!data || offset < 0 || uint64_t(offset) >= size) return;
  uint8_t forward[256], inverse[256];
  Stream_ScrambleTables(seed, forward, inverse);
  uint64_t end = size;
  if (count > 0 && uint64_t(count) < size - uint64_t(offset)) end = uint64_t(offset) + uint64_t(count);
  for (uint64_t i = uint64_t(offset); i < end; i++) data[i] = inverse[data[i]];
}

// The old text is freed first; null text gives an empty copy. "  ab \n" becomes "ab".
void String_SetTrimmed(char** target, const char* text) {
  if (!target) return;
  Ds_Free(*target);
  if (!text) text = "";
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && static_cast<signed char>(*begin) <= 32) begin++;
  while (end > begin && static_cast<signed char>(end[-1]) <= 32) end--;
  size_t n = size_t(end - begin);
  char* copy = static_cast<char*>(Ds_Alloc(n + 1, true));
  std::memcpy(copy, begin, n);
  *target = copy;
}
