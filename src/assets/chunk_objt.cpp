/*
 * Reads the object table. It holds a count and offsets to object records, each with 32 fixed
 * bytes, physics fields from format version 6 (three more from 9), shape points, and up to 15
 * event type lists. Each event list holds events whose actions keep only a code id. After every
 * object is read, CheckParents walks the parent links so that a cyclic chain rejects the chunk,
 * and out is replaced only on success.
 */
#include "assets/image_records.h"

namespace {

// Upper bound on event type lists per object; a larger count fails the object.
constexpr uint32_t kEventTypeCount = 15;
constexpr uint32_t kActionRecordSize = 56;

// An event list: count, then offsets of {subtype, action count, actions}.
bool ReadEventList(ChunkReader& r, uint32_t listAt, std::vector<EventRecord>* out) {
  // The count word must fit before it is read.
  if (!r.Record(listAt, 4, "event list")) return false;
  const uint32_t n = r.U32(listAt, "event count");
  if (!r.Fits(listAt + 4ull, n, 4, "event offsets")) return false;
  out->resize(n);
  for (uint32_t e = 0; e < n && r.Ok(); ++e) {
    const uint32_t at = r.U32(listAt + 4ull + 4ull * e, "event offset");
    if (!r.Record(at, 8, "event record")) break;
    EventRecord& ev = (*out)[e];
    ev.subtype = r.U32(at, "event subtype");
    const uint32_t actions = r.U32(at + 4ull, "action count");
    if (!r.Fits(at + 8ull, actions, 4, "action offsets")) break;
    ev.codeIds.resize(actions);
    for (uint32_t a = 0; a < actions && r.Ok(); ++a) {
      const uint32_t act = r.U32(at + 8ull + 4ull * a, "action offset");
      if (!r.Record(act, kActionRecordSize, "action record")) break;
      // Only the code id at byte 32 is kept, although the whole 56-byte action record must fit.
      ev.codeIds[a] = r.I32(act + 32ull, "action code id");
    }
  }
  return r.Ok();
}

bool ReadObject(ChunkReader& r, uint32_t at, ObjectRecord* o) {
  if (!r.Record(at, 32, "object record")) return false;
  o->present = true;
  o->name = r.String(r.U32(at, "object name"), "object name");
  const uint32_t sprite = r.U32(at + 4ull, "sprite");
  // Bit 31 belongs to the index only when one of bits 28-30 is set too.
  o->sprite = (sprite & 0x70000000u) ? int32_t(sprite) : int32_t(sprite & 0x7FFFFFFFu);
  o->spriteMarked = (sprite & 0xF0000000u) == 0x80000000u;
  o->visible = r.U32(at + 8ull, "visible") != 0;
  o->solid = r.U32(at + 12ull, "solid") != 0;
  o->depth = r.I32(at + 16ull, "depth");
  o->persistent = r.U32(at + 20ull, "persistent") != 0;
  o->parent = r.I32(at + 24ull, "parent");
  o->mask = r.I32(at + 28ull, "mask");
  // p walks the variable-length part that follows the 32 fixed bytes.
  uint64_t p = at + 32ull;
  const int32_t v = r.Context().formatVersion;
  if (v >= 6) {
    o->usesPhysics = r.U32(p, "uses physics") != 0;
    o->isSensor = r.U32(p + 4, "is sensor") != 0;
    o->collisionShape = r.I32(p + 8, "collision shape");
    o->density = r.F32(p + 12, "density");
    o->restitution = r.F32(p + 16, "restitution");
    o->group = r.I32(p + 20, "group");
    o->linearDamping = r.F32(p + 24, "linear damping");
    o->angularDamping = r.F32(p + 28, "angular damping");
    const int32_t points = r.I32(p + 32, "point count");
    p += 36;
    // Version 9 adds three words, so the point data starts 12 bytes later than in versions 6-8.
    if (v >= 9) {
      o->friction = r.F32(p, "friction");
      o->awake = r.U32(p + 4, "awake") != 0;
      o->kinematic = r.U32(p + 8, "kinematic") != 0;
      p += 12;
    }
    if (points < 0) r.Fail("negative shape point count %d", points);
    if (!r.Fits(p, uint32_t(points), 8, "shape points")) return false;
    o->points.resize(uint32_t(points));
    for (ShapePoint& pt : o->points) {
      pt.x = r.F32(p, "point x");
      pt.y = r.F32(p + 4, "point y");
      p += 8;
    }
  }
  const uint32_t types = r.U32(p, "event type count");
  if (!r.Ok()) return false;
  // The count is checked before any offsets are read, and the object's name is included in the
  // message when it has one.
  if (types > kEventTypeCount) {
    r.Fail("object %s has %u event types (at most %u)", o->name ? o->name : "?", types, kEventTypeCount);
    return false;
  }
  if (!r.Fits(p + 4, types, 4, "event type offsets")) return false;
  o->events.resize(types);
  for (uint32_t t = 0; t < types && r.Ok(); ++t) {
    // The return value is ignored, and the loop's Ok check stops reading after a failure.
    ReadEventList(r, r.U32(p + 4 + 4ull * t, "event list offset"), &o->events[t]);
  }
  return r.Ok();
}

// A parent chain that comes back to an object it passed would send every
// event lookup round for ever: refuse the image instead.
bool CheckParents(ChunkReader& r, const std::vector<ObjectRecord>& objects) {
  const size_t n = objects.size();
  std::vector<uint8_t> state(n, 0);   // 0 unseen, 1 on the current walk, 2 known to end
  std::vector<size_t> walk;
  // Each start walks up the parent links, marking objects 1. Meeting a 1 again is a cycle, and
  // meeting a 2, an absent object or an out-of-range parent ends the walk. The walked objects then
  // become 2, so each object joins a walk at most once. Example: 0 points to 1 and 1 points to 0,
  // so the walk from 0 marks 0 and 1 and then meets 0 at state 1, which fails.
  for (size_t start = 0; start < n; ++start) {
    walk.clear();
    size_t i = start;
    while (true) {
      if (!objects[i].present || state[i] == 2) break;
      if (state[i] == 1) {
        r.Fail("parent cycle through object %zu (%s)", i, objects[i].name ? objects[i].name : "?");
        return false;
      }
      state[i] = 1;
      walk.push_back(i);
      const int32_t parent = objects[i].parent;
      // A negative parent such as -1, or one past the table, ends the chain without error.
      if (parent < 0 || size_t(parent) >= n) break;
      i = size_t(parent);
    }
    for (size_t w : walk) state[w] = 2;
  }
  return true;
}

}  // namespace

bool Objt_Read(ChunkReader& r, std::vector<ObjectRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "object count");
  if (!r.Fits(b + 4, n, 4, "object offsets")) return false;
  std::vector<ObjectRecord> objects(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "object offset");
    // The return value is ignored, and the Ok checks in the loop and after it catch failures.
    if (at != 0) ReadObject(r, at, &objects[i]);
  }
  // Parents are checked only after every object is read, because a parent can appear later in the
  // table.
  if (!r.Ok() || !CheckParents(r, objects)) return false;
  *out = std::move(objects);
  return true;
}
