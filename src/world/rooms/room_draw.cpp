#include "world/rooms/room_draw.h"
#include "world/rooms/room_draw_internal.h"

#include "builtins/particles.h"
#include "core/error.h"
#include "core/numeric.h"
#include "gfx/background.h"
#include "gfx/camera.h"
#include "gfx/batcher.h"
#include "gfx/debug_overlay.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/object_modes.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/layers.h"
#include "world/rooms/object_def.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"
#include "world/rooms/room.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

int32_t g_ViewCurrent = 0;
int32_t g_CursorImageIndex = 0;

// ---- drawing state, the draw list and the cull rectangle ----

namespace {

CInstance* s_CurrentInstance = nullptr;

// The drawing order of the active list, kept from frame to frame: it is
// made again only when the list changed (an instance made, destroyed,
// (de)activated or moved to its new depth) or the room did, or while a
// depth change waits for the list to catch up (equal depths are grouped by
// the depth an instance has now, not by the place it holds in the list).
// Held by a shared pointer: an event may draw the room again (action_sleep)
// while an outer loop still walks the old order, which then stays alive.
struct DrawOrder {
  std::shared_ptr<std::vector<CInstance*>> list = std::make_shared<std::vector<CInstance*>>();
  uint32_t listChanges = 0;
  const CRoom* room = nullptr;
  bool valid = false;
};
DrawOrder s_DrawOrder;

// The drawing's own copy and the one view_current reads.
void SetViewCurrent(int32_t v) {
  g_ViewCurrent = v;
  g_RunnerVars.viewCurrent = v;
}

void ClearToWindowColour() { GR_Draw_Clear(0xFF000000u | g_Options.windowColour); }

bool Drawable(const CInstance* i) { return !i->marked && !i->deactivated && i->visible; }

// The active list runs by ascending depth; drawing runs from the largest
// depth, instances of one depth in the order they joined.
void MakeDrawingList(std::vector<CInstance*>* list) {
  list->clear();
  if (!Run_Room) return;
  for (CInstance* i = Run_Room->active.head; i; i = i->next) list->push_back(i);
  std::reverse(list->begin(), list->end());
  for (size_t a = 0; a < list->size();) {
    size_t b = a + 1;
    while (b < list->size() && (*list)[b]->depth == (*list)[a]->depth) ++b;
    std::reverse(list->begin() + std::ptrdiff_t(a), list->begin() + std::ptrdiff_t(b));
    a = b;
  }
}

using DrawingOrder = std::shared_ptr<const std::vector<CInstance*>>;

DrawingOrder DrawingList() {
  DrawOrder& o = s_DrawOrder;
  const bool current = o.valid && o.listChanges == g_InstanceListChanges && o.room == Run_Room &&
                       g_DepthChangedList.count == 0;
  if (current) return o.list;
  // A walk in progress keeps its order; the new one gets its own vector.
  if (o.list.use_count() > 1) o.list = std::make_shared<std::vector<CInstance*>>();
  MakeDrawingList(o.list.get());
  o.listChanges = g_InstanceListChanges;
  o.room = Run_Room;
  o.valid = g_DepthChangedList.count == 0;
  return o.list;
}

bool HasEvent(CInstance* i, int32_t type, int32_t subtype) { return i->object && i->object->HasEvent(type, subtype); }

bool AnyObjectHasEvent(int32_t type, int32_t subtype) {
  const int32_t count = Object_Count();
  for (int32_t o = 0; o < count; ++o) {
    CObjectDef* d = Object_ByIndex(o);
    if (d && d->HasEvent(type, subtype)) return true;
  }
  return false;
}

// The objects that have one draw event, themselves or through a parent:
// each instance then costs a look in this table instead of a walk up its
// object's parents. A table is kept for each draw event while the object
// definitions stay the same, since a frame asks for it several times.
struct EventHolders {
  std::vector<uint8_t> has;
  bool any = false;

  bool Of(const CInstance* i) const {
    return i->object && i->object->index >= 0 && size_t(i->object->index) < has.size() && has[size_t(i->object->index)];
  }
};

// Held by a pass as it stands when the pass begins: an event that changes
// the definitions makes a new table for the passes after it.
std::shared_ptr<const EventHolders> HoldersOf(int32_t type, int32_t subtype) {
  struct Kept {
    uint64_t stamp = 0;
    std::shared_ptr<const EventHolders> holders;
  };
  static std::map<std::pair<int32_t, int32_t>, Kept> s_kept;
  Kept& k = s_kept[{type, subtype}];
  if (!k.holders || k.stamp != Object_DefinitionsStamp()) {
    auto made = std::make_shared<EventHolders>();
    made->has.assign(size_t(std::max(0, Object_Count())), 0);
    for (size_t o = 0; o < made->has.size(); ++o) {
      CObjectDef* d = Object_ByIndex(int32_t(o));
      made->has[o] = d && d->HasEvent(type, subtype);
      made->any = made->any || made->has[o];
    }
    k.stamp = Object_DefinitionsStamp();
    k.holders = std::move(made);
  }
  return k.holders;
}

void SetCullRect(const int32_t rect[4]) {
  g_ViewCullLeft = rect[0];
  g_ViewCullTop = rect[1];
  g_ViewCullRight = rect[2];
  g_ViewCullBottom = rect[3];
  GR_MarkWorldChanged();
}

void TakeCullRect(int32_t rect[4]) {
  rect[0] = g_ViewCullLeft;
  rect[1] = g_ViewCullTop;
  rect[2] = g_ViewCullRight;
  rect[3] = g_ViewCullBottom;
}

// The layer drawers, below.
void DrawOneTile(CBackground* set, uint32_t data, int32_t frame, float x, float y);
bool UsableTileset(const CBackground* set);
void DrawTilemap(const int32_t rect[4], CLayerTilemapElement* map, float x, float y);

bool HasLayers(const CRoom* room) { return room && room->layers && room->layers->count > 0; }

// Layers are kept by ascending depth; drawing starts with the deepest.
template <typename Fn>
void ForEachVisibleLayer(CRoom* room, Fn fn) {
  for (CLayer* l = room->layers->last; l; l = l->prev)
    if (l->visible) fn(l);
}

float LimitDepth(float d) { return d < 11000.0f ? d : 11000.0f; }

bool AnyLayerHasScriptOrShader(CRoom* room) {
  for (CLayer* l = room->layers->first; l; l = l->next)
    if (l->visible && (l->beginScript != -1 || l->endScript != -1 || l->shader != -1)) return true;
  return false;
}

// The layer's shader (when it has one) and begin script before its part of
// a phase; its end script and the shader's reset after it.
void LayerBegin(CLayer* layer, int32_t type, int32_t subtype) {
  if (layer->shader != -1) {
    GraphicsFlush();
    Shader_SetPending(Shader_Get(layer->shader));
    if (Shader_Changed()) Shader_Set();
  }
  Layer_RunScript(layer->id, layer->beginScript, type, subtype);
}

void LayerEnd(CLayer* layer, int32_t type, int32_t subtype) {
  Layer_RunScript(layer->id, layer->endScript, type, subtype);
  if (layer->shader != -1) {
    GraphicsFlush();
    Shader_SetPending(nullptr);
    if (Shader_Changed()) Shader_Set();
  }
}

// ---- what one view shows: instances, tiles, backgrounds; the cursor; the views ----

void DrawInstance(CInstance* i) {
  if (HasEvent(i, 8, 0)) {
    s_CurrentInstance = i;
    Instance_PerformEvent(i, i, 8, 0);
    s_CurrentInstance = nullptr;
    return;
  }
  CSprite* sprite = Sprite_Data(i->sprite_index);
  if (!sprite) return;
  // The engine's own drawing (here and of tiles and backgrounds) is skipped
  // on a device whose draws leave no trace, but not a skeleton's: drawing one
  // poses it, which moves its animation on and raises the instance's
  // animation events. Its vertices are skipped where they are made.
  if (GR_DrawsNothing() && sprite->kind != kSpriteSkeleton) return;
  s_CurrentInstance = i;
  g_SpriteDrawInstance = i;
  if (i->image_xscale == 1.0f && i->image_yscale == 1.0f && i->image_angle == 0.0f && i->image_blend == 0xFFFFFF &&
      i->image_alpha == 1.0f)
    sprite->Draw(TruncToInt32(std::floor(i->image_index)), i->x, i->y);
  else
    sprite->DrawExt(TruncToInt32(i->image_index), i->x, i->y, i->image_xscale, i->image_yscale, i->image_angle,
                    i->image_blend, i->image_alpha);
  g_SpriteDrawInstance = nullptr;
  s_CurrentInstance = nullptr;
}

void DrawTile(const RoomTile& t, const int32_t rect[4]) {
  CBackground* b = Background_Data(t.background);
  if (!b) return;
  const float x2 = t.x + float(t.width) * t.xscale, y2 = t.y + float(t.height) * t.yscale;
  const float left = std::min(t.x, x2), right = std::max(t.x, x2);
  const float top = std::min(t.y, y2), bottom = std::max(t.y, y2);
  if (float(rect[2]) >= left && float(rect[3]) >= top && right >= float(rect[0]) && bottom >= float(rect[1]))
    b->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale, t.blend,
                t.alpha);
}

void DrawBackgrounds(const int32_t rect[4], bool foreground) {
  if (GR_DrawsNothing()) return;
  for (const RoomBackgroundVars& bg : Run_Room->backgrounds) {
    if (!bg.visible || (bg.foreground != 0) != foreground) continue;
    CBackground* b = Background_Data(bg.index);
    if (!b) continue;
    b->DrawTiled(bg.x, bg.y, bg.xscale, bg.yscale, bg.htiled, bg.vtiled, float(rect[0]), float(rect[1]),
                 float(rect[2] - rect[0]), float(rect[3] - rect[1]), bg.blend, bg.alpha);
  }
}

void DrawCursor() {
  CSprite* sprite = Sprite_Data(g_RunnerVars.cursorSprite);
  if (!sprite) return;
  float view[16];
  Matrix_Identity(view);
  view[12] = -float(WindowWidth()) * 0.5f;
  view[13] = -float(WindowHeight()) * 0.5f;
  view[14] = 16000.0f;
  Matrix_Set(kMatrixView, view);
  const bool culling = g_2DCulling;
  g_2DCulling = true;
  sprite->DrawExt(g_CursorImageIndex, float(IO_GetRawMouseX(0)), float(IO_GetRawMouseY(0)), 1, 1, 0, 0xFFFFFF, 1);
  g_2DCulling = culling;
}

void DrawViews() {
  int32_t rect[4];
  if (Run_Room && Run_Room->viewsEnabled) {
    if (Run_Room->clearViewBackground) ClearToWindowColour();
    for (int32_t v = 0; v < int32_t(std::size(Run_Room->views)); ++v) {
      SetViewCurrent(v);
      RoomViewVars& view = Run_Room->views[v];
      if (!view.visible) continue;
      const float sx = g_ViewPortScaleX, sy = g_ViewPortScaleY;
      NativeTexture* viewSurface = nullptr;
      SurfaceRecord* s = view.surfaceId != -1 ? GR_Surface_Find(view.surfaceId) : nullptr;
      if (s && GR_Surface_SetTarget(0, view.surfaceId)) {
        viewSurface = Texture_Get(s->textureId);
        GR_SetViewport(0, 0, s->width, s->height);
      } else {
        // An empty union of ports gives infinite scales: the truncation
        // helper keeps that defined.
        GR_SetViewport(TruncToInt32(float(view.xport) * sx), TruncToInt32(float(view.yport) * sy),
                       TruncToInt32(float(view.wport) * sx), TruncToInt32(float(view.hport) * sy));
      }
      if (g_ObjectModes.newFormat) {
        // The view's camera, when it names one; otherwise whichever camera
        // is active goes on (none: the projection stays as it was).
        g_CM.SetActiveCamera(view.camera);
        if (CCamera* c = g_CM.GetActiveCamera()) {
          c->RunBeginScript();
          c->Apply();
        }
      } else {
        SetupViewProjection(view.xview, view.yview, view.wview, view.hview, view.angle);
      }
      TakeCullRect(rect);
      DrawTheRoom(rect);
      if (viewSurface) GR_Surface_ResetTarget();
      g_ViewPortScaleX = sx;
      g_ViewPortScaleY = sy;
      if (g_ObjectModes.newFormat) {
        if (CCamera* c = g_CM.GetActiveCamera()) c->RunEndScript();
        g_CM.SetActiveCamera(-1);
      }
    }
    GraphicsFlush();
    return;
  }
  SetViewCurrent(0);
  GraphicsFlush();
  GR_SetViewport(0, 0, g_AppSurfaceWidth, g_AppSurfaceHeight);
  const float roomW = Run_Room ? float(Run_Room->width) : float(g_AppSurfaceWidth);
  const float roomH = Run_Room ? float(Run_Room->height) : float(g_AppSurfaceHeight);
  if (g_ObjectModes.newFormat) GR_SetupCameraViewProjection(0, 0, roomW, roomH, 0);
  else SetupViewProjection(0, 0, roomW, roomH, 0);
  TakeCullRect(rect);
  DrawTheRoom(rect);
}

}  // namespace

// ---- installation and the draw events ----

void RoomDraw_Install() {
  Cameras_Install();
  // A new pass starts from the defaults; the first frame sizes the
  // application surface from the window.
  AppSurface_Reset();
  Views_Reset();
  SetViewCurrent(0);
  g_CursorImageIndex = 0;
  g_WorldHooks.drawRoom = DrawRoom;
  // draw_tilemap and draw_tile, at the calling instance's depth.
  g_LayerDrawTilemap = [](CLayerTilemapElement* map, float x, float y, CInstance* self) {
    int32_t rect[4];
    TakeCullRect(rect);
    if (self) SetDrawDepth(self->depth);
    DrawTilemap(rect, map, x, y);
  };
  g_LayerDrawTile = [](int32_t tileset, uint32_t value, int32_t frame, float x, float y, CInstance* self) {
    CBackground* set = Background_Data(tileset);
    if (!UsableTileset(set)) return;
    if (self) SetDrawDepth(self->depth);
    DrawOneTile(set, value & g_TilemapGlobalMask, frame, x, y);
  };
  g_pGUISetProjection = GR_GUI_SetProjection;
}

bool Room_PerformDrawEventClearing(const int32_t rect[4], int32_t type, int32_t subtype, bool clearFirst) {
  SetCullRect(rect);
  bool performed = false;
  // Most games have no object with a given draw event (GUI, draw begin and
  // end, the frame's first and last): then no instance needs visiting.
  const std::shared_ptr<const EventHolders> kept = HoldersOf(type, subtype);
  const EventHolders& holders = *kept;
  const bool anyEvent = holders.any;
  if (HasLayers(Run_Room)) {
    // Layer scripts and shaders wrap every phase, events or not.
    if (!anyEvent && !AnyLayerHasScriptOrShader(Run_Room)) return performed;
    std::vector<CLayer*> layers;
    ForEachVisibleLayer(Run_Room, [&layers](CLayer* layer) { layers.push_back(layer); });
    std::vector<CInstance*> list;
    for (CLayer* layer : layers) {
      LayerBegin(layer, type, subtype);
      list.clear();
      if (anyEvent) {
        for (CLayerElement* e = layer->first; e; e = e->next) {
          if (e->type != eLayerElement_Instance) continue;
          CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
          if (!i) continue;
          // The layer keeps the elements of deactivated instances at its end.
          if (i->deactivated) break;
          list.push_back(i);
        }
      }
      for (CInstance* i : list) {
        if (i->marked || !i->visible || !holders.Of(i)) continue;
        if (clearFirst && !performed) ClearToWindowColour();
        performed = true;
        Instance_PerformEvent(i, i, type, subtype);
      }
      LayerEnd(layer, type, subtype);
    }
    return performed;
  }
  if (!anyEvent) return performed;
  // Held for the walk: an event may draw the room again (action_sleep), which
  // may make the order anew.
  const DrawingOrder order = DrawingList();
  for (CInstance* i : *order) {
    if (!Drawable(i) || !holders.Of(i)) continue;
    if (clearFirst && !performed) ClearToWindowColour();
    performed = true;
    Instance_PerformEvent(i, i, type, subtype);
  }
  return performed;
}

void Room_PerformDrawEvent(const int32_t rect[4], int32_t type, int32_t subtype) {
  Room_PerformDrawEventClearing(rect, type, subtype, false);
}

// ---- layers: backgrounds, tiles, tile maps and the other elements ----

namespace {

// A layer background without a sprite fills the whole target with its colour.
void FillTarget(uint32_t blend, float alpha) {
  float world[16], view[16], proj[16], identity[16];
  Matrix_Get(kMatrixWorld, world);
  Matrix_Get(kMatrixView, view);
  Matrix_Get(kMatrixProjection, proj);
  Matrix_Identity(identity);
  Matrix_Set(kMatrixWorld, identity);
  Matrix_Set(kMatrixView, identity);
  Matrix_Set(kMatrixProjection, identity);
  g_RenderStates.PushState();
  GR_SetCulling(false);
  const uint32_t colour = Colour_ToDeviceARGB(blend & 0xFFFFFF, alpha);
  VertexPC* v = static_cast<VertexPC*>(Graphics_AllocVerts(kPrimTriangleStrip, nullptr, 16, 4));
  if (v) {
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int k = 0; k < 4; ++k) v[k] = VertexPC{corners[k][0], corners[k][1], 1.0f, colour};
  }
  GraphicsFlush();
  Matrix_Set(kMatrixWorld, world);
  Matrix_Set(kMatrixView, view);
  Matrix_Set(kMatrixProjection, proj);
  g_RenderStates.PopState();
}

void DrawLayerBackground(const int32_t rect[4], CLayer* layer, CLayerBackgroundElement* e) {
  const LayerBackground* b = e->background;
  if (!b || !b->visible) return;
  CSprite* sprite = Sprite_Data(b->sprite);
  if (!sprite) {
    FillTarget(b->blend, b->alpha);
    return;
  }
  float xs = b->xscale, ys = b->yscale;
  if (b->stretch && Run_Room && sprite->width > 0 && sprite->height > 0) {
    xs = float(Run_Room->width) / float(sprite->width);
    ys = float(Run_Room->height) / float(sprite->height);
  }
  const int32_t ox = sprite->xOrigin, oy = sprite->yOrigin;
  sprite->xOrigin = sprite->yOrigin = 0;
  sprite->DrawTiled(TruncToInt32(b->imageIndex), layer->x, layer->y, xs, ys, b->htiled, b->vtiled, float(rect[0]),
                    float(rect[1]), float(rect[2] - rect[0]), float(rect[3] - rect[1]), b->blend & 0xFFFFFF,
                    b->alpha);
  sprite->xOrigin = ox;
  sprite->yOrigin = oy;
}

bool BoxMeets(const int32_t rect[4], float x, float y, float w, float h) {
  const float x2 = x + w, y2 = y + h;
  const float left = std::min(x, x2), right = std::max(x, x2), top = std::min(y, y2), bottom = std::max(y, y2);
  return float(rect[2]) >= left && float(rect[3]) >= top && right >= float(rect[0]) && bottom >= float(rect[1]);
}

void DrawLegacyTiles(const int32_t rect[4], CLayer* layer, CLayerTileListElement* e) {
  const int32_t count = std::min(e->sourceCount, e->blockCount * 32);
  for (int32_t n = 0; n < count && e->blocks; ++n) {
    const RoomTile& t = e->blocks[n];
    CSprite* sprite = Sprite_Data(t.background);
    if (!t.visible || !sprite ||
        !BoxMeets(rect, t.x, t.y, float(t.width) * t.xscale, float(t.height) * t.yscale))
      continue;
    sprite->DrawPart(0, float(t.left), float(t.top), float(t.width), float(t.height), layer->x + t.x, layer->y + t.y,
                     t.xscale, t.yscale, t.blend & 0xFFFFFF, t.alpha);
  }
}

// One tile of a tile set with its top-left at (x, y): the data word's tile
// index (0 is empty), turned and mirrored by its bits about the cell's centre.
void DrawOneTile(CBackground* set, uint32_t data, int32_t frame, float x, float y) {
  const int32_t tw = set->tileWidth, th = set->tileHeight;
  int32_t tile = int32_t(data & 0x7FFFF);
  if (tile == 0 || tile >= set->tileCount) return;
  if (set->frameTable) {
    const int32_t frames = set->framesPerTile > 0 ? set->framesPerTile : 1;
    const int32_t f = ((frame % frames) + frames) % frames;
    tile = int32_t(set->frameTable[size_t(tile) * size_t(frames) + size_t(f)]);
    if (tile == 0) return;
  }
  const int32_t left = (tile % set->columns) * (tw + 2 * set->borderX) + set->borderX;
  const int32_t top = (tile / set->columns) * (th + 2 * set->borderY) + set->borderY;
  const float cx = x + float(tw) * 0.5f, cy = y + float(th) * 0.5f;
  const float xs = (data & (1u << 28)) ? -1.0f : 1.0f, ys = (data & (1u << 29)) ? -1.0f : 1.0f;
  const float angle = (data & (1u << 30)) ? -90.0f : 0.0f;
  const float c = std::cos(angle * 0.01745329238474369f), sn = std::sin(angle * 0.01745329238474369f);
  const float hx = -float(tw) * 0.5f * xs, hy = -float(th) * 0.5f * ys;
  set->DrawGeneral(float(left), float(top), float(tw), float(th), cx + hx * c + hy * sn, cy - hx * sn + hy * c, xs, ys,
                   angle, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1.0f);
}

bool UsableTileset(const CBackground* set) {
  return set && set->tileWidth > 0 && set->tileHeight > 0 && set->columns > 0;
}

// Tile maps draw only the cells the rectangle can show.
void DrawTilemap(const int32_t rect[4], CLayerTilemapElement* map, float x, float y) {
  CBackground* set = Background_Data(map->tileset);
  if (!UsableTileset(set) || !map->cells) return;
  const int32_t tw = set->tileWidth, th = set->tileHeight;
  const int32_t firstCol = std::max(0, TruncToInt32(float(rect[0]) - x) / tw);
  const int32_t endCol = std::min(map->width, TruncToInt32(float(rect[2]) - x + float(tw)) / tw);
  const int32_t firstRow = std::max(0, TruncToInt32(float(rect[1]) - y) / th);
  const int32_t endRow = std::min(map->height, TruncToInt32(float(rect[3]) - y + float(th)) / th);
  const int32_t frame = TruncToInt32(map->frame);
  for (int32_t row = firstRow; row < endRow; ++row)
    for (int32_t col = firstCol; col < endCol; ++col)
      DrawOneTile(set, map->cells[size_t(row) * size_t(map->width) + size_t(col)] & map->mask & g_TilemapGlobalMask,
                  frame, x + float(col * tw), y + float(row * th));
}

void DrawLayerElement(const int32_t rect[4], CLayer* layer, CLayerElement* e, bool* stop) {
  switch (e->type) {
    case eLayerElement_Background:
      DrawLayerBackground(rect, layer, static_cast<CLayerBackgroundElement*>(e));
      break;
    case eLayerElement_Instance: {
      CInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
      if (!i) break;
      if (i->deactivated) {
        *stop = true;
        break;
      }
      if (Drawable(i)) DrawInstance(i);
      break;
    }
    case eLayerElement_OldTilemap:
      DrawLegacyTiles(rect, layer, static_cast<CLayerTileListElement*>(e));
      break;
    case eLayerElement_Sprite: {
      CLayerSpriteElement* s = static_cast<CLayerSpriteElement*>(e);
      if (CSprite* sprite = Sprite_Data(s->sprite))
        sprite->DrawExt(TruncToInt32(s->imageIndex), layer->x + s->x, layer->y + s->y, s->xscale, s->yscale, s->angle,
                        s->blend & 0xFFFFFF, s->alpha);
      break;
    }
    case eLayerElement_Tilemap: {
      CLayerTilemapElement* m = static_cast<CLayerTilemapElement*>(e);
      DrawTilemap(rect, m, layer->x + m->x, layer->y + m->y);
      break;
    }
    case eLayerElement_Tile: {
      CLayerTileElement* t = static_cast<CLayerTileElement*>(e);
      CSprite* sprite = Sprite_Data(t->sprite);
      if (t->visible && sprite && BoxMeets(rect, t->x, t->y, float(t->width) * t->xscale, float(t->height) * t->yscale))
        sprite->DrawPart(0, float(t->left), float(t->top), float(t->width), float(t->height), layer->x + t->x,
                         layer->y + t->y, t->xscale, t->yscale, t->blend & 0xFFFFFF, t->alpha);
      break;
    }
    case eLayerElement_ParticleSystem:
      ParticleSystem_DrawAuto(static_cast<CLayerParticleElement*>(e)->system);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- the room by depth ----

void Room_DrawLayers(const int32_t rect[4]) {
  if (!Run_Room) return;
  if (!HasLayers(Run_Room)) {
    GraphicsFlush();
    return;
  }
  ForEachVisibleLayer(Run_Room, [rect](CLayer* layer) {
    SetDrawDepth(float(g_LayerForceDrawDepth ? g_LayerForcedDepth : layer->depth));
    LayerBegin(layer, 8, 0);
    bool stop = false;
    for (CLayerElement* e = layer->first; e && !stop; e = e->next) DrawLayerElement(rect, layer, e, &stop);
    LayerEnd(layer, 8, 0);
  });
  GraphicsFlush();
}

void Room_DrawInstances(const int32_t rect[4]) {
  (void)rect;
  const DrawingOrder order = DrawingList();
  for (CInstance* i : *order) {
    if (!Drawable(i)) continue;
    if (g_3DMode) SetDrawDepth(LimitDepth(i->depth));
    DrawInstance(i);
  }
}

// At one depth the order is instances, particle systems, tiles: a system
// needs a strictly greater depth than the instance, a tile a strictly
// greater depth than either.
void Room_DrawTilesInstancesParticles(const int32_t rect[4]) {
  const DrawingOrder order = DrawingList();
  const std::vector<CInstance*>& list = *order;
  static const std::vector<RoomTile> kNoTiles;
  const std::vector<RoomTile>& tiles = GR_DrawsNothing() ? kNoTiles : Run_Room->tiles;
  float pd = ParticleSystem_MaxDrawDepth();
  size_t ii = 0, ti = 0;
  for (;;) {
    while (ii < list.size() && !Drawable(list[ii])) ++ii;
    while (ti < tiles.size() && !tiles[ti].visible) ++ti;
    const bool instanceLeft = ii < list.size(), tileLeft = ti < tiles.size();
    if (!instanceLeft && !tileLeft && !(pd > -1e8f)) break;
    if ((!instanceLeft || pd > list[ii]->depth) && (!tileLeft || pd >= tiles[ti].depth) && pd > -1e8f) {
      SetDrawDepth(std::min(pd, 11000.0f));
      ParticleSystem_DrawAtDepth(pd);
      pd = ParticleSystem_NextDrawDepth(pd);
    } else if (instanceLeft && (!tileLeft || !(tiles[ti].depth > list[ii]->depth))) {
      SetDrawDepth(LimitDepth(list[ii]->depth));
      DrawInstance(list[ii++]);
    } else {
      SetDrawDepth(LimitDepth(tiles[ti].depth));
      DrawTile(tiles[ti++], rect);
    }
  }
  GraphicsFlush();
}

void Room_DrawInstancesParticles() {
  const DrawingOrder order = DrawingList();
  const std::vector<CInstance*>& list = *order;
  float pd = ParticleSystem_MaxDrawDepth();
  auto drawParticles = [&pd] {
    if (g_3DMode) SetDrawDepth(std::min(pd, 11000.0f));
    ParticleSystem_DrawAtDepth(pd);
    pd = ParticleSystem_NextDrawDepth(pd);
  };
  for (CInstance* i : list) {
    if (!Drawable(i)) continue;
    while (pd > -1e8f && i->depth < pd) drawParticles();
    if (g_3DMode) SetDrawDepth(LimitDepth(i->depth));
    DrawInstance(i);
  }
  while (pd > -1e8f) drawParticles();
}

// ---- one view and the whole frame ----

void DrawTheRoom(const int32_t rect[4]) {
  SetCullRect(rect);
  if (Run_Room) {
    uint32_t mask = (g_3DMode || g_NewFormatMode) ? 2 : 0;
    if (Run_Room->showColour) mask |= 1;
    if (mask) GR_D3D_Clear(0xFF000000u | (Run_Room->colour & 0xFFFFFF), 1.0f, 0, mask | 2 | 4);
  }
  Room_PerformDrawEvent(rect, 8, 72);
  if (!Run_Room || HasLayers(Run_Room)) {
    Room_DrawLayers(rect);
    Room_PerformDrawEvent(rect, 8, 73);
    return;
  }
  SetDrawDepth(12000);
  DrawBackgrounds(rect, false);
  const bool particles = ParticleSystem_MaxDrawDepth() > kNoParticleDepth;
  if (!Run_Room->tiles.empty() || Run_Room->active.count == 0) Room_DrawTilesInstancesParticles(rect);
  else if (particles) Room_DrawInstancesParticles();
  else Room_DrawInstances(rect);
  SetDrawDepth(-12000);
  DrawBackgrounds(rect, true);
  SetDrawDepth(-13000);
  Room_PerformDrawEvent(rect, 8, 73);
}

void DrawRoom() {
  if (!g_pGpuDevice) return;
  AppSurface_PrepareFrame();
  const bool mode3D = g_3DMode;
  const int32_t full[4] = {0, 0, WindowWidth(), WindowHeight()};
  GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
  if (g_ObjectModes.newFormat) GR_SetupCameraViewProjection(0, 0, float(WindowWidth()), float(WindowHeight()), 0);
  else SetupViewProjection(0, 0, float(WindowWidth()), float(WindowHeight()), 0);
  g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
  // The room's colour fills the whole surface first and nothing is drawn
  // between the room and the surface's copy onto the window.
  const bool paintsAll = Run_Room && Run_Room->showColour && !Run_Room->viewsEnabled && !HasLayers(Run_Room) &&
                         !mode3D && !AnyObjectHasEvent(8, 77);
  const bool onWindow = AppSurface_DrawOnWindow(paintsAll);
  const bool inSurface = g_AppSurfaceInEffect && !onWindow;
  const bool clearFirst = Run_Room && Run_Room->clearDisplayBuffer && g_AppSurfaceInEffect;
  const bool clearLater = clearFirst && !Room_PerformDrawEventClearing(full, 8, 76, clearFirst);
  if (inSurface) {
    AppSurfaceEngineScope engine;
    GR_Surface_SetTarget(0, g_ApplicationSurfaceId);
  }
  GR_Views_Update();
  if (!Run_Room || !HasLayers(Run_Room)) {
    if (Run_Room) Run_Room->SortTiles();
  }
  DrawViews();
  if (inSurface) GR_Surface_ResetTarget();

  SetD3DMode(false);
  GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
  SetupViewProjection(0, 0, float(WindowWidth()), float(WindowHeight()), 0);
  const float sx = g_ViewPortScaleX, sy = g_ViewPortScaleY;
  g_ViewPortScaleX = g_ViewPortScaleY = 1.0f;
  // On the window the room is already there; the surface's copy would
  // cover this clear whole.
  if (clearLater && !onWindow) ClearToWindowColour();
  Room_PerformDrawEvent(full, 8, 77);
  if (GR_Surface_StackDepth() != 0) {
    ReportError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    SetD3DMode(mode3D);
    SetViewCurrent(0);
    return;
  }
  g_ViewPortScaleX = sx;
  g_ViewPortScaleY = sy;
  if (g_AppSurfaceDrawEnable && inSurface)
    GR_DrawAppSurface(g_ApplicationSurfaceId, 0, 0, WindowWidth(), WindowHeight(), g_KeepAspectRatio, true);
  const bool perspective = g_PerspectiveFlag;
  SetDrawDepth(0);
  g_DrawingGUI = true;
  GR_GUI_SetProjection();
  int32_t gui[4];
  TakeCullRect(gui);
  Room_PerformDrawEvent(gui, 8, 74);
  Room_PerformDrawEvent(gui, 8, 64);
  Room_PerformDrawEvent(gui, 8, 75);
  g_DrawingGUI = false;
  DrawCursor();
  SetD3DMode(mode3D);
  GR_SetPerspectiveFlag(perspective);
  SetViewCurrent(0);
}
