// The room maps' reader and writer on arbitrary text: the text read as a map
// index and as one room's map, and a map that reads written against a small
// manifest; each step either succeeds or names the file and line of the fault.
#include "rooms/room_maps.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string fault, out;
  rooms::MapIndex index;
  rooms::RoomMaps_ReadIndex(text, "index", &index, &fault);
  rooms::RoomMap map;
  if (!rooms::RoomMaps_ReadRoom(text, "map", &map, &fault)) {
    if (fault.rfind("map:", 0) != 0) __builtin_trap();
    return 0;
  }
  manifest::GameManifest m;
  manifest::RoomEntry room;
  room.index = 0;
  room.name = map.name;
  manifest::InstanceCode code;
  code.code_id = 600;
  code.object = "o_player";
  room.instances.push_back(code);
  m.rooms.push_back(room);
  if (rooms::RoomMaps_Write({map}, m, 100000, 10000001, &out, &fault) && out.find("room " + map.name) == std::string::npos)
    __builtin_trap();
  return 0;
}
