// Plain records of the data image's chunks, read and checked against their
// bounds. Texts point into the image (they are used in place, never freed);
// null means the image stored no text. The world builds its objects, rooms,
// paths, time lines and scripts from these records.
#pragma once

#include "assets/data_image.h"

#include <cstdint>
#include <vector>

// ---- GEN8 (also GEN7, GENL) ----
struct Gen8Record {
  uint8_t debuggerDisabled = 0;
  uint8_t formatVersion = 0;
  const char* fileName = nullptr;
  const char* configName = nullptr;
  uint32_t lastInstanceId = 0, lastTileId = 0;
  uint32_t gameId = 0;
  uint8_t guid[16] = {};
  const char* gameName = nullptr;
  uint32_t versionMajor = 0, versionMinor = 0, versionRelease = 0, versionBuild = 0;
  uint32_t width = 0, height = 0;       // format version 8 on
  uint32_t infoFlags = 0;               // format version 8 on
  uint8_t pingValue[16] = {};           // words 19-22
  uint64_t buildTime = 0;
  const char* displayName = nullptr;    // format version 10 on
  uint64_t value11 = 0;                 // format version 11 on, not used
  int64_t gamepadValue = -1;            // format version 12 on
  uint32_t storeAppId = 0;              // format version 13 on
  uint32_t debuggerPort = 0;            // format version 14 on
  std::vector<int32_t> roomOrder;
  // The new-format tail (format version 14 on, new-format mode).
  bool hasTail = false;
  float gameSpeed = 0;
  uint32_t pingBackEnabled = 0;
  uint8_t pingBlock[16] = {};
};
// Word index of the room order for a format version.
uint32_t Gen8_RoomOrderWord(int32_t formatVersion);
bool Gen8_Read(ChunkReader& r, bool newFormatTail, Gen8Record* out);

// ---- OPTN ----
struct OptionConstant {
  const char* name = nullptr;
  const char* value = nullptr;
};
struct OptionsRecord {
  bool newerLayout = false;
  uint32_t layoutVersion = 0;           // newer layout: must be 2
  // Flags in the newer layout's bit positions (the older layout's fields
  // are folded into the same bits).
  uint64_t flags = 0;
  int32_t scale = 100;
  uint32_t windowColour = 0;
  int32_t colourDepthCode = 0, resolutionCode = 0, frequencyCode = 0;
  int32_t extraValue1 = 0, extraValue2 = 0;
  uint32_t imageOffset = 0;
  bool extraFlag = false;
  std::vector<OptionConstant> constants;
};
// Bits of OptionsRecord::flags.
enum : uint64_t {
  kOptStartFullScreen = 0x1, kOptNewerAudio = 0x4, kOptShowCursor = 0x10, kOptChangeDisplay = 0x80,
  kOptSystemKeys = 0x200, kOptPauseInactive = 0x8000, kOptErrorsFatal = 0x200000, kOpt800000 = 0x800000,
  kOptTouch1 = 0x1000000, kOptTouch2 = 0x2000000, kOptSpatialIndex = 0x4000000, kOptSpatialCompat = 0x8000000,
};
// False for a newer-layout chunk whose version is not 2 (nothing read), or a
// fault (see the reader).
bool Optn_Read(ChunkReader& r, OptionsRecord* out);

// ---- LANG ----
struct LanguageEntry {
  const char* name = nullptr;
  const char* region = nullptr;
  std::vector<const char*> texts;
};
struct LanguageRecord {
  uint32_t version = 0;
  std::vector<const char*> keys;
  std::vector<LanguageEntry> languages;   // empty unless both counts are positive
};
bool Lang_Read(ChunkReader& r, LanguageRecord* out);

// ---- SCPT, GLOB ----
struct ScriptRecord {
  bool present = false;
  const char* name = nullptr;
  uint32_t codeIndex = 0;   // or, in source mode, a source text offset
};
bool Scpt_Read(ChunkReader& r, std::vector<ScriptRecord>* out);
bool Glob_Read(ChunkReader& r, std::vector<int32_t>* out);

// ---- OBJT ----
struct EventRecord {
  uint32_t subtype = 0;
  std::vector<int32_t> codeIds;   // word 8 of each action record
};
struct ShapePoint {
  float x = 0, y = 0;
};
struct ObjectRecord {
  bool present = false;
  const char* name = nullptr;
  int32_t sprite = -1;            // after the sprite-word rule
  bool spriteMarked = false;      // the word had bit 31 set alone, without bits 28-30
  bool visible = false, solid = false, persistent = false;
  int32_t depth = 0;
  int32_t parent = -100;
  int32_t mask = -1;
  bool usesPhysics = false, isSensor = false;
  int32_t collisionShape = 0;
  float density = 0, restitution = 0;
  int32_t group = 0;
  float linearDamping = 0, angularDamping = 0;
  float friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<ShapePoint> points;
  std::vector<std::vector<EventRecord>> events;   // per event type, in file order
};
// Reads the table and rejects a parent chain that loops.
bool Objt_Read(ChunkReader& r, std::vector<ObjectRecord>* out);

// ---- ROOM ----
struct RoomBackgroundRecord {
  int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0, htiled = 0, vtiled = 0, hspeed = 0, vspeed = 0,
          stretch = 0;
};
struct RoomViewRecord {
  int32_t visible = 0, viewX = 0, viewY = 0, viewW = 0, viewH = 0, portX = 0, portY = 0, portW = 0, portH = 0,
          borderH = 0, borderV = 0, speedH = 0, speedV = 0, follow = -1;
};
struct RoomInstanceRecord {
  int32_t x = 0, y = 0, object = 0, id = 0, creationCode = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0;
  int32_t preCreateCode = -1;
  uint32_t at = 0;   // where the record lies (room entry patches the code ids)
};
struct RoomTileRecord {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 0, height = 0, depth = 0, id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};
struct LayerSpriteRecord {
  const char* name = nullptr;
  int32_t sprite = 0, x = 0, y = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
  float imageSpeed = 0;
  int32_t speedType = 0;
  float imageIndex = 0, rotation = 0;
};
struct LayerRecord {
  const char* name = nullptr;
  int32_t id = 0, type = 0, depth = 0;
  float xOffset = 0, yOffset = 0, hspeed = 0, vspeed = 0;
  bool visible = false;
  // Background layer.
  bool bgVisible = false, bgForeground = false, bgHTiled = false, bgVTiled = false, bgStretch = false;
  int32_t bgSprite = -1;
  uint32_t bgColour = 0;
  float bgImageIndex = 0, bgImageSpeed = 0;
  int32_t bgSpeedType = 0;
  // Instances layer.
  std::vector<int32_t> instanceIds;
  // Assets layer.
  std::vector<RoomTileRecord> tiles;
  std::vector<LayerSpriteRecord> sprites;
  // Tile-map layer.
  int32_t tileset = -1, cellsWide = 0, cellsHigh = 0;
  std::vector<uint32_t> cells;
};
enum { kLayerBackground = 1, kLayerInstances = 2, kLayerAssets = 3, kLayerTileMap = 4 };
struct RoomRecord {
  bool present = false;
  const char* name = nullptr;
  const char* caption = nullptr;
  int32_t width = 0, height = 0, speed = 0;
  bool persistent = false;
  uint32_t colour = 0;
  bool showColour = false;
  int32_t creationCode = -1;
  uint32_t flags = 0;
  int32_t version = 0;            // the signed upper half of flags
  std::vector<RoomBackgroundRecord> backgrounds;   // at most 8
  std::vector<RoomViewRecord> views;               // at most 8
  std::vector<RoomInstanceRecord> instances;
  std::vector<RoomTileRecord> tiles;
  bool physics = false;
  int32_t physicsTop = 0, physicsLeft = 0, physicsRight = 0, physicsBottom = 0;
  float gravityX = 0, gravityY = 0, pixelsToMetres = 0;
  bool hasLayers = false;         // record version 2 or more
  std::vector<LayerRecord> layers;
};
bool Room_Read(ChunkReader& r, std::vector<RoomRecord>* out);

// ---- PATH ----
struct PathPoint {
  float x = 0, y = 0, speed = 0;
};
struct PathRecord {
  bool present = false;
  const char* name = nullptr;
  uint32_t kind = 0;
  bool closed = false;
  int32_t precision = 0;
  std::vector<PathPoint> points;
};
bool Path_Read(ChunkReader& r, std::vector<PathRecord>* out);

// ---- SOND, AUDO ----
struct SoundRecord {
  bool present = false;
  const char* name = nullptr;
  uint32_t kind = 0;
  const char* type = nullptr;   // file extension
  const char* file = nullptr;
  uint32_t effects = 0;
  float volume = 1, pan = 0;
  int32_t group = 0;
  int32_t audioIndex = -1;
};
bool Sond_Read(ChunkReader& r, std::vector<SoundRecord>* out);
// One AUDO entry: a whole sound file inside the image; null data for none.
struct AudioDataRecord {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};
bool Audo_Read(ChunkReader& r, std::vector<AudioDataRecord>* out);

// ---- TMLN ----
struct MomentRecord {
  int32_t step = 0;
  std::vector<int32_t> codeIds;
};
struct TimeLineRecord {
  bool present = false;
  const char* name = nullptr;
  std::vector<MomentRecord> moments;
};
bool Tmln_Read(ChunkReader& r, std::vector<TimeLineRecord>* out);

// ---- TPAG, TXTR ----
struct TexturePageEntryRecord {
  int16_t sourceX = 0, sourceY = 0, sourceW = 0, sourceH = 0;
  int16_t targetX = 0, targetY = 0, targetW = 0, targetH = 0;
  int16_t boundW = 0, boundH = 0;
  int16_t page = 0;
  uint32_t at = 0;   // where the entry lies (TXTR rewrites its page)
};
bool Tpag_Read(ChunkReader& r, std::vector<TexturePageEntryRecord>* out);
struct TextureRecord {
  uint32_t flags = 0;
  uint32_t textureValue = 0;       // new-format entries only
  uint32_t dataOffset = 0;
  uint32_t dataLength = 0;         // up to the next texture's data or the chunk's end
};
bool Txtr_Read(ChunkReader& r, bool newFormat, std::vector<TextureRecord>* out);

// ---- CODE, VARI, FUNC ----
struct CodeRecord {
  const char* name = nullptr;
  uint32_t length = 0;
  uint16_t locals = 0, arguments = 0;
  uint32_t bytecodeOffset = 0;     // absolute
  uint32_t parentOffset = 0;       // non-zero: shares its parent's bytecode
};
// Without the bytecode-version flag the old opcode numbering is translated
// in place.
bool Code_Read(ChunkReader& r, uint8_t* writableImage, std::vector<CodeRecord>* out);
// The old-to-new opcode translation of one instruction word.
uint32_t Code_TranslateOldInstruction(uint32_t word);

struct VariableRecord {
  const char* name = nullptr;
  int32_t scope = 0, id = 0;       // bytecode-version layout only
  uint32_t references = 0, firstReference = 0;
};
struct VariablesRecord {
  uint32_t globalCount = 0, instanceCount = 0, localCount = 0;   // bytecode-version layout
  std::vector<VariableRecord> entries;
};
// The most slots of one kind an image may declare (about a million).
constexpr uint32_t kVariableCountLimit = 1u << 20;
bool Vari_Read(ChunkReader& r, VariablesRecord* out);

struct FunctionRecord {
  const char* name = nullptr;
  uint32_t references = 0, firstReference = 0;
};
struct CodeLocalsRecord {
  const char* codeName = nullptr;
  std::vector<const char*> locals;
};
struct FunctionsRecord {
  std::vector<FunctionRecord> entries;
  std::vector<CodeLocalsRecord> codeLocals;   // bytecode-version layout
};
bool Func_Read(ChunkReader& r, FunctionsRecord* out);

// Patches every instruction of a reference chain: the operand word after
// each instruction receives the id (its low 28 bits with the top 4 bits kept
// for variables, the whole word for functions); the old operand held the
// distance to the next reference. Every step is checked against the code
// area of the image, and the chain must end after `count` references.
bool Code_PatchReferences(ChunkReader& r, uint8_t* writableImage, uint32_t codeBegin, uint32_t codeEnd,
                          uint32_t first, uint32_t count, int32_t id, bool wholeWord, int distanceBits);

// ---- SHDR ----
// One shader entry: its texts (name, eight sources, attribute names) and,
// when the type word's bit 31 is set, the extended part. Precompiled blocks
// are offsets and lengths checked to lie in the image.
struct ShaderEntryRecord {
  bool present = false;
  const char* name = nullptr;
  uint32_t typeWord = 0;
  const char* sources[8] = {};
  std::vector<const char*> attributes;
  uint32_t version = 0;
  uint32_t precompiledOffset[4] = {}, precompiledLength[4] = {};
  uint32_t extraOffset[2] = {};
};
bool Shdr_Read(ChunkReader& r, std::vector<ShaderEntryRecord>* out);

// ---- EXTN ----
// Texts are null when absent. Places whose offset is 0 stay as they are
// made (not present).
struct ExtnFunctionRecord {
  bool present = false;
  const char* name = nullptr;
  int32_t id = 0;
  int32_t kind = 0;
  int32_t resultKind = 2;
  const char* externalName = nullptr;
  int32_t argCount = -1;
  std::vector<int32_t> argKinds;   // the first 16 at most
};
struct ExtnFileRecord {
  bool present = false;
  const char* fileName = nullptr;
  const char* finalName = nullptr;
  const char* initName = nullptr;
  int32_t kind = 0;
  std::vector<ExtnFunctionRecord> functions;
};
struct ExtnPackageRecord {
  bool present = false;
  const char* name = nullptr;
  const char* second = nullptr;
  const char* third = nullptr;
  std::vector<ExtnFileRecord> files;
};
// Function ids index the runner's tables: larger ones are refused.
constexpr int32_t kExtnMaxFunctionId = 65535;
bool Extn_Read(ChunkReader& r, std::vector<ExtnPackageRecord>* out);

// ---- STRG ----
bool Strg_Read(ChunkReader& r, std::vector<const char*>* out);

// ---- The debug-information file ----
struct DebugInfoRecord {
  bool valid = false;
  ChunkSpan dbgi, scpt, inst;
  uint32_t dbgiCount = 0, scptCount = 0, instCount = 0;
  bool hasDbgi = false, hasScpt = false, hasInst = false;
};
// The file is itself a FORM; false (with the fault) for a file that is not.
bool DebugInfo_Read(const uint8_t* data, size_t size, DebugInfoRecord* out, std::string* fault);
// The name of placed instance n: the INST table holds offsets of records
// whose first word is the offset of the name, both from the file's start.
// Null when anything lies outside the file or the name has no terminator.
const char* DebugInfo_InstanceName(const uint8_t* data, size_t size, const DebugInfoRecord& info, uint32_t n);
