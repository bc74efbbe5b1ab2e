/*
 * Reads the room table. Room_Read follows each non-zero offset into ReadRoom, which reads a
 * 22-word header and then, through the generic ReadList, the background, view, instance and tile
 * lists that the header points at. Physics words are read from format version 6. Rooms whose flags
 * word has a version of 2 or more also carry a layer list, and ReadLayer decodes each layer by its
 * type. ReadTile serves both room tile lists and asset layers.
 */
#include "assets/image_records.h"

namespace {

// The room header is 88 bytes, holding words 0-21.
constexpr uint32_t kRoomRecordWords = 22;

// A list: count, then count offsets of records of `size` bytes. Calls
// read(offset, index) for each.
template <typename ReadOne>
bool ReadList(ChunkReader& r, uint32_t listAt, uint64_t size, uint32_t maxCount, const char* what, ReadOne read) {
  // A zero list offset means an empty list and is not an error.
  if (listAt == 0) return true;
  if (!r.Record(listAt, 4, what)) return false;
  const uint32_t n = r.U32(listAt, what);
  // The count is bounded before any offsets are read; backgrounds and views pass 8, the other
  // lists pass no real cap.
  if (n > maxCount) {
    r.Fail("%s: %u records (at most %u)", what, n, maxCount);
    return false;
  }
  if (!r.Fits(listAt + 4ull, n, 4, what)) return false;
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(listAt + 4ull + 4ull * i, what);
    // read is called only for offsets where Record accepts the full size bytes.
    if (r.Record(at, size, what)) read(at, i);
  }
  return r.Ok();
}

// A tile is 48 bytes: nine ints, two scale floats and a colour word.
void ReadTile(ChunkReader& r, uint64_t at, RoomTileRecord* t) {
  t->x = r.I32(at, "tile");
  t->y = r.I32(at + 4, "tile");
  t->background = r.I32(at + 8, "tile");
  t->left = r.I32(at + 12, "tile");
  t->top = r.I32(at + 16, "tile");
  t->width = r.I32(at + 20, "tile");
  t->height = r.I32(at + 24, "tile");
  t->depth = r.I32(at + 28, "tile");
  t->id = r.I32(at + 32, "tile");
  t->xscale = r.F32(at + 36, "tile");
  t->yscale = r.F32(at + 40, "tile");
  t->colour = r.U32(at + 44, "tile");
}

void ReadLayer(ChunkReader& r, uint32_t at, LayerRecord* l) {
  l->name = r.String(r.U32(at, "layer name"), "layer name");
  l->id = r.I32(at + 4ull, "layer id");
  l->type = r.I32(at + 8ull, "layer type");
  l->depth = r.I32(at + 12ull, "layer depth");
  l->xOffset = r.F32(at + 16ull, "layer x offset");
  l->yOffset = r.F32(at + 20ull, "layer y offset");
  l->hspeed = r.F32(at + 24ull, "layer hspeed");
  l->vspeed = r.F32(at + 28ull, "layer vspeed");
  l->visible = r.U32(at + 32ull, "layer visible") != 0;
  // Type-specific data starts right after the 36 bytes of common layer fields.
  const uint64_t d = at + 36ull;
  switch (l->type) {
    case kLayerBackground:
      l->bgVisible = r.U32(d, "background layer") != 0;
      l->bgForeground = r.U32(d + 4, "background layer") != 0;
      l->bgSprite = r.I32(d + 8, "background layer");
      l->bgHTiled = r.U32(d + 12, "background layer") != 0;
      l->bgVTiled = r.U32(d + 16, "background layer") != 0;
      l->bgStretch = r.U32(d + 20, "background layer") != 0;
      l->bgColour = r.U32(d + 24, "background layer");
      l->bgImageIndex = r.F32(d + 28, "background layer");
      l->bgImageSpeed = r.F32(d + 32, "background layer");
      l->bgSpeedType = r.I32(d + 36, "background layer");
      break;
    case kLayerInstances: {
      const uint32_t n = r.U32(d, "instance layer count");
      // A list of ids that does not fit leaves the layer with no instance ids.
      if (!r.Fits(d + 4, n, 4, "instance layer ids")) return;
      l->instanceIds.resize(n);
      for (uint32_t i = 0; i < n; ++i) l->instanceIds[i] = r.I32(d + 4 + 4ull * i, "instance layer id");
      break;
    }
    case kLayerAssets: {
      // An asset layer holds two list offsets, to 48-byte tiles and 44-byte sprites, each read
      // through ReadList.
      const uint32_t tiles = r.U32(d, "asset tile list");
      const uint32_t sprites = r.U32(d + 4, "asset sprite list");
      ReadList(r, tiles, 48, UINT32_MAX, "asset tiles", [&](uint32_t t, uint32_t) {
        l->tiles.emplace_back();
        ReadTile(r, t, &l->tiles.back());
      });
      ReadList(r, sprites, 44, UINT32_MAX, "asset sprites", [&](uint32_t s, uint32_t) {
        LayerSpriteRecord sp;
        sp.name = r.String(r.U32(s, "sprite element name"), "sprite element name");
        sp.sprite = r.I32(s + 4ull, "sprite element");
        sp.x = r.I32(s + 8ull, "sprite element");
        sp.y = r.I32(s + 12ull, "sprite element");
        sp.xscale = r.F32(s + 16ull, "sprite element");
        sp.yscale = r.F32(s + 20ull, "sprite element");
        sp.colour = r.U32(s + 24ull, "sprite element");
        sp.imageSpeed = r.F32(s + 28ull, "sprite element");
        sp.speedType = r.I32(s + 32ull, "sprite element");
        sp.imageIndex = r.F32(s + 36ull, "sprite element");
        sp.rotation = r.F32(s + 40ull, "sprite element");
        l->sprites.push_back(sp);
      });
      break;
    }
    case kLayerTileMap: {
      l->tileset = r.I32(d, "tile map");
      l->cellsWide = r.I32(d + 4, "tile map width");
      l->cellsHigh = r.I32(d + 8, "tile map height");
      if (!r.Ok()) return;
      // Negative sizes are refused before they are cast to unsigned.
      if (l->cellsWide < 0 || l->cellsHigh < 0) {
        r.Fail("tile map of %d x %d cells", l->cellsWide, l->cellsHigh);
        return;
      }
      // The product is taken in 64 bits, so 70000 x 70000 = 4.9e9 cells does not wrap around 32
      // bits before the bounds check.
      const uint64_t cells = uint64_t(uint32_t(l->cellsWide)) * uint32_t(l->cellsHigh);
      if (!r.Fits(d + 12, cells, 4, "tile map cells")) return;
      l->cells.resize(cells);
      for (uint64_t i = 0; i < cells; ++i) l->cells[i] = r.U32(d + 12 + 4 * i, "tile map cell");
      break;
    }
    default:
      break;   // other layer kinds carry no elements
  }
}

bool ReadRoom(ChunkReader& r, uint32_t at, RoomRecord* room) {
  // The whole header must fit before any word of it is read.
  if (!r.Record(at, 4ull * kRoomRecordWords, "room record")) return false;
  auto word = [&](uint32_t w, const char* what) { return r.U32(at + 4ull * w, what); };
  room->present = true;
  room->name = r.String(word(0, "room name"), "room name");
  room->caption = r.String(word(1, "room caption"), "room caption");
  room->width = int32_t(word(2, "width"));
  room->height = int32_t(word(3, "height"));
  room->speed = int32_t(word(4, "speed"));
  room->persistent = word(5, "persistent") != 0;
  room->colour = word(6, "colour");
  room->showColour = word(7, "show colour") != 0;
  room->creationCode = int32_t(word(8, "creation code"));
  room->flags = word(9, "flags");
  // The version is the upper 16 bits of flags, shifted as signed; for example, flags 0x00020001
  // give version 2.
  room->version = int32_t(room->flags) >> 16;
  ReadList(r, word(10, "background list"), 40, 8, "backgrounds", [&](uint32_t b, uint32_t) {
    RoomBackgroundRecord bg;
    // The ten 40-byte background words fill these fields in array order.
    int32_t* f[] = {&bg.visible, &bg.foreground, &bg.index, &bg.x, &bg.y,
                    &bg.htiled, &bg.vtiled, &bg.hspeed, &bg.vspeed, &bg.stretch};
    for (int k = 0; k < 10; ++k) *f[k] = r.I32(b + 4ull * k, "background");
    room->backgrounds.push_back(bg);
  });
  ReadList(r, word(11, "view list"), 56, 8, "views", [&](uint32_t v, uint32_t) {
    RoomViewRecord view;
    // The fourteen 56-byte view words fill these fields in array order.
    int32_t* f[] = {&view.visible, &view.viewX,   &view.viewY,   &view.viewW,  &view.viewH,
                    &view.portX,   &view.portY,   &view.portW,   &view.portH,  &view.borderH,
                    &view.borderV, &view.speedH,  &view.speedV,  &view.follow};
    for (int k = 0; k < 14; ++k) *f[k] = r.I32(v + 4ull * k, "view");
    room->views.push_back(view);
  });
  ReadList(r, word(12, "instance list"), 40, UINT32_MAX, "instances", [&](uint32_t i, uint32_t) {
    RoomInstanceRecord inst;
    inst.x = r.I32(i, "instance");
    inst.y = r.I32(i + 4ull, "instance");
    inst.object = r.I32(i + 8ull, "instance");
    inst.id = r.I32(i + 12ull, "instance");
    inst.creationCode = r.I32(i + 16ull, "instance");
    inst.xscale = r.F32(i + 20ull, "instance");
    inst.yscale = r.F32(i + 24ull, "instance");
    inst.colour = r.U32(i + 28ull, "instance");
    inst.rotation = r.F32(i + 32ull, "instance");
    inst.preCreateCode = r.I32(i + 36ull, "instance");
    // The instance keeps the offset of its own record.
    inst.at = i;
    room->instances.push_back(inst);
  });
  ReadList(r, word(13, "tile list"), 48, UINT32_MAX, "tiles", [&](uint32_t t, uint32_t) {
    room->tiles.emplace_back();
    ReadTile(r, t, &room->tiles.back());
  });
  // Physics uses words 14-18, then floats at bytes 76, 80 and 84 (words 19-21).
  if (r.Context().formatVersion >= 6) {
    room->physics = word(14, "physics") != 0;
    room->physicsTop = int32_t(word(15, "physics top"));
    room->physicsLeft = int32_t(word(16, "physics left"));
    room->physicsRight = int32_t(word(17, "physics right"));
    room->physicsBottom = int32_t(word(18, "physics bottom"));
    room->gravityX = r.F32(at + 76ull, "gravity x");
    room->gravityY = r.F32(at + 80ull, "gravity y");
    room->pixelsToMetres = r.F32(at + 84ull, "pixels to metres");
  }
  if (room->version >= 2) {
    room->hasLayers = true;
    // The layer list offset sits at byte 88, just past the 22 header words.
    const uint32_t list = r.U32(at + 88ull, "layer list");
    ReadList(r, list, 36, UINT32_MAX, "layers", [&](uint32_t l, uint32_t) {
      room->layers.emplace_back();
      ReadLayer(r, l, &room->layers.back());
    });
  }
  return r.Ok();
}

}  // namespace

bool Room_Read(ChunkReader& r, std::vector<RoomRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "room count");
  if (!r.Fits(b + 4, n, 4, "room offsets")) return false;
  std::vector<RoomRecord> rooms(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "room offset");
    // The return value is ignored, and the loop's Ok check stops reading after a failure.
    if (at != 0) ReadRoom(r, at, &rooms[i]);
  }
  if (!r.Ok()) return false;
  *out = std::move(rooms);
  return true;
}
