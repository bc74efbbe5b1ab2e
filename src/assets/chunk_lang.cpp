/*
 * Reads the language chunk: a version, a language count and an entry count, then one key per
 * entry, then per language a name, a region and one text per entry. Nothing past the header is
 * read unless both counts are non-zero, in which case the result has empty key and language lists.
 */
#include "assets/image_records.h"

bool Lang_Read(ChunkReader& r, LanguageRecord* out) {
  LanguageRecord l;
  const uint64_t b = r.Span().begin;
  l.version = r.U32(b, "language version");
  const uint32_t languages = r.U32(b + 4, "language count");
  const uint32_t entries = r.U32(b + 8, "entry count");
  if (!r.Ok()) return false;
  if (languages > 0 && entries > 0) {
    const uint64_t keysAt = b + 12;
    if (!r.Fits(keysAt, entries, 4, "language keys")) return false;
    // Each language needs its two names and one word per entry.
    const uint64_t perLanguage = 8 + 4ull * entries;
    uint64_t at = keysAt + 4ull * entries;
    // Example: 3 entries make each language 8 + 12 = 20 bytes, so 2 languages need 40 bytes
    // starting after the 12 key bytes.
    if (!r.Fits(at, languages, perLanguage, "languages")) return false;
    l.keys.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) l.keys[i] = r.String(r.U32(keysAt + 4ull * i, "key"), "key");
    l.languages.resize(languages);
    for (uint32_t k = 0; k < languages; ++k, at += perLanguage) {
      LanguageEntry& e = l.languages[k];
      e.name = r.String(r.U32(at, "language name"), "language name");
      e.region = r.String(r.U32(at + 4, "language region"), "language region");
      e.texts.resize(entries);
      for (uint32_t i = 0; i < entries; ++i) e.texts[i] = r.String(r.U32(at + 8 + 4ull * i, "text"), "text");
    }
  }
  if (!r.Ok()) return false;
  *out = std::move(l);
  return true;
}
