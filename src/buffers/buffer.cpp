/*
 * Keeps a block with an aligned data pointer inside it, a cursor, a used size and, for wrap
 * buffers, wrapOffset: the alignment phase of position 0. Write and Read first align the cursor
 * against that phase, then encode through BufferArg_Encode or decode through DecodeValue. The
 * buffer's kind decides what happens at the end of the block: grow buffers double through Resize,
 * wrap buffers go on from 0, and the others refuse. Peek and Poke work at absolute offsets and
 * leave the cursor alone. Buffer_Fast replaces these four methods with unaligned single-byte
 * access.
 */
#include "buffers/buffer.h"

#include "buffers/buffer_convert.h"
#include "buffers/buffer_manager.h"
#include "core/ds_memory.h"
#include "core/size_limits.h"

#include <cstdio>
#include <cstring>

BufferSurfaceHooks g_BufferSurfaceHooks;

namespace {

// Returns the smallest power of two at least as large as the request, capped at 1024: 3 gives 4,
// 5000 gives 1024, and 0 or a negative request gives 1.
int32_t RoundAlignment(int32_t requested) {
  int32_t a = 1;
  while (a < requested && a < 1024) a <<= 1;
  return a;
}

int32_t ClampSize(int32_t size) {
  if (size < 0) return 0;
  return size > kBufferMaxSize ? kBufferMaxSize : size;
}

// Steps forward to the next multiple of alignment: an address ending in 3 with alignment 8 moves
// (8 - 3) & 7 = 5 bytes, and an aligned address moves 0.
uint8_t* AlignInside(uint8_t* block, int32_t alignment) {
  uintptr_t p = reinterpret_cast<uintptr_t>(block);
  uintptr_t mask = uintptr_t(alignment) - 1;
  return block + ((uintptr_t(alignment) - (p & mask)) & mask);
}

int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

bool IsStringType(int32_t type) { return type == eBuffer_String || type == eBuffer_Text; }

// Turns the stored bytes of a fixed-size type into the value the scripts
// see; false for types that cannot be decoded (f16, strings, unknown).
bool DecodeValue(int32_t type, const uint8_t* b, BufferValue* out) {
  // Assembles the value little-endian from Buffer_SizeOf(type) bytes; the callers pass zeroed
  // 8-byte arrays.
  uint64_t raw = 0;
  int32_t n = Buffer_SizeOf(type);
  for (int32_t i = n - 1; i >= 0; i--) raw = (raw << 8) | b[i];
  switch (type) {
    case eBuffer_U8:
    case eBuffer_Bool:
      out->kind = BufferValue::kInt32;
      out->integer = int32_t(uint8_t(raw));
      return true;
    case eBuffer_S8:
      out->kind = BufferValue::kInt32;
      out->integer = int8_t(uint8_t(raw));
      return true;
    case eBuffer_U16:
      out->kind = BufferValue::kInt32;
      out->integer = uint16_t(raw);
      return true;
    case eBuffer_S16:
      out->kind = BufferValue::kInt32;
      out->integer = int16_t(uint16_t(raw));
      return true;
    case eBuffer_U32:
      // Unsigned values above INT32_MAX need the 64-bit kind to stay positive.
      out->kind = BufferValue::kInt64;
      out->integer = uint32_t(raw);
      return true;
    case eBuffer_S32:
      out->kind = BufferValue::kInt32;
      out->integer = int32_t(uint32_t(raw));
      return true;
    case eBuffer_F32: {
      float f;
      uint32_t bits = uint32_t(raw);
      std::memcpy(&f, &bits, 4);
      out->SetReal(f);
      return true;
    }
    case eBuffer_F64: {
      double d;
      std::memcpy(&d, &raw, 8);
      out->SetReal(d);
      return true;
    }
    case eBuffer_U64:
      out->kind = BufferValue::kInt64;
      out->integer = int64_t(raw);
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t Buffer_WriteU32(IBuffer* buffer, uint32_t value) {
  return buffer->Write(eBuffer_U32, BufferArg::Integer(int64_t(value)));
}

int32_t Buffer_WriteS32(IBuffer* buffer, int32_t value) {
  return buffer->Write(eBuffer_S32, BufferArg::Integer(value));
}

int32_t Buffer_WriteU64(IBuffer* buffer, uint64_t value) {
  // The 64-bit write takes the bit pattern, so values past 2^63 survive.
  return buffer->Write(eBuffer_U64, BufferArg::Integer(int64_t(value)));
}

int32_t Buffer_SizeOf(int32_t type) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool:
      return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16:
      return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32:
      return 4;
    case eBuffer_F64:
    case eBuffer_U64:
      return 8;
    default:
      return 0;
  }
}

// The block has alignment extra bytes, so data, moved forward to the alignment, still has size
// bytes behind it; usedSize starts at the full size.
IBuffer::IBuffer(int32_t requestedSize, int32_t kind, int32_t requestedAlignment) {
  size = ClampSize(requestedSize);
  type = kind;
  alignment = RoundAlignment(requestedAlignment);
  blockSize = size + alignment;
  block = static_cast<uint8_t*>(Ds_Alloc(size_t(blockSize), true));
  data = AlignInside(block, alignment);
  usedSize = size;
}

// Here data is the given memory itself, unaligned, though the alignment still steps the cursor;
// null memory gives a buffer of size 0.
IBuffer::IBuffer(void* memory, int32_t memorySize, int32_t kind, int32_t requestedAlignment, bool owns) {
  block = static_cast<uint8_t*>(memory);
  data = block;
  size = memory ? ClampSize(memorySize) : 0;
  blockSize = size;
  type = kind;
  alignment = RoundAlignment(requestedAlignment);
  usedSize = size;
  ownsData = owns;
}

IBuffer::IBuffer() = default;

bool Buffer_GrowthFits(int64_t end) {
  if (end <= kMaxBufferBytes) return true;
  char text[128];
  std::snprintf(text, sizeof text, "Buffer growth to %lld bytes is past the largest buffer (%d bytes)",
                static_cast<long long>(end), kMaxBufferBytes);
  Buffer_ReportError(text, false);
  return false;
}

IBuffer::~IBuffer() {
  if (ownsData) Ds_Free(block);
}

void IBuffer::UpdateUsed(int64_t end) {
  if (end > usedSize) usedSize = end > size ? size : int32_t(end);
}

void IBuffer::WrapCursor() {
  if (type != eBuffer_Wrap || size <= 0 || cursor < size) return;
  // Each lap moves the stream position by size, which shifts the phase by size mod alignment: size
  // 10, alignment 4 and cursor 23 make two laps, the phase grows by 2 * 2 = 4 (unchanged mod 4),
  // and the cursor becomes 3.
  int64_t laps = cursor / size;
  int64_t a = alignment;
  wrapOffset = int32_t((wrapOffset + (laps % a) * (size % a)) % a);
  cursor = int32_t(cursor - laps * size);
}

void IBuffer::AlignCursor() {
  int64_t mask = int64_t(alignment) - 1;
  // Rounds the stream position cursor + wrapOffset up to the alignment: alignment 4, wrapOffset 2
  // and cursor 5 give 7, rounded up to 8, so the cursor becomes 6; the result saturates at
  // INT32_MAX.
  int64_t stream = ((int64_t(cursor) + wrapOffset + mask) & ~mask) - wrapOffset;
  cursor = stream > INT32_MAX ? INT32_MAX : int32_t(stream);
  WrapCursor();
}

int32_t IBuffer::Write(int32_t t, const BufferArg& value) {
  AlignCursor();
  // Aligning can put the cursor at or past the end, and only a grow buffer may still write from
  // there.
  if (cursor >= size && type != eBuffer_Grow) return -2;
  if (t < eBuffer_U8 || t > eBuffer_Text) return -1;
  EncodedValue ev;
  if (!BufferArg_Encode(t, value, &ev)) return -1;
  const int64_t end = int64_t(cursor) + ev.count;
  if (end > size) {
    if (type == eBuffer_Grow) {
      if (!Buffer_GrowthFits(end)) return -2;
      // Doubling from 0 never makes room: an empty buffer starts from 1.
      int64_t grown = size > 0 ? size : 1;
      while (grown < end) grown *= 2;
      // Buffer_GrowthFits has ensured end <= kMaxBufferBytes, so even the capped size covers end
      // and Resize keeps the cursor; a size of 100 with end 300 doubles to 200, then 400.
      Resize(int32_t(grown > kMaxBufferBytes ? kMaxBufferBytes : grown));
    } else if (type == eBuffer_Wrap) {
      // The value is split at the end of the block, its first bytes last in the block and the rest
      // from 0; each wrap shifts the phase by size mod alignment.
      for (int32_t i = 0; i < ev.count; i++) {
        data[cursor++] = ev.bytes[i];
        if (cursor >= size) {
          cursor = 0;
          wrapOffset = int32_t((int64_t(wrapOffset) + size) % alignment);
          // Every byte up to the end now holds data.
          usedSize = size;
        }
      }
      UpdateUsed(cursor);
      return 0;
    } else {
      return -2;
    }
  }
  switch (ev.count) {
    // Fixed sizes let the compiler store the value in one move.
    case 1: data[cursor] = ev.bytes[0]; break;
    case 2: std::memcpy(data + cursor, ev.bytes, 2); break;
    case 4: std::memcpy(data + cursor, ev.bytes, 4); break;
    case 8: std::memcpy(data + cursor, ev.bytes, 8); break;
    case 0: break;
    default: std::memcpy(data + cursor, ev.bytes, size_t(ev.count)); break;
  }
  cursor = int32_t(end);
  UpdateUsed(cursor);
  return 0;
}

int32_t IBuffer::Read(int32_t t, BufferValue* out) {
  out->SetReal(0.0);
  AlignCursor();
  if (cursor >= size) {
    out->SetReal(-3.0);
    return -1;
  }
  // A string ends at the first zero byte in the used part, or at usedSize when there is none; the
  // cursor then moves past its length plus one, so a read at usedSize gives an empty string and
  // advances by one.
  if (IsStringType(t)) {
    int32_t length = 0;
    if (cursor < usedSize) {
      const void* zero = std::memchr(data + cursor, 0, size_t(usedSize - cursor));
      length = zero ? int32_t(static_cast<const uint8_t*>(zero) - (data + cursor)) : usedSize - cursor;
    }
    out->kind = BufferValue::kString;
    out->text.assign(reinterpret_cast<const char*>(data + cursor), size_t(length));
    cursor = ClampToInt32(int64_t(cursor) + length + 1);
    return 0;
  }
  const int32_t n = Buffer_SizeOf(t);
  uint8_t bytes[8] = {};
  // Only a wrap buffer reads a value across its end, taking its bytes from the end first and then
  // from 0.
  if (int64_t(cursor) + n > size) {
    if (type != eBuffer_Wrap) {
      out->SetReal(-3.0);
      return -1;
    }
    for (int32_t i = 0; i < n; i++) {
      bytes[i] = data[cursor++];
      if (cursor >= size) {
        cursor = 0;
        wrapOffset = int32_t((int64_t(wrapOffset) + size) % alignment);
      }
    }
  } else {
    switch (n) {
      case 1: bytes[0] = data[cursor]; break;
      case 2: std::memcpy(bytes, data + cursor, 2); break;
      case 4: std::memcpy(bytes, data + cursor, 4); break;
      case 8: std::memcpy(bytes, data + cursor, 8); break;
      default: break;
    }
    cursor += n;
  }
  // f16 and unknown types have size 0, so the cursor stays put and DecodeValue refuses them.
  return DecodeValue(t, bytes, out) ? 0 : -1;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case eBuffer_SeekStart:
      // Negative offsets clamp to 0, but offsets past the end are kept: later reads fail there,
      // and only a grow buffer can write there.
      cursor = offset > 0 ? offset : 0;
      wrapOffset = 0;
      break;
    case eBuffer_SeekEnd: {
      int32_t back = offset < 0 ? 0 : offset > size ? size : offset;
      cursor = size - back;
      wrapOffset = 0;
      break;
    }
    case eBuffer_SeekRelative: {
      int64_t p = int64_t(cursor) + offset;
      if (type == eBuffer_Wrap) {
        if (size <= 0) {
          p = 0;
        } else {
          const int64_t a = alignment;
          if (p < 0) {
            // Going back over the start adds whole laps of size, each shifting the phase by -size
            // mod alignment: size 10, alignment 4, cursor 2 and offset -5 give p = -3, one lap, a
            // phase shift of 2 and position 7.
            int64_t laps = (-p + size - 1) / size;
            int64_t step = (a - size % a) % a;
            wrapOffset = int32_t((wrapOffset + (laps % a) * step) % a);
            p += laps * size;
          }
          if (p >= size) {
            int64_t laps = p / size;
            wrapOffset = int32_t((wrapOffset + (laps % a) * (size % a)) % a);
            p -= laps * size;
          }
        }
      } else if (p < 0) {
        p = 0;
      }
      cursor = ClampToInt32(p);
      break;
    }
    default:
      break;
  }
  return cursor;
}

void IBuffer::Peek(int32_t offset, int32_t t, BufferValue* out) {
  out->SetReal(0.0);
  const int32_t n = Buffer_SizeOf(t);
  // Peek neither moves nor aligns the cursor; on any refusal out stays the number 0.
  if (offset < 0 || n == 0 || t == eBuffer_F16) return;
  uint8_t bytes[8] = {};
  if (type == eBuffer_Wrap) {
    if (size <= 0) return;
    // The offset folds into the block, and a value may straddle the end, its later bytes read from
    // 0.
    int32_t p = offset % size;
    for (int32_t i = 0; i < n; i++) {
      bytes[i] = data[p];
      if (++p >= size) p = 0;
    }
  } else {
    if (int64_t(offset) + n > size) return;
    std::memcpy(bytes, data + offset, size_t(n));
  }
  DecodeValue(t, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t t, const BufferArg& value) {
  if (offset < 0 || t < eBuffer_U8 || t > eBuffer_Text || t == eBuffer_F16) return;
  EncodedValue ev;
  if (!BufferArg_Encode(t, value, &ev)) return;
  if (type == eBuffer_Wrap) {
    if (size <= 0) return;
    offset %= size;
  } else if (int64_t(offset) + ev.count > size) {
    return;
  }
  UpdateUsed(int64_t(offset) + ev.count);
  int32_t p = offset;
  if (type != eBuffer_Wrap) {
    if (ev.count > 0) std::memcpy(data + p, ev.bytes, size_t(ev.count));
    return;
  }
  for (int32_t i = 0; i < ev.count; i++) {
    data[p] = ev.bytes[i];
    if (++p >= size) p = 0;
  }
}

// Always allocates a new aligned block and copies the smaller of the old and new sizes; given
// memory is freed only if owned, and the buffer owns its block afterwards. A cursor at or past the
// new end returns to 0 with the phase reset.
void IBuffer::Resize(int32_t newSize) {
  newSize = ClampSize(newSize);
  const int32_t newBlockSize = newSize + alignment;
  uint8_t* newBlock = static_cast<uint8_t*>(Ds_Alloc(size_t(newBlockSize), true));
  uint8_t* newData = AlignInside(newBlock, alignment);
  const int32_t keep = size < newSize ? size : newSize;
  if (keep > 0 && data) std::memcpy(newData, data, size_t(keep));
  if (ownsData) Ds_Free(block);
  block = newBlock;
  blockSize = newBlockSize;
  data = newData;
  size = newSize;
  ownsData = true;
  if (cursor >= newSize) {
    cursor = 0;
    wrapOffset = 0;
  }
  if (usedSize > size) usedSize = size;
  UpdateUsed(cursor);
}

int32_t IBuffer::WriteString(const char* text) {
  static const char kNullText[] = "\x04";
  return Write(eBuffer_String, BufferArg::Text(text ? text : kNullText));
}

char* IBuffer::ReadString() {
  BufferValue v;
  if (Read(eBuffer_String, &v) != 0 || v.kind != BufferValue::kString) return nullptr;
  char* copy = static_cast<char*>(Ds_Alloc(v.text.size() + 1, true));
  std::memcpy(copy, v.text.data(), v.text.size());
  return copy;
}

int32_t Buffer_Fast::Write(int32_t t, const BufferArg& value) {
  // Other types answer -4 with nothing written; there is no alignment or growth, and only the
  // value's low byte is stored.
  if (t != eBuffer_U8) return -4;
  if (cursor >= size) return -2;
  data[cursor++] = uint8_t(BufferArg_ToInt32(value));
  return 0;
}

int32_t Buffer_Fast::Read(int32_t t, BufferValue* out) {
  out->SetReal(0.0);
  if (t != eBuffer_U8) return -4;
  if (cursor >= size) return -2;
  out->SetReal(data[cursor++]);
  return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t t, BufferValue* out) {
  out->SetReal(0.0);
  if (t == eBuffer_U8 && offset >= 0 && offset < size) out->SetReal(data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t t, const BufferArg& value) {
  if (t == eBuffer_U8 && offset >= 0 && offset < size) data[offset] = uint8_t(BufferArg_ToInt32(value));
}
