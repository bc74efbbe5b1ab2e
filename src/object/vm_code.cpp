// Bytecode tables (opcode names, type suffixes and sizes), the breakpoint
// table, the listing and the source-line lookups.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/memory.h"
#include "object/function_registry.h"
#include "object/variable_names.h"
#include "object/vm.h"

namespace {

// Maps an opcode byte to the name the listing prints. 0x99 (callv) and 0xD9 both print as "call",
// and 0x84 is the short push.i the assembler emits for 16-bit constants. VM_IsKnownOpcode answers
// from the same table.
struct OpcodeName {
  uint8_t byte;
  const char* name;
};
constexpr OpcodeName kOpcodes[] = {
    {0x05, "popv"}, {0x07, "conv"},  {0x08, "mul"},     {0x09, "div"},    {0x0A, "rem"},   {0x0B, "mod"},
    {0x0C, "add"},  {0x0D, "sub"},   {0x0E, "and"},     {0x0F, "or"},     {0x10, "xor"},   {0x11, "neg"},
    {0x12, "not"},  {0x13, "shl"},   {0x14, "shr"},     {0x15, "set"},    {0x45, "pop"},   {0x80, "pushv"},
    {0x84, "push.i"}, {0x86, "dup"}, {0x99, "call"},    {0x9C, "ret"},    {0x9D, "exit"},  {0x9E, "popz"},
    {0xB6, "b"},    {0xB7, "bt"},    {0xB8, "bf"},      {0xBA, "pushenv"}, {0xBB, "popenv"}, {0xC0, "push"},
    {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"}, {0xD9, "call"},  {0xFF, "break"},
};

// Gives the suffix for each type code, in the order the assembler's TypeCode uses; codes 10 to 14
// print nothing and 15 prints ".e".
const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                   ".~", ".u", "",   "",   "",   "",   "",   ".e"};

// memcpy reads a word at any byte address without an unaligned access.
uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// A line of the listing, built up and handed to the console at once.
struct Line {
  std::string text;
  // Output longer than the 4096-byte buffer is cut off by vsnprintf.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    text += buffer;
  }
  // Blanks from a nominal column (the listing counts 11 for its address
  // prefix and 2 for each byte) up to a target column.
  void Pad(int32_t from, int32_t to) {
    if (from < to) text.append(size_t(to - from), ' ');
  }
};

void PrintQuoted(Line& line, const char* text) { line.Printf("\"%s\"", text ? text : ""); }

// Bit 29 means the instruction word holds the scope in its field, and bit 30 raises that scope by
// 100000 before the name lookup. Without bit 29 the scope came from the stack, and no name is
// given.
void PrintVariableReference(Line& line, const char* codeName, uint32_t word, uint32_t ref) {
  if (ref & 0x20000000u) {
    int32_t scope = VM_Field16(word);
    if (ref & 0x40000000u) scope += 100000;
    const char* name = Variable_NameFromId(codeName, scope, int32_t(ref & 0x0FFFFFFF));
    line.Printf("$%s$", name ? name : "<undefined>");
  } else {
    line.Printf("$unknown$");
  }
}

}  // namespace

// Masking with 15 keeps every type code inside the 16-entry table.
const char* VM_TypeSuffix(int32_t type) { return kSuffixes[type & 15]; }

const char* VM_OpcodeName(int32_t opcode) {
  for (const OpcodeName& o : kOpcodes)
    if (o.byte == uint32_t(opcode & 0xFF)) return o.name;
  return "unknown";
}

bool VM_IsKnownOpcode(uint32_t opcode) {
  for (const OpcodeName& o : kOpcodes)
    if (o.byte == (opcode & 0xFF)) return true;
  return false;
}

// The predecode tables are always freed, but the code only when SetOwnedCode made the buffer own
// it.
VMBuffer::~VMBuffer() {
  MemoryManager::Free(handlers);
  MemoryManager::Free(index);
  if (ownsCode) MemoryManager::Free(code);
}

// Replaces the code with a copy and frees the old predecode tables, so BuildInstructionIndex,
// which returns early while handlers is set, builds them again. At least one word is allocated so
// code is never null, while length stays wordCount * 4 bytes.
void VMBuffer::SetOwnedCode(const uint32_t* words, int32_t wordCount) {
  if (ownsCode) MemoryManager::Free(code);
  MemoryManager::Free(handlers);
  MemoryManager::Free(index);
  handlers = nullptr;
  index = nullptr;
  code = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(wordCount > 0 ? wordCount : 1)));
  if (wordCount > 0) std::memcpy(code, words, sizeof(uint32_t) * size_t(wordCount));
  ownsCode = true;
  length = wordCount * 4;
}

// ---- breakpoints ----

Breakpoint g_Breakpoints[VM_BREAKPOINT_TABLE];

// Does nothing for a null or already listed address, or when every scanned entry is taken. The
// word at the address is saved before Breakpoints_Arm overwrites it, and a condition size is kept
// only with condition data.
void Breakpoint_Add(uint32_t* address, int32_t conditionSize, const void* conditionData) {
  if (!address || Breakpoint_Find(address)) return;
  for (int32_t i = 0; i < VM_BREAKPOINT_TABLE - 1; ++i) {
    Breakpoint& b = g_Breakpoints[i];
    if (b.address) continue;
    b.savedWord = *address;
    b.address = address;
    b.conditionSize = conditionData ? conditionSize : 0;
    b.conditionData = conditionData;
    return;
  }
}

Breakpoint* Breakpoint_Find(uint32_t* address) {
  // Searches the same VM_BREAKPOINT_TABLE - 1 entries that Breakpoint_Add fills.
  for (int32_t i = 0; i < VM_BREAKPOINT_TABLE - 1; ++i)
    if (g_Breakpoints[i].address == address) return &g_Breakpoints[i];
  return nullptr;
}

void Breakpoint_Remove(uint32_t* address) {
  // Clears only the table entry and leaves the code word as it stands.
  if (Breakpoint* b = address ? Breakpoint_Find(address) : nullptr) *b = Breakpoint{0, nullptr, 0, nullptr};
}

void Breakpoint_ClearAll() {
  for (Breakpoint& b : g_Breakpoints) b = Breakpoint{0, nullptr, 0, nullptr};
}

// Puts the break word at each listed address; VM_FETCH in the plain loop and the predecoder's
// wordAt both spot opcode 0xFF and use the saved word.
void Breakpoints_Arm() {
  for (Breakpoint& b : g_Breakpoints)
    if (b.address) *b.address = VM_BREAK_WORD;
}

// Writes back every saved word, walking the table from its end; DoBreak disarms before running the
// covered instruction and arms again afterwards.
void Breakpoints_Disarm() {
  for (int32_t i = VM_BREAKPOINT_TABLE - 1; i >= 0; --i)
    if (g_Breakpoints[i].address) *g_Breakpoints[i].address = g_Breakpoints[i].savedWord;
}

// ---- listing ----

const char* (*g_VMStringAt)(int32_t) = nullptr;
// These hooks look up string and debug string indices for the listing; while unset, a string
// operand prints as empty quotes.
const char* (*g_VMDebugStringAt)(int32_t) = nullptr;

// Prints one instruction and returns the offset of the next. An offset outside the code returns
// size, which ends VM_ListCode's loop. An instruction whose operand runs past size shows only its
// remaining bytes and no operand.
int32_t VM_ListInstruction(const char* codeName, const uint8_t* base, int32_t offset, int32_t size,
                           tagIConsole* output) {
  if (offset < 0 || offset + 4 > size) return size;
  const uint32_t w = LoadWord(base + offset);
  const uint32_t op = VM_Opcode(w);
  int32_t next = offset + VM_InstructionLength(w);
  const bool operandFits = next <= size;
  if (!operandFits) next = size;
  Line line;
  line.Printf("[%08x] %08x : ", unsigned(uintptr_t(base + offset)), unsigned(offset));
  for (int32_t p = offset; p < next; ++p) line.Printf("%02x", base[p]);
  // Pads the bytes to column 36 from a nominal 11 plus 2 per byte: an 8-byte instruction counts 27
  // and gets 9 blanks.
  line.Pad(11 + 2 * (next - offset), 36);
  const size_t mnemonicStart = line.text.size();
  line.Printf("%s", VM_OpcodeName(int32_t(op)));
  // Opcodes whose bits 7 and 5 read 1 and 0 (0x80-0x9F, 0xC0-0xDF) print one type suffix, those
  // with both clear print two, and those with bit 5 set print none: add.i.d, callv.v, b.
  if ((op & 0xA0) == 0x80) {
    line.Printf("%s", VM_TypeSuffix(VM_Type1(w)));
  } else if ((op & 0xA0) == 0) {
    line.Printf("%s%s", VM_TypeSuffix(VM_Type1(w)), VM_TypeSuffix(VM_Type2(w)));
  }
  line.Pad(36 + int32_t(line.text.size() - mnemonicStart), 46);
  if ((w & VM_HAS_OPERAND) && operandFits) {
    const uint8_t* operand = base + offset + 4;
    switch (VM_Type1(w)) {
      case VM_DOUBLE: {
        double d;
        std::memcpy(&d, operand, 8);
        line.Printf("%f", d);
        break;
      }
      case VM_FLOAT: {
        float f;
        std::memcpy(&f, operand, 4);
        line.Printf("%f", double(f));
        break;
      }
      case VM_INT32: {
        const int32_t v = int32_t(LoadWord(operand));
        // A call id below the first script id is a built-in and is printed by name when the
        // registry has a record for it.
        const BuiltinFunction* record = (op == 0xD9 && v >= 0 && v < VM_FUNCTION_SCRIPT_FIRST) ? Function_Record(v) : nullptr;
        if (record) line.Printf("%s", record->name);
        else line.Printf("%d", v);
        break;
      }
      case VM_INT64: {
        int64_t v;
        std::memcpy(&v, operand, 8);
        line.Printf("%lld", static_cast<long long>(v));
        break;
      }
      case VM_BOOL: {
        const uint32_t v = LoadWord(operand);
        line.Printf("%s", v == 1 ? "true" : "false");
        PrintVariableReference(line, codeName, w, v);
        break;
      }
      case VM_VARIABLE: PrintVariableReference(line, codeName, w, LoadWord(operand)); break;
      case VM_STRING: PrintQuoted(line, g_VMStringAt ? g_VMStringAt(int32_t(LoadWord(operand))) : nullptr); break;
      case VM_DEBUG_STRING:
        PrintQuoted(line, g_VMDebugStringAt ? g_VMDebugStringAt(int32_t(LoadWord(operand))) : nullptr);
        break;
      case VM_ERROR: line.Printf("%d", VM_Field16(w)); break;
      default: break;
    }
  } else if (!(w & VM_HAS_OPERAND) && (op & 0x20)) {
    line.Printf("0x%08x", unsigned(offset + 4 * VM_BranchOffset(w)));
  }
  line.Printf("\n");
  if (output) output->Output("%s", line.text.c_str());
  return next;
}

void VM_ListCode(const char* codeName, const VMBuffer* buffer, tagIConsole* output) {
  if (!buffer || !buffer->code) return;
  const auto* base = reinterpret_cast<const uint8_t*>(buffer->code);
  for (int32_t offset = 0; offset < buffer->length;)
    offset = VM_ListInstruction(codeName, base, offset, buffer->length, output);
}

// ---- source lines ----

const LineTableEntry* LineTable_Find(const VMBuffer* lineTable, int32_t offset) {
  // Returns null when there is no table or it is shorter than one entry.
  if (!lineTable || !lineTable->code || lineTable->length < int32_t(sizeof(LineTableEntry))) return nullptr;
  const auto* entries = reinterpret_cast<const LineTableEntry*>(lineTable->code);
  const int32_t n = lineTable->length / int32_t(sizeof(LineTableEntry));
  const LineTableEntry* found = nullptr;
  // Entries are read in order up to the first one past offset, so they must be in ascending
  // codeOffset. With entries at 0, 12 and 40, offset 20 finds the one at 12 and offset -4 finds
  // none.
  for (int32_t i = 0; i < n && entries[i].codeOffset <= offset; ++i) found = &entries[i];
  return found;
}

// Counts newlines backwards from the entry's source position, clamped to the last character, to
// give a 1-based line; empty text gives -1.
int32_t Code_GetLineNumber(const LineTableEntry* entry, const char* text, char** fileOut) {
  if (!entry || !text) return -1;
  const int32_t len = int32_t(std::strlen(text));
  int32_t pos = entry->sourcePosition;
  if (pos > len - 1) pos = len - 1;
  if (pos < 0) return -1;
  int32_t count = 0;
  for (int32_t p = pos; p >= 0; --p) {
    const auto c = static_cast<unsigned char>(text[p]);
    // UTF-8 continuation bytes are skipped, since none of them can be a newline.
    if ((c & 0xC0) == 0x80) continue;
    if (c != '\n') continue;
    // Only a newline followed by "#line name n" counts, so a directive on the first line is never
    // seen; it makes the next line n. For "a\n#line f 10\nb\nc" and a position in c, two newlines
    // are counted first and 10 + 2 - 1 = 11 is returned, with *fileOut set to a copy of "f".
    if (std::strncmp(text + p + 1, "#line ", 6) == 0) {
      const char* s = text + p + 7;
      while (*s == ' ') ++s;
      const char* nameStart = s;
      while (*s && *s != ' ' && *s != '\n' && *s != '\r') ++s;
      const std::string name(nameStart, size_t(s - nameStart));
      const long marked = std::strtol(s, nullptr, 10);
      if (fileOut) *fileOut = KWStrDup(name.c_str());
      return int32_t(marked) + count - 1;
    }
    ++count;
  }
  // Without a directive, the line is the number of newlines at or before the position, plus one.
  return count + 1;
}

// Returns the whole source line around the entry's position in a static 256-byte buffer. The line
// is cut to 255 characters and overwritten by the next call, and null arguments give a fixed text.
const char* Code_GetSourceLine(const LineTableEntry* entry, const char* text) {
  static char s_line[256];
  if (!entry || !text) return "<unknown source line>";
  const int32_t len = int32_t(std::strlen(text));
  int32_t pos = entry->sourcePosition;
  if (pos > len) pos = len;
  if (pos < 0) pos = 0;
  int32_t start = pos;
  while (start > 0 && text[start - 1] != '\n') --start;
  int32_t end = pos;
  while (end < len && text[end] != '\n') ++end;
  int32_t n = end - start;
  if (n > 255) n = 255;
  std::memcpy(s_line, text + start, size_t(n));
  s_line[n] = 0;
  return s_line;
}
