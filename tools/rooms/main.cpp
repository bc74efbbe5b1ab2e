// room_maps <index> <manifest dir> <output>: turns the room maps the index
// names (beside it) into the rooms' content text.
#include <fstream>
#include <iostream>
#include <sstream>

#include "rooms/room_maps.h"

namespace {

// Reads the whole file as bytes, and fails only when the file cannot be opened.
bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: room_maps <index> <manifest dir> <output>\n";
    return 2;
  }
  // Example call: room_maps maps/index.txt manifest out.txt.
  const std::string indexFile = argv[1];
  // The directory keeps its trailing '/', or is empty when the path has no '/', because npos + 1
  // wraps to 0. Map file names are read relative to the index's folder.
  const std::string dir = indexFile.substr(0, indexFile.find_last_of('/') + 1);
  std::string text, fault;
  if (!ReadFile(indexFile, &text)) {
    std::cerr << "room_maps: cannot read " << indexFile << "\n";
    return 1;
  }
  rooms::MapIndex index;
  if (!rooms::RoomMaps_ReadIndex(text, indexFile, &index, &fault)) {
    std::cerr << "room_maps: " << fault << "\n";
    return 1;
  }
  std::vector<rooms::RoomMap> maps;
  for (const rooms::MapIndexEntry& e : index.entries) {
    // An entry with no map file is an unlaid room. It becomes a placeholder holding only its name
    // and instance count, so RoomMaps_Write can still reserve its instance ids.
    if (e.file.empty()) {
      maps.emplace_back();
      maps.back().file = indexFile;
      maps.back().name = e.room;
      maps.back().total = e.instances;
      maps.back().unlaid = true;
      continue;
    }
    const std::string path = dir + e.file;
    if (!ReadFile(path, &text)) {
      std::cerr << "room_maps: cannot read " << path << "\n";
      return 1;
    }
    maps.emplace_back();
    if (!rooms::RoomMaps_ReadRoom(text, path, &maps.back(), &fault)) {
      std::cerr << "room_maps: " << fault << "\n";
      return 1;
    }
  }
  manifest::GameManifest manifest;
  if (!manifest::Manifest_Load(argv[2], &manifest, &fault)) {
    std::cerr << "room_maps: " << fault << "\n";
    return 1;
  }
  std::string out;
  // Exit code 2 means wrong usage and 1 means any read, parse, check or write failure. The output
  // file is only opened once every map has passed.
  if (!rooms::RoomMaps_Write(maps, manifest, index.firstInstance, index.firstTile, &out, &fault, index.tilesTotal)) {
    std::cerr << "room_maps: " << fault << "\n";
    return 1;
  }
  std::ofstream file(argv[3], std::ios::binary);
  file << out;
  if (!file) {
    std::cerr << "room_maps: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
