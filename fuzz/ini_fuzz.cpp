// The ini reader over any text, then the readers of options.ini (its
// "Windows" and "DEFAULT" sections and the virtual buttons) over what it
// made. A finding is a crash, a sanitizer report, a hang or runaway memory.
#include "files/ini_file.h"
#include "input/io.h"
#include "quiet_console.h"
#include "world/runner/options.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_QuietConsoles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  ini.LoadFromString(text.c_str());
  ReadOptionsIni(&ini);
  IO_ReadVirtualButtonsConfig(&ini);
  ini.WriteString("Windows", "SleepMargin", "1");
  ini.DeleteKey("DEFAULT", "Debug");
  ini.GetInt("Windows", "VertexBufferMethod", 0);
  ini.GetString("DEFAULT", "Name", "");
  // What the writer gives is read again (values holding quotes do not come
  // back whole: the writer does not escape them).
  const std::string saved = ini.Save();
  IniFile again;
  again.LoadFromString(saved.c_str());
  again.Save();
  ini.DeleteSection("Windows");
  return 0;
}
