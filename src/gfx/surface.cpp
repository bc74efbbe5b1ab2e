/*
 * Keeps script surfaces in a table from id to record, each record naming a render-target texture
 * of the texture table along with its size. Setting slot 0's target pushes two stacks in step: a
 * target entry saving the view, viewport, culling and slot ids, and a device level saving each
 * slot's render target. Resetting pops both and restores them. Slots 1 to 3 are set directly
 * without either stack. Looking up a surface for its image counts as the game using the
 * application surface unless the engine's own scope is active.
 */
#include "gfx/surface.h"

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/gfx_error.h"
#include "gfx/matrix.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/viewport.h"

#include <cstring>
#include <unordered_map>

int32_t g_ApplicationSurfaceId = kNoApplicationSurface;
// These start at 1 and return to 1 during a resize until the new size is stored.
int32_t g_AppSurfaceStoredWidth = 1, g_AppSurfaceStoredHeight = 1;
int32_t g_SurfaceTargets[4] = {-1, -1, -1, -1};
bool g_DrawingGUI = false;
void (*g_pGUISetProjection)() = nullptr;
bool g_AppSurfaceUsedByGame = false;
int32_t g_AppSurfaceEngineUse = 0;
void (*g_pAppSurfaceCatchUp)() = nullptr;

namespace {

// Records are allocated by CreateWith and deleted only by GR_Surface_Free and GR_Surface_FreeAll.
std::unordered_map<int32_t, SurfaceRecord*> s_Surfaces;
// A hint for the next free id; ids handed out are never below it.
int32_t s_NextId = 0;

// One entry of the surface target stack: what a nested target replaced.
struct TargetEntry {
  // The viewport as x, y, width and height.
  int32_t viewport[4];
  // The view as x, y, width, height and angle, as passed to SetupViewProjection.
  float view[5];
  bool culling;
  // A copy of g_SurfaceTargets, restored whole on reset.
  int32_t targets[4];
};
// GR_Surface_SetTarget on slot 0 fails once this many entries are open.
constexpr int kTargetStackSize = 36;
TargetEntry s_TargetStack[kTargetStackSize];
int32_t s_TargetDepth = 0;

struct RenderTargetLevel {
  os::GpuTexture* surfaces[4];
  NativeTexture* textures[4];
};
// A deeper push fails; each slot 0 target also takes one device level, so the device stack bounds
// nesting too.
constexpr int kRenderTargetLevels = 8;
RenderTargetLevel s_RTStack[kRenderTargetLevels];
int32_t s_RTDepth = 0;
// Null means the slot draws into the back buffer or nothing.
NativeTexture* s_CurrentTarget[4] = {};

SurfaceRecord* Lookup(int32_t id) {
  auto it = s_Surfaces.find(id);
  return it == s_Surfaces.end() ? nullptr : it->second;
}

// A use of a surface's image: the application surface's by the game is noted.
SurfaceRecord* FindForImage(int32_t id) {
  SurfaceRecord* s = Lookup(id);
  if (s && id == g_ApplicationSurfaceId && g_AppSurfaceEngineUse == 0) GR_AppSurface_NoteGameUse();
  return s;
}

// Clamps g_MaxRenderTargets to 1..4; 0 gives 1 and 8 gives 4.
int SlotsInUse() {
  int n = g_MaxRenderTargets;
  if (n < 1) n = 1;
  return n > 4 ? 4 : n;
}

constexpr float kDegToRad = 0.01745329238474369f;

// A negative id makes a new record under the first unused id at or after s_NextId; for example,
// with ids 0 to 2 taken and s_NextId at 1, it picks 3 and moves the hint to 4. A non-negative id
// must name an existing record, which gets a new texture and size; the old texture is not freed
// here.
int32_t CreateWith(int32_t width, int32_t height, int32_t id, bool depth, int32_t formatKind) {
  SurfaceRecord* record = nullptr;
  if (id < 0) {
    id = s_NextId;
    while (s_Surfaces.count(id)) ++id;
    s_NextId = id + 1;
    record = new SurfaceRecord{id, -1, 0, 0};
    s_Surfaces[id] = record;
  } else {
    record = Lookup(id);
    if (!record) return -1;
  }
  record->textureId = Texture_Create(width, height, true, depth, formatKind);
  record->width = width;
  record->height = height;
  if (id == g_ApplicationSurfaceId) {
    g_AppSurfaceStoredWidth = width;
    g_AppSurfaceStoredHeight = height;
  }
  return id;
}

}  // namespace

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
  // An ordinary surface: no depth buffer and format kind 4.
  return CreateWith(width, height, id, false, 4);
}

int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind) {
  return CreateWith(width, height, id, true, formatKind);
}

void GR_AppSurface_NoteGameUse() {
  g_AppSurfaceUsedByGame = true;
  // The catch-up callback runs on every call, not only the first.
  if (g_pAppSurfaceCatchUp) g_pAppSurfaceCatchUp();
}

// Exists and the size queries use Lookup instead, so they do not count as image uses.
SurfaceRecord* GR_Surface_Find(int32_t id) { return FindForImage(id); }

bool GR_Surface_Exists(int32_t id) { return Lookup(id) != nullptr; }

// Releases the surface's texture but keeps its record, returning it for the caller to delete or
// refill. If the surface is a target in any slot, one reset runs first.
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id) {
  SurfaceRecord* s = Lookup(id);
  if (!s) return nullptr;
  for (int32_t slot = 0; slot < 4; ++slot) {
    if (g_SurfaceTargets[slot] == id) {
      GR_Surface_ResetTarget();
      break;
    }
  }
  Texture_Free(s->textureId);
  return s;
}

void GR_Surface_Free(int32_t id, bool force) {
  // The application surface survives unless forced. The flush comes first so batched draws reading
  // the texture are done before it goes.
  if (id == g_ApplicationSurfaceId && !force) return;
  GraphicsFlush();
  if (!GR_Surface_ReleaseTexture(id)) return;
  auto it = s_Surfaces.find(id);
  delete it->second;
  s_Surfaces.erase(it);
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  GraphicsFlush();
  SurfaceRecord* s = GR_Surface_ReleaseTexture(id);
  if (!s) return false;
  // The record is cleared before it is recreated under the same id.
  s->textureId = -1;
  s->width = s->height = 0;
  if (id == g_ApplicationSurfaceId) g_AppSurfaceStoredWidth = g_AppSurfaceStoredHeight = 1;
  return GR_Surface_Create(width, height, id) >= 0;
}

// The application surface answers with its stored size, even when no record exists for it.
int32_t GR_Surface_GetWidth(int32_t id) {
  if (id == g_ApplicationSurfaceId) return g_AppSurfaceStoredWidth;
  SurfaceRecord* s = Lookup(id);
  return s ? s->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
  if (id == g_ApplicationSurfaceId) return g_AppSurfaceStoredHeight;
  SurfaceRecord* s = Lookup(id);
  return s ? s->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
  SurfaceRecord* s = GR_Surface_Find(id);
  return s ? s->textureId : -1;
}

NativeTexture* GR_Surface_GetNative(int32_t id) {
  SurfaceRecord* s = GR_Surface_Find(id);
  return s ? Texture_Get(s->textureId) : nullptr;
}

// Every texture is released before any record is deleted, and the application surface id is
// cleared with them.
void GR_Surface_FreeAll() {
  for (auto& [id, s] : s_Surfaces) GR_Surface_ReleaseTexture(id);
  for (auto& [id, s] : s_Surfaces) delete s;
  s_Surfaces.clear();
  g_ApplicationSurfaceId = kNoApplicationSurface;
}

NativeTexture* RenderTarget_Current(int32_t slot) { return slot >= 0 && slot < 4 ? s_CurrentTarget[slot] : nullptr; }

// Counts both the slots' current textures and those saved on the device stack.
bool RenderTarget_InUse(const NativeTexture* texture) {
  if (!texture) return false;
  for (int slot = 0; slot < 4; ++slot)
    if (s_CurrentTarget[slot] == texture) return true;
  for (int32_t level = 0; level < s_RTDepth; ++level)
    for (int slot = 0; slot < 4; ++slot)
      if (s_RTStack[level].textures[slot] == texture) return true;
  return false;
}

bool GR_SetRenderTarget(int32_t slot, NativeTexture* texture) {
  if (!g_pGpuDevice) return false;
  // The flush sends batched draws to the old target before switching. Texture preparation runs
  // before the slot check.
  GraphicsFlush();
  if (g_CreateTexturesOnDemand && texture) NativeTexture_Prepare(texture);
  if (slot < 0 || slot >= SlotsInUse()) return false;
  const os::GpuResult r = g_pGpuDevice->SetRenderTarget(uint32_t(slot), texture ? texture->texture : nullptr);
  // The slot's texture is recorded even when the device call fails.
  s_CurrentTarget[slot] = texture;
  if (texture) texture->flags |= kNativeTexResolveDue;
  return r == os::kGpuOk;
}

// Saves each slot's device target and texture; unused slots stay zero from the memset. It fails
// only when all 8 levels are taken.
bool RenderTargetStack_Push() {
  if (s_RTDepth >= kRenderTargetLevels) return false;
  RenderTargetLevel& level = s_RTStack[s_RTDepth];
  std::memset(&level, 0, sizeof level);
  for (int slot = 0; slot < SlotsInUse(); ++slot) {
    os::GpuTexture* t = nullptr;
    if (g_pGpuDevice && g_pGpuDevice->GetRenderTarget(uint32_t(slot), &t) == os::kGpuOk) level.surfaces[slot] = t;
    level.textures[slot] = s_CurrentTarget[slot];
  }
  ++s_RTDepth;
  return true;
}

bool RenderTargetStack_Pop() {
  // Restores the top level's targets slot by slot. A texture restored as a target is prepared
  // again if it lost its device texture, and is marked for resolving.
  if (!g_pGpuDevice || s_RTDepth == 0) return false;
  GraphicsFlush();
  --s_RTDepth;
  RenderTargetLevel& level = s_RTStack[s_RTDepth];
  for (int slot = 0; slot < SlotsInUse(); ++slot) {
    // Slot 0 always has a target (the back buffer at worst); the others
    // only when a surface was set there.
    if (slot > 0 && !level.surfaces[slot] && !level.textures[slot]) {
      g_pGpuDevice->SetRenderTarget(uint32_t(slot), nullptr);
      s_CurrentTarget[slot] = nullptr;
      continue;
    }
    if (g_pGpuDevice->SetRenderTarget(uint32_t(slot), level.surfaces[slot]) != os::kGpuOk) return false;
    level.surfaces[slot] = nullptr;
    NativeTexture* t = level.textures[slot];
    level.textures[slot] = nullptr;
    s_CurrentTarget[slot] = t;
    if (t) {
      if (!t->texture) NativeTexture_Prepare(t);
      t->flags |= kNativeTexResolveDue;
    }
  }
  return true;
}

// Pops until the stack is empty or a pop fails, then forces both stack depths to zero and clears
// every slot's id.
void RenderTargetStack_PopAll() {
  while (s_RTDepth > 0)
    if (!RenderTargetStack_Pop()) break;
  s_RTDepth = 0;
  s_TargetDepth = 0;
  g_SurfaceTargets[0] = -1;
  for (int slot = 1; slot < 4; ++slot) g_SurfaceTargets[slot] = -1;
}

int32_t GR_Surface_StackDepth() { return s_TargetDepth; }

bool GR_Surface_SetTarget(uint32_t slot, int32_t id) {
  // Fails for slots above 3, an unknown surface, a surface without a device texture, or a full
  // target stack.
  if (slot > 3 || !g_pGpuDevice) return false;
  GraphicsFlush();
  SurfaceRecord* s = GR_Surface_Find(id);
  NativeTexture* texture = s ? Texture_Get(s->textureId) : nullptr;
  if (!texture || s_TargetDepth >= kTargetStackSize) return false;
  if (g_CreateTexturesOnDemand) NativeTexture_Prepare(texture);
  if (!texture->texture) return false;
  // Slots 1 to 3 only record the id and set the device target, with no stack entry and no view
  // change.
  if (slot != 0) {
    g_SurfaceTargets[slot] = id;
    return GR_SetRenderTarget(int32_t(slot), texture);
  }
  TargetEntry& e = s_TargetStack[s_TargetDepth++];
  e.viewport[0] = g_ViewportX;
  e.viewport[1] = g_ViewportY;
  e.viewport[2] = g_ViewportW;
  e.viewport[3] = g_ViewportH;
  e.view[0] = g_ViewX;
  e.view[1] = g_ViewY;
  e.view[2] = g_ViewW;
  e.view[3] = g_ViewH;
  e.view[4] = g_ViewAngle;
  e.culling = g_2DCulling;
  std::memcpy(e.targets, g_SurfaceTargets, sizeof e.targets);
  if (!RenderTargetStack_Push()) {
    Gfx_ReportError(false, "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  if (!GR_SetRenderTarget(0, texture)) return false;
  // Drawing on the surface then maps its full size with angle 0, e.g. a 256 by 128 surface gets
  // viewport and view 0, 0, 256, 128.
  GR_SetViewport(0, 0, s->width, s->height);
  SetupViewProjection(0.0f, 0.0f, float(s->width), float(s->height), 0.0f);
  g_SurfaceTargets[0] = id;
  GR_MarkWorldChanged();
  return true;
}

// The device level pops first; with no target entry left, slot 0's id is cleared and false
// returned. Otherwise the saved ids, culling and view come back, or, when returning to depth 0
// during the GUI events, the GUI projection.
bool GR_Surface_ResetTarget() {
  if (!g_pGpuDevice) return false;
  GraphicsFlush();
  if (!RenderTargetStack_Pop()) return false;
  if (s_TargetDepth == 0) {
    g_SurfaceTargets[0] = -1;
    return false;
  }
  const TargetEntry& e = s_TargetStack[--s_TargetDepth];
  std::memcpy(g_SurfaceTargets, e.targets, sizeof e.targets);
  g_2DCulling = e.culling;
  if (g_DrawingGUI && s_TargetDepth == 0 && g_pGUISetProjection) {
    g_pGUISetProjection();
  } else {
    GR_SetViewport(e.viewport[0], e.viewport[1], e.viewport[2], e.viewport[3]);
    SetupViewProjection(e.view[0], e.view[1], e.view[2], e.view[3], e.view[4]);
  }
  GR_MarkWorldChanged();
  return true;
}

void GR_Surface_Draw(int32_t id, float x, float y) {
  if (SurfaceRecord* s = GR_Surface_Find(id)) Texture_Draw(s->textureId, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float rotation, uint32_t colour,
                        float alpha) {
  if (SurfaceRecord* s = GR_Surface_Find(id))
    Texture_DrawExt(s->textureId, 0, 0, x, y, xscale, yscale, rotation * kDegToRad, colour, alpha);
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  SurfaceRecord* s = GR_Surface_Find(id);
  // Skips non-positive or NaN sizes and surfaces under 1 pixel, so the divide is never by zero. A
  // 64-wide surface stretched to 128 draws at xscale 2.
  if (!s || !(width > 0) || !(height > 0) || s->width < 1 || s->height < 1) return;
  Texture_DrawExt(s->textureId, 0, 0, x, y, width / float(s->width), height / float(s->height), 0, colour, alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha) {
  SurfaceRecord* s = GR_Surface_Find(id);
  if (!s) {
    // Only this draw reports a missing surface; the others do nothing.
    Gfx_ReportError(false, "Trying to use non-existing surface.");
    return false;
  }
  return Texture_DrawPart(s->textureId, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float rotation, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha) {
  if (SurfaceRecord* s = GR_Surface_Find(id))
    Texture_DrawGeneral(s->textureId, left, top, width, height, x, y, xscale, yscale, rotation * kDegToRad, c1, c2, c3,
                        c4, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                          float alpha) {
  if (SurfaceRecord* s = GR_Surface_Find(id))
    Texture_DrawTiled(s->textureId, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth,
                      regionHeight, colour, alpha);
}

// Ids come in the unordered map's iteration order.
std::vector<int32_t> GR_Surface_Ids() {
  std::vector<int32_t> ids;
  ids.reserve(s_Surfaces.size());
  for (const auto& entry : s_Surfaces) ids.push_back(entry.first);
  return ids;
}
