#include "image_builder/image_writer.h"

#include <algorithm>
#include <cmath>

namespace {

// The sounds whose file goes into an AUDO chunk, in sound order.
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

int32_t ImageBuilder_SoundFileGroup(const content::Game& game, const content::Sound& s) {
  return game.audioGroups.empty() ? 0 : s.group;
}

// A game without sounds keeps both chunks empty, as images made before
// sounds existed. A sound's audio index counts the sounds with data of its
// own group: the entry of the image's AUDO, or of its group file's.
void Write_SOND(const content::Game& game, ImageWriter& out) {
  if (game.sounds.empty()) return;
  out.U32(uint32_t(game.sounds.size()));
  const size_t table = out.OffsetTable(game.sounds.size());
  std::vector<int32_t> nextIndex(std::max<size_t>(1, game.audioGroups.size()), 0);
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
    out.I32(HasData(s) ? nextIndex[size_t(ImageBuilder_SoundFileGroup(game, s))]++ : -1);
  }
}

void ImageBuilder_WriteAudioEntries(const content::Game& game, int32_t group, ImageWriter& out) {
  std::vector<const content::Sound*> sounds;
  for (const content::Sound& s : game.sounds)
    if (HasData(s) && ImageBuilder_SoundFileGroup(game, s) == group) sounds.push_back(&s);
  out.U32(uint32_t(sounds.size()));
  const size_t table = out.OffsetTable(sounds.size());
  for (size_t i = 0; i < sounds.size(); ++i) {
    out.Align(4);
    out.PointHere(table, i);
    out.U32(uint32_t(sounds[i]->data.size()));
    out.Bytes(sounds[i]->data.data(), sounds[i]->data.size());
  }
}

void Write_AUDO(const content::Game& game, ImageWriter& out) {
  if (game.sounds.empty()) return;
  ImageBuilder_WriteAudioEntries(game, 0, out);
}
