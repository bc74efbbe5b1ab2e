// Image decoding from memory (PNG, JPEG, GIF) into rows of 0xAARRGGBB words,
// top to bottom, and the PNG file writer. Decoders never read outside the
// bytes they are given: corrupt or truncated data give no image.
#pragma once

#include <cstdint>
#include "files/mapped_path.h"

struct PNGDecodeRecord;

// The shared PNG record's pixels (owned by it until PNG_FreeDecoded), or
// null with width and height -1.
uint8_t* PNG_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
void PNG_FreeDecoded();
// Reads the header only; the size is divided by the global texture scale
// when asked. The shared record is released afterwards.
bool PNG_ReadSize(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height, bool applyTextureScale);

// The size an image's header states (a JPEG or GIF by their first bytes,
// else a PNG), read without decoding anything; false when no header reads.
bool Image_ReadSize(const uint8_t* data, uint32_t size, int64_t* width, int64_t* height);
// Any of the three decoded as sprites take them (JPEG, GIF, else PNG) into a
// memory-manager block of width x height words the caller frees; safe on
// any thread (no shared record). Null when nothing decodes or the image has
// more than maxPixels pixels (refused from its header, before decoding);
// quiet keeps the decoders' failures off the console.
uint32_t* Image_DecodeOwned(const uint8_t* data, uint32_t size, int64_t maxPixels, bool quiet, int32_t* width,
                            int32_t* height);

// Memory-manager blocks of width x height words the caller frees, or null.
uint8_t* JPEG_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
uint8_t* GIF_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// DDS files with DXT1, DXT3 or DXT5 blocks or 32-bit A8R8G8B8 pixels; the top level only.
uint8_t* DDS_DecodeToRGBA(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);

// pixels: bytes red, green, blue, alpha; the name is mapped into the save area.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
// The same to an exact path (the save-area mapping done by the caller).
bool PNG_WriteFile(const LoadSave_MappedPath& path, const uint8_t* pixels, int32_t width, int32_t height);

// The built-in image table: u32 count, then count pairs {u32 size, u32
// offset from the table's start}, then the images. The table is copied (so
// that raw blocks can be converted in place); pairs outside it are refused.
struct NativeTexture;
bool BuiltinImages_Set(const uint8_t* table, uint32_t tableSize);
// A texture of image index, or null for an index outside the table.
NativeTexture* BuiltinImages_Load(int32_t index);
bool BuiltinImages_Contains(const void* address);

// The global texture scale: a positive power of two dividing image sizes.
extern int g_TextureGlobalScale;
// texture_global_scale: anything but a positive power of two is a fatal error.
void Texture_SetGlobalScale(int32_t scale);

// Largest image the decoders accept, per side and in total pixels, so that a
// crafted header cannot ask for gigabytes.
constexpr int32_t kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = 64ll * 1024 * 1024;
