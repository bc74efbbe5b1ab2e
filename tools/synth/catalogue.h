// The sound catalogue: every sound slot of the game in index order, with the
// form its file takes and the source it is made from.
#pragma once

#include <string>
#include <vector>

namespace synth {

struct CatalogueEntry {
  int index = 0;
  std::string name;
  bool stream = false;  // an Ogg Vorbis file beside the program; else a WAV file in the image
  std::string source;   // the source file, relative to the catalogue
  int line = 0;
};

// Lines "<index> <name> wav|stream <source>"; the indices run 0, 1, 2 ...
// without gaps. False with "file:line: why".
bool ReadCatalogue(const std::string& text, const std::string& file, std::vector<CatalogueEntry>* out,
                   std::string* fault);

}  // namespace synth
