// MP3 files of our own for the tests: a steady tone as MPEG-1 Layer III
// frames, written bit by bit. Every granule of every channel holds one
// quantised spectral line of value 1 (coded with the smallest Huffman
// table), so the decoder's output is a tone near (line + 0.5) x rate / 1152
// hertz whose loudness the global gain sets (4 steps double it). 128 kbit/s
// at 48000 or 32000 frames a second needs no padding: every frame is the
// same size. No bit reservoir, no scale factors, long blocks only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mp3_tone {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) out_->push_back(0);
      if ((value >> i) & 1) out_->back() |= uint8_t(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
  }

 private:
  std::vector<uint8_t>* out_;
  int used_ = 0;
};

// The bits of one granule's spectrum: pairs of zeros ("1" each) up to the
// line's pair, then (1,0) "01" or (0,1) "001" and the positive sign "0".
inline int SpectrumBits(int line) { return line / 2 + (line % 2 == 0 ? 3 : 4); }
inline void PutSpectrum(BitWriter& w, int line) {
  for (int pair = 0; pair < line / 2; ++pair) w.Put(1, 1);
  if (line % 2 == 0) w.Put(0b01, 2);
  else w.Put(0b001, 3);
  w.Put(0, 1);
}

// The bit rate index of MPEG-1 Layer III for kbit/s (128 when not one).
inline uint32_t BitrateIndex(int kbps) {
  const int rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  for (uint32_t i = 0; i < 14; ++i)
    if (rates[i] == kbps) return i + 1;
  return 9;
}

// seconds of tone (whole frames of 1152 samples), rate 48000 or 32000,
// channels 1 or 2, line 0 to 150, at kbps kbit/s (a rate whose frames need
// no padding at that sample rate: 128, 192, 256 or 320 at 48000).
inline std::vector<uint8_t> MakeToneMp3(double seconds, int rate = 48000, int channels = 1, int line = 10,
                                        int globalGain = 200, int kbps = 128) {
  const int frameBytes = 144 * kbps * 1000 / rate;
  const int frames = int(seconds * rate / 1152 + 0.5);
  std::vector<uint8_t> out;
  for (int f = 0; f < frames; ++f) {
    const size_t start = out.size();
    BitWriter w(&out);
    w.Put(0xFFF, 12);                        // sync
    w.Put(1, 1);                             // MPEG-1
    w.Put(0b01, 2);                          // Layer III
    w.Put(1, 1);                             // no CRC
    w.Put(BitrateIndex(kbps), 4);            // the bit rate
    w.Put(rate == 48000 ? 0b01 : 0b10, 2);   // 48000 or 32000
    w.Put(0, 2);                             // no padding, private bit
    w.Put(channels == 1 ? 0b11 : 0b00, 2);   // mono or stereo
    w.Put(0, 6);                             // mode extension, copyright, original, emphasis
    // Side information.
    w.Put(0, 9);                             // main data begins here
    w.Put(0, channels == 1 ? 5 : 3);         // private bits
    w.Put(0, 4 * channels);                  // no scale factors shared between granules
    for (int granule = 0; granule < 2; ++granule) {
      for (int c = 0; c < channels; ++c) {
        w.Put(uint32_t(SpectrumBits(line)), 12);  // part2_3_length: no scale factor bits
        w.Put(uint32_t(line / 2 + 1), 9);         // big_values
        w.Put(uint32_t(globalGain), 8);
        w.Put(0, 4);                              // scalefac_compress: no scale factors
        w.Put(0, 1);                              // long blocks
        for (int region = 0; region < 3; ++region) w.Put(1, 5);  // Huffman table 1 everywhere
        w.Put(15, 4);                             // region0_count
        w.Put(7, 3);                              // region1_count
        w.Put(0, 3);                              // preflag, scalefac_scale, count1 table A
      }
    }
    for (int granule = 0; granule < 2; ++granule) {
      for (int c = 0; c < channels; ++c) PutSpectrum(w, line);
    }
    out.resize(start + size_t(frameBytes), 0);  // the rest of the frame: zero ancillary bits
  }
  return out;
}

// A first frame that holds no sound but a "Xing" header naming `frames`
// frames (true or not), for a 48000 mono stream at 128 kbit/s.
inline std::vector<uint8_t> MakeXingFrame(uint32_t frames) {
  std::vector<uint8_t> out = {0xFF, 0xFB, 0x94, 0xC0};  // MPEG-1 Layer III, 128 kbit/s, 48000, mono
  out.resize(4 + 17, 0);                                // side information, all zero
  for (char c : {'X', 'i', 'n', 'g'}) out.push_back(uint8_t(c));
  for (uint32_t v : {1u, frames})                       // flags: the frame count only
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
  out.resize(384, 0);
  return out;
}

}  // namespace mp3_tone
