/*
 * Reads the SOND and AUDO tables, each a count followed by that many absolute record offsets. The
 * offset table is checked against the chunk before the loop starts, and each record is then read
 * through the ChunkReader. A zero offset leaves a default entry, so indices stay aligned with the
 * table. The first fault stops the loop, and *out is left unchanged.
 */
#include "assets/image_records.h"

bool Sond_Read(ChunkReader& r, std::vector<SoundRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "sound count");
  if (!r.Fits(b + 4, n, 4, "sound offsets")) return false;
  std::vector<SoundRecord> sounds(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "sound offset");
    // Zero marks an empty slot: present stays false and the next index is read.
    if (at == 0) continue;
    // Nine 4-byte words, at offsets 0 to 32, so the record takes 36 bytes.
    if (!r.Record(at, 36, "sound record")) break;
    SoundRecord& s = sounds[i];
    s.present = true;
    s.name = r.String(r.U32(at, "sound name"), "sound name");
    s.kind = r.U32(at + 4ull, "sound kind");
    s.type = r.String(r.U32(at + 8ull, "sound type"), "sound type");
    s.file = r.String(r.U32(at + 12ull, "sound file"), "sound file");
    s.effects = r.U32(at + 16ull, "sound effects");
    s.volume = r.F32(at + 20ull, "sound volume");
    s.pan = r.F32(at + 24ull, "sound pan");
    s.group = r.I32(at + 28ull, "sound group");
    s.audioIndex = r.I32(at + 32ull, "sound audio index");
  }
  if (!r.Ok()) return false;
  *out = std::move(sounds);
  return true;
}

bool Audo_Read(ChunkReader& r, std::vector<AudioDataRecord>* out) {
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "audio count");
  if (!r.Fits(b + 4, n, 4, "audio offsets")) return false;
  std::vector<AudioDataRecord> entries(n);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "audio offset");
    if (at == 0) continue;
    if (!r.Record(at, 4, "audio entry")) break;
    const uint32_t length = r.U32(at, "audio length");
    // The data follows the length word; Fits checks that all length bytes after it lie in the
    // chunk.
    if (!r.Fits(at + 4ull, length, 1, "audio data")) break;
    // The entry points into the image itself, so the image must outlive the records.
    entries[i] = {r.Context().image + at + 4, length};
  }
  if (!r.Ok()) return false;
  *out = std::move(entries);
  return true;
}
