// Watches and breakpoint conditions: bytecode the debugger compiled, bound
// to this game's variable and function ids, run against the context where
// the game is held. Errors inside never reach the error dialog; they turn
// the answer into "Unable to evaluate".
#include <string>
#include <vector>

#include "buffers/buffer.h"
#include "core/error.h"
#include "core/value.h"
#include "net/debugger_internal.h"
#include "object/code_main.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "object/variable_names.h"
#include "object/vm.h"

namespace {

constexpr uint32_t kWatchStringPush = 0xC0070000u;
// The low five bits of an opcode choose its work: these store a value
// (pop, popv) and call a function (call, call.i).
constexpr uint32_t kStoreWork = 0x05, kCallWork = 0x19;
constexpr uint32_t kIndexCheckBreak = 0xFFFF;

struct BoundWatch {
  std::vector<uint32_t> words;
  std::vector<std::string> strings;
  bool ok = true;
  bool refused = false;  // it would call or store, which this run does not allow
};

// Whether the code only reads: no call (a built-in may do anything, even
// start a program), no store, and no break but the array-index check.
bool OnlyReads(const std::vector<uint32_t>& words) {
  for (size_t i = 0; i < words.size(); i += size_t(VM_InstructionLength(words[i]) / 4)) {
    const uint32_t op = VM_Opcode(words[i]);
    if ((op & 31) == kStoreWork || (op & 31) == kCallWork) return false;
    if (op == 0xFF && (words[i] & 0xFFFF) != kIndexCheckBreak) return false;
  }
  return true;
}

CInstance* s_dummy = nullptr;
CCode* s_watchCode = nullptr;
const std::vector<std::string>* s_watchStrings = nullptr;

// A counted text: u32 length (the terminator counted), then the bytes.
bool ReadCountedText(DebugRequest& r, std::string* out) {
  const uint32_t length = r.U32();
  if (r.Exhausted() || length > uint32_t(r.Remaining())) {
    r.Skip(r.Remaining() + 1);  // the rest of the request cannot be trusted
    return false;
  }
  std::string bytes;
  for (uint32_t i = 0; i < length; ++i) bytes.push_back(char(r.U8()));
  *out = bytes.c_str();  // up to the terminator
  return true;
}

// A count of entries each at least minSize bytes long: no more than the
// request can still hold.
bool ReadCount(DebugRequest& r, uint32_t minSize, uint32_t* n) {
  *n = r.U32();
  return !r.Exhausted() && *n <= uint32_t(r.Remaining()) / minSize;
}

// The word that lies at byte offset: false when it is not a word of the code.
bool WordAt(const BoundWatch& w, uint64_t offset, size_t* index) {
  if (offset % 4 != 0 || offset / 4 >= w.words.size()) return false;
  *index = size_t(offset / 4);
  return true;
}

// Reads one WatchCode and applies its fix-ups. A malformed one is not run;
// false when the request could not be read past it.
bool BindWatch(DebugRequest& r, BoundWatch* w) {
  std::string text;
  if (!ReadCountedText(r, &text)) return false;  // the name
  const uint32_t length = r.U32();
  if (r.Exhausted() || length > uint32_t(r.Remaining())) return false;
  std::vector<uint8_t> bytes(length);
  for (uint8_t& c : bytes) c = r.U8();
  if (length % 4 != 0 || length == 0) w->ok = false;
  w->words.resize(length / 4);
  for (size_t i = 0; i < w->words.size(); ++i)
    w->words[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
                  uint32_t(bytes[4 * i + 3]) << 24;
  uint32_t groups;
  if (!ReadCount(r, 8, &groups)) return false;
  for (uint32_t g = 0; g < groups; ++g) {
    if (!ReadCountedText(r, &text)) return false;
    uint32_t k;
    if (!ReadCount(r, 8, &k)) return false;
    for (uint32_t i = 0; i < k; ++i) {
      const int32_t scope = r.S32();
      const uint32_t offset = r.U32();
      size_t at;
      if (!WordAt(*w, uint64_t(offset) + 4, &at)) {
        w->ok = false;
        continue;
      }
      const int32_t id = Variable_FindIdForDebugger(text.c_str(), scope);
      w->words[at] = (w->words[at] & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu);
    }
  }
  if (!ReadCount(r, 8, &groups)) return false;
  for (uint32_t g = 0; g < groups; ++g) {
    if (!ReadCountedText(r, &text)) return false;
    uint32_t k;
    if (!ReadCount(r, 4, &k)) return false;
    int32_t id = -1;
    if (!Function_FindId(text.c_str(), &id)) id = -1;
    for (uint32_t i = 0; i < k; ++i) {
      size_t at;
      if (WordAt(*w, uint64_t(r.U32()) + 4, &at)) w->words[at] = uint32_t(id);
      else w->ok = false;
    }
  }
  uint32_t strings;
  if (!ReadCount(r, 4, &strings)) return false;
  w->strings.resize(strings);
  for (std::string& s : w->strings)
    if (!ReadCountedText(r, &s)) return false;
  uint32_t fixups;
  if (!ReadCount(r, 4, &fixups)) return false;
  for (uint32_t i = 0; i < fixups; ++i) {
    const uint32_t offset = r.U32();
    size_t at, operand;
    if (offset >= 4 && WordAt(*w, uint64_t(offset) - 4, &at) && WordAt(*w, offset, &operand)) w->words[at] = kWatchStringPush;
    else w->ok = false;
  }
  if (!g_DebugWatchesMayCall && !OnlyReads(w->words)) {
    w->ok = false;
    w->refused = true;
  }
  return !r.Exhausted();
}

const char* WatchString(int32_t i) {
  if (!s_watchStrings || i < 0 || size_t(i) >= s_watchStrings->size()) return nullptr;
  return (*s_watchStrings)[size_t(i)].c_str();
}

// Runs the bound code; false when an error was raised (the result then
// holds "Unable to evaluate").
bool Evaluate(BoundWatch& w, RValue* result) {
  if (!s_dummy) s_dummy = new CInstance(0, 0, 0, 0, false);
  if (!s_watchCode) {
    // A code record of no table: it must not look for a compiled entry.
    const bool compiled = g_ObjectModes.compiledCode;
    g_ObjectModes.compiledCode = false;
    s_watchCode = new CCode(-1, 0);
    g_ObjectModes.compiledCode = compiled;
    s_watchCode->name = "watch";
    s_watchCode->bytecode = new VMBuffer();
  }
  result->kind = VALUE_UNSET;
  result->flags = 0;
  result->v64 = 0;
  const ErrorState saved = g_ErrorState;
  g_ErrorState.suppressErrors = true;
  g_ErrorState.showErrors = false;
  g_ErrorState.errorOccurred = false;
  g_ErrorState.errorInRun = false;
  bool failed = !w.ok;
  if (!failed) {
    VMExec* current = g_VMCurrent;
    CInstance* self = current ? current->self : s_dummy;
    CInstance* other = current ? current->other : s_dummy;
    s_watchCode->bytecode->SetOwnedCode(w.words.data(), int32_t(w.words.size()));
    const auto* savedStrings = s_watchStrings;
    const auto savedStringAt = g_VMDebugStringAt;
    // The evaluation runs without the debugger's own per-instruction work:
    // a watch must not re-enter the debugger that asked for it.
    const auto savedConnected = g_VMDebug.connected;
    s_watchStrings = &w.strings;
    g_VMDebugStringAt = WatchString;
    g_VMDebug.connected = nullptr;
    VM_Execute(s_watchCode, self, other, result, current ? current->locals : nullptr, 0, nullptr, nullptr);
    g_VMDebug.connected = savedConnected;
    g_VMDebugStringAt = savedStringAt;
    s_watchStrings = savedStrings;
    g_VMCurrent = current;
    failed = g_ErrorState.errorOccurred || g_ErrorState.errorInRun;
  }
  if (failed) {
    RValue_Release(result);
    RValue_SetString(result, w.refused ? "Watches only read values (-debugwatchcalls allows calls)"
                                       : "Unable to evaluate");
  }
  g_ErrorState.suppressErrors = saved.suppressErrors;
  g_ErrorState.showErrors = saved.showErrors;
  g_ErrorState.errorOccurred = saved.errorOccurred;
  g_ErrorState.errorInRun = saved.errorInRun;
  return !failed;
}

double NumberPayload(const RValue* v) {
  switch (v->kind & KIND_MASK) {
    case VALUE_REAL: case VALUE_BOOL: return v->val;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return double(v->v64);
    default: return 0;
  }
}

}  // namespace

void Debug_EvaluateWatches(IBuffer* b, DebugRequest& r) {
  const uint32_t claimed = r.U32();
  const int32_t countAt = b->cursor;
  W32(b, claimed);
  uint32_t n = 0;
  for (; n < claimed && !r.Exhausted() && r.Remaining() >= 4; ++n) {
    const uint32_t id = r.U32();
    BoundWatch w;
    const bool readable = BindWatch(r, &w);
    RValue result;
    if (!readable) w.ok = false;
    Evaluate(w, &result);
    W32(b, id);
    Debug_WriteValue(&result, b);
    RValue_Release(&result);
    if (!readable) {
      ++n;
      break;
    }
  }
  if (n != claimed) {
    const int32_t end = b->cursor;
    b->Seek(eBuffer_SeekStart, countAt);
    W32(b, n);
    b->Seek(eBuffer_SeekStart, end);
  }
}

bool Debug_EvaluateCondition(const void* condition, int32_t size, double* out) {
  *out = 0;
  DebugRequest r(static_cast<const uint8_t*>(condition), size);
  BoundWatch w;
  if (!BindWatch(r, &w)) w.ok = false;
  RValue result;
  const bool ok = Evaluate(w, &result);
  if (ok) *out = NumberPayload(&result);
  RValue_Release(&result);
  // The interpreter reads the error flag after the evaluation.
  if (!ok) g_ErrorState.errorOccurred = true;
  return ok;
}

void Debug_FreeEvaluationState() {
  delete s_dummy;
  s_dummy = nullptr;
  if (s_watchCode) {
    delete s_watchCode->bytecode;
    s_watchCode->bytecode = nullptr;
    delete s_watchCode;
    s_watchCode = nullptr;
  }
}
