/*
 * Draws a sprite frame in each of the ways the script side asks for: plain, scaled and turned with
 * colour and alpha, stretched to a size, a part, a part with four corner colours, onto four
 * corners, and tiled over a region. Draw and DrawExt pass skeleton sprites to the skeleton draw
 * hook and vector sprites to DrawVector, and DrawTiled passes vector sprites to DrawVectorTiled;
 * the other methods draw bitmap sprites only. For a bitmap sprite the frame comes from FrameIndex,
 * and it is drawn through its texture-page entry when the sprite has page entries, else through
 * its own texture id (-1 when there is none). A failed draw is written to the error console with
 * the sprite's name.
 */
#include "gfx/sprite.h"

#include "core/console.h"
#include "gfx/matrix.h"
#include "gfx/primitives.h"
#include "gfx/render_state.h"
#include "gfx/texture_page.h"
#include "gfx/viewport.h"

#include <algorithm>
#include <cmath>

namespace {


// Degrees to radians, worked in double with pi at float precision and narrowed to float, the same
// sum DrawExt does inline.
float Math_DegToRad(float x) { return float(double(x) * 3.1415927410125732 / 180.0); }

// Refreshes the world cull rectangle first when the world has changed. True when the square of
// half-side r around (cx, cy) overlaps that rectangle, so a circle near a corner can pass.
bool CircleVisible(double cx, double cy, double r) {
  if (g_WorldChanged) GR_UpdateWorldCullRect();
  return cy + r >= g_WorldCullTop && cy - r <= g_WorldCullBottom && cx + r >= g_WorldCullLeft &&
         cx - r <= g_WorldCullRight;
}

// Only a failed draw is reported; a sprite without a name is reported with an empty name.
void Report(const CSprite* s, bool ok) {
  if (!ok) err_csol->Output("Error attempting to draw sprite %s\n", s->name ? s->name : "");
}

}  // namespace

// Position only: no scale, turn, colour change or alpha.
void CSprite::Draw(int32_t frame, float x, float y) {
  if (frameCount <= 0) return;
  // The cull circle has the unscaled bounding radius around (x, y); skeleton sprites are never
  // culled here, and no sprite is culled while g_2DCulling is set.
  if (!g_2DCulling && kind != kSpriteSkeleton && !CircleVisible(x, y, boundingRadius)) return;
  if (kind == kSpriteSkeleton) {
    if (skeleton && g_SpriteSkeletonHooks.draw)
      g_SpriteSkeletonHooks.draw(skeleton, frame, x, y, 1, 1, 0, 0xFFFFFF, 1);
    return;
  }
  if (kind == kSpriteVector) {
    DrawVector(frame, float(xOrigin), float(yOrigin), x, y, 1, 1, 0, 0xFFFFFF, 1);
    return;
  }
  // A kind other than the three known ones draws nothing.
  if (kind != kSpriteBitmap) return;
  const int32_t i = FrameIndex(frame);
  // The frame's top-left corner is the position less the origin.
  const float px = x - float(xOrigin), py = y - float(yOrigin);
  // A page-entry sprite indexes pageEntries directly; an own-texture sprite is checked against
  // textureCount and draws with -1 beyond it.
  if (pageEntries) Report(this, TexturePage_Draw(pageEntries[i], px, py));
  else Report(this, Texture_Draw(textures && i < textureCount ? textures[i] : -1, px, py));
}

// The origin is passed to the draw so that scaling and turning happen about it.
void CSprite::DrawExt(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
  if (frameCount <= 0) return;
  // The cull radius grows with the larger scale magnitude: radius 20 with xscale -3 and yscale 1
  // gives 60. No culling is done in 3D mode.
  if (!g_3DMode && !g_2DCulling && kind != kSpriteSkeleton) {
    const float r = float(boundingRadius) * std::max(std::fabs(xscale), std::fabs(yscale));
    if (!CircleVisible(x, y, r)) return;
  }
  if (kind == kSpriteSkeleton) {
    if (skeleton && g_SpriteSkeletonHooks.draw)
      g_SpriteSkeletonHooks.draw(skeleton, frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (kind == kSpriteVector) {
    DrawVector(frame, float(xOrigin), float(yOrigin), x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (kind != kSpriteBitmap) return;
  const int32_t i = FrameIndex(frame);
  const float radians = float(double(angle) * 3.1415927410125732 / 180.0);
  if (pageEntries)
    Report(this, TexturePage_DrawExt(pageEntries[i], float(xOrigin), float(yOrigin), x, y, xscale, yscale, radians,
                                     colour, alpha));
  else
    Report(this, Texture_DrawExt(textures && i < textureCount ? textures[i] : -1, float(xOrigin), float(yOrigin), x, y,
                                 xscale, yscale, radians, colour, alpha));
}

// Maps the whole frame onto a w x h rectangle with its top-left corner at (x, y); the sprite's
// origin is ignored and nothing is culled.
void CSprite::DrawStretched(int32_t frame, float x, float y, float w, float h, uint32_t colour, float alpha) {
  if (frameCount <= 0 || w <= 0 || h <= 0 || width <= 0 || height <= 0 || kind != kSpriteBitmap) return;
  const int32_t i = FrameIndex(frame);
  // A 32 x 16 sprite stretched to 64 x 64 gives xs 2 and ys 4.
  const float xs = w / float(width), ys = h / float(height);
  if (pageEntries) Report(this, TexturePage_DrawExt(pageEntries[i], 0, 0, x, y, xs, ys, 0, colour, alpha));
  else Report(this, Texture_DrawExt(textures && i < textureCount ? textures[i] : -1, 0, 0, x, y, xs, ys, 0, colour, alpha));
}

// Draws a region of the frame with no turn and no culling.
void CSprite::DrawPart(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) {
  if (frameCount <= 0 || kind != kSpriteBitmap) return;
  const int32_t i = FrameIndex(frame);
  if (pageEntries)
    Report(this, TexturePage_DrawPart(pageEntries[i], left, top, w, h, x, y, xscale, yscale, 0, colour, alpha));
  else
    Report(this, Texture_DrawPart(textures && i < textureCount ? textures[i] : -1, left, top, w, h, x, y, xscale, yscale,
                                  0, colour, alpha));
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float w, float h, float x, float y, float xscale,
                          float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (frameCount <= 0 || kind != kSpriteBitmap) return;
  // The cull circle is centred where the middle of the part lands after the turn and the larger of
  // the two scales, with half the part's diagonal times that scale as its radius: a 10 x 10 part
  // at angle 0 and scale 1 gives the centre (x + 5, y + 5) and a radius of about 7.07.
  const float radians = Math_DegToRad(angle);
  if (!g_2DCulling) {
    const float c = std::cos(radians), s = std::sin(radians);
    const float m = std::max(xscale, yscale);
    const double cx = x + (c * w / 2 + s * h / 2) * m, cy = y - (s * w / 2 - c * h / 2) * m;
    const double r = std::sqrt(double(w) * w + double(h) * h) * m / 2;
    if (!CircleVisible(cx, cy, r)) return;
  }
  const int32_t i = FrameIndex(frame);
  if (pageEntries)
    Report(this, TexturePage_DrawGeneral(pageEntries[i], left, top, w, h, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                                         alpha));
  else
    Report(this, Texture_DrawGeneral(textures && i < textureCount ? textures[i] : -1, left, top, w, h, x, y, xscale,
                                     yscale, radians, c1, c2, c3, c4, alpha));
}

// Only sprites with page entries can be drawn onto four corners; a sprite with only its own
// textures draws nothing here.
void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) {
  if (frameCount <= 0 || !pageEntries || kind != kSpriteBitmap) return;
  Report(this, TexturePage_DrawPos(pageEntries[FrameIndex(frame)], x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha));
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                        float alpha) {
  // Vector sprites are tiled before the frame count is checked.
  if (kind == kSpriteVector) {
    DrawVectorTiled(frame, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth, regionHeight,
                    colour, alpha);
    return;
  }
  if (frameCount <= 0 || kind != kSpriteBitmap) return;
  const int32_t i = FrameIndex(frame);
  if (pageEntries)
    Report(this, TexturePage_DrawTiled(pageEntries[i], float(xOrigin), float(yOrigin), x, y, xscale, yscale, htiled,
                                       vtiled, regionLeft, regionTop, regionWidth, regionHeight, colour, alpha));
  else
    Report(this, Texture_DrawTiled(textures && i < textureCount ? textures[i] : -1, float(xOrigin), float(yOrigin), x,
                                   y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth, regionHeight,
                                   colour, alpha));
}
