// Writes a sine tone as an Ogg Vorbis file: test sounds of our own for the
// streamed and compressed sound paths.
//   tone_ogg <out.ogg> <hertz> <seconds> [rate [channels]]
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool WritePage(FILE* out, const ogg_page& page) {
  return std::fwrite(page.header, 1, size_t(page.header_len), out) == size_t(page.header_len) &&
         std::fwrite(page.body, 1, size_t(page.body_len), out) == size_t(page.body_len);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: tone_ogg <out.ogg> <hertz> <seconds> [rate [channels]]\n");
    return 2;
  }
  const double hertz = std::atof(argv[2]), seconds = std::atof(argv[3]);
  const long rate = argc > 4 ? std::atol(argv[4]) : 22050;
  const int channels = argc > 5 ? std::atoi(argv[5]) : 1;
  if (!(hertz > 0) || !(seconds > 0) || seconds > 600 || rate < 8000 || rate > 192000 || channels < 1 ||
      channels > 2) {
    std::fprintf(stderr, "tone_ogg: a frequency above 0, up to 600 seconds, a rate of 8000 to 192000, 1 or 2 channels\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::fprintf(stderr, "tone_ogg: cannot write %s\n", argv[1]);
    return 1;
  }
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
    std::fprintf(stderr, "tone_ogg: the encoder refuses these settings\n");
    return 1;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);  // a fixed serial keeps the file the same on every build
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  bool ok = true;
  while (ogg_stream_flush(&os, &page) != 0) ok = ok && WritePage(out, page);

  const long frames = std::lround(seconds * double(rate));
  const long chunk = 1024;
  bool ended = false;
  for (long at = 0; !ended;) {
    const long n = std::min(chunk, frames - at);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (long i = 0; i < n; ++i) {
        const float s = float(0.4 * std::sin(2.0 * M_PI * hertz * double(at + i) / double(rate)));
        for (int c = 0; c < channels; ++c) buffer[c][i] = s;
      }
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          ok = ok && WritePage(out, page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::fprintf(stderr, "tone_ogg: writing %s failed\n", argv[1]);
  return ok ? 0 : 1;
}
