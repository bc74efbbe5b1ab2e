// Text layout and drawing: a UTF-8 text split into UTF-16 lines, measured and
// drawn in the current font with the current alignment. Without a valid
// current font the built-in default font is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontMV;

// The lines of one text; each points into the buffer, ended by a zero.
struct TStringList {
  std::vector<uint16_t> buffer;
  std::vector<size_t> starts;

  void Clear() {
    buffer.clear();
    starts.clear();
  }
  int32_t Count() const { return int32_t(starts.size()); }
  const uint16_t* Line(int32_t i) const { return buffer.data() + starts[size_t(i)]; }
};

enum TextHAlign : int32_t { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
enum TextVAlign : int32_t { kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2 };

// draw_set_font: the index when it names a font, else -1 (the default font).
void Font_SetCurrent(int32_t index);
int32_t Font_GetCurrent();
// 0, 1 and 2 are kept; anything else gives 0.
void Font_SetHAlign(int32_t value);
void Font_SetVAlign(int32_t value);
int32_t Font_GetHAlign();
int32_t Font_GetVAlign();
// Game end: no font, left and top, black at full alpha.
void Draw_ResetTextState();
// The font text operations use now.
CFontMV* Text_Font();

// Splits after the "#" conversion of legacy texts; wrap width < 0: none.
// A null text leaves the list as it is.
void Text_Split(const char* text, int32_t wrapWidth, TStringList* list);
void Text_Split(const CFontMV* font, const char* text, int32_t wrapWidth, TStringList* list);
int32_t Text_Width(const char* text, int32_t separation, int32_t wrapWidth);
int32_t Text_Height(const char* text, int32_t separation, int32_t wrapWidth);
// Positions are room coordinates, colours script colours, angles degrees.
void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);

int32_t Utf16Length(const uint16_t* text);
