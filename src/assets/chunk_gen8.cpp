/*
 * Reads the general-information chunk. It holds a run of fixed header words and a 16-byte GUID,
 * then fields that exist only from certain format versions, the room order list and, optionally, a
 * trailing block. The format version comes from the second byte of word 0. It decides which fields
 * are read and, through Gen8_RoomOrderWord, the word at which the room order list starts. The
 * result is written to out only if every read succeeded.
 */
#include "assets/image_records.h"

#include <cstring>

namespace {
constexpr uint32_t kMaxWindowSide = 16384;
}  // namespace

// Gives the word index of the room order count for a format version. From version 8 up, it is the
// word just past the version-dependent fields. Example: version 11 ends with the 64-bit value at
// words 26-27, so the count is at word 28, which is byte 112.
uint32_t Gen8_RoomOrderWord(int32_t v) {
  if (v < 8) return 9;
  if (v <= 9) return 25;
  if (v == 10) return 26;
  if (v == 11) return 28;
  if (v == 12) return 30;
  if (v == 13) return 31;
  return 32;
}

bool Gen8_Read(ChunkReader& r, bool newFormatTail, Gen8Record* out) {
  Gen8Record g;
  const uint64_t b = r.Span().begin;
  // word(w) reads the w-th 32-bit word counted from the chunk start.
  auto word = [&](uint32_t w, const char* what) { return r.U32(b + 4ull * w, what); };
  const uint32_t w0 = word(0, "header word 0");
  // Example: word 0 = 0x0E01 gives debuggerDisabled 1 and format version 14.
  g.debuggerDisabled = uint8_t(w0);
  g.formatVersion = uint8_t(w0 >> 8);
  const int32_t v = g.formatVersion;
  g.fileName = r.String(word(1, "file name"), "file name");
  g.configName = r.String(word(2, "configuration name"), "configuration name");
  g.lastInstanceId = word(3, "last instance id");
  g.lastTileId = word(4, "last tile id");
  g.gameId = word(5, "game id");
  // The GUID is the raw 16 bytes of words 6-9, copied only when they fit.
  if (r.Fits(b + 24, 1, 16, "game GUID")) std::memcpy(g.guid, r.Context().image + b + 24, 16);
  g.gameName = r.String(word(10, "game name"), "game name");
  g.versionMajor = word(11, "version major");
  g.versionMinor = word(12, "version minor");
  g.versionRelease = word(13, "version release");
  g.versionBuild = word(14, "version build");
  if (v >= 8) {
    g.width = word(15, "window width");
    g.height = word(16, "window height");
    g.infoFlags = word(17, "info flags");
    // The window and the first application surface take this size as it is.
    if (r.Ok() && (g.width < 1 || g.height < 1 || g.width > kMaxWindowSide || g.height > kMaxWindowSide)) {
      r.Fail("window size %u x %u out of range", g.width, g.height);
    }
    // Ping bytes fill words 19-22, and the 64-bit build time takes words 23-24.
    if (r.Fits(b + 76, 1, 16, "ping value")) std::memcpy(g.pingValue, r.Context().image + b + 76, 16);
    g.buildTime = r.U64(b + 92, "build time");
  }
  if (v >= 10) g.displayName = r.String(word(25, "display name"), "display name");
  if (v >= 11) g.value11 = r.U64(b + 104, "word 26");
  if (v >= 12) g.gamepadValue = int64_t(r.U64(b + 112, "word 28"));
  if (v >= 13) g.storeAppId = word(30, "store application id");
  if (v >= 14) g.debuggerPort = word(31, "debugger port");
  // Example: version 14 places the room order count at word 32, which is byte 128.
  const uint64_t orderAt = b + 4ull * Gen8_RoomOrderWord(v);
  const uint32_t count = r.U32(orderAt, "room order count");
  // The list is read only if all count entries fit after the count word.
  if (r.Fits(orderAt + 4, count, 4, "room order")) {
    g.roomOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i) g.roomOrder[i] = r.I32(orderAt + 4 + 4ull * i, "room order");
  }
  if (newFormatTail && v >= 14 && r.Ok()) {
    // Ten skipped words, the game speed, the ping-back switch and block.
    const uint64_t tail = orderAt + 4 + 4ull * count;
    if (r.Fits(tail, 1, 40 + 4 + 4 + 16, "new-format tail")) {
      g.hasTail = true;
      g.gameSpeed = r.F32(tail + 40, "game speed");
      g.pingBackEnabled = r.U32(tail + 44, "ping-back switch");
      std::memcpy(g.pingBlock, r.Context().image + tail + 48, 16);
    }
  }
  if (!r.Ok()) return false;
  *out = std::move(g);
  return true;
}
