// The readers of files a game names, over any bytes written to a file of the
// save area: the byte stream (its whole-file reader, typed reads, counted
// strings, hex text, inflate and descrambler), the text digests (file digests
// and base64) and outline font files. The first byte picks the reader. A
// finding is a crash, a sanitizer report, a hang or runaway memory.
//
// The font seed is a whole system font (three quarters of a megabyte), and
// every input is written as a file of the save area, whose writer syncs it
// to disk: the save area lies in memory (/dev/shm) where there is one, and
// the stream and digest readers take at most the first 64 KB of an input,
// so that inputs grown from the font cost those readers no more than others.
#include "buffers/stream.h"
#include "buffers/text_digest.h"
#include "core/ds_memory.h"
#include "files/loadsave.h"
#include "gfx/font.h"
#include "quiet_console.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string s_folder;   // the save area: names of the current folder map into it
// Bytes of an input the readers other than the font reader take.
constexpr size_t kMostForOthers = size_t(1) << 16;

void RemoveFolder() {
  std::remove((s_folder + "in.bin").c_str());
  rmdir(s_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  char inMemory[] = "/dev/shm/ggfuzzfilesXXXXXX";
  char onDisk[] = "/tmp/ggfuzzfilesXXXXXX";
  const char* folder = mkdtemp(inMemory);
  if (!folder) folder = mkdtemp(onDisk);
  if (!folder) std::abort();
  s_folder = std::string(folder) + "/";
  LoadSave_SetRoots(s_folder, s_folder, s_folder);
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool font = data[0] % 3 == 2;
  if (!font && size > kMostForOthers + 1) size = kMostForOthers + 1;
  if (!LoadSave_WriteFile("in.bin", data + 1, int32_t(size - 1))) std::abort();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (font ? 2 : data[0] % 3) {
    case 0: {
      CStream s;
      s.ReadFile("in.bin", data[0] >> 4);
      s.ReadInt32();
      Ds_Free(s.ReadString());
      s.ReadDouble();
      s.ReadInt64();
      s.SetPosition(0);
      delete s.ZDecompressStream();
      s.Unscramble(kScriptSourceSeed, 4, 0);
      CStream hex;
      hex.FromHexString(text.c_str());
      Ds_Free(hex.ToHexString());
      break;
    }
    case 1:
      File_Md5("in.bin");
      File_Sha1("in.bin");
      Text_Base64Decode(text.c_str());
      break;
    case 2: {
      const int32_t index = Font_Add("in.bin", 4 + (data[0] >> 3), false, false, 32, 127);
      if (CFontMV* f = Font_Data(index)) {
        for (int32_t i = 0; i < f->glyphCount && i < 8; ++i)
          if (f->outline) Font_TouchOutlineGlyph(f->outline, f->glyphs[i]);
      }
      Font_Delete(index);
      break;
    }
  }
  return 0;
}
