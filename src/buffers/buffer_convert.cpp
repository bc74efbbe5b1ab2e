/*
 * Turns a script argument, which holds a real, an integer or a text, into numbers of each width
 * and into the bytes a typed buffer write stores. Every numeric conversion goes through Number,
 * which reads a text with strtod. Conversions to integers truncate and give 0 for a non-finite
 * value. BufferArg_Encode sizes the value with Buffer_SizeOf, stores integers little-endian and
 * floats in the machine's own layout. For texts it points bytes at the argument's text or at
 * rendered inside the EncodedValue, so those bytes stay valid only while both live.
 */
#include "buffers/buffer_convert.h"

#include "core/numeric.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A text as a number, as scripts read "12" or " 3.5".
double TextNumber(const char* text) {
  // strtod skips leading spaces and ignores trailing characters: "12abc" reads 12, and a text with
  // no number at its start reads 0.
  if (!text) return 0.0;
  char* end = nullptr;
  double d = std::strtod(text, &end);
  return end == text ? 0.0 : d;
}

double Number(const BufferArg& v) {
  switch (v.kind) {
    case BufferArg::kReal: return v.real;
    case BufferArg::kInteger: return double(v.integer);
    default: return TextNumber(v.text);
  }
}

void StoreLittleEndian(uint8_t* p, uint64_t v, int n) {
  // Low byte first, and only n bytes are kept: 0x1234 with n 2 stores 0x34 then 0x12.
  for (int i = 0; i < n; i++) p[i] = uint8_t(v >> (8 * i));
}

int32_t TextLength(const char* text) {
  size_t n = std::strlen(text);
  return n > size_t(kBufferMaxSize) ? kBufferMaxSize : int32_t(n);
}

}  // namespace

int32_t BufferArg_ToInt32(const BufferArg& v) {
  // Integers keep their low 32 bits: 4294967295 gives -1.
  if (v.kind == BufferArg::kInteger) return int32_t(uint32_t(uint64_t(v.integer)));
  double d = Number(v);
  return std::isfinite(d) ? TruncToInt32(d) : 0;
}

uint32_t BufferArg_ToUint32(const BufferArg& v) {
  if (v.kind == BufferArg::kInteger) return uint32_t(uint64_t(v.integer));
  double d = Number(v);
  // A real goes through 64-bit truncation and then keeps its low 32 bits, so -1.0 gives
  // 0xFFFFFFFF.
  return std::isfinite(d) ? uint32_t(uint64_t(TruncToInt64(d))) : 0;
}

int64_t BufferArg_ToInt64(const BufferArg& v) {
  if (v.kind == BufferArg::kInteger) return v.integer;
  double d = Number(v);
  return std::isfinite(d) ? TruncToInt64(d) : 0;
}

double BufferArg_ToReal(const BufferArg& v) { return Number(v); }

float BufferArg_ToFloat(const BufferArg& v) {
  return DoubleToFloat(Number(v));
}

bool BufferArg_ToBool(const BufferArg& v) {
  // Integers count as true above 0; every other value counts as true above 0.5.
  if (v.kind == BufferArg::kInteger) return v.integer > 0;
  return Number(v) > 0.5;
}

bool BufferArg_Encode(int32_t type, const BufferArg& v, EncodedValue* out, bool fillConversion) {
  out->bytes = out->local;
  out->count = Buffer_SizeOf(type);
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_S16:
    case eBuffer_S32:
      // Only the low count bytes of the 32-bit value are stored: 300 written as U8 becomes 44.
      StoreLittleEndian(out->local, uint32_t(BufferArg_ToInt32(v)), out->count);
      return true;
    case eBuffer_U16:
    case eBuffer_U32: {
      uint32_t u = fillConversion ? uint32_t(BufferArg_ToInt32(v)) : BufferArg_ToUint32(v);
      StoreLittleEndian(out->local, u, out->count);
      return true;
    }
    case eBuffer_F32: {
      float f = BufferArg_ToFloat(v);
      std::memcpy(out->local, &f, 4);
      return true;
    }
    case eBuffer_F64: {
      double d = BufferArg_ToReal(v);
      std::memcpy(out->local, &d, 8);
      return true;
    }
    case eBuffer_Bool:
      out->local[0] = BufferArg_ToBool(v) ? 1 : 0;
      return true;
    case eBuffer_U64:
      StoreLittleEndian(out->local, uint64_t(BufferArg_ToInt64(v)), 8);
      return true;
    case eBuffer_String:
    case eBuffer_Text: {
      const char* text = v.text;
      if (v.kind != BufferArg::kText) {
        // A number written as text reads as the engine prints numbers.
        double d = Number(v);
        // NaN renders as "NaN" and integers exactly. Whole reals below 9.2e18 in magnitude render
        // without decimals (3.0 as "3"), and other reals with two decimals (2.5 as "2.50").
        if (std::isnan(d))
          std::snprintf(out->rendered, sizeof(out->rendered), "NaN");
        else if (v.kind == BufferArg::kInteger)
          std::snprintf(out->rendered, sizeof(out->rendered), "%lld", static_cast<long long>(v.integer));
        else if (d == std::floor(d) && std::fabs(d) < 9.2e18)
          std::snprintf(out->rendered, sizeof(out->rendered), "%lld", static_cast<long long>(d));
        else
          std::snprintf(out->rendered, sizeof(out->rendered), "%.2f", d);
        text = out->rendered;
      }
      if (!text) return false;
      out->bytes = reinterpret_cast<const uint8_t*>(text);
      // A string counts its terminator: "ab" is 3 bytes as a string and 2 as text.
      out->count = TextLength(text) + (type == eBuffer_String ? 1 : 0);
      return true;
    }
    default:
      return false;
  }
}
