// The point-in-triangle test shared by the collision built-ins and the
// vector sprites' shape test.
#pragma once

// Barycentric test: the edge from the second to the third corner is outside.
// A degenerate triangle holds no point.
inline bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
  const float v0x = x3 - x1, v0y = y3 - y1, v1x = x2 - x1, v1y = y2 - y1, v2x = px - x1, v2y = py - y1;
  const float d00 = v0x * v0x + v0y * v0y, d01 = v0x * v1x + v0y * v1y, d02 = v0x * v2x + v0y * v2y;
  const float d11 = v1x * v1x + v1y * v1y, d12 = v1x * v2x + v1y * v2y;
  const float denominator = d00 * d11 - d01 * d01;
  if (denominator == 0.0f) return false;
  const float inv = 1.0f / denominator;
  const float u = (d11 * d02 - d01 * d12) * inv, v = (d00 * d12 - d01 * d02) * inv;
  return u >= 0 && v >= 0 && u + v < 1;
}
