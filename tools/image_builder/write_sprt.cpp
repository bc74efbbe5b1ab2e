#include "image_builder/image_writer.h"

#include <cstring>
#include <mutex>

namespace {

// ---- Packing once per sprite set ----
// Tests and tools build many images from the same art in one process; packing
// and encoding the pages is most of an image's cost. The last packing is kept,
// without its frames and page pixels, under a key made of every sprite setting
// and a digest of every frame's pixels, and a build with the same key takes a
// copy of it. The digest is taken afresh each build, so an edited frame can
// never meet a stale packing.

// Everything the packing reads of the content, in one comparable list.
std::vector<uint64_t> PackingKey(const content::Game& game) {
  std::vector<uint64_t> key;
  key.push_back(uint64_t(game.pageSize));
  for (const content::Sprite& s : game.sprites) {
    key.push_back(s.present);
    if (!s.present) continue;
    key.push_back(s.name.size());
    for (char c : s.name) key.push_back(uint8_t(c));
    const int64_t fields[] = {s.xOrigin, s.yOrigin, s.bboxMode, s.bbox[0], s.bbox[1], s.bbox[2], s.bbox[3],
                              s.precise, s.maskKind, s.tolerance, s.separateMasks, s.transparent, s.smooth,
                              s.preload, s.speedType};
    for (int64_t v : fields) key.push_back(uint64_t(v));
    uint32_t speed;
    std::memcpy(&speed, &s.speed, 4);
    key.push_back(speed);
    key.push_back(s.frames.size());
    for (const texture_packer::Image& f : s.frames) key.push_back(texture_packer::DigestPixels(f));
  }
  return key;
}

std::mutex s_PackedLock;
std::vector<uint64_t> s_PackedKey;
ImageWriter::PackedSprites s_PackedLast;  // frames and page pixels dropped; valid once the key is set

// A copy whose packed records point at its own settings.
void CopyPacked(const ImageWriter::PackedSprites& from, ImageWriter::PackedSprites* to) {
  *to = from;
  for (texture_packer::PackedSprite& p : to->packed.sprites)
    if (p.settings) p.settings = &to->settings[size_t(p.settings - from.settings.data())];
}

}  // namespace

bool ImageBuilder_PackSprites(const content::Game& game, ImageWriter::PackedSprites* out, std::string* fault) {
  std::vector<uint64_t> key = PackingKey(game);
  {
    std::lock_guard<std::mutex> lock(s_PackedLock);
    if (!s_PackedKey.empty() && key == s_PackedKey) {
      CopyPacked(s_PackedLast, out);
      return true;
    }
  }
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
  // The chunk writers read the records, entries and encoded pages only.
  for (texture_packer::SpriteSettings& t : out->settings) std::vector<texture_packer::Image>().swap(t.frames);
  for (texture_packer::Image& page : out->packed.pages) std::vector<uint32_t>().swap(page.pixels);
  std::lock_guard<std::mutex> lock(s_PackedLock);
  s_PackedKey = std::move(key);
  CopyPacked(*out, &s_PackedLast);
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
