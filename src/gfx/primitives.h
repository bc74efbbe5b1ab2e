// Immediate-mode shapes over the batcher, and the draw colour and alpha that
// every 2D drawer uses. Coordinates f32, colours script colours 0xBBGGRR.
#pragma once

#include <cstdint>

extern uint32_t g_DrawColour;   // device word; its alpha byte equals g_DrawAlpha
// Byte form of the draw alpha as AlphaByte gives it; GR_Draw_GetAlpha divides it by 255.
extern uint8_t g_DrawAlpha;
// Change it only through GR_Draw_SetCirclePrecision, which also refills the tables the circle-like
// shapes read.
extern int32_t g_CirclePrecision;

// alpha << 24 | red << 16 | green << 8 | blue of a script colour.
uint32_t ConvertColour(uint32_t colour, uint8_t alpha);
// a clamped to 0..1, times 255, truncated.
uint8_t AlphaByte(float a);

// Result is a script colour 0xBBGGRR.
uint32_t GR_MakeColour(uint8_t r, uint8_t g, uint8_t b);
void GR_Draw_SetColour(uint32_t colour);
// Returns the updated device word.
uint32_t GR_Draw_SetAlpha(float alpha);
// Script-order colour with the alpha byte still in bits 24..31.
uint32_t GR_Draw_GetColour();
float GR_Draw_GetAlpha();
// Flushes queued draws, then clears the whole target with depth 1.
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint8_t outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2,
                            uint32_t c3, uint8_t outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, uint8_t outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                             uint8_t outline);
// Clamped to 4..64 and rounded down to a multiple of 4.
void GR_Draw_SetCirclePrecision(int32_t n);
void GR_Draw_Circle(float x, float y, float r, uint8_t outline);
// c1 fills the centre and c2 the rim.
void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, uint8_t outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, uint8_t outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint8_t outline);
// Colours here are device words.
void GR_Draw_EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, uint8_t outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, uint8_t outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t c1, uint32_t c2,
                             uint8_t outline);
// rx and ry are corner diameters, clamped to the rectangle's width and height.
void GR_Draw_RoundRectCore(float left, float top, float right, float bottom, float rx, float ry, uint32_t centre,
                           uint32_t edge, uint8_t outline);
// texture: -1, a texture id in use, or a page-entry value; else a fatal error.
void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Submits the collected vertices; does nothing for an unknown kind or too few vertices.
void GR_Draw_PrimitiveEnd();
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, uint8_t raised);
// amount is a percentage 0..100; direction 1, 2 and 3 grow from right, top and bottom, any other
// value from the left.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t low,
                       uint32_t middle, uint32_t high, int32_t direction, uint8_t showBack, uint8_t showBorder);
// Must run before any circle, ellipse or rounded rectangle is drawn, to fill the sine tables.
void GR_Draw_Init();
