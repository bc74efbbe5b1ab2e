#include "image_builder/image_writer.h"

void Write_TPAG(const content::Game& game, ImageWriter& out) {
  out.U32(uint32_t(game.pageEntries.size()));
  const size_t table = out.OffsetTable(game.pageEntries.size());
  for (size_t i = 0; i < game.pageEntries.size(); ++i) {
    const content::PageEntry& e = game.pageEntries[i];
    out.PointHere(table, i);
    out.pageEntryStarts.push_back(uint32_t(out.Here()));
    const int16_t fields[] = {e.sourceX, e.sourceY, e.sourceW, e.sourceH, e.targetX, e.targetY,
                              e.targetW, e.targetH, e.boundW,  e.boundH,  e.page};
    for (int16_t f : fields) out.I16(f);
  }
  out.Align(4);
}

// Entries first, then the encoded images, each on a 128-byte boundary as
// texture loaders like them.
void Write_TXTR(const content::Game& game, ImageWriter& out) {
  const bool newFormat = game.header.versionMajor >= 2;
  out.U32(uint32_t(game.textures.size()));
  const size_t table = out.OffsetTable(game.textures.size());
  std::vector<size_t> dataWords;
  for (size_t i = 0; i < game.textures.size(); ++i) {
    out.PointHere(table, i);
    out.U32(game.textures[i].flags);
    if (newFormat) out.U32(game.textures[i].textureValue);
    dataWords.push_back(out.Here());
    out.U32(0);
  }
  for (size_t i = 0; i < game.textures.size(); ++i) {
    out.Align(128);
    out.PatchU32(dataWords[i], uint32_t(out.Here()));
    out.Bytes(game.textures[i].data.data(), game.textures[i].data.size());
  }
}
