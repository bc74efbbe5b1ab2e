// CStream: a growable in-memory byte stream with a 64-bit position, typed
// little-endian access, counted strings, the uppercase hex text form, whole
// files, inflate of embedded zlib blocks and the script-source descrambler.
// Also the trimmed-text setter of constant definitions.
#pragma once

#include <cstdint>

class CStream {
 public:
  explicit CStream(int64_t size = 0);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Frees the data unless it is borrowed.
  void Free();

  uint8_t* GetData() const { return data; }
  uint64_t GetSize() const { return size; }
  uint64_t GetPosition() const { return position; }
  void SetPosition(uint64_t p) { position = p; }
  // Points the stream at memory it does not take over: ownership is unchanged.
  void SetMemory(void* memory, uint64_t newSize);
  bool IsBorrowed() const { return borrowed != 0; }

  int64_t Read(void* dest, int64_t count);
  int64_t Write(const void* src, int64_t count);
  uint64_t Seek(int64_t offset, int32_t origin);

  void WriteInt32(uint32_t value);
  void WriteInt64(uint64_t value);
  void WriteDouble(double value);
  // A u32 length (0 for null) and the bytes, no terminator.
  void WriteString(const char* text);

  // At the end, or with fewer bytes left than the value needs: 0, and the
  // position stays.
  uint32_t ReadInt32();
  uint64_t ReadInt64();
  double ReadDouble();
  // A new zero-terminated text (free with Ds_Free), or null for length 0.
  char* ReadString();

  // Count 0: the whole source from its start. Otherwise a view (borrow) or a
  // copy of count bytes at the source's position; the source advances.
  int64_t CopyFrom(CStream* source, int64_t count, bool borrow);

  // The first `position` bytes as hex digits in a new text (free with
  // Ds_Free); null when nothing was written.
  char* ToHexString() const;
  void FromHexString(const char* text);

  // The file whole (save area first, then the program folder) minus its
  // first skip bytes; an empty stream when neither has it.
  void ReadFile(const char* fileName, int32_t skip);

  // Inflates the length-prefixed zlib block at the position into a new
  // stream (position 0), or null on failure. Delete the result.
  CStream* ZDecompressStream();

  // Replaces the bytes from offset on (count 0 or less: to the end) by the
  // inverse of the permutation that the seed selects.
  void Unscramble(uint32_t seed, int64_t offset, int64_t count);

 private:
  bool Reserve(uint64_t needed);

  uint8_t borrowed = 0;
  uint64_t size = 0;  // capacity for a written stream
  uint64_t position = 0;
  uint8_t* data = nullptr;
};

// The seed under which script sources are stored.
constexpr uint32_t kScriptSourceSeed = 0x5C1A7E11u;

// The byte permutation of the descrambler: forward[b] is what the content
// tools store for byte b, inverse undoes it.
void Stream_ScrambleTables(uint32_t seed, uint8_t forward[256], uint8_t inverse[256]);

// Frees *target and stores a copy of text without the leading and trailing
// bytes whose signed value is 32 or below (blanks, controls and every byte
// from 128 up). Free with Ds_Free.
void String_SetTrimmed(char** target, const char* text);
