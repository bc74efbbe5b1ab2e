// Vector sprites: the sprite side of vector data (sizes, box, masks) and
// drawing a frame through the vector frame drawer.
#include "gfx/sprite.h"

#include "core/memory.h"
#include "core/triangle.h"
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

bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t xorigin, int32_t yorigin, std::string* fault) {
  delete vector;
  vector = nullptr;
  if (!data || !size) {
    if (fault) *fault = "no vector data";
    return false;
  }
  VectorData* d = new VectorData;
  if (!VectorData_Read(data, size, d, fault)) {
    delete d;
    return false;
  }
  vector = d;
  if (!d->masks.empty()) {
    width = Truncate(d->maskWidth);
    height = Truncate(d->maskHeight);
    if (!vectorFromImage) precise = 1;
    FreeMasks();
    if (precise) {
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
      oneMaskPerFrame = uint32_t(maskCount) == d->frameCount;
    }
  } else {
    width = Truncate(d->bounds[1]);
    height = Truncate(d->bounds[3]);
    if (!vectorFromImage) precise = 0;
  }
  if (!vectorFromImage) {
    bboxMode = kBBoxAutomatic;
    preload = 1;
  }
  if (!vectorFromImage || precise) {
    bboxLeft = Truncate(d->bounds[0]);
    bboxRight = Truncate(d->bounds[1]);
    bboxTop = Truncate(d->bounds[2]);
    bboxBottom = Truncate(d->bounds[3]);
    xOrigin = xorigin;
    yOrigin = yorigin;
  }
  frameCount = int32_t(std::min<uint32_t>(d->frameCount, INT32_MAX));
  transparent = 1;
  // The farthest box corner from the origin, truncated.
  double r = 0;
  for (double cx : {double(bboxLeft), double(bboxRight)})
    for (double cy : {double(bboxTop), double(bboxBottom)})
      r = std::max(r, std::sqrt((cx - xOrigin) * (cx - xOrigin) + (cy - yOrigin) * (cy - yOrigin)));
  boundingRadius = Truncate(r);
  return true;
}

void CSprite::FreeVector() {
  delete vector;
  vector = nullptr;
  MemoryManager::Free(vectorPageEntries);
  vectorPageEntries = nullptr;
  vectorPageEntryCount = 0;
  vectorFromImage = 0;
}

void CSprite::DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
  if (!vector || vector->items.empty() || vector->frames.empty()) return;
  VectorData_DrawFrame(*vector, frame, xorigin, yorigin, x, y, xscale, yscale, angle, colour, alpha);
}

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
  const double radians = double(angle) * 3.1415927410125732 / 180.0;
  const float c = float(std::cos(radians)), s = float(std::sin(radians));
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
      if (g.fillStyle < 0 || g.fillTriangles.empty()) continue;
      const size_t vertices = std::min<size_t>(g.fillVertices.size() / 2, 65536);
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
        if (inside && PointInTriangle(px, py, p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1])) return true;
      }
    }
  return false;
}
