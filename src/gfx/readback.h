// Pixels read back from the screen and from surfaces, written into
// surfaces and copied between them, and the colour operations that scripts
// and drawing share. Pixel buffers are memory-manager blocks of 32-bit words
// 0xAARRGGBB, rows top to bottom without padding; the caller frees them.
#pragma once

#include <cstdint>

struct NativeTexture;
class TBitmap;

// width and height are in-out: the clipped size is written back.
uint32_t* Screen_GrabPixels(int32_t boundWidth, int32_t boundHeight, int32_t x, int32_t y, int32_t* width,
                            int32_t* height);
uint32_t* Surface_GrabPixels(NativeTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void Surface_PutPixels(const uint32_t* pixels, NativeTexture* texture, int32_t x, int32_t y, int32_t width,
                       int32_t height);
void Surface_CopyPart(NativeTexture* destination, int32_t x, int32_t y, NativeTexture* source, int32_t sx, int32_t sy,
                      int32_t width, int32_t height);
TBitmap* GR_Screen_GrabToBitmap(int32_t x, int32_t y, int32_t width, int32_t height);
TBitmap* GR_Surface_GrabToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// The pixel as a script colour with the alpha in the top byte: 0xAABBGGRR.
uint32_t GR_Screen_GetPixel(int32_t x, int32_t y);

// Script colours are 0xBBGGRR; a triple is {hue, saturation, value} bytes.
void Colour_GetHSV(uint32_t colour, uint8_t hsv[3]);
uint32_t Colour_FromHSV(const uint8_t hsv[3]);
uint32_t Colour_Lerp(uint32_t colour1, uint32_t colour2, float amount);
uint32_t Colour_LerpRGB(uint32_t colour1, uint32_t colour2, float amount);
uint8_t Colour_AlphaToByte(float alpha);
uint32_t Colour_SetAlpha(uint32_t deviceColour, uint8_t alpha);
void RGBTriple_Set(uint8_t triple[3], uint8_t b0, uint8_t b1, uint8_t b2);
void RGBTriple_SetReversed(uint8_t triple[3], uint8_t b0, uint8_t b1, uint8_t b2);
int32_t RGBTriple_ToInt(const uint8_t triple[3]);
void Vec3_Normalise(float v[3]);
