// The locale names the platform facts read from the environment (LC_ALL,
// LC_MESSAGES, LANG): any text gives a language of two or three letters or
// "--", and a region of letters and digits or nothing.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string locale(reinterpret_cast<const char*>(data), size);
  const std::string language = os::LanguageOfLocale(locale);
  const std::string region = os::RegionOfLocale(locale);
  if (language != "--") {
    if (language.size() < 2 || language.size() > 3) std::abort();
    for (char c : language)
      if (!std::islower(static_cast<unsigned char>(c))) std::abort();
  }
  if (region.size() > 20) std::abort();
  for (char c : region)
    if (!std::isalnum(static_cast<unsigned char>(c))) std::abort();
  return 0;
}
