/*
 * Builds the image in one growing little-endian byte buffer after checking the content. Chunk
 * writers append values, wrap each chunk in BeginChunk and EndChunk, and leave zero words for
 * values known only later. Text references are recorded with a text id, and page entry references
 * with an entry index. Finish patches both once STRG and TPAG have laid them out.
 * ImageBuilder_Build drives the writers in list order, so every text must be interned before STRG
 * runs.
 */
#include "image_builder/image_writer.h"

#include <cstring>

void ImageWriter::U16(uint16_t v) {
  U8(uint8_t(v));
  U8(uint8_t(v >> 8));
}

// Each shift takes the next byte up, so 0x11223344 is stored as 44 33 22 11.
void ImageWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
}

void ImageWriter::U64(uint64_t v) {
  U32(uint32_t(v));
  U32(uint32_t(v >> 32));
}

void ImageWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void ImageWriter::Bytes(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}

// Pads with zero bytes up to the next multiple of to, so size 13 with to 4 writes three zeros.
void ImageWriter::Align(size_t to) {
  while (bytes_.size() % to != 0) U8(0);
}

uint32_t ImageWriter::ReadU32(size_t at) const {
  return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 | uint32_t(bytes_[at + 2]) << 16 |
         uint32_t(bytes_[at + 3]) << 24;
}

// Overwrites four existing bytes without growing the buffer, so at must point at a word already
// reserved.
void ImageWriter::PatchU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[at + i] = uint8_t(v >> (8 * i));
}

size_t ImageWriter::OffsetTable(size_t n) {
  const size_t at = Here();
  for (size_t i = 0; i < n; ++i) U32(0);
  return at;
}

// Equal texts share one id, assigned in first-seen order. A text first met after WriteStringTable
// has no offset in textOffsets_, so it is flagged and Finish refuses the image.
uint32_t ImageWriter::Intern(const std::string& text) {
  auto it = textIds_.find(text);
  if (it != textIds_.end()) return it->second;
  if (stringsWritten_) lateText_ = true;
  const uint32_t id = uint32_t(texts_.size());
  texts_.push_back(text);
  textIds_.emplace(text, id);
  return id;
}

void ImageWriter::String(const std::string& text) {
  if (text.empty()) {
    U32(0);
    return;
  }
  StringAlways(text);
}

// The word stays 0 until Finish writes the text's character offset there.
void ImageWriter::StringAlways(const std::string& text) {
  stringRefs_.emplace_back(Here(), Intern(text));
  U32(0);
}

void ImageWriter::PageEntryRef(int32_t index) {
  if (index >= 0) pageEntryRefs_.emplace_back(Here(), index);
  U32(0);
}

// chunkStart_ holds a single position, so chunks cannot nest.
void ImageWriter::BeginChunk(const char* tag) {
  chunkStart_ = Here();
  Bytes(tag, 4);
  U32(0);
}

// The length excludes the 8-byte header: a chunk opened at 8 and ended at 28 gets 28 - 8 - 8 = 12.
void ImageWriter::EndChunk() { PatchU32(chunkStart_ + 4, uint32_t(Here() - chunkStart_ - 8)); }

void ImageWriter::WriteStringTable() {
  // The comma operator writes the count word before the offset table is reserved.
  const size_t table = (U32(uint32_t(texts_.size())), OffsetTable(texts_.size()));
  textOffsets_.resize(texts_.size());
  for (size_t i = 0; i < texts_.size(); ++i) {
    Align(4);
    PointHere(table, i);
    U32(uint32_t(texts_[i].size()));
    // The table slot points at the length word, while references point past it at the characters.
    // A 2-byte text aligned at 100 gets slot 100 and references 104, its NUL lands at 106, and the
    // next text aligns to 108.
    textOffsets_[i] = uint32_t(Here());
    Bytes(texts_[i].data(), texts_[i].size());
    U8(0);
  }
  stringsWritten_ = true;
}

bool ImageWriter::Finish(std::vector<uint8_t>* image, std::string* fault) {
  // textOffsets_ covers only the texts known when STRG was written, so both conditions are needed.
  if (!stringsWritten_ || lateText_) {
    *fault = stringsWritten_ ? "a text was first named after STRG" : "no STRG chunk was written";
    return false;
  }
  for (const auto& [at, id] : stringRefs_) PatchU32(at, textOffsets_[id]);
  for (const auto& [at, index] : pageEntryRefs_) {
    if (size_t(index) >= pageEntryStarts.size()) {
      *fault = "page entry " + std::to_string(index) + " is not in the content";
      return false;
    }
    PatchU32(at, pageEntryStarts[size_t(index)]);
  }
  // The FORM length covers everything after its own 8-byte header, and bytes_ is moved out.
  PatchU32(4, uint32_t(Here() - 8));
  *image = std::move(bytes_);
  return true;
}

// CODE precedes VARI and FUNC, whose chains use codeStarts. STRG follows every writer that names
// texts, so TXTR and AUDO must not name new ones. TPAG follows the chunks that call PageEntryRef.
const std::vector<ChunkWriter>& ImageBuilder_ChunkWriters() {
  // The chunk order of the game's image.
  static const std::vector<ChunkWriter> writers = {
      {"GEN8", Write_GEN8}, {"OPTN", Write_OPTN}, {"LANG", Write_LANG}, {"EXTN", nullptr},
      {"SOND", Write_SOND}, {"AGRP", Write_AGRP}, {"SPRT", Write_SPRT}, {"BGND", Write_BGND},
      {"PATH", Write_PATH}, {"SCPT", Write_SCPT}, {"GLOB", Write_GLOB}, {"SHDR", Write_SHDR},
      {"FONT", Write_FONT}, {"TMLN", Write_TMLN}, {"OBJT", Write_OBJT}, {"ROOM", Write_ROOM},
      {"DAFL", nullptr},    {"TPAG", Write_TPAG}, {"CODE", Write_CODE}, {"VARI", Write_VARI},
      {"FUNC", Write_FUNC}, {"STRG", Write_STRG}, {"TXTR", Write_TXTR}, {"AUDO", Write_AUDO},
  };
  return writers;
}

namespace {

// Content the runner would refuse is refused here, naming what is wrong.
bool CheckContent(const content::Game& game, std::string* fault) {
  if (game.header.formatVersion < 8) {
    *fault = "format versions below 8 are not written";
    return false;
  }
  for (const content::Code& c : game.codes) {
    if (c.parent < 0) continue;
    // A nested code must sit one level deep, under a parent that has no parent itself. Its entry
    // must be word aligned and inside the parent's bytecode, and the format version must be above
    // 14.
    const bool parentOk = size_t(c.parent) < game.codes.size() && game.codes[size_t(c.parent)].parent < 0;
    if (!parentOk || game.header.formatVersion <= 14 || c.entry % 4 != 0 ||
        c.entry >= game.codes[size_t(c.parent)].bytecode.size()) {
      *fault = "code " + c.name + ": a code inside another needs the bytecode layout and an entry inside its parent";
      return false;
    }
  }
  for (const content::Object& o : game.objects) {
    if (!o.present) continue;
    if (o.eventTypes > 15) {
      *fault = "object " + o.name + ": more than 15 event types";
      return false;
    }
    for (const content::Event& e : o.events) {
      if (e.type >= o.eventTypes) {
        *fault = "object " + o.name + ": event type " + std::to_string(e.type) + " beyond its event types";
        return false;
      }
    }
  }
  // A parent chain may not come back to where it started.
  for (size_t start = 0; start < game.objects.size(); ++start) {
    size_t at = start;
    // Walks at most objects.size() + 1 parent steps, and a chain still going at step
    // objects.size() has entered a loop. With objects 0 and 1 as parents of each other, the walk
    // from 0 fails at step 2.
    for (size_t steps = 0; steps <= game.objects.size(); ++steps) {
      const int32_t parent = game.objects[at].present ? game.objects[at].parent : -1;
      if (parent < 0 || size_t(parent) >= game.objects.size()) break;
      at = size_t(parent);
      if (steps == game.objects.size()) {
        *fault = "object " + game.objects[start].name + ": its parents form a cycle";
        return false;
      }
    }
  }
  for (size_t i = 0; i < game.sprites.size(); ++i) {
    const content::Sprite& s = game.sprites[i];
    if (!s.present) continue;
    const std::string what = "sprite " + (s.name.empty() ? std::to_string(i) : s.name) + ": ";
    const char* wrong = nullptr;
    if (s.name.empty()) wrong = "no name";
    else if (s.frames.empty()) wrong = "no frames";
    else if (s.bboxMode < 0 || s.bboxMode > 2) wrong = "bounding box mode out of 0..2";
    else if (s.maskKind < 0 || s.maskKind > 3) wrong = "mask kind out of 0..3";
    else if (s.tolerance > 255) wrong = "tolerance out of 0..255";
    else if (s.speedType < 0 || s.speedType > 1) wrong = "speed type out of 0..1";
    else if (game.header.versionMajor < 2 && (s.speed != 30 || s.speedType != 0))
      wrong = "a playback speed is only stored with version 2 or more";
    // Each name is compared with every earlier present sprite, so the later of two equal names is
    // the one reported.
    for (size_t j = 0; !wrong && j < i; ++j)
      if (game.sprites[j].present && game.sprites[j].name == s.name) wrong = "a second sprite of that name";
    if (wrong) {
      *fault = what + wrong;
      return false;
    }
  }
  for (const content::Shader& s : game.shaders) {
    if (!s.present) continue;
    if (s.name.empty() || s.type > 0x7FFFFFFF) {
      *fault = "shader " + s.name + ": no name, or a type beyond 31 bits";
      return false;
    }
    // A text holding a NUL would be cut short where the runner reads it.
    if (s.vertex.find('\0') != std::string::npos || s.fragment.find('\0') != std::string::npos) {
      *fault = "shader " + s.name + ": a source holds a NUL byte";
      return false;
    }
  }
  for (size_t i = 0; i < game.sounds.size(); ++i) {
    const content::Sound& s = game.sounds[i];
    if (!s.present) continue;
    const std::string what = "sound " + (s.name.empty() ? std::to_string(i) : s.name) + ": ";
    const char* wrong = nullptr;
    // Kind 100 must have no data, kind 101 must start with RIFF and hold 12 bytes or more, and
    // kinds 102 and 103 need an Ogg signature. The group is checked only when the content has
    // audio groups.
    if (s.name.empty()) wrong = "no name";
    else if (s.kind >= 101 && s.kind <= 103 && s.data.empty()) wrong = "kinds 101 to 103 need a data or tone line";
    else if (s.kind == 100 && !s.data.empty()) wrong = "kind 100 streams its file from beside the program";
    else if (s.kind == 101 && (s.data.size() < 12 || std::memcmp(s.data.data(), "RIFF", 4) != 0))
      wrong = "kind 101 holds a RIFF WAV file";
    else if ((s.kind == 102 || s.kind == 103) && (s.data.size() < 4 || std::memcmp(s.data.data(), "OggS", 4) != 0))
      wrong = "kinds 102 and 103 hold an Ogg Vorbis file";
    else if (!game.audioGroups.empty() && (s.group < 0 || size_t(s.group) >= game.audioGroups.size()))
      wrong = "its group is not one of the audio groups";
    for (size_t j = 0; !wrong && j < i; ++j)
      if (game.sounds[j].present && game.sounds[j].name == s.name) wrong = "a second sound of that name";
    if (wrong) {
      *fault = what + wrong;
      return false;
    }
  }
  // x & (x - 1) is 0 only for powers of two: 2048 & 2047 is 0, while 3000 & 2999 is not.
  if (game.pageSize < 1 || game.pageSize > 16384 || (game.pageSize & (game.pageSize - 1)) != 0) {
    *fault = "the texture page size is not a power of two up to 16384";
    return false;
  }
  for (const content::Room& r : game.rooms) {
    if (r.present && (r.backgrounds.size() > 8 || r.views.size() > 8)) {
      *fault = "room " + r.name + ": more than 8 backgrounds or views";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ImageBuilder_Build(const content::Game& game, std::vector<uint8_t>* image, std::string* fault) {
  if (!CheckContent(game, fault)) return false;
  ImageWriter out;
  // Packed before the first chunk because SPRT, TPAG and TXTR all read out.sprites.
  if (!ImageBuilder_PackSprites(game, &out.sprites, fault)) return false;
  out.Bytes("FORM", 4);
  out.U32(0);
  for (const ChunkWriter& w : ImageBuilder_ChunkWriters()) {
    out.BeginChunk(w.tag);
    if (w.write) w.write(game, out);
    out.EndChunk();
  }
  return out.Finish(image, fault);
}
