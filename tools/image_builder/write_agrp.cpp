#include "image_builder/image_writer.h"

// One record per group, each the offset of its name. A game without audio
// groups keeps the chunk empty: every sound is then the image's own.
void Write_AGRP(const content::Game& game, ImageWriter& out) {
  if (game.audioGroups.empty()) return;
  out.U32(uint32_t(game.audioGroups.size()));
  const size_t table = out.OffsetTable(game.audioGroups.size());
  for (size_t i = 0; i < game.audioGroups.size(); ++i) {
    out.PointHere(table, i);
    out.String(game.audioGroups[i].name);
  }
}

// "FORM", the size of the rest, then the AUDO chunk of the group's sounds
// with its offsets counted from the file's first byte.
bool ImageBuilder_BuildAudioGroupFile(const content::Game& game, int32_t group, std::vector<uint8_t>* file,
                                      std::string* fault) {
  if (group < 1 || size_t(group) >= game.audioGroups.size()) {
    *fault = "audio group " + std::to_string(group) + " is not one of the content's group files";
    return false;
  }
  ImageWriter out;
  out.Bytes("FORM", 4);
  out.U32(0);
  out.BeginChunk("AUDO");
  ImageBuilder_WriteAudioEntries(game, group, out);
  out.EndChunk();
  out.PatchU32(4, uint32_t(out.Here() - 8));
  *file = out.Data();
  return true;
}
