// Per-pixel collision masks and the precise collision tests that the
// instance collision routines ask once bounding boxes overlap. Room points
// are sampled at their integer coordinates (pixel top-left corners).
#include "gfx/sprite.h"

#include "core/memory.h"
#include "gfx/bitmap32.h"
#include "gfx/texture_page.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The same pi at float precision that the drawing code uses, so angles convert the same way in
// both.
constexpr double kPi = 3.1415927410125732;

// The frame point of a room offset (dx, dy) for an instance turned by angle
// degrees; division by the scales as given.
void RotatedMapping(float dx, float dy, float angle, float sx, float sy, int32_t ox, int32_t oy, float* fx, float* fy) {
  // The room offset is turned by the negated angle, which undoes the instance's turn, then divided
  // by the scales and moved by the origin. At 90 degrees, scale 1 and origin 0, the offset (5, 0)
  // maps to about (0, 5).
  const float a = float(double(-angle) * kPi / 180.0);
  const float s = std::sin(a), c = std::cos(a);
  *fx = (dy * s + dx * c) / sx + float(ox);
  *fy = (dy * c - dx * s) / sy + float(oy);
}

// Floors rather than truncates, so -0.5 becomes -1 and falls outside; the negated test also
// rejects NaN coordinates.
bool FloorInside(float fx, float fy, int32_t w, int32_t h, int32_t* ix, int32_t* iy) {
  const float x = std::floor(fx), y = std::floor(fy);
  if (!(x >= 0.0f && x < float(w) && y >= 0.0f && y < float(h))) return false;
  *ix = int32_t(x);
  *iy = int32_t(y);
  return true;
}

// A modulo that never goes negative: frame -1 with 4 masks gives 3. The count must be above 0;
// every caller checks maskCount first.
int32_t MaskIndex(int32_t frame, int32_t count) {
  int32_t i = frame % count;
  return i < 0 ? i + count : i;
}

}  // namespace

// Does no range check: callers keep fx below width and fy below height, and each mask holds width
// x height bytes.
bool CSprite::MaskByte(int32_t m, int32_t fx, int32_t fy) const {
  return masks[m].bytes[size_t(fy) * size_t(width) + size_t(fx)] != 0;
}

// Stored masks are bit-packed, most significant bit first, with each row padded to whole bytes.
// For width 10 a row takes 2 bytes, and pixel 9 is bit 6 of the row's second byte. Nothing is done
// once masks are unpacked or when nothing is stored; both parameters are ignored.
void CSprite::UnpackMasks(int32_t, int32_t) {
  if (masksUnpacked || storedMaskCount <= 0 || !storedMasks || width <= 0 || height <= 0) return;
  // A stored mask count that differs from the frame count marks the masks as not one per frame.
  oneMaskPerFrame = storedMaskCount == frameCount;
  const size_t pixels = size_t(width) * size_t(height);
  const size_t rowBytes = (size_t(width) + 7) / 8;
  masks = static_cast<SpriteMask*>(MemoryManager::Alloc(sizeof(SpriteMask) * size_t(storedMaskCount), __FILE__, __LINE__, true));
  const uint8_t* src = storedMasks;
  for (int32_t m = 0; m < storedMaskCount; ++m) {
    masks[m].size = uint32_t(pixels);
    masks[m].bytes = static_cast<uint8_t*>(MemoryManager::Alloc(pixels, __FILE__, __LINE__, false));
    for (int32_t y = 0; y < height; ++y, src += rowBytes)
      for (int32_t x = 0; x < width; ++x) masks[m].bytes[size_t(y) * size_t(width) + size_t(x)] = (src[x >> 3] >> (7 - (x & 7))) & 1;
  }
  // Every unpacked mask keeps the sprite's width x height, so MaskByte can index it with the
  // sprite's own width.
  maskCount = storedMaskCount;
  masksUnpacked = 1;
}

// Masks count as held only while masksUnpacked is set; that covers unpacked, computed and adopted
// masks, and the flag has to be cleared so that the next unpack can run.
void CSprite::FreeMasks() {
  if (!masksUnpacked) return;
  for (int32_t i = 0; i < maskCount; ++i) MemoryManager::Free(masks[i].bytes);
  MemoryManager::Free(masks);
  masks = nullptr;
  maskCount = 0;
  masksUnpacked = 0;
}

namespace {

// Each mask is width x height bytes; a zero-size mask still gets a block of one byte, while its
// size stays 0.
SpriteMask* NewMasks(int32_t count, int32_t w, int32_t h) {
  SpriteMask* m = static_cast<SpriteMask*>(MemoryManager::Alloc(sizeof(SpriteMask) * size_t(count), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i) {
    m[i].size = uint32_t(w) * uint32_t(h);
    m[i].bytes = static_cast<uint8_t*>(MemoryManager::Alloc(m[i].size ? m[i].size : 1, __FILE__, __LINE__, true));
  }
  return m;
}

}  // namespace

// Masks are built only for precise, transparent bitmap sprites with frames and a positive size
// whose frames are not data-image page entries; any other sprite is left without masks. A frame
// past frameBitmapCount is passed as null, and Sprite_FrameMask leaves its mask as allocated.
void CSprite::ComputeMasks() {
  FreeMasks();
  if (!precise || !transparent || frameCount <= 0 || kind != kSpriteBitmap || (pageEntries && !ownsPageEntries)) return;
  if (width <= 0 || height <= 0) return;
  masks = NewMasks(frameCount, width, height);
  maskCount = frameCount;
  for (int32_t i = 0; i < frameCount; ++i) Sprite_FrameMask(i < frameBitmapCount ? frameBitmaps[i] : nullptr, width, height, masks[i].bytes);
  masksUnpacked = 1;
}

// Only the overlap of the bitmap and the mask is written, with rows laid out at the mask's width;
// bytes outside it are left as they are. Any non-zero alpha counts as solid.
void Sprite_FrameMask(const CBitmap32* b, int32_t width, int32_t height, uint8_t* bytes) {
  if (!b || !b->valid) return;
  const int32_t w = std::min(width, b->width), h = std::min(height, b->height);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) bytes[size_t(y) * size_t(width) + size_t(x)] = (b->Pixel(x, y) >> 24) >= 1;
}

// Nothing is measured without the background removed: boxed stays false and no masks are made. The
// box and every mask take the first frame's size.
void CSprite::MeasureFrames(const std::vector<CBitmap32*>& frames, bool precise, bool removeBackground,
                            SpriteFrameMeasure* out) {
  // As TakeFrames would: automatic box, transparent only with the
  // background removed; masks only for precise transparent frames.
  if (!removeBackground || frames.empty() || !frames[0]) return;
  const int32_t count = int32_t(frames.size());
  const int32_t w = frames[0]->GetWidth(), h = frames[0]->GetHeight();
  Sprite_FramesBox(frames.data(), count, w, h, out->box);
  out->boxed = true;
  if (!precise || w <= 0 || h <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    const size_t size = size_t(w) * size_t(h);
    out->masks.push_back(static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true)));
    Sprite_FrameMask(frames[size_t(i)], w, h, out->masks.back());
  }
}

// Frees only masks that AdoptMasks has not taken; AdoptMasks empties the vector after taking them.
SpriteFrameMeasure::~SpriteFrameMeasure() {
  for (uint8_t* m : masks) MemoryManager::Free(m);
}

// Takes ownership of the measured blocks and records them with the sprite's width x height, so
// they must have been measured at that size. An empty measure leaves no masks, yet masksUnpacked
// is still set.
void CSprite::AdoptMasks(SpriteFrameMeasure* measured) {
  FreeMasks();
  masks = static_cast<SpriteMask*>(MemoryManager::Alloc(sizeof(SpriteMask) * measured->masks.size(), __FILE__, __LINE__, true));
  for (size_t i = 0; i < measured->masks.size(); ++i) {
    masks[i].size = uint32_t(width) * uint32_t(height);
    masks[i].bytes = measured->masks[i];
  }
  maskCount = int32_t(measured->masks.size());
  measured->masks.clear();
  masksUnpacked = 1;
}

// The bounding-box mode argument is ignored. The target is cleared first, so a precise mask is
// solid only where the bitmap overlaps it, and box, ellipse and diamond masks only inside the
// bounding box clipped to the frame.
void CSprite::BuildMask(const SpriteMask* previous, SpriteMask* target, const CBitmap32* bitmap, int32_t, int32_t maskKind,
                        int32_t tolerance) {
  uint8_t* bytes = target->bytes;
  std::memset(bytes, 0, target->size);
  if (maskKind == kMaskPrecise) {
    if (bitmap && bitmap->valid) {
      const int32_t w = std::min(width, bitmap->width), h = std::min(height, bitmap->height);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          bytes[size_t(y) * size_t(width) + size_t(x)] = (bitmap->Pixel(x, y) & 0xFF000000u) > uint32_t(tolerance);
    }
  } else if (maskKind >= kMaskBox && maskKind <= kMaskDiamond) {
    const int32_t l = std::max(bboxLeft, 0), t = std::max(bboxTop, 0);
    const int32_t r = std::min(bboxRight, width - 1), b = std::min(bboxBottom, height - 1);
    // The centre is the integer midpoint of the box and the radii reach half a pixel past its
    // edge: a box from 0 to 8 gives centre 4 and radius 4.5, so columns 0 and 8 (u of about -0.89
    // and 0.89) fall inside the ellipse.
    const int32_t cx = int32_t((int64_t(bboxLeft) + bboxRight) / 2), cy = int32_t((int64_t(bboxTop) + bboxBottom) / 2);
    const double rx = double(cx) - bboxLeft + 0.5, ry = double(cy) - bboxTop + 0.5;
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x) {
        bool on = true;
        if (maskKind == kMaskEllipse) {
          const double u = (x - cx) / rx, v = (y - cy) / ry;
          // A zero or negative radius leaves the pixel empty.
          on = rx > 0 && ry > 0 && u * u + v * v < 1.0;
        } else if (maskKind == kMaskDiamond) {
          on = rx > 0 && ry > 0 && std::fabs(float(x - cx) / float(rx)) + std::fabs(float(y - cy) / float(ry)) < 1.0f;
        }
        bytes[size_t(y) * size_t(width) + size_t(x)] = on;
      }
  }
  // With an earlier mask given, its solid bytes are added to the new mask over the sizes both
  // share.
  if (previous)
    for (uint32_t i = 0; i < target->size && i < previous->size; ++i) bytes[i] |= previous->bytes[i];
}

// Frees the old masks first, so a sprite that returns early is left without masks. Data-page
// sprites and sprites without frames or size get none.
void CSprite::SetCollisionMask(bool separate, int32_t mode, const int32_t box[4], int32_t maskKind, int32_t tolerance) {
  if (kind != kSpriteBitmap) return;
  FreeMasks();
  if (pageEntries && !ownsPageEntries) return;
  if (frameCount <= 0 || width <= 0 || height <= 0) return;
  auto Frame = [&](int32_t i) -> const CBitmap32* { return i < frameBitmapCount ? frameBitmaps[i] : nullptr; };
  if (mode == kBBoxAutomatic) {
    // Two boxes are gathered here: l, t, r, b over all frames for pixels above the tolerance,
    // which becomes the sprite's bounding box, and fl, ft, fr, fb for one frame's pixels with any
    // alpha, which trims that frame's owned page entry.
    int64_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (int32_t i = 0; i < frameCount; ++i) {
      const CBitmap32* bm = Frame(i);
      if (!bm || !bm->valid) continue;
      int32_t fl = INT32_MAX, ft = INT32_MAX, fr = INT32_MIN, fb = INT32_MIN;
      for (int32_t y = 0; y < bm->height; ++y)
        for (int32_t x = 0; x < bm->width; ++x) {
          const uint32_t p = bm->Pixel(x, y);
          if ((p & 0xFF000000u) > uint32_t(tolerance)) {
            l = std::min<int64_t>(l, x);
            t = std::min<int64_t>(t, y);
            r = std::max<int64_t>(r, x);
            b = std::max<int64_t>(b, y);
          }
          if (p >> 24) {
            fl = std::min(fl, x);
            ft = std::min(ft, y);
            fr = std::max(fr, x);
            fb = std::max(fb, y);
          }
        }
      // An owned page entry is narrowed to the frame's visible pixels: its source moves in by the
      // box's offset, its target starts at that offset, and both sizes become the box's size. A
      // frame with nothing visible gets a 1 x 1 target at 0, 0.
      if (ownsPageEntries && pageEntries && i < ownedPageEntryCount && pageEntries[i]) {
        TexturePageEntry* e = pageEntries[i];
        if (fl <= fr) {
          e->sourceX = int16_t(e->sourceX + fl);
          e->sourceY = int16_t(e->sourceY + ft);
          e->targetX = int16_t(fl);
          e->targetY = int16_t(ft);
          e->targetW = e->sourceW = int16_t(fr - fl + 1);
          e->targetH = e->sourceH = int16_t(fb - ft + 1);
        } else {
          e->targetX = e->targetY = 0;
          e->targetW = e->targetH = 1;
        }
      }
    }
    // No pixel above the tolerance in any frame gives the box {0, 0, 0, 0}.
    if (l > r) l = t = r = b = 0;
    bboxLeft = int32_t(l);
    bboxTop = int32_t(t);
    bboxRight = int32_t(r);
    bboxBottom = int32_t(b);
  } else if (mode == kBBoxFull) {
    bboxLeft = bboxTop = 0;
    bboxRight = width - 1;
    bboxBottom = height - 1;
  } else if (mode == kBBoxManual && box) {
    bboxLeft = std::clamp(box[0], 0, width - 1);
    bboxTop = std::clamp(box[1], 0, height - 1);
    bboxRight = std::clamp(box[2], 0, width - 1);
    bboxBottom = std::clamp(box[3], 0, height - 1);
  }
  masks = NewMasks(frameCount, width, height);
  maskCount = frameCount;
  // Without `separate`, every mask after the first also takes in mask 0's solid bytes.
  for (int32_t i = 0; i < frameCount; ++i)
    BuildMask(separate || i == 0 ? nullptr : &masks[0], &masks[i], Frame(i), mode, maskKind, tolerance);
  masksUnpacked = 1;
}

// Nothing is done when the flag does not change; otherwise a bitmap sprite's masks are rebuilt, or
// freed when they no longer apply.
void CSprite::SetPrecise(bool flag) {
  if (uint8_t(flag) == precise) return;
  precise = flag;
  if (kind == kSpriteBitmap) ComputeMasks();
}

// Scans the overlap of the two boxes one room pixel at a time; an empty overlap gives false. A
// pixel hits when it maps into both frames and is solid in each sprite that has masks; a sprite
// without masks counts as solid over its whole frame.
bool CSprite::PreciseCollision(int32_t frame1, const int32_t box1[4], int32_t x1, int32_t y1, float sx1, float sy1,
                               float a1, CSprite* s2, int32_t frame2, const int32_t box2[4], int32_t x2, int32_t y2,
                               float sx2, float sy2, float a2) {
  if (!s2 || frameCount < 1 || s2->frameCount < 1) return false;
  UnpackMasks();
  s2->UnpackMasks();
  const bool masks1 = masksUnpacked && maskCount > 0, masks2 = s2->masksUnpacked && s2->maskCount > 0;
  const int32_t m1 = masks1 ? MaskIndex(frame1, maskCount) : 0, m2 = masks2 ? MaskIndex(frame2, s2->maskCount) : 0;
  const int32_t left = std::max(box1[0], box2[0]), right = std::min(box1[2], box2[2]);
  const int32_t top = std::max(box1[1], box2[1]), bottom = std::min(box1[3], box2[3]);
  // When either sprite is scaled or turned, both go through the slower mapping; with scale 1 and
  // angle 0 that mapping gives the same pixels as the integer one.
  const bool plain = sx1 == 1.0f && sy1 == 1.0f && sx2 == 1.0f && sy2 == 1.0f && a1 == 0.0f && a2 == 0.0f;
  const bool unrotated = a1 == 0.0f && a2 == 0.0f;
  // The reciprocals are rounded to float, even though they are held in double.
  const double rx1 = float(1.0 / double(sx1)), ry1 = float(1.0 / double(sy1));
  const double rx2 = float(1.0 / double(sx2)), ry2 = float(1.0 / double(sy2));
  const float fr1x = float(1.0 / double(sx1)), fr1y = float(1.0 / double(sy1));
  const float fr2x = float(1.0 / double(sx2)), fr2y = float(1.0 / double(sy2));
  const float ang1 = float(double(-a1) * kPi / 180.0), ang2 = float(double(-a2) * kPi / 180.0);
  const float s1 = std::sin(ang1), c1 = std::cos(ang1), s2s = std::sin(ang2), c2 = std::cos(ang2);

  // Maps (x, y) into a frame: false when outside it.
  auto Map = [](int64_t x, int64_t y, int32_t ix, int32_t iy, int32_t ox, int32_t oy, int32_t w, int32_t h, bool isPlain,
                bool isUnrotated, double rx, double ry, float frx, float fry, float s, float c, int32_t* fx, int32_t* fy) {
    if (isPlain) {
      const int64_t px = x - ix + ox, py = y - iy + oy;
      if (px < 0 || px >= w || py < 0 || py >= h) return false;
      *fx = int32_t(px);
      *fy = int32_t(py);
      return true;
    }
    if (isUnrotated) {
      // px above -1 lets values such as -0.5, which truncate to 0, through.
      const double px = double(x - ix) * rx + ox, py = double(y - iy) * ry + oy;
      // Truncation toward zero lands in [0, size) exactly for these.
      if (!(px > -1.0 && px < w && py > -1.0 && py < h)) return false;
      *fx = int32_t(px);
      *fy = int32_t(py);
      return true;
    }
    const float dx = float(x - ix), dy = float(y - iy);
    const float px = (dy * s + dx * c) * frx + float(ox), py = (dy * c - dx * s) * fry + float(oy);
    // The negated test also rejects NaN; with px at 0 or more, truncation equals floor.
    if (!(px >= 0.0f && px < float(w) && py >= 0.0f && py < float(h))) return false;
    *fx = int32_t(px);
    *fy = int32_t(py);
    return true;
  };

  for (int64_t x = left; x <= right; ++x)
    for (int64_t y = top; y <= bottom; ++y) {
      int32_t fx1, fy1, fx2, fy2;
      if (!Map(x, y, x1, y1, xOrigin, yOrigin, width, height, plain, unrotated, rx1, ry1, fr1x, fr1y, s1, c1, &fx1, &fy1))
        continue;
      // Sprite 1's mask is tested before sprite 2 is mapped, so empty pixels skip the second
      // mapping.
      if (masks1 && !MaskByte(m1, fx1, fy1)) continue;
      if (!Map(x, y, x2, y2, s2->xOrigin, s2->yOrigin, s2->width, s2->height, plain, unrotated, rx2, ry2, fr2x, fr2y, s2s,
               c2, &fx2, &fy2))
        continue;
      if (!masks2 || s2->MaskByte(m2, fx2, fy2)) return true;
    }
  return false;
}

// The box argument is ignored; a sprite without masks counts as hit, its box test being taken as
// enough.
bool CSprite::PreciseCollisionPoint(int32_t frame, const int32_t[4], int32_t x, int32_t y, float sx, float sy,
                                    float angle, int32_t px, int32_t py) {
  UnpackMasks();
  if (!masksUnpacked || maskCount <= 0) return true;
  if (frameCount < 1) return false;
  const int32_t m = MaskIndex(frame, maskCount);
  const float dx = float(int64_t(px) - x), dy = float(int64_t(py) - y);
  float fx, fy;
  // A turn under 0.0001 degrees is treated as none: the point (15, y) with the instance at x 10,
  // xscale 2 and xOrigin 4 maps to 6.5, which is column 6.
  if (std::fabs(angle) < 0.0001f) {
    fx = dx / sx + float(xOrigin);
    fy = dy / sy + float(yOrigin);
  } else {
    RotatedMapping(dx, dy, angle, sx, sy, xOrigin, yOrigin, &fx, &fy);
  }
  int32_t ix, iy;
  if (!FloorInside(fx, fy, width, height, &ix, &iy)) return false;
  return MaskByte(m, ix, iy);
}

// Scans only the overlap of the sprite's box and the rectangle; the integer path is used only at
// scale 1 with no turn.
bool CSprite::PreciseCollisionRectangle(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float sx, float sy,
                                        float angle, const int32_t rect[4]) {
  UnpackMasks();
  if (!masksUnpacked || maskCount <= 0) return true;
  if (frameCount < 1) return false;
  const int32_t m = MaskIndex(frame, maskCount);
  const int32_t left = std::max(box[0], rect[0]), right = std::min(box[2], rect[2]);
  const int32_t top = std::max(box[1], rect[1]), bottom = std::min(box[3], rect[3]);
  const bool plain = sx == 1.0f && sy == 1.0f && std::fabs(angle) < 0.0001f;
  for (int64_t px = left; px <= right; ++px)
    for (int64_t py = top; py <= bottom; ++py) {
      int32_t ix, iy;
      if (plain) {
        const int64_t fx = px - x + xOrigin, fy = py - y + yOrigin;
        if (fx < 0 || fx >= width || fy < 0 || fy >= height) continue;
        ix = int32_t(fx);
        iy = int32_t(fy);
      } else {
        float fx, fy;
        RotatedMapping(float(px - x), float(py - y), angle, sx, sy, xOrigin, yOrigin, &fx, &fy);
        if (!FloorInside(fx, fy, width, height, &ix, &iy)) continue;
      }
      if (MaskByte(m, ix, iy)) return true;
    }
  return false;
}

bool CSprite::PreciseCollisionEllipse(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float sx, float sy,
                                      float angle, const int32_t rect[4]) {
  UnpackMasks();
  if (!masksUnpacked || maskCount <= 0) return true;
  if (frameCount < 1) return false;
  const int32_t m = MaskIndex(frame, maskCount);
  // Centre and radii use integer halving: a rectangle from 0 to 10 gives centre 5 and radius 5,
  // and pixels on the ellipse's edge count. A zero width or height gives a zero radius; the NaN or
  // infinite quotient then fails the test, so no pixel hits.
  const float ex = float((int64_t(rect[0]) + rect[2]) / 2), ey = float((int64_t(rect[1]) + rect[3]) / 2);
  const float erx = float((int64_t(rect[2]) - rect[0]) / 2), ery = float((int64_t(rect[3]) - rect[1]) / 2);
  const int32_t left = std::max(box[0], rect[0]), right = std::min(box[2], rect[2]);
  const int32_t top = std::max(box[1], rect[1]), bottom = std::min(box[3], rect[3]);
  const bool plain = sx == 1.0f && sy == 1.0f && std::fabs(angle) < 0.0001f;
  for (int64_t px = left; px <= right; ++px)
    for (int64_t py = top; py <= bottom; ++py) {
      const double u = (double(px) - ex) / erx, v = (double(py) - ey) / ery;
      if (!(u * u + v * v <= 1.0)) continue;
      int32_t ix, iy;
      if (plain) {
        const int64_t fx = px - x + xOrigin, fy = py - y + yOrigin;
        if (fx < 0 || fx >= width || fy < 0 || fy >= height) continue;
        ix = int32_t(fx);
        iy = int32_t(fy);
      } else {
        float fx, fy;
        RotatedMapping(float(px - x), float(py - y), angle, sx, sy, xOrigin, yOrigin, &fx, &fy);
        if (!FloorInside(fx, fy, width, height, &ix, &iy)) continue;
      }
      if (MaskByte(m, ix, iy)) return true;
    }
  return false;
}

bool CSprite::PreciseCollisionLine(int32_t frame, const int32_t box[4], int32_t x, int32_t y, float sx, float sy,
                                   float angle, int32_t lx1, int32_t ly1, int32_t lx2, int32_t ly2) {
  UnpackMasks();
  if (!masksUnpacked || maskCount <= 0) return true;
  if (frameCount < 1) return false;
  // Horizontal and vertical lines are tested as a one-pixel-thick rectangle.
  if (lx1 == lx2 || ly1 == ly2) {
    const int32_t rect[4] = {std::min(lx1, lx2), std::min(ly1, ly2), std::max(lx1, lx2), std::max(ly1, ly2)};
    return PreciseCollisionRectangle(frame, box, x, y, sx, sy, angle, rect);
  }
  const int32_t m = MaskIndex(frame, maskCount);
  // Each sample goes through the turned mapping, even at angle 0.
  auto Sample = [&](float dx, float dy) {
    float fx, fy;
    RotatedMapping(dx, dy, angle, sx, sy, xOrigin, yOrigin, &fx, &fy);
    int32_t ix, iy;
    return FloorInside(fx, fy, width, height, &ix, &iy) && MaskByte(m, ix, iy);
  };
  // Steps one room pixel along the line's longer axis, from its lower end to its upper end, within
  // the sprite's box. For (0, 0) to (10, 4) it steps x with slope 0.4, so px 5 samples y 2.
  if (std::abs(int64_t(lx2) - lx1) < std::abs(int64_t(ly2) - ly1)) {
    if (ly1 > ly2) {
      std::swap(lx1, lx2);
      std::swap(ly1, ly2);
    }
    const float slope = float(int64_t(lx2) - lx1) / float(int64_t(ly2) - ly1);
    for (int64_t py = std::max(box[1], ly1); py <= std::min(box[3], ly2); ++py)
      if (Sample(float(py - ly1) * slope + float(lx1) - float(x), float(py - y))) return true;
  } else {
    if (lx1 > lx2) {
      std::swap(lx1, lx2);
      std::swap(ly1, ly2);
    }
    const float slope = float(int64_t(ly2) - ly1) / float(int64_t(lx2) - lx1);
    for (int64_t px = std::max(box[0], lx1); px <= std::min(box[2], lx2); ++px)
      if (Sample(float(px - x), float(px - lx1) * slope + float(ly1) - float(y))) return true;
  }
  return false;
}
