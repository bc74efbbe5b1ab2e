/*
 * Writes the path chunk: an offset table over all path slots, filled only for present paths, each
 * with its name, kind, closed flag, precision and points as x, y and speed floats.
 */
#include "image_builder/image_writer.h"

void Write_PATH(const content::Game& game, ImageWriter& out) {
  out.U32(uint32_t(game.paths.size()));
  const size_t table = out.OffsetTable(game.paths.size());
  for (size_t i = 0; i < game.paths.size(); ++i) {
    const content::Path& p = game.paths[i];
    if (!p.present) continue;
    out.PointHere(table, i);
    out.String(p.name);
    out.U32(p.kind);
    out.U32(p.closed);
    out.I32(p.precision);
    out.U32(uint32_t(p.points.size()));
    for (const content::PathPoint& pt : p.points) {
      out.F32(pt.x);
      out.F32(pt.y);
      out.F32(pt.speed);
    }
  }
}
