/*
 * Writes the room chunk. Each present room gets a fixed header whose four list-offset words, and
 * from room version 2 a layer-list word, start as zero and are patched once each list is written
 * after the header. WriteList patches the given word with the current position, so it must run
 * after that placeholder exists. Layers add a tail that depends on their type, and asset layers
 * reserve two more patchable words for their tiles and sprites.
 */
#include "image_builder/image_writer.h"

namespace {

void WriteTile(ImageWriter& out, const content::RoomTile& t) {
  const int32_t words[] = {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id};
  for (int32_t w : words) out.I32(w);
  out.F32(t.xscale);
  out.F32(t.yscale);
  out.U32(t.colour);
}

// count, offsets, then the records one after another.
template <typename T, typename WriteOne>
void WriteList(ImageWriter& out, size_t pointer, const std::vector<T>& items, WriteOne write) {
  out.PatchU32(pointer, uint32_t(out.Here()));
  out.U32(uint32_t(items.size()));
  const size_t table = out.OffsetTable(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    out.PointHere(table, i);
    write(items[i]);
  }
}

void WriteLayer(ImageWriter& out, const content::Layer& l) {
  out.String(l.name);
  out.I32(l.id);
  out.I32(l.type);
  out.I32(l.depth);
  out.F32(l.xOffset);
  out.F32(l.yOffset);
  out.F32(l.hspeed);
  out.F32(l.vspeed);
  out.U32(l.visible);
  // Layer types other than 1 to 4 write only the common fields.
  switch (l.type) {
    case 1:
      out.U32(l.bgVisible);
      out.U32(l.bgForeground);
      out.I32(l.bgSprite);
      out.U32(l.bgHTiled);
      out.U32(l.bgVTiled);
      out.U32(l.bgStretch);
      out.U32(l.bgColour);
      out.F32(l.bgImageIndex);
      out.F32(l.bgImageSpeed);
      out.I32(l.bgSpeedType);
      break;
    case 2:
      out.U32(uint32_t(l.instanceIds.size()));
      for (int32_t id : l.instanceIds) out.I32(id);
      break;
    case 3: {
      // Both offsets stay 0 when their list is empty; the sprite-list word sits 4 bytes after the
      // tile-list word.
      const size_t lists = out.Here();
      out.U32(0);
      out.U32(0);
      if (!l.tiles.empty()) WriteList(out, lists, l.tiles, [&](const content::RoomTile& t) { WriteTile(out, t); });
      if (!l.sprites.empty()) {
        WriteList(out, lists + 4, l.sprites, [&](const content::LayerSprite& s) {
          out.String(s.name);
          out.I32(s.sprite);
          out.I32(s.x);
          out.I32(s.y);
          out.F32(s.xscale);
          out.F32(s.yscale);
          out.U32(s.colour);
          out.F32(s.imageSpeed);
          out.I32(s.speedType);
          out.F32(s.imageIndex);
          out.F32(s.rotation);
        });
      }
      break;
    }
    case 4:
      out.I32(l.tileset);
      out.I32(l.cellsWide);
      out.I32(l.cellsHigh);
      // The cell count is cellsWide times cellsHigh, and cells beyond the given vector are written
      // as 0; for example, a 3 by 2 layer with 4 cells ends with two zeros.
      for (size_t i = 0; i < size_t(l.cellsWide) * size_t(l.cellsHigh); ++i) {
        out.U32(i < l.cells.size() ? l.cells[i] : 0);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void Write_ROOM(const content::Game& game, ImageWriter& out) {
  const uint32_t v = game.header.formatVersion;
  out.U32(uint32_t(game.rooms.size()));
  const size_t table = out.OffsetTable(game.rooms.size());
  for (size_t i = 0; i < game.rooms.size(); ++i) {
    const content::Room& r = game.rooms[i];
    if (!r.present) continue;
    out.PointHere(table, i);
    // The patched list words are found by fixed byte offsets from this record start.
    const size_t at = out.Here();
    out.String(r.name);
    out.String(r.caption);
    out.I32(r.width);
    out.I32(r.height);
    out.I32(r.speed);
    out.U32(r.persistent);
    out.U32(r.colour);
    out.U32(r.showColour);
    out.I32(r.creationCode);
    // The room version takes the high 16 bits and the flags the low 16; for example, version 2
    // with flags 0x5 gives 0x00020005.
    out.U32(uint32_t(r.version) << 16 | (r.flags & 0xFFFF));
    // These words sit at byte offsets 40, 44, 48 and 52 from at, where the WriteList calls below
    // patch them, so the ten words before them must keep their count.
    for (int w = 10; w < 14; ++w) out.U32(0);   // the four lists, patched below
    if (v >= 6) {
      out.U32(r.physics);
      out.I32(r.physicsTop);
      out.I32(r.physicsLeft);
      out.I32(r.physicsRight);
      out.I32(r.physicsBottom);
      out.F32(r.gravityX);
      out.F32(r.gravityY);
      out.F32(r.pixelsToMetres);
    } else {
      // Before format 6, the physics block is eight zero words, so the record keeps the same size.
      for (int w = 14; w < 22; ++w) out.U32(0);
    }
    // Word 22, at at + 88, holds the layer-list offset and exists only from room version 2.
    if (r.version >= 2) out.U32(0);
    WriteList(out, at + 40, r.backgrounds, [&](const content::RoomBackground& b) {
      const int32_t words[] = {b.visible, b.foreground, b.index, b.x, b.y, b.htiled, b.vtiled, b.hspeed, b.vspeed, b.stretch};
      for (int32_t w : words) out.I32(w);
    });
    WriteList(out, at + 44, r.views, [&](const content::RoomView& w) {
      const int32_t words[] = {w.visible, w.viewX,   w.viewY,   w.viewW,  w.viewH,  w.portX,  w.portY,
                               w.portW,   w.portH,   w.borderH, w.borderV, w.speedH, w.speedV, w.follow};
      for (int32_t x : words) out.I32(x);
    });
    WriteList(out, at + 48, r.instances, [&](const content::RoomInstance& inst) {
      out.I32(inst.x);
      out.I32(inst.y);
      out.I32(inst.object);
      out.I32(inst.id);
      out.I32(inst.creationCode);
      out.F32(inst.xscale);
      out.F32(inst.yscale);
      out.U32(inst.colour);
      out.F32(inst.rotation);
      out.I32(inst.preCreateCode);
    });
    WriteList(out, at + 52, r.tiles, [&](const content::RoomTile& t) { WriteTile(out, t); });
    if (r.version >= 2) {
      WriteList(out, at + 88, r.layers, [&](const content::Layer& l) { WriteLayer(out, l); });
    }
  }
}
