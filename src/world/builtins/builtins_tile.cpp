// The legacy tile built-ins of the "Graphic.." family: single tiles of the
// current room by id, and tile layers (every tile of one depth). They keep no
// state: each call works on the current room's tile array.
#include <cstdint>
#include <vector>

#include "builtins/builtins.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/background.h"
#include "object/function_registry.h"
#include "world/builtins/builtins_world.h"
#include "world/rooms/room.h"

namespace {

// The tile of the current room with the id of argument 0; null, with the
// report, when there is none.
RoomTile* TileArg(RValue* args) {
  // The id becomes an index into the room's tile array. With no current room the index is -1, so
  // that case takes the same error path as an unknown id.
  const int32_t id = KWGetInt32(args, 0);
  const int32_t index = Run_Room ? Run_Room->FindTile(id) : -1;
  if (index < 0) {
    ReportError("Tile does not exist.", false);
    return nullptr;
  }
  return &Run_Room->tiles[size_t(index)];
}

// A getter: the field as a real, 0 for a missing tile.
template <typename Get>
void TileGetter(RValue* result, RValue* args, Get get) {
  // Zero is set first, so a missing room or tile answers 0. TileArg has already reported the error
  // by then.
  RValue_SetReal(result, 0);
  if (const RoomTile* t = TileArg(args)) RValue_SetReal(result, double(get(*t)));
}

// Each use defines a built-in whose lambda reads one field of the tile. The visibility field is
// turned into 1 or 0 rather than passed through.
#define TILE_GETTER(fn, expr) \
  GG_BUILTIN(fn) { TileGetter(result, args, [](const RoomTile& t) { return expr; }); }
TILE_GETTER(F_TileGetX, t.x)
TILE_GETTER(F_TileGetY, t.y)
TILE_GETTER(F_TileGetLeft, t.left)
TILE_GETTER(F_TileGetTop, t.top)
TILE_GETTER(F_TileGetWidth, t.width)
TILE_GETTER(F_TileGetHeight, t.height)
TILE_GETTER(F_TileGetDepth, t.depth)
TILE_GETTER(F_TileGetVisible, t.visible ? 1 : 0)
TILE_GETTER(F_TileGetXScale, t.xscale)
TILE_GETTER(F_TileGetYScale, t.yscale)
TILE_GETTER(F_TileGetBlend, t.blend)
TILE_GETTER(F_TileGetAlpha, t.alpha)
TILE_GETTER(F_TileGetBackground, t.background)
#undef TILE_GETTER

GG_BUILTIN(F_TileAdd) {
  // -1 is the answer on every failure path below. A missing background reports an error; a missing
  // current room returns silently.
  RValue_SetReal(result, -1);
  RoomTile t;
  t.background = KWGetInt32(args, 0);
  t.left = KWGetInt32(args, 1);
  t.top = KWGetInt32(args, 2);
  t.width = KWGetInt32(args, 3);
  t.height = KWGetInt32(args, 4);
  t.x = KWGetFloat(args, 5);
  t.y = KWGetFloat(args, 6);
  t.depth = KWGetFloat(args, 7);
  // The background is checked only after all eight arguments are read. Fields not read here
  // (visibility, scale, blend, alpha) keep whatever a new RoomTile starts with.
  if (!Background_Exists(t.background)) {
    ReportError("Background does not exist.", false);
    return;
  }
  if (!Run_Room) return;
  // AddTile gives back an array index. The answer is read from the stored tile's id, because t
  // itself is given no id here.
  const int32_t index = Run_Room->AddTile(t);
  RValue_SetReal(result, Run_Room->tiles[size_t(index)].id);
}

GG_BUILTIN(F_TileDelete) {
  const int32_t id = KWGetInt32(args, 0);
  // This is the same lookup as TileArg, done inline because DeleteTile needs the index rather than
  // a pointer.
  const int32_t index = Run_Room ? Run_Room->FindTile(id) : -1;
  if (index < 0) {
    ReportError("Tile does not exist.", false);
    return;
  }
  Run_Room->DeleteTile(index);
}

GG_BUILTIN(F_TileExists) {
  const int32_t id = KWGetInt32(args, 0);
  // Unlike the other tile built-ins, a missing tile or room is not an error here; it only answers
  // 0.
  RValue_SetReal(result, Run_Room && Run_Room->FindTile(id) >= 0 ? 1 : 0);
}

GG_BUILTIN(F_TileSetPosition) {
  RoomTile* t = TileArg(args);
  if (!t) return;
  t->x = KWGetFloat(args, 1);
  t->y = KWGetFloat(args, 2);
}
GG_BUILTIN(F_TileSetVisible) {
  // Any true argument is stored as 1, so tile_get_visible gives back exactly 1 or 0.
  if (RoomTile* t = TileArg(args)) t->visible = KWGetBool(args, 1) ? 1 : 0;
}
GG_BUILTIN(F_TileSetBackground) {
  if (RoomTile* t = TileArg(args)) t->background = KWGetInt32(args, 1);
}
GG_BUILTIN(F_TileSetRegion) {
  RoomTile* t = TileArg(args);
  if (!t) return;
  t->left = KWGetInt32(args, 1);
  t->top = KWGetInt32(args, 2);
  t->width = KWGetInt32(args, 3);
  t->height = KWGetInt32(args, 4);
}
GG_BUILTIN(F_TileSetDepth) {
  if (RoomTile* t = TileArg(args)) t->depth = KWGetFloat(args, 1);
}
GG_BUILTIN(F_TileSetScale) {
  RoomTile* t = TileArg(args);
  if (!t) return;
  t->xscale = KWGetFloat(args, 1);
  t->yscale = KWGetFloat(args, 2);
}
GG_BUILTIN(F_TileSetBlend) {
  // The integer is reinterpreted as unsigned, so -1 stores a blend with every bit set.
  if (RoomTile* t = TileArg(args)) t->blend = uint32_t(KWGetInt32(args, 1));
}
GG_BUILTIN(F_TileSetAlpha) {
  if (RoomTile* t = TileArg(args)) t->alpha = KWGetFloat(args, 1);
}

// Counts every entry of the current room's tile array, or answers 0 when there is no current room.
GG_BUILTIN(F_TileGetCount) { RValue_SetReal(result, Run_Room ? double(Run_Room->tiles.size()) : 0); }

GG_BUILTIN(F_TileGetId) {
  // The argument is a position in the tile array, not an id. For example, tile_get_id(0) gives the
  // first stored tile's id, and a position outside 0..count-1 gives -1.
  const int32_t index = KWGetInt32(args, 0);
  const bool inRange = Run_Room && index >= 0 && size_t(index) < Run_Room->tiles.size();
  RValue_SetReal(result, inRange ? Run_Room->tiles[size_t(index)].id : -1);
}

// A one-row array of the ids of the tiles that pass; a single 0 when none
// does. A room without tiles gives no result.
template <typename Pass>
void TileIds(RValue* result, Pass pass) {
  // With no room or no tiles, the result is left as the caller had it. Otherwise ids are gathered
  // in array order. Example: tiles at depths 100 and 200, asked for depth 300, give the
  // one-element array [0].
  if (!Run_Room || Run_Room->tiles.empty()) return;
  std::vector<double> ids;
  for (const RoomTile& t : Run_Room->tiles)
    if (pass(t)) ids.push_back(t.id);
  if (ids.empty()) ids.push_back(0);
  Builtin_SetRealArray(result, ids);
}

GG_BUILTIN(F_TileGetIds) {
  // The room check comes before the argument count, so a room without tiles returns without
  // reporting a wrong count.
  if (!Run_Room || Run_Room->tiles.empty()) return;
  if (argc != 0) {
    ReportError("Incorrect argument count", false);
    return;
  }
  TileIds(result, [](const RoomTile&) { return true; });
}

GG_BUILTIN(F_TileGetIdsAtDepth) {
  const float depth = KWGetFloat(args, 0);
  // Depths are compared as exact floats, so 10.5 matches only tiles stored at exactly 10.5.
  TileIds(result, [depth](const RoomTile& t) { return t.depth == depth; });
}

// The layer built-ins pass the depth straight to the room's methods. With no current room they do
// nothing and report nothing.
GG_BUILTIN(F_TileLayerHide) {
  const float depth = KWGetFloat(args, 0);
  if (Run_Room) Run_Room->HideTileLayer(depth);
}
GG_BUILTIN(F_TileLayerShow) {
  const float depth = KWGetFloat(args, 0);
  if (Run_Room) Run_Room->ShowTileLayer(depth);
}
GG_BUILTIN(F_TileLayerDelete) {
  const float depth = KWGetFloat(args, 0);
  if (Run_Room) Run_Room->DeleteTileLayer(depth);
}
GG_BUILTIN(F_TileLayerShift) {
  const float depth = KWGetFloat(args, 0), dx = KWGetFloat(args, 1), dy = KWGetFloat(args, 2);
  if (Run_Room) Run_Room->ShiftTileLayer(depth, dx, dy);
}
GG_BUILTIN(F_TileLayerDeleteAt) {
  const float depth = KWGetFloat(args, 0), x = KWGetFloat(args, 1), y = KWGetFloat(args, 2);
  if (Run_Room) Run_Room->DeleteTilesAt(depth, x, y);
}
GG_BUILTIN(F_TileLayerDepth) {
  const float depth = KWGetFloat(args, 0), newDepth = KWGetFloat(args, 1);
  if (Run_Room) Run_Room->SetTileLayerDepth(depth, newDepth);
}
GG_BUILTIN(F_TileLayerFind) {
  // -1 stays the answer when there is no room or no tile of that depth covers the point.
  RValue_SetReal(result, -1);
  const float depth = KWGetFloat(args, 0), x = KWGetFloat(args, 1), y = KWGetFloat(args, 2);
  const int32_t index = Run_Room ? Run_Room->FindTileAt(depth, x, y) : -1;
  if (index >= 0) RValue_SetReal(result, Run_Room->tiles[size_t(index)].id);
}

}  // namespace

// The table is static, so its entries live for the whole run. It is handed to the function
// registry under the names scripts call.
void Graphic_RegisterTileFunctions() {
  static const BuiltinSpec kTile[] = {
      {"tile_add", F_TileAdd, 8, 1},
      {"tile_delete", F_TileDelete, 1, 1},
      {"tile_exists", F_TileExists, 1, 1},
      {"tile_get_x", F_TileGetX, 1, 1},
      {"tile_get_y", F_TileGetY, 1, 1},
      {"tile_get_left", F_TileGetLeft, 1, 1},
      {"tile_get_top", F_TileGetTop, 1, 1},
      {"tile_get_width", F_TileGetWidth, 1, 1},
      {"tile_get_height", F_TileGetHeight, 1, 1},
      {"tile_get_depth", F_TileGetDepth, 1, 1},
      {"tile_get_visible", F_TileGetVisible, 1, 1},
      {"tile_get_xscale", F_TileGetXScale, 1, 1},
      {"tile_get_yscale", F_TileGetYScale, 1, 1},
      {"tile_get_blend", F_TileGetBlend, 1, 1},
      {"tile_get_alpha", F_TileGetAlpha, 1, 1},
      {"tile_get_background", F_TileGetBackground, 1, 1},
      {"tile_set_position", F_TileSetPosition, 3, 1},
      {"tile_set_visible", F_TileSetVisible, 2, 1},
      {"tile_set_background", F_TileSetBackground, 2, 1},
      {"tile_set_region", F_TileSetRegion, 5, 1},
      {"tile_set_depth", F_TileSetDepth, 2, 1},
      {"tile_set_scale", F_TileSetScale, 3, 1},
      {"tile_set_blend", F_TileSetBlend, 2, 1},
      {"tile_set_alpha", F_TileSetAlpha, 2, 1},
      {"tile_get_count", F_TileGetCount, 0, 1},
      {"tile_get_id", F_TileGetId, 1, 1},
      {"tile_get_ids", F_TileGetIds, 0, 1},
      {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1, 1},
      {"tile_layer_hide", F_TileLayerHide, 1, 1},
      {"tile_layer_show", F_TileLayerShow, 1, 1},
      {"tile_layer_delete", F_TileLayerDelete, 1, 1},
      {"tile_layer_shift", F_TileLayerShift, 3, 1},
      {"tile_layer_delete_at", F_TileLayerDeleteAt, 3, 1},
      {"tile_layer_depth", F_TileLayerDepth, 2, 1},
      {"tile_layer_find", F_TileLayerFind, 3, 1},
  };
  Function_RegisterTable(kTile);
}
