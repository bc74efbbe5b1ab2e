/*
 * Writes the background count, an offset table and one record per present background. An absent
 * background writes no record and leaves its table slot 0.
 */
#include "image_builder/image_writer.h"

// Five words a record: name, transparent, smooth, preload, page entry.
void Write_BGND(const content::Game& game, ImageWriter& out) {
  out.U32(uint32_t(game.backgrounds.size()));
  const size_t table = out.OffsetTable(game.backgrounds.size());
  for (size_t i = 0; i < game.backgrounds.size(); ++i) {
    const content::Background& b = game.backgrounds[i];
    if (!b.present) continue;
    out.PointHere(table, i);
    out.String(b.name);
    out.U32(b.transparent ? 1 : 0);
    out.U32(b.smooth ? 1 : 0);
    out.U32(b.preload ? 1 : 0);
    out.PageEntryRef(b.pageEntry);
  }
}
