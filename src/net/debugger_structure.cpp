// The game's structure for the debugger (command 2): the code records and
// their bytecode, objects, scripts, names, rooms' creation code and time
// lines; and the debug-information file handed over unread (command 21).
#include <cstring>

#include "buffers/buffer.h"
#include "core/console.h"
#include "net/debugger_internal.h"
#include "net/network.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/scripts.h"
#include "object/variable_names.h"
#include "object/vm.h"

namespace {

// The pointer goes out as a 64-bit integer, so addresses have the same width on every platform.
uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Overwrites the word at byte offset at, then returns the cursor to the end. Counts that are known
// only after their entries are written get filled in this way.
void Patch(IBuffer* b, int32_t at, uint32_t value) {
  const int32_t end = b->cursor;
  b->Seek(eBuffer_SeekStart, at);
  W32(b, value);
  b->Seek(eBuffer_SeekStart, end);
}

// True when the newFormat hook is missing or returns false. Only then do the names section carry
// built-in variable names and the image string table.
bool Legacy() { return !(g_DebuggerWorldHooks.newFormat && g_DebuggerWorldHooks.newFormat()); }

// The length word counts only the real bytes. Zero padding then brings the block to a 4-byte
// boundary: a length of 6 is followed by 2 zero bytes.
void WriteBytecode(IBuffer* b, const uint8_t* bytes, int32_t length) {
  W32(b, uint32_t(length));
  if (length > 0) b->WriteRaw(bytes, 1, length);
  static const uint8_t zeros[4] = {};
  if (length % 4) b->WriteRaw(zeros, 1, 4 - length % 4);
}

// The records form a linked list, so a first pass counts them, because the count must precede the
// entries.
void WriteCodeBuffers(IBuffer* b) {
  int32_t records = 0;
  for (const CCode* c = Code_Records(); c; c = c->next) ++records;
  W32(b, uint32_t(records));
  int32_t written = 0;
  for (const CCode* c = Code_Records(); c; c = c->next, ++written) {
    W32(b, uint32_t(c->codeIndex));
    Debug_WriteString(b, c->name);
    // Native code has no bytecode: it answers an empty one.
    const VMBuffer* v = c->bytecode;
    // A record whose bytecodeEntry is not 0 also answers a length of 0.
    if (v && v->code && c->bytecodeEntry == 0) WriteBytecode(b, reinterpret_cast<const uint8_t*>(v->code), v->length);
    else W32(b, 0);
  }
  Network_Console()->Output("%d code buffers added (%d)\n", written, b->cursor);
}

// A zero placeholder is patched with the number of scripts actually written. Null slots are
// skipped, so the count can be below Script_Number().
void WriteScripts(IBuffer* b) {
  const int32_t at = b->cursor;
  W32(b, 0);
  uint32_t n = 0;
  for (int32_t i = 0; i < Script_Number(); ++i) {
    const CScript* s = Script_Data(i);
    if (!s) continue;
    const CCode* code = s->code;
    const int32_t index = code ? code->codeIndex : -1;
    W32(b, uint32_t(index));
    if (index >= 0) {
      const uint64_t start = code->bytecode ? Address(code->bytecode->code) : 0;
      W64(b, start);
      // The entry address is the bytecode start plus bytecodeEntry. It is 0 when there is no
      // bytecode.
      W64(b, start ? start + uint64_t(code->bytecodeEntry) : 0);
    }
    Debug_WriteString(b, Script_GetName(i));
    ++n;
  }
  Patch(b, at, n);
}

void WriteNames(IBuffer* b) {
  const int32_t functions = Function_Count();
  W32(b, uint32_t(functions));
  for (int32_t i = 0; i < functions; ++i) {
    const BuiltinFunction* f = Function_Record(i);
    Debug_WriteString(b, f ? f->name : nullptr);
  }
  if (Legacy()) {
    int32_t named = 0;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
      if (BuiltinVariable_Name(i)) named = i + 1;
    W32(b, uint32_t(named));
    for (int32_t i = 0; i < named; ++i) Debug_WriteString(b, BuiltinVariable_Name(i));
  }
  int32_t at = b->cursor;
  W32(b, 0);
  uint32_t n = 0;
  for (int32_t i = 0; i < Variable_GlobalCount(); ++i) {
    if (const char* name = Variable_GlobalName(i)) {
      WS32(b, i);
      Debug_WriteString(b, name);
      ++n;
    }
  }
  Patch(b, at, n);
  at = b->cursor;
  W32(b, 0);
  n = 0;
  for (int32_t i = 0; i < Variable_InstanceNameCount(); ++i) {
    if (const char* name = Variable_InstanceName(i)) {
      // Instance ids are offset by 100000, so index 5 goes out as 100005. Code locals below are
      // offset by 200000.
      WS32(b, i + 100000);
      Debug_WriteString(b, name);
      ++n;
    }
  }
  Patch(b, at, n);
  W32(b, uint32_t(Variable_CodeLocalsCount()));
  for (int32_t i = 0; i < Variable_CodeLocalsCount(); ++i) {
    int32_t count = 0;
    const char* const* names = nullptr;
    Debug_WriteString(b, Variable_CodeLocals(i, &count, &names));
    W32(b, uint32_t(count));
    for (int32_t j = 0; j < count; ++j) {
      WS32(b, j + 200000);
      Debug_WriteString(b, names ? names[j] : nullptr);
    }
  }
  if (Legacy()) {
    const int32_t strings = g_DebuggerWorldHooks.imageStringCount ? g_DebuggerWorldHooks.imageStringCount() : 0;
    W64(b, g_DebuggerWorldHooks.imageStringTable ? g_DebuggerWorldHooks.imageStringTable() : 0);
    W32(b, uint32_t(strings));
    for (int32_t i = 0; i < strings; ++i) Debug_WriteString(b, g_VMStringAt ? g_VMStringAt(i) : nullptr);
  }
}

// Writes the tag, then the hook's output, or a lone zero word when no hook is set.
void Section(IBuffer* b, uint32_t tag, void (*hook)(IBuffer*)) {
  W32(b, tag);
  if (hook) hook(b);
  else W32(b, 0);
}

// The second word, written as 0 by both senders, receives the total packet size before the whole
// buffer is sent.
void Send(kwSocket* client, IBuffer* b) {
  const int32_t total = b->cursor;
  Patch(b, 4, uint32_t(total));
  Socket_Send(client, b->data, total);
}

}  // namespace

// Magic, the size placeholder and command 2 come first. They are followed by tagged sections in a
// fixed order: version and platform, code, objects, scripts, names, room creation code and time
// lines.
void Debug_SendGameStructure(kwSocket* client, IBuffer* b) {
  W32(b, kDebugMagic);
  W32(b, 0);
  W32(b, 2);
  W32(b, 0x5645525Fu);  // VER_
  W32(b, 8);
  W32(b, uint32_t(g_DebuggerWorldHooks.platformCode ? g_DebuggerWorldHooks.platformCode() : 0));
  W32(b, 0x434F4445u);  // CODE
  WriteCodeBuffers(b);
  Section(b, 0x4F424A5Fu, g_DebuggerWorldHooks.writeObjects);  // OBJ_
  W32(b, 0x53435254u);                                        // SCRT
  WriteScripts(b);
  W32(b, 0x46554E43u);  // FUNC
  WriteNames(b);
  Section(b, 0x43434F44u, g_DebuggerWorldHooks.writeRoomCode);   // CCOD
  Section(b, 0x544D4C4Eu, g_DebuggerWorldHooks.writeTimeLines);  // TMLN
  Network_Console()->Output("Debug_SendGameStructure: packet size %d\n", b->cursor);
  Send(client, b);
}

// The debug-information file is copied byte for byte. When it is absent or empty, a single zero
// word is sent instead.
void Debug_SendKWDebug(kwSocket* client, IBuffer* b) {
  W32(b, kDebugMagic);
  W32(b, 0);
  const std::vector<uint8_t>* file = g_DebuggerWorldHooks.debugInfo ? g_DebuggerWorldHooks.debugInfo() : nullptr;
  if (file && !file->empty()) b->WriteRaw(file->data(), 1, int32_t(file->size()));
  else W32(b, 0);
  Network_Console()->Output("Debug_SendKWDebug: packet size %d\n", b->cursor);
  Send(client, b);
}
