/*
 * Writes the time-line chunk, where each moment is a step word followed by the offset of its
 * action list.
 */
#include "image_builder/image_writer.h"

void WriteActionList(ImageWriter& out, const std::vector<int32_t>& codeIds);

void Write_TMLN(const content::Game& game, ImageWriter& out) {
  out.U32(uint32_t(game.timeLines.size()));
  const size_t table = out.OffsetTable(game.timeLines.size());
  for (size_t i = 0; i < game.timeLines.size(); ++i) {
    const content::TimeLine& t = game.timeLines[i];
    if (!t.present) continue;
    out.PointHere(table, i);
    out.String(t.name);
    out.U32(uint32_t(t.moments.size()));
    // The moment pairs are written first with zero offsets, and each is patched at moments + 8*m +
    // 4 once its action list starts; for example, the word for moment 2 sits 20 bytes in.
    const size_t moments = out.Here();
    for (const content::Moment& m : t.moments) {
      out.I32(m.step);
      out.U32(0);
    }
    for (size_t m = 0; m < t.moments.size(); ++m) {
      out.PatchU32(moments + 8 * m + 4, uint32_t(out.Here()));
      WriteActionList(out, t.moments[m].codeIds);
    }
  }
}
