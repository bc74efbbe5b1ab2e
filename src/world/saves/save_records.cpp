/*
 * Writes typed values into a buffer and reads them back, with instance fields and global variables
 * serialized on top of that stream in one fixed order. SaveReader keeps an `ok` flag that any
 * failed read clears; from then on every read returns zero, an empty text or false, so callers can
 * run a block of reads and check `ok` once. Instances are written field by field and read back in
 * the same sequence, followed by their variable slots. Globals are read into a SavedGlobals holder
 * first and only copied into the running game by Variable_ApplyGlobals, so a failed read leaves
 * the live globals as they were.
 */
#include "world/saves/save_records.h"

#include <cstring>

#include "buffers/buffer.h"
#include "core/console.h"
#include "core/memory.h"
#include "object/builtin_variable.h"
#include "object/instance.h"
#include "object/variable_access.h"
#include "object/variable_names.h"

// ---- the value stream ----

void SaveWriter::S32(int32_t v) { buffer->Write(eBuffer_S32, BufferArg::Integer(v)); }
void SaveWriter::U32(uint32_t v) { buffer->Write(eBuffer_U32, BufferArg::Integer(int64_t(v))); }
void SaveWriter::F32(float v) { buffer->Write(eBuffer_F32, BufferArg::Real(double(v))); }
void SaveWriter::F64(double v) { buffer->Write(eBuffer_F64, BufferArg::Real(v)); }
void SaveWriter::WriteU64(uint64_t v) { buffer->Write(eBuffer_U64, BufferArg::Integer(int64_t(v))); }
void SaveWriter::Str(const char* text) { buffer->Write(eBuffer_String, BufferArg::Text(text ? text : "")); }

// Returns false at once when an earlier read has already failed. A buffer read error, or a text
// where a number was expected, clears `ok`.
bool SaveReader::ReadNumber(int32_t type, double* real, int64_t* integer) {
  if (!ok) return false;
  BufferValue v;
  if (buffer->Read(type, &v) != 0 || v.kind == BufferValue::kString) {
    ok = false;
    return false;
  }
  if (real) *real = v.AsReal();
  if (integer) *integer = v.kind == BufferValue::kReal ? int64_t(0) : v.integer;
  return true;
}

// Returns 0 on any failure; the caller learns of it from `ok`.
int32_t SaveReader::S32() {
  int64_t i = 0;
  return ReadNumber(eBuffer_S32, nullptr, &i) ? int32_t(i) : 0;
}

uint32_t SaveReader::U32() {
  int64_t i = 0;
  return ReadNumber(eBuffer_U32, nullptr, &i) ? uint32_t(i) : 0;
}

float SaveReader::F32() {
  double d = 0;
  return ReadNumber(eBuffer_F32, &d, nullptr) ? float(d) : 0.0f;
}

double SaveReader::F64() {
  double d = 0;
  return ReadNumber(eBuffer_F64, &d, nullptr) ? d : 0.0;
}

const std::string& SaveReader::Str() {
  text.clear();
  if (!ok) return text;
  BufferValue v;
  // A text whose end lies past the data is a cut-off file.
  if (buffer->Read(eBuffer_String, &v) != 0 || v.kind != BufferValue::kString || buffer->cursor > buffer->usedSize) {
    ok = false;
    return text;
  }
  text = std::move(v.text);
  return text;
}

// Rejects a negative count, or one that cannot fit in the bytes left at `minBytes` each. For
// example, with 40 bytes left and `minBytes` 4, a count of 10 passes and 11 fails. A `minBytes` of
// 0 or less skips the size check.
int32_t SaveReader::Count(int32_t minBytes) {
  const int32_t n = S32();
  if (!ok) return 0;
  if (n < 0 || (minBytes > 0 && int64_t(n) > Remaining() / minBytes)) {
    ok = false;
    return 0;
  }
  return n;
}

bool SaveReader::ReadS32(int32_t* v) {
  *v = S32();
  return ok;
}

bool SaveReader::ReadF64(double* v) {
  *v = F64();
  return ok;
}

// `i` stays 0 when the read fails, so `*v` is then 0. The result equals `ok` after the call.
bool SaveReader::ReadU64(uint64_t* v) {
  int64_t i = 0;
  const bool read = ReadNumber(eBuffer_U64, nullptr, &i);
  *v = uint64_t(i);
  return read;
}

const char* SaveReader::ReadString() {
  const std::string& s = Str();
  return ok ? s.c_str() : nullptr;
}

// Clamped so a cursor past the end gives 0 rather than a negative count.
int64_t SaveReader::Remaining() const {
  const int64_t left = int64_t(buffer->size) - buffer->cursor;
  return left > 0 ? left : 0;
}

namespace {

// Kinds a saved value may carry: numbers, texts, arrays of them, undefined
// and the integer kinds. A pointer never comes back from a file: the value
// reader turns it into a null pointer, which is kept as such.
bool SavedKind(const RValue& v) {
  switch (v.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_UNSET:
      return true;
    // An array is accepted only when every item in every row is itself a saved kind; nested arrays
    // are checked by recursion.
    case VALUE_ARRAY: {
      const RefArray* a = v.pRefArray;
      if (!a) return true;
      for (int32_t r = 0; r < a->rowCount; ++r) {
        for (int32_t c = 0; c < a->rows[r].length; ++c) {
          if (!SavedKind(a->rows[r].items[c])) return false;
        }
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// `out` is made undefined first, so the caller can release it on any result. A value of a kind
// outside SavedKind is released and counts as a failed read.
bool SaveReader::Value(RValue* out) {
  RValue_SetUndefined(out);
  if (!ok) return false;
  if (!out->Deserialise(this)) {
    ok = false;
    RValue_SetUndefined(out);
    return false;
  }
  if (!SavedKind(*out)) {
    RValue_Release(out);
    RValue_SetUndefined(out);
    ok = false;
    return false;
  }
  return true;
}

// ---- instances ----

void Instance_WriteToBuffer(CInstance* i, SaveWriter* out) {
  // Refreshes the bounds before writing, because the reader takes the saved bbox as current and
  // clears `bboxDirty`.
  if (i->bboxDirty) i->Compute_BoundingBox();
  out->S32(i->id);
  out->Bool(i->deactivated);
  out->S32(i->object_index);
  out->S32(i->sprite_index);
  out->F32(i->image_index);
  out->F32(i->image_speed);
  out->F32(i->image_xscale);
  out->F32(i->image_yscale);
  out->F32(i->image_angle);
  out->F32(i->image_alpha);
  out->U32(i->image_blend);
  out->S32(i->mask_index);
  out->F32(i->depth);
  out->Bool(i->preciseBox);
  out->F32(i->x);
  out->F32(i->y);
  out->F32(i->xstart);
  out->F32(i->ystart);
  out->F32(i->xprevious);
  out->F32(i->yprevious);
  out->F32(i->direction);
  out->F32(i->speed);
  out->F32(i->friction);
  out->F32(i->gravity_direction);
  out->F32(i->gravity);
  out->F32(i->hspeed);
  out->F32(i->vspeed);
  out->S32(i->bbox_left);
  out->S32(i->bbox_right);
  out->S32(i->bbox_top);
  out->S32(i->bbox_bottom);
  out->Bool(i->visible);
  out->Bool(i->solid);
  out->Bool(i->persistent);
  // The reader fills the same `alarm` array, so both sides agree on the entry count.
  for (int32_t a : i->alarm) out->S32(a);
  out->Bool(i->marked);
  out->S32(i->path_index);
  out->F32(i->path_position);
  out->F32(i->path_positionprevious);
  out->F32(i->path_speed);
  out->F32(i->path_scale);
  out->F32(i->path_orientation);
  out->S32(i->path_endaction);
  out->F32(i->pathX);
  out->F32(i->pathY);
  out->S32(i->timeline_index);
  out->F32(i->timelinePrevious);
  out->F32(i->timeline_position);
  out->F32(i->timeline_speed);
  out->Bool(i->timeline_running);
  out->Bool(i->timeline_loop);
  out->Bool(i->outsideRoom);
  out->S32(i->layer);
  // The slot block exists only when the instance has slots. The reader tests its own `slotCount`,
  // so both sides must agree on it. The writer puts out exactly `g_InstanceVariableCount` values,
  // with undefined standing in for any slot that has no value.
  if (i->slotCount > 0) {
    out->S32(g_InstanceVariableCount);
    for (int32_t s = 0; s < g_InstanceVariableCount; ++s) {
      // With a slots array, indices past `slotCount` have no value. Without one, the slot is
      // looked up in the map.
      const RValue* v = i->slots ? (s < i->slotCount ? &i->slots[s] : nullptr) : i->FindMapSlot(s);
      if (v) {
        out->Value(*v);
      } else {
        RValue none;
        RValue_SetUndefined(&none);
        out->Value(none);
      }
    }
  }
}

// Reads fields in the exact order Instance_WriteToBuffer writes them. The object index is checked
// before it is applied. A deactivated instance is not joined to the object lists even when
// `joinObjectLists` is set.
bool Instance_ReadFromBuffer(CInstance* i, SaveReader* in, bool joinObjectLists) {
  i->id = in->S32();
  i->deactivated = in->Flag();
  const int32_t objectIndex = in->S32();
  // Stops a cut-off header from assigning an object index read as 0.
  if (!in->ok) return false;
  if (!ObjectByIndex(objectIndex)) {
    in->Fail();
    return false;
  }
  i->SetObjectIndex(objectIndex, joinObjectLists && !i->deactivated);
  i->sprite_index = in->S32();
  i->image_index = in->F32();
  i->image_speed = in->F32();
  i->image_xscale = in->F32();
  i->image_yscale = in->F32();
  i->image_angle = in->F32();
  i->image_alpha = in->F32();
  i->image_blend = in->U32();
  i->mask_index = in->S32();
  i->depth = in->F32();
  i->preciseBox = in->Flag();
  i->x = in->F32();
  i->y = in->F32();
  i->xstart = in->F32();
  i->ystart = in->F32();
  i->xprevious = in->F32();
  i->yprevious = in->F32();
  i->direction = in->F32();
  i->speed = in->F32();
  i->friction = in->F32();
  i->gravity_direction = in->F32();
  i->gravity = in->F32();
  i->hspeed = in->F32();
  i->vspeed = in->F32();
  i->bbox_left = in->S32();
  i->bbox_right = in->S32();
  i->bbox_top = in->S32();
  i->bbox_bottom = in->S32();
  // The bounds come from the file, so they are marked as current.
  i->bboxDirty = 0;
  i->visible = in->Flag();
  i->solid = in->Flag();
  i->persistent = in->Flag();
  for (int32_t& a : i->alarm) a = in->S32();
  i->marked = in->Flag();
  i->path_index = in->S32();
  i->path_position = in->F32();
  i->path_positionprevious = in->F32();
  i->path_speed = in->F32();
  i->path_scale = in->F32();
  i->path_orientation = in->F32();
  i->path_endaction = in->S32();
  i->pathX = in->F32();
  i->pathY = in->F32();
  i->timeline_index = in->S32();
  i->timelinePrevious = in->F32();
  i->timeline_position = in->F32();
  i->timeline_speed = in->F32();
  i->timeline_running = in->Flag();
  i->timeline_loop = in->Flag();
  i->outsideRoom = in->Flag();
  i->layer = in->S32();
  i->onLayer = 0;
  // Each field read fails softly, so this one check covers every field above.
  if (!in->ok) return false;
  if (i->slotCount > 0) {
    // Every value takes at least its four-byte kind.
    const int32_t count = in->Count(4);
    if (!in->ok) return false;
    // A mismatch only warns; the loop follows the file's count, not the program's.
    if (count != g_InstanceVariableCount) {
      err_csol->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
    }
    for (int32_t s = 0; s < count; ++s) {
      RValue v;
      if (!in->Value(&v)) return false;
      // Values past the program's slots have no home; they are read and dropped.
      if (s < i->slotCount) {
        RValue* slot = i->SlotAt(s);
        RValue_Release(slot);
        *slot = v;
      } else {
        RValue_Release(&v);
      }
    }
  }
  return in->ok;
}

// ---- globals ----

void Variable_SaveGlobals(SaveWriter* out) {
  // Written as a count and the values, then the instance-flag table as one S32 per flag.
  const int32_t count = g_GlobalObject ? g_GlobalObject->slotCount : 0;
  out->S32(count);
  for (int32_t s = 0; s < count; ++s) {
    const RValue* v = g_GlobalObject->slots ? &g_GlobalObject->slots[s] : g_GlobalObject->FindMapSlot(s);
    if (v) {
      out->Value(*v);
    } else {
      RValue none;
      RValue_SetUndefined(&none);
      out->Value(none);
    }
  }
  const int32_t flags = VariableFlags_Count();
  out->S32(flags);
  // Flag ids are numbered upward from `VARIABLE_ID_SLOT_BASE`.
  for (int32_t n = 0; n < flags; ++n) out->S32(Variable_IsInstanceFlagged(VARIABLE_ID_SLOT_BASE + n));
}

// Safe after a partial read: `count` is set only once every entry has been made undefined.
SavedGlobals::~SavedGlobals() {
  for (int32_t n = 0; n < count; ++n) RValue_Release(&values[n]);
  delete[] values;
  delete[] flags;
}

// The saved count must equal the current global slot count, or the read fails with a message.
// Nothing in the running game is touched here.
bool Variable_ReadGlobals(SaveReader* in, SavedGlobals* out) {
  const int32_t count = in->Count(4);
  if (!in->ok) return false;
  const int32_t expected = g_GlobalObject ? g_GlobalObject->slotCount : 0;
  if (count != expected) {
    err_csol->Output("Save game format has changed\n");
    in->Fail();
    return false;
  }
  // Allocates at least one element, so a count of 0 still yields an array to delete.
  out->values = new RValue[size_t(count > 0 ? count : 1)];
  for (int32_t n = 0; n < count; ++n) RValue_SetUndefined(&out->values[n]);
  out->count = count;
  for (int32_t n = 0; n < count; ++n) {
    if (!in->Value(&out->values[n])) return false;
  }
  const int32_t flags = in->Count(4);
  if (!in->ok) return false;
  out->flags = new uint8_t[size_t(flags > 0 ? flags : 1)];
  out->flagCount = flags;
  // Any nonzero S32 is stored as 1.
  for (int32_t n = 0; n < flags; ++n) out->flags[n] = in->S32() != 0 ? 1 : 0;
  return in->ok;
}

// Moves each saved value into its slot and leaves the saved entry undefined, so the SavedGlobals
// destructor does not release it a second time.
void Variable_ApplyGlobals(SavedGlobals* saved) {
  if (g_GlobalObject) {
    for (int32_t n = 0; n < saved->count; ++n) {
      RValue* slot = g_GlobalObject->SlotAt(n);
      RValue_Release(slot);
      *slot = saved->values[n];
      RValue_SetUndefined(&saved->values[n]);
    }
  }
  // The saved array replaces the whole of the running one.
  if (saved->flagCount == 0) {
    VariableFlags_Free();
  } else {
    VariableFlags_Init();
    VariableFlags_Restore(saved->flags, saved->flagCount);
  }
}
