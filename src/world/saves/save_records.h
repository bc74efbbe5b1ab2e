// The saved game's typed value stream over a byte buffer, and the save
// records of instances and of the global variables.
#pragma once

#include <cstdint>
#include <string>

#include "core/value.h"

class IBuffer;
class CInstance;

// Writes typed values at the buffer's write position; also the value
// stream that RValue::Serialise writes to.
class SaveWriter final : public IValueWriter {
 public:
  explicit SaveWriter(IBuffer* target) : buffer(target) {}
  void S32(int32_t v);
  void U32(uint32_t v);
  void F32(float v);
  void F64(double v);
  // A null text is saved as the empty text.
  void Str(const char* text);
  void Bool(bool v) { S32(v ? 1 : 0); }
  void Value(const RValue& v) { v.Serialise(this); }

  void WriteS32(int32_t v) override { S32(v); }
  void WriteF64(double v) override { F64(v); }
  void WriteU64(uint64_t v) override;
  void WriteString(const char* s) override { Str(s); }

 private:
  IBuffer* buffer;
};

// Reads typed values from the buffer's read position. The first value that
// cannot be read (past the end, a text without its end) clears ok; later
// reads answer 0 and the empty text, so a reader checks ok once per record.
class SaveReader final : public IValueReader {
 public:
  explicit SaveReader(IBuffer* source) : buffer(source) {}
  int32_t S32();
  uint32_t U32();
  float F32();
  double F64();
  const std::string& Str();
  bool Flag() { return S32() != 0; }
  // A count of items that take at least minBytes each: a negative count or
  // one the rest of the data cannot hold fails the read and gives 0.
  int32_t Count(int32_t minBytes);
  // A script value; only the kinds a saved value can carry are accepted.
  bool Value(RValue* out);
  void Fail() { ok = false; }
  bool ok = true;

  bool ReadS32(int32_t* v) override;
  bool ReadF64(double* v) override;
  bool ReadU64(uint64_t* v) override;
  const char* ReadString() override;
  int64_t Remaining() const override;

 private:
  bool ReadNumber(int32_t type, double* real, int64_t* integer);
  IBuffer* buffer;
  std::string text;
};

void Instance_WriteToBuffer(CInstance* instance, SaveWriter* out);
// Reads into a new instance (made at 0, 0, id 0, object 0, on no list);
// joins the object's lists only when asked. False on a short or bad record.
bool Instance_ReadFromBuffer(CInstance* instance, SaveReader* in, bool joinObjectLists);
void Variable_SaveGlobals(SaveWriter* out);

// The globals as read, held until the whole saved game has been checked.
struct SavedGlobals {
  SavedGlobals() = default;
  ~SavedGlobals();
  SavedGlobals(const SavedGlobals&) = delete;
  SavedGlobals& operator=(const SavedGlobals&) = delete;
  int32_t count = 0;
  RValue* values = nullptr;
  int32_t flagCount = 0;
  uint8_t* flags = nullptr;
};
bool Variable_ReadGlobals(SaveReader* in, SavedGlobals* out);
void Variable_ApplyGlobals(SavedGlobals* saved);
