/*
 * Turns assembler text into bytecode words in two passes. Each line is split into words, and a
 * leading "name:" records a label at the current word index. The mnemonic and its dot-separated
 * type suffixes choose the opcode byte and type fields, and operands fill the low 16 bits or
 * follow as extra words. Branch targets and "&label" addresses are only recorded during the first
 * pass and patched once every label is known, so forward references work. Names of variables,
 * functions and strings go through the VMAssemblerNames callbacks, and VM_EngineNames supplies
 * ones backed by the engine's tables.
 */
#include "object/vm_assembler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "object/builtin_variable.h"
#include "object/function_registry.h"
#include "object/variable_names.h"
#include "object/vm.h"

namespace {

// A spelling matches only when the word ends after it or goes on with a '.', so "callv" never
// matches "call" and "break" never matches "b".
struct Mnemonic {
  const char* name;
  uint8_t byte;
};
// Longest names first so that a prefix match takes the specific form.
constexpr Mnemonic kMnemonics[] = {
    {"pushenv", 0xBA}, {"popenv", 0xBB}, {"push.l", 0xC1}, {"push.g", 0xC2}, {"push.b", 0xC3}, {"pushv", 0x80},
    {"popv", 0x05},    {"push", 0xC0},   {"pop", 0x45},     {"conv", 0x07},   {"mul", 0x08},    {"div", 0x09},
    {"rem", 0x0A},     {"mod", 0x0B},    {"add", 0x0C},     {"sub", 0x0D},    {"and", 0x0E},    {"or", 0x0F},
    {"xor", 0x10},     {"neg", 0x11},    {"not", 0x12},     {"shl", 0x13},    {"shr", 0x14},    {"set", 0x15},
    {"dup", 0x86},     {"call", 0xD9},   {"callv", 0x99},   {"ret", 0x9C},    {"exit", 0x9D},   {"popz", 0x9E},
    {"bt", 0xB7},      {"bf", 0xB8},     {"b", 0xB6},       {"break", 0xFF},
};

// The position in the list is the type code, in the same order as the listing's suffix table (d is
// 0, u is 9); "e" gives VM_ERROR and anything else, the empty string among them, gives -1.
int32_t TypeCode(const std::string& s) {
  static const char* const names[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
  for (int32_t i = 0; i < 10; ++i)
    if (s == names[i]) return i;
  if (s == "e") return VM_ERROR;
  return -1;
}

// Named scopes give fixed negative codes, and "stack" sets *fromStack and gives 0. Anything else
// must be a whole integer in any strtol base (5, -9, 0x10) within signed 16 bits, or *ok turns
// false while the truncated value is still returned.
int32_t ScopeCode(const std::string& s, bool* fromStack, bool* ok) {
  *fromStack = false;
  *ok = true;
  if (s == "self") return -1;
  if (s == "other") return -2;
  if (s == "all") return -3;
  if (s == "noone") return -4;
  if (s == "global") return -5;
  if (s == "builtin") return -6;
  if (s == "local") return -7;
  if (s == "arg") return -13;
  if (s == "stack") {
    *fromStack = true;
    return 0;
  }
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || errno || v < -32768 || v > 32767) *ok = false;
  return int32_t(v);
}

// Parses the whole string in base 0, so "0x1F" and "-3" parse. It is false on empty text, trailing
// characters ("5x") or overflow, though *out is already written then.
bool ParseInt(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoll(s.c_str(), &end, 0);
  return !*end && !errno;
}

// Words are split at spaces, tabs and commas and end at a ';' outside quotes. A quoted word keeps
// its opening quote as a marker and drops the closing one. Inside it, \n becomes a newline and any
// other escaped character stands for itself. An unclosed quote runs to the end of the line.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
    if (i >= line.size() || line[i] == ';') break;
    if (line[i] == '"') {
      std::string w = "\"";
      ++i;
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) {
          ++i;
          w += line[i] == 'n' ? '\n' : line[i];
        } else {
          w += line[i];
        }
        ++i;
      }
      ++i;
      words.push_back(w);
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',' && line[j] != ';') ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// A position still to patch: word indexes the output words, and line is the source line to report
// if the label never appears.
struct Fixup {
  size_t word;
  std::string label;
  int line;
};

}  // namespace

// Variables of builtin, self, other and stack scope try the built-in table first. Global names use
// the global table and other scopes, except local, the instance table, both offset by
// VARIABLE_ID_SLOT_BASE, so a local resolves only through #n or @n. Each string is appended to
// *strings once, and a repeat gives the earlier index, so the vector must outlive the returned
// callbacks.
VMAssemblerNames VM_EngineNames(std::vector<std::string>* strings) {
  VMAssemblerNames n;
  n.variable = [](const std::string& scope, const std::string& name, uint32_t) -> int32_t {
    if (scope == "builtin" || scope == "self" || scope == "other" || scope == "stack") {
      const int32_t b = BuiltinVariable_Find(name.c_str());
      if (b >= 0) return b;
    }
    int32_t slot = -1;
    if (scope == "global") slot = Variable_FindGlobalName(name.c_str());
    else if (scope != "local") slot = Variable_FindInstanceName(name.c_str());
    return slot >= 0 ? slot + VARIABLE_ID_SLOT_BASE : -1;
  };
  n.function = [](const std::string& name, uint32_t) -> int32_t {
    int32_t id = -1;
    return Function_FindId(name.c_str(), &id) ? id : -1;
  };
  n.string = [strings](const std::string& text, uint32_t) -> int32_t {
    for (size_t i = 0; i < strings->size(); ++i)
      if ((*strings)[i] == text) return int32_t(i);
    strings->push_back(text);
    return int32_t(strings->size() - 1);
  };
  return n;
}

bool VM_Assemble(const std::string& text, const VMAssemblerNames& names, std::vector<uint32_t>* out,
                 std::string* error, std::map<std::string, uint32_t>* labelOffsets) {
  // Maps a label to a word index; a label defined twice keeps its last position.
  std::map<std::string, size_t> labels;
  std::vector<Fixup> fixups;
  std::vector<Fixup> addresses;
  std::vector<uint32_t> words;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  // Prefixes the message with the line being read and returns false, so each check can end
  // assembly with return fail(...).
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> w = Split(line);
    if (w.empty()) continue;
    // A first word ending in ':' labels the next word emitted, and it may share its line with an
    // instruction.
    if (w[0].back() == ':') {
      labels[w[0].substr(0, w[0].size() - 1)] = words.size();
      w.erase(w.begin());
      if (w.empty()) continue;
    }
    // Mnemonic and its type suffixes.
    const std::string& m = w[0];
    const Mnemonic* mn = nullptr;
    std::string rest;
    for (const Mnemonic& c : kMnemonics) {
      const size_t len = std::strlen(c.name);
      // "push.l 5" and "push.b 1" are typed constants; the variable forms
      // carry their own ".v".
      const bool typedPush = (c.byte == 0xC1 || c.byte == 0xC3) && m.size() == len;
      // Bare "push.l" and "push.b" skip their variable opcodes and fall through to "push" with
      // ".l" or ".b" as a constant type, while "push.l.v" still matches 0xC1.
      if (!typedPush && m.compare(0, len, c.name) == 0 && (m.size() == len || m[len] == '.')) {
        mn = &c;
        rest = m.substr(len);
        break;
      }
    }
    if (!mn) return fail("unknown instruction '" + m + "'");
    std::vector<int32_t> types;
    // Each segment between dots is one type: "add.i.d" gives rest ".i.d" and types {2, 0}. An
    // empty segment, as in "add..i", fails, and types past the second are checked but not encoded.
    for (size_t p = 0; p < rest.size();) {
      size_t q = rest.find('.', p + 1);
      if (q == std::string::npos) q = rest.size();
      const int32_t t = TypeCode(rest.substr(p + 1, q - p - 1));
      if (t < 0) return fail("unknown type in '" + m + "'");
      types.push_back(t);
      p = q;
    }
    const int32_t t1 = types.size() > 0 ? types[0] : 0;
    const int32_t t2 = types.size() > 1 ? types[1] : 0;
    uint32_t byte = mn->byte;
    // The opcode sits in bits 24-31, the second type in 20-23 and the first in 16-19, which leaves
    // the low 16 bits for a field: add.i.d gives 0x0C020000.
    uint32_t word = (byte << 24) | (uint32_t(t2) << 20) | (uint32_t(t1) << 16);
    std::vector<uint32_t> operand;
    const size_t at = words.size();
    // A missing argument reads as a shared empty string, so later checks see empty() rather than
    // indexing past w.
    auto arg = [&](size_t k) -> const std::string& {
      static const std::string none;
      return k < w.size() ? w[k] : none;
    };
    // Builds a variable's operand word: the id goes in the low 28 bits, and bit 31 is set when no
    // "[]" index comes from the stack. For a named scope, bit 29 is set and the scope code
    // replaces the word's low 16 bits, so self.hp puts 0xFFFF in the field and local.x puts
    // 0xFFF9.
    auto variableRef = [&](const std::string& spec, bool pop) -> bool {
      const size_t dot = spec.find('.');
      if (dot == std::string::npos) return fail("variable '" + spec + "' needs scope.name");
      std::string scope = spec.substr(0, dot), name = spec.substr(dot + 1);
      bool indexed = false;
      if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
        indexed = true;
        name.resize(name.size() - 2);
      }
      bool fromStack, ok;
      const int32_t sc = ScopeCode(scope, &fromStack, &ok);
      if (!ok) return fail("unknown scope '" + scope + "'");
      int32_t id;
      int64_t raw;
      // '#n' and '@n', and numeric names under arg, give the id directly; other names go to the
      // callback with the instruction's byte offset.
      if ((name[0] == '#' || name[0] == '@') && ParseInt(name.substr(1), &raw)) id = int32_t(raw);
      else if (scope == "arg" && ParseInt(name, &raw)) id = int32_t(raw);
      else id = names.variable ? names.variable(scope, name, uint32_t(at * 4)) : -1;
      if (id < 0) return fail("unknown variable '" + name + "'");
      uint32_t ref = uint32_t(id) & 0x0FFFFFFF;
      if (!indexed) ref |= 0x80000000u;
      if (!fromStack) {
        ref |= 0x20000000u;
        word = (word & 0xFFFF0000u) | (uint32_t(sc) & 0xFFFF);
      }
      (void)pop;
      operand.push_back(ref);
      return true;
    };
    if (byte == 0xC0 || byte == 0x45 || byte == 0xC1 || byte == 0xC2 || byte == 0xC3) {
      const std::string& a = arg(1);
      if (byte == 0x45) {
        if (!variableRef(a, true)) return false;
      } else if (byte != 0xC0 || t1 == VM_VARIABLE) {
        // The variable push forms always carry type v in the first field and clear the second, so
        // "push.g x" needs no suffix, and a name without a dot takes the form's own scope.
        if (byte != 0xC0) word = (word & 0xFF00FFFFu) | (uint32_t(VM_VARIABLE) << 16);
        if (byte == 0xC1 && a.find('.') == std::string::npos) {
          if (!variableRef("local." + a, false)) return false;
        } else if (byte == 0xC2 && a.find('.') == std::string::npos) {
          if (!variableRef("global." + a, false)) return false;
        } else if (byte == 0xC3 && a.find('.') == std::string::npos) {
          if (!variableRef("builtin." + a, false)) return false;
        } else if (!variableRef(a, false)) {
          return false;
        }
      } else if (types.empty()) {
        return fail("push needs a type");
      } else {
        switch (t1) {
          case VM_DOUBLE: {
            char* end = nullptr;
            const double d = std::strtod(a.c_str(), &end);
            if (a.empty() || *end) return fail("bad number '" + a + "'");
            uint32_t two[2];
            // The double's eight bytes fill two operand words in host byte order.
            std::memcpy(two, &d, 8);
            operand = {two[0], two[1]};
            break;
          }
          case VM_FLOAT: {
            char* end = nullptr;
            const float f = std::strtof(a.c_str(), &end);
            if (a.empty() || *end) return fail("bad number '" + a + "'");
            uint32_t one;
            std::memcpy(&one, &f, 4);
            operand = {one};
            break;
          }
          case VM_INT32: case VM_BOOL: {
            int64_t v;
            if (t1 == VM_INT32 && a.size() > 1 && a[0] == '&') {
              // The byte position of a label (try statements name their handlers so).
              addresses.push_back({at + 1, a.substr(1), lineNo});
              operand = {0};
              break;
            }
            if (!ParseInt(a, &v)) return fail("bad integer '" + a + "'");
            // Values within signed 16 bits become the single-word opcode 0x84 with the value in
            // the field: push.i 5 is 0x84000000 | VM_ERROR << 16 | 5. push.i 40000 and every
            // push.b take an operand word instead.
            if (t1 == VM_INT32 && v >= -32768 && v <= 32767) {
              // The short form.
              word = 0x84000000u | (uint32_t(VM_ERROR) << 16) | (uint32_t(v) & 0xFFFF);
            } else {
              operand = {uint32_t(v)};
            }
            break;
          }
          case VM_INT64: {
            int64_t v;
            if (!ParseInt(a, &v)) return fail("bad integer '" + a + "'");
            // The low 32 bits come first, then the high 32.
            operand = {uint32_t(uint64_t(v)), uint32_t(uint64_t(v) >> 32)};
            break;
          }
          case VM_STRING: case VM_DEBUG_STRING: {
            int64_t v;
            // A quoted argument goes through the string callback without its marker quote, while a
            // bare number is a string index as it stands. No callback, or a result of -1, fails.
            if (!a.empty() && a[0] == '"') v = names.string ? names.string(a.substr(1), uint32_t(at * 4)) : -1;
            else if (!ParseInt(a, &v)) return fail("bad string '" + a + "'");
            if (v < 0) return fail("no string table");
            operand = {uint32_t(v)};
            break;
          }
          case VM_ERROR: {
            int64_t v;
            if (!ParseInt(a, &v)) return fail("bad integer '" + a + "'");
            // push.e keeps its value in the 16-bit field and has no operand.
            word = (word & 0xFFFF0000u) | (uint32_t(v) & 0xFFFF);
            break;
          }
          default: return fail("push of a type without a value");
        }
      }
    } else if (byte == 0xD9) {
      if (t1 != VM_INT32) return fail("call takes .i");
      int64_t id, argc;
      const std::string& f = arg(1);
      // An id given as #n or @n skips the name lookup.
      if (f.size() > 1 && (f[0] == '#' || f[0] == '@') && ParseInt(f.substr(1), &id)) {
      } else {
        id = names.function ? names.function(f, uint32_t(at * 4)) : -1;
        if (id < 0) return fail("unknown function '" + f + "'");
      }
      if (!ParseInt(arg(2), &argc) || argc < 0 || argc > 0xFFFF) return fail("call needs an argument count");
      // The argument count goes in the low 16 bits and the function id in the operand.
      word |= uint32_t(argc);
      operand = {uint32_t(id)};
    } else if (byte == 0x99) {
      int64_t argc;
      if (!ParseInt(arg(1), &argc)) return fail("callv needs an argument count");
      word |= uint32_t(argc) & 0xFFFF;
    } else if (byte == 0xB6 || byte == 0xB7 || byte == 0xB8 || byte == 0xBA || byte == 0xBB) {
      // pushenv.v: the with-statement over the object value on the stack.
      word = (byte << 24) | (byte == 0xBA && !types.empty() && t1 == VM_VARIABLE ? 0x800000u : 0u);
      if (byte == 0xBB && arg(1) == "exit") {
        // popenv exit sets the type byte to 0xF0, which ExecPopEnv takes as the end of the
        // statement, and it needs no label.
        word |= 0xF00000u;
      } else {
        if (arg(1).empty()) return fail("branch needs a label");
        // The 23-bit offset is filled in after the last line, once every label is known.
        fixups.push_back({at, arg(1), lineNo});
      }
    } else if (byte == 0x15) {
      static const char* const kinds[] = {"", "lt", "le", "eq", "ne", "ge", "gt"};
      int32_t k = -1;
      for (int32_t i = 1; i < 7; ++i)
        if (arg(1) == kinds[i]) k = i;
      int64_t v;
      // A kind may also be given as a number from 0 to 15, and it lands in bits 8-11: set.i.i lt
      // gives 0x15220100.
      if (k < 0 && ParseInt(arg(1), &v)) k = int32_t(v);
      if (k < 0 || k > 15) return fail("set needs a comparison");
      word |= uint32_t(k) << 8;
    } else if (byte == 0xFF) {
      int64_t code = 0;
      if (!arg(1).empty() && !ParseInt(arg(1), &code)) return fail("bad break code");
      // Both type fields become 0xF and the code sits in the low 16 bits; break 65535 is
      // 0xFFFFFFFF, which DoBreak treats as an array index check.
      word = 0xFFFF0000u | (uint32_t(code) & 0xFFFF);
    } else if (byte == 0x80 || byte == 0x05) {
      int64_t v = 0;
      bool fs, ok = true;
      // pushv and popv take an optional scope, with "stack" giving 0.
      if (!arg(1).empty()) v = ScopeCode(arg(1), &fs, &ok);
      if (!ok) return fail("bad scope");
      word |= uint32_t(v) & 0xFFFF;
    } else {
      // Operators and stack instructions: an optional raw 16-bit field.
      int64_t v;
      if (!arg(1).empty()) {
        if (!ParseInt(arg(1), &v)) return fail("bad field '" + arg(1) + "'");
        word |= uint32_t(v) & 0xFFFF;
      }
    }
    // Operand words follow their instruction directly, and this flag tells readers to step over
    // them.
    if (!operand.empty()) word |= VM_HAS_OPERAND;
    words.push_back(word);
    words.insert(words.end(), operand.begin(), operand.end());
  }
  for (const Fixup& f : fixups) {
    auto it = labels.find(f.label);
    if (it == labels.end()) {
      lineNo = f.line;
      return fail("unknown label '" + f.label + "'");
    }
    // Offsets count words from the branch word to the label: a branch at word 10 to a label at
    // word 4 stores -6, masked to 0x7FFFFA.
    const int64_t offset = int64_t(it->second) - int64_t(f.word);
    words[f.word] |= uint32_t(offset) & 0x7FFFFF;
  }
  for (const Fixup& f : addresses) {
    auto it = labels.find(f.label);
    if (it == labels.end()) {
      lineNo = f.line;
      return fail("unknown label '" + f.label + "'");
    }
    // The whole operand word becomes the label's byte position, its word index times 4.
    words[f.word] = uint32_t(it->second * 4);
  }
  if (labelOffsets) {
    labelOffsets->clear();
    // Label positions come back in bytes, the same units as the &label addresses.
    for (const auto& [name, word] : labels) (*labelOffsets)[name] = uint32_t(word * 4);
  }
  *out = std::move(words);
  return true;
}
