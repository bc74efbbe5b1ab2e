// IBuffer: the engine's byte buffer. A block of bytes with a cursor, typed
// reads and writes at an aligned cursor, and a kind that decides what
// happens at the end of the block (stop, grow or wrap). Saved games, file
// handles, network packets and the buffer_* built-ins all use this one class.
#pragma once

#include <cstdint>
#include <string>

enum BufferKind : int32_t {
  eBuffer_Fixed = 0,
  eBuffer_Grow = 1,
  eBuffer_Wrap = 2,
  eBuffer_Fast = 3,
  eBuffer_VBuffer = 4,
  eBuffer_Network = 5,
};

enum BufferType : int32_t {
  eBuffer_U8 = 1,
  eBuffer_S8 = 2,
  eBuffer_U16 = 3,
  eBuffer_S16 = 4,
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F16 = 7,
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_Bool = 10,
  eBuffer_String = 11,
  eBuffer_U64 = 12,
  eBuffer_Text = 13,
};

enum BufferSeek : int32_t {
  eBuffer_SeekStart = 0,
  eBuffer_SeekRelative = 1,
  eBuffer_SeekEnd = 2,
};

// The biggest buffer: sizes, offsets and the block (size + alignment) stay
// inside 32 bits.
constexpr int32_t kBufferMaxSize = 0x7FFFFFFF - 1024;

// True when a buffer may grow to hold `end` bytes: growth that follows the
// data (a grow buffer's write past its end, a copy or a read of a file into
// it) stops at the largest buffer game code may make (kMaxBufferBytes), as
// buffer_create and buffer_resize do. False with a report otherwise.
bool Buffer_GrowthFits(int64_t end);

// A value handed to a typed write: a number, an integer or a text, as the
// caller's argument conversion produced it. The buffer converts it to the
// data type (a number truncates toward zero, out-of-range numbers give the
// type's "indefinite" value, a text of digits reads as its number).
struct BufferArg {
  enum Kind : uint8_t { kReal, kInteger, kText };
  Kind kind = kReal;
  double real = 0.0;
  int64_t integer = 0;
  const char* text = nullptr;  // kText; null means "no text"

  static BufferArg Real(double d) {
    BufferArg a;
    a.real = d;
    return a;
  }
  static BufferArg Integer(int64_t i) {
    BufferArg a;
    a.kind = kInteger;
    a.integer = i;
    return a;
  }
  static BufferArg Text(const char* s) {
    BufferArg a;
    a.kind = kText;
    a.text = s;
    return a;
  }
};

// A value read back: a number, an int32, an int64 or a string.
struct BufferValue {
  enum Kind : uint8_t { kReal, kInt32, kInt64, kString };
  Kind kind = kReal;
  double real = 0.0;
  int64_t integer = 0;  // kInt32 and kInt64
  std::string text;     // kString

  void SetReal(double d) {
    kind = kReal;
    real = d;
    integer = 0;
    text.clear();
  }
  // The value as a double, whatever its kind (a string gives 0).
  double AsReal() const { return kind == kReal ? real : kind == kString ? 0.0 : double(integer); }
};

// 1, 2, 4 or 8 for the fixed-size types; 0 for strings, texts and unknown
// types.
int32_t Buffer_SizeOf(int32_t type);

class IBuffer {
 public:
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  // Over given memory: no copy, not aligned; freed only when owns is set.
  IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
  // The empty default buffer: grow, alignment 1, nothing allocated.
  IBuffer();
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // 0 written; -1 refused type or a text argument with no text; -2 no room.
  virtual int32_t Write(int32_t type, const BufferArg& value);
  // 0 read; -1 failed, with out the number -3 when the read lies past the
  // end and 0 otherwise; a fast buffer also answers -4 and -2.
  virtual int32_t Read(int32_t type, BufferValue* out);
  virtual int32_t Seek(int32_t base, int32_t offset);
  virtual void Peek(int32_t offset, int32_t type, BufferValue* out);
  virtual void Poke(int32_t offset, int32_t type, const BufferArg& value);
  virtual bool Save(const char* fileName, int32_t offset, int32_t size);
  virtual int32_t Load(const char* fileName, int32_t srcOffset, int32_t count, int32_t destOffset);
  virtual void Base64Encode(std::string* result, int32_t offset, int32_t size);
  virtual int32_t Base64Decode(const char* text, int32_t destOffset, int32_t count);
  virtual void Md5(std::string* result, int32_t offset, int32_t size);
  virtual void Sha1(std::string* result, int32_t offset, int32_t size);
  virtual void Resize(int32_t newSize);
  virtual void Copy(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset);
  // A stride above 0 places values stride bytes apart; otherwise at the
  // alignment steps counted from the buffer's start.
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const BufferArg& value, int32_t stride,
                    bool zeroGaps);
  virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t rowGap);
  virtual void SetSurface(int32_t surface, int32_t offset, int32_t rowGap);

  // A null text is written as the one-character string "\x04".
  int32_t WriteString(const char* text);
  // A new zero-terminated copy of the next string (free with Ds_Free), or
  // null when the read fails.
  char* ReadString();
  int32_t GetUsedSize() const { return usedSize; }
  // Outside users of the memory (buffer sounds); a buffer in use cannot be
  // deleted by script.
  void AddUser() { inUseCount++; }
  void RemoveUser() {
    if (inUseCount > 0) inUseCount--;
  }

  // A copy of the region in a new block (free with Ds_Free), its length in
  // *length; null for an empty region.
  uint8_t* CopyRegion(int32_t offset, int32_t count, int32_t* length) const;
  // 0 for null memory, else 1 (even when nothing could be copied).
  int32_t CopyFromMemory(const void* memory, int32_t memorySize, int32_t srcOffset, int32_t count,
                         int32_t destOffset);
  int32_t WriteRaw(const void* bytes, int32_t elementSize, int32_t elementCount);
  int32_t ReadRaw(void* bytes, int32_t elementSize, int32_t elementCount);

  // Raises usedSize to cover the bytes up to end (never past size).
  void UpdateUsed(int64_t end);

  uint8_t* block = nullptr;
  int32_t blockSize = 0;
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t alignment = 1;
  int32_t type = eBuffer_Grow;
  int32_t cursor = 0;
  int32_t usedSize = 0;
  int32_t wrapOffset = 0;  // alignment phase of a wrap buffer's cursor 0
  int32_t inUseCount = 0;
  bool ownsData = true;

 protected:
  void AlignCursor();
  // Brings a wrapping position into 0..size-1, keeping the alignment phase.
  void WrapCursor();
};

class Buffer_Standard final : public IBuffer {
 public:
  Buffer_Standard(int32_t size, int32_t type, int32_t alignment) : IBuffer(size, type, alignment) {}
  Buffer_Standard(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns)
      : IBuffer(memory, size, type, alignment, owns) {}
  Buffer_Standard() = default;
  ~Buffer_Standard() override = default;
};

// Unsigned bytes only and no alignment: the fastest form for packets and
// recordings.
class Buffer_Fast final : public IBuffer {
 public:
  Buffer_Fast(int32_t size, int32_t type, int32_t alignment) : IBuffer(size, type, alignment) {}
  int32_t Write(int32_t type, const BufferArg& value) override;
  int32_t Read(int32_t type, BufferValue* out) override;
  void Peek(int32_t offset, int32_t type, BufferValue* out) override;
  void Poke(int32_t offset, int32_t type, const BufferArg& value) override;
};

// Integer writes through the buffer's typed Write, at its aligned cursor:
// u32 (a negative int32 given here is stored as its unsigned value), s32 and
// u64. Write's result.
int32_t Buffer_WriteU32(IBuffer* buffer, uint32_t value);
int32_t Buffer_WriteS32(IBuffer* buffer, int32_t value);
int32_t Buffer_WriteU64(IBuffer* buffer, uint64_t value);

// Copies count bytes (negative: the whole source) into a buffer; see the
// grow and wrap rules in the implementation. The destination position after
// the last byte, or -1.
int32_t CopyMemory(IBuffer* dest, const void* src, int32_t srcSize, int32_t srcOffset, int32_t count,
                   int32_t destOffset, bool grow, bool destWrap, bool srcWrap);
// The same between two plain blocks: no growth, no used size.
int32_t Buffer_CopyMemoryToMemory(void* dest, int32_t destSize, const void* src, int32_t srcSize,
                                  int32_t srcOffset, int32_t count, int32_t destOffset, bool destWrap,
                                  bool srcWrap);

// What the buffers need of the graphics device for surfaces. Unset hooks
// mean no surface exists. Pixels are 4 bytes each, row after row.
struct BufferSurfaceHooks {
  bool (*exists)(int32_t surface) = nullptr;
  int32_t (*width)(int32_t surface) = nullptr;
  int32_t (*height)(int32_t surface) = nullptr;
  // Fills dest with w * h pixels of the surface from (x, y); false on failure.
  bool (*grabPixels)(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* dest) = nullptr;
  void (*putPixels)(int32_t surface, const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h) = nullptr;
};
extern BufferSurfaceHooks g_BufferSurfaceHooks;
