/*
 * Writes the general header chunk: fixed identity, version and size fields, then fields added by
 * later format versions, the room order, and a trailing block for format 14 with major version 2
 * or above.
 */
#include "image_builder/image_writer.h"

void Write_GEN8(const content::Game& game, ImageWriter& out) {
  const content::Header& h = game.header;
  const uint32_t v = h.formatVersion;
  // The debugger flag and the format version share the first word, with the version shifted up by
  // 8; for example, version 14 with the flag set gives 0xE01.
  out.U32(uint32_t(h.debuggerDisabled) | v << 8);
  out.String(h.fileName);
  out.String(h.configName);
  out.U32(h.lastInstanceId);
  out.U32(h.lastTileId);
  out.U32(h.gameId);
  out.Bytes(h.guid, 16);
  out.String(h.gameName);
  out.U32(h.versionMajor);
  out.U32(h.versionMinor);
  out.U32(h.versionRelease);
  out.U32(h.versionBuild);
  out.U32(h.width);
  out.U32(h.height);
  out.U32(h.infoFlags);
  out.U32(0);
  out.Bytes(h.pingValue, 16);
  out.U64(h.buildTime);
  if (v >= 10) out.String(h.displayName);
  if (v >= 11) out.U64(h.value11);
  if (v >= 12) out.U64(uint64_t(h.gamepadValue));
  if (v >= 13) out.U32(h.storeAppId);
  if (v >= 14) out.U32(h.debuggerPort);
  std::vector<int32_t> order = h.roomOrder;
  // Without a given order, the index of each present room is listed in ascending order, and absent
  // rooms are skipped.
  if (!h.roomOrderGiven) {
    order.clear();
    for (size_t i = 0; i < game.rooms.size(); ++i) {
      if (game.rooms[i].present) order.push_back(int32_t(i));
    }
  }
  out.U32(uint32_t(order.size()));
  for (int32_t room : order) out.I32(room);
  if (v >= 14 && h.versionMajor >= 2) {
    for (int i = 0; i < 10; ++i) out.U32(0);
    out.F32(h.gameSpeed);
    out.U32(h.pingBackEnabled);
    out.Bytes(h.pingBlock, 16);
  }
}
