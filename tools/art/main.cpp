// art <sources dir> <assets manifest> <fonts dir> <out dir> [--sheets]: draws
// the game's sprites, backgrounds and fonts from the readable sources under
// content/game/art and writes them as PNG files plus "art.txt", the content
// text the image builder includes. With --sheets it also writes the contact
// sheets into <out dir>/sheet. The same sources always give the same bytes.
#include "art/art_build.h"
#include "texture_packer/texture_packer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

bool ReadText(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Writes only when the bytes differ, so that unchanged files keep their time.
bool WriteIfChanged(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string old;
  if (ReadText(path, &old) && old.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), old.begin()))
    return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

bool WritePng(const std::string& path, const art::Canvas& c) {
  texture_packer::Image img;
  img.width = c.w;
  img.height = c.h;
  img.pixels = c.px;
  const std::vector<uint8_t> png = texture_packer::EncodePng(img);
  return !png.empty() && WriteIfChanged(path, png);
}

// Runs job(i) for i in [0, n) on every core.
template <class Job>
void Parallel(size_t n, Job job) {
  std::atomic<size_t> next{0};
  const unsigned cores = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < cores; ++t)
    threads.emplace_back([&] {
      for (size_t i = next++; i < n; i = next++) job(i);
    });
  for (std::thread& t : threads) t.join();
}

// The names that the game's manifest fixes for each index of a kind.
bool CheckAgainstManifest(const std::string& path, const art::Tables& t, std::string* fault) {
  std::string text;
  if (!ReadText(path, &text)) {
    *fault = "cannot read " + path;
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::istringstream words(line);
    std::string kind, name;
    int index = -1;
    if (!(words >> kind) || kind[0] == '#' || !(words >> index >> name)) continue;
    std::string have;
    bool known = true;
    if (kind == "sprite") have = index >= 0 && size_t(index) < t.sprites.size() ? t.sprites[size_t(index)].name : "";
    else if (kind == "background")
      have = index >= 0 && size_t(index) < t.backgrounds.size() ? t.backgrounds[size_t(index)].name : "";
    else if (kind == "font") have = index >= 0 && size_t(index) < t.fonts.size() ? t.fonts[size_t(index)].name : "";
    else known = false;
    if (known && have != name) {
      *fault = path + ":" + std::to_string(n) + ": the manifest names " + kind + " " + std::to_string(index) + " " +
               name + ", the art table " + (have.empty() ? "has no such slot" : "names it " + have);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool withSheets = argc == 6 && std::string(argv[5]) == "--sheets";
  if (argc != 5 && !withSheets) {
    std::fprintf(stderr, "usage: art <sources dir> <assets manifest> <fonts dir> <out dir> [--sheets]\n");
    return 2;
  }
  const std::string src = argv[1], manifest = argv[2], out = argv[4];
  art::SetFontsFolder(argv[3]);
  std::string text, fault;
  const std::string paletteFile = src + "/palette.txt", tableFile = src + "/art_table.txt";
  art::Palette palette;
  art::Tables tables;
  if (!ReadText(paletteFile, &text)) fault = "cannot read " + paletteFile;
  else if (art::ReadPalette(text, paletteFile, &palette, &fault)) {
    if (!ReadText(tableFile, &text)) fault = "cannot read " + tableFile;
    else if (art::ReadTables(text, tableFile, &tables, &fault)) CheckAgainstManifest(manifest, tables, &fault);
  }
  if (!fault.empty()) {
    std::fprintf(stderr, "art: %s\n", fault.c_str());
    return 1;
  }
  art::SetPalette(&palette);
  namespace fs = std::filesystem;
  for (const char* sub : {"spr", "bg", "font"}) fs::create_directories(fs::path(out) / sub);
  if (withSheets) fs::create_directories(fs::path(out) / "sheet");

  std::vector<art::BuiltSprite> sprites(tables.sprites.size());
  std::vector<art::BuiltBackground> backgrounds(tables.backgrounds.size());
  std::vector<art::BuiltFont> fonts(tables.fonts.size());
  std::vector<std::string> faults(sprites.size() + backgrounds.size() + fonts.size());
  // Fonts first, on one thread: the glyph cache fills once.
  for (size_t i = 0; i < fonts.size(); ++i)
    if (!art::BuildFont(tables.fonts[i], tableFile, &fonts[i], &faults[sprites.size() + backgrounds.size() + i])) {
    } else if (!WritePng(out + "/font/" + tables.fonts[i].name + ".png", fonts[i].sheet)) {
      faults[sprites.size() + backgrounds.size() + i] = "cannot write a font sheet";
    }
  // One job per sprite frame and per background, so that the sprites of
  // many frames spread over every core.
  struct Job {
    size_t item;
    int frame;  // -1: the whole sprite (pixel rows) or a background
  };
  std::vector<Job> jobs;
  for (size_t i = 0; i < sprites.size(); ++i) {
    sprites[i].spec = &tables.sprites[i];
    sprites[i].frames.resize(size_t(tables.sprites[i].frames));
    if (tables.sprites[i].source.rfind("draw:", 0) == 0)
      for (int f = 0; f < tables.sprites[i].frames; ++f) jobs.push_back({i, f});
    else jobs.push_back({i, -1});
  }
  for (size_t b = 0; b < backgrounds.size(); ++b) jobs.push_back({sprites.size() + b, -1});
  std::vector<std::string> frameFaults(jobs.size());
  Parallel(jobs.size(), [&](size_t j) {
    const size_t i = jobs[j].item;
    std::string& fault = frameFaults[j];
    if (i < sprites.size()) {
      const art::SpriteSpec& spec = tables.sprites[i];
      if (jobs[j].frame < 0) {
        if (!art::BuildSprite(spec, src, tableFile, palette, &sprites[i], &fault)) return;
        for (size_t f = 0; f < sprites[i].frames.size(); ++f)
          if (!WritePng(out + "/spr/" + spec.name + "_" + std::to_string(f) + ".png", sprites[i].frames[f]))
            fault = "cannot write " + spec.name;
      } else {
        const size_t f = size_t(jobs[j].frame);
        if (!art::BuildSpriteFrame(spec, jobs[j].frame, tableFile, &sprites[i].frames[f], &fault)) return;
        if (!WritePng(out + "/spr/" + spec.name + "_" + std::to_string(f) + ".png", sprites[i].frames[f]))
          fault = "cannot write " + spec.name;
      }
    } else {
      const size_t b = i - sprites.size();
      if (tables.backgrounds[b].name.empty()) return;  // an empty slot
      if (!art::BuildBackground(tables.backgrounds[b], tableFile, &backgrounds[b], &fault)) return;
      if (!WritePng(out + "/bg/" + tables.backgrounds[b].name + ".png", backgrounds[b].picture))
        fault = "cannot write " + tables.backgrounds[b].name;
    }
  });
  // One fault per item is enough.
  for (size_t j = 0; j < jobs.size(); ++j)
    if (!frameFaults[j].empty() && faults[jobs[j].item].empty()) faults[jobs[j].item] = frameFaults[j];
  bool ok = true;
  for (const std::string& f : faults)
    if (!f.empty()) std::fprintf(stderr, "art: %s\n", f.c_str()), ok = false;
  if (!ok) return 1;

  // The content text. Hand-given textures and page entries keep the order
  // they are written in, so the pictures and glyph sheets come first.
  std::ostringstream c;
  c << "# The game's art, made by tools/art from content/game/art. Generated: do not edit.\n";
  int page = 0, entry = 0;
  for (const art::BuiltBackground& b : backgrounds) {
    if (b.spec == nullptr) {
      c << "no_background_image\n";
      continue;
    }
    const int w = b.picture.w, h = b.picture.h;
    c << "texture bg/" << b.spec->name << ".png\n";
    c << "page_entry 0 0 " << w << " " << h << " 0 0 " << w << " " << h << " " << w << " " << h << " " << page++
      << "\n";
    c << "background_image " << b.spec->name << " " << entry++ << "\n";
  }
  for (const art::BuiltFont& f : fonts) {
    const int w = f.sheet.w, h = f.sheet.h;
    c << "texture font/" << f.spec->name << ".png\n";
    c << "page_entry 0 0 " << w << " " << h << " 0 0 " << w << " " << h << " " << w << " " << h << " " << page++
      << "\n";
    c << "font " << f.spec->name << " " << entry++ << "\n";
    c << "  face \"" << f.spec->face.substr(0, f.spec->face.rfind('.')) << "\"\n";
    c << "  size " << f.spec->pixelSize << "\n";
    if (f.spec->bold) c << "  bold 1\n";
    c << "  range " << f.spec->first << " " << f.spec->last << "\n";
    c << "  antialias 0\n";
    for (const art::BuiltFont::Place& g : f.glyphs)
      c << "  glyph " << g.code << " " << g.x << " " << g.y << " " << g.w << " " << g.h << " " << g.shift << " "
        << g.offset << "\n";
  }
  for (const art::BuiltSprite& s : sprites) {
    const art::SpriteSpec& sp = *s.spec;
    c << "sprite " << sp.name << "\n  frame";
    for (int f = 0; f < sp.frames; ++f) c << " spr/" << sp.name << "_" << f << ".png";
    c << "\n  origin " << sp.xOrigin << " " << sp.yOrigin << "\n";
    if (sp.bbox == art::BBox::kFull) c << "  bbox full\n";
    else if (sp.bbox == art::BBox::kManual)
      c << "  bbox manual " << sp.box[0] << " " << sp.box[1] << " " << sp.box[2] << " " << sp.box[3] << "\n";
    else c << "  bbox automatic\n";
    c << "  precise " << (sp.precise ? 1 : 0) << "\n";
    c << "  mask " << (sp.precise ? "precise" : "box") << "\n";
  }
  const std::string content = c.str();
  if (!WriteIfChanged(out + "/art.txt", std::vector<uint8_t>(content.begin(), content.end()))) {
    std::fprintf(stderr, "art: cannot write %s/art.txt\n", out.c_str());
    return 1;
  }
  if (withSheets) {
    std::vector<art::BuiltBackground> drawn;  // the empty slots have no picture
    for (const art::BuiltBackground& b : backgrounds)
      if (b.spec != nullptr) drawn.push_back(b);
    std::vector<std::pair<std::string, art::Canvas>> sheets = art::ContactSheets(sprites, drawn, fonts);
    bool written = true;
    Parallel(sheets.size(), [&](size_t i) {
      if (!WritePng(out + "/sheet/" + sheets[i].first, sheets[i].second)) written = false;
    });
    if (!written) {
      std::fprintf(stderr, "art: cannot write the contact sheets in %s/sheet\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
