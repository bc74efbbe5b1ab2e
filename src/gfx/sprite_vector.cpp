// Vector sprites: the sprite side of vector data (sizes, box, masks, files),
// drawing frames, tiles and single shapes through the vector drawer.
#include "gfx/sprite.h"

#include "core/memory.h"
#include "core/triangle.h"
#include "files/loadsave.h"
#include "gfx/render_state.h"
#include "gfx/vector_sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Forged bounds may be anything a float holds: truncation saturates.
int32_t Truncate(double v) {
  if (!(v == v)) return 0;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(v);
}

}  // namespace

// Replaces the sprite's vector data from a byte buffer. The old data and their textures go first,
// so any failure, even on null or empty input, leaves the sprite with no vector data. The box,
// origin, size, masks and bounding radius are then derived from the new data.
bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t xorigin, int32_t yorigin, std::string* fault) {
  // The textures are released while the data object that lists them still exists.
  if (vector) VectorData_FreeTextures(vector);
  delete vector;
  vector = nullptr;
  if (!data || !size) {
    if (fault) *fault = "no vector data";
    return false;
  }
  // The new data become the sprite's only after the read succeeds; on failure d is deleted and
  // vector stays null.
  VectorData* d = new VectorData;
  if (!VectorData_Read(data, size, d, fault)) {
    delete d;
    return false;
  }
  vector = d;
  VectorData_CreateTextures(d);
  // With masks, the size comes from the mask size. Precise is forced to 1 unless the data came
  // from an image, where it keeps its value, and masks are copied only when precise is nonzero.
  if (!d->masks.empty()) {
    width = Truncate(d->maskWidth);
    height = Truncate(d->maskHeight);
    if (!vectorFromImage) precise = 1;
    // Old masks are released in every case, so a sprite that is not precise ends with no masks.
    FreeMasks();
    if (precise) {
      // Each copy gets its own block of at least one byte, so an empty mask still has a non-null
      // pointer.
      maskCount = int32_t(d->masks.size());
      masks = static_cast<SpriteMask*>(
          MemoryManager::Alloc(sizeof(SpriteMask) * size_t(maskCount), __FILE__, __LINE__, true));
      for (int32_t i = 0; i < maskCount; ++i) {
        const std::vector<uint8_t>& m = d->masks[size_t(i)];
        masks[i].size = uint32_t(m.size());
        masks[i].bytes = static_cast<uint8_t*>(MemoryManager::Alloc(m.size() ? m.size() : 1, __FILE__, __LINE__, true));
        std::memcpy(masks[i].bytes, m.data(), m.size());
      }
      masksUnpacked = 1;
      // True only when the counts match exactly, e.g. 3 masks for 3 frames; 1 mask for 3 frames
      // gives false.
      oneMaskPerFrame = uint32_t(maskCount) == d->frameCount;
    }
  } else {
    // Without masks, bounds[1] and bounds[3] (the right and bottom values, as the box below uses
    // them) serve as width and height.
    width = Truncate(d->bounds[1]);
    height = Truncate(d->bounds[3]);
    if (!vectorFromImage) precise = 0;
  }
  // A sprite made from an image keeps its own box mode and preload setting.
  if (!vectorFromImage) {
    bboxMode = kBBoxAutomatic;
    preload = 1;
  }
  // An image-made sprite that is not precise keeps its box and origin, and the origin arguments
  // are ignored.
  if (!vectorFromImage || precise) {
    bboxLeft = Truncate(d->bounds[0]);
    bboxRight = Truncate(d->bounds[1]);
    bboxTop = Truncate(d->bounds[2]);
    bboxBottom = Truncate(d->bounds[3]);
    xOrigin = xorigin;
    yOrigin = yorigin;
  }
  // A frame count above INT32_MAX clamps to INT32_MAX.
  frameCount = int32_t(std::min<uint32_t>(d->frameCount, INT32_MAX));
  transparent = 1;
  // The farthest box corner from the origin, truncated.
  double r = 0;
  // For example, box 0..10 by 0..20 with origin (0,0) has its farthest corner at sqrt(100+400) ≈
  // 22.36, giving a radius of 22.
  for (double cx : {double(bboxLeft), double(bboxRight)})
    for (double cy : {double(bboxTop), double(bboxBottom)})
      r = std::max(r, std::sqrt((cx - xOrigin) * (cx - xOrigin) + (cy - yOrigin) * (cy - yOrigin)));
  boundingRadius = Truncate(r);
  return true;
}

// The save area is checked before the bundle, so a save file of the same name wins. Null or an
// empty read reports failure, and the sprite changes only on success.
bool CSprite::LoadVectorFile(const char* name, int32_t xorigin, int32_t yorigin, std::string* fault) {
  int32_t size = 0;
  char* bytes = nullptr;
  if (LoadSave_SaveFileExists(name)) bytes = LoadSave_ReadSaveFile(name, &size);
  else if (LoadSave_BundleFileExists(name)) bytes = LoadSave_ReadBundleFile(name, &size);
  if (!bytes) {
    if (fault) *fault = "file not found";
    return false;
  }
  // The file's data replace nothing until they are known to be good.
  CSprite parsed;
  // Parsing goes into a local sprite so that a bad file leaves this sprite's current vector data
  // intact; a size of 0 or less skips parsing.
  const bool ok = size > 0 && parsed.LoadVectorData(reinterpret_cast<const uint8_t*>(bytes), size_t(size), xorigin,
                                                    yorigin, fault);
  // The read buffer is freed on both the success and failure paths.
  LoadSave_FreeBlock(bytes);
  if (!ok) {
    // Only an empty file overwrites the fault; other failures keep the text LoadVectorData set.
    if (fault && size <= 0) *fault = "empty file";
    return false;
  }
  // The old data are released only now, and the parsed data, masks and fields move over. The
  // pointers in parsed are cleared so it no longer holds them when it leaves scope.
  FreeVector();
  FreeMasks();
  kind = kSpriteVector;
  vector = parsed.vector;
  parsed.vector = nullptr;
  width = parsed.width;
  height = parsed.height;
  precise = parsed.precise;
  bboxMode = parsed.bboxMode;
  preload = parsed.preload;
  bboxLeft = parsed.bboxLeft;
  bboxRight = parsed.bboxRight;
  bboxTop = parsed.bboxTop;
  bboxBottom = parsed.bboxBottom;
  xOrigin = parsed.xOrigin;
  yOrigin = parsed.yOrigin;
  frameCount = parsed.frameCount;
  transparent = parsed.transparent;
  boundingRadius = parsed.boundingRadius;
  masks = parsed.masks;
  maskCount = parsed.maskCount;
  masksUnpacked = parsed.masksUnpacked;
  oneMaskPerFrame = parsed.oneMaskPerFrame;
  parsed.masks = nullptr;
  parsed.maskCount = 0;
  return true;
}

// Also drops the page entries and clears vectorFromImage, so a later load treats the sprite as not
// made from an image.
void CSprite::FreeVector() {
  if (vector) VectorData_FreeTextures(vector);
  delete vector;
  vector = nullptr;
  MemoryManager::Free(vectorPageEntries);
  vectorPageEntries = nullptr;
  vectorPageEntryCount = 0;
  vectorFromImage = 0;
}

namespace {

// Bundles the sprite's page entry array with its count for the vector drawer.
VectorPages PagesOf(const CSprite& s) { return {s.vectorPageEntries, s.vectorPageEntryCount}; }

// The clips draw_shape keeps open between calls: what closing one needs to
// draw it again. The sprite is looked up again then; a clip whose sprite or
// data have gone is closed without drawing.
struct ShapeClip {
  // A sprite index, looked up again when the clip closes.
  int32_t sprite;
  // Compared with the sprite's current vector, so a sprite reloaded since the clip opened is not
  // drawn with stale data.
  const VectorData* data;
  // An index into items, checked against the item count again before drawing.
  size_t item;
  // The transform computed when the clip opened, reused unchanged for the closing draw.
  float transform[16];
  // The clip stays open while later draws use a depth at or below this value, and closes on the
  // first draw with a greater depth.
  int32_t clipDepth;
};
// Fixed capacity; DrawShape drops any clipping shape once all slots are taken.
ShapeClip s_ShapeClips[SPRITE_SHAPE_CLIP_LIMIT];
int32_t s_ShapeClipCount = 0;
// Saved by shape -1, restored by shape -2, and handed to every mask rebuild.
VectorClipStates s_ShapeSaved;

// Redraws the clipped shape without antialiasing and with default colour terms; it is silently
// skipped if the sprite was deleted or reloaded.
void DrawShapeClip(const ShapeClip& c) {
  CSprite* s = Sprite_Exists(c.sprite) ? Sprite_Data(c.sprite) : nullptr;
  if (!s || s->vector != c.data || c.item >= c.data->items.size()) return;
  VectorData_DrawShape(*c.data, c.data->items[c.item], c.transform, false, VectorColourTerms{}, PagesOf(*s));
}

// Closes the open clips whose clip depth is below the depth, newest first.
void CloseShapeClips(int64_t depth) {
  bool closed = false;
  for (int32_t i = s_ShapeClipCount; i-- > 0;) {
    if (int64_t(s_ShapeClips[i].clipDepth) >= depth) continue;
    VectorClip_Close();
    DrawShapeClip(s_ShapeClips[i]);
    for (int32_t k = i; k + 1 < s_ShapeClipCount; ++k) s_ShapeClips[k] = s_ShapeClips[k + 1];
    --s_ShapeClipCount;
    closed = true;
  }
  // The mask is rebuilt once, after all closes, for the clips still open.
  if (closed) VectorClip_Mask(s_ShapeClipCount, s_ShapeSaved);
}

}  // namespace

int32_t Sprite_OpenShapeClips() { return s_ShapeClipCount; }

void CSprite::DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
  // With no items or no frames there is nothing to draw.
  if (!vector || vector->items.empty() || vector->frames.empty()) return;
  VectorData_DrawFrame(*vector, frame, xorigin, yorigin, x, y, xscale, yscale, angle, colour, alpha, PagesOf(*this));
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                              float regionLeft, float regionTop, float regionWidth, float regionHeight,
                              uint32_t colour, float alpha) {
  if (!vector || vector->items.empty() || vector->frames.empty()) return;
  // Tiles use the sprite's own origin and size as the tile cell.
  VectorData_DrawTiled(*vector, frame, float(xOrigin), float(yOrigin), float(width), float(height), x, y, xscale,
                       yscale, htiled, vtiled, regionLeft, regionTop, regionWidth, regionHeight, colour, alpha,
                       PagesOf(*this));
}

// A linear search by item id; it returns the position in items, or -1 when there is no data or no
// match.
int32_t CSprite::FindVectorItem(int32_t id) const {
  if (!vector) return -1;
  for (size_t i = 0; i < vector->items.size(); ++i)
    if (int64_t(vector->items[i].id) == int64_t(id)) return int32_t(i);
  return -1;
}

// Shape -1 saves the clip state and shape -2 closes every open clip and restores it. Any other
// value draws the shape item with that id, first closing the clips whose depth is below depth; a
// clipDepth above 0 makes the shape a clip that stays open.
void CSprite::DrawShape(int32_t shape, int32_t depth, int32_t clipDepth, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour1, uint32_t colour2, float alpha) {
  if (!vector) return;
  if (shape == -1) {
    s_ShapeSaved.Save();
    return;
  }
  if (shape == -2) {
    // INT64_MAX exceeds every int32 clip depth, so every open clip closes and is redrawn.
    CloseShapeClips(INT64_MAX);
    s_ShapeClipCount = 0;
    s_ShapeSaved.Restore();
    return;
  }
  const int32_t item = FindVectorItem(shape);
  // Ids that are missing or not shapes draw nothing and leave the clips as they were.
  if (item < 0 || vector->items[size_t(item)].type != VectorItem::kShape) return;
  const bool clip = clipDepth > 0;
  if (clip && s_ShapeClipCount >= SPRITE_SHAPE_CLIP_LIMIT) return;
  // Stage 0's address modes are restored after the draw, so whatever the shape drawing sets there
  // does not outlast this call.
  const uint32_t savedU = g_RenderStates.GetSamplerState(0, kSS_AddressU);
  const uint32_t savedV = g_RenderStates.GetSamplerState(0, kSS_AddressV);
  // Clips are closed before the new one is pushed, so a shape never closes itself.
  CloseShapeClips(depth);
  ShapeClip c;
  c.sprite = index;
  c.data = vector;
  c.item = size_t(item);
  c.clipDepth = clipDepth;
  VectorData_SpriteTransform(c.transform, 0, 0, x, y, xscale, yscale, angle);
  VectorColourTerms terms;
  // Channel ch takes byte ch of the device colour, lowest byte first; 0xFF336699 gives inner
  // {0x99, 0x66, 0x33, 0xFF}. The object multiply stays 255 on every channel.
  const uint32_t inner = Colour_ToDeviceARGB(colour1, alpha), add = Colour_ToDeviceARGB(colour2, alpha);
  for (int ch = 0; ch < 4; ++ch) {
    terms.inner[ch] = int32_t((inner >> (8 * ch)) & 0xFF);
    terms.objectMul[ch] = 255;
    terms.objectAdd[ch] = int32_t((add >> (8 * ch)) & 0xFF);
  }
  // The fringe fades from colour 1 to nothing; its add term is colour 2
  // without alpha.
  for (int ch = 0; ch < 3; ++ch) {
    terms.fringe[ch] = terms.inner[ch];
    terms.fringeAdd[ch] = terms.objectAdd[ch];
  }
  // Slot 3 holds alpha, which both fringe terms zero.
  terms.fringe[3] = terms.fringeAdd[3] = 0;
  // The clip is recorded before VectorClip_Open, so the shape drawn next is the clip's content.
  if (clip) {
    s_ShapeClips[s_ShapeClipCount++] = c;
    VectorClip_Open();
  }
  // With no clip open, stencil testing is turned off so an ordinary shape is not masked by a stale
  // stencil.
  if (s_ShapeClipCount == 0) g_RenderStates.SetRenderState(kRS_StencilEnable, 0);
  // Antialiasing is used only for shapes that are not clips, and only while the global switch is
  // on.
  VectorData_DrawShape(*vector, vector->items[size_t(item)], c.transform, !clip && g_VectorSpriteAA, terms,
                       PagesOf(*this));
  if (clip) VectorClip_Mask(s_ShapeClipCount, s_ShapeSaved);
  g_RenderStates.SetSamplerState(0, kSS_AddressU, savedU);
  g_RenderStates.SetSamplerState(0, kSS_AddressV, savedV);
}

// Counts the characters of text found in the printable ASCII set; the first argument is unused and
// null text gives 0. For example, "Hi\n" gives 2.
int32_t CSprite::ShapeStringIndex(int32_t, const char* text) const {
  // The characters a shape font may hold: printable ASCII.
  static const char kShapeCharacters[] =
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
  if (!text) return 0;
  int32_t found = 0;
  for (const char* p = text; *p; ++p)
    if (std::strchr(kShapeCharacters, *p)) ++found;
  return found;
}

// Hit-tests a point against the fill triangles of the shape with that id, placed by position,
// scale and angle; it is false when the shape is missing or is not a shape.
bool CSprite::CollisionShape(int32_t shape, float x, float y, float angle, float xscale, float yscale, float px,
                             float py) const {
  if (!vector) return false;
  const VectorItem* item = nullptr;
  for (const VectorItem& it : vector->items)
    if (int64_t(it.id) == int64_t(shape)) {
      item = &it;
      break;
    }
  if (!item || item->type != VectorItem::kShape) return false;
  // Converts degrees to radians using pi at float precision.
  const double radians = double(angle) * 3.1415927410125732 / 180.0;
  const float c = float(std::cos(radians)), s = float(std::sin(radians));
  // The 0.05 factor scales vertex coordinates; at scale 1 a vertex at (200, 0) with angle 0 lands
  // 10 units right of (x, y).
  const float sx = 0.05f * xscale, sy = 0.05f * yscale;
  // Row-vector form: scale, turn about z as the frame drawer turns (counter-
  // clockwise on the screen), then move.
  auto place = [&](const float* v, float* out) {
    const float ax = v[0] * sx, ay = v[1] * sy;
    out[0] = ax * c + ay * s + x;
    out[1] = -ax * s + ay * c + y;
  };
  for (const VectorSubshape& sub : item->subshapes)
    for (const VectorTriangleGroup& g : sub.groups) {
      // Groups with a negative fill style draw no fill and cannot be hit.
      if (g.fillStyle < 0 || g.fillTriangles.empty()) continue;
      // At most 65536 vertices count, and a triangle with any index past them is skipped rather
      // than read.
      const size_t vertices = std::min<size_t>(g.fillVertices.size() / 2, 65536);
      // t + 2 < size keeps only whole triples, so one or two trailing indices are ignored.
      for (size_t t = 0; t + 2 < g.fillTriangles.size(); t += 3) {
        float p[3][2];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
          const size_t v = g.fillTriangles[t + size_t(k)];
          if (v >= vertices) {
            inside = false;
            break;
          }
          place(&g.fillVertices[v * 2], p[k]);
        }
        // The first triangle containing the point ends the search.
        if (inside && PointInTriangle(px, py, p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1])) return true;
      }
    }
  return false;
}
