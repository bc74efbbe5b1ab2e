// The content of a game as the image builder sees it: plain records per
// chunk, filled by a reader (the text format of content_text.h, or later the
// game manifest) and turned into a data image by the chunk writers.
// Texts: an empty text is stored as "no text" (offset 0).
#pragma once

#include "texture_packer/texture_packer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Header {
  uint8_t debuggerDisabled = 1;
  uint8_t formatVersion = 16;       // 8 and above
  std::string fileName, configName = "Default", gameName, displayName;
  uint32_t lastInstanceId = 100000, lastTileId = 10000000;
  uint32_t gameId = 0;
  uint8_t guid[16] = {};
  uint32_t versionMajor = 1, versionMinor = 0, versionRelease = 0, versionBuild = 0;
  uint32_t width = 640, height = 480;
  uint32_t infoFlags = 0;
  uint8_t pingValue[16] = {};
  uint64_t buildTime = 0;
  uint64_t value11 = 0;
  int64_t gamepadValue = -1;
  uint32_t storeAppId = 0, debuggerPort = 6502;
  bool roomOrderGiven = false;      // otherwise every room in index order
  std::vector<int32_t> roomOrder;
  // New-format tail (format version 14 on, version major 2 or more).
  float gameSpeed = 60;
  uint32_t pingBackEnabled = 0;
  uint8_t pingBlock[16] = {};
};

struct Options {
  bool newerLayout = true;
  uint64_t flags = 0x10 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;
  int32_t scale = 100;
  uint32_t windowColour = 0;
  int32_t colourDepthCode = 0, resolutionCode = 0, frequencyCode = 0, extraValue1 = 0, extraValue2 = 0;
  uint32_t imageOffset = 0;
  bool extraFlag = false;
  std::vector<std::pair<std::string, std::string>> constants;
};

struct Language {
  std::string name, region;
  std::vector<std::string> texts;   // one per key
};
struct Languages {
  uint32_t version = 1;
  std::vector<std::string> keys;
  std::vector<Language> languages;
};

struct Script {
  bool present = true;
  std::string name;
  uint32_t codeIndex = 0;
};

struct Event {
  uint32_t type = 0, subtype = 0;
  std::vector<int32_t> codeIds;     // one action per code id
};
struct Object {
  bool present = true;
  std::string name;
  int32_t sprite = -1;
  bool visible = true, solid = false, persistent = false;
  int32_t depth = 0, parent = -100, mask = -1;
  bool usesPhysics = false, isSensor = false;
  int32_t collisionShape = 1;
  float density = 0.5f, restitution = 0.1f;
  int32_t group = 0;
  float linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<std::pair<float, float>> points;
  uint32_t eventTypes = 13;         // lists written, types 0 .. eventTypes-1
  std::vector<Event> events;
};

struct RoomBackground {
  int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0, htiled = 1, vtiled = 1, hspeed = 0, vspeed = 0,
          stretch = 0;
};
struct RoomView {
  int32_t visible = 0, viewX = 0, viewY = 0, viewW = 640, viewH = 480, portX = 0, portY = 0, portW = 640,
          portH = 480, borderH = 32, borderV = 32, speedH = -1, speedV = -1, follow = -1;
};
struct RoomInstance {
  int32_t x = 0, y = 0, object = 0, id = 0, creationCode = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0;
  int32_t preCreateCode = -1;
};
struct RoomTile {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 0, height = 0, depth = 0, id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct LayerSprite {
  std::string name;
  int32_t sprite = 0, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float imageSpeed = 1;
  int32_t speedType = 0;
  float imageIndex = 0, rotation = 0;
};
struct Layer {
  std::string name;
  int32_t id = 0, type = 0, depth = 0;
  float xOffset = 0, yOffset = 0, hspeed = 0, vspeed = 0;
  bool visible = true;
  bool bgVisible = true, bgForeground = false, bgHTiled = false, bgVTiled = false, bgStretch = false;
  int32_t bgSprite = -1;
  uint32_t bgColour = 0xFFFFFFFF;
  float bgImageIndex = 0, bgImageSpeed = 1;
  int32_t bgSpeedType = 0;
  std::vector<int32_t> instanceIds;
  std::vector<RoomTile> tiles;
  std::vector<LayerSprite> sprites;
  int32_t tileset = -1, cellsWide = 0, cellsHigh = 0;
  std::vector<uint32_t> cells;
};
struct Room {
  bool present = true;
  std::string name, caption;
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  uint32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;
  uint32_t flags = 3;               // views enabled, clear view background
  int32_t version = 0;              // 2 or more writes a layer list
  std::vector<RoomBackground> backgrounds = std::vector<RoomBackground>(8);
  std::vector<RoomView> views = std::vector<RoomView>(8);
  std::vector<RoomInstance> instances;
  std::vector<RoomTile> tiles;
  bool physics = false;
  int32_t physicsTop = 0, physicsLeft = 0, physicsRight = 640, physicsBottom = 480;
  float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
  std::vector<Layer> layers;
};

struct PathPoint {
  float x = 0, y = 0, speed = 100;
};
struct Path {
  bool present = true;
  std::string name;
  uint32_t kind = 0;
  bool closed = false;
  int32_t precision = 4;
  std::vector<PathPoint> points;
};

// A sound: kinds 101 to 103 carry their file in the image (AUDO), kind 100
// names an Ogg Vorbis file beside the program.
struct Sound {
  bool present = true;
  std::string name;
  uint32_t kind = 101;
  std::string type = ".wav";
  std::string file;                 // empty: the name followed by the type
  uint32_t effects = 0;
  float volume = 1, pan = 0;
  int32_t group = 0;
  std::string dataFile;             // where the data came from ("" for a made tone)
  std::vector<uint8_t> data;        // the whole sound file
};
// An audio group (AGRP): its sounds' files go into "audiogroup<n>.dat"
// beside the program instead of the image. Group 0 is the image's own.
struct AudioGroup {
  std::string name;
};
// A mono 16-bit PCM WAV file of a sine tone, made by the builder itself.
std::vector<uint8_t> MakeToneWav(float hertz, float seconds, uint32_t sampleRate);

struct Moment {
  int32_t step = 0;
  std::vector<int32_t> codeIds;
};
struct TimeLine {
  bool present = true;
  std::string name;
  std::vector<Moment> moments;
};

// A sprite drawn from image files: the builder trims its frames, packs them
// onto texture pages and computes its bounding box and masks.
struct Sprite {
  bool present = true;
  std::string name;
  std::vector<std::string> frameFiles;          // as named in the content
  std::vector<texture_packer::Image> frames;    // all of one size
  int32_t xOrigin = 0, yOrigin = 0;
  int32_t bboxMode = 0;             // 0 automatic, 1 full image, 2 manual
  int32_t bbox[4] = {0, 0, 0, 0};   // manual box: left, top, right, bottom
  bool precise = false;             // per-pixel collisions; otherwise the box is the mask
  int32_t maskKind = 0;             // 0 precise (alpha), 1 box, 2 ellipse, 3 diamond
  uint32_t tolerance = 0;           // alpha a solid pixel must exceed, 0-255
  bool separateMasks = false;       // one mask per frame, else one for all
  bool transparent = true, smooth = false, preload = false;
  float speed = 30;                 // playback speed; new format only
  int32_t speedType = 0;            // 0 frames per second, 1 frames per game frame
};

struct Texture {
  uint32_t flags = 0;
  uint32_t textureValue = 0;        // new-format entries only
  std::string file;                 // where the encoded image came from
  std::vector<uint8_t> data;        // the encoded image
};
struct PageEntry {
  int16_t sourceX = 0, sourceY = 0, sourceW = 0, sourceH = 0, targetX = 0, targetY = 0, targetW = 0, targetH = 0,
          boundW = 0, boundH = 0, page = 0;
};

struct Background {
  bool present = true;
  std::string name;
  bool transparent = false, smooth = false, preload = false;
  int32_t pageEntry = -1;           // index into the page entries, -1 none
};

// A shader: GLSL 330 texts for the OpenGL device, carried in the entry's
// GLSL slots (the other languages' slots stay empty).
struct Shader {
  bool present = true;
  std::string name;
  uint32_t type = 1;
  std::string vertexFile, fragmentFile;   // as named in the content
  std::string vertex, fragment;
  std::vector<std::string> attributes;
};

// A font whose glyphs are rectangles on one page entry (its sheet).
struct FontGlyph {
  uint16_t character = 0;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  int16_t shift = 0, offset = 0;
};
struct Font {
  bool present = true;
  std::string name, face;
  int32_t size = 12;
  bool bold = false, italic = false;
  int32_t first = 32, last = 127, charset = 0, antialias = 1;
  float xscale = 1, yscale = 1;
  int32_t pageEntry = -1;           // the sheet, -1 none
  std::vector<FontGlyph> glyphs;
};

struct Code {
  std::string name;
  uint16_t locals = 0, arguments = 0;
  std::vector<uint8_t> bytecode;
  // Assembler text of the code ("code ... asm" blocks), made into bytecode
  // when the content has been read.
  std::string assembly;
  int assemblyLine = 0;
  // Texts pushed by the code: (instruction offset, text); the writer puts
  // their string table indices into the operands.
  std::vector<std::pair<uint32_t, std::string>> texts;
  // A code inside another ("code ... in <code> <label>"): it has no bytes of
  // its own and runs the bytecode of code `parent` from byte `entry` (a
  // function of a script file inside the file's top-level code).
  int32_t parent = -1;
  uint32_t entry = 0;
  std::string parentName, entryLabel;
};
// A place in the bytecode that names a variable or function: the byte offset
// of the instruction inside code entry `code`.
struct CodeRef {
  uint32_t code = 0, offset = 0;
};
struct Variable {
  std::string name;
  int32_t scope = -1, id = 0;
  std::vector<CodeRef> refs;
};
struct Function {
  std::string name;
  std::vector<CodeRef> refs;
};
struct CodeLocals {
  std::string codeName;
  std::vector<std::string> locals;
};

struct Game {
  Header header;
  Options options;
  Languages languages;
  std::vector<Script> scripts;
  std::vector<int32_t> globalScripts;
  std::vector<Object> objects;
  std::vector<Room> rooms;
  std::vector<Path> paths;
  std::vector<TimeLine> timeLines;
  std::vector<Sound> sounds;
  std::vector<AudioGroup> audioGroups;
  std::vector<Sprite> sprites;
  int32_t pageSize = 1024;          // side of the texture pages sprites are packed onto
  std::vector<Texture> textures;
  std::vector<PageEntry> pageEntries;
  std::vector<Background> backgrounds;
  std::vector<Shader> shaders;
  std::vector<Font> fonts;
  std::vector<Code> codes;
  uint32_t globalCount = 0, instanceCount = 0, localCount = 0;   // VARI header
  std::vector<Variable> variables;
  std::vector<Function> functions;
  std::vector<CodeLocals> codeLocals;
};

}  // namespace content
