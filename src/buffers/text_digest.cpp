/*
 * Turns texts and files into base64 texts or lower-case hex MD5 and SHA-1 digests. Text lengths
 * pass through TextLength, and the Unicode variants hash 16-bit units built by Utf16LittleEndian.
 * File digests go through DigestFile, which hands each block to a callback that updates the chosen
 * context; the hex helpers then finish the digest and format it.
 */
#include "buffers/text_digest.h"

#include "buffers/md5.h"
#include "buffers/sha1.h"
#include "core/base64.h"
#include "core/utf8.h"
#include "files/loadsave.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Null counts as length 0. The cap keeps the length in int32 range and the buffer sizes computed
// from it from overflowing.
int32_t TextLength(const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  return n > 0x3FFFFFFF ? 0x3FFFFFFF : int32_t(n);
}

// Each decoded character becomes one 16-bit unit, low byte first: a unit 0x00E9 is stored as E9
// 00.
std::vector<uint8_t> Utf16LittleEndian(const char* text) {
  std::vector<uint8_t> units;
  if (!text) return units;
  const char* p = text;
  while (*p) {
    uint16_t c = Utf8Decode(&p);
    units.push_back(uint8_t(c));
    units.push_back(uint8_t(c >> 8));
  }
  return units;
}

// Feeds the digest the file's bytes; false when neither root has the file.
// The save area's file is opened once, as a plain file and through no link,
// and read in blocks to its end.
template <typename Feed>
bool DigestFile(const char* fileName, Feed feed) {
  if (!fileName) return false;
  if (FILE* f = LoadSave_OpenForReading(LoadSave_SaveFileName(fileName))) {
    uint8_t block[2048];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) feed(block, uint32_t(got));
    std::fclose(f);
    return true;
  }
  // The program folder's file is read whole and fed as one block.
  if (!LoadSave_BundleFileExists(fileName)) return false;
  int32_t length = 0;
  char* bytes = LoadSave_ReadBundleFile(fileName, &length);
  if (!bytes) return false;
  feed(reinterpret_cast<const uint8_t*>(bytes), uint32_t(length));
  LoadSave_FreeBlock(bytes);
  return true;
}

// Each of the 16 digest bytes becomes two lower-case digits; every snprintf writes its terminator
// where the next pair begins.
std::string Md5Hex(MD5Context* ctx) {
  MD5Final(ctx);
  char hex[33];
  for (int i = 0; i < 16; i++) std::snprintf(hex + i * 2, 3, "%02x", ctx->digest[i]);
  return std::string(hex, 32);
}

// The five words print as eight digits each, most significant word first.
std::string Sha1Hex(SHA1Context* ctx) {
  SHA1Result(ctx);
  char hex[41];
  for (int i = 0; i < 5; i++) std::snprintf(hex + i * 8, 9, "%08x", ctx->digest[i]);
  return std::string(hex, 40);
}

std::string Md5Of(const void* bytes, size_t n) {
  MD5Context ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, bytes, uint32_t(n));
  return Md5Hex(&ctx);
}

std::string Sha1Of(const void* bytes, size_t n) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  SHA1Input(&ctx, bytes, uint32_t(n));
  return Sha1Hex(&ctx);
}

}  // namespace

std::string Text_Base64Encode(const char* text) {
  const int32_t n = TextLength(text);
  // The zero-filled buffer holds the encoded text and its end: 5 bytes need 8 characters, and 5 *
  // 4 / 3 + 4 gives 10 slots.
  std::vector<char> out(size_t(n) * 4 / 3 + 4, '\0');
  Base64Encode(reinterpret_cast<const uint8_t*>(text ? text : ""), n, out.data());
  return out.data();
}

std::string Text_Base64Decode(const char* text) {
  const int32_t n = TextLength(text);
  // "TWFu" (n 4) gives 4 * 3 / 4 + 4 = 7 zeroed bytes for 3 decoded bytes.
  std::vector<uint8_t> out(size_t(n) * 3 / 4 + 4, 0);
  // The decoder leaves at least the last byte zero.
  Base64Decode(text ? text : "", int32_t(out.size()), out.data(), nullptr);
  return reinterpret_cast<const char*>(out.data());
}

std::string Text_Md5Utf8(const char* text) { return Md5Of(text ? text : "", size_t(TextLength(text))); }

std::string Text_Md5Unicode(const char* text) {
  std::vector<uint8_t> units = Utf16LittleEndian(text);
  return Md5Of(units.data(), units.size());
}

// A file found in neither place returns "" before the digest is finished.
std::string File_Md5(const char* fileName) {
  MD5Context ctx;
  MD5Init(&ctx);
  if (!DigestFile(fileName, [&](const uint8_t* p, uint32_t n) { MD5Update(&ctx, p, n); })) return "";
  return Md5Hex(&ctx);
}

std::string Text_Sha1Utf8(const char* text) { return Sha1Of(text ? text : "", size_t(TextLength(text))); }

std::string Text_Sha1Unicode(const char* text) {
  std::vector<uint8_t> units = Utf16LittleEndian(text);
  return Sha1Of(units.data(), units.size());
}

std::string File_Sha1(const char* fileName) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  if (!DigestFile(fileName, [&](const uint8_t* p, uint32_t n) { SHA1Input(&ctx, p, n); })) return "";
  return Sha1Hex(&ctx);
}
