/*
 * Lays out and draws text. Text_Split turns a UTF-8 string into one UTF-16 buffer whose lines are
 * separated by zeros; the measuring functions read that buffer and the drawing functions walk it
 * line by line. The current font index and the two alignments are file-level state, set through
 * the Font_ setters and read on every call; Text_Font falls back to the default font when the
 * index names none. DrawLines and DrawLinesTransformed place each line by the alignment and hand
 * it to one of four CFontMV line drawers. Each drawer places glyphs by their offset and advance,
 * drawing them through the font's sprite or as quads from its texture or texture page entry.
 */
#include "gfx/text.h"

#include "core/text_lines.h"
#include "core/utf8.h"
#include "gfx/debug_overlay.h"
#include "gfx/font.h"
#include "gfx/primitives.h"
#include "gfx/readback.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

// -1 means no font has been chosen, and Text_Font then uses the default font.
int32_t s_CurrentFont = -1;
int32_t s_HAlign = kAlignLeft;
int32_t s_VAlign = kAlignTop;

constexpr uint16_t kCR = 13, kLF = 10, kSpace = 32;
// Text_Split treats a wrap width at or above this, or below zero, as no wrapping.
constexpr int32_t kNoWrap = 10000000;

bool IsBreak(uint16_t c) { return c == kCR || c == kLF; }

// The pair CR LF (or LF CR) is one break: the index after it.
size_t SkipBreak(const std::vector<uint16_t>& b, size_t at, size_t end) {
  // A CR CR or LF LF pair counts as two breaks and gives two lines; only mixed pairs merge into
  // one break.
  if (at + 1 < end && IsBreak(b[at + 1]) && b[at + 1] != b[at]) return at + 2;
  return at + 1;
}

// Cuts the first end characters of the buffer at every break, recording each line start and
// overwriting the break, or the first character of a pair, with zero. A trailing break adds no
// empty line after it, so "a\n" gives one line while "\n\n" gives two empty ones; an empty text
// gives none.
void SplitUnwrapped(TStringList* list, size_t end) {
  std::vector<uint16_t>& b = list->buffer;
  size_t s = 0;
  while (s < end) {
    size_t p = s;
    while (p < end && !IsBreak(b[p])) ++p;
    list->starts.push_back(s);
    if (p >= end) break;
    // The next start must be found before the zero is written, because SkipBreak compares the
    // break with the character after it.
    const size_t next = SkipBreak(b, p, end);
    b[p] = 0;
    s = next;
  }
}

// Fills lines greedily by glyph advance. Leading spaces stay in the line but are not measured. A
// line ends at a break, at the last space that fits, or after the whole word when no space comes
// before it; lines left with only spaces are dropped. Writing b[e] is in range even when e equals
// end, because Text_Split gives the buffer one element past the text.
void SplitWrapped(const CFontMV* font, TStringList* list, size_t end, int32_t width) {
  std::vector<uint16_t>& b = list->buffer;
  size_t s = 0;
  while (s < end) {
    size_t p = s;
    while (p < end && b[p] == kSpace) ++p;
    const size_t measured = p;
    int64_t w = 0;
    while (p < end && w < width && !IsBreak(b[p])) {
      w += font->GetShift(b[p]);
      ++p;
    }
    // Example: width 10 and advances of 4. After three characters w is 12, so p backs up to 2 and
    // only two characters fit; a sum landing exactly on the width keeps its last character.
    if (w > width && p > measured) --p;
    // A break within reach ends the line there, and that line is recorded even when it is empty or
    // only spaces.
    if (p < end && IsBreak(b[p])) {
      const size_t next = SkipBreak(b, p, end);
      b[p] = 0;
      list->starts.push_back(s);
      s = next;
      continue;
    }
    // The first character alone is wider than the line: the rest makes no lines.
    if (p == s) break;
    size_t at = p;
    if (p < end && b[p] != kSpace) {
      size_t q = p;
      while (q > s && b[q] != kSpace) --q;
      if (b[q] == kSpace) {
        at = q;
      } else {
        // A word longer than the line gets a line of its own.
        at = p;
        while (at < end && b[at] != kSpace && !IsBreak(b[at])) ++at;
      }
    }
    // Spaces just before the cut are trimmed from the line. next skips the single character at the
    // cut, or the whole pair when the cut is a break.
    size_t e = at;
    while (e > s && b[e - 1] == kSpace) --e;
    size_t next = at + 1;
    if (at < end && IsBreak(b[at])) next = SkipBreak(b, at, end);
    if (e > s) {
      b[e] = 0;
      list->starts.push_back(s);
    }
    s = next;
  }
}

// A negative separation makes the line step equal the font's height of "M".
int32_t Separation(const CFontMV* font, int32_t separation) {
  static const uint16_t kM[] = {'M', 0};
  return separation < 0 ? font->TextHeight(kM) : separation;
}

// Truncates instead of rounding, so alpha 0.5 gives 127; values outside 0..1 clamp to 0 or 255.
uint8_t AlphaTruncated(float alpha) {
  const float a = alpha * 255.0f;
  return uint8_t(a <= 0.0f ? 0 : a >= 255.0f ? 255 : int(a));
}

// Marks each corner in bit 0 and bit 16: corners 0 to 3 get the pairs (bit 16, bit 0) = 00, 01,
// 10, 11. This changes those two bytes by at most one step.
void ApplyCornerIds(uint32_t c[4]) {
  c[0] &= ~0x00010001u;
  c[1] = (c[1] | 1u) & ~0x00010000u;
  c[2] = (c[2] & ~1u) | 0x00010000u;
  c[3] |= 0x00010001u;
}

// The texture a font's own glyphs are drawn from: its page entry's, else its
// own; null for a sprite font or none.
TextureSlot* GlyphSlot(const CFontMV& f) {
  if (f.sprite >= 0) return nullptr;
  TextureSlot* slot = f.entry ? Texture_GetSlot(f.entry->tpage) : Texture_GetSlot(f.textureId);
  return slot && slot->texture ? slot : nullptr;
}

// One glyph quad: corners top-left, top-right, bottom-right, bottom-left,
// with the glyph's texture rectangle grown by the margin.
void GlyphQuad(const CFontMV& f, TextureSlot* slot, const FontGlyph* g, const float corners[8], uint32_t colour) {
  // The margin grows the texture rectangle only for a font on a page entry. Rectangles are in
  // texels and are scaled by the slot's texel size when written.
  const float m = f.glyphMargin;
  float u1, v1, u2, v2;
  if (f.entry) {
    u1 = float(f.entry->sourceX) + g->x - m;
    v1 = float(f.entry->sourceY) + g->y - m;
    u2 = float(f.entry->sourceX) + g->x + g->width + m;
    v2 = float(f.entry->sourceY) + g->y + g->height + m;
  } else {
    u1 = g->x;
    v1 = g->y;
    u2 = float(g->x) + g->width;
    v2 = float(g->y) + g->height;
  }
  uint32_t c[4] = {colour, colour, colour, colour};
  if (g_CornerIdSwitch) ApplyCornerIds(c);
  Texture_WriteQuad(slot->texture, corners, u1 * slot->texelWidth, v1 * slot->texelHeight, u2 * slot->texelWidth,
                    v2 * slot->texelHeight, c);
}

// An outline glyph whose atlas has no cell for it has no texels to show; it
// still advances.
bool HasTexels(const CFontMV& f, const FontGlyph* g) { return f.entry || g->x != 65535 || g->y != 65535; }

// Swaps the lowest and third bytes of the script colour and puts alpha in the top byte, ORed with
// any top byte the colour already had. Example: colour 0x0000FF at alpha 1 gives 0xFFFF0000.
uint32_t DeviceColour(uint32_t colour, float alpha) {
  const uint32_t a = uint32_t(AlphaTruncated(alpha)) | (colour >> 24);
  return a << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Corner colours of a glyph between p and p + shift of a line total wide.
void CornerColours(int32_t p, int32_t shift, int32_t total, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                   uint32_t out[4]) {
  // A line whose glyphs all have no advance takes the starting colours.
  const float a = total ? float(p) / float(total) : 0.0f;
  // Example: total 100, p 25, shift 25. The glyph's left corners take a quarter of the way from c1
  // to c2 (top) and from c4 to c3 (bottom), and its right corners half the way.
  const float b = total ? float(p + shift) / float(total) : 0.0f;
  out[0] = Colour_Lerp(c1, c2, a);
  out[1] = Colour_Lerp(c1, c2, b);
  out[2] = Colour_Lerp(c4, c3, b);
  out[3] = Colour_Lerp(c4, c3, a);
}

void DrawGlyphGeneral(const CFontMV& f, const FontGlyph* g, float x, float y, float xs, float ys, float radians,
                      const uint32_t c[4], float alpha) {
  if (f.entry)
    TexturePage_DrawGeneral(f.entry, g->x, g->y, g->width, g->height, x, y, xs, ys, radians, c[0], c[1], c[2], c[3],
                            alpha);
  else
    Texture_DrawGeneral(f.textureId, g->x, g->y, g->width, g->height, x, y, xs, ys, radians, c[0], c[1], c[2], c[3],
                        alpha);
}

}  // namespace

// ---- text state ----

void Font_SetCurrent(int32_t index) {
  // For an unknown index, Font_Default's result is not kept and -1 is stored, so later calls still
  // go through Text_Font's fallback.
  if (Font_Exists(index)) {
    s_CurrentFont = index;
    return;
  }
  Font_Default();
  s_CurrentFont = -1;
}

int32_t Font_GetCurrent() { return s_CurrentFont; }

void Font_SetHAlign(int32_t value) { s_HAlign = value >= 0 && value <= 2 ? value : kAlignLeft; }
void Font_SetVAlign(int32_t value) { s_VAlign = value >= 0 && value <= 2 ? value : kAlignTop; }
int32_t Font_GetHAlign() { return s_HAlign; }
int32_t Font_GetVAlign() { return s_VAlign; }

void Draw_ResetTextState() {
  s_CurrentFont = -1;
  s_HAlign = kAlignLeft;
  s_VAlign = kAlignTop;
  GR_Draw_SetColour(0);
  GR_Draw_SetAlpha(1.0f);
}

CFontMV* Text_Font() {
  // The index is checked on every call, so a font that stops existing after Font_SetCurrent gives
  // way to the default font.
  if (CFontMV* f = Font_Exists(s_CurrentFont) ? Font_Data(s_CurrentFont) : nullptr) return f;
  return Font_Default();
}

int32_t Utf16Length(const uint16_t* text) {
  int32_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// ---- splitting and measuring ----

void Text_Split(const CFontMV* font, const char* text, int32_t wrapWidth, TStringList* list) {
  if (!text || !list) return;
  list->Clear();
  // ConvertHashNewlines works in place, so the caller's text is copied first. Its result bounds
  // how many characters are decoded, and the buffer gets one more zero so the last line is always
  // terminated.
  std::string copy = text;
  const int32_t n = ConvertHashNewlines(copy.data());
  list->buffer.assign(size_t(n > 0 ? n : 0) + 1, 0);
  size_t end = 0;
  for (const char* p = copy.c_str(); *p && end < size_t(n);) list->buffer[end++] = Utf8Decode(&p);
  // Only wrapping measures glyphs, so only SplitWrapped uses the font.
  if (wrapWidth < 0 || wrapWidth >= kNoWrap)
    SplitUnwrapped(list, end);
  else
    SplitWrapped(font, list, end, wrapWidth);
}

void Text_Split(const char* text, int32_t wrapWidth, TStringList* list) {
  Text_Split(Text_Font(), text, wrapWidth, list);
}

// The separation has no effect on the width; the result is the widest line, or 0 when there are no
// lines.
int32_t Text_Width(const char* text, int32_t, int32_t wrapWidth) {
  const CFontMV* font = Text_Font();
  TStringList lines;
  Text_Split(font, text, wrapWidth, &lines);
  int32_t widest = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) widest = std::max(widest, font->TextWidth(lines.Line(i)));
  return widest;
}

int32_t Text_Height(const char* text, int32_t separation, int32_t wrapWidth) {
  const CFontMV* font = Text_Font();
  TStringList lines;
  Text_Split(font, text, wrapWidth, &lines);
  if (lines.Count() == 0) return 0;
  static const uint16_t kM[] = {'M', 0};
  // Only the first line counts its full height, and each further line adds one separation.
  // Example: three lines, an "M" 16 high and separation -1 give 16 + 2 × 16 = 48. The sum is built
  // in 64 bits and clamped to int32.
  const int64_t h = int64_t(font->TextHeight(kM)) + int64_t(lines.Count() - 1) * Separation(font, separation);
  return int32_t(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

// ---- drawing ----

namespace {

// The start of the first line and the step between lines after the vertical
// alignment, and each line's horizontal alignment offset, for the plain forms.
template <class DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, DrawLine draw) {
  const CFontMV* font = Text_Font();
  TStringList lines;
  Text_Split(font, text, wrapWidth, &lines);
  const int64_t sep = Separation(font, separation);
  const int64_t n = lines.Count();
  // Middle and bottom alignment move the block up by half or all of n line steps, using integer
  // division: 3 lines of 16 move up 24 for middle and 48 for bottom.
  if (s_VAlign == kAlignMiddle) y -= float(n * sep / 2);
  else if (s_VAlign == kAlignBottom) y -= float(n * sep);
  for (int32_t i = 0; i < lines.Count(); ++i, y += float(sep)) {
    const uint16_t* line = lines.Line(i);
    // An empty line draws nothing but still takes its step.
    if (!*line) continue;
    int32_t dx = 0;
    // Centring halves the width with integer division, so a width of 15 shifts the line by 7.
    if (s_HAlign == kAlignCentre) dx = -(font->TextWidth(line) / 2);
    else if (s_HAlign == kAlignRight) dx = -font->TextWidth(line);
    draw(*font, x + float(dx), y, line);
  }
}

template <class DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle, DrawLine draw) {
  const CFontMV* font = Text_Font();
  TStringList lines;
  Text_Split(font, text, wrapWidth, &lines);
  const float sep = float(Separation(font, separation));
  // Lines step along the rotated downward axis, (sin, cos) × yscale × separation, and the
  // alignment offset runs along the rotated baseline (cos, -sin). Example: at 90 degrees the lines
  // step right by yscale × separation.
  const float r = angle * 3.1415927f / 180.0f;
  const float s = std::sin(r), c = std::cos(r);
  const float dx = s * yscale * sep, dy = c * yscale * sep;
  const float n = float(lines.Count());
  if (s_VAlign == kAlignMiddle) {
    x -= n * dx * 0.5f;
    y -= n * dy * 0.5f;
  } else if (s_VAlign == kAlignBottom) {
    x -= n * dx;
    y -= n * dy;
  }
  for (int32_t i = 0; i < lines.Count(); ++i, x += dx, y += dy) {
    const uint16_t* line = lines.Line(i);
    if (!*line) continue;
    float h = 0;
    if (s_HAlign == kAlignCentre) h = -float(font->TextWidth(line)) * xscale * 0.5f;
    else if (s_HAlign == kAlignRight) h = -float(font->TextWidth(line)) * xscale;
    draw(*font, x + h * c, y - h * s, line);
  }
}

// Only the plain-coloured forms are timed: the four-colour ones are rare.
constexpr uint32_t kTextSectionColour = 0x00FFFF00u;

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
  DebugOverlaySection section(kTextSectionColour, "Text");
  // Colour and alpha are read once, so every line of this call uses the same values.
  const uint32_t colour = GR_Draw_GetColour();
  const float alpha = GR_Draw_GetAlpha();
  DrawLines(x, y, text, separation, wrapWidth, [&](const CFontMV& f, float lx, float ly, const uint16_t* line) {
    f.DrawLine(lx, ly, line, colour, alpha);
  });
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  DrawLines(x, y, text, separation, wrapWidth, [&](const CFontMV& f, float lx, float ly, const uint16_t* line) {
    f.DrawLineColour(lx, ly, line, c1, c2, c3, c4, alpha);
  });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle) {
  DebugOverlaySection section(kTextSectionColour, "Text");
  const uint32_t colour = GR_Draw_GetColour();
  const float alpha = GR_Draw_GetAlpha();
  DrawLinesTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                       [&](const CFontMV& f, float lx, float ly, const uint16_t* line) {
                         f.DrawLineTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
                       });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  DrawLinesTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle,
                       [&](const CFontMV& f, float lx, float ly, const uint16_t* line) {
                         f.DrawLineTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
                       });
}

// ---- one line in one font ----

void CFontMV::DrawLine(float x, float y, const uint16_t* line, uint32_t colour, float alpha) const {
  // In a sprite font, each non-space glyph's width field is passed as DrawExt's first argument and
  // the colour's top byte is dropped; spaces only advance. This form scales by the font's own
  // xscale and yscale, not by values from the caller.
  if (sprite >= 0) {
    CSprite* s = Sprite_Data(sprite);
    if (!s) return;
    for (const uint16_t* p = line; *p; ++p) {
      const FontGlyph* g = GetGlyph(*p);
      if (!g) continue;
      if (*p != kSpace) s->DrawExt(g->width, x + g->offset * xscale, y, xscale, yscale, 0.0f, colour & 0xFFFFFF, alpha);
      x += g->shift * xscale;
    }
    return;
  }
  // A font with no usable texture draws nothing, and characters without a glyph are skipped
  // without advancing.
  TextureSlot* slot = GlyphSlot(*this);
  if (!slot) return;
  const uint32_t word = DeviceColour(colour, alpha);
  const float m = glyphMargin;
  for (const uint16_t* p = line; *p; ++p) {
    const FontGlyph* g = GetGlyph(*p);
    if (!g) continue;
    // The quad grows by the margin on every side; a glyph without texels still advances.
    const float left = x + g->offset * xscale - m, top = y - m;
    const float right = x + g->offset * xscale + g->width * xscale + m, bottom = y + g->height * yscale + m;
    const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
    if (HasTexels(*this, g)) GlyphQuad(*this, slot, g, corners, word);
    x += g->shift * xscale;
  }
}

void CFontMV::DrawLineTransformed(float x, float y, const uint16_t* line, float xs, float ys, float angle,
                                  uint32_t colour, float alpha) const {
  // Angles under 0.001 degrees use an exact sine of 0 and cosine of 1, so unturned text gets no
  // rounding drift.
  const bool turned = std::fabs(angle) >= 0.001f;
  const float r = angle * 0.0174532924f;
  const float s = turned ? std::sin(r) : 0.0f, c = turned ? std::cos(r) : 1.0f;
  if (sprite >= 0) {
    CSprite* spr = Sprite_Data(sprite);
    if (!spr) return;
    for (const uint16_t* p = line; *p; ++p) {
      const FontGlyph* g = GetGlyph(*p);
      if (!g) continue;
      if (*p != kSpace)
        spr->DrawExt(g->width, x + c * xs * g->offset, y - s * xs * g->offset, xs, ys, angle, colour & 0xFFFFFF,
                     alpha);
      // The pen moves along the rotated baseline. Screen y grows downward and y falls with the
      // sine, so a positive angle turns the text counter-clockwise on screen.
      x += c * xs * g->shift;
      y -= s * xs * g->shift;
    }
    return;
  }
  TextureSlot* slot = GlyphSlot(*this);
  if (!slot) return;
  const uint32_t word = DeviceColour(colour, alpha);
  const float m = glyphMargin;
  for (const uint16_t* p = line; *p; ++p) {
    const FontGlyph* g = GetGlyph(*p);
    if (!g) continue;
    const float ax = x + c * xs * g->offset, ay = y - s * xs * g->offset;
    const float w = g->width * xs, h = g->height * ys;
    // The corners are the top-left, then the top-right along (cos, -sin) × width, then the
    // bottom-right adding (sin, cos) × height, then the bottom-left. The margin is applied along
    // the screen axes, not the rotated ones.
    const float corners[8] = {ax - m,                 ay - m,
                              ax + c * w + m,         ay - s * w - m,
                              ax + c * w + s * h + m, ay - s * w + c * h + m,
                              ax + s * h - m,         ay + c * h + m};
    if (HasTexels(*this, g)) GlyphQuad(*this, slot, g, corners, word);
    x += c * xs * g->shift;
    y -= s * xs * g->shift;
  }
}

void CFontMV::DrawLineColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) const {
  // Both availability checks run before any glyph, so a missing sprite or texture draws nothing at
  // all.
  CSprite* spr = sprite >= 0 ? Sprite_Data(sprite) : nullptr;
  if (sprite >= 0 && !spr) return;
  if (sprite < 0 && !GlyphSlot(*this)) return;
  // Positions are in unscaled advance units, so the gradient spans the whole line at any scale.
  const int32_t total = TextWidth(line);
  int32_t pos = 0;
  for (const uint16_t* p = line; *p; ++p) {
    const FontGlyph* g = GetGlyph(*p);
    if (!g) continue;
    uint32_t cs[4];
    CornerColours(pos, g->shift, total, c1, c2, c3, c4, cs);
    if (spr) {
      if (*p != kSpace)
        spr->DrawGeneral(g->width, 0, 0, float(spr->width), float(spr->height), x + g->offset * xscale, y, xscale,
                         yscale, 0.0f, cs[0], cs[1], cs[2], cs[3], alpha);
    } else if (HasTexels(*this, g)) {
      DrawGlyphGeneral(*this, g, x + g->offset * xscale, y, xscale, yscale, 0.0f, cs, alpha);
    }
    x += g->shift * xscale;
    pos += g->shift;
  }
}

void CFontMV::DrawLineTransformedColour(float x, float y, const uint16_t* line, float xs, float ys, float angle,
                                        uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const {
  CSprite* spr = sprite >= 0 ? Sprite_Data(sprite) : nullptr;
  if (sprite >= 0 && !spr) return;
  if (sprite < 0 && !GlyphSlot(*this)) return;
  // Unlike DrawLineTransformed, this form has no small-angle cut-off.
  const float r = angle * 0.0174532924f;
  const float s = std::sin(r), c = std::cos(r);
  const int32_t total = TextWidth(line);
  int32_t pos = 0;
  for (const uint16_t* p = line; *p; ++p) {
    const FontGlyph* g = GetGlyph(*p);
    if (!g) continue;
    uint32_t cs[4];
    CornerColours(pos, g->shift, total, c1, c2, c3, c4, cs);
    const float ax = x + c * g->offset * xs, ay = y - s * g->offset * xs;
    if (spr) {
      if (*p != kSpace)
        spr->DrawGeneral(g->width, 0, 0, float(spr->width), float(spr->height), ax, ay, xs, ys, angle, cs[0], cs[1],
                         cs[2], cs[3], alpha);
    } else if (HasTexels(*this, g)) {
      DrawGlyphGeneral(*this, g, ax, ay, xs, ys, r, cs, alpha);
    }
    x += c * xs * g->shift;
    y -= s * xs * g->shift;
    pos += g->shift;
  }
}
