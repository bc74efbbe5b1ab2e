/*
 * Reads the code chunk's records from the loaded image: a count, a table of offsets, and for each
 * entry its name, length and where its bytecode lies. The newer entry form adds locals, arguments
 * and a parent offset, and the older form has each instruction's opcode renumbered in place in the
 * image. Code_PatchReferences walks a chain of instructions, each holding the distance to the next
 * in its operand, and overwrites every operand with an id. All reads go through ChunkReader, which
 * keeps the first failure; a failing read leaves the output list untouched.
 */
#include "assets/image_records.h"

#include <cstring>

namespace {

// Operand bytes after an instruction word with bit 30 set, by its type 1.
uint32_t OperandSize(uint32_t word) {
  // Only words with bit 30 set carry an operand, and the type in bits 16 to 19 picks its size: 8
  // bytes for types 0 and 3, 4 bytes for types 1, 2 and 4 to 7, and none for any other type.
  if (!(word & 0x40000000u)) return 0;
  switch ((word >> 16) & 0xF) {
    case 0: case 3: return 8;
    case 1: case 2: case 4: case 5: case 6: case 7: return 4;
    default: return 0;
  }
}

uint32_t LoadWord(const uint8_t* p) {
  // Bytes are combined little-endian, the lowest byte first.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreWord(uint8_t* p, uint32_t w) {
  p[0] = uint8_t(w);
  p[1] = uint8_t(w >> 8);
  p[2] = uint8_t(w >> 16);
  p[3] = uint8_t(w >> 24);
}

}  // namespace

uint32_t Code_TranslateOldInstruction(uint32_t word) {
  // The opcode sits in bits 24 to 28. For example, old 5 becomes 9, old 18 becomes 21 with kind 2,
  // and old 25 becomes 24; old 0 and 31 stay as they are.
  const uint32_t old = (word >> 24) & 0x1F;
  uint32_t op = old;
  uint32_t kind = 0;
  if (old >= 1 && old <= 16) op = old + 4;
  else if (old >= 17 && old <= 22) { op = 21; kind = old - 16; }
  else if (old >= 23 && old <= 30) op = old - 1;
  word = (word & ~(0x1Fu << 24)) | (op << 24);
  // A nonzero kind replaces bits 8 to 15; every other bit of the word is kept.
  if (kind != 0) word = (word & ~0xFF00u) | (kind << 8);
  return word;
}

bool Code_Read(ChunkReader& r, uint8_t* image, std::vector<CodeRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "code count");
  // The offset table must fit n 4-byte words after the count.
  if (!r.Fits(b + 4, n, 4, "code offsets")) return false;
  const bool bytecodeVersion = r.Context().bytecodeVersion;
  std::vector<CodeRecord> codes(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "code offset");
    CodeRecord& c = codes[i];
    if (bytecodeVersion) {
      if (!r.Record(at, 20, "code entry")) break;
      c.name = r.String(r.U32(at, "code name"), "code name");
      c.length = r.U32(at + 4ull, "code length");
      c.locals = r.U16(at + 8ull, "code locals");
      c.arguments = r.U16(at + 10ull, "code arguments");
      // The bytecode offset is signed and relative to its own field at at + 12; an entry at 1000
      // whose field holds -200 starts its bytecode at 812.
      const int64_t start = int64_t(at) + 12 + r.I32(at + 12ull, "bytecode offset");
      c.parentOffset = r.U32(at + 16ull, "parent offset");
      if (start < 0 || start > int64_t(UINT32_MAX)) {
        r.Fail("code %u: bytecode offset out of range", i);
        break;
      }
      c.bytecodeOffset = uint32_t(start);
      // A child shares its parent's bytecode from an offset inside it; both
      // must still lie in the chunk.
      if (!r.Fits(c.bytecodeOffset, 1, c.length, "bytecode")) break;
      // This failure does not break the loop, but the loop's Ok() test stops it before the next
      // entry.
      if (c.parentOffset > c.length) r.Fail("code %u: offset %u inside bytecode of %u bytes", i, c.parentOffset, c.length);
    } else {
      if (!r.Record(at, 8, "code entry")) break;
      c.name = r.String(r.U32(at, "code name"), "code name");
      c.length = r.U32(at + 4ull, "code length");
      c.bytecodeOffset = at + 8;
      if (!r.Fits(c.bytecodeOffset, 1, c.length, "bytecode")) break;
      // Old-form bytecode is walked one word at a time, so a length that is not a multiple of 4 is
      // refused.
      if (c.length % 4 != 0) {
        r.Fail("code %u: length %u is not whole words", i, c.length);
        break;
      }
      // Old-numbered instructions are renumbered where they lie.
      for (uint32_t p = 0; p < c.length;) {
        uint8_t* w = image + c.bytecodeOffset + p;
        const uint32_t word = LoadWord(w);
        StoreWord(w, Code_TranslateOldInstruction(word));
        // Renumbering changes only bits 8 to 15 and 24 to 28, so the operand size read from the
        // old word still holds.
        p += 4 + OperandSize(word);
      }
    }
  }
  // If any check failed, the whole list is discarded and out is left unchanged.
  if (!r.Ok()) return false;
  *out = std::move(codes);
  return true;
}

bool Code_PatchReferences(ChunkReader& r, uint8_t* image, uint32_t codeBegin, uint32_t codeEnd, uint32_t first,
                          uint32_t count, int32_t id, bool wholeWord, int distanceBits) {
  // Zero references succeed without any checks.
  if (count == 0) return true;
  // Every reference is an instruction and its operand: at most one per 8
  // bytes of code, which also bounds the walk.
  if (codeEnd <= codeBegin || count > (codeEnd - codeBegin) / 8) {
    r.Fail("%u references do not fit the code area", count);
    return false;
  }
  int64_t at = first;
  for (uint32_t i = 0; i < count; ++i) {
    // Each reference must be word-aligned from codeBegin and leave room inside the code for the
    // instruction and its 4-byte operand.
    if (at < codeBegin || at + 8 > codeEnd || (at - codeBegin) % 4 != 0) {
      r.Fail("reference %u at %lld lies outside the code", i, (long long)at);
      return false;
    }
    uint8_t* operand = image + at + 4;
    const uint32_t old = LoadWord(operand);
    int64_t distance;
    if (distanceBits >= 32) {
      distance = int32_t(old);
    } else {
      const uint32_t mask = (1u << distanceBits) - 1;
      const uint32_t sign = 1u << (distanceBits - 1);
      const uint32_t raw = old & mask;
      // This sign-extends the low bits: with 27 bits, a raw value of 0x7FFFFF8 has the sign bit
      // set and gives -8.
      distance = (raw & sign) ? int64_t(raw) - int64_t(mask) - 1 : int64_t(raw);
    }
    // A whole-word patch writes the id over all 32 bits; otherwise the top 4 bits stay and the id
    // fills the low 28.
    StoreWord(operand, wholeWord ? uint32_t(id) : (old & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu));
    // The next reference lies at the distance read from the old operand, which is why it is
    // decoded before being overwritten.
    at += distance;
  }
  return true;
}
