#include "image_builder/image_writer.h"

// Name, type (bit 31: the extended part follows), eight source texts of
// which only the GLSL pair is filled, the attribute names, then the extended
// part of version 2 with no precompiled data.
void Write_SHDR(const content::Game& game, ImageWriter& out) {
  out.U32(uint32_t(game.shaders.size()));
  const size_t table = out.OffsetTable(game.shaders.size());
  for (size_t i = 0; i < game.shaders.size(); ++i) {
    const content::Shader& s = game.shaders[i];
    if (!s.present) continue;
    out.PointHere(table, i);
    out.String(s.name);
    out.U32(0x80000000u | s.type);
    out.U32(0);   // GLSL ES vertex
    out.U32(0);   // GLSL ES fragment
    out.String(s.vertex);
    out.String(s.fragment);
    for (int k = 0; k < 4; ++k) out.U32(0);   // HLSL9 pair and the two further slots
    out.U32(uint32_t(s.attributes.size()));
    for (const std::string& a : s.attributes) out.StringAlways(a);
    out.U32(2);
    for (int k = 0; k < 4; ++k) {
      out.U32(0);
      out.U32(0);
    }
    for (int k = 0; k < 2; ++k) {
      out.U32(0);
      out.U32(0);
    }
  }
}
