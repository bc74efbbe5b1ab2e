#include "image_builder/image_writer.h"

#include <cmath>

namespace {

// The sounds whose file goes into the image, in AUDO order.
bool HasData(const content::Sound& s) { return s.present && !s.data.empty(); }

void Le32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Le16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

std::vector<uint8_t> content::MakeToneWav(float hertz, float seconds, uint32_t sampleRate) {
  const uint32_t frames = uint32_t(std::lround(double(seconds) * sampleRate));
  std::vector<uint8_t> wav;
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  Le32(wav, 36 + frames * 2);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Le32(wav, 16);
  Le16(wav, 1);               // PCM
  Le16(wav, 1);               // mono
  Le32(wav, sampleRate);
  Le32(wav, sampleRate * 2);  // bytes per second
  Le16(wav, 2);               // bytes per frame
  Le16(wav, 16);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  Le32(wav, frames * 2);
  const double step = 2.0 * M_PI * hertz / sampleRate;
  for (uint32_t i = 0; i < frames; ++i) Le16(wav, uint16_t(int16_t(std::lround(12000.0 * std::sin(step * i)))));
  return wav;
}

// A game without sounds keeps both chunks empty, as images made before
// sounds existed.
void Write_SOND(const content::Game& game, ImageWriter& out) {
  if (game.sounds.empty()) return;
  out.U32(uint32_t(game.sounds.size()));
  const size_t table = out.OffsetTable(game.sounds.size());
  int32_t audioIndex = 0;
  for (size_t i = 0; i < game.sounds.size(); ++i) {
    const content::Sound& s = game.sounds[i];
    if (!s.present) continue;
    out.PointHere(table, i);
    out.String(s.name);
    out.U32(s.kind);
    out.String(s.type);
    out.String(s.file.empty() ? s.name + s.type : s.file);
    out.U32(s.effects);
    out.F32(s.volume);
    out.F32(s.pan);
    out.I32(s.group);
    out.I32(HasData(s) ? audioIndex++ : -1);
  }
}

void Write_AUDO(const content::Game& game, ImageWriter& out) {
  if (game.sounds.empty()) return;
  uint32_t count = 0;
  for (const content::Sound& s : game.sounds) count += HasData(s);
  out.U32(count);
  const size_t table = out.OffsetTable(count);
  size_t slot = 0;
  for (const content::Sound& s : game.sounds) {
    if (!HasData(s)) continue;
    out.Align(4);
    out.PointHere(table, slot++);
    out.U32(uint32_t(s.data.size()));
    out.Bytes(s.data.data(), s.data.size());
  }
}
