#include "world/runner/game_data.h"
#include "world/runner/main_loop.h"

#include <cmath>

#include "audio/audio_system.h"
#include "audio/legacy_sound.h"
#include "builtins/builtins.h"
#include "builtins/particles.h"
#include "core/console.h"
#include "external/extension.h"
#include "files/loadsave.h"
#include "gfx/background.h"
#include "gfx/camera.h"
#include "gfx/device.h"
#include "gfx/font.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/builtin_variable.h"
#include "object/function_registry.h"
#include "object/object_modes.h"
#include "object/scripts.h"
#include "object/variable_names.h"
#include "os/signals.h"
#include "store/store_client.h"
#include "world/runner/game_modes.h"
#include "world/runner/game_window.h"
#include "world/runner/options.h"
#include "world/runner/runner_globals.h"
#include "world/runner/startup.h"

#include <cstdio>
#include <cstring>
#include <string>

GameData g_GameData;
CompiledGameDescriptor* g_CompiledGame = nullptr;

namespace {

// ---- Name binding ----

// The default binding goes through the object model's name tables.
// "arguments" is the one local that lives as an instance variable.
int32_t RegisterVariable(const char* name, int32_t scope, int32_t id) {
  if (scope == VARIABLE_SCOPE_FIND && std::strcmp(name, "arguments") == 0) return 10000000;
  return Variable_Register(name, scope, id);
}

int32_t FunctionId(const char* name) {
  int32_t id = -1;
  return Function_FindId(name, &id) ? id : -1;
}

const NameBinder kDefaultBinder = {BuiltinVariable_Find, RegisterVariable, FunctionId};
const NameBinder* g_binder = &kDefaultBinder;

bool Tag(const ChunkSpan& c, const char* tag) { return std::memcmp(c.tag, tag, 4) == 0; }

bool Fail(const ChunkSpan& c, const std::string& what) {
  if (g_GameData.fault.empty()) g_GameData.fault = std::string(c.tag) + ": " + what;
  dbg_csol->Output("Data image: chunk %s: %s\n", c.tag, what.c_str());
  return false;
}

bool Check(ChunkReader& r) { return r.Ok() || Fail(r.Span(), r.Fault()); }

// ---- The readers of this part ----

void ApplyHeader(const Gen8Record& h) {
  g_GameModes.debuggerDisabled = h.debuggerDisabled != 0;
  g_GameModes.bytecodeVersion = h.formatVersion > 14;
  g_GameModes.newFormat = h.versionMajor > 1;
  // The registrars, which run right after the header, read the object
  // model's copy of the mode.
  g_ObjectModes.newFormat = g_GameModes.newFormat;
  // The graphics families' tables and render states read the device's copy.
  g_NewFormatMode = g_GameModes.newFormat;
  // A new-format image starts from a table holding only the default
  // camera, id 0; the rooms' views add theirs as they are read.
  if (g_GameModes.newFormat) {
    g_CM.Clear();
    g_CM.nextId = 0;
    Camera_CreateDefault();
  }
  if (h.formatVersion >= 8) {
    g_HeaderWidth = int32_t(h.width);
    g_HeaderHeight = int32_t(h.height);
    uint32_t info = h.infoFlags;
    if (g_Runner.inAWindow) info &= ~1u;
    Runner_SetHeaderInfoFlags(info);
    g_GameModes.scriptObjects = (info & 0x8000) != 0;
    g_ObjectModes.externalCallsOff = (info & 0x1000) != 0;
  }
  Store_SetAppId(int32_t(h.storeAppId));
  Runner_SetGameName(h.gameName ? h.gameName : "");
  if (h.formatVersion >= 10 && h.displayName) Window_SetCaption(h.displayName, true);
}

bool GEN8_Load(ChunkReader& r) {
  Gen8Record h;
  if (!Gen8_Read(r, g_GameModes.newFormat, &h)) return Check(r);
  // The new-format tail's game speed paces the frames; a speed that is not
  // a sensible positive rate leaves them unpaced, as a speed of 0 does.
  if (g_GameModes.newFormat) {
    const bool sane = h.hasTail && std::isfinite(h.gameSpeed) && h.gameSpeed > 0 && h.gameSpeed <= 1'000'000;
    g_GameTimer.SetSpeed(sane ? h.gameSpeed : 0);
  }
  g_GameData.header = std::move(h);
  g_GameData.hasHeader = true;
  return true;
}

bool VARI_Load(ChunkReader& r) {
  GameData& d = g_GameData;
  if (!Vari_Read(r, &d.variables)) return Check(r);
  if (g_GameModes.bytecodeVersion) {
    // The name tables hold every slot the image declares, so that each
    // name can be registered at its slot.
    Variable_Init(int32_t(d.variables.globalCount), int32_t(d.variables.instanceCount));
    dbg_csol->Output("got %d global variables\n", int(d.variables.globalCount));
    dbg_csol->Output("got %d instance variables\n", int(d.variables.instanceCount));
    dbg_csol->Output("got %d local variables\n", int(d.variables.localCount));
  }
  const ChunkSpan* code = Form_Find(d.form, "CODE");
  const uint32_t codeBegin = code ? code->begin : 0, codeEnd = code ? code->end : 0;
  for (const VariableRecord& v : d.variables.entries) {
    int32_t id = g_GameModes.bytecodeVersion ? g_binder->registerVariable(v.name, v.scope, v.id)
                                             : GameData_VariableId(v.name);
    if (id < 0) {
      d.unknownName = true;
      return Fail(r.Span(), std::string("Error on load\nUnable to find variable ") + v.name);
    }
    if (!Code_PatchReferences(r, d.image, codeBegin, codeEnd, v.firstReference, v.references, id, false,
                              g_GameModes.bytecodeVersion ? 28 : 29)) {
      return Check(r);
    }
  }
  return true;
}

// The FUNC records are read with the chunk; their names are bound to
// function ids once every chunk is in, because a name may be a script's
// and the script table is complete only then.
bool FUNC_Load(ChunkReader& r) {
  if (!Func_Read(r, &g_GameData.functions)) return Check(r);
  return true;
}

bool FUNC_Bind(ChunkReader& r) {
  GameData& d = g_GameData;
  const ChunkSpan* code = Form_Find(d.form, "CODE");
  const uint32_t codeBegin = code ? code->begin : 0, codeEnd = code ? code->end : 0;
  for (const FunctionRecord& f : d.functions.entries) {
    const int32_t id = g_binder->functionId(f.name);
    if (id < 0) {
      d.unknownName = true;
      return Fail(r.Span(), std::string("Error on load\nUnable to find function ") + f.name);
    }
    if (!Code_PatchReferences(r, d.image, codeBegin, codeEnd, f.firstReference, f.references, id, true, 32)) {
      return Check(r);
    }
  }
  return true;
}

// The asset chunks whose records name page entries read against the image,
// their own span and TPAG's.
template <class Context>
Context AssetChunkContext(ChunkReader& r) {
  const GameData& d = g_GameData;
  Context ctx;
  ctx.image = d.image;
  ctx.imageSize = uint32_t(d.length);
  ctx.chunkBegin = r.Span().begin;
  ctx.chunkEnd = r.Span().end;
  if (const ChunkSpan* tpag = Form_Find(d.form, "TPAG")) {
    ctx.entriesBegin = tpag->begin;
    ctx.entriesEnd = tpag->end;
  }
  return ctx;
}

template <class Context>
bool LoadAssetChunk(ChunkReader& r, const Context& ctx, bool (*load)(const Context&, std::string*)) {
  std::string fault;
  return load(ctx, &fault) || Fail(r.Span(), fault);
}

bool SPRT_Load(ChunkReader& r) {
  SpriteChunkContext ctx = AssetChunkContext<SpriteChunkContext>(r);
  ctx.newFormat = g_GameModes.newFormat;
  return LoadAssetChunk(r, ctx, Sprite_Load);
}

bool BGND_Load(ChunkReader& r) {
  BackgroundChunkContext ctx = AssetChunkContext<BackgroundChunkContext>(r);
  ctx.newFormat = g_GameModes.newFormat;
  return LoadAssetChunk(r, ctx, Background_Load);
}

bool FONT_Load(ChunkReader& r) {
  return LoadAssetChunk(r, AssetChunkContext<FontChunkContext>(r), Font_Load);
}

// Sounds streamed from files beside the game: a copy of the program without
// them plays in silence, so the player is told once, on standard error,
// which files are missing and where they were looked for.
void ReportMissingStreamFiles(const std::vector<SoundRecord>& records) {
  constexpr size_t kNamesShown = 8;
  std::vector<std::string> missing;
  size_t streamed = 0;
  for (const SoundRecord& s : records) {
    if (!s.present || !s.file || !(s.kind == 100 || (s.kind > 0 && s.kind < 100))) continue;
    ++streamed;
    // Legacy MIDI music plays from the MP3 of the same name.
    const std::string music = Audio_SystemOption() ? "" : Sound_MusicFile(s.file);
    const std::string file = music.empty() ? s.file : music;
    if (!LoadSave_BundleFileExists(file.c_str())) missing.push_back(file);
  }
  if (missing.empty()) return;
  std::string names;
  for (size_t i = 0; i < missing.size() && i < kNamesShown; ++i) names += (i ? ", " : "") + missing[i];
  if (missing.size() > kNamesShown) names += " and " + std::to_string(missing.size() - kNamesShown) + " more";
  std::fprintf(stderr, "Sound files missing (%zu of %zu, played in silence): %s; looked for in %s\n", missing.size(),
               streamed, names.c_str(), LoadSave_BundleFileName("").c_str());
  std::fflush(stderr);
}

// The audio system reads the sounds when the image selects it, the legacy
// sound list otherwise.
bool SOND_Load(ChunkReader& r) {
  std::vector<SoundRecord> records;
  if (!Sond_Read(r, &records)) return Check(r);
  if (!Audio_Disabled()) ReportMissingStreamFiles(records);
  if (!Audio_SystemOption()) {
    if (Audio_Disabled()) return true;
    std::vector<LegacySoundEntry> legacy(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      const SoundRecord& s = records[i];
      LegacySoundEntry& e = legacy[i];
      e.present = s.present;
      if (!s.present) continue;
      e.name = s.name ? s.name : "";
      e.kind = int32_t(s.kind);
      e.type = s.type ? s.type : "";
      e.file = s.file ? s.file : "";
      e.effects = int32_t(s.effects);
      e.volume = s.volume;
      e.pan = s.pan;
      e.preload = s.group != 0;  // word 7: the group here, the preload flag in a legacy record
      e.audioIndex = s.audioIndex;
    }
    SoundHardware_SetGameDirectory(LoadSave_BundleFileName("").str());
    Sound_Init(legacy);
    return true;
  }
  std::vector<AudioSoundEntry> entries(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const SoundRecord& s = records[i];
    entries[i] = {s.present, s.name, s.kind, s.file, s.volume, s.group, s.audioIndex};
  }
  Audio_Load(entries);
  return true;
}

// The audio groups' names; the groups' sounds lie in files of their own.
bool AGRP_Load(ChunkReader& r) {
  if (!Audio_SystemOption()) return true;
  const uint64_t b = r.Span().begin;
  const uint32_t n = r.U32(b, "audio group count");
  if (!r.Fits(b + 4, n, 4, "audio group offsets")) return Check(r);
  std::vector<const char*> names(n, nullptr);
  for (uint32_t i = 0; i < n && r.Ok(); ++i) {
    const uint32_t at = r.U32(b + 4 + 4ull * i, "audio group offset");
    if (!r.Record(at, 4, "audio group")) break;
    names[i] = r.String(r.U32(at, "audio group name"), "audio group name");
  }
  if (!r.Ok()) return Check(r);
  if (n > 0) AudioGroup_Load(names);
  return true;
}

bool AUDO_Load(ChunkReader& r) {
  std::vector<AudioDataRecord> records;
  if (!Audio_SystemOption()) {
    if (Audio_Disabled()) return true;
    if (!Audo_Read(r, &records)) return Check(r);
    std::vector<std::pair<const uint8_t*, uint32_t>> waves(records.size());
    for (size_t i = 0; i < records.size(); ++i) waves[i] = {records[i].data, records[i].length};
    Wave_Init(waves);
    return true;
  }
  if (!Audo_Read(r, &records)) return Check(r);
  std::vector<AudioDataEntry> entries(records.size());
  for (size_t i = 0; i < records.size(); ++i) entries[i] = {records[i].data, records[i].length};
  Audio_WAVs(entries, 0);
  return true;
}

// The script table is built as its chunk is read: the function names of
// the image's code may name scripts.
bool SCPT_Chunk(ChunkReader& r) {
  const std::vector<ScriptRecord>& records = g_GameData.scripts;
  if (!Scpt_Read(r, &g_GameData.scripts)) return Check(r);
  std::vector<const char*> names(records.size(), nullptr);
  std::vector<int32_t> codes(records.size(), -1);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    names[i] = records[i].name;
    codes[i] = int32_t(records[i].codeIndex);
  }
  Script_SetTable(int32_t(records.size()), names.data(), codes.data());
  return true;
}

bool CODE_Load(ChunkReader& r) { return Code_Read(r, g_GameData.image, &g_GameData.codes) || Check(r); }

bool TXTR_Load(ChunkReader& r) {
  GameData& d = g_GameData;
  if (!Txtr_Read(r, g_GameModes.newFormat, &d.textures)) return Check(r);
  // One texture per page, made from the page's bytes in the image (which
  // stay alive and writable: "RAW " pages are converted in place).
  const int32_t n = int32_t(d.textures.size());
  d.textureIds.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    // Decoding the pages is most of a start-up: a terminate signal meanwhile
    // stops the load rather than waiting for the rest.
    if (os::TerminateRequested()) return false;
    const TextureRecord& t = d.textures[size_t(i)];
    d.textureIds[size_t(i)] = Texture_CreatePage(d.image + t.dataOffset, t.dataLength);
  }
  for (TexturePageEntryRecord& e : d.pageEntries) {
    if (e.page < 0 || e.page >= n) {
      err_csol->Output("what!!!!\n");
      continue;
    }
    const int32_t id = d.textureIds[size_t(e.page)];
    e.page = int16_t(id);
    d.image[e.at + 20] = uint8_t(id);
    d.image[e.at + 21] = uint8_t(uint32_t(id) >> 8);
  }
  return true;
}

// The named images of the chunk; the particle shapes take theirs from it.
// A table of another version is left out, as are its shapes.
bool EMBI_Chunk(ChunkReader& r) {
  GameData& d = g_GameData;
  const ChunkSpan& c = r.Span();
  EMBI_Load(d.image + c.begin, c.Length(), d.image, uint32_t(d.length));
  ParticleShapes_LoadEmbedded();
  return true;
}

// The shaders are read here and compiled when first used, or with the rest
// once the first frame is on the screen: through a software renderer each
// program costs tens of milliseconds the first frame need not wait for.
bool SHDR_Load(ChunkReader& r) {
  std::vector<ShaderEntryRecord> records;
  if (!Shdr_Read(r, &records)) return Check(r);
  std::vector<ShaderEntry> entries(records.size());
  std::vector<const ShaderEntry*> slots(records.size(), nullptr);
  for (size_t i = 0; i < records.size(); ++i) {
    const ShaderEntryRecord& rec = records[i];
    if (!rec.present) continue;
    ShaderEntry& e = entries[i];
    e.name = rec.name;
    e.type = int32_t(rec.typeWord);
    for (int k = 0; k < kShaderSrcCount; ++k) e.sources[k] = rec.sources[k];
    for (int k = 0; k < 4; ++k) {
      e.precompiled[k] = rec.precompiledOffset[k] ? g_GameData.image + rec.precompiledOffset[k] : nullptr;
      e.precompiledLength[k] = int32_t(rec.precompiledLength[k]);
    }
    e.extraOffsets[0] = rec.extraOffset[0];
    e.extraOffsets[1] = rec.extraOffset[1];
    e.attributes = rec.attributes;
    slots[i] = &e;
  }
  Shader_Load(slots, ShaderCompileTime::kOnFirstUse);
  return true;
}

// The packages are bound to their libraries when the game is prepared.
bool EXTN_Load(ChunkReader& r) {
  std::vector<ExtnPackageRecord> packages;
  if (!Extn_Read(r, &packages)) return Check(r);
  Extension_Load(packages);
  return true;
}

bool ApplyAudioSwitches() {
  Audio_SetDisabled(g_Runner.noAudio);
  Audio_SetSystemOption(g_Options.newerAudio && !g_Runner.noAudio);
  return true;
}

struct ChunkReaderEntry {
  const char* tag;
  bool (*load)(ChunkReader& r);
};

// Chunks whose readers live elsewhere and have not joined yet are accepted
// and left alone.
bool Ignore(ChunkReader&) { return true; }

const ChunkReaderEntry kReaders[] = {
    {"GEN8", GEN8_Load},
    {"GEN7", [](ChunkReader& r) { g_GameModes.dataVersion = 700; return GEN8_Load(r); }},
    {"GENL", [](ChunkReader& r) { g_GameModes.dataVersion = 700; return GEN8_Load(r); }},
    {"OPTN", [](ChunkReader& r) { return (LoadOptions(r) && ApplyAudioSwitches()) || Check(r); }},
    {"LANG", [](ChunkReader& r) { return Language_Load(r) || Check(r); }},
    {"EXTN", EXTN_Load},
    {"SOND", SOND_Load},
    {"AGRP", AGRP_Load},
    {"AUDO", AUDO_Load},
    {"SPRT", SPRT_Load},
    {"BGND", BGND_Load},
    {"FONT", FONT_Load},
    {"EMBI", EMBI_Chunk},
    {"TPAG", [](ChunkReader& r) { return Tpag_Read(r, &g_GameData.pageEntries) || Check(r); }},
    {"TXTR", TXTR_Load},
    {"SHDR", SHDR_Load},
    {"PATH", [](ChunkReader& r) { return Path_Read(r, &g_GameData.paths) || Check(r); }},
    {"TMLN", [](ChunkReader& r) { return Tmln_Read(r, &g_GameData.timeLines) || Check(r); }},
    {"OBJT", [](ChunkReader& r) { return Objt_Read(r, &g_GameData.objects) || Check(r); }},
    {"ROOM", [](ChunkReader& r) { return Room_Read(r, &g_GameData.rooms) || Check(r); }},
    {"SCPT", SCPT_Chunk},
    {"GLOB", [](ChunkReader& r) { return Glob_Read(r, &g_GameData.globalScripts) || Check(r); }},
    {"CODE", CODE_Load},
    {"FUNC", FUNC_Load},
    // Read by the first pass, or carrying nothing the runner uses.
    {"STRG", Ignore},
    {"VARI", Ignore},
    {"DAFL", Ignore},
    {"HELP", Ignore},
    {"RASP", Ignore},
    {"PSPS", Ignore},
    {"STAT", Ignore},
};

bool ParseContainer(uint8_t* image, size_t length) {
  GameData& d = g_GameData;
  d.image = image;
  d.length = length;
  d.form = Form_Parse(image, length);
  if (!d.form.valid) {
    if (d.fault.empty()) d.fault = "FORM: " + d.form.fault;
    dbg_csol->Output("Data image: %s\n", d.form.fault.c_str());
    return false;
  }
  d.context = ImageContext_For(image, length, d.form);
  return true;
}

// The compiled code names its variables: size the tables for the
// descriptor's counts and give each reference its first id.
void BindVariablesEarly() {
  CompiledGameDescriptor* desc = g_CompiledGame;
  if (!desc || !desc->variable_refs) return;
  const int32_t instances = desc->instance_variable_count > 0 ? desc->instance_variable_count : 0;
  const int32_t globals = desc->global_variable_count > 0 ? desc->global_variable_count : 0;
  for (int32_t i = 0; desc->variable_refs[i]; ++i) {
    CodeNameRef* ref = desc->variable_refs[i];
    if (!ref->name) continue;
    if (i < instances || i < globals) GameData_VariableId(ref->name);
    if (ref->id == -1) ref->id = g_binder->builtinVariable(ref->name);
  }
}

// A name the compiled code uses and the runner does not know stops the load:
// the code would otherwise reach a wrong built-in or none at run time.
bool UnknownCompiledName(const char* what, const char* name) {
  GameData& d = g_GameData;
  d.unknownName = true;
  if (d.fault.empty()) d.fault = std::string("compiled game: unable to find ") + what + " " + (name ? name : "(null)");
  dbg_csol->Output("Error on load\nUnable to find %s %s\n", what, name ? name : "(null)");
  return false;
}

bool BindNamesFinal() {
  CompiledGameDescriptor* desc = g_CompiledGame;
  if (!desc) return true;
  bool ok = true;
  if (desc->variable_refs) {
    for (int32_t i = 0; desc->variable_refs[i]; ++i) {
      CodeNameRef* ref = desc->variable_refs[i];
      ref->id = ref->name ? GameData_VariableId(ref->name) : -1;
      if (ref->id < 0) ok = UnknownCompiledName("variable", ref->name);
    }
  }
  if (desc->function_refs) {
    for (int32_t i = 0; desc->function_refs[i]; ++i) {
      CodeNameRef* ref = desc->function_refs[i];
      ref->id = ref->name ? g_binder->functionId(ref->name) : -1;
      if (ref->id < 0) ok = UnknownCompiledName("function", ref->name);
    }
  }
  return ok;
}

}  // namespace

void GameData_SetNameBinder(const NameBinder* binder) { g_binder = binder ? binder : &kDefaultBinder; }

int32_t GameData_VariableId(const char* name) {
  const int32_t builtin = g_binder->builtinVariable(name);
  return builtin >= 0 ? builtin : Variable_FindOrAddCompiledName(name);
}

bool Data_IsInImage(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return g_GameData.image && b >= g_GameData.image && b < g_GameData.image + g_GameData.length;
}

bool FormPrescan(uint8_t* image, size_t length) {
  GameData& d = g_GameData;
  g_GameModes = GameModes{};
  if (!ParseContainer(image, length)) return false;
  // The header comes first in the file but strings are checked against
  // STRG wherever it lies, so the context is complete before any reader.
  for (const ChunkSpan& c : d.form.chunks) {
    if (c.Length() == 0) continue;
    ChunkReader r(d.context, c);
    if (Tag(c, "STRG")) {
      dbg_csol->Output("ID_STRG\n");
      if (!Strg_Read(r, &d.strings)) return Check(r);
    } else if (Tag(c, "GEN7") || Tag(c, "GEN8") || Tag(c, "GENL")) {
      dbg_csol->Output("Get Header Information\n");
      Gen8Record h;
      if (!Gen8_Read(r, false, &h)) return Check(r);
      d.context.formatVersion = h.formatVersion;
      d.context.bytecodeVersion = h.formatVersion > 14;
      d.context.newFormat = h.versionMajor > 1;
      g_GameModes.dataVersion = 800;
      ApplyHeader(h);
      d.header = std::move(h);
      d.hasHeader = true;
      dbg_csol->Output("InitMVLFunctions\n");
      // The registry is emptied only at shutdown: a second header (or a
      // second load in one pass) must not register every built-in again.
      if (Function_Count() == 0) InitMVLFunctions();
    } else if (Tag(c, "CODE")) {
      dbg_csol->Output("Code_Load()\n");
      d.hasCode = true;
      d.codeCount = int32_t(r.U32(c.begin, "code count"));
      if (!Check(r)) return false;
    } else if (Tag(c, "VARI")) {
      dbg_csol->Output("VARI_Load()\n");
      if (!VARI_Load(r)) return false;
    }
  }
  return true;
}

bool FormProcessChunks(uint8_t* image, size_t length) {
  GameData& d = g_GameData;
  dbg_csol->Output("initialise everything!\n");
  Options_Reset();
  ApplyAudioSwitches();
  Language_Free();
  BindVariablesEarly();
  if (!image) return true;
  if (d.image != image || !d.form.valid) {
    if (!ParseContainer(image, length)) return false;
  }
  NativeTexture_SetDataImage(image, length);
  // An image without scripts leaves no table of an earlier one behind.
  Script_Free();
  Sprite_Init();
  Background_Init();
  Font_Init();
  bool result = true;
  for (const ChunkSpan& c : d.form.chunks) {
    dbg_csol->Output("Process Chunk: %s   %d\n", c.tag, int(c.Length()));
    if (c.Length() == 0) continue;
    const ChunkReaderEntry* entry = nullptr;
    for (const ChunkReaderEntry& e : kReaders) {
      if (Tag(c, e.tag)) entry = &e;
    }
    if (!entry) {
      uint32_t asNumber;
      std::memcpy(&asNumber, image + c.header, 4);
      dbg_csol->Output("unknown Chunk %s:%u\n", c.tag, asNumber);
      d.unknownChunks.push_back(c.tag);
      Fail(c, "unknown chunk");
      result = false;
      continue;
    }
    ChunkReader r(d.context, c);
    if (!entry->load(r)) return false;
  }
  if (!result) return false;
  if (const ChunkSpan* func = Form_Find(d.form, "FUNC"); func && func->Length() > 0) {
    ChunkReader r(d.context, *func);
    if (!FUNC_Bind(r)) return false;
  }
  return BindNamesFinal();
}

bool FormScanDebugChunks(const uint8_t* data, size_t length) {
  std::string fault;
  if (!DebugInfo_Read(data, length, &g_GameData.debugInfo, &fault)) {
    err_csol->Output("Debug information: %s\n", fault.c_str());
    return false;
  }
  const FormLayout form = Form_Parse(data, length);
  for (const ChunkSpan& c : form.chunks) dbg_csol->Output("Process Chunk: %s   %d\n", c.tag, int(c.Length()));
  return true;
}

void FreeGameData() {
  Audio_Free();
  Sound_Free();  // the legacy sounds point into the image
  Sprite_Free();
  Background_Free();
  // The records point into the image.
  Shader_Clear();
  Font_Free();
  TexturePage_ClearHandles();
  EMBI_Clear();
  ParticleShapes_LoadEmbedded();  // forgets the entries of the image going away
  g_GameData = GameData{};
  g_GameImage = GameImage{};
  Variable_Free();
  Language_Free();
  Extension_Free();
  delete g_CompiledGame;
  g_CompiledGame = nullptr;
}
