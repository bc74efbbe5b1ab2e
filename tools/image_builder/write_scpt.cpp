/*
 * Writes the script chunk, with a name and code index for each present script, and the
 * global-script chunk, which is a count followed by the code ids in their given order.
 */
#include "image_builder/image_writer.h"

void Write_SCPT(const content::Game& game, ImageWriter& out) {
  out.U32(uint32_t(game.scripts.size()));
  const size_t table = out.OffsetTable(game.scripts.size());
  for (size_t i = 0; i < game.scripts.size(); ++i) {
    const content::Script& s = game.scripts[i];
    if (!s.present) continue;
    out.PointHere(table, i);
    out.String(s.name);
    out.U32(s.codeIndex);
  }
}

void Write_GLOB(const content::Game& game, ImageWriter& out) {
  out.U32(uint32_t(game.globalScripts.size()));
  for (int32_t id : game.globalScripts) out.I32(id);
}
