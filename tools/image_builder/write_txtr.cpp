#include "image_builder/image_writer.h"

namespace {

void WriteEntry(const content::PageEntry& e, ImageWriter& out) {
  const int16_t fields[] = {e.sourceX, e.sourceY, e.sourceW, e.sourceH, e.targetX, e.targetY,
                            e.targetW, e.targetH, e.boundW,  e.boundH,  e.page};
  for (int16_t f : fields) out.I16(f);
}

}  // namespace

// The hand-given entries, then the packed sprites' entries, whose pages come
// after the hand-given pages in TXTR. SPRT's references to them are filled
// in here.
void Write_TPAG(const content::Game& game, ImageWriter& out) {
  const std::vector<texture_packer::PageEntry>& packed = out.sprites.packed.entries;
  const size_t count = game.pageEntries.size() + packed.size();
  out.U32(uint32_t(count));
  const size_t table = out.OffsetTable(count);
  for (size_t i = 0; i < game.pageEntries.size(); ++i) {
    out.PointHere(table, i);
    WriteEntry(game.pageEntries[i], out);
  }
  const int16_t firstPage = int16_t(game.textures.size());
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < packed.size(); ++i) {
    const texture_packer::PageEntry& p = packed[i];
    out.PointHere(table, game.pageEntries.size() + i);
    offsets.push_back(uint32_t(out.Here()));
    WriteEntry({p.sourceX, p.sourceY, p.sourceW, p.sourceH, p.targetX, p.targetY, p.targetW, p.targetH, p.boundW,
                p.boundH, int16_t(firstPage + p.page)},
               out);
  }
  out.Align(4);
  ImageChunkOut chunk(out);
  texture_packer::PatchEntryRefs(out.sprites.entryRefs, offsets, chunk);
}

// Entries first, then the encoded images, each on a 128-byte boundary as
// texture loaders like them: the hand-given pages, then the packed ones as
// PNG.
void Write_TXTR(const content::Game& game, ImageWriter& out) {
  const bool newFormat = game.header.versionMajor >= 2;
  const std::vector<std::vector<uint8_t>>& pages = out.sprites.pagePngs;
  const size_t count = game.textures.size() + pages.size();
  out.U32(uint32_t(count));
  const size_t table = out.OffsetTable(count);
  std::vector<size_t> dataWords;
  for (size_t i = 0; i < count; ++i) {
    const bool given = i < game.textures.size();
    out.PointHere(table, i);
    out.U32(given ? game.textures[i].flags : 0);
    if (newFormat) out.U32(given ? game.textures[i].textureValue : 0);
    dataWords.push_back(out.Here());
    out.U32(0);
  }
  for (size_t i = 0; i < count; ++i) {
    out.Align(128);
    out.PatchU32(dataWords[i], uint32_t(out.Here()));
    if (i < game.textures.size()) {
      out.Bytes(game.textures[i].data.data(), game.textures[i].data.size());
    } else {
      const std::vector<uint8_t>& png = pages[i - game.textures.size()];
      out.Bytes(png.data(), png.size());
    }
  }
}
