// The largest sizes game code may ask of the built-ins that make room.
// A request past them gets the built-in's failure value and an error report
// instead of an attempt that would take more memory than the game should
// (or could) have; the README's limits section lists the same figures.
#pragma once

#include <cstdint>

// Script values in one array made by array_create (16 bytes each: 256 MB).
constexpr int32_t kMaxScriptArrayLength = int32_t(1) << 24;
// Positions of one ds_list, so the largest index ds_list_set takes is one less.
constexpr int32_t kMaxListLength = int32_t(1) << 24;
// Cells of one ds_grid (width times height).
constexpr int64_t kMaxGridCells = int64_t(1) << 24;
// Bytes of one buffer made or resized by buffer_create and buffer_resize.
constexpr int32_t kMaxBufferBytes = int32_t(1) << 30;
// Pixels on a side of a surface (a square of this side is 256 MB of RGBA).
constexpr int32_t kMaxSurfaceSide = 8192;
// Bytes of an image file sprite_add and sprite_replace read.
constexpr int32_t kMaxImageFileBytes = int32_t(1) << 27;
// Pixels of an image sprite_add, sprite_replace, background_add and
// background_replace take from an http(s) address (a 4096 x 4096 square,
// 64 MB of RGBA): the server picks the size, so it gets far less than a
// local file may have. Its header is checked before anything is decoded.
constexpr int64_t kMaxAddressImagePixels = int64_t(4096) * 4096;
// Bytes of a text made by repetition (string_repeat).
constexpr int64_t kMaxRepeatedTextBytes = int64_t(1) << 28;
// The largest width and number of decimals string_format takes either way;
// past it the C library's own limits would end the process.
constexpr int32_t kMaxFormatWidth = 1000;
