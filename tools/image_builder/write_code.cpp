/*
 * Lays out CODE bytecode and threads the VARI and FUNC reference chains through it. Write_CODE
 * records in out.codeStarts where each code's bytes begin, and puts string table indexes into the
 * operands of pushed texts. WriteChain then links the operands that each variable or function
 * names, by offsets from those starts. CODE must run before VARI and FUNC, and all three before
 * STRG, since they intern texts.
 */
#include "image_builder/image_writer.h"

namespace {

// Above format version 14, codes may share bodies, and VARI and FUNC gain header words.
bool BytecodeVersion(const content::Game& game) { return game.header.formatVersion > 14; }

// Threads a reference chain through the bytecode: each instruction's
// operand holds the distance to the next reference (0 for the last); the
// loader replaces it with the id.
// Variables keep the operand's top bits; the distance field is 28 bits
// wide in the bytecode-version layout and 29 bits in the old one.
void WriteChain(const content::Game& game, ImageWriter& out, const std::vector<content::CodeRef>& refs,
                bool wholeWord, uint32_t* first) {
  const uint32_t field = game.header.formatVersion > 14 ? 0x0FFFFFFFu : 0x1FFFFFFFu;
  *first = 0;
  std::vector<uint32_t> at;
  for (const content::CodeRef& ref : refs) {
    // A ref is skipped when its code has no start or its 8-byte instruction would pass the end of
    // the bytecode. CountRefs applies the same bytecode test.
    if (ref.code >= out.codeStarts.size() || size_t(ref.offset) + 8 > game.codes[ref.code].bytecode.size()) continue;
    at.push_back(out.codeStarts[ref.code] + ref.offset);
  }
  if (at.empty()) return;
  *first = at[0];
  for (size_t i = 0; i < at.size(); ++i) {
    // Refs at 200 and 248 give first 200, 48 in the word at 204 and 0 in the word at 252.
    const uint32_t distance = i + 1 < at.size() ? at[i + 1] - at[i] : 0;
    const uint32_t old = out.ReadU32(at[i] + 4);
    out.PatchU32(at[i] + 4, wholeWord ? distance : (old & ~field) | (distance & field));
  }
}

uint32_t CountRefs(const content::Game& game, const std::vector<content::CodeRef>& refs) {
  uint32_t n = 0;
  for (const content::CodeRef& ref : refs) {
    if (ref.code < game.codes.size() && size_t(ref.offset) + 8 <= game.codes[ref.code].bytecode.size()) ++n;
  }
  return n;
}

// The string table index of each text the code pushes, in its operand.
void PatchTexts(const content::Code& code, ImageWriter& out, uint32_t start) {
  // The operand is the word 4 bytes into the instruction, and StringIndex interns the text.
  for (const auto& [at, text] : code.texts)
    if (size_t(at) + 8 <= code.bytecode.size()) out.PatchU32(start + at + 4, out.StringIndex(text));
}

}  // namespace

// A game without bytecode leaves CODE, VARI and FUNC empty.
void Write_CODE(const content::Game& game, ImageWriter& out) {
  // An empty codeStarts makes WriteChain skip every ref.
  out.codeStarts.clear();
  if (game.codes.empty()) return;
  out.U32(uint32_t(game.codes.size()));
  const size_t table = out.OffsetTable(game.codes.size());
  if (BytecodeVersion(game)) {
    // A code inside another shares that code's bytes and length and names
    // where in them it starts.
    auto parentOf = [&](const content::Code& c) -> const content::Code* {
      return c.parent >= 0 && size_t(c.parent) < game.codes.size() ? &game.codes[size_t(c.parent)] : nullptr;
    };
    std::vector<size_t> fields;
    for (size_t i = 0; i < game.codes.size(); ++i) {
      const content::Code& c = game.codes[i];
      const content::Code* parent = parentOf(c);
      out.PointHere(table, i);
      out.String(c.name);
      // A nested code gives its parent's length, and its last word holds its entry.
      out.U32(uint32_t((parent ? parent : &c)->bytecode.size()));
      out.U16(c.locals);
      out.U16(c.arguments);
      fields.push_back(out.Here());
      out.I32(0);
      out.U32(parent ? c.entry : 0);
    }
    out.codeStarts.assign(game.codes.size(), 0);
    for (size_t i = 0; i < game.codes.size(); ++i) {
      if (parentOf(game.codes[i])) continue;
      out.Align(4);
      // Each top-level body is word aligned, and the field gets the forward distance: a field at
      // 500 and bytes at 1200 give 700.
      out.PatchU32(fields[i], uint32_t(out.Here() - fields[i]));
      out.codeStarts[i] = uint32_t(out.Here());
      out.Bytes(game.codes[i].bytecode.data(), game.codes[i].bytecode.size());
      PatchTexts(game.codes[i], out, out.codeStarts[i]);
    }
    for (size_t i = 0; i < game.codes.size(); ++i) {
      if (!parentOf(game.codes[i])) continue;
      const uint32_t start = out.codeStarts[size_t(game.codes[i].parent)];
      out.PatchU32(fields[i], uint32_t(int64_t(start) - int64_t(fields[i])));
      // A nested code's start is its parent's start, so its ref offsets count from the parent's
      // first byte.
      out.codeStarts[i] = start;
    }
  } else {
    // The older layout puts each body right after its name and length, unaligned and unshared.
    for (size_t i = 0; i < game.codes.size(); ++i) {
      out.PointHere(table, i);
      out.String(game.codes[i].name);
      out.U32(uint32_t(game.codes[i].bytecode.size()));
      out.codeStarts.push_back(uint32_t(out.Here()));
      out.Bytes(game.codes[i].bytecode.data(), game.codes[i].bytecode.size());
      PatchTexts(game.codes[i], out, out.codeStarts.back());
    }
  }
}

void Write_VARI(const content::Game& game, ImageWriter& out) {
  if (game.variables.empty() && game.codes.empty()) return;
  const bool bytecodeVersion = BytecodeVersion(game);
  if (bytecodeVersion) {
    // These three count words exist only in the bytecode-version layout.
    out.U32(game.globalCount);
    out.U32(game.instanceCount);
    out.U32(game.localCount);
  }
  for (const content::Variable& v : game.variables) {
    uint32_t first = 0;
    // The chain only patches CODE bytes. The record is the name, the scope and id when present,
    // the ref count and the first ref position.
    WriteChain(game, out, v.refs, false, &first);
    out.StringAlways(v.name);
    if (bytecodeVersion) {
      out.I32(v.scope);
      out.I32(v.id);
    }
    out.U32(CountRefs(game, v.refs));
    out.U32(first);
  }
}

void Write_FUNC(const content::Game& game, ImageWriter& out) {
  if (game.functions.empty() && game.codes.empty()) return;
  const bool bytecodeVersion = BytecodeVersion(game);
  if (bytecodeVersion) out.U32(uint32_t(game.functions.size()));
  for (const content::Function& f : game.functions) {
    uint32_t first = 0;
    WriteChain(game, out, f.refs, true, &first);
    out.StringAlways(f.name);
    out.U32(CountRefs(game, f.refs));
    out.U32(first);
  }
  if (bytecodeVersion) {
    // Then, for each code, its local count and name, followed by each local's index and name.
    out.U32(uint32_t(game.codeLocals.size()));
    for (const content::CodeLocals& cl : game.codeLocals) {
      out.U32(uint32_t(cl.locals.size()));
      out.StringAlways(cl.codeName);
      for (size_t k = 0; k < cl.locals.size(); ++k) {
        out.U32(uint32_t(k));
        out.StringAlways(cl.locals[k]);
      }
    }
  }
}

// Runs after every chunk that interns texts.
void Write_STRG(const content::Game&, ImageWriter& out) { out.WriteStringTable(); }
