// The block operations of IBuffer: region copies, raw reads and writes at
// the cursor, fill, files, base64, digests and surfaces. None of them aligns
// the cursor.
#include "buffers/buffer.h"

#include "buffers/buffer_convert.h"
#include "buffers/md5.h"
#include "buffers/sha1.h"
#include "core/base64.h"
#include "core/ds_memory.h"
#include "files/loadsave.h"

#include <cstdio>
#include <cstring>

namespace {

// Brings a position into 0..size-1 (size above 0).
int64_t WrapPosition(int64_t p, int64_t size) {
  // C++ % keeps the sign of p, so a negative remainder is moved up by one size: p -3 with size 10
  // gives -3, then 7.
  p %= size;
  return p < 0 ? p + size : p;
}

// Walks a run of left bytes from pos through a wrapping block in pieces that
// end at the block's end or the run's; the position after the run.
template <typename Piece>
int64_t ForEachWrappedPiece(int64_t pos, int64_t left, int64_t size, Piece piece) {
  while (left > 0) {
    // Each piece stops at the block's end. With pos 7, left 5 and size 10 the pieces are (7, 3)
    // and (0, 2), and the result is 2. pos must already lie in 0..size-1.
    const int64_t n = left < size - pos ? left : size - pos;
    piece(pos, n);
    left -= n;
    pos = WrapPosition(pos + n, size);
  }
  return pos;
}

// The destination of a copy: a buffer (which may grow and keeps a used size)
// or a plain block.
struct CopyTarget {
  // Set only for a buffer target, which may then be resized and has its used size raised; bytes
  // and size are that buffer's data and size when the copy starts.
  IBuffer* buffer;
  uint8_t* bytes;
  int64_t size;
};

// Returns the destination position just after the last byte written (wrapped for a wrap
// destination), or destOffset when nothing is copied. Returns -1 for a null or empty source, no
// target, an empty non-growing destination, an offset at or past a fixed end, or a growth that
// does not fit. A negative count means the whole source.
int32_t CopyInto(CopyTarget dest, const uint8_t* src, int64_t srcSize, int64_t srcOffset, int64_t count,
                 int64_t destOffset, bool grow, bool destWrap, bool srcWrap) {
  if (!src || srcSize < 1) return -1;
  if (dest.buffer == nullptr && dest.bytes == nullptr) return -1;
  if (count < 0) count = srcSize;

  if (srcWrap) {
    // A wrapping source needs the piecewise path only when the run crosses its end; otherwise it
    // is copied as one block.
    srcOffset = WrapPosition(srcOffset, srcSize);
    if (srcOffset + count <= srcSize) srcWrap = false;
  } else {
    // A plain source clamps the offset into the block and the count to what follows it: srcSize
    // 10, offset 12 and count 5 give offset 9 and count 1.
    if (srcOffset < 0) srcOffset = 0;
    if (srcOffset > srcSize - 1) srcOffset = srcSize - 1;
    if (count > srcSize - srcOffset) count = srcSize - srcOffset;
  }

  // Growing makes the buffer exactly as large as the copy's end. data and size are then reloaded,
  // since Resize may move the block.
  if (grow && dest.buffer) {
    if (destOffset < 0) destOffset = 0;
    if (count + destOffset > dest.size) {
      if (!Buffer_GrowthFits(count + destOffset)) return -1;
      dest.buffer->Resize(int32_t(count + destOffset));
      dest.bytes = dest.buffer->data;
      dest.size = dest.buffer->size;
    }
  } else {
    if (dest.size < 1) return -1;
    if (destWrap) {
      destOffset = WrapPosition(destOffset, dest.size);
    } else {
      if (destOffset < 0) destOffset = 0;
      // A fixed destination rejects an offset at or past its end and truncates the copy there.
      if (destOffset >= dest.size) return -1;
      if (count > dest.size - destOffset) count = dest.size - destOffset;
    }
  }
  if (count < 1) return int32_t(destOffset);

  // The common case is one contiguous run on each side; memmove also covers an overlapping source
  // and destination.
  if (!srcWrap && !(destWrap && destOffset + count > dest.size)) {
    std::memmove(dest.bytes + destOffset, src + srcOffset, size_t(count));
    if (dest.buffer) dest.buffer->UpdateUsed(destOffset + count);
    return int32_t(destOffset + count);
  }

  // Example: dest size 4, destOffset 1 and count 10 give skip 6. Source bytes 6..9 then land at 3,
  // 0, 1 and 2, exactly where writing all ten in order would leave them. The whole destination is
  // written, hence its full size as used.
  if (destWrap && count > dest.size) {
    // Only the last lap of the destination survives: skip what it overwrites.
    int64_t skip = count - dest.size;
    srcOffset = srcWrap ? WrapPosition(srcOffset + skip, srcSize) : srcOffset + skip;
    destOffset = WrapPosition(destOffset + skip, dest.size);
    count = dest.size;
    if (dest.buffer) dest.buffer->UpdateUsed(dest.size);
  }
  // Each piece ends where the destination or the source reaches its end, whichever comes first. A
  // wrapping side restarts at 0, and a plain destination stops the copy at its end.
  while (count > 0) {
    int64_t piece = count;
    if (piece > dest.size - destOffset) piece = dest.size - destOffset;
    if (piece > srcSize - srcOffset) piece = srcSize - srcOffset;
    std::memmove(dest.bytes + destOffset, src + srcOffset, size_t(piece));
    if (dest.buffer) dest.buffer->UpdateUsed(destOffset + piece);
    count -= piece;
    destOffset += piece;
    srcOffset += piece;
    if (destWrap && destOffset >= dest.size) destOffset = 0;
    if (srcWrap && srcOffset >= srcSize) srcOffset = 0;
    if (!destWrap && destOffset >= dest.size) break;
  }
  return int32_t(destOffset);
}

// Feeds a region of the buffer to a digest in pieces that end at the
// buffer's end; a wrap region may go round more than once.
template <typename Feed>
void DigestRegion(const IBuffer* b, int32_t offset, int32_t size, Feed feed) {
  // An empty buffer feeds nothing, and a negative size means the whole buffer. A wrap buffer
  // starts at the wrapped offset and may feed more bytes than it holds by going round. Other
  // buffers clamp the offset and count like CopyRegion.
  if (b->size <= 0) return;
  int64_t count = size < 0 ? b->size : size;
  int64_t pos;
  if (b->type == eBuffer_Wrap) {
    pos = WrapPosition(offset, b->size);
  } else {
    pos = offset < 0 ? 0 : offset > b->size - 1 ? b->size - 1 : offset;
    if (count > b->size - pos) count = b->size - pos;
  }
  ForEachWrappedPiece(pos, count, b->size, [&](int64_t at, int64_t piece) { feed(b->data + at, uint32_t(piece)); });
}

}  // namespace

// Copies into a buffer, which may grow; sizes and offsets are in bytes, and the result is
// CopyInto's.
int32_t CopyMemory(IBuffer* dest, const void* src, int32_t srcSize, int32_t srcOffset, int32_t count,
                   int32_t destOffset, bool grow, bool destWrap, bool srcWrap) {
  if (!dest) return -1;
  CopyTarget target{dest, dest->data, dest->size};
  return CopyInto(target, static_cast<const uint8_t*>(src), srcSize, srcOffset, count, destOffset, grow, destWrap,
                  srcWrap);
}

// Copies between two plain blocks; the target here never grows, so nothing beyond destSize is
// written.
int32_t Buffer_CopyMemoryToMemory(void* dest, int32_t destSize, const void* src, int32_t srcSize,
                                  int32_t srcOffset, int32_t count, int32_t destOffset, bool destWrap,
                                  bool srcWrap) {
  if (!dest) return -1;
  CopyTarget target{nullptr, static_cast<uint8_t*>(dest), destSize};
  return CopyInto(target, static_cast<const uint8_t*>(src), srcSize, srcOffset, count, destOffset, false, destWrap,
                  srcWrap);
}

void IBuffer::Copy(int32_t srcOffset, int32_t count, IBuffer* dest, int32_t destOffset) {
  if (!dest) return;
  // An empty destination grows whatever its type, so copying into a fresh buffer allocates it.
  const bool grow = dest->type == eBuffer_Grow || dest->size == 0;
  if (dest != this) {
    CopyMemory(dest, data, size, srcOffset, count, destOffset, grow, dest->type == eBuffer_Wrap,
               type == eBuffer_Wrap);
    return;
  }
  // Copying within one buffer: the source must survive a resize of the
  // destination.
  if (size < 1) return;
  // In a wrapping copy within one buffer, a later piece could also read bytes an earlier piece
  // just wrote; reading from the snapshot keeps every read on the original bytes.
  uint8_t* snapshot = static_cast<uint8_t*>(Ds_Alloc(size_t(size), false));
  std::memcpy(snapshot, data, size_t(size));
  CopyMemory(this, snapshot, size, srcOffset, count, destOffset, grow, type == eBuffer_Wrap, type == eBuffer_Wrap);
  Ds_Free(snapshot);
}

// Returns a new Ds_Alloc block that the caller frees with Ds_Free, or null with *length 0. It
// never wraps: size 10, offset 15 and count -1 give offset 9 and one byte.
uint8_t* IBuffer::CopyRegion(int32_t offset, int32_t count, int32_t* length) const {
  *length = 0;
  if (size <= 0) return nullptr;
  if (offset < 0) offset = 0;
  if (offset > size - 1) offset = size - 1;
  if (count < 0) count = size;
  if (count > size - offset) count = size - offset;
  if (count <= 0) return nullptr;
  uint8_t* copy = static_cast<uint8_t*>(Ds_Alloc(size_t(count), false));
  std::memcpy(copy, data + offset, size_t(count));
  *length = count;
  return copy;
}

int32_t IBuffer::CopyFromMemory(const void* memory, int32_t memorySize, int32_t srcOffset, int32_t count,
                                int32_t destOffset) {
  // The result is 1 for any non-null memory, whether or not bytes were copied; the source never
  // wraps.
  if (!memory) return 0;
  CopyMemory(this, memory, memorySize, srcOffset, count, destOffset, type == eBuffer_Grow || size == 0,
             type == eBuffer_Wrap, false);
  return 1;
}

// Writes elementSize * elementCount bytes at the cursor and moves the cursor past them; the
// product is taken in 64 bits.
int32_t IBuffer::WriteRaw(const void* bytes, int32_t elementSize, int32_t elementCount) {
  const int64_t total = int64_t(elementSize) * elementCount;
  if (!bytes || total < 1 || elementSize < 1) return 0;
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  // A grow buffer extends to hold the whole write; a negative cursor counts as 0.
  if (type == eBuffer_Grow) {
    const int64_t pos = cursor > 0 ? cursor : 0;
    if (!Buffer_GrowthFits(pos + total)) return 0;
    if (pos + total > size) Resize(int32_t(pos + total));
    std::memcpy(data + pos, src, size_t(total));
    cursor = int32_t(pos + total);
    UpdateUsed(cursor);
    return int32_t(total);
  }
  if (size < 1) return 0;
  // Example for a wrap buffer: size 8, cursor 6 and 20 bytes. The first 12 bytes are skipped,
  // writing starts at (6 + 12) % 8 = 2, the pieces are (2, 6) and (0, 2), and the cursor ends at
  // 2, as writing all 20 bytes in order from 6 would leave it.
  if (type == eBuffer_Wrap) {
    int64_t pos = WrapPosition(cursor, size);
    int64_t left = total;
    // Only the last lap of a write longer than the buffer stays.
    if (left > size) {
      src += left - size;
      pos = WrapPosition(pos + (left - size), size);
      left = size;
      UpdateUsed(size);
    }
    cursor = int32_t(ForEachWrappedPiece(pos, left, size, [&](int64_t at, int64_t piece) {
      std::memcpy(data + at, src, size_t(piece));
      UpdateUsed(at + piece);
      src += piece;
    }));
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
  }
  // A fixed-size write stops at the buffer's end and returns only the bytes stored, or 0 when the
  // cursor is already at or past the end.
  const int64_t pos = cursor > 0 ? cursor : 0;
  if (pos >= size) return 0;
  const int64_t n = total < size - pos ? total : size - pos;
  std::memcpy(data + pos, src, size_t(n));
  cursor = int32_t(pos + n);
  UpdateUsed(cursor);
  return int32_t(n);
}

int32_t IBuffer::ReadRaw(void* bytes, int32_t elementSize, int32_t elementCount) {
  const int64_t total = int64_t(elementSize) * elementCount;
  if (!bytes || total < 1 || elementSize < 1) return 0;
  uint8_t* dst = static_cast<uint8_t*>(bytes);
  if (size < 1) return 0;
  // A wrap read goes round as often as asked, so dst can receive more bytes than the buffer holds,
  // repeated.
  if (type == eBuffer_Wrap) {
    cursor = int32_t(ForEachWrappedPiece(WrapPosition(cursor, size), total, size, [&](int64_t at, int64_t piece) {
      std::memcpy(dst, data + at, size_t(piece));
      dst += piece;
    }));
    return total > INT32_MAX ? INT32_MAX : int32_t(total);
  }
  // Other buffers give a short read at the end, and reading never changes the used size.
  const int64_t pos = cursor > 0 ? cursor : 0;
  if (pos >= size) return 0;
  const int64_t n = total < size - pos ? total : size - pos;
  std::memcpy(dst, data + pos, size_t(n));
  cursor = int32_t(pos + n);
  return int32_t(n);
}

void IBuffer::Fill(int32_t offset, int32_t regionSize, int32_t t, const BufferArg& value, int32_t stride,
                   bool zeroGaps) {
  // f16 and types outside U8..Text write nothing. The value is encoded once, with Fill's
  // conversion, and then repeated.
  if (size <= 0 || t < eBuffer_U8 || t > eBuffer_Text || t == eBuffer_F16) return;
  EncodedValue ev;
  if (!BufferArg_Encode(t, value, &ev, true)) return;
  const int64_t n = ev.count;

  // left counts the region's bytes still to fill, and a negative regionSize means the whole
  // buffer. A wrap buffer may go round. Other buffers must start inside the buffer and stop at its
  // end.
  int64_t left = regionSize < 0 ? size : regionSize;
  int64_t pos;
  if (type == eBuffer_Wrap) {
    pos = WrapPosition(offset, size);
  } else {
    if (offset < 0 || offset >= size) return;
    pos = offset;
    if (left > size - pos) left = size - pos;
  }

  // Writes len bytes at pos in pieces that stop at the buffer's end. These are value bytes when
  // src is set, or zeros for a gap when zeroGaps is set; otherwise a gap keeps its bytes but still
  // counts as used. Reaching the end of a non-wrap buffer ends the whole fill by clearing left.
  auto put = [&](const uint8_t* src, int64_t len) {
    while (len > 0) {
      int64_t piece = len < size - pos ? len : size - pos;
      if (src) {
        std::memcpy(data + pos, src, size_t(piece));
        src += piece;
      } else if (zeroGaps) {
        std::memset(data + pos, 0, size_t(piece));
      }
      UpdateUsed(pos + piece);
      len -= piece;
      left -= piece;
      pos += piece;
      if (pos >= size) {
        if (type != eBuffer_Wrap) {
          left = 0;
          return;
        }
        pos = 0;
      }
    }
  };

  if (n > 0) {
    // With a stride, each step writes the first min(n, stride) value bytes and then a gap up to
    // the stride. n 4, stride 6 and 20 bytes give three values, each followed by two gap bytes,
    // and the last two bytes become the final gap.
    if (stride > 0) {
      const int64_t part = n < stride ? n : stride;
      while (left >= part) {
        put(ev.bytes, part);
        int64_t gap = stride - part;
        put(nullptr, gap < left ? gap : left);
      }
    } else {
      // Without a stride, each value starts on the buffer's alignment. Alignment 4, n 2 and pos 1
      // give a 3-byte gap, the value at 4, a 2-byte gap, then the value at 8. The loop stops once
      // the next gap or value no longer fits.
      const int64_t a = alignment;
      while (left > 0) {
        int64_t mis = pos % a;
        int64_t gap = mis ? a - mis : 0;
        if (gap > left) break;
        put(nullptr, gap);
        if (left < n) break;
        put(ev.bytes, n);
      }
    }
  }
  // What cannot hold a whole value is one gap (an empty text stores nothing).
  put(nullptr, left);
}

// Saves the clamped region that CopyRegion gives; the result is the file write's.
bool IBuffer::Save(const char* fileName, int32_t offset, int32_t count) {
  if (!fileName) return false;
  int32_t length = 0;
  uint8_t* region = CopyRegion(offset, count, &length);
  bool ok = LoadSave_WriteFile(fileName, region, length);
  Ds_Free(region);
  return ok;
}

int32_t IBuffer::Load(const char* fileName, int32_t srcOffset, int32_t count, int32_t destOffset) {
  if (!fileName) return 0;
  // Web addresses give 0 without any read.
  if (std::strncmp(fileName, "http://", 7) == 0 || std::strncmp(fileName, "https://", 8) == 0) return 0;
  int32_t length = 0;
  // A file in the save area is read in preference to the bundled file of the same name.
  char* file = LoadSave_SaveFileExists(fileName) ? LoadSave_ReadSaveFile(fileName, &length)
                                                 : LoadSave_ReadBundleFile(fileName, &length);
  if (!file) return 0;
  CopyFromMemory(file, length, srcOffset, count, destOffset);
  LoadSave_FreeBlock(file);
  // Returns 1 once the file is read, whatever the copy stored.
  return 1;
}

void IBuffer::Base64Encode(std::string* result, int32_t offset, int32_t count) {
  if (!result) return;
  int32_t length = 0;
  uint8_t* region = CopyRegion(offset, count, &length);
  // Makes room for 4 characters per started group of 3 bytes, plus a terminator: 5 bytes give 8 +
  // 1. The resize then trims the text to the characters written.
  std::string text(size_t(4 * ((int64_t(length) + 2) / 3)) + 1, '\0');
  ::Base64Encode(region, length, text.data());
  text.resize(std::strlen(text.c_str()));
  *result = std::move(text);
  Ds_Free(region);
}

int32_t IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t count) {
  if (!text) return 0;
  const int64_t textLength = int64_t(std::strlen(text));
  // 8 characters give 6 + 4 = 10 zeroed bytes; kBufferMaxSize bounds this allocation.
  const int64_t blockSizeWanted = textLength * 3 / 4 + 4;
  if (blockSizeWanted > kBufferMaxSize) return 0;
  uint8_t* decoded = static_cast<uint8_t*>(Ds_Alloc(size_t(blockSizeWanted), true));
  ::Base64Decode(text, int32_t(blockSizeWanted), decoded, nullptr);
  // The whole zeroed block, not only the bytes decoded, is the copy source, so count (negative for
  // all of it) sets how much lands at destOffset.
  CopyFromMemory(decoded, int32_t(blockSizeWanted), 0, count, destOffset);
  Ds_Free(decoded);
  return 1;
}

void IBuffer::Md5(std::string* result, int32_t offset, int32_t count) {
  // A null result or an empty buffer leaves the result unchanged.
  if (!result || size == 0) return;
  MD5Context ctx;
  MD5Init(&ctx);
  DigestRegion(this, offset, count, [&](const uint8_t* p, uint32_t n) { MD5Update(&ctx, p, n); });
  MD5Final(&ctx);
  char hex[33];
  // Two lowercase hex digits per digest byte. The size 3 leaves room for snprintf's terminator,
  // which the last pass puts at hex[32].
  for (int i = 0; i < 16; i++) std::snprintf(hex + i * 2, 3, "%02x", ctx.digest[i]);
  result->assign(hex, 32);
}

void IBuffer::Sha1(std::string* result, int32_t offset, int32_t count) {
  if (!result) return;
  SHA1Context ctx;
  SHA1Reset(&ctx);
  DigestRegion(this, offset, count, [&](const uint8_t* p, uint32_t n) { SHA1Input(&ctx, p, n); });
  SHA1Result(&ctx);
  char hex[41];
  // Each of the five digest words prints as eight hex digits, most significant first, giving 40
  // characters.
  for (int i = 0; i < 5; i++) std::snprintf(hex + i * 8, 9, "%08x", ctx.digest[i]);
  result->assign(hex, 40);
}

void IBuffer::GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap) {
  (void)mode;
  const BufferSurfaceHooks& h = g_BufferSurfaceHooks;
  // Every hook used here must be set and the surface must exist, or nothing is read.
  if (!h.exists || !h.width || !h.height || !h.grabPixels || !h.exists(surface)) return;
  const int64_t w = h.width(surface), ht = h.height(surface);
  if (w <= 0 || ht <= 0 || offset < 0) return;
  // Four bytes per pixel, with rows placed pitch bytes apart from offset. w 10, ht 3 and rowGap 8
  // give row 40, pitch 48 and the last row at offset + 96, so offset + 136 must not pass size.
  const int64_t row = 4 * w;
  const int64_t pitch = row + rowGap;
  const int64_t last = offset + (ht - 1) * pitch;
  if (last < 0 || last + row > size) return;
  // Bounds the pixel block allocated below by kBufferMaxSize.
  if (w * ht > kBufferMaxSize / 4) return;
  uint8_t* pixels = static_cast<uint8_t*>(Ds_Alloc(size_t(row * ht), false));
  // The buffer is written, and its used size raised, only when grabPixels reports success.
  if (h.grabPixels(surface, 0, 0, int32_t(w), int32_t(ht), pixels)) {
    for (int64_t r = 0; r < ht; r++) std::memcpy(data + offset + r * pitch, pixels + r * row, size_t(row));
    UpdateUsed(last + row);
  }
  Ds_Free(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t rowGap) {
  (void)rowGap;
  const BufferSurfaceHooks& h = g_BufferSurfaceHooks;
  if (!h.exists || !h.width || !h.height || !h.putPixels || !h.exists(surface)) return;
  const int64_t w = h.width(surface), ht = h.height(surface);
  // The source bytes are packed four per pixel from offset, and the buffer must hold all 4 * w *
  // ht of them.
  if (w <= 0 || ht <= 0 || offset < 0 || offset + 4 * w * ht > size) return;
  h.putPixels(surface, data + offset, 0, 0, int32_t(w), int32_t(ht));
}
