#include "image_builder/image_writer.h"

bool ImageBuilder_PackSprites(const content::Game& game, ImageWriter::PackedSprites* out, std::string* fault) {
  for (const content::Sprite& s : game.sprites) {
    if (!s.present) {
      out->slots.push_back(-1);
      continue;
    }
    texture_packer::SpriteSettings t;
    t.name = s.name;
    t.frames = s.frames;
    t.xOrigin = s.xOrigin;
    t.yOrigin = s.yOrigin;
    t.bboxMode = s.bboxMode;
    for (int k = 0; k < 4; ++k) t.bbox[k] = s.bbox[k];
    t.precise = s.precise;
    t.separateMasks = s.separateMasks;
    t.maskKind = s.maskKind;
    // The packer compares the alpha byte in place, as the runner does.
    t.tolerance = int32_t(s.tolerance << 24);
    t.transparent = s.transparent;
    t.smooth = s.smooth;
    t.preload = s.preload;
    t.playbackSpeed = s.speed;
    t.speedType = s.speedType;
    out->slots.push_back(int32_t(out->settings.size()));
    out->settings.push_back(std::move(t));
  }
  if (!texture_packer::PackSprites(out->settings, game.pageSize, &out->packed, fault)) return false;
  if (game.textures.size() + out->packed.pages.size() > 32767) {
    *fault = "more than 32767 texture pages";
    return false;
  }
  for (const texture_packer::Image& page : out->packed.pages) {
    out->pagePngs.push_back(texture_packer::EncodePng(page));
    if (out->pagePngs.back().empty()) {
      *fault = "a texture page could not be encoded";
      return false;
    }
  }
  return true;
}

// Record offsets of empty slots stay 0; the page-entry words are filled in by
// TPAG.
void Write_SPRT(const content::Game& game, ImageWriter& out) {
  ImageWriter::PackedSprites& sprites = out.sprites;
  const bool newFormat = game.header.versionMajor >= 2;
  out.U32(uint32_t(sprites.slots.size()));
  const size_t table = out.OffsetTable(sprites.slots.size());
  ImageChunkOut chunk(out);
  for (size_t i = 0; i < sprites.slots.size(); ++i) {
    if (sprites.slots[i] < 0) continue;
    out.PointHere(table, i);
    texture_packer::Write_SpriteRecord(sprites.packed.sprites[size_t(sprites.slots[i])], chunk, &sprites.entryRefs,
                                       newFormat);
  }
}
