// The tiles of a legacy run-time room, the scrolling of its backgrounds and
// the per-step scrolling and animation of its layers.
#include <cmath>

#include "object/instance.h"
#include "object/object_modes.h"
#include "object/world_iface.h"
#include "world/rooms/layers.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"
#include "world/world.h"

namespace {

// Smaller and larger ends of the tile's rectangle; negative scales flip it.
bool TileContains(const RoomTile& t, float px, float py) {
  float x1 = t.x, x2 = t.x + float(t.width) * t.xscale;
  float y1 = t.y, y2 = t.y + float(t.height) * t.yscale;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // Half-open: a tile at x 0, width 16 and scale 1 contains x 15.9 but not x 16.
  return x1 <= px && px < x2 && y1 <= py && py < y2;
}

void ReleaseIfEmpty(std::vector<RoomTile>* tiles) {
  // Swapping with an empty temporary frees the vector's storage, which erase alone keeps.
  if (tiles->empty()) std::vector<RoomTile>().swap(*tiles);
}

// Speed type 1 adds imageSpeed each step; any other type treats it as per second and divides by
// the game speed, so 15 at 30 fps adds 0.5 per step, and a speed of 0 leaves the index alone.
void AnimateImage(float* imageIndex, float imageSpeed, int32_t speedType, int32_t sprite, double fps) {
  if (speedType == 1) {
    *imageIndex += imageSpeed;
  } else if (fps != 0) {
    *imageIndex += float(imageSpeed / fps);
  }
  SpriteInfo info{};
  // A skeleton sprite reports one frame; a missing sprite has none.
  const float n = g_InstanceWorld->Sprite(sprite, &info) ? float(info.frameCount) : 0.0f;
  // Wraps by one frame count only: index 12.5 with 5 frames becomes 7.5, and with no frames the
  // index is unchanged.
  if (*imageIndex >= n) {
    *imageIndex -= n;
  } else if (*imageIndex < 0) {
    *imageIndex += n;
  }
}

}  // namespace

int32_t CRoom::FindTile(int32_t id) {
  // The cached index is bounds-checked because tiles may have shrunk since it was stored; the
  // result is a position in tiles, not an id.
  if (tileCache >= 0 && size_t(tileCache) < tiles.size() && tiles[size_t(tileCache)].id == id) return tileCache;
  for (size_t n = 0; n < tiles.size(); ++n) {
    if (tiles[n].id == id) {
      tileCache = int32_t(n);
      return tileCache;
    }
  }
  return -1;
}

int32_t CRoom::AddTile(const RoomTile& tile) {
  // Capacity grows ten slots at a time; the stored tile always gets a fresh id whatever id it came
  // with, and the cache points at it.
  if (tiles.size() == tiles.capacity()) tiles.reserve(tiles.size() + 10);
  tiles.push_back(tile);
  tiles.back().id = Room_NextTileId();
  tileCount = int32_t(tiles.size());
  tileCache = tileCount - 1;
  return tileCache;
}

// Out-of-range indices are ignored; tileCache is not reset because FindTile checks the cached
// tile's id before trusting it.
void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || size_t(index) >= tiles.size()) return;
  tiles.erase(tiles.begin() + index);
  tileCount = int32_t(tiles.size());
  ReleaseIfEmpty(&tiles);
}

void CRoom::DeleteTileLayer(float depth) {
  // Depths are compared with exact float equality, as in every layer operation below.
  std::erase_if(tiles, [depth](const RoomTile& t) { return t.depth == depth; });
  tileCount = int32_t(tiles.size());
  ReleaseIfEmpty(&tiles);
}

void CRoom::DeleteTilesAt(float depth, float x, float y) {
  std::erase_if(tiles, [=](const RoomTile& t) { return t.depth == depth && TileContains(t, x, y); });
  tileCount = int32_t(tiles.size());
  ReleaseIfEmpty(&tiles);
}

void CRoom::HideTileLayer(float depth) {
  for (RoomTile& t : tiles) {
    if (t.depth == depth) t.visible = 0;
  }
}

void CRoom::ShowTileLayer(float depth) {
  for (RoomTile& t : tiles) {
    if (t.depth == depth) t.visible = 1;
  }
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  for (RoomTile& t : tiles) {
    if (t.depth != depth) continue;
    t.x += dx;
    t.y += dy;
  }
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
  for (RoomTile& t : tiles) {
    if (t.depth == depth) t.depth = newDepth;
  }
}

// Among the tiles at this depth that contain the point, picks the one whose centre is nearest,
// keeping the earlier tile on a tie; the centre uses the signed scales, so flipped tiles measure
// from their true middle.
int32_t CRoom::FindTileAt(float depth, float x, float y) {
  int32_t best = -1;
  float bestDistance = 0;
  for (size_t n = 0; n < tiles.size(); ++n) {
    const RoomTile& t = tiles[n];
    if (t.depth != depth || !TileContains(t, x, y)) continue;
    const float cx = t.x + float(t.width) * t.xscale * 0.5f;
    const float cy = t.y + float(t.height) * t.yscale * 0.5f;
    const float d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
    if (best < 0 || d < bestDistance) {
      best = int32_t(n);
      bestDistance = d;
    }
  }
  return best;
}

void CRoom::SortTiles() {
  bool ordered = true;
  // Ordered means depths never increase, deepest first; the check stops at the first inversion.
  for (size_t n = 1; n < tiles.size() && ordered; ++n) ordered = !(tiles[n].depth > tiles[n - 1].depth);
  if (ordered) return;
  // Stable: a tile moves back only past shallower tiles.
  for (size_t n = 1; n < tiles.size(); ++n) {
    RoomTile moving = tiles[n];
    size_t k = n;
    // Insertion sort with a strict comparison, so tiles of equal depth keep their relative order.
    for (; k > 0 && moving.depth > tiles[k - 1].depth; --k) tiles[k] = tiles[k - 1];
    tiles[k] = moving;
  }
  // Tiles have moved, so the cached index could now name a different tile.
  tileCache = -1;
}

// Speeds are added each step with no wrapping of the offsets.
void CRoom::ScrollBackgrounds() {
  for (RoomBackgroundVars& b : backgrounds) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

void CRoom::UpdateLayers() {
  // Only new-format rooms with at least one layer scroll and animate here.
  if (!g_ObjectModes.newFormat || !layers->first) return;
  for (CLayer* l = layers->first; l; l = l->next) {
    const double fps = g_GameTimer.GetSpeed();
    l->x += l->hspeed;
    l->y += l->vspeed;
    for (CLayerElement* e = l->first; e; e = e->next) {
      if (e->type == eLayerElement_Background) {
        LayerBackground* b = static_cast<CLayerBackgroundElement*>(e)->background;
        if (b) AnimateImage(&b->imageIndex, b->imageSpeed, b->speedType, b->sprite, fps);
      } else if (e->type == eLayerElement_Sprite) {
        auto* s = static_cast<CLayerSpriteElement*>(e);
        AnimateImage(&s->imageIndex, s->imageSpeed, s->speedType, s->sprite, fps);
      } else if (e->type == eLayerElement_Tilemap) {
        auto* t = static_cast<CLayerTilemapElement*>(e);
        TilesetInfo info;
        if (!g_LayerTilesetInfo || !g_LayerTilesetInfo(t->tileset, &info)) continue;
        // Advances by (1000000 / frameTime) / fps each step: frameTime 100000 at 30 fps adds
        // 10/30, about 0.33, frame.
        if (info.frameTime > 0 && fps != 0) t->frame += float((1000000.0 / double(info.frameTime)) / fps);
        // fmod keeps a non-negative frame inside [0, frameCount).
        if (info.frameCount > 0) t->frame = std::fmod(t->frame, float(info.frameCount));
      } else if (e->type == eLayerElement_Instance) {
        // A deactivated instance's element ends the layer's pass: they are
        // gathered at the tail, so nothing after it animates.
        CInstance* i = InstanceById(static_cast<CLayerInstanceElement*>(e)->instanceId);
        if (i && i->deactivated) break;
      }
    }
  }
}

// Both hooks do nothing while no run-time room exists.
void RoomScenery_Install() {
  g_WorldHooks.scrollBackgrounds = [] {
    if (Run_Room) Run_Room->ScrollBackgrounds();
  };
  g_WorldHooks.updateLayers = [] {
    if (Run_Room) Run_Room->UpdateLayers();
  };
}
