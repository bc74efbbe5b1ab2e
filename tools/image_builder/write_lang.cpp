/*
 * Writes the language chunk: version, counts, every key, then each language's name, region and one
 * text per key, with missing texts written as empty strings.
 */
#include "image_builder/image_writer.h"

void Write_LANG(const content::Game& game, ImageWriter& out) {
  const content::Languages& l = game.languages;
  out.U32(l.version);
  out.U32(uint32_t(l.languages.size()));
  out.U32(uint32_t(l.keys.size()));
  for (const std::string& key : l.keys) out.StringAlways(key);
  for (const content::Language& lang : l.languages) {
    out.StringAlways(lang.name);
    out.StringAlways(lang.region);
    for (size_t i = 0; i < l.keys.size(); ++i) out.StringAlways(i < lang.texts.size() ? lang.texts[i] : std::string());
  }
}
