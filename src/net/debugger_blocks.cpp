// The blocks of the debugger's replies: values, texts, data-structure
// windows and their edits, variables, instances, the interpreter's call
// stack and the break and game states; and the request-reply commands
// built on them.
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "ds/ds_slots.h"
#include "net/debugger_internal.h"
#include "net/network.h"
#include "object/instance.h"
#include "object/object_base.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "object/variable_names.h"
#include "object/vm.h"

namespace {

void WF32(IBuffer* b, float v) { b->Write(eBuffer_F32, BufferArg::Real(v)); }
void WF64(IBuffer* b, double v) { b->Write(eBuffer_F64, BufferArg::Real(v)); }
// Pointers go out as 64-bit words; the same conversion is used when comparing an address the
// debugger sends back against the pointers held here.
uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// A count known only at the end: written as 0, patched by Close.
struct PatchedCount {
  explicit PatchedCount(IBuffer* b) : b(b), at(b->cursor) { W32(b, 0); }
  // Must be called after the counted entries are written: it seeks back to the placeholder, writes
  // the real count and returns the cursor to the end so later writes append. Example: placeholder
  // at 10, entries end at 40; Close writes the count at 10 and leaves the cursor at 40.
  void Close(uint32_t count) {
    const int32_t end = b->cursor;
    b->Seek(eBuffer_SeekStart, at);
    W32(b, count);
    b->Seek(eBuffer_SeekStart, end);
  }
  IBuffer* b;
  int32_t at;
};

// The kind word carries flag bits above the type, so it is masked before the comparison.
bool IsUnset(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_UNSET; }

// ---- addresses sent in value streams ----
// The debugger may ask for an array or a script object only by an address
// the runner sent it. Arrays are kept alive by a reference until they are
// forgotten; objects are looked up in the table of live objects, never
// dereferenced on the debugger's word. Two generations are kept: the
// addresses of the latest state and of the one before it.
constexpr size_t kMaxSentPerGeneration = 65536;
// Each held array is an RValue owning one added reference; Clear gives those references back
// through RValue_Free. Objects are kept as bare pointers, used only for comparison.
struct SentGeneration {
  std::vector<std::unique_ptr<RValue>> arrays;
  std::vector<const KWObjectBase*> objects;
  void Clear() {
    for (auto& v : arrays) RValue_Free(v.get());
    arrays.clear();
    objects.clear();
  }
};
SentGeneration s_sent[2];  // [0] current, [1] previous

// An array already held in either generation is not taken again, so each array holds at most one
// added reference here. Past 65536 arrays in the current generation the address is still sent, but
// SentArray cannot resolve it later.
void RememberArray(const RValue* v) {
  if (!v->pRefArray) return;
  for (const SentGeneration& g : s_sent)
    for (const auto& held : g.arrays)
      if (held->pRefArray == v->pRefArray) return;
  if (s_sent[0].arrays.size() >= kMaxSentPerGeneration) return;
  auto held = std::make_unique<RValue>();
  held->kind = VALUE_ARRAY;
  held->flags = 0;
  held->pRefArray = v->pRefArray;
  // The added reference keeps the array alive while its address may still be asked for; Clear
  // releases it.
  ++v->pRefArray->refCount;
  s_sent[0].arrays.push_back(std::move(held));
}

// Objects get no reference: the pointer is only compared with addresses, and a later read goes
// through SentLiveObject's check of the live-object table.
void RememberObject(const KWObjectBase* o) {
  if (!o) return;
  for (const SentGeneration& g : s_sent)
    if (std::find(g.objects.begin(), g.objects.end(), o) != g.objects.end()) return;
  if (s_sent[0].objects.size() < kMaxSentPerGeneration) s_sent[0].objects.push_back(o);
}

// A new state is being written: the addresses of the one before the last
// are forgotten.
void BeginSentGeneration() {
  // Clearing before the swap drops the oldest generation's references; after the swap the former
  // current generation becomes the previous one and the current one starts empty.
  s_sent[1].Clear();
  std::swap(s_sent[0], s_sent[1]);
}

RefArray* SentArray(uint64_t address) {
  for (const SentGeneration& g : s_sent)
    for (const auto& held : g.arrays)
      if (Address(held->pRefArray) == address) return held->pRefArray;
  return nullptr;
}

// Two checks: the address must be one this runner sent in either generation, and it must still be
// in g_ObjectTable. The pointer returned is the table's own, found by comparing address values, so
// no pointer from the request is followed.
KWObjectBase* SentLiveObject(uint64_t address) {
  bool sent = false;
  for (const SentGeneration& g : s_sent)
    for (const KWObjectBase* o : g.objects) sent = sent || Address(o) == address;
  if (!sent) return nullptr;
  for (int32_t i = 0; i < g_ObjectTable.count; ++i)
    if (g_ObjectTable.items[i] && Address(g_ObjectTable.items[i]) == address) return g_ObjectTable.items[i];
  return nullptr;
}

// ---- data structures ----

enum DebugDsKind : uint32_t { kDsList = 0, kDsMap = 1, kDsStack = 2, kDsQueue = 3, kDsPriority = 4, kDsGrid = 5 };

// The window over count elements from first: its size.
int32_t WindowHeader(IBuffer* b, int32_t count, int32_t first, int32_t* start) {
  // A negative first asks for the whole container: all of it when it holds at most 50 elements,
  // none otherwise. Otherwise up to 50 from first. Example: count 120, first 100 gives a window of
  // 20; first 130 gives 0; count 30, first -1 gives 30 from 0.
  int32_t window;
  if (first < 0) {
    first = 0;
    window = count <= 50 ? count : 0;
  } else {
    window = first >= count ? 0 : std::min(count - first, 50);
  }
  W32(b, uint32_t(count));
  W32(b, uint32_t(window));
  *start = first;
  return window;
}

void WriteDsList(IBuffer* b, int32_t index, int32_t first) {
  const CDS_List* l = g_DsLists.Get(index);
  // A missing container writes the all-ones word in place of the count, with no window word after
  // it.
  if (!l) return W32(b, 0xFFFFFFFFu);
  int32_t start;
  const int32_t n = WindowHeader(b, l->Size(), first, &start);
  // Values go through Debug_WriteValue, so arrays and objects inside the container become
  // addresses the debugger may ask for.
  for (int32_t i = 0; i < n; ++i) Debug_WriteValue(l->GetItem(start + i), b);
}

void WriteDsStack(IBuffer* b, int32_t index, int32_t first) {
  const CDS_Stack* s = g_DsStacks.Get(index);
  if (!s) return W32(b, 0xFFFFFFFFu);
  int32_t start;
  const int32_t n = WindowHeader(b, s->Size(), first, &start);
  // Stack element 0 is the top; the window counts down from there.
  for (int32_t i = 0; i < n; ++i) Debug_WriteValue(s->FromTop(start + i), b);
}

void WriteDsQueue(IBuffer* b, int32_t index, int32_t first) {
  const CDS_Queue* q = g_DsQueues.Get(index);
  if (!q) return W32(b, 0xFFFFFFFFu);
  int32_t start;
  const int32_t n = WindowHeader(b, q->Size(), first, &start);
  for (int32_t i = 0; i < n; ++i) Debug_WriteValue(q->FromHead(start + i), b);
}

void WriteDsPriority(IBuffer* b, int32_t index, int32_t first) {
  const CDS_Priority* p = g_DsPriorities.Get(index);
  if (!p) return W32(b, 0xFFFFFFFFu);
  int32_t start;
  const int32_t n = WindowHeader(b, p->Size(), first, &start);
  for (int32_t i = 0; i < n; ++i) {
    // Each priority element is its value followed by its priority as a 64-bit real; a missing
    // priority is sent as 0.
    Debug_WriteValue(p->ValueAt(start + i), b);
    const RValue* priority = p->PriorityAt(start + i);
    WF64(b, priority ? KWGetReal(priority, 0) : 0.0);
  }
}

void GetDSMap(IBuffer* b, int32_t index, int32_t first) {
  // The maps' lock is held across the lookup and the whole walk.
  DsMutexHold hold;
  const CDS_Map* m = g_DsMaps.Get(index);
  if (!m) return W32(b, 0xFFFFFFFFu);
  int32_t start;
  const int32_t n = WindowHeader(b, m->Size(), first, &start);
  int32_t position = 0, written = 0;
  // The map is walked in its own order with positions counted, and only the pairs at positions
  // start to start+n-1 are written. Example: start 50, n 20 writes positions 50 to 69 and skips
  // the rest.
  m->ForEach([&](const CDS_MapPair* pair) {
    if (position++ < start || written >= n) return;
    Debug_WriteValue(&pair->key, b);
    Debug_WriteValue(&pair->value, b);
    ++written;
  });
  // Prints one console line for each window element the walk did not write.
  for (; written < n; ++written)
    Network_Console()->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", m->Size(), start, n);
}

void WriteDsGrid(IBuffer* b, int32_t index, int32_t firstColumn) {
  const CDS_Grid* g = g_DsGrids.Get(index);
  if (!g) return W32(b, 0xFFFFFFFFu);
  const int32_t w = g->Width(), h = g->Height();
  int32_t columns;
  // A given column shows just that one column; a negative one shows every column only when width
  // times height is at most 400, the product taken in 64 bits. Example: 20 by 20 sends all 20
  // columns, 21 by 20 sends none. Values go column by column, each column top row first.
  if (firstColumn >= 0) {
    columns = firstColumn < w ? 1 : 0;
  } else {
    firstColumn = 0;
    columns = int64_t(w) * h <= 400 ? w : 0;
  }
  W32(b, uint32_t(w));
  W32(b, uint32_t(h));
  W32(b, uint32_t(columns));
  for (int32_t c = 0; c < columns; ++c)
    for (int32_t row = 0; row < h; ++row) Debug_WriteValue(g->Cell(firstColumn + c, row), b);
}

// The element edits: true when an element was replaced.
bool SetDsListValue(int32_t index, int32_t element, const RValue* v) {
  CDS_List* l = g_DsLists.Get(index);
  // A missing container or a null slot for the element gives false and nothing is stored.
  RValue* slot = l ? l->GetItem(element) : nullptr;
  if (!slot) return false;
  Ds_Store(slot, v);
  return true;
}

bool SetDsStackValue(int32_t index, int32_t element, const RValue* v) {
  CDS_Stack* s = g_DsStacks.Get(index);
  RValue* slot = s ? s->FromTop(element) : nullptr;
  if (!slot) return false;
  Ds_Store(slot, v);
  return true;
}

bool SetDsQueueValue(int32_t index, int32_t element, const RValue* v) {
  CDS_Queue* q = g_DsQueues.Get(index);
  RValue* slot = q ? q->FromHead(element) : nullptr;
  if (!slot) return false;
  Ds_Store(slot, v);
  return true;
}

bool SetDsPriorityValue(int32_t index, int32_t element, const RValue* v) {
  CDS_Priority* p = g_DsPriorities.Get(index);
  RValue* slot = p ? p->ValueAt(element) : nullptr;
  if (!slot) return false;
  Ds_Store(slot, v);
  return true;
}

bool SetDsMapValue(int32_t index, int32_t element, const RValue* v) {
  DsMutexHold hold;
  CDS_Map* m = g_DsMaps.Get(index);
  // The position is range-checked before the walk; the walk then visits every pair but stores into
  // just the one at that position.
  if (!m || element < 0 || element >= m->Size()) return false;
  int32_t position = 0;
  bool done = false;
  m->ForEach([&](CDS_MapPair* pair) {
    if (position++ == element) {
      Ds_Store(&pair->value, v);
      done = true;
    }
  });
  return done;
}

bool SetDsGridValue(int32_t index, int32_t column, int32_t row, const RValue* v) {
  CDS_Grid* g = g_DsGrids.Get(index);
  if (!g || !g->Inside(column, row)) return false;
  // The cell is stored through DsGrid_SetCell over the grid's cells from its first cell, after the
  // bounds check.
  DsGrid_SetCell(DsGridCells{g->Cell(0, 0), g->Width(), g->Height()}, column, row, v);
  return true;
}

// ---- variables ----

// The slots of an object: those of its slot map in the map's order, or of
// its dense array in slot order; unset ones only when asked for.
void WriteSlots(IBuffer* b, KWObjectBase* o, bool asked, int32_t base, bool withUnset) {
  // The count is always written, 0 when nothing was asked for. Ids are offset by base so the
  // debugger can tell the sets apart: instance variables use 100000 and locals 200000. Example:
  // local slot 3 goes out as 200003.
  PatchedCount count(b);
  uint32_t n = 0;
  if (o && asked) {
    auto one = [&](int32_t id, const RValue* v) {
      if (!withUnset && IsUnset(v)) return;
      WS32(b, id + base);
      Debug_WriteValue(v, b);
      ++n;
    };
    if (o->slotMap) {
      int32_t cursor = 0;
      int32_t id = 0;
      // Slot maps may hold null entries; those are skipped, and unset values are dropped unless
      // withUnset is on.
      while (RValue** v = o->slotMap->Next(&cursor, &id))
        if (*v) one(id, *v);
    } else if (o->slots) {
      for (int32_t i = 0; i < o->slotCount; ++i) one(i, &o->slots[i]);
    }
  }
  count.Close(n);
}

void WriteVariables(IBuffer* b, KWObjectBase* o, bool asked, int32_t base) { WriteSlots(b, o, asked, base, false); }
// Locals are sent with their unset slots as well; instance variables leave them out.
void WriteLocals(IBuffer* b, KWObjectBase* locals, bool asked) { WriteSlots(b, locals, asked, 200000, true); }

void WriteGlobals(IBuffer* b, bool asked) {
  PatchedCount count(b);
  uint32_t n = 0;
  KWObjectBase* g = g_GlobalObject;
  if (asked && g) {
    for (int32_t i = 0; i < g->slotCount; ++i) {
      // Globals use the dense slots when present, otherwise a map lookup per index up to
      // slotCount; missing or unset ones are skipped and ids carry no offset.
      const RValue* v = g->slots ? &g->slots[i] : g->FindMapSlot(i);
      if (!v || IsUnset(v)) continue;
      WS32(b, i);
      Debug_WriteValue(v, b);
      ++n;
    }
  }
  count.Close(n);
}

void WriteRoomInstances(IBuffer* b, bool asked) {
  PatchedCount count(b);
  // The visit callback is a capture-free lambda passed as a plain function pointer, so the buffer
  // and the running count travel through the user pointer.
  struct Visit {
    IBuffer* b;
    uint32_t n;
  } visit{b, 0};
  if (asked && g_DebuggerWorldHooks.forEachRoomInstance) {
    g_DebuggerWorldHooks.forEachRoomInstance(
        [](CInstance* inst, void* user) {
          auto* v = static_cast<Visit*>(user);
          W32(v->b, uint32_t(inst->id));
          W32(v->b, uint32_t(inst->object_index));
          ++v->n;
        },
        &visit);
  }
  count.Close(visit.n);
}

void WriteDsCounts(IBuffer* b) {
  W32(b, uint32_t(g_DsLists.count));
  W32(b, uint32_t(g_DsStacks.count));
  W32(b, uint32_t(g_DsMaps.count));
  W32(b, uint32_t(g_DsQueues.count));
  W32(b, uint32_t(g_DsPriorities.count));
  W32(b, uint32_t(g_DsGrids.count));
}

void WriteGraphicsState(IBuffer* b, bool asked) {
  // The word before the block is 38 (35 render-state words plus colour, alpha and 3D mode), or 0
  // when not asked or without the hook.
  if (!asked || !g_DebuggerWorldHooks.graphicsState) return W32(b, 0);
  W32(b, 38);
  g_DebuggerWorldHooks.graphicsState(b);
}

void WriteSurfaces(IBuffer* b, bool asked) {
  int32_t slots = 0, app = -1;
  std::vector<int32_t> ids;
  // Any failure writes a single 0. A slot count of 0 or less ends the block there, with no
  // application surface or id list.
  if (!asked || !g_DebuggerWorldHooks.surfaces || !g_DebuggerWorldHooks.surfaces(&slots, &app, &ids)) return W32(b, 0);
  WS32(b, slots);
  if (slots <= 0) return;
  WS32(b, app);
  PatchedCount count(b);
  for (int32_t id : ids) W32(b, uint32_t(id));
  count.Close(uint32_t(ids.size()));
}

bool IsInstance(const CInstance* i) { return i && i->kind == OBJECT_KIND_INSTANCE; }
// Self and other that are not instances are sent as id 0.
uint32_t IdOf(const CInstance* i) { return IsInstance(i) ? uint32_t(i->id) : 0; }

// The debugger reads these fields by position, so their order and count are fixed; the block ends
// with the instance's variables under the 100000 offset.
void WriteInstance(IBuffer* b, CInstance* in) {
  W32(b, uint32_t(in->id));
  W32(b, uint32_t(in->object_index));
  for (float f : {in->x, in->y, in->direction, in->friction, in->gravity, in->gravity_direction, in->hspeed, in->vspeed,
                  in->speed, in->xprevious, in->yprevious})
    WF32(b, f);
  W32(b, uint32_t(in->sprite_index));
  WF32(b, in->image_alpha);
  WF32(b, in->image_angle);
  W32(b, in->image_blend);
  WF32(b, in->image_index);
  W32(b, uint32_t(in->GetImageNumber()));
  WF32(b, in->image_speed);
  WF32(b, in->image_xscale);
  WF32(b, in->image_yscale);
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) W32(b, uint32_t(in->GetAlarm(a)));
  W32(b, uint32_t(in->path_index));
  WF32(b, in->path_position);
  WF32(b, in->path_positionprevious);
  W32(b, uint32_t(in->path_endaction));
  WF32(b, in->path_scale);
  WF32(b, in->path_speed);
  WF32(b, in->path_orientation);
  WF32(b, in->xstart);
  WF32(b, in->ystart);
  W32(b, in->persistent);
  WF32(b, in->depth);
  W32(b, in->visible);
  WS32(b, in->mask_index);
  W32(b, in->solid);
  // A dirty bounding box is recomputed first so the four bbox words are current.
  if (in->bboxDirty) in->Compute_BoundingBox();
  WS32(b, in->bbox_top);
  WS32(b, in->bbox_bottom);
  WS32(b, in->bbox_left);
  WS32(b, in->bbox_right);
  float size[4] = {};
  if (g_DebuggerWorldHooks.spriteSize && g_DebuggerWorldHooks.spriteSize(in->sprite_index, size)) {
    // The sprite's width, height and origin are scaled by the instance's scales. Example: width 32
    // with x scale 2 is sent as 64.
    WF32(b, size[0] * in->image_xscale);
    WF32(b, size[1] * in->image_yscale);
    WF32(b, size[2] * in->image_xscale);
    WF32(b, size[3] * in->image_yscale);
  } else {
    for (int32_t i = 0; i < 4; ++i) WF32(b, 0);
  }
  // Without a body, or without the hook, 18 zero words keep the block's length fixed.
  if (!g_DebuggerWorldHooks.physicsBlock || !g_DebuggerWorldHooks.physicsBlock(b, in))
    for (int32_t i = 0; i < 18; ++i) W32(b, 0);
  W32(b, uint32_t(in->timeline_index));
  W32(b, in->timeline_running);
  WF32(b, in->timeline_speed);
  WF32(b, in->timeline_position);
  W32(b, in->timeline_loop);
  // The layer word is present only in the new format.
  if (g_DebuggerWorldHooks.newFormat && g_DebuggerWorldHooks.newFormat()) WF32(b, float(in->layer));
  WriteVariables(b, in, true, 100000);
}

// ---- the interpreter's state ----

// The argument values of a caller recorded by a call record: they lie on
// the run's stack at a depth from its top.
const RValue* CallerArguments(const VMExec* s, const VMCallRecord& rec) {
  // A negative record means the run's own arguments. A depth greater than the stack gives null,
  // which WriteCallRecord turns into no arguments; otherwise the arguments lie that far below the
  // stack's top.
  if (rec.callerArgsUsed < 0) return s->args;
  if (rec.callerArgsUsed > s->stackSize) return nullptr;
  return reinterpret_cast<const RValue*>(s->stackBlock + s->stackSize - rec.callerArgsUsed);
}

void WriteCallRecord(IBuffer* b, const VMBuffer* code, int32_t pc, const CInstance* self, const CInstance* other,
                     int32_t argc, const RValue* args, KWObjectBase* locals) {
  W64(b, Address(code ? code->code : nullptr));
  W32(b, uint32_t(pc));
  W32(b, IdOf(self));
  W32(b, IdOf(other));
  // Without an argument array the count is 0, and a negative count is sent as 0.
  if (!args) argc = 0;
  W32(b, uint32_t(argc < 0 ? 0 : argc));
  for (int32_t i = 0; i < argc; ++i) Debug_WriteValue(&args[i], b);
  WriteLocals(b, locals, true);
}

void WriteCallStack(IBuffer* b, VMExec* current, bool asked) {
  // Not asked writes the all-ones marker in place of the argument count.
  if (!asked) return W32(b, 0xFFFFFFFFu);
  const int32_t argc = CurrentArguments.values ? CurrentArguments.count : 0;
  W32(b, uint32_t(argc < 0 ? 0 : argc));
  for (int32_t i = 0; i < argc; ++i) Debug_WriteValue(&CurrentArguments.values[i], b);
  PatchedCount count(b);
  uint32_t n = 0;
  // The current run is described by the break state itself, so only older runs get a record of
  // their own; each run then adds up to 100 of its nested script frames, newest first, stopping at
  // the first frame without a caller buffer.
  for (VMExec* s = current; s; s = s->previous) {
    if (s != current) {
      WriteCallRecord(b, s->buffer, s->pc, s->self, s->other, s->argc, s->args, s->locals);
      ++n;
    }
    // The nested script calls of the run, the newest first.
    int32_t written = 0;
    for (auto it = s->frames.rbegin(); it != s->frames.rend() && written < 100 && it->callerBuffer; ++it, ++written) {
      WriteCallRecord(b, it->callerBuffer, it->returnPc, it->callerSelf, it->callerOther, it->callerArgc,
                      CallerArguments(s, *it), it->callerLocals);
      ++n;
    }
  }
  count.Close(n);
}

bool ScriptObjectMode() { return g_DebuggerWorldHooks.scriptObjectMode && g_DebuggerWorldHooks.scriptObjectMode(); }

// Flag bits: 1 room instances, 2 graphics state, 4 surfaces, 8 globals, 16 locals, 32 self's
// instance block, 64 call stack. Example: flags 72 asks for globals and the call stack. Without a
// current run only the all-ones address is written before the game-wide parts.
void WriteBreakState(IBuffer* b, int32_t flags) {
  VMExec* s = g_VMCurrent;
  if (!s) {
    W64(b, ~uint64_t(0));
  } else {
    W64(b, Address(s->buffer ? s->buffer->code : nullptr));
    W32(b, uint32_t(s->pc));
    // In script-object mode self and other go out as object values, so their addresses are
    // remembered and can be read later; otherwise as instance ids.
    if (ScriptObjectMode()) {
      RValue self, other;
      self.kind = other.kind = VALUE_OBJECT;
      self.flags = other.flags = 0;
      self.pObj = s->self;
      other.pObj = s->other;
      Debug_WriteValue(&self, b);
      Debug_WriteValue(&other, b);
    } else {
      W32(b, IdOf(s->self));
      W32(b, IdOf(s->other));
    }
    WriteLocals(b, s->locals, (flags & 16) != 0);
    if ((flags & 32) && IsInstance(s->self)) {
      W32(b, 1);
      WriteInstance(b, s->self);
    } else {
      W32(b, 0);
    }
    WriteCallStack(b, s, (flags & 64) != 0);
  }
  WriteGlobals(b, (flags & 8) != 0);
  // The buffered console text is taken here, so each piece of output is sent once.
  Debug_WriteOutputText(b);
  WriteDsCounts(b);
  WriteRoomInstances(b, (flags & 1) != 0);
  WriteGraphicsState(b, (flags & 2) != 0);
  WriteSurfaces(b, (flags & 4) != 0);
  Debug_WritePendingMessage(b);
}

// A running game gets only the game-wide parts: globals, container counts and room instances.
void WriteGameState(IBuffer* b, int32_t flags) {
  WriteGlobals(b, (flags & 8) != 0);
  WriteDsCounts(b);
  WriteRoomInstances(b, (flags & 1) != 0);
}

// ---- commands ----

void SendVMState(IBuffer* b, DebugRequest& r) {
  const int32_t flags = r.S32();
  // A new generation starts before anything is written, so the addresses of this state and of the
  // one before it stay resolvable.
  BeginSentGeneration();
  W32(b, g_Debug.paused ? 1 : 0);
  if (g_Debug.paused) {
    // Paused replies carry the memory in use and a zero 64-bit word before the break state.
    W32(b, Debug_MemoryInUse());
    W64(b, 0);
    WriteBreakState(b, flags);
  } else {
    WriteGameState(b, flags);
  }
}

// Entries stop where the request ends, whatever count it claims.
template <typename F>
void ForEachEntry(IBuffer* b, DebugRequest& r, int32_t entrySize, F f) {
  // The count the debugger claims is cut to the entries the remaining bytes can hold. Example:
  // claim 1000, 24 bytes left, 8-byte entries gives 3. The count used is written before the
  // entries.
  const uint32_t claimed = r.U32();
  const uint32_t fits = uint32_t(std::max(0, r.Remaining()) / entrySize);
  const uint32_t n = std::min(claimed, fits);
  W32(b, n);
  for (uint32_t i = 0; i < n; ++i) f();
}

void ReadInstances(IBuffer* b, DebugRequest& r) {
  ForEachEntry(b, r, 4, [&] {
    const int32_t id = r.S32();
    W32(b, uint32_t(id));
    // Each entry echoes the id, then 0 for a negative or unknown id, or 1 and the instance block.
    CInstance* in = id >= 0 ? InstanceById(id) : nullptr;
    if (!in) return W32(b, 0);
    W32(b, 1);
    WriteInstance(b, in);
  });
}

void ReadObjects(IBuffer* b, DebugRequest& r) {
  ForEachEntry(b, r, 8, [&] {
    const uint64_t address = r.U64();
    W64(b, address);
    // The echoed address is followed by 0 when there is nothing to read, else 1 and the object's
    // properties.
    if (address == 0) return W32(b, 0);
    // Only an object this runner sent and that still lives is read.
    KWObjectBase* o = SentLiveObject(address);
    if (!o) return W32(b, 0);
    W32(b, 1);
    Debug_WriteObject(b, o, true);
  });
}

void ReadArrays(IBuffer* b, DebugRequest& r) {
  ForEachEntry(b, r, 12, [&] {
    const uint64_t address = r.U64();
    int32_t first = r.S32();
    W64(b, address);
    const RefArray* a = SentArray(address);
    // An unresolved address gives 0 rows and so an empty window, and its rows are never touched.
    const int32_t rows = a && a->rows ? a->rowCount : 0;
    W32(b, uint32_t(rows));
    int32_t window;
    // Arrays show at most 10 rows: all when there are 10 or fewer and first is negative. Example:
    // 25 rows from first 20 gives a window of 5.
    if (first < 0) {
      first = 0;
      window = rows <= 10 ? rows : 0;
    } else {
      window = first >= rows ? 0 : std::min(rows - first, 10);
    }
    W32(b, uint32_t(first));
    W32(b, uint32_t(window));
    for (int32_t i = 0; i < window; ++i) {
      const ArrayRow& row = a->rows[first + i];
      const int32_t length = row.items ? row.length : 0;
      W32(b, uint32_t(length));
      for (int32_t k = 0; k < length; ++k) Debug_WriteValue(&row.items[k], b);
    }
  });
}

void ReadDsContainers(IBuffer* b, DebugRequest& r) {
  ForEachEntry(b, r, 12, [&] {
    const uint32_t kind = r.U32();
    const int32_t index = r.S32();
    const int32_t first = r.S32();
    W32(b, kind);
    W32(b, uint32_t(index));
    // The echo clamps first to 0, but the writers get the request's value, so a negative one still
    // asks for the whole-container view. An unknown kind gets only this echo.
    W32(b, uint32_t(first < 0 ? 0 : first));
    switch (kind) {
      case kDsList: return WriteDsList(b, index, first);
      case kDsMap: return GetDSMap(b, index, first);
      case kDsStack: return WriteDsStack(b, index, first);
      case kDsQueue: return WriteDsQueue(b, index, first);
      case kDsPriority: return WriteDsPriority(b, index, first);
      case kDsGrid: return WriteDsGrid(b, index, first);
      default: return;
    }
  });
}

// The request holds kind, container, element, row (used by grids) and a value kind; kind 1 is text
// with its length counted with the terminator, any other kind a 64-bit real. The reply is one
// word, 1 when an element was replaced.
void EditDsElement(IBuffer* b, DebugRequest& r) {
  const uint32_t kind = r.U32();
  const int32_t index = r.S32();
  const int32_t element = r.S32();
  const int32_t row = r.S32();
  const uint32_t valueKind = r.U32();
  RValue v;
  RValue_SetReal(&v, 0);
  bool ok = false;
  if (valueKind == 1) {
    const uint32_t length = r.U32();
    // The text must have come whole, its terminator counted in its length.
    if (length >= 1 && length <= uint32_t(r.Remaining())) {
      std::vector<char> text(length);
      for (char& c : text) c = char(r.U8());
      text.back() = 0;
      RValue_SetString(&v, text.data());
      ok = true;
    }
  } else {
    const double d = r.F64();
    RValue_SetReal(&v, d);
    // A real is used only when all 8 bytes were present.
    ok = !r.Exhausted();
  }
  bool replaced = false;
  if (ok) {
    switch (kind) {
      case kDsList: replaced = SetDsListValue(index, element, &v); break;
      case kDsMap: replaced = SetDsMapValue(index, element, &v); break;
      case kDsStack: replaced = SetDsStackValue(index, element, &v); break;
      case kDsQueue: replaced = SetDsQueueValue(index, element, &v); break;
      case kDsPriority: replaced = SetDsPriorityValue(index, element, &v); break;
      case kDsGrid: replaced = SetDsGridValue(index, element, row, &v); break;
      default: break;
    }
  }
  // The value built here is released whether or not the edit took place.
  RValue_Release(&v);
  W32(b, replaced ? 1 : 0);
}

void ReadSurfaces(IBuffer* b, DebugRequest& r) {
  ForEachEntry(b, r, 8, [&] {
    const int32_t id = r.S32();
    // A type word of 0 asks for a surface; anything else asks for a texture.
    const bool surface = r.U32() == 0;
    int32_t texture = -1, surfaceId = -1;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!g_DebuggerWorldHooks.grabPixels ||
        !g_DebuggerWorldHooks.grabPixels(id, surface, &texture, &surfaceId, &w, &h, &pixels) ||
        pixels.size() != size_t(w) * h) {
      return WS32(b, -1);
    }
    WS32(b, texture);
    WS32(b, surface ? surfaceId : -1);
    W32(b, w);
    W32(b, h);
    // The byte count of the pixels, four per pixel, precedes them.
    W32(b, uint32_t(pixels.size() * 4));
    if (!pixels.empty()) b->WriteRaw(pixels.data(), 4, int32_t(pixels.size()));
  });
}

}  // namespace

// The length sent counts the terminator, which is sent too; a null text goes out as "<null>".
void Debug_WriteString(IBuffer* b, const char* text) {
  if (!text) text = "<null>";
  const size_t length = std::strlen(text);
  W32(b, uint32_t(length + 1));
  b->WriteRaw(text, 1, int32_t(length + 1));
}

void Debug_WriteValue(const RValue* v, IBuffer* b) {
  if (!v) {
    W32(b, VALUE_UNSET);
    return;
  }
  W32(b, v->kind);
  // The full kind word is sent, flags included, while the type is chosen from its low 28 bits.
  // Arrays and objects go as addresses and are remembered so later requests can name them; kinds
  // not listed send only the kind word.
  switch (v->kind & 0x0FFFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL:
      WF64(b, v->val);
      break;
    case VALUE_STRING:
      Debug_WriteString(b, v->pRefString ? v->pRefString->text : nullptr);
      break;
    case VALUE_ARRAY:
      W64(b, Address(v->pRefArray));
      RememberArray(v);
      break;
    case VALUE_PTR:
      W64(b, Address(v->ptr));
      break;
    case VALUE_OBJECT:
      W64(b, Address(v->pObj));
      RememberObject(v->pObj);
      break;
    case VALUE_INT32:
      WS32(b, v->v32);
      break;
    case VALUE_INT64:
      W64(b, uint64_t(v->v64));
      break;
    default:
      break;
  }
}

// Not asked, no object or no hook still writes a count of 0.
void Debug_WriteObject(IBuffer* b, KWObjectBase* object, bool asked) {
  struct Walk {
    IBuffer* b;
    uint32_t n;
  } walk{b, 0};
  PatchedCount count(b);
  if (object && asked && g_DebuggerWorldHooks.forEachObjectProperty) {
    g_DebuggerWorldHooks.forEachObjectProperty(
        object,
        [](const char* name, const RValue* value, void* user) {
          Walk& w = *static_cast<Walk*>(user);
          Debug_WriteString(w.b, name);
          Debug_WriteValue(value, w.b);
          ++w.n;
        },
        &walk);
  }
  count.Close(walk.n);
}

void Debug_WriteOutputText(IBuffer* b) {
  std::string text;
  // Nothing buffered sends the empty string, a length of 1 and its terminator.
  if (!Debug_TakeOutput(&text)) return Debug_WriteString(b, "");
  W32(b, uint32_t(text.size() + 1));
  b->WriteRaw(text.c_str(), 1, int32_t(text.size() + 1));
}

void Debug_WritePendingMessage(IBuffer* b) {
  Debug_WriteString(b, g_Debug.hasPendingMessage ? g_Debug.pendingMessage.c_str() : "");
  // The message is cleared once written, so each error is sent a single time.
  g_Debug.hasPendingMessage = false;
  g_Debug.pendingMessage.clear();
}

// The bytes malloc reports in use, less the server's receive and reply buffers and the output
// size, clamped at 0 and cut to 32 bits.
uint32_t Debug_MemoryInUse() {
  const struct mallinfo2 m = mallinfo2();
  int64_t used = int64_t(m.uordblks);
  if (g_Debug.server) used -= g_Debug.server->recvSize + g_Debug.server->replyBufferSize;
  used -= kDebugOutputSize;
  return uint32_t(used < 0 ? 0 : used);
}

// Both generations are cleared, releasing every held array reference.
void Debug_ForgetSentAddresses() {
  s_sent[0].Clear();
  s_sent[1].Clear();
}

// True when the command is one of these block commands and its reply was written; false leaves it
// to the caller. Watches start a new generation like a state request.
bool Debug_ReadBlockCommand(int32_t command, IBuffer* b, DebugRequest& r) {
  switch (command) {
    case kDbgInstances: ReadInstances(b, r); return true;
    case kDbgObjects: ReadObjects(b, r); return true;
    case kDbgWatches:
      BeginSentGeneration();
      Debug_EvaluateWatches(b, r);
      return true;
    case kDbgVMState: SendVMState(b, r); return true;
    case kDbgArrays: ReadArrays(b, r); return true;
    case kDbgDsContainers: ReadDsContainers(b, r); return true;
    case kDbgEditDs: EditDsElement(b, r); return true;
    case kDbgSurfaces: ReadSurfaces(b, r); return true;
    default: return false;
  }
}
