#include "route_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "audio/audio_output.h"
#include "game/code_conventions.h"
#include "game/game_ids.h"
#include "game/game_room.h"
#include "gfx/device.h"
#include "object/constants.h"
#include "object/random.h"
#include "object/variable_access.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"

namespace playthrough {
namespace {

std::string ReadFile(const std::string& path, bool* found) {
  std::ifstream in(path, std::ios::binary);
  *found = bool(in);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool IsNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double d = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  *out = d;
  return true;
}

// The route's keys and the globals that hold the game's key codes for them.
constexpr std::pair<const char*, int32_t> kKeys[] = {
    {"left", game::gslot::key_left}, {"right", game::gslot::key_right}, {"up", game::gslot::key_up},
    {"down", game::gslot::key_down}, {"jump", game::gslot::key_A},      {"attack", game::gslot::key_B},
    {"start", game::gslot::key_start},
};

bool IsKey(const std::string& name) {
  for (const auto& [key, global] : kKeys)
    if (name == key) return true;
  return false;
}

const std::set<std::string> kOps = {">=", "<=", ">", "<", "==", "!="};

bool Compare(double a, const std::string& op, double b) {
  constexpr double kTolerance = 1e-10;
  if (op == ">=") return a - b >= -kTolerance;
  if (op == "<=") return a - b <= kTolerance;
  if (op == ">") return a - b > kTolerance;
  if (op == "<") return a - b < -kTolerance;
  if (op == "==") return std::fabs(a - b) <= kTolerance;
  return std::fabs(a - b) > kTolerance;
}

// A condition's words cut at every `joiner`: the alternatives of "or", one
// of which must hold, or the parts of "and", all of which must ("and"
// binds closer, so an alternative is cut at "and").
std::vector<std::vector<std::string>> SplitAt(const std::vector<std::string>& c, const char* joiner) {
  std::vector<std::vector<std::string>> parts(1);
  for (const std::string& w : c) {
    if (w == joiner)
      parts.emplace_back();
    else
      parts.back().push_back(w);
  }
  return parts;
}

// Checks the shape of one condition, without "and".
bool OneConditionShape(const std::vector<std::string>& c, std::string* why) {
  if (c.empty()) {
    *why = "a condition is missing";
    return false;
  }
  const std::string& k = c[0];
  if (k == "room" && c.size() <= 2) return true;
  if ((k == "free" || k == "grounded" || k == "box" || k == "nobox") && c.size() == 1) return true;
  if ((k == "gone" || k == "exists") && c.size() == 2) return true;
  if ((k == "near" || k == "coming") && c.size() == 3) return true;
  if (k == "clear" && c.size() == 6) return true;
  if ((k == "nearest" || k == "ahead" || k == "below") && c.size() == 5 && kOps.count(c[3])) return true;
  if (k == "global" && c.size() == 4 && kOps.count(c[2])) return true;
  if (k == "count" && c.size() == 4 && kOps.count(c[2])) return true;
  if (c.size() == 3 && kOps.count(c[1])) return true;
  // A variable of another object's first instance: <object> <var> <op> <value>.
  if (c.size() == 4 && kOps.count(c[2])) return true;
  *why = "not a condition: " + k;
  return false;
}

// Checks the shape of a condition (the words after `until`, before `max`):
// one condition, or several joined by "and".
bool ConditionShape(const std::vector<std::string>& c, std::string* why) {
  for (const std::vector<std::string>& alternative : SplitAt(c, "or"))
    for (const std::vector<std::string>& part : SplitAt(alternative, "and"))
      if (!OneConditionShape(part, why)) return false;
  return true;
}

// Splits "<cond...> [max <n>]"; false when max is not a count.
bool SplitMax(const std::vector<std::string>& words, size_t from, std::vector<std::string>* cond, int* max) {
  *max = 1200;
  size_t end = words.size();
  if (end >= from + 2 && words[end - 2] == "max") {
    double n = 0;
    if (!IsNumber(words[end - 1], &n) || n < 0) return false;
    *max = int(n);
    end -= 2;
  }
  cond->assign(words.begin() + long(from), words.begin() + long(end));
  return true;
}

// Index of the word "until" in a tap line, or 0 when there is none.
size_t UntilAt(const std::vector<std::string>& w) {
  for (size_t i = 1; i < w.size(); ++i)
    if (w[i] == "until") return i;
  return 0;
}

// The keys of a hold, release, tap or press line (words 1 up to keysEnd) and
// the condition after its "until" at word until (0: none).
bool KeysThenUntil(const std::vector<std::string>& w, size_t keysEnd, size_t until, std::string* why) {
  for (size_t i = 1; i < keysEnd; ++i)
    if (!IsKey(w[i])) {
      *why = "not a key: " + w[i] + " (keys: left right up down jump attack start)";
      return false;
    }
  if (!until) return true;
  std::vector<std::string> cond;
  int max = 0;
  if (!SplitMax(w, until + 1, &cond, &max)) {
    *why = "max needs a count";
    return false;
  }
  return ConditionShape(cond, why);
}

bool CheckLine(const std::vector<std::string>& w, std::string* why) {
  const std::string& c = w[0];
  if (c == "hold" || c == "release" || c == "tap") {
    const size_t until = c == "tap" ? UntilAt(w) : 0;
    const size_t keysEnd = until ? until : w.size();
    if (keysEnd < 2) {
      *why = c + " needs a key";
      return false;
    }
    return KeysThenUntil(w, keysEnd, until, why);
  }
  if (c == "press") {
    const size_t until = UntilAt(w);
    const size_t end = until ? until : w.size();
    double n = 0;
    if (end < 3 || !IsNumber(w[end - 1], &n) || n < 1) {
      *why = "press needs keys and a count of steps";
      return false;
    }
    return KeysThenUntil(w, end - 1, until, why);
  }
  if (c == "die") {
    std::vector<std::string> keys;
    int max = 0;
    if (!SplitMax(w, 1, &keys, &max)) {
      *why = "max needs a count";
      return false;
    }
    for (const std::string& k : keys)
      if (!IsKey(k) && k != "climb") {
        *why = "not a key: " + k + " (keys: left right up down jump attack start, or climb)";
        return false;
      }
    return true;
  }
  if (c == "wait") {
    double n = 0;
    if (w.size() == 2 && IsNumber(w[1], &n) && n >= 0) return true;
    *why = "wait needs a count of steps";
    return false;
  }
  if (c == "until") {
    std::vector<std::string> cond;
    int max = 0;
    if (!SplitMax(w, 1, &cond, &max)) {
      *why = "max needs a count";
      return false;
    }
    return ConditionShape(cond, why);
  }
  if (c == "shot") {
    if (w.size() == 2) return true;
    *why = "shot needs a name";
    return false;
  }
  if (c == "read") {
    if (w.size() == 1) return true;
    if (w[1] == "until") return KeysThenUntil(w, 1, 1, why);
    *why = "read takes nothing more, or until <condition>";
    return false;
  }
  if (c == "end") {
    if (w.size() == 1) return true;
    *why = "end takes nothing more";
    return false;
  }
  if (c == "expect") {
    if (w.size() == 3 && w[1] == "room") return true;
    if (w.size() == 4 && w[1] == "global") return true;
    if (w.size() == 5 && w[1] == "count" && kOps.count(w[3])) return true;
    if (w.size() == 4 && kOps.count(w[2])) return true;
    // Another object's variable (<object> <var> <op> <value>), or any other
    // condition, checked once.
    std::string ignored;
    if (ConditionShape(std::vector<std::string>(w.begin() + 1, w.end()), &ignored)) return true;
    *why = "expect room <name>, expect global <name> <value>, expect count <object> <op> <n>, expect <var> <op> <value>, "
           "expect <object> <var> <op> <value> or expect <condition>";
    return false;
  }
  *why = "unknown command: " + c;
  return false;
}

// The game's variable names (the manifest's variables.txt).
struct Names {
  std::map<std::string, int32_t> globals, instance;
  int32_t slots = 0;
  // Variables holding handles the runner numbers on over the whole process
  // (a surface made by the first play-through has its own number), which the
  // digest leaves out.
  std::set<int32_t> handles;
};

constexpr const char* kHandleVariables[] = {"surf", "SCREEN"};

Names ReadNames(const std::string& manifestDir, std::string* fault) {
  Names n;
  bool found = false;
  const std::string path = manifestDir + "/variables.txt";
  std::istringstream in(ReadFile(path, &found));
  if (!found) *fault = "cannot read " + path;
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> w = Words(line);
    if (w.size() < 3 || w[0][0] == '#') continue;
    double slot = 0;
    if (!IsNumber(w[1], &slot)) continue;
    if (w[0] == "global") n.globals[w[2]] = int32_t(slot);
    if (w[0] == "instance") n.instance[w[2]] = int32_t(slot);
    n.slots = std::max(n.slots, int32_t(slot) + 1);
  }
  for (const char* handle : kHandleVariables)
    if (auto it = n.instance.find(handle); it != n.instance.end()) n.handles.insert(it->second);
  return n;
}

// FNV-1a over the state's bytes.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(T v) {
    Bytes(&v, sizeof v);
  }
  void Number(double d) {
    if (d == 0) d = 0;  // one zero
    Add(d);
  }
  void Value(const RValue* v) {
    if (!v) {
      Add(uint32_t(0xFFFFFFFF));
      return;
    }
    const uint32_t kind = RValue_Kind(v);
    Add(kind);
    switch (kind) {
      case VALUE_REAL:
      case VALUE_BOOL:
        Number(v->val);
        break;
      case VALUE_INT32:
        Add(v->v32);
        break;
      case VALUE_INT64:
        Add(v->v64);
        break;
      case VALUE_STRING:
        if (const char* s = RValue_GetString(v)) Bytes(s, std::strlen(s));
        break;
      case VALUE_ARRAY:
        for (int32_t i = 0; i < 64; ++i) {
          const RValue* e = Array_ElementPtr(v, i);
          if (!e) break;
          Value(e);
        }
        break;
      default:
        break;  // pointers differ from run to run; their kind is enough
    }
  }
};

const RValue* PeekSlot(KWObjectBase* o, int32_t slot) {
  if (o->slots) return slot < o->slotCount ? &o->slots[slot] : nullptr;
  return o->FindMapSlot(slot);
}

std::string Fixed(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

const char* RoomName(int32_t index) {
  CRoom* r = Room_Data(index);
  return r && r->name ? r->name : "?";
}

// One play-through.
class Play {
 public:
  Play(const std::vector<uint8_t>& image, const Options& options) : options_(options), paces_(options.readPaceSeed) {
    std::string fault;
    names_ = ReadNames(options.manifestDir, &fault);
    if (!fault.empty()) Fail(fault);
    Random_Seed(options.seed);
    AudioOutput_SetListened(options.heard);
    try {
      game_ = std::make_unique<GameRoom>(
          image, !options.window     ? RunnerHarness::Windowing::Null
                 : options.readShots ? RunnerHarness::Windowing::SdlShown
                                     : RunnerHarness::Windowing::Sdl);
    } catch (const std::exception& e) {
      Fail(std::string("no window: ") + e.what());
      return;
    }
    if (!game_->Started()) Fail("the game did not start");
  }

  ~Play() { AudioOutput_SetListened(true); }

  Result Go() {
    if (failed_) return result_;
    if (!options_.fromRoom.empty()) {
      // An act's first room, entered straight from the first room.
      const int32_t target = Room_Find(options_.fromRoom.c_str());
      if (target < 0) {
        Fail("no room " + options_.fromRoom);
      } else {
        CInstance* any = Run_Room ? Run_Room->active.head : nullptr;
        if (!any) {
          Fail("no instance in the first room to leave it");
        } else {
          game::Value r(0.0), to(static_cast<double>(target));
          game::Call(any, any, r, game::bfn::room_goto, {to});
          StepGame();
          ++result_.steps;
          if (GameRoom::RoomIndex() != target) Fail("could not enter " + options_.fromRoom);
        }
      }
    }
    while (!failed_) {
      const int32_t room = GameRoom::RoomIndex();
      const std::string name = RoomName(room);
      Record(name);
      if (!options_.toRoom.empty() && name == options_.toRoom && result_.rooms.size() > 1) {
        result_.end = "reached " + name;
        break;
      }
      if (!RunVisit(name)) break;
    }
    result_.ok = !failed_;
    return result_;
  }

 private:
  // Runs the part of the room's route for this visit; false when the
  // play-through ends (no route, or a failure).
  bool RunVisit(const std::string& room) {
    Route* route = LoadRoute(room);
    if (failed_) return false;
    if (!route) {
      result_.end = "no route for " + room;
      return false;
    }
    room_ = GameRoom::RoomIndex();
    // The hero's variables as the visit begins, for values written "was".
    entry_.clear();
    if (game_->First(game::obj::o_player))
      for (const auto& [name, slot] : names_.instance) {
        double v = 0;
        if (HeroValue(name, &v)) entry_[name] = v;
      }
    size_t& at = position_[room];
    if (at >= route->lines.size()) {
      Fail(route->file + ": no line left for this visit of " + room);
      return false;
    }
    while (at < route->lines.size()) {
      line_ = &route->lines[at++];
      file_ = route->file;
      if (options_.trace) std::printf("[%lld] %s:%d %s | %s\n", (long long)result_.steps, file_.c_str(), line_->number,
                                      line_->text.c_str(), HeroState().c_str());
      // The game's last room has no way out: the play-through ends here.
      if (line_->words[0] == "end") {
        result_.end = "the game ends in " + room;
        return false;
      }
      RunLine(*line_);
      if (failed_) return false;
      if (stopped_) {
        Record(room + " (" + line_->text + ")");
        result_.end = "stopped at " + line_->text;
        return false;
      }
      if (GameRoom::RoomIndex() != room_ || restarted_) {
        restarted_ = false;
        ReleaseAll();
        return true;
      }
    }
    Fail("the route ends but the room has not changed");
    return false;
  }

  Route* LoadRoute(const std::string& room) {
    auto it = routes_.find(room);
    if (it != routes_.end()) return it->second.get();
    const std::string path = options_.routesDir + "/" + room + ".route";
    bool found = false;
    const std::string text = ReadFile(path, &found);
    if (!found) {
      routes_[room] = nullptr;
      return nullptr;
    }
    auto route = std::make_unique<Route>();
    std::string fault;
    if (!ParseRoute(text, "routes/" + room + ".route", route.get(), &fault)) {
      Fail(fault);
      return nullptr;
    }
    return (routes_[room] = std::move(route)).get();
  }

  void RunLine(const RouteLine& l) {
    const std::vector<std::string>& w = l.words;
    const std::string& c = w[0];
    if (c == "hold" || c == "release") {
      for (size_t i = 1; i < w.size(); ++i) Key(w[i], c == "hold");
    } else if (c == "tap") {
      const size_t until = UntilAt(w);
      std::vector<std::string> keys(w.begin() + 1, until ? w.begin() + long(until) : w.end());
      if (!until) {
        for (const std::string& k : keys) Key(k, true);
        Step(false);
        for (const std::string& k : keys) Key(k, false);
        return;
      }
      std::vector<std::string> cond;
      int max = 0;
      SplitMax(w, until + 1, &cond, &max);
      // Pressed for one step, let go for one, until the condition holds.
      const bool allowed = cond[0] == "room";
      for (int n = 0; !Holds(cond) && !failed_; ++n) {
        if (n >= max)
          return Fail("tapping " + keys[0] + ", the condition has not held after " + std::to_string(max) + " steps");
        const bool down = n % 2 == 0;
        for (const std::string& k : keys) Key(k, down);
        if (!Step(allowed)) break;
      }
      for (const std::string& k : keys) Key(k, false);
    } else if (c == "press") {
      const size_t until = UntilAt(w);
      const size_t end = until ? until : w.size();
      double n = 0;
      IsNumber(w[end - 1], &n);
      std::vector<std::string> keys(w.begin() + 1, w.begin() + long(end - 1));
      if (!until) {
        for (const std::string& k : keys) Key(k, true);
        for (int i = 0; i < int(n) && !failed_; ++i)
          if (!Step(false)) break;
        for (const std::string& k : keys) Key(k, false);
        return;
      }
      // Pressed for n steps, let go for n, and again, until the condition holds.
      std::vector<std::string> cond;
      int max = 0;
      SplitMax(w, until + 1, &cond, &max);
      const bool allowed = cond[0] == "room";
      for (int i = 0; !Holds(cond) && !failed_; ++i) {
        if (i >= max)
          return Fail("pressing " + keys[0] + ", the condition has not held after " + std::to_string(max) + " steps");
        const bool down = (i / int(n)) % 2 == 0;
        for (const std::string& k : keys) Key(k, down);
        if (!Step(allowed)) break;
      }
      for (const std::string& k : keys) Key(k, false);
    } else if (c == "wait") {
      double n = 0;
      IsNumber(w[1], &n);
      for (int i = 0; i < int(n) && !failed_; ++i)
        if (!Step(false)) break;
    } else if (c == "until") {
      std::vector<std::string> cond;
      int max = 0;
      SplitMax(w, 1, &cond, &max);
      const bool allowed = cond[0] == "room";
      for (int n = 0; !Holds(cond); ++n) {
        if (failed_) return;
        if (n >= max) return Fail("the condition has not held after " + std::to_string(max) + " steps");
        if (!Step(allowed)) break;
      }
    } else if (c == "die") {
      Die(w);
    } else if (c == "read") {
      if (w.size() == 1) return Read();
      ReadUntil(w);
    } else if (c == "shot") {
      Shot(w[1]);
    } else if (c == "expect") {
      Expect(w);
    }
  }

  // Holds the keys (into a pit, at an enemy) until the hero has died and the
  // game has started again in the checkpoint room, which may be this one:
  // the visit ends there. Falls and the death are what this line is for.
  void Die(const std::vector<std::string>& w) {
    std::vector<std::string> keys;
    int max = 0;
    SplitMax(w, 1, &keys, &max);
    // The jump key, when given, is pressed again and again (a hop every
    // 24 steps), so that the hero gets over what a walk does not. "climb"
    // jumps only where he stands still on the ground in control (against a
    // wall or a step), so that he walks into every gap and every walker on
    // his way whenever the enemies are where they are.
    const bool hops = std::find(keys.begin(), keys.end(), "jump") != keys.end();
    const bool climbs = std::find(keys.begin(), keys.end(), "climb") != keys.end();
    keys.erase(std::remove(keys.begin(), keys.end(), "climb"), keys.end());
    for (const std::string& k : keys) Key(k, true);
    const int32_t from = room_;
    bool died = false;
    int climbing = 0;
    for (int n = 0;; ++n) {
      if (n >= max) return Fail("the hero has not died and come back after " + std::to_string(max) + " steps");
      if (hops) Key("jump", n % 24 < 20);
      if (climbs) {
        CInstance* hero = game_->First(game::obj::o_player);
        if (!climbing && hero && hero->gravity == 0 && std::fabs(hero->hspeed) < 1e-6 &&
            GameRoom::Var(hero, game::slot::win) == 0)
          climbing = 24;
        Key("jump", climbing > 4);
        if (climbing) --climbing;
      }
      if (StepGame() != 1) return Fail("the game ended");
      ++result_.steps;
      if (options_.trace >= 2) std::printf("    %s%s\n", HeroState().c_str(), Nearby().c_str());
      died = died || game_->Count(game::obj::o_player_dead) > 0;
      const bool back = game_->Count(game::obj::o_player_dead) == 0 && game_->Count(game::obj::o_goroom) == 0 &&
                        game_->Count(game::obj::o_player) > 0;
      if (died && back) break;
      if (!died && GameRoom::RoomIndex() != from) return Fail("the room changed before the hero died");
    }
    for (const std::string& k : keys) Key(k, false);
    restarted_ = true;
    // The hero who comes back is another; the guard follows him afresh.
    guardHero_ = -1;
  }

  // Confirms text boxes as a player does, waiting for the first to open:
  // at once (the confirm key down one step, up the next), or at the options'
  // reading pace, one press every readPace steps, the first that many steps
  // after the box opened (a press on a page still typing shows it whole, as
  // a player's does).
  void Read() {
    for (int n = 0; game_->Count(game::obj::o_textmessage) == 0; ++n) {
      if (n >= 600) return Fail("no text box opened within 600 steps");
      if (!Step(false)) return;
    }
    const int64_t limit = 3000 * int64_t(std::max({options_.readPace, options_.readPaceTo, 2}));
    for (int64_t n = 0; game_->Count(game::obj::o_textmessage) > 0;) {
      if (n >= limit) return Fail("the text boxes have not closed after " + std::to_string(limit) + " steps");
      const int pace = NextPace();
      n += pace ? pace : 2;
      if (pace) {
        for (int i = 1; i < pace && game_->Count(game::obj::o_textmessage) > 0; ++i)
          if (!Step(false)) return;
        if (game_->Count(game::obj::o_textmessage) == 0) break;
      }
      Key("jump", true);
      if (!Step(false)) return;
      Key("jump", false);
      if (!pace && !Step(false)) return;
    }
  }

  // The steps until the next press of a reader: the options' pace, or one
  // drawn from its range; 0 presses at once (every other step).
  int NextPace() {
    if (options_.readPaceTo > options_.readPace)
      return std::uniform_int_distribution<int>(std::max(options_.readPace, 2), options_.readPaceTo)(paces_);
    return options_.readPace > 1 ? options_.readPace : 0;
  }

  // Reads every text box that opens (as Read does) and runs steps between
  // them until the condition holds: however many boxes the texts take. The
  // limit counts the steps between the boxes only, so that it holds for a
  // reader of any pace.
  void ReadUntil(const std::vector<std::string>& w) {
    std::vector<std::string> cond;
    int max = 0;
    SplitMax(w, 2, &cond, &max);
    const bool allowed = cond[0] == "room";
    int64_t between = 0;
    while (!Holds(cond) && !failed_) {
      if (between >= max)
        return Fail("reading, the condition has not held after " + std::to_string(max) + " steps between the boxes");
      if (game_->Count(game::obj::o_textmessage) > 0) {
        Read();
        continue;
      }
      if (!Step(allowed)) return;
      ++between;
    }
  }

  // The picture the window shows now: it must hold more than one colour;
  // saved as <name>.png when a folder is given. Nothing without a window.
  void Shot(const std::string& name) {
    if (name == options_.stopAtShot) stopped_ = true;
    if (!options_.window || !options_.readShots) return;
    int width = 0, height = 0;
    std::vector<uint32_t> words;
    if (!g_pGpuDevice || g_pGpuDevice->GetFrontBufferData(&width, &height, &words) != os::kGpuOk || words.empty())
      return Fail("the window's picture cannot be read");
    size_t varied = 0;
    for (uint32_t word : words) varied += (word & 0xFFFFFF) != (words[0] & 0xFFFFFF);
    if (varied < words.size() / 20) return Fail("the window shows a nearly blank picture");
    if (!options_.shotsDir.empty())
      RunnerHarness::WritePicture(options_.shotsDir + "/" + name + ".png", words, width, height);
    ++result_.shots;
  }

  void Expect(const std::vector<std::string>& w) {
    if (w[1] == "room") {
      if (w[2] != RoomName(GameRoom::RoomIndex())) Fail("expected room " + w[2]);
      return;
    }
    if (w[1] == "global") {
      // A play-through started in a later room has the game's first values:
      // what the first room expects of the rooms before it cannot hold.
      if (!options_.fromRoom.empty() && result_.rooms.size() == 1) return;
      double value = 0;
      if (!Global(w[2], &value)) return;
      double want = 0;
      if (!ValueOf(w[3], &want)) return;
      if (!Compare(value, "==", want)) Fail("global " + w[2] + " is " + Fixed(value) + ", expected " + w[3]);
      return;
    }
    if (w[1] == "count") {
      const int32_t object = Object(w[2]);
      double want = 0;
      if (failed_ || !ValueOf(w[4], &want)) return;
      const int32_t n = game_->Count(object);
      if (!Compare(n, w[3], want)) Fail("there are " + std::to_string(n) + " " + w[2] + ", expected " + w[3] + " " + w[4]);
      return;
    }
    if (w.size() == 4 && kOps.count(w[2])) {
      double value = 0, want = 0;
      if (!HeroValue(w[1], &value) || !HeroWant(w[1], w[3], &want)) return;
      if (!Compare(value, w[2], want))
        Fail("the hero's " + w[1] + " is " + Fixed(value) + ", expected " + w[2] + " " + w[3]);
      return;
    }
    if (w.size() == 5 && kOps.count(w[3])) {
      double value = 0, want = 0;
      if (!ObjectValue(w[1], w[2], &value) || !ValueOf(w[4], &want)) return;
      if (!Compare(value, w[3], want))
        Fail(w[1] + "'s " + w[2] + " is " + Fixed(value) + ", expected " + w[3] + " " + w[4]);
      return;
    }
    const std::vector<std::string> cond(w.begin() + 1, w.end());
    if (FromRoomsPredecessor(cond)) return;
    if (!Holds(cond) && !failed_) Fail("expected " + line_->text.substr(7));
  }

  // Whether the condition asks, in the first room of a play-through started
  // later, after a persistent object that is not there: the wipe or fade
  // that brought the hero from the room before, which a room entered
  // straight has not.
  bool FromRoomsPredecessor(const std::vector<std::string>& cond) {
    if (options_.fromRoom.empty() || result_.rooms.size() != 1) return false;
    for (const std::string& word : cond) {
      const int32_t o = Object_Find(word.c_str());
      if (o < 0) continue;
      const CObjectDef* def = Object_ByIndex(o);
      if (def && (def->flags & OBJECT_FLAG_PERSISTENT) && game_->Count(o) == 0) return true;
    }
    return false;
  }

  // Whether every part of the condition holds (the first that does not ends
  // the test).
  bool Holds(const std::vector<std::string>& c) {
    for (const std::vector<std::string>& alternative : SplitAt(c, "or")) {
      bool all = true;
      for (const std::vector<std::string>& part : SplitAt(alternative, "and"))
        if (!(all = HoldsOne(part))) break;
      if (all) return true;
    }
    return false;
  }

  bool HoldsOne(const std::vector<std::string>& c) {
    const std::string& k = c[0];
    CInstance* hero = game_->First(game::obj::o_player);
    if (k == "room") {
      if (c.size() == 2) return RoomName(GameRoom::RoomIndex()) == c[1];
      return GameRoom::RoomIndex() != room_;
    }
    if (k == "free") return hero && GameRoom::Var(hero, game::slot::win) == 0;
    if (k == "grounded") return hero && hero->gravity == 0;
    if (k == "box") return game_->Count(game::obj::o_textmessage) > 0;
    if (k == "nobox") return game_->Count(game::obj::o_textmessage) == 0;
    if (k == "gone" || k == "exists") {
      const int32_t object = Object(c[1]);
      if (failed_) return true;
      return (game_->Count(object) == 0) == (k == "gone");
    }
    if (k == "near") {
      const int32_t object = Object(c[1]);
      double distance = 0;
      if (failed_ || !ValueOf(c[2], &distance)) return true;
      if (!hero) return false;
      for (CInstance* i : game_->All(object, true))
        if (std::fabs(i->x - hero->x) <= distance && std::fabs(i->y - hero->y) <= 32) return true;
      return false;
    }
    if (k == "coming") {
      // Near, and walking at him (or standing, or already inside him), not
      // walking away.
      const int32_t object = Object(c[1]);
      double distance = 0;
      if (failed_ || !ValueOf(c[2], &distance)) return true;
      if (!hero) return false;
      for (CInstance* i : game_->All(object, true)) {
        const double dx = i->x - hero->x;
        if (std::fabs(dx) > distance || std::fabs(i->y - hero->y) > 32) continue;
        if (std::fabs(dx) < 12 || dx * i->hspeed <= 0) return true;
      }
      return false;
    }
    if (k == "clear") {
      // No instance of the object (or of a child) has its position in the
      // rectangle: the flyers' gap is free where the hero will cross it. One
      // faded out entirely (a shadow the sword has finished) is no longer
      // there for him.
      const int32_t object = Object(c[1]);
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (failed_ || !ValueOf(c[2], &x1) || !ValueOf(c[3], &y1) || !ValueOf(c[4], &x2) || !ValueOf(c[5], &y2))
        return true;
      for (CInstance* i : game_->All(object, true))
        if (i->image_alpha > 0 && i->x >= x1 && i->x <= x2 && i->y >= y1 && i->y <= y2) return false;
      return true;
    }
    if (k == "nearest" || k == "ahead" || k == "below") {
      const int32_t object = Object(c[1]);
      double want = 0;
      if (failed_ || !ValueOf(c[4], &want)) return true;
      CInstance* near = nullptr;
      double best = 0;
      for (CInstance* i : game_->All(object, true)) {
        // ahead: only those whose left edge is right of the hero.
        if (k != "nearest" && (!hero || i->bbox_left <= hero->x)) continue;
        // below: of those, only the ones lower than the hero.
        if (k == "below" && i->y <= hero->y) continue;
        const double d = hero ? std::hypot(i->x - hero->x, i->y - hero->y) : 0;
        if (!near || d < best) near = i, best = d;
      }
      double value = 0;
      if (!near || !InstanceValue(near, c[2], &value)) return false;
      return Compare(value, c[3], want);
    }
    if (k == "global") {
      double value = 0, want = 0;
      if (!Global(c[1], &value) || !ValueOf(c[3], &want)) return true;
      return Compare(value, c[2], want);
    }
    if (k == "count") {
      const int32_t object = Object(c[1]);
      double want = 0;
      if (failed_ || !ValueOf(c[3], &want)) return true;
      return Compare(game_->Count(object), c[2], want);
    }
    if (c.size() == 4) {
      double value = 0, want = 0;
      if (!ObjectValue(c[0], c[1], &value) || !ValueOf(c[3], &want)) return true;
      return Compare(value, c[2], want);
    }
    double value = 0, want = 0;
    if (!HeroValue(k, &value) || !HeroWant(k, c[2], &want)) return true;  // failed: stop waiting
    return Compare(value, c[1], want);
  }

  int32_t Object(const std::string& name) {
    const int32_t o = Object_Find(name.c_str());
    if (o < 0) Fail("no object " + name);
    return o;
  }

  bool Global(const std::string& name, double* out) {
    auto it = names_.globals.find(name);
    if (it == names_.globals.end()) {
      Fail("no global " + name);
      return false;
    }
    *out = GameRoom::Global(it->second);
    return true;
  }

  // A number, an asset's name (a room, a sound, an object...), a global of
  // the game ("global.hp"), or a variable of the hero with an offset
  // ("hero.y-40").
  bool ValueOf(const std::string& text, double* out) {
    if (IsNumber(text, out)) return true;
    if (text.rfind("global.", 0) == 0) return Global(text.substr(7), out);
    if (text.rfind("hero.", 0) == 0) {
      const size_t sign = text.find_first_of("+-", 5);
      double offset = 0;
      if (sign != std::string::npos && !IsNumber(text.substr(sign), &offset)) {
        Fail("not an offset: " + text);
        return false;
      }
      if (!HeroValue(text.substr(5, sign == std::string::npos ? std::string::npos : sign - 5), out)) return false;
      *out += offset;
      return true;
    }
    RValue v{};
    RValue_SetUndefined(&v);
    if (Asset_GetIndex(text.c_str(), &v)) {
      *out = RValue_Kind(&v) == VALUE_REAL ? v.val : double(v.v32);
      RValue_Release(&v);
      return true;
    }
    RValue_Release(&v);
    Fail("not a number or an asset: " + text);
    return false;
  }

  // A value to compare a hero's variable with: a number, an asset, or
  // "was", "was+n", "was-n": the variable as this visit of the room began.
  bool HeroWant(const std::string& name, const std::string& text, double* out) {
    if (text.rfind("was", 0) != 0) return ValueOf(text, out);
    auto it = entry_.find(name);
    if (it == entry_.end()) {
      Fail("no value of " + name + " from the start of the room");
      return false;
    }
    double delta = 0;
    if (text.size() > 3 && (!IsNumber(text.substr(3), &delta) || (text[3] != '+' && text[3] != '-'))) {
      Fail("not was, was+n or was-n: " + text);
      return false;
    }
    *out = it->second + delta;
    return true;
  }

  bool HeroValue(const std::string& name, double* out) {
    CInstance* hero = game_->First(game::obj::o_player);
    if (!hero) {
      Fail("no hero to read " + name + " from");
      return false;
    }
    return InstanceValue(hero, name, out);
  }

  // A built-in (x, y, hspeed...) or a game variable of an instance.
  bool InstanceValue(CInstance* inst, const std::string& name, double* out) {
    const std::map<std::string, std::function<double()>> builtins = {
        {"x", [&] { return inst->x; }},
        {"y", [&] { return inst->y; }},
        {"hspeed", [&] { return inst->hspeed; }},
        {"vspeed", [&] { return inst->vspeed; }},
        {"gravity", [&] { return inst->gravity; }},
        {"visible", [&] { return inst->visible; }},
        {"image_alpha", [&] { return inst->image_alpha; }},
        {"sprite_index", [&] { return inst->sprite_index; }},
        {"image_index", [&] { return inst->image_index; }},
    };
    if (auto b = builtins.find(name); b != builtins.end()) {
      *out = b->second();
      return true;
    }
    auto it = names_.instance.find(name);
    if (it == names_.instance.end()) {
      Fail("no instance variable " + name);
      return false;
    }
    *out = GameRoom::Var(inst, it->second);
    return true;
  }

  // An instance variable of the first instance of an object; an object with
  // no instance reads as NaN, which no comparison holds.
  bool ObjectValue(const std::string& object, const std::string& name, double* out) {
    const int32_t o = Object(object);
    if (failed_) return false;
    auto it = names_.instance.find(name);
    if (it == names_.instance.end()) {
      Fail("no instance variable " + name);
      return false;
    }
    CInstance* i = game_->First(o);
    *out = i ? GameRoom::Var(i, it->second) : std::nan("");
    return true;
  }

  void Key(const std::string& name, bool down) {
    for (const auto& [key, global] : kKeys) {
      if (name != key) continue;
      const int32_t code = int32_t(GameRoom::Global(global));
      if (down) {
        game_->Hold(code);
        held_.insert(code);
      } else {
        game_->Release(code);
        held_.erase(code);
      }
    }
  }

  void ReleaseAll() {
    for (int32_t code : held_) game_->Release(code);
    held_.clear();
  }

  // One frame of the game, timed for the caller when it asks: the room it
  // ran in and the wall time of the frame's own work (the harness's clock is
  // virtual, so the frame-rate wait takes no time).
  int StepGame() {
    if (!options_.onFrame) return game_->Step(1);
    const int32_t room = GameRoom::RoomIndex();
    const auto start = std::chrono::steady_clock::now();
    const int ran = game_->Step(1);
    options_.onFrame(RoomName(room), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return ran;
  }

  // Runs one step; a room change is allowed only while the line waits for
  // one. False when the play-through cannot go on.
  bool Step(bool roomChangeAllowed) {
    if (result_.steps >= options_.maxSteps) {
      Fail("the play-through has run " + std::to_string(options_.maxSteps) + " steps");
      return false;
    }
    if (StepGame() != 1) {
      Fail("the game ended");
      return false;
    }
    ++result_.steps;
    if (options_.trace >= 2) std::printf("    %s%s\n", HeroState().c_str(), Nearby().c_str());
    if (game_->Count(game::obj::o_player_dead) > 0 || game_->Count(game::obj::o_player_dead2) > 0 ||
        game_->Count(game::obj::o_goroom) > 0) {
      Fail("the hero died");
      return false;
    }
    if (game_->Count(game::obj::o_player_fall_refresh) > 0) {
      Fail("the hero fell out of the room");
      return false;
    }
    if (!GuardReading()) return false;
    if (GameRoom::RoomIndex() != room_) {
      if (!roomChangeAllowed) {
        Fail(std::string("the room changed to ") + RoomName(GameRoom::RoomIndex()) +
             " on a line that does not wait for it");
        return false;
      }
      return false;
    }
    return true;
  }

  // With a reading guard: false (and failed) when the hero's health fell in
  // this step while a text box was open or within the guard's steps after
  // the last one closed. The health is followed per hero and room, so a new
  // hero (a room entered, the checkpoint after a death) starts afresh.
  bool GuardReading() {
    if (options_.readingGuard <= 0) return true;
    const bool box = game_->Count(game::obj::o_textmessage) > 0;
    CInstance* hero = game_->First(game::obj::o_player);
    const int32_t room = GameRoom::RoomIndex();
    const bool same = hero && hero->id == guardHero_ && room == guardRoom_;
    const double hp = hero ? GameRoom::Var(hero, game::slot::hp) : 0;
    const bool reading = box || (lastBoxStep_ >= 0 && result_.steps - lastBoxStep_ <= options_.readingGuard);
    if (same && hp < guardHp_ && reading) {
      const int64_t after = result_.steps - lastBoxStep_;
      const std::string when = box ? "while a text box was open"
                                   : std::to_string(after) + (after == 1 ? " step" : " steps") + " after a text box closed";
      Fail("the hero was hit " + when + " (hp " + Fixed(guardHp_) + " to " + Fixed(hp) + ")");
      return false;
    }
    if (box) lastBoxStep_ = result_.steps;
    guardHero_ = hero ? hero->id : -1;
    guardRoom_ = room;
    guardHp_ = hp;
    return true;
  }

  std::string HeroState() {
    std::string s = "step " + std::to_string(result_.steps);
    CInstance* hero = game_ ? game_->First(game::obj::o_player) : nullptr;
    if (!hero) {
      s += ", no hero";
    } else {
      s += ", hero at " + Fixed(hero->x) + "," + Fixed(hero->y) + " hspeed " + Fixed(hero->hspeed) + " vspeed " +
           Fixed(hero->vspeed) + " gravity " + Fixed(hero->gravity) + " win " +
           Fixed(GameRoom::Var(hero, game::slot::win)) + " hp " + Fixed(GameRoom::Var(hero, game::slot::hp));
    }
    if (game_ && game_->Count(game::obj::o_textmessage) > 0) s += ", a text box is open";
    return s;
  }

  // The enemies, blocks and platforms near the hero, for the step-by-step trace.
  std::string Nearby() {
    CInstance* hero = game_->First(game::obj::o_player);
    if (!hero) return "";
    std::string s;
    for (int32_t family : {game::obj::p_enemy, game::obj::p_enemy2, game::obj::p_qblock, game::obj::o_mushroom,
                           game::obj::o_moving_platform, game::obj::o_evil_entity, game::obj::o_evil_entity_mini})
      for (CInstance* i : game_->All(family, true)) {
        if (std::fabs(i->x - hero->x) > 100 || std::fabs(i->y - hero->y) > 100) continue;
        const CObjectDef* def = ObjectByIndex(i->object_index);
        s += std::string(" | ") + (def && def->name ? def->name + 2 : "?") + " " + Fixed(i->x) + "," + Fixed(i->y);
      }
    return s;
  }

  void Fail(const std::string& why) {
    if (failed_) return;
    failed_ = true;
    std::string where = Run_Room ? std::string("in ") + RoomName(GameRoom::RoomIndex()) : std::string("before any room");
    if (line_) where += ", " + file_ + ":" + std::to_string(line_->number) + " \"" + line_->text + "\"";
    result_.failure = where + ": " + why + " (" + HeroState() + ")";
  }

  void Record(const std::string& room) {
    Digest d;
    d.Add(GameRoom::RoomIndex());
    d.Add(result_.steps);
    for (int32_t i = 0; i < 16; ++i) d.Add(g_RandomState.state[i]);
    d.Add(g_RandomState.index);
    const RoomViewVars& v = Run_Room->views[0];
    d.Number(v.xview);
    d.Number(v.yview);
    for (int32_t s = 0; s < names_.slots; ++s) d.Value(PeekSlot(g_GlobalObject, s));
    int32_t count = 0;
    for (CInstance* i = Run_Room->active.head; i; i = i->next) {
      if (!Instance_IsLive(i)) continue;
      ++count;
      d.Add(i->object_index);
      for (double n : {double(i->x), double(i->y), double(i->hspeed), double(i->vspeed), double(i->gravity),
                       double(i->image_index), double(i->image_alpha), double(i->depth)})
        d.Number(n);
      d.Add(i->sprite_index);
      d.Add(i->visible);
      for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) d.Add(i->alarm[a]);
      for (int32_t s = 0; s < names_.slots; ++s)
        if (!names_.handles.count(s)) d.Value(PeekSlot(i, s));
    }
    RoomRecord r;
    r.room = room;
    r.step = result_.steps;
    r.digest = d.h;
    r.hp = GameRoom::Global(game::gslot::hp);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)d.h);
    r.summary = room + " at step " + std::to_string(result_.steps) + ": " + std::to_string(count) +
                " instances, hp " + Fixed(GameRoom::Global(game::gslot::hp)) + " coins " +
                Fixed(GameRoom::Global(game::gslot::coins)) + " checkpoint " +
                Fixed(GameRoom::Global(game::gslot::checkpoint)) + " music " +
                Fixed(GameRoom::Global(game::gslot::music)) + ", digest " + buf;
    result_.rooms.push_back(r);
  }

  Options options_;
  Names names_;
  std::unique_ptr<GameRoom> game_;
  std::map<std::string, std::unique_ptr<Route>> routes_;
  std::map<std::string, size_t> position_;
  std::set<int32_t> held_;
  int32_t room_ = -1;
  // The hero died and the checkpoint room started again: the visit is over
  // even when that room is this one.
  bool restarted_ = false;
  std::map<std::string, double> entry_;
  const RouteLine* line_ = nullptr;
  std::string file_;
  bool failed_ = false;
  bool stopped_ = false;
  // The reading guard's record: the hero followed (his id and room), his
  // health after the last step, and the last step a text box was open.
  int32_t guardHero_ = -1;
  int32_t guardRoom_ = -1;
  double guardHp_ = 0;
  int64_t lastBoxStep_ = -1;
  // The reader's changing pace, drawn apart from the game's generator.
  std::mt19937 paces_;
  Result result_;
};

}  // namespace

bool ParseRoute(const std::string& text, const std::string& file, Route* out, std::string* fault) {
  out->file = file;
  out->lines.clear();
  std::istringstream in(text);
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    std::string line = raw.substr(0, raw.find('#'));
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    std::string why;
    if (!CheckLine(words, &why)) {
      *fault = file + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    out->lines.push_back({number, line.substr(line.find_first_not_of(" \t")), words});
  }
  return true;
}

Result Run(const std::vector<uint8_t>& image, const Options& options) {
  Play play(image, options);
  return play.Go();
}

Options OptionsFromEnvironment(const std::string& routesDir, const std::string& manifestDir) {
  Options o;
  o.routesDir = routesDir;
  o.manifestDir = manifestDir;
  if (const char* routes = std::getenv("GG_PLAYTHROUGH_ROUTES"); routes && *routes) o.routesDir = routes;
  if (const char* from = std::getenv("GG_PLAYTHROUGH_FROM")) o.fromRoom = from;
  if (const char* to = std::getenv("GG_PLAYTHROUGH_TO")) o.toRoom = to;
  if (const char* trace = std::getenv("GG_PLAYTHROUGH_TRACE")) o.trace = std::atoi(trace);
  if (const char* seed = std::getenv("GG_PLAYTHROUGH_SEED")) o.seed = uint32_t(std::strtoul(seed, nullptr, 10));
  if (const char* shots = std::getenv("GG_PLAYTHROUGH_SHOTS")) o.shotsDir = shots;
  if (const char* pace = std::getenv("GG_PLAYTHROUGH_READ_PACE")) {
    o.readPace = std::atoi(pace);
    if (const char* to = std::strchr(pace, '-')) o.readPaceTo = std::atoi(to + 1);
  }
  if (const char* seed = std::getenv("GG_PLAYTHROUGH_READ_SEED")) o.readPaceSeed = uint32_t(std::strtoul(seed, nullptr, 10));
  // The game's steps grow with the reading: some 300 pages, each read a
  // press at a time.
  const int slowest = std::max(o.readPace, o.readPaceTo);
  if (slowest > 0) o.maxSteps += 600 * static_cast<int64_t>(slowest);
  if (const char* guard = std::getenv("GG_PLAYTHROUGH_READING_GUARD")) o.readingGuard = std::atoi(guard);
  return o;
}

}  // namespace playthrough
