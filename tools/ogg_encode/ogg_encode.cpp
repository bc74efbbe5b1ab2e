/*
 * Encodes equal-length float channels into a complete Ogg Vorbis stream held in memory, using
 * libvorbis and libogg. The encoder is set up for variable bitrate, and the three header packets
 * are flushed onto their own pages. Samples are then fed in 4096-frame chunks, and each ready
 * block is analysed and turned into packets and pages, which are appended to out. A final
 * zero-length write signals the end, and the loop stops once the end-of-stream page has been
 * appended.
 */
#include "ogg_encode/ogg_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

namespace {

void Append(std::vector<uint8_t>* out, const ogg_page& page) {
  // A page's header and body point into the stream's own buffer, so they are copied out before the
  // stream is used again.
  out->insert(out->end(), page.header, page.header + page.header_len);
  out->insert(out->end(), page.body, page.body + page.body_len);
}

}  // namespace

bool OggVorbis_Encode(const std::vector<std::vector<float>>& channels, long rate, float quality, int serial,
                      std::vector<uint8_t>* out) {
  out->clear();
  if (channels.empty()) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, long(channels.size()), rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) Append(out, page);

  // The frame count comes from the first channel alone; every other channel must be at least that
  // long.
  const size_t frames = channels[0].size(), chunk = 4096;
  bool ended = false;
  for (size_t at = 0; !ended;) {
    // Once every frame has been fed, n is 0. This also happens on the first pass for empty input,
    // which gives a stream with headers and an end page only.
    const size_t n = std::min(chunk, frames - at);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (size_t c = 0; c < channels.size(); ++c) std::memcpy(buffer[c], channels[c].data() + at, n * sizeof(float));
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    } else {
      // A zero-length write marks the end of input. The blocks that follow drain the encoder, and
      // the last page carries the end-of-stream flag that stops the loop.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          Append(out, page);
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
  return true;
}
