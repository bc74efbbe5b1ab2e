// The ds_* built-ins: maps, lists, stacks, queues, priority queues and grids
// addressed by id through the data-structure tables.
#include <cmath>
#include <cstdio>
#include <string>

#include "buffers/buffer.h"
#include "buffers/buffer_manager.h"
#include "builtins/builtins.h"
#include "core/builtin_table.h"
#include "core/console.h"
#include "core/ds_memory.h"
#include "core/error.h"
#include "core/size_limits.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "ds/ds_secure.h"
#include "ds/ds_slots.h"
#include "files/loadsave.h"
#include "object/function_registry.h"
#include "object/random.h"

// Set by InitDsFastFunctions, true when the unchecked grid accessors are installed.
extern bool g_DsReleaseMode;

namespace {

// The single message that every missing-id path in this file reports.
constexpr const char* kNoSuchDs = "Data structure with index does not exist.";

void NoSuchDs() { ReportError(kNoSuchDs, false); }

// Releases whatever the result held before storing the real, so an earlier string or other owned
// value in it is not left behind.
void SetReal(RValue* result, double d) {
  RValue_Release(result);
  RValue_SetReal(result, d);
}

// A copy of a stored value; unmarked drops the mark bits.
void Give(RValue* result, const RValue* v, bool unmarked) {
  // Stores a copy through Ds_Store. With unmarked set, the list and map mark bits are masked off
  // that copy only, never off the stored original.
  Ds_Store(result, v);
  if (unmarked) result->kind &= KIND_MASK;
}

// A null text yields an empty string. The buffer from WriteToString is released with Ds_Free after
// it has been set into the result.
void GiveText(RValue* result, char* text) {
  RValue_Release(result);
  RValue_SetString(result, text ? text : "");
  Ds_Free(text);
}

// Adapts Random_Int to the plain function pointer that the list and grid Shuffle calls take.
uint32_t RandomInt(int32_t n) { return Random_Int(n); }

// The legacy flag of the readers: exactly three arguments, the third above 0.
bool LegacyFlag(int32_t argc, const RValue* args) { return argc == 3 && KWGetInt32(args, 2) > 0; }

// Looks up the id in argument n. A missing id is reported here, so callers only test for null and
// stop without a second message.
template <typename T>
T* Arg(DsTable<T>& table, const RValue* args, int32_t n) {
  T* c = table.Get(KWGetInt32(args, n));
  if (!c) NoSuchDs();
  return c;
}

// Destroying a stack, queue, priority queue or grid: an emptied id reports.
template <typename T>
void DestroyEntry(DsTable<T>& table, const RValue* args) {
  const int32_t id = KWGetInt32(args, 0);
  T* c = table.Get(id);
  if (!c) return NoSuchDs();
  // The id is freed in the table before the container is deleted, so the table never holds a
  // pointer to a deleted container.
  table.Release(id);
  delete c;
}

// Copying: both ids checked, the destination first, one message either way.
template <typename T>
void CopyEntry(DsTable<T>& table, const RValue* args) {
  // Both lookups happen before either is tested, so two bad ids still give one report. The list,
  // map and grid copies use Arg instead: they report a missing destination and stop without
  // looking at the source.
  T* d = table.Get(KWGetInt32(args, 0));
  T* s = table.Get(KWGetInt32(args, 1));
  if (!d || !s) return NoSuchDs();
  d->Copy(s);
}

// ---- common

GG_BUILTIN(F_DsSetPrecision) { g_DsPrecision = std::fabs(KWGetReal(args, 0)); }

// The second script argument is passed to Ds_Exists first and the first argument second. The
// result is 1 or 0.
GG_BUILTIN(F_DsExists) { SetReal(result, Ds_Exists(KWGetInt32(args, 1), KWGetInt32(args, 0)) ? 1.0 : 0.0); }

// ---- stacks

GG_BUILTIN(F_DsStackCreate) { SetReal(result, DsStack_Create()); }

GG_BUILTIN(F_DsStackDestroy) { DestroyEntry(g_DsStacks, args); }

GG_BUILTIN(F_DsStackClear) {
  if (CDS_Stack* s = Arg(g_DsStacks, args, 0)) s->Clear();
}

GG_BUILTIN(F_DsStackCopy) { CopyEntry(g_DsStacks, args); }

GG_BUILTIN(F_DsStackSize) {
  if (CDS_Stack* s = Arg(g_DsStacks, args, 0)) SetReal(result, s->Size());
}

GG_BUILTIN(F_DsStackEmpty) {
  if (CDS_Stack* s = Arg(g_DsStacks, args, 0)) SetReal(result, s->Empty() ? 1.0 : 0.0);
}

// Looked up without Arg so that a missing stack and a call with no values share one report. Values
// are pushed in argument order, the last argument last.
GG_BUILTIN(F_DsStackPush) {
  CDS_Stack* s = g_DsStacks.Get(KWGetInt32(args, 0));
  if (argc < 2 || !s) return NoSuchDs();
  for (int32_t i = 1; i < argc; ++i) s->Push(&args[i]);
}

// An empty stack leaves the result as it was. A popped value keeps its mark bits, since Give is
// called with unmarked false.
GG_BUILTIN(F_DsStackPop) {
  if (CDS_Stack* s = Arg(g_DsStacks, args, 0))
    if (RValue* v = s->Pop()) Give(result, v, false);
}

GG_BUILTIN(F_DsStackTop) {
  if (CDS_Stack* s = Arg(g_DsStacks, args, 0))
    if (RValue* v = s->Top()) Give(result, v, false);
}

GG_BUILTIN(F_DsStackWrite) {
  if (CDS_Stack* s = Arg(g_DsStacks, args, 0)) GiveText(result, s->WriteToString());
}

// LegacyFlag is true only for exactly three arguments with a positive third, so a two-argument
// read never sets it.
GG_BUILTIN(F_DsStackRead) {
  if (CDS_Stack* s = Arg(g_DsStacks, args, 0)) s->ReadFromString(KWGetString(args, 1), LegacyFlag(argc, args));
}

// ---- queues

GG_BUILTIN(F_DsQueueCreate) {
  // NewIndex hands out the id, the handler fills that slot with a fresh queue, and the id is
  // returned as a real.
  const int32_t id = g_DsQueues.NewIndex();
  g_DsQueues.entries[id] = new CDS_Queue;
  SetReal(result, id);
}

GG_BUILTIN(F_DsQueueDestroy) { DestroyEntry(g_DsQueues, args); }

GG_BUILTIN(F_DsQueueClear) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0)) q->Clear();
}

GG_BUILTIN(F_DsQueueCopy) { CopyEntry(g_DsQueues, args); }

GG_BUILTIN(F_DsQueueSize) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0)) SetReal(result, q->Size());
}

GG_BUILTIN(F_DsQueueEmpty) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0)) SetReal(result, q->Empty() ? 1.0 : 0.0);
}

// Unlike ds_stack_push, a call with only the id returns before the id is checked, so a bad id goes
// unreported there.
GG_BUILTIN(F_DsQueueEnqueue) {
  if (argc < 2) return;  // nothing to add, nothing reported
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0))
    for (int32_t i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

// Dequeue, head and tail all leave the result untouched when the queue yields no value.
GG_BUILTIN(F_DsQueueDequeue) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0))
    if (RValue* v = q->Dequeue()) Give(result, v, false);
}

GG_BUILTIN(F_DsQueueHead) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0))
    if (RValue* v = q->Head()) Give(result, v, false);
}

GG_BUILTIN(F_DsQueueTail) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0))
    if (RValue* v = q->Tail()) Give(result, v, false);
}

GG_BUILTIN(F_DsQueueWrite) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0)) GiveText(result, q->WriteToString());
}

GG_BUILTIN(F_DsQueueRead) {
  if (CDS_Queue* q = Arg(g_DsQueues, args, 0)) q->ReadFromString(KWGetString(args, 1), LegacyFlag(argc, args));
}

// ---- lists

GG_BUILTIN(F_DsListCreate) {
  // Lists take ids from DsList_NewIndex rather than the table's own NewIndex.
  const int32_t id = DsList_NewIndex();
  g_DsLists.entries[id] = new CDS_List;
  SetReal(result, id);
}

GG_BUILTIN(F_DsListDestroy) {
  // DsList_DestroyIndex returns false for an unknown id, which is the only case reported here.
  if (!DsList_DestroyIndex(KWGetInt32(args, 0))) NoSuchDs();
}

GG_BUILTIN(F_DsListClear) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) l->Clear();
}

// The destination is checked first. When it is missing, the source is never looked up, so only one
// report appears.
GG_BUILTIN(F_DsListCopy) {
  CDS_List* d = Arg(g_DsLists, args, 0);
  if (!d) return;
  if (CDS_List* s = Arg(g_DsLists, args, 1)) d->Copy(s);
}

GG_BUILTIN(F_DsListSize) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) SetReal(result, l->Size());
}

GG_BUILTIN(F_DsListEmpty) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) SetReal(result, l->Empty() ? 1.0 : 0.0);
}

// True when a list of `count` values takes `adding` more within the largest
// list, else false with a report naming the built-in; a call refused here
// adds none of its values.
bool ListTakes(const char* name, int32_t count, int64_t adding) {
  // The sum is taken in 64 bits so a large count plus adding cannot wrap below the limit. With
  // count at kMaxListLength - 1, adding 1 passes and adding 2 is refused.
  if (int64_t(count) + adding <= kMaxListLength) return true;
  char text[160];
  // snprintf cuts a message longer than the 160-byte buffer rather than writing past it.
  std::snprintf(text, sizeof text, "%s: a list of %d values cannot take %lld more (the largest list holds %d)", name,
                count, static_cast<long long>(adding), kMaxListLength);
  ReportError(text, false);
  return false;
}

GG_BUILTIN(F_DsListAdd) {
  CDS_List* l = g_DsLists.Get(KWGetInt32(args, 0));
  if (argc < 2 || !l) return NoSuchDs();
  // The whole batch is measured before the first Add, so each call adds all of its values or none.
  if (!ListTakes("ds_list_add", l->Size(), argc - 1)) return;
  for (int32_t i = 1; i < argc; ++i) l->Add(&args[i]);
}

GG_BUILTIN(F_DsListInsert) {
  CDS_List* l = Arg(g_DsLists, args, 0);
  if (!l) return;
  const int32_t position = KWGetInt32(args, 1);
  // A position outside the list inserts nothing and is no growth to refuse.
  if (position < 0 || position > l->Size() || !ListTakes("ds_list_insert", l->Size(), 1)) return;
  l->Insert(position, &args[2]);
}

// Replace and Delete pass the index straight to the list, which decides what an out-of-range index
// does.
GG_BUILTIN(F_DsListReplace) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) l->Replace(KWGetInt32(args, 1), &args[2]);
}

GG_BUILTIN(F_DsListDelete) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) l->Delete(KWGetInt32(args, 1));
}

GG_BUILTIN(F_DsListFindIndex) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) SetReal(result, l->Find(&args[1]));
}

GG_BUILTIN(F_DsListFindValue) {
  // The copy returned has its mark bits cleared, unlike the stack and queue readers, which keep
  // them.
  if (CDS_List* l = Arg(g_DsLists, args, 0))
    if (RValue* v = l->GetItem(KWGetInt32(args, 1))) Give(result, v, true);
}

// Sets the mark bit on the stored item itself, then returns an unmarked copy of it. A missing list
// or item leaves the result untouched.
void MarkListItem(RValue* result, const RValue* args, uint32_t mark) {
  CDS_List* l = Arg(g_DsLists, args, 0);
  if (!l) return;
  RValue* v = l->GetItem(KWGetInt32(args, 1));
  if (!v) return;
  v->kind |= mark;
  Give(result, v, true);
}

GG_BUILTIN(F_DsListMarkAsList) { MarkListItem(result, args, KIND_MARK_DS_LIST); }
GG_BUILTIN(F_DsListMarkAsMap) { MarkListItem(result, args, KIND_MARK_DS_MAP); }

GG_BUILTIN(F_DsListSort) {
  // The second argument is read as a boolean and handed to Sort unchanged.
  if (CDS_List* l = Arg(g_DsLists, args, 0)) l->Sort(KWGetBool(args, 1));
}

GG_BUILTIN(F_DsListShuffle) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) l->Shuffle(RandomInt);
}

GG_BUILTIN(F_DsListWrite) {
  if (CDS_List* l = Arg(g_DsLists, args, 0)) GiveText(result, l->WriteToString());
}

GG_BUILTIN(F_DsListRead) {
  CDS_List* l = Arg(g_DsLists, args, 0);
  if (!l) return;
  const char* text = KWGetString(args, 1);
  // Unlike the other readers, a null string from KWGetString skips the read entirely.
  if (text) l->ReadFromString(text, LegacyFlag(argc, args));
}

// The list of a ds_list_set call whose index is within the largest list,
// else null (with a report for an index past it).
CDS_List* ListToSet(RValue* args) {
  // A missing list has already been reported by Arg and its null passes straight back. Only an
  // index at or past kMaxListLength gets its own report, so index kMaxListLength - 1 still reaches
  // Set.
  CDS_List* l = Arg(g_DsLists, args, 0);
  const int32_t index = KWGetInt32(args, 1);
  if (!l || index < kMaxListLength) return l;
  char text[128];
  std::snprintf(text, sizeof text, "ds_list_set: index %d is past the largest list (%d values)", index,
                kMaxListLength);
  ReportError(text, false);
  return nullptr;
}

GG_BUILTIN(F_DsListSet) {
  if (CDS_List* l = ListToSet(args)) l->Set(KWGetInt32(args, 1), &args[2], nullptr);
}

GG_BUILTIN(F_DsListSetPost) {
  // result is handed to Set together with the value, where the plain set passes null.
  if (CDS_List* l = ListToSet(args)) l->Set(KWGetInt32(args, 1), &args[2], result);
}

GG_BUILTIN(F_DsListSetPre) {
  if (CDS_List* l = ListToSet(args)) {
    l->Set(KWGetInt32(args, 1), &args[2], nullptr);
    // The result is a copy of the argument just stored, made only when the list and index passed
    // ListToSet.
    Give(result, &args[2], false);
  }
}

// ---- maps (each holds the lock for its whole run)

GG_BUILTIN(F_DsMapCreate) {
  // The hold lasts until the handler returns, covering construction, id allocation and the slot
  // write. With an argument, its int32 is passed to the CDS_Map constructor.
  DsMutexHold hold;
  auto* m = argc >= 1 ? new CDS_Map(KWGetInt32(args, 0)) : new CDS_Map();
  const int32_t id = DsMap_NewIndex();
  g_DsMaps.entries[id] = m;
  SetReal(result, id);
}

GG_BUILTIN(F_DsMapDestroy) {
  // DsMap_DestroyIndex returns false for an unknown id, which is the only case reported.
  if (!DsMap_DestroyIndex(KWGetInt32(args, 0))) NoSuchDs();
}

GG_BUILTIN(F_DsMapClear) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) m->Clear();
}

GG_BUILTIN(F_DsMapCopy) {
  DsMutexHold hold;
  CDS_Map* d = Arg(g_DsMaps, args, 0);
  if (!d) return;
  if (CDS_Map* s = Arg(g_DsMaps, args, 1)) d->Copy(s);
}

GG_BUILTIN(F_DsMapSize) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) SetReal(result, m->Size());
}

GG_BUILTIN(F_DsMapEmpty) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) SetReal(result, m->Empty() ? 1.0 : 0.0);
}

GG_BUILTIN(F_DsMapAdd) {
  DsMutexHold hold;
  // Zero is written first, so a missing map returns 0, the same as a refused Add.
  SetReal(result, 0.0);
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) SetReal(result, m->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}

GG_BUILTIN(F_DsMapSet) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) m->Set(&args[1], &args[2], nullptr);
}

GG_BUILTIN(F_DsMapSetPre) {
  DsMutexHold hold;
  // The result is filled before the map is looked up, so it holds the new value even when the map
  // id is missing.
  Give(result, &args[2], false);
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) m->Set(&args[1], &args[2], nullptr);
}

GG_BUILTIN(F_DsMapSetPost) {
  DsMutexHold hold;
  // Set receives result alongside the value, as in ds_list_set_post.
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) m->Set(&args[1], &args[2], result);
}

// The id of a nested list or map: a plain real naming a live container.
bool NestedIdValid(const RValue* v, bool map) {
  // Only a real inside the int32 range passes. The comparisons also reject NaN, and truncation
  // turns 3.7 into id 3.
  if (v->kind != VALUE_REAL || !(v->val > -2147483649.0 && v->val < 2147483648.0)) return false;
  const int32_t id = int32_t(v->val);
  return map ? g_DsMaps.Get(id) != nullptr : g_DsLists.Get(id) != nullptr;
}

// Shared by ds_map_add_list and ds_map_add_map. The result starts at 0 and stays 0 for a missing
// map or an invalid nested id.
void AddNested(RValue* result, const RValue* args, bool map) {
  DsMutexHold hold;
  SetReal(result, 0.0);
  CDS_Map* m = Arg(g_DsMaps, args, 0);
  if (!m) return;
  if (!NestedIdValid(&args[2], map)) {
    ReportError(map ? "Invalid map index for value" : "Invalid list index for value", false);
    return;
  }
  // A plain copy of the argument whose kind is replaced outright by the mark, so the map stores
  // the id tagged as a nested list or map.
  RValue marked = args[2];
  marked.kind = map ? KIND_MARK_DS_MAP : KIND_MARK_DS_LIST;
  SetReal(result, m->Add(&args[1], &marked) ? 1.0 : 0.0);
}

GG_BUILTIN(F_DsMapAddList) { AddNested(result, args, false); }
GG_BUILTIN(F_DsMapAddMap) { AddNested(result, args, true); }

GG_BUILTIN(F_DsMapReplace) {
  DsMutexHold hold;
  SetReal(result, 0.0);
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) SetReal(result, m->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}

// Unlike AddNested, the nested id is read with KWGetInt32 rather than checked as a real in range,
// and a map may not be replaced by itself.
void ReplaceNested(RValue* result, const RValue* args, bool map) {
  DsMutexHold hold;
  SetReal(result, 0.0);
  const int32_t target = KWGetInt32(args, 0);
  CDS_Map* m = Arg(g_DsMaps, args, 0);
  if (!m) return;
  const int32_t id = KWGetInt32(args, 2);
  // Only the map form compares against the target map id. A list whose id equals the map's id is a
  // different container and passes.
  if (map && id == target) {
    ReportError("Unable to use same map for replace", false);
    return;
  }
  if (map ? !g_DsMaps.Get(id) : !g_DsLists.Get(id)) {
    ReportError(map ? "Invalid map index for value" : "Invalid list index for value", false);
    return;
  }
  RValue marked;
  RValue_Copy(&marked, &args[2]);
  // The copy keeps the low 28 bits of its kind and gains the mark in the bits above. After
  // Replace, the mark is stripped and the local copy released, whatever Replace returned.
  marked.kind = (marked.kind & 0x0FFFFFFFu) | (map ? KIND_MARK_DS_MAP : KIND_MARK_DS_LIST);
  SetReal(result, m->Replace(&args[1], &marked) ? 1.0 : 0.0);
  marked.kind &= KIND_MASK;
  RValue_Free(&marked);
}

GG_BUILTIN(F_DsMapReplaceList) { ReplaceNested(result, args, false); }
GG_BUILTIN(F_DsMapReplaceMap) { ReplaceNested(result, args, true); }

GG_BUILTIN(F_DsMapDelete) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) m->Delete(&args[1]);
}

GG_BUILTIN(F_DsMapExists) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) SetReal(result, m->Exists(&args[1]) ? 1.0 : 0.0);
}

GG_BUILTIN(F_DsMapFindValue) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0))
    if (CDS_MapPair* p = m->Find(&args[1])) Give(result, &p->value, true);
}

// The navigation handlers return the neighbouring key, not its value, with marks cleared. A
// missing neighbour leaves the result untouched.
GG_BUILTIN(F_DsMapFindPrevious) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0))
    if (CDS_MapPair* p = m->FindPrevious(&args[1])) Give(result, &p->key, true);
}

GG_BUILTIN(F_DsMapFindNext) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0))
    if (CDS_MapPair* p = m->FindNext(&args[1])) Give(result, &p->key, true);
}

GG_BUILTIN(F_DsMapFindFirst) {
  DsMutexHold hold;
  // FindFirst and FindLast take no key; like the neighbour searches, they give back a key rather
  // than a value.
  if (CDS_Map* m = Arg(g_DsMaps, args, 0))
    if (CDS_MapPair* p = m->FindFirst()) Give(result, &p->key, true);
}

GG_BUILTIN(F_DsMapFindLast) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0))
    if (CDS_MapPair* p = m->FindLast()) Give(result, &p->key, true);
}

GG_BUILTIN(F_DsMapWrite) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) GiveText(result, m->WriteToString());
}

GG_BUILTIN(F_DsMapRead) {
  DsMutexHold hold;
  if (CDS_Map* m = Arg(g_DsMaps, args, 0)) m->ReadFromString(KWGetString(args, 1), LegacyFlag(argc, args));
}

// Secure map files need the JSON form of maps, which this engine does not
// have yet: the names hold their places and say so when called.
GG_BUILTIN(F_DsMapSecureSave) {
  // The result is always 0. The text is built from the map id and DsMapSecure_MachineId.
  SetReal(result, 0);
  const std::string text = DsMapSecure_Text(KWGetInt32(args, 0), DsMapSecure_MachineId());
  // Whether the file could be written is not reported.
  LoadSave_WriteFile(KWGetString(args, 1), text.data(), static_cast<int32_t>(text.size()));
}

GG_BUILTIN(F_DsMapSecureLoad) {
  // -1 remains when the file cannot be read. Otherwise the result is whatever
  // DsMapSecure_MapFromText returns for the bytes, and the block is freed after parsing.
  SetReal(result, -1);
  int32_t size = 0;
  char* data = LoadSave_ReadSaveFile(KWGetString(args, 0), &size);
  if (!data) return;
  SetReal(result, DsMapSecure_MapFromText(data, static_cast<size_t>(size), DsMapSecure_MachineId()));
  LoadSave_FreeBlock(data);
}

GG_BUILTIN(F_DsMapSecureLoadBuffer) {
  SetReal(result, -1);
  IBuffer* b = Buffer_Get(KWGetInt32(args, 0));
  if (!b) return;
  // At least 80 bytes are allocated so the first read fits even a smaller buffer. The rest is read
  // only when all 80 arrive and the buffer is larger. A 200-byte buffer reads 80, then 120, got
  // 200, and the string is trimmed to what was read.
  const int32_t want = b->size > 80 ? b->size : 80;
  std::string data(static_cast<size_t>(want), '\0');
  int32_t got = b->ReadRaw(data.data(), 1, 80);
  if (got == 80 && b->size > 80) got += b->ReadRaw(data.data() + 80, 1, b->size - 80);
  data.resize(static_cast<size_t>(got));
  SetReal(result, DsMapSecure_MapFromText(data.data(), data.size(), DsMapSecure_MachineId()));
}

GG_BUILTIN(F_DsMapSecureSaveBuffer) {
  const std::string text = DsMapSecure_Text(KWGetInt32(args, 0), DsMapSecure_MachineId());
  // The result is Buffer_Write's return for writing the text into the buffer named by the second
  // argument.
  SetReal(result, Buffer_Write(KWGetInt32(args, 1), eBuffer_Text, BufferArg::Text(text.c_str())));
}

// ---- priority queues

GG_BUILTIN(F_DsPriorityCreate) {
  const int32_t id = g_DsPriorities.NewIndex();
  g_DsPriorities.entries[id] = new CDS_Priority;
  SetReal(result, id);
}

GG_BUILTIN(F_DsPriorityDestroy) { DestroyEntry(g_DsPriorities, args); }

GG_BUILTIN(F_DsPriorityClear) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) p->Clear();
}

GG_BUILTIN(F_DsPriorityCopy) { CopyEntry(g_DsPriorities, args); }

GG_BUILTIN(F_DsPrioritySize) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) SetReal(result, p->Size());
}

GG_BUILTIN(F_DsPriorityEmpty) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) SetReal(result, p->Empty() ? 1.0 : 0.0);
}

GG_BUILTIN(F_DsPriorityAdd) {
  // Arguments 1 and 2 go to Add in that order, unchecked here.
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) p->Add(&args[1], &args[2]);
}

GG_BUILTIN(F_DsPriorityChangePriority) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) p->ChangePriority(&args[1], &args[2]);
}

GG_BUILTIN(F_DsPriorityFindPriority) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0))
    if (RValue* v = p->FindPriority(&args[1])) Give(result, v, false);
}

GG_BUILTIN(F_DsPriorityDeleteValue) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) p->DeleteValue(&args[1]);
}

GG_BUILTIN(F_DsPriorityDeleteMin) {
  // DeleteMin and DeleteMax write into result themselves, unlike the find handlers, which copy
  // through Give.
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) p->DeleteMin(result);
}

GG_BUILTIN(F_DsPriorityFindMin) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0))
    if (RValue* v = p->FindMin()) Give(result, v, false);
}

GG_BUILTIN(F_DsPriorityDeleteMax) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) p->DeleteMax(result);
}

GG_BUILTIN(F_DsPriorityFindMax) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0))
    if (RValue* v = p->FindMax()) Give(result, v, false);
}

GG_BUILTIN(F_DsPriorityWrite) {
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0)) GiveText(result, p->WriteToString());
}

GG_BUILTIN(F_DsPriorityRead) {
  // This reader takes its flag with KWGetBool, where the others use LegacyFlag's test for a value
  // above 0.
  if (CDS_Priority* p = Arg(g_DsPriorities, args, 0))
    p->ReadFromString(KWGetString(args, 1), argc == 3 && KWGetBool(args, 2));
}

// ---- grids

bool GridSizeFits(int32_t w, int32_t h) {
  // Negative sides count as zero and the product is 64-bit, so 100000 by 100000 is compared as
  // 10^10 without overflow. Any negative side therefore passes.
  if (int64_t(w < 0 ? 0 : w) * int64_t(h < 0 ? 0 : h) <= kMaxGridCells) return true;
  char text[128];
  std::snprintf(text, sizeof text, "Grid of %d x %d cells is too large", w, h);
  ReportError(text, false);
  return false;
}

GG_BUILTIN(F_DsGridCreate) {
  const int32_t w = KWGetInt32(args, 0), h = KWGetInt32(args, 1);
  // -1 is written first and remains when the size is refused. DsGrid_Create receives the sides as
  // given.
  SetReal(result, -1.0);
  if (!GridSizeFits(w, h)) return;
  SetReal(result, DsGrid_Create(w, h));
}

GG_BUILTIN(F_DsGridDestroy) { DestroyEntry(g_DsGrids, args); }

GG_BUILTIN(F_DsGridCopy) {
  CDS_Grid* d = Arg(g_DsGrids, args, 0);
  if (!d) return;
  if (CDS_Grid* s = Arg(g_DsGrids, args, 1)) d->Copy(s);
}

GG_BUILTIN(F_DsGridResize) {
  CDS_Grid* g = Arg(g_DsGrids, args, 0);
  if (!g) return;
  const int32_t w = KWGetInt32(args, 1), h = KWGetInt32(args, 2);
  // A side below 1 is refused through KWError before the cell limit is checked, so Resize never
  // sees a zero or negative side.
  if (w < 1 || h < 1) {
    KWError("%s", "Error: Can not resize a grid with a dimension of <=0\n");
    return;
  }
  if (GridSizeFits(w, h)) g->Resize(w, h);
}

GG_BUILTIN(F_DsGridWidth) {
  // Zero is written first, so a missing grid returns 0 after the report.
  SetReal(result, 0.0);
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) SetReal(result, g->Width());
}

GG_BUILTIN(F_DsGridHeight) {
  SetReal(result, 0.0);
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) SetReal(result, g->Height());
}

GG_BUILTIN(F_DsGridClear) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) g->Clear(&args[1]);
}

// The cell of a checked access, or null after the message or the bounds line.
RValue* CheckedCell(const RValue* args) {
  const int32_t id = KWGetInt32(args, 0), x = KWGetInt32(args, 1), y = KWGetInt32(args, 2);
  CDS_Grid* g = g_DsGrids.Get(id);
  if (!g) {
    NoSuchDs();
    return nullptr;
  }
  // An out-of-bounds cell is written to the console through rel_csol rather than through
  // ReportError, and the caller then changes nothing.
  if (!g->Inside(x, y)) {
    rel_csol->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                     g->Height());
    return nullptr;
  }
  return g->Cell(x, y);
}

GG_BUILTIN(F_DsGridSet) {
  if (RValue* c = CheckedCell(args)) Ds_Store(c, &args[3]);
}

GG_BUILTIN(F_DsGridSetPre) {
  if (RValue* c = CheckedCell(args)) {
    // Stores first, then returns a copy of the argument just stored.
    Ds_Store(c, &args[3]);
    Give(result, &args[3], false);
  }
}

GG_BUILTIN(F_DsGridSetPost) {
  if (RValue* c = CheckedCell(args)) {
    // The old cell is copied into the result before the new value is stored, so the result holds
    // the previous content.
    Give(result, c, false);
    Ds_Store(c, &args[3]);
  }
}

GG_BUILTIN(F_DsGridGet) {
  if (RValue* c = CheckedCell(args)) Give(result, c, false);
}

// The unchecked pair behind ds_grid_set and ds_grid_get in release mode. The
// script promises a live grid and a cell inside it; a broken promise still
// changes nothing rather than touching memory outside the grid.
RValue* FastCell(const RValue* args) {
  CDS_Grid* g = g_DsGrids.Get(KWGetInt32(args, 0));
  const int32_t x = KWGetInt32(args, 1), y = KWGetInt32(args, 2);
  // A missing grid or an outside cell gives null, and the callers then do nothing and report
  // nothing.
  return g && g->Inside(x, y) ? g->Cell(x, y) : nullptr;
}

GG_BUILTIN(F_DsGridSetFast) {
  if (RValue* c = FastCell(args)) Ds_Store(c, &args[3]);
}

GG_BUILTIN(F_DsGridGetFast) {
  if (RValue* c = FastCell(args)) Give(result, c, false);
}

void CellOp(const RValue* args, int32_t mode) {
  const int32_t id = KWGetInt32(args, 0);
  // The id is read a second time and handed to CellOp together with the mode, x, y and the
  // operand.
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) g->CellOp(id, mode, KWGetInt32(args, 1), KWGetInt32(args, 2), &args[3]);
}

GG_BUILTIN(F_DsGridAdd) { CellOp(args, DS_GRID_ADD); }
GG_BUILTIN(F_DsGridMultiply) { CellOp(args, DS_GRID_MULTIPLY); }

void RegionOp(const RValue* args, int32_t mode) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0))
    g->RegionOp(mode, KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3), KWGetInt32(args, 4), &args[5]);
}

GG_BUILTIN(F_DsGridSetRegion) { RegionOp(args, DS_GRID_SET); }
GG_BUILTIN(F_DsGridAddRegion) { RegionOp(args, DS_GRID_ADD); }
GG_BUILTIN(F_DsGridMultiplyRegion) { RegionOp(args, DS_GRID_MULTIPLY); }

void DiskOp(const RValue* args, int32_t mode) {
  // Disk centre and radius are read as reals, not truncated, so a disk centre may lie between
  // cells.
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0))
    g->DiskOp(mode, KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3), &args[4]);
}

GG_BUILTIN(F_DsGridSetDisk) { DiskOp(args, DS_GRID_SET); }
GG_BUILTIN(F_DsGridAddDisk) { DiskOp(args, DS_GRID_ADD); }
GG_BUILTIN(F_DsGridMultiplyDisk) { DiskOp(args, DS_GRID_MULTIPLY); }

void GridRegionOp(const RValue* args, int32_t mode) {
  CDS_Grid* g = Arg(g_DsGrids, args, 0);
  if (!g) return;
  // The source is looked up only when the destination exists. The six int arguments that follow go
  // to GridRegionOp in order.
  if (CDS_Grid* s = Arg(g_DsGrids, args, 1))
    g->GridRegionOp(mode, s, KWGetInt32(args, 2), KWGetInt32(args, 3), KWGetInt32(args, 4), KWGetInt32(args, 5),
                    KWGetInt32(args, 6), KWGetInt32(args, 7));
}

GG_BUILTIN(F_DsGridSetGridRegion) { GridRegionOp(args, DS_GRID_SET); }
GG_BUILTIN(F_DsGridAddGridRegion) { GridRegionOp(args, DS_GRID_ADD); }
GG_BUILTIN(F_DsGridMultiplyGridRegion) { GridRegionOp(args, DS_GRID_MULTIPLY); }

using RegionStat = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskStat = void (CDS_Grid::*)(RValue*, double, double, double) const;

// Two overloads: the member pointer's type selects int region bounds or real disk centre and
// radius, so each handler below picks the matching reader.
void Stat(RValue* result, const RValue* args, RegionStat f) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0))
    (g->*f)(result, KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3), KWGetInt32(args, 4));
}

void Stat(RValue* result, const RValue* args, DiskStat f) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) (g->*f)(result, KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3));
}

GG_BUILTIN(F_DsGridGetSum) { Stat(result, args, &CDS_Grid::GetSum); }
GG_BUILTIN(F_DsGridGetMax) { Stat(result, args, &CDS_Grid::GetMax); }
GG_BUILTIN(F_DsGridGetMin) { Stat(result, args, &CDS_Grid::GetMin); }
GG_BUILTIN(F_DsGridGetMean) { Stat(result, args, &CDS_Grid::GetMean); }
GG_BUILTIN(F_DsGridGetDiskSum) { Stat(result, args, &CDS_Grid::GetDiskSum); }
GG_BUILTIN(F_DsGridGetDiskMax) { Stat(result, args, &CDS_Grid::GetDiskMax); }
GG_BUILTIN(F_DsGridGetDiskMin) { Stat(result, args, &CDS_Grid::GetDiskMin); }
GG_BUILTIN(F_DsGridGetDiskMean) { Stat(result, args, &CDS_Grid::GetDiskMean); }

// which selects the answer, as registered below: 0 for whether the value exists, 1 for its x, 2
// for its y.
void Search(RValue* result, const RValue* args, int32_t which) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0))
    g->ValueSearch(result, which, KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3), KWGetInt32(args, 4),
                   &args[5]);
}

void DiskSearch(RValue* result, const RValue* args, int32_t which) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0))
    g->ValueDiskSearch(result, which, KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3), &args[4]);
}

GG_BUILTIN(F_DsGridValueExists) { Search(result, args, 0); }
GG_BUILTIN(F_DsGridValueX) { Search(result, args, 1); }
GG_BUILTIN(F_DsGridValueY) { Search(result, args, 2); }
GG_BUILTIN(F_DsGridValueDiskExists) { DiskSearch(result, args, 0); }
GG_BUILTIN(F_DsGridValueDiskX) { DiskSearch(result, args, 1); }
GG_BUILTIN(F_DsGridValueDiskY) { DiskSearch(result, args, 2); }

GG_BUILTIN(F_DsGridShuffle) {
  // Uses the same random source as ds_list_shuffle through RandomInt.
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) g->Shuffle(RandomInt);
}

GG_BUILTIN(F_DsGridWrite) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) GiveText(result, g->WriteToString());
}

GG_BUILTIN(F_DsGridRead) {
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) g->ReadFromString(KWGetString(args, 1), LegacyFlag(argc, args));
}

GG_BUILTIN(F_DsGridSort) {
  // The second argument is passed as an int, and the boolean third becomes 1 or -1 for Sort.
  if (CDS_Grid* g = Arg(g_DsGrids, args, 0)) g->Sort(KWGetInt32(args, 1), KWGetBool(args, 2) ? 1 : -1);
}

// Each row gives the script name, its handler and the argument count. BUILTIN_ANY_ARGC marks the
// variadic push, enqueue, list add and map create.
const BuiltinSpec kDsBuiltins[] = {
    {"ds_set_precision", F_DsSetPrecision, 1, 1},
    {"ds_exists", F_DsExists, 2, 1},
    {"ds_stack_create", F_DsStackCreate, 0, 1},
    {"ds_stack_destroy", F_DsStackDestroy, 1, 1},
    {"ds_stack_clear", F_DsStackClear, 1, 1},
    {"ds_stack_copy", F_DsStackCopy, 2, 1},
    {"ds_stack_size", F_DsStackSize, 1, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1, 1},
    {"ds_stack_push", F_DsStackPush, BUILTIN_ANY_ARGC, 1},
    {"ds_stack_pop", F_DsStackPop, 1, 1},
    {"ds_stack_top", F_DsStackTop, 1, 1},
    {"ds_stack_write", F_DsStackWrite, 1, 1},
    {"ds_stack_read", F_DsStackRead, 2, 1},
    {"ds_queue_create", F_DsQueueCreate, 0, 1},
    {"ds_queue_destroy", F_DsQueueDestroy, 1, 1},
    {"ds_queue_clear", F_DsQueueClear, 1, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2, 1},
    {"ds_queue_size", F_DsQueueSize, 1, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, BUILTIN_ANY_ARGC, 1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1, 1},
    {"ds_queue_head", F_DsQueueHead, 1, 1},
    {"ds_queue_tail", F_DsQueueTail, 1, 1},
    {"ds_queue_write", F_DsQueueWrite, 1, 1},
    {"ds_queue_read", F_DsQueueRead, 2, 1},
    {"ds_list_create", F_DsListCreate, 0, 1},
    {"ds_list_destroy", F_DsListDestroy, 1, 1},
    {"ds_list_clear", F_DsListClear, 1, 1},
    {"ds_list_copy", F_DsListCopy, 2, 1},
    {"ds_list_size", F_DsListSize, 1, 1},
    {"ds_list_empty", F_DsListEmpty, 1, 1},
    {"ds_list_add", F_DsListAdd, BUILTIN_ANY_ARGC, 1},
    {"ds_list_insert", F_DsListInsert, 3, 1},
    {"ds_list_replace", F_DsListReplace, 3, 1},
    {"ds_list_delete", F_DsListDelete, 2, 1},
    {"ds_list_find_index", F_DsListFindIndex, 2, 1},
    {"ds_list_find_value", F_DsListFindValue, 2, 1},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2, 1},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2, 1},
    {"ds_list_sort", F_DsListSort, 2, 1},
    {"ds_list_shuffle", F_DsListShuffle, 1, 1},
    {"ds_list_write", F_DsListWrite, 1, 1},
    {"ds_list_read", F_DsListRead, 2, 1},
    {"ds_list_set", F_DsListSet, 3, 1},
    {"ds_list_set_post", F_DsListSetPost, 3, 1},
    {"ds_list_set_pre", F_DsListSetPre, 3, 1},
    {"ds_map_create", F_DsMapCreate, BUILTIN_ANY_ARGC, 1},
    {"ds_map_destroy", F_DsMapDestroy, 1, 1},
    {"ds_map_clear", F_DsMapClear, 1, 1},
    {"ds_map_copy", F_DsMapCopy, 2, 1},
    {"ds_map_size", F_DsMapSize, 1, 1},
    {"ds_map_empty", F_DsMapEmpty, 1, 1},
    {"ds_map_add", F_DsMapAdd, 3, 1},
    {"ds_map_set", F_DsMapSet, 3, 1},
    {"ds_map_set_pre", F_DsMapSetPre, 3, 1},
    {"ds_map_set_post", F_DsMapSetPost, 3, 1},
    {"ds_map_add_list", F_DsMapAddList, 3, 1},
    {"ds_map_add_map", F_DsMapAddMap, 3, 1},
    {"ds_map_replace", F_DsMapReplace, 3, 1},
    {"ds_map_replace_list", F_DsMapReplaceList, 3, 1},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3, 1},
    {"ds_map_delete", F_DsMapDelete, 2, 1},
    {"ds_map_exists", F_DsMapExists, 2, 1},
    {"ds_map_find_value", F_DsMapFindValue, 2, 1},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2, 1},
    {"ds_map_find_next", F_DsMapFindNext, 2, 1},
    {"ds_map_find_first", F_DsMapFindFirst, 1, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1, 1},
    {"ds_map_write", F_DsMapWrite, 1, 1},
    {"ds_map_read", F_DsMapRead, 2, 1},
    {"ds_map_secure_save", F_DsMapSecureSave, 2, 1},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2, 1},
    {"ds_priority_create", F_DsPriorityCreate, 0, 1},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2, 1},
    {"ds_priority_size", F_DsPrioritySize, 1, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3, 1},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3, 1},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2, 1},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2, 1},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1, 1},
    {"ds_priority_read", F_DsPriorityRead, 2, 1},
    {"ds_grid_create", F_DsGridCreate, 2, 1},
    {"ds_grid_destroy", F_DsGridDestroy, 1, 1},
    {"ds_grid_copy", F_DsGridCopy, 2, 1},
    {"ds_grid_resize", F_DsGridResize, 3, 1},
    {"ds_grid_width", F_DsGridWidth, 1, 1},
    {"ds_grid_height", F_DsGridHeight, 1, 1},
    {"ds_grid_clear", F_DsGridClear, 2, 1},
    {"ds_grid_set", F_DsGridSet, 4, 1},
    {"ds_grid_set_pre", F_DsGridSetPre, 4, 1},
    {"ds_grid_set_post", F_DsGridSetPost, 4, 1},
    {"ds_grid_add", F_DsGridAdd, 4, 1},
    {"ds_grid_multiply", F_DsGridMultiply, 4, 1},
    {"ds_grid_set_region", F_DsGridSetRegion, 6, 1},
    {"ds_grid_add_region", F_DsGridAddRegion, 6, 1},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6, 1},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5, 1},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5, 1},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5, 1},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8, 1},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8, 1},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8, 1},
    {"ds_grid_get", F_DsGridGet, 3, 1},
    {"ds_grid_get_sum", F_DsGridGetSum, 5, 1},
    {"ds_grid_get_max", F_DsGridGetMax, 5, 1},
    {"ds_grid_get_min", F_DsGridGetMin, 5, 1},
    {"ds_grid_get_mean", F_DsGridGetMean, 5, 1},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4, 1},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4, 1},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4, 1},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4, 1},
    {"ds_grid_value_exists", F_DsGridValueExists, 6, 1},
    {"ds_grid_value_x", F_DsGridValueX, 6, 1},
    {"ds_grid_value_y", F_DsGridValueY, 6, 1},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5, 1},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5, 1},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5, 1},
    {"ds_grid_shuffle", F_DsGridShuffle, 1, 1},
    {"ds_grid_write", F_DsGridWrite, 1, 1},
    {"ds_grid_read", F_DsGridRead, 2, 1},
    {"ds_grid_sort", F_DsGridSort, 3, 1},
};

}  // namespace

void InitDSFunctions() { Function_RegisterTable(kDsBuiltins); }

// Swaps the handlers of ds_grid_set and ds_grid_get between the checked pair and the fast pair,
// and records the choice in g_DsReleaseMode. The two names come from the table InitDSFunctions
// registers.
void InitDsFastFunctions(bool checked) {
  g_DsReleaseMode = !checked;
  Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetFast);
  Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetFast);
}
