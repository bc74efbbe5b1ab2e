// The built-ins of tile values, tile maps and tile elements.
#include <cmath>
#include <cstdio>

#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/numeric.h"
#include "core/value_convert.h"
#include "world/builtins/builtins_layer_internal.h"
#include "world/rooms/room.h"

// Drawing hooks that stay null until something installs them. While null, draw_tilemap and
// draw_tile pass their checks and then draw nothing.
void (*g_LayerDrawTilemap)(CLayerTilemapElement* map, float x, float y, CInstance* self) = nullptr;
void (*g_LayerDrawTile)(int32_t tileset, uint32_t value, int32_t frame, float x, float y, CInstance* self) = nullptr;

namespace {

// A tile value packs its index in the bits of kTileIndexMask and keeps separate bits for mirror,
// flip and rotate. The built-ins below read and write these fields without touching the others.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 0x10000000;
constexpr uint32_t kTileFlip = 0x20000000;
constexpr uint32_t kTileRotate = 0x40000000;

// True when layer edits target the room being run. The answer is passed as the last argument of
// Layer_AddElement.
bool PrepareNow() { return Layer_GetTargetRoom() == Run_Room; }

// The text goes through "%s", so a percent sign in a message is printed rather than read as a
// format.
void Console(const char* text) { err_csol->Output("%s", text); }

// Formats "name() - what" into a 160-byte buffer, cutting longer text, and shows it as an error.
void Dialog(const char* name, const char* what) {
  char text[160];
  std::snprintf(text, sizeof text, "%s() - %s", name, what);
  LayerBuiltin_ShowError(text);
}

// Gives false both when no tile-set hook is installed and when the hook finds no tile set, so
// callers cannot tell those two cases apart.
bool TilesetOf(int32_t background, TilesetInfo* info) {
  return g_LayerTilesetInfo && g_LayerTilesetInfo(background, info);
}

// The index a tile set's count is checked against.
uint32_t MaskedIndex(uint32_t value, const CLayerTilemapElement* map) {
  // The map's mask and the global mask are applied before the index bits are taken. Example: value
  // 300 with a map mask of 255 (and a global mask keeping those bits) checks index 44 against the
  // tile count.
  return (value & map->mask & g_TilemapGlobalMask) & kTileIndexMask;
}

// The bits are reinterpreted as a signed 32-bit number, so a value with its top bit set comes back
// negative.
void ReturnTileValue(RValue* result, uint32_t value) { RValue_SetReal(result, double(int32_t(value))); }

// ---- tile values ----

uint32_t SetBit(uint32_t value, uint32_t bit, double on) { return on > 0.5 ? (value | bit) : (value & ~bit); }

// Only the index bits are cleared, so an emptied tile keeps its mirror, flip and rotate flags.
GG_BUILTIN(F_TileSetEmpty) {
  RValue_SetReal(result, -1);
  if (LayerBuiltin_CheckCount(argc, 1, "tile_set_empty")) ReturnTileValue(result, KWGetUint32(args, 0) & ~kTileIndexMask);
}

// The old index bits are cleared and the new index is ORed in, leaving the flag bits of argument 0
// as they were.
GG_BUILTIN(F_TileSetIndex) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 2, "tile_set_index")) return;
  ReturnTileValue(result, (KWGetUint32(args, 0) & ~kTileIndexMask) | KWGetUint32(args, 1));
}

// The flag is set when the second argument is above 0.5 and cleared otherwise: 1 sets it, while
// 0.4 or -1 clears it. The returned value is the changed copy; nothing is stored.
#define GG_TILE_SET_BIT(fn, name, bit)                                                     \
  GG_BUILTIN(fn) {                                                                   \
    RValue_SetReal(result, -1);                                                            \
    if (!LayerBuiltin_CheckCount(argc, 2, name)) return;                                   \
    ReturnTileValue(result, SetBit(KWGetUint32(args, 0), bit, KWGetReal(args, 1)));       \
  }
// Each getter answers -1 on a wrong argument count. Otherwise it evaluates its expression on the
// value v, giving 1 or 0 for the flag tests.
#define GG_TILE_GET(fn, message, expression)                                               \
  GG_BUILTIN(fn) {                                                                   \
    RValue_SetReal(result, -1);                                                            \
    if (!LayerBuiltin_CheckCount(argc, 1, message)) return;                                \
    const uint32_t v = KWGetUint32(args, 0);                                               \
    RValue_SetReal(result, expression);                                                    \
  }

GG_TILE_SET_BIT(F_TileSetFlip, "tile_set_flip", kTileFlip)
GG_TILE_SET_BIT(F_TileSetMirror, "tile_set_mirror", kTileMirror)
GG_TILE_SET_BIT(F_TileSetRotate, "tile_set_rotate", kTileRotate)
GG_TILE_GET(F_TileGetEmpty, "tilemap_tile_get_empty", (v & kTileIndexMask) == 0 ? 1 : 0)
GG_TILE_GET(F_TileGetIndex, "tilemap_tile_get_index", v & kTileIndexMask)
GG_TILE_GET(F_TileGetFlip, "tilemap_tile_get_flip", (v & kTileFlip) ? 1 : 0)
GG_TILE_GET(F_TileGetMirror, "tilemap_tile_get_mirror", (v & kTileMirror) ? 1 : 0)
GG_TILE_GET(F_TileGetRotate, "tilemap_tile_get_rotate", (v & kTileRotate) ? 1 : 0)

#undef GG_TILE_SET_BIT
#undef GG_TILE_GET

GG_BUILTIN(F_TilemapSetGlobalMask) {
  // One mask shared by every map. MaskedIndex applies it together with each map's own mask when a
  // stored index is checked.
  RValue_SetReal(result, -1);
  if (LayerBuiltin_CheckCount(argc, 1, "tilemap_set_global_mask")) g_TilemapGlobalMask = KWGetUint32(args, 0);
}

// No argument count check; the mask is answered as an unsigned number.
GG_BUILTIN(F_TilemapGetGlobalMask) { RValue_SetReal(result, double(g_TilemapGlobalMask)); }

// ---- tile maps ----

CLayerTilemapElement* MapOf(int32_t elementId) {
  // The element is asked for by tilemap type, so the cast relies on the lookup returning that type
  // or null.
  return static_cast<CLayerTilemapElement*>(LayerBuiltin_FindElement(elementId, eLayerElement_Tilemap));
}

GG_BUILTIN(F_LayerTilemapGetId) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 1, "layer_tilemap_get_id")) return;
  // The first argument picks a layer of the target room, which need not be the running room.
  CLayer* l = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0]);
  if (!l) {
    Console("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  // The element looked up is the one in this layer whose name equals the layer's own name. A layer
  // with no name, or a match that is not a tilemap, leaves -1.
  CLayerElement* e = l->name ? Layer_FindElementByName(l, l->name) : nullptr;
  if (e && e->type == eLayerElement_Tilemap) RValue_SetReal(result, e->id);
}

GG_BUILTIN(F_LayerTilemapExists) {
  RValue_SetReal(result, 0);
  if (!LayerBuiltin_CheckCount(argc, 2, "layer_tilemap_exists")) return;
  CLayer* l = LayerBuiltin_FindLayer(Layer_GetTargetRoom(), &args[0]);
  if (!l) {
    Console("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  // Argument 1 is an element id that must be in this very layer and be a tilemap for the answer to
  // be 1.
  CLayerElement* e = Layer_FindElementInLayer(l, KWGetInt32(args, 1));
  if (e && e->type == eLayerElement_Tilemap) RValue_SetReal(result, 1);
}

GG_BUILTIN(F_LayerTilemapCreate) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 6, "layer_tilemap_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerBuiltin_FindLayer(room, &args[0]);
  if (!l) {
    Console("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  const int32_t width = KWGetInt32(args, 4), height = KWGetInt32(args, 5);
  // A map's cells are one block of width x height values: a size that is
  // negative or past what the engine can address makes an empty map.
  const int64_t cells = int64_t(width) * height;
  // The element is made and added even when the size is refused. It then keeps
  // CLayerTilemapElement's default size and cells, and later calls see a map with no cells.
  auto* map = new CLayerTilemapElement();
  map->x = KWGetFloat(args, 1);
  map->y = KWGetFloat(args, 2);
  map->tileset = KWGetInt32(args, 3);
  // Example: 1000 by 1000 is 1,000,000 cells and is allocated. 20000 by 20000 is 400,000,000
  // cells, over the 268,435,456 limit, so that map stays empty.
  if (width > 0 && height > 0 && cells <= (int64_t(1) << 28)) {
    map->width = width;
    map->height = height;
    // The trailing () zero-fills the block, so every cell of a new map starts as value 0.
    map->cells = new uint32_t[size_t(cells)]();
  }
  // The answer is whatever Layer_AddElement returns for the new element.
  RValue_SetReal(result, Layer_AddElement(room, l, map, PrepareNow()));
}

GG_BUILTIN(F_LayerTilemapDestroy) {
  RValue_SetReal(result, -1);
  if (LayerBuiltin_CheckCount(argc, 1, "layer_tilemap_destroy")) LayerBuiltin_DestroyElement(KWGetInt32(args, 0));
}

// The setters answer -1 in every case. A missing map is silent and changes nothing.
#define GG_MAP_SET(fn, name, statement)                                   \
  GG_BUILTIN(fn) {                                                  \
    RValue_SetReal(result, -1);                                           \
    if (!LayerBuiltin_CheckCount(argc, 2, name)) return;                  \
    if (CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0))) statement;  \
  }
// The getters answer -1 on a wrong count or a missing map, without a message for the missing map.
#define GG_MAP_GET(fn, name, value)                                       \
  GG_BUILTIN(fn) {                                                  \
    RValue_SetReal(result, -1);                                           \
    if (!LayerBuiltin_CheckCount(argc, 1, name)) return;                  \
    if (CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0))) RValue_SetReal(result, value); \
  }

GG_MAP_SET(F_TilemapTileset, "tilemap_tileset", m->tileset = KWGetInt32(args, 1))
GG_MAP_SET(F_TilemapX, "tilemap_x", m->x = KWGetFloat(args, 1))
GG_MAP_SET(F_TilemapY, "tilemap_y", m->y = KWGetFloat(args, 1))
GG_MAP_GET(F_TilemapGetTileset, "tilemap_get_tileset", m->tileset)
GG_MAP_GET(F_TilemapGetWidth, "tilemap_get_width", m->width)
GG_MAP_GET(F_TilemapGetHeight, "tilemap_get_height", m->height)
GG_MAP_GET(F_TilemapGetX, "tilemap_get_x", m->x)
GG_MAP_GET(F_TilemapGetY, "tilemap_get_y", m->y)
GG_MAP_GET(F_TilemapGetMask, "tilemap_get_mask", double(m->mask))

#undef GG_MAP_SET
#undef GG_MAP_GET

void TileSize(RValue* result, int32_t argc, RValue* args, const char* name, bool width) {
  // Shared by the width and height built-ins. A missing map is silent, while a map whose tile set
  // cannot be found shows an error.
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 1, name)) return;
  CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0));
  if (!m) return;
  TilesetInfo info;
  if (!TilesetOf(m->tileset, &info)) {
    Dialog(name, "could not find tileset for this map");
    return;
  }
  RValue_SetReal(result, width ? info.tileWidth : info.tileHeight);
}

GG_BUILTIN(F_TilemapGetTileWidth) { TileSize(result, argc, args, "tilemap_get_tile_width", true); }
GG_BUILTIN(F_TilemapGetTileHeight) { TileSize(result, argc, args, "tilemap_get_tile_height", false); }

GG_BUILTIN(F_TilemapGetFrame) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 1, "tilemap_get_frame")) return;
  if (CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0))) RValue_SetReal(result, m->frame);
  else Console("tilemap_get_frame() - couldn't find specified tilemap\n");
}

GG_BUILTIN(F_TilemapSetMask) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 2, "tilemap_set_mask")) return;
  if (CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0))) m->mask = KWGetUint32(args, 1);
  else Console("tilemap_set_mask() - couldn't find specified tilemap\n");
}

GG_BUILTIN(F_TilemapGet) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 3, "tilemap_get")) return;
  CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0));
  if (!m) {
    Console("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  // A map with no cells is one whose size was refused at creation; reading from it is shown as an
  // error.
  if (!m->cells) {
    Dialog("tilemap_get", "tilemap element corrupted");
    return;
  }
  const int32_t x = KWGetInt32(args, 1), y = KWGetInt32(args, 2);
  // Out-of-range coordinates leave -1 without a message. Cells are stored row by row, so (x, y) is
  // cell y * width + x; for example, (3, 2) in a 10-wide map is cell 23.
  if (x >= 0 && x < m->width && y >= 0 && y < m->height) {
    RValue_SetReal(result, double(m->cells[int64_t(y) * m->width + x]));
  }
}

GG_BUILTIN(F_TilemapSet) {
  // 0 means nothing was stored and 1 that the value went into the cell. Out-of-range coordinates
  // return 0 without a message.
  RValue_SetReal(result, 0);
  if (!LayerBuiltin_CheckCount(argc, 4, "tilemap_set")) return;
  CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0));
  if (!m) {
    Console("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  if (!m->cells) {
    Console("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  const uint32_t value = KWGetUint32(args, 1);
  const int32_t x = KWGetInt32(args, 2), y = KWGetInt32(args, 3);
  if (x < 0 || x >= m->width || y < 0 || y >= m->height) return;
  TilesetInfo info;
  // The count check runs only when the tile set is found. If it is not found, the value is stored
  // without the check.
  if (TilesetOf(m->tileset, &info) && MaskedIndex(value, m) >= uint32_t(info.tileCount)) {
    Console("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  m->cells[int64_t(y) * m->width + x] = value;
  RValue_SetReal(result, 1);
}

// Selects which of the four pixel built-ins TilemapAtPixel serves. Set differs from the others in
// argument count, argument layout and starting result.
enum class AtPixel { Get, Set, CellX, CellY };

void TilemapAtPixel(RValue* result, int32_t argc, RValue* args, const char* name, AtPixel op) {
  const bool setting = op == AtPixel::Set;
  // Set starts at 0, meaning nothing stored; the other three start at -1, meaning no cell.
  RValue_SetReal(result, setting ? 0 : -1);
  if (!LayerBuiltin_CheckCount(argc, setting ? 4 : 3, name)) return;
  CLayer* layer = nullptr;
  // The lookup also gives back the element's layer, whose offset is added to the map's own below.
  CLayerElement* e = Layer_FindElementById(Layer_GetTargetRoom(), KWGetInt32(args, 0), &layer);
  if (!e || e->type != eLayerElement_Tilemap || !layer) {
    err_csol->Output("%s() - couldn't find specified tilemap\n", name);
    return;
  }
  auto* m = static_cast<CLayerTilemapElement*>(e);
  // Only the Set variant ends its error text with a newline.
  const char* tail = setting ? "\n" : "";
  char text[160];
  if (!m->cells) {
    std::snprintf(text, sizeof text, "%s() - tilemap element corrupted%s", name, tail);
    LayerBuiltin_ShowError(text);
    return;
  }
  TilesetInfo info;
  // A zero or negative tile size is treated like a missing tile set, which also keeps the
  // divisions below from dividing by zero.
  if (!TilesetOf(m->tileset, &info) || info.tileWidth <= 0 || info.tileHeight <= 0) {
    std::snprintf(text, sizeof text, "%s() - could not find tileset for this map%s", name, tail);
    LayerBuiltin_ShowError(text);
    return;
  }
  // For Set the value is argument 1, so the pixel coordinates start at argument 2. The other
  // variants take them from argument 1.
  const int32_t at = setting ? 2 : 1;
  // Example: a map at x 10 on a layer at x 5, with 16-pixel tiles. Pixel 47 gives px 32 and column
  // floor(32 * 1/16) = 2.
  const float px = KWGetFloat(args, at) - (m->x + layer->x);
  const float py = KWGetFloat(args, at + 1) - (m->y + layer->y);
  const float mapWidth = float(m->width) * float(info.tileWidth);
  const float mapHeight = float(m->height) * float(info.tileHeight);
  const float column = std::floor(px * (1.0f / float(info.tileWidth)));
  const float row = std::floor(py * (1.0f / float(info.tileHeight)));
  // Pixels outside the map's extent leave the starting result. The test is negated, so NaN
  // coordinates also fail it and return.
  if (!(px >= 0 && px < mapWidth && py >= 0 && py < mapHeight)) return;
  if (op == AtPixel::CellX || op == AtPixel::CellY) {
    // The cell queries answer the floored column or row itself, before any clamping.
    RValue_SetReal(result, op == AtPixel::CellX ? column : row);
    return;
  }
  // The clamps keep the cell index inside the block in case multiplying by the reciprocal rounds
  // up to the width or height at the map's far edge.
  int32_t cx = TruncToInt32(column), cy = TruncToInt32(row);
  if (cx > m->width - 1) cx = m->width - 1;
  if (cy > m->height - 1) cy = m->height - 1;
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  uint32_t* cell = &m->cells[int64_t(cy) * m->width + cx];
  if (op == AtPixel::Get) {
    RValue_SetReal(result, double(*cell));
    return;
  }
  // The value is checked by its masked index, as in tilemap_set, before it replaces the cell.
  const uint32_t value = KWGetUint32(args, 1);
  if (MaskedIndex(value, m) < uint32_t(info.tileCount)) {
    *cell = value;
    RValue_SetReal(result, 1);
  } else {
    err_csol->Output("%s() - tile index outside tile set count\n", name);
  }
}

GG_BUILTIN(F_TilemapGetAtPixel) { TilemapAtPixel(result, argc, args, "tilemap_get_at_pixel", AtPixel::Get); }
GG_BUILTIN(F_TilemapSetAtPixel) { TilemapAtPixel(result, argc, args, "tilemap_set_at_pixel", AtPixel::Set); }
GG_BUILTIN(F_TilemapGetCellXAtPixel) {
  TilemapAtPixel(result, argc, args, "tilemap_get_cell_x_at_pixel", AtPixel::CellX);
}
GG_BUILTIN(F_TilemapGetCellYAtPixel) {
  TilemapAtPixel(result, argc, args, "tilemap_get_cell_y_at_pixel", AtPixel::CellY);
}

GG_BUILTIN(F_TilemapClear) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 2, "tilemap_clear")) return;
  CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0));
  // A map not attached to a layer returns silently. The fill then writes the value as given to all
  // width * height cells, without checking it against the tile set.
  if (!m || !m->layer) return;
  if (!m->cells) {
    Dialog("tilemap_clear", "tilemap element corrupted");
    return;
  }
  const uint32_t value = KWGetUint32(args, 1);
  const int64_t n = int64_t(m->width) * m->height;
  for (int64_t c = 0; c < n; ++c) m->cells[c] = value;
}

GG_BUILTIN(F_DrawTilemap) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 3, "draw_tilemap")) return;
  CLayerTilemapElement* m = MapOf(KWGetInt32(args, 0));
  if (!m) {
    Console("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (!m->cells) {
    Dialog("draw_tilemap", "tilemap element corrupted");
    return;
  }
  // Arguments 1 and 2 are the drawing position, passed to the hook with the calling instance.
  if (g_LayerDrawTilemap) g_LayerDrawTilemap(m, KWGetFloat(args, 1), KWGetFloat(args, 2), self);
}

GG_BUILTIN(F_DrawTile) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 5, "draw_tile")) return;
  const int32_t tileset = KWGetInt32(args, 0);
  TilesetInfo info;
  if (!TilesetOf(tileset, &info)) {
    Console("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t value = KWGetUint32(args, 1);
  // Unlike tilemap_set, this checks the raw index bits of the value, without any map or global
  // mask.
  if ((value & kTileIndexMask) >= uint32_t(info.tileCount)) {
    Console("draw_tile() - tile index outside tile set count\n");
    return;
  }
  if (g_LayerDrawTile) {
    // Argument 2 is passed to the hook as the frame, and arguments 3 and 4 as the position.
    g_LayerDrawTile(tileset, value, KWGetInt32(args, 2), KWGetFloat(args, 3), KWGetFloat(args, 4), self);
  }
}

// ---- tile elements ----

CLayerTileElement* TileOf(int32_t elementId) {
  // The element is asked for by tile type, so the cast relies on the lookup returning that type or
  // null.
  return static_cast<CLayerTileElement*>(LayerBuiltin_FindElement(elementId, eLayerElement_Tile));
}

// The tile setters and getters name themselves in double quotes.
bool QuotedCount(int32_t argc, int32_t expected, const char* name) {
  // Does the same check as LayerBuiltin_CheckCount, but the message puts the name in double
  // quotes, as in "layer_tile_x"() - wrong number of arguments.
  if (argc == expected) return true;
  char text[160];
  std::snprintf(text, sizeof text, "\"%s\"() - wrong number of arguments", name);
  LayerBuiltin_ShowError(text);
  return false;
}

GG_BUILTIN(F_LayerTileExists) {
  RValue_SetReal(result, 0);
  CRoom* room = Layer_GetTargetRoom();
  // With one argument, any element of the target room with that id counts, whatever its type. With
  // two, only a tile element in the given layer counts.
  if (argc == 1) {
    if (Layer_FindElementById(room, KWGetInt32(args, 0), nullptr)) RValue_SetReal(result, 1);
  } else if (argc == 2) {
    CLayerElement* e = Layer_FindElementInLayer(LayerBuiltin_FindLayer(room, &args[0]), KWGetInt32(args, 1));
    if (e && e->type == eLayerElement_Tile) RValue_SetReal(result, 1);
  } else {
    LayerBuiltin_ShowError("layer_tile_exists() - takes one or two parameters");
  }
}

GG_BUILTIN(F_LayerTileCreate) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 8, "layer_tile_create")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* l = LayerBuiltin_FindLayer(room, &args[0]);
  if (!l) {
    Console("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  // Visibility is set to 1 here; scale, blend and alpha keep what a new CLayerTileElement starts
  // with.
  auto* t = new CLayerTileElement();
  t->visible = 1;
  t->x = KWGetFloat(args, 1);
  t->y = KWGetFloat(args, 2);
  t->sprite = KWGetInt32(args, 3);
  t->left = KWGetInt32(args, 4);
  t->top = KWGetInt32(args, 5);
  t->width = KWGetInt32(args, 6);
  t->height = KWGetInt32(args, 7);
  RValue_SetReal(result, Layer_AddElement(room, l, t, PrepareNow()));
}

GG_BUILTIN(F_LayerTileDestroy) {
  RValue_SetReal(result, -1);
  if (LayerBuiltin_CheckCount(argc, 1, "layer_tile_destroy")) LayerBuiltin_DestroyElement(KWGetInt32(args, 0));
}

// The setters answer -1 in every case. A missing element is silent and changes nothing.
#define GG_TILE_ELEMENT_SET(fn, name, statement)                       \
  GG_BUILTIN(fn) {                                               \
    RValue_SetReal(result, -1);                                        \
    if (!QuotedCount(argc, 2, name)) return;                           \
    if (CLayerTileElement* t = TileOf(KWGetInt32(args, 0))) statement; \
  }
// A wrong count answers -1, while a missing element answers init instead: 1 for the scales, -1 for
// the sprite, 0 for the rest.
#define GG_TILE_ELEMENT_GET(fn, name, init, value)                     \
  GG_BUILTIN(fn) {                                               \
    RValue_SetReal(result, -1);                                        \
    if (!QuotedCount(argc, 1, name)) return;                           \
    RValue_SetReal(result, init);                                      \
    if (CLayerTileElement* t = TileOf(KWGetInt32(args, 0))) RValue_SetReal(result, value); \
  }

GG_TILE_ELEMENT_SET(F_LayerTileChange, "layer_tile_change", t->sprite = KWGetInt32(args, 1))
GG_TILE_ELEMENT_SET(F_LayerTileXScale, "layer_tile_xscale", t->xscale = KWGetFloat(args, 1))
GG_TILE_ELEMENT_SET(F_LayerTileYScale, "layer_tile_yscale", t->yscale = KWGetFloat(args, 1))
GG_TILE_ELEMENT_SET(F_LayerTileBlend, "layer_tile_blend", t->blend = uint32_t(TruncToInt64(KWGetReal(args, 1))))
GG_TILE_ELEMENT_SET(F_LayerTileAlpha, "layer_tile_alpha", t->alpha = KWGetFloat(args, 1))
GG_TILE_ELEMENT_SET(F_LayerTileX, "layer_tile_x", t->x = KWGetFloat(args, 1))
GG_TILE_ELEMENT_SET(F_LayerTileY, "layer_tile_y", t->y = KWGetFloat(args, 1))
GG_TILE_ELEMENT_SET(F_LayerTileVisible, "layer_tile_visible", t->visible = KWGetReal(args, 1) != 0 ? 1 : 0)
GG_TILE_ELEMENT_GET(F_LayerTileGetSprite, "layer_tile_get_sprite", -1, t->sprite)
GG_TILE_ELEMENT_GET(F_LayerTileGetXScale, "layer_tile_get_xscale", 1, t->xscale)
GG_TILE_ELEMENT_GET(F_LayerTileGetYScale, "layer_tile_get_yscale", 1, t->yscale)
GG_TILE_ELEMENT_GET(F_LayerTileGetBlend, "layer_tile_get_blend", 0, double(t->blend))
GG_TILE_ELEMENT_GET(F_LayerTileGetAlpha, "layer_tile_get_alpha", 0, t->alpha)
GG_TILE_ELEMENT_GET(F_LayerTileGetX, "layer_tile_get_x", 0, t->x)
GG_TILE_ELEMENT_GET(F_LayerTileGetY, "layer_tile_get_y", 0, t->y)
GG_TILE_ELEMENT_GET(F_LayerTileGetVisible, "layer_tile_get_visible", 0, t->visible ? 1 : 0)

#undef GG_TILE_ELEMENT_SET
#undef GG_TILE_ELEMENT_GET

GG_BUILTIN(F_LayerTileRegion) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 5, "layer_tile_region")) return;
  CLayerTileElement* t = TileOf(KWGetInt32(args, 0));
  // A missing element is silent and leaves -1; the four region fields are written without checks.
  if (!t) return;
  t->left = KWGetInt32(args, 1);
  t->top = KWGetInt32(args, 2);
  t->width = KWGetInt32(args, 3);
  t->height = KWGetInt32(args, 4);
}

GG_BUILTIN(F_LayerTileGetRegion) {
  RValue_SetReal(result, -1);
  if (!LayerBuiltin_CheckCount(argc, 1, "layer_tile_get_region")) return;
  CLayerTileElement* t = TileOf(KWGetInt32(args, 0));
  if (!t) return;
  // The region comes back as a four-element array in the order left, top, width, height.
  const int32_t region[4] = {t->left, t->top, t->width, t->height};
  LayerBuiltin_ReturnArray(result, region, 4);
}

}  // namespace

// The table is static, so its entries live for the whole run. It is handed to the function
// registry under the names scripts call.
void Layer_RegisterTilemapFunctions() {
  static const BuiltinSpec kTiles[] = {
      {"layer_tilemap_get_id", F_LayerTilemapGetId, 1, 1},
      {"layer_tilemap_exists", F_LayerTilemapExists, 2, 1},
      {"layer_tilemap_create", F_LayerTilemapCreate, 6, 1},
      {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1, 1},
      {"tilemap_tileset", F_TilemapTileset, 2, 1},
      {"tilemap_x", F_TilemapX, 2, 1},
      {"tilemap_y", F_TilemapY, 2, 1},
      {"tilemap_set", F_TilemapSet, 4, 1},
      {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4, 1},
      {"tilemap_clear", F_TilemapClear, 2, 1},
      {"tilemap_get_tileset", F_TilemapGetTileset, 1, 1},
      {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1, 1},
      {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1, 1},
      {"tilemap_get_width", F_TilemapGetWidth, 1, 1},
      {"tilemap_get_height", F_TilemapGetHeight, 1, 1},
      {"tilemap_get_x", F_TilemapGetX, 1, 1},
      {"tilemap_get_y", F_TilemapGetY, 1, 1},
      {"tilemap_get", F_TilemapGet, 3, 1},
      {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3, 1},
      {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3, 1},
      {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3, 1},
      {"tilemap_get_frame", F_TilemapGetFrame, 1, 1},
      {"tilemap_set_mask", F_TilemapSetMask, 2, 1},
      {"tilemap_get_mask", F_TilemapGetMask, 1, 1},
      {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1, 1},
      {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0, 1},
      {"draw_tilemap", F_DrawTilemap, 3, 1},
      {"draw_tile", F_DrawTile, 5, 1},
      {"tile_set_empty", F_TileSetEmpty, 1, 1},
      {"tile_set_index", F_TileSetIndex, 2, 1},
      {"tile_set_flip", F_TileSetFlip, 2, 1},
      {"tile_set_mirror", F_TileSetMirror, 2, 1},
      {"tile_set_rotate", F_TileSetRotate, 2, 1},
      {"tile_get_empty", F_TileGetEmpty, 1, 1},
      {"tile_get_index", F_TileGetIndex, 1, 1},
      {"tile_get_flip", F_TileGetFlip, 1, 1},
      {"tile_get_mirror", F_TileGetMirror, 1, 1},
      {"tile_get_rotate", F_TileGetRotate, 1, 1},
      {"layer_tile_exists", F_LayerTileExists, 2, 1},
      {"layer_tile_create", F_LayerTileCreate, 8, 1},
      {"layer_tile_destroy", F_LayerTileDestroy, 1, 1},
      {"layer_tile_change", F_LayerTileChange, 2, 1},
      {"layer_tile_xscale", F_LayerTileXScale, 2, 1},
      {"layer_tile_yscale", F_LayerTileYScale, 2, 1},
      {"layer_tile_blend", F_LayerTileBlend, 2, 1},
      {"layer_tile_alpha", F_LayerTileAlpha, 2, 1},
      {"layer_tile_x", F_LayerTileX, 2, 1},
      {"layer_tile_y", F_LayerTileY, 2, 1},
      {"layer_tile_region", F_LayerTileRegion, 5, 1},
      {"layer_tile_visible", F_LayerTileVisible, 2, 1},
      {"layer_tile_get_sprite", F_LayerTileGetSprite, 1, 1},
      {"layer_tile_get_xscale", F_LayerTileGetXScale, 1, 1},
      {"layer_tile_get_yscale", F_LayerTileGetYScale, 1, 1},
      {"layer_tile_get_blend", F_LayerTileGetBlend, 1, 1},
      {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1, 1},
      {"layer_tile_get_x", F_LayerTileGetX, 1, 1},
      {"layer_tile_get_y", F_LayerTileGetY, 1, 1},
      {"layer_tile_get_region", F_LayerTileGetRegion, 1, 1},
      {"layer_tile_get_visible", F_LayerTileGetVisible, 1, 1},
  };
  Function_RegisterTable(kTiles);
}
