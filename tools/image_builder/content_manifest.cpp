/*
 * Copies a checked game manifest into the content model. First it indexes the manifest's sprite
 * and object names. Then it writes scripts, objects and rooms at the indices the manifest gives
 * them, turning the names of sprites, masks, parents and placed objects into those indices. Placed
 * instances get consecutive ids from kManifestFirstInstanceId, in manifest room order. The import
 * must run before any object, script or room exists, and the first name that cannot be found stops
 * it with a message naming the object or room.
 */
#include "image_builder/content_manifest.h"

#include <map>

namespace {

// Maps a manifest name to its index. When a name is added twice, emplace keeps the first index.
class NameTable {
 public:
  void Add(const std::string& name, int32_t index) { indices_.emplace(name, index); }
  // "" (or "-") means none.
  bool Find(const std::string& name, int32_t none, int32_t* out) const {
    // The empty name and "-" succeed with the caller's none value. An object with no sprite
    // therefore gets -1, and one with no parent gets -100, the content model's defaults.
    if (name.empty() || name == "-") {
      *out = none;
      return true;
    }
    auto it = indices_.find(name);
    if (it == indices_.end()) return false;
    *out = it->second;
    return true;
  }

 private:
  std::map<std::string, int32_t> indices_;
};

}  // namespace

bool Content_ImportManifest(const manifest::GameManifest& m, content::Game* game, std::string* fault) {
  // Every index below comes from the manifest, so records already read from text would be
  // overwritten or mixed with the manifest's.
  if (!game->objects.empty() || !game->scripts.empty() || !game->rooms.empty()) {
    *fault = "the manifest must come before any object, script or room";
    return false;
  }
  NameTable sprites, objects;
  for (const manifest::AssetEntry& a : m.assets) {
    if (a.kind == manifest::AssetKind::Sprite) sprites.Add(a.name, a.index);
  }
  for (const manifest::ObjectEntry& o : m.objects) objects.Add(o.name, o.index);

  for (const manifest::ScriptEntry& s : m.scripts) {
    // Slots below a script's index are filled with absent entries. A manifest script's code index
    // is its own script index.
    if (game->scripts.size() <= size_t(s.index)) game->scripts.resize(size_t(s.index) + 1, {false, "", 0});
    game->scripts[size_t(s.index)] = {true, s.name, uint32_t(s.index)};
  }

  for (const manifest::ObjectEntry& o : m.objects) {
    if (game->objects.size() <= size_t(o.index)) {
      game->objects.resize(size_t(o.index) + 1);
      game->objects.back().present = false;
    }
    content::Object& out = game->objects[size_t(o.index)];
    // Assigning a fresh Object makes the slot present and gives every field the manifest does not
    // carry, such as the physics values, its default.
    out = content::Object{};
    out.name = o.name;
    out.depth = o.depth;
    out.visible = o.visible;
    out.solid = o.solid;
    out.persistent = o.persistent;
    const std::string where = "manifest object " + o.name + ": ";
    if (!sprites.Find(o.sprite, -1, &out.sprite)) {
      *fault = where + "no sprite named " + o.sprite;
      return false;
    }
    if (!sprites.Find(o.mask, -1, &out.mask)) {
      *fault = where + "no sprite named " + o.mask;
      return false;
    }
    // A parent is looked up among manifest objects only, and -100 is the value for no parent.
    if (!objects.Find(o.parent, -100, &out.parent)) {
      *fault = where + "no parent object named " + o.parent;
      return false;
    }
    for (const manifest::EventEntry& e : o.events) {
      out.events.push_back({uint32_t(e.type), uint32_t(e.subtype), {e.code_id}});
    }
  }

  // Ids count on across all rooms. With two rooms placing 3 and 2 instances, the first room gets
  // 200001 to 200003 and the second gets 200004 and 200005.
  int32_t nextId = kManifestFirstInstanceId;
  for (const manifest::RoomEntry& r : m.rooms) {
    if (game->rooms.size() <= size_t(r.index)) {
      game->rooms.resize(size_t(r.index) + 1);
      game->rooms.back().present = false;
    }
    content::Room& out = game->rooms[size_t(r.index)];
    out = content::Room{};
    out.name = r.name;
    // -1 stands for no creation code.
    out.creationCode = r.has_create ? r.create_id : -1;
    for (const manifest::InstanceCode& placed : r.instances) {
      content::RoomInstance inst;
      // The inst.object < 0 test rejects "" and "-", which Find accepts as none, so every placed
      // instance must name an object.
      if (!objects.Find(placed.object, -1, &inst.object) || inst.object < 0) {
        *fault = "manifest room " + r.name + ": no object named " + placed.object;
        return false;
      }
      inst.x = placed.x;
      inst.y = placed.y;
      inst.id = nextId++;
      inst.creationCode = placed.code_id;
      out.instances.push_back(inst);
    }
  }
  return true;
}
