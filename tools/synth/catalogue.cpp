/*
 * Reads the catalogue line by line: text from a '#' on is dropped, the rest is split on
 * whitespace, and blank lines are skipped. Each other line must have exactly four words, and the
 * first bad line stops the read with its file and line number. Entries are appended in order, so
 * out->size() is always the next slot expected.
 */
#include "synth/catalogue.h"

#include <sstream>

namespace synth {

bool ReadCatalogue(const std::string& text, const std::string& file, std::vector<CatalogueEntry>* out,
                   std::string* fault) {
  out->clear();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> w;
    std::string s;
    while (words >> s) w.push_back(s);
    if (w.empty()) continue;
    std::string why;
    CatalogueEntry e;
    e.line = n;
    if (w.size() != 4) {
      why = "expected <index> <name> wav|stream <source>";
    } else if (w[0] != std::to_string(out->size())) {
      why = "slot " + w[0] + " out of order: slot " + std::to_string(out->size()) + " comes next";
    } else if (w[2] != "wav" && w[2] != "stream") {
      why = "unknown form \"" + w[2] + "\" (wav or stream)";
    } else {
      e.index = int(out->size());
      e.name = w[1];
      e.stream = w[2] == "stream";
      e.source = w[3];
      // Names are compared with every earlier entry, so a repeated name fails on its second line.
      for (const CatalogueEntry& other : *out)
        if (other.name == e.name) why = "sound " + e.name + " named twice";
    }
    if (!why.empty()) {
      *fault = file + ":" + std::to_string(n) + ": " + why;
      return false;
    }
    out->push_back(e);
  }
  return true;
}

}  // namespace synth
