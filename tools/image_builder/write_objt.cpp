/*
 * Writes the object chunk and the action lists it shares with time lines. Each present object gets
 * a record at its offset-table slot; absent objects leave their slot untouched. Physics fields
 * appear from format 6, and three more appear from format 9. Events are grouped by type, with one
 * offset list per type below eventTypes, each holding subtype records whose action lists wrap
 * every code id in a fixed action record.
 */
#include "image_builder/image_writer.h"

namespace {

// The authoring tool's action record; the runner reads only the code id.
void WriteAction(ImageWriter& out, int32_t codeId) {
  const int32_t head[] = {1, 603, 7, 0, 0, 1, 2};
  for (int32_t w : head) out.I32(w);
  out.StringAlways("");
  out.I32(codeId);
  const int32_t tail[] = {1, -1, 0, 0, 0};
  for (int32_t w : tail) out.I32(w);
}

}  // namespace

// {action count, action offsets} followed by the action records; shared by
// object events and time-line moments.
void WriteActionList(ImageWriter& out, const std::vector<int32_t>& codeIds) {
  out.U32(uint32_t(codeIds.size()));
  const size_t table = out.OffsetTable(codeIds.size());
  for (size_t a = 0; a < codeIds.size(); ++a) {
    out.PointHere(table, a);
    WriteAction(out, codeIds[a]);
  }
}

void Write_OBJT(const content::Game& game, ImageWriter& out) {
  const uint32_t v = game.header.formatVersion;
  out.U32(uint32_t(game.objects.size()));
  const size_t table = out.OffsetTable(game.objects.size());
  for (size_t i = 0; i < game.objects.size(); ++i) {
    const content::Object& o = game.objects[i];
    if (!o.present) continue;
    out.PointHere(table, i);
    out.String(o.name);
    out.I32(o.sprite);
    out.U32(o.visible);
    out.U32(o.solid);
    out.I32(o.depth);
    out.U32(o.persistent);
    out.I32(o.parent);
    out.I32(o.mask);
    if (v >= 6) {
      out.U32(o.usesPhysics);
      out.U32(o.isSensor);
      out.I32(o.collisionShape);
      out.F32(o.density);
      out.F32(o.restitution);
      out.I32(o.group);
      out.F32(o.linearDamping);
      out.F32(o.angularDamping);
      // The point count comes before the format-9 fields, while the points themselves come after
      // them.
      out.I32(int32_t(o.points.size()));
      if (v >= 9) {
        out.F32(o.friction);
        out.U32(o.awake);
        out.U32(o.kinematic);
      }
      for (const auto& [x, y] : o.points) {
        out.F32(x);
        out.F32(y);
      }
    }
    out.U32(o.eventTypes);
    const size_t lists = out.OffsetTable(o.eventTypes);
    for (uint32_t t = 0; t < o.eventTypes; ++t) {
      out.PointHere(lists, t);
      // Each pass scans all events for type t, so events keep their given order within a type. A
      // type with no events still gets a zero count, and events whose type is eventTypes or higher
      // are not reached.
      std::vector<const content::Event*> events;
      for (const content::Event& e : o.events) {
        if (e.type == t) events.push_back(&e);
      }
      out.U32(uint32_t(events.size()));
      const size_t records = out.OffsetTable(events.size());
      for (size_t e = 0; e < events.size(); ++e) {
        out.PointHere(records, e);
        out.U32(events[e]->subtype);
        WriteActionList(out, events[e]->codeIds);
      }
    }
  }
}
