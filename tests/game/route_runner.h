// The scripted play-through: boots the game's own image and plays it room
// after room from route files (tests/game/routes/<room>.route, format in the
// README beside them), checking what each route expects and recording a
// digest of the game state at every room change.
//
//   playthrough::Options o;
//   o.routesDir = "tests/game/routes";
//   playthrough::Result r = playthrough::Run(image, o);
//   EXPECT_TRUE(r.ok) << r.failure;
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace playthrough {

// One line of a route, split into words.
struct RouteLine {
  int number = 0;
  std::string text;
  std::vector<std::string> words;
};

// A room's route: its meaningful lines in order (comments and blank lines
// dropped). A route may hold several visits of its room: each `until room`
// line ends one, and the next visit goes on after it.
struct Route {
  std::string file;
  std::vector<RouteLine> lines;
};

// Reads a route's text; false with "<file>:<line>: <reason>" in *fault when a
// line is not a command of the format (names are checked when the line runs).
bool ParseRoute(const std::string& text, const std::string& file, Route* out, std::string* fault);

struct Options {
  // The folder of the route files.
  std::string routesDir;
  // The manifest's folder (its variables.txt names the game's variables).
  std::string manifestDir;
  // The room to start in: empty starts the game from its first room; another
  // room is entered straight from the first one (an act's first room).
  std::string fromRoom;
  // The play-through stops when it enters this room (empty: where the routes end).
  std::string toRoom;
  // Steps between two presses of the confirm key on a `read` line, as a
  // player reading every page at a human pace presses it (90: one press
  // every 1.5 seconds); 0 confirms at once, every other step.
  int readPace = 0;
  // Above readPace: each press waits a pace drawn anew from readPace to
  // readPaceTo steps, as a reader whose pace changes from page to page, the
  // draws seeded by readPaceSeed (apart from the game's own generator).
  int readPaceTo = 0;
  uint32_t readPaceSeed = 1;
  // Steps after a text box closes in which the hero must still take no hit;
  // above 0, a hit (his health falling) while a box is open or within this
  // many steps after the last one closed fails the play-through with the
  // room and the hero's position. 0 leaves hits to the routes.
  int readingGuard = 0;
  // The seed of the game's random generator.
  uint32_t seed = 12345;
  // 1 prints every route line as it runs, with the hero's state; 2 also the
  // hero's state after every step.
  int trace = 0;
  // A step limit for the whole run, against a route that never ends.
  int64_t maxSteps = 200000;
  // Whether the mix is heard, as with a sound card: the streams are then
  // decoded. Off, the game runs as on a machine without one.
  bool heard = false;
  // Runs the game in a real window and OpenGL device (SDL's offscreen
  // driver without a display); `shot` lines then check the picture shown.
  bool window = false;
  // With a window, whether `shot` lines read the picture shown: the device
  // then keeps a copy of every frame it presents. A measure of the frames'
  // own cost turns it off, and the lines only mark their places.
  bool readShots = true;
  // Where `shot` lines save their pictures (PNG), when not empty.
  std::string shotsDir;
  // The play-through stops at the `shot` line of this name (headless too),
  // recording the state there.
  std::string stopAtShot;
  // Called after every frame with the room the frame began in and the
  // frame's wall time in seconds (step, draw and present; no wait).
  std::function<void(const char* room, double seconds)> onFrame;
};

// The state recorded at a room change (and once at the end).
struct RoomRecord {
  std::string room;
  int64_t step = 0;
  uint64_t digest = 0;
  // The global hp: the health the hero left the room before with.
  double hp = 0;
  // A readable line: room, step, the hero and the main globals.
  std::string summary;
};

struct Result {
  bool ok = false;
  // What failed: the room, the route's file and line, the hero's state.
  std::string failure;
  // The rooms entered, in order, starting with the first room played.
  std::vector<RoomRecord> rooms;
  int64_t steps = 0;
  // Why the play-through stopped ("no route for rm_x", "reached rm_y").
  std::string end;
  // The pictures `shot` lines checked (in a window run).
  int shots = 0;
};

// Boots the image (with the real compiled game, on the headless platform),
// seeds the random generator and plays the routes.
Result Run(const std::vector<uint8_t>& image, const Options& options);

// Options from the environment: GG_PLAYTHROUGH_ROUTES (the routes from
// another folder), GG_PLAYTHROUGH_FROM, GG_PLAYTHROUGH_TO,
// GG_PLAYTHROUGH_TRACE (1 or 2), GG_PLAYTHROUGH_SEED, GG_PLAYTHROUGH_SHOTS (a
// folder for the window run's pictures), GG_PLAYTHROUGH_READ_PACE (steps
// between the presses that turn a text's pages; "30-300" draws each from
// that range, seeded by GG_PLAYTHROUGH_READ_SEED), GG_PLAYTHROUGH_READING_GUARD
// (steps after a text box closes in which a hit fails the run).
Options OptionsFromEnvironment(const std::string& routesDir, const std::string& manifestDir);

}  // namespace playthrough
