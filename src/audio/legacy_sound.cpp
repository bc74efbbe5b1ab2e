/*
 * Keeps the legacy sound table: each slot holds an optional sound and an optional name, filled
 * from the image by Sound_Init and then bound to its sample bytes by Wave_Init, or filled from a
 * file by Sound_Add and Sound_Replace. A sound is prepared lazily by Prepare, which marks it as
 * music or loads its WAV into one library buffer shared by four sources that each play takes in
 * turn. Playing a sound whose file name is an MP3 or MIDI name sends text commands to the media
 * control player under the alias "MediaFile" plus g_alias, and g_musicName remembers which sound
 * started it, so Stop, Delete, Replace and IsPlaying for that sound go to the player. Fades set
 * per-sound or master steps that SoundHardware_Tick applies.
 */
#include "audio/legacy_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "audio/audio_internal.h"
#include "audio/audio_system.h"
#include "audio/media_control.h"
#include "audio/kwal.h"
#include "audio/sound_file.h"
#include "core/console.h"
#include "core/error.h"
#include "files/loadsave.h"

namespace {

// One library buffer played by four sources; next is the source the next play takes (0 to 3), and
// volume, volumeStep and stepsLeft carry a fade in progress.
struct HardwareRecord {
  uint32_t buffer = 0;
  uint32_t sources[4] = {};
  int32_t next = 0;
  float volume = 1;
  float volumeStep = 0;
  int32_t stepsLeft = 0;
  std::vector<uint8_t> samples;
};

struct CSound {
  LegacySoundEntry entry;
  // Not owned: it points into the image, and Load uses it in preference to stream.
  const uint8_t* data = nullptr;  // the AUDO entry in the image
  uint32_t length = 0;
  std::vector<uint8_t> stream;    // the whole file of a sound added from a file
  bool prepared = false;
  bool music = false;             // its volume is the master volume
  std::unique_ptr<HardwareRecord> hardware;
};

// The sound table: a sound and a name per slot, either of which may be none.
std::vector<std::unique_ptr<CSound>> g_sounds;
std::vector<std::optional<std::string>> g_names;
// The master volume and its fade; music sounds fade this rather than a record's volume.
float g_master = 1;
float g_masterStep = 0;
int32_t g_masterSteps = 0;
std::string g_musicName;  // the legacy sound that started the music
std::string g_gameDirectory;
// The number in the current music alias, 0 while none is open; the first MP3Play makes it 1.
int32_t g_alias = 0;

// Null both for an index out of range and for a slot that is empty or deleted.
CSound* Find(int32_t index) {
  return index >= 0 && index < int32_t(g_sounds.size()) ? g_sounds[size_t(index)].get() : nullptr;
}

// Only the text is lowered, so the ending must be given in lower case: "Theme.MP3" matches ".mp3".
bool EndsWith(const std::string& text, const char* ending) {
  std::string lower = text;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const size_t n = std::strlen(ending);
  return lower.size() >= n && lower.compare(lower.size() - n, n, ending) == 0;
}

// The record over the sound's bytes: its AUDO entry, or else the file it
// was added from.
std::unique_ptr<HardwareRecord> Load(const CSound& s) {
  const uint8_t* file = s.data ? s.data : s.stream.data();
  const uint32_t length = s.data ? s.length : uint32_t(s.stream.size());
  SoundFileInfo info;
  std::string why;
  if (!SoundFile_ReadWav(file, length, &info, &why)) {
    err_csol->Output("ALUT error on load %08x(%d) : %s\n", 0x20B, 0x20B, why.c_str());
    return nullptr;
  }
  // Bytes of PCM: frames times bytes per sample times channels, e.g. 1000 frames of 16-bit stereo
  // give 1000 * 2 * 2 = 4000; a size beyond the int32 range is refused because alBufferData takes
  // an int32.
  const int32_t bytes = info.bitsPerSample / 8;
  const int64_t size = info.frames * bytes * info.channels;
  if (size <= 0 || size > 0x7FFFFFFF) return nullptr;
  auto r = std::make_unique<HardwareRecord>();
  r->samples.assign(file + info.dataOffset, file + info.dataOffset + size);
  const int32_t format = info.channels == 1 ? (bytes == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                                            : (bytes == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
  alGenBuffers(1, &r->buffer);
  alBufferData(r->buffer, format, r->samples.data(), int32_t(size), info.sampleRate);
  alBufferSetName(r->buffer, s.entry.file.c_str());
  // All four sources share the buffer, so up to four plays of the sound overlap.
  alGenSources(4, r->sources);
  for (uint32_t source : r->sources) {
    alSourcei(source, AL_BUFFER, int32_t(r->buffer));
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
  }
  // Any library error from the steps above leaves the sound without a record, so it plays
  // silently.
  if (int32_t error = alGetError()) {
    err_csol->Output("AL error on load %08x(%d)\n", error, error);
    return nullptr;
  }
  return r;
}

// Background music from the image is a music entry without a record; the
// same kind added from a file plays through a record of its own, while its
// volume is still the master's.
void Prepare(CSound& s) {
  if (s.prepared) return;
  // Set before the work, so a failed load is not tried again until Sound_ReleaseHardware clears
  // it.
  s.prepared = true;
  const int32_t kind = s.entry.kind;
  // Only the type's first four characters count, without regard to case: ".MP3" and ".mp3x" both
  // match.
  const bool mp3 = EndsWith(s.entry.type.substr(0, std::min<size_t>(4, s.entry.type.size())), ".mp3");
  // Any non-zero kind with an MP3 type, kind 3, and kind 1 from the image are music without a
  // record; a kind 1 WAV added from a file falls through, gets a record and is still marked music.
  if ((kind != 0 && mp3) || kind == 3 || (kind == 1 && s.data)) {
    s.music = true;
    return;
  }
  // A kind outside 0 to 2, or a sound with no bytes at all, stays unplayable.
  if (kind < 0 || kind > 2 || (!s.data && s.stream.empty())) return;
  s.music = kind == 1;
  if (Audio_Disabled() || !Audio_EnsureLibrary()) return;
  s.hardware = Load(s);
  if (s.hardware) s.hardware->volume = float(s.entry.volume);
}

// The sources stop before the samples they play go.
void ReleaseHardware(CSound& s) {
  // With the library closed the record is left in place.
  if (!s.hardware || !Audio_LibraryOpen()) return;
  for (uint32_t source : s.hardware->sources) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }
  alDeleteSources(4, s.hardware->sources);
  alDeleteBuffers(1, &s.hardware->buffer);
  s.hardware.reset();
}

// CSound::LoadFromFile: false when the file is not there. The type is the
// file's extension and the stored file name its last part.
bool LoadFromFile(CSound& s, const char* file, int32_t kind, bool preload) {
  // Kind -1 until the load succeeds, so a sound whose file fails is one Prepare never loads.
  s = CSound{};
  s.entry.present = true;
  s.entry.kind = -1;  // CSound::Clear
  if (!file || !*file) return false;
  int32_t size = 0;
  // The save area's file of that name wins over the program folder's.
  char* bytes = LoadSave_SaveFileExists(file) ? LoadSave_ReadSaveFile(file, &size) : LoadSave_ReadBundleFile(file, &size);
  if (!bytes) return false;
  s.stream.assign(bytes, bytes + std::max(size, 0));
  LoadSave_FreeBlock(bytes);
  const std::string path = file;
  const size_t slash = path.find_last_of("/\\");
  // "music\\theme.mid" gives the file "theme.mid" and the type ".mid".
  s.entry.file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = s.entry.file.find_last_of('.');
  s.entry.type = dot == std::string::npos ? "" : s.entry.file.substr(dot);
  s.entry.kind = kind;
  s.entry.preload = preload;
  if (preload) Prepare(s);
  return true;
}

void SetSourceGains(HardwareRecord& r) {
  for (uint32_t source : r.sources) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // Only sources that are playing take the new gain; Sound_Play sets the gain of a source as it
    // starts it.
    if (state == AL_PLAYING) alSourcef(source, AL_GAIN, r.volume * g_master);
  }
}

std::string MusicPath(const char* file) {
  // A name starting with either separator is used as given; any other gets the game directory in
  // front.
  if (file[0] == '\\' || file[0] == '/') return file;
  return g_gameDirectory + file;
}

// Sends a music command; a failure prints message with the path (when
// the message takes one) and the device's error text.
bool SendMusic(const std::string& command, const char* message, const std::string* path = nullptr) {
  char answer[1024];
  // The device's answer is read and dropped; only success matters here.
  const int32_t error = MCI_SendString(command.c_str(), answer, sizeof answer);
  if (error == MCI_OK) return true;
  const std::string text = MCI_GetErrorString(error);
  if (path) err_csol->Output(message, path->c_str(), text.c_str());
  else err_csol->Output(message, text.c_str());
  err_csol->Output("\n");
  return false;
}

std::string MusicStatus() {
  // Zeroed so a failed query yields "", which Status treats as neither playing nor paused.
  char answer[1024] = {};
  const std::string command = "status MediaFile" + std::to_string(g_alias) + " mode";
  const int32_t error = MCI_SendString(command.c_str(), answer, sizeof answer);
  if (error != MCI_OK) err_csol->Output("error getting mp3 status - %s\n", MCI_GetErrorString(error).c_str());
  return answer;
}

}  // namespace

void Sound_Init(const std::vector<LegacySoundEntry>& entries) {
  err_csol->Output("Sound_Init()\n");
  // The old table, its hardware and the music go first.
  Sound_Free();
  g_sounds.resize(entries.size());
  g_names.resize(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // An absent entry leaves its slot with no sound and no name, so indices match the entries.
    if (!entries[i].present) continue;
    g_sounds[i] = std::make_unique<CSound>();
    g_sounds[i]->entry = entries[i];
    g_names[i] = entries[i].name;
  }
}

// Needs Sound_Init first, since it walks the sounds already in the table; an audioIndex out of
// range leaves that sound without bytes.
void Wave_Init(const std::vector<std::pair<const uint8_t*, uint32_t>>& entries) {
  err_csol->Output("Wave_Init()\n");
  for (auto& s : g_sounds) {
    if (!s) continue;
    const int32_t i = s->entry.audioIndex;
    if (i < 0 || i >= int32_t(entries.size())) continue;
    s->data = entries[size_t(i)].first;
    s->length = entries[size_t(i)].second;
  }
  for (auto& s : g_sounds) {
    if (s && s->entry.preload) Prepare(*s);
  }
}

void Sound_Free() {
  for (auto& s : g_sounds) {
    // Each sound's sources and buffer are deleted before the table is cleared.
    if (s) ReleaseHardware(*s);
  }
  g_sounds.clear();
  g_names.clear();
  g_master = 1;
  g_masterSteps = 0;
  // The music and every media device go with the sounds (a new game, the
  // end of the run): the next music opens alias 1 again.
  MCI_CloseAll();
  g_alias = 0;
  g_musicName.clear();
}

int32_t Sound_Count() { return int32_t(g_sounds.size()); }

// ---- the sound table ----

int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
  const int32_t index = int32_t(g_sounds.size());
  // The slot is added even when the load fails, so the index is taken either way.
  g_names.emplace_back(file ? file : "");
  g_sounds.push_back(std::make_unique<CSound>());
  return LoadFromFile(*g_sounds.back(), file, kind, preload) ? index : -1;
}

bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
  if (index < 0 || index >= int32_t(g_sounds.size())) return false;
  auto& slot = g_sounds[size_t(index)];
  if (slot) {
    // Stops the music only when this sound's file started it.
    if (!g_musicName.empty() && slot->entry.file == g_musicName) {
      SoundHardware_MP3Stop();
      g_musicName.clear();
    }
    ReleaseHardware(*slot);
  }
  // The name is left as it was; an empty slot refilled here still reports "<undefined>".
  slot = std::make_unique<CSound>();
  return LoadFromFile(*slot, file, kind, preload);
}

bool Sound_Delete(int32_t index) {
  CSound* s = Find(index);
  if (!s) return false;
  if (!g_musicName.empty() && s->entry.file == g_musicName) {
    SoundHardware_MP3Stop();
    g_musicName.clear();
  }
  ReleaseHardware(*s);
  // The slot stays, emptied, so the other sounds keep their indices.
  g_sounds[size_t(index)].reset();
  g_names[size_t(index)].reset();
  return true;
}

bool Sound_Exists(int32_t index) { return Find(index) != nullptr; }

const char* Sound_GetName(int32_t index) {
  if (index < 0 || index >= int32_t(g_names.size()) || !g_names[size_t(index)]) return "<undefined>";
  return g_names[size_t(index)]->c_str();
}

int32_t Sound_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_names.size(); ++i) {
    // Linear search; the first slot of that name wins.
    if (g_names[i] && *g_names[i] == name) return int32_t(i);
  }
  return -1;
}

const LegacySoundEntry* Sound_Data(int32_t index) {
  const CSound* s = Find(index);
  return s ? &s->entry : nullptr;
}

void Sound_Discard(int32_t index) { (void)index; }

void Sound_Restore(int32_t index) {
  if (CSound* s = Find(index)) Prepare(*s);
}

void Sound_ReleaseHardware() {
  for (auto& s : g_sounds) {
    if (!s) continue;
    // The prepared flag is cleared too, so the next Play, Fade or Restore loads the sound again.
    s->hardware.reset();  // the library's sources and buffers go with its context
    s->prepared = false;
  }
}

bool Sound_Check(int32_t index) {
  if (Find(index)) return true;
  ReportError("Sound does not exist.", false);
  return false;
}

void Sound_Play(int32_t index, bool loop) {
  if (!Sound_Check(index)) return;
  CSound& s = *Find(index);
  Prepare(s);
  const std::string& name = s.entry.file;
  // Chosen by file name, not by kind or type: a sound whose file is "theme.mid" plays "theme.mp3"
  // on the music player.
  const std::string music = Sound_MusicFile(name);
  if (!music.empty()) {
    g_musicName = name;
    SoundHardware_MP3Play(music.c_str(), loop);
    return;
  }
  if (!s.hardware) return;
  HardwareRecord& r = *s.hardware;
  const uint32_t source = r.sources[r.next];
  // Round robin: next goes 0, 1, 2, 3, 0, so a fifth play while four sound restarts the first.
  r.next = (r.next + 1) % 4;
  alSourcef(source, AL_GAIN, r.volume * g_master);
  alSourcei(source, AL_LOOPING, loop ? 1 : 0);
  alSetPlayListenerMask(1);
  alSourcePlay(source);
  // A play cancels any fade and returns to the sound's own volume, which is applied again after
  // the play starts.
  r.volume = float(s.entry.volume);
  r.stepsLeft = 0;
  alSourcef(source, AL_GAIN, r.volume * g_master);
}

void Sound_Stop(int32_t index) {
  if (!Sound_Check(index)) return;
  CSound& s = *Find(index);
  // The music is stopped only if this sound started it; a music sound that did not start it leaves
  // the player alone.
  if (!g_musicName.empty() && s.entry.file == g_musicName) {
    SoundHardware_MP3Stop();
    g_musicName.clear();
    return;
  }
  if (s.hardware) {
    for (uint32_t source : s.hardware->sources) alSourceStop(source);
  }
}

void Sound_StopAll() {
  for (auto& s : g_sounds) {
    if (s && s->hardware) {
      for (uint32_t source : s->hardware->sources) alSourceStop(source);
    }
  }
  SoundHardware_MP3Stop();
  g_musicName.clear();
}

bool Sound_IsPlaying(int32_t index) {
  CSound* s = Find(index);
  if (!s) return false;
  // True for a paused music as well as a playing one.
  if (!g_musicName.empty() && s->entry.file == g_musicName) return SoundHardware_MP3Status();
  if (!s->hardware) return false;
  for (uint32_t source : s->hardware->sources) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void Sound_Fade(int32_t index, double volume, int32_t milliseconds) {
  if (!Sound_Check(index)) return;
  CSound& s = *Find(index);
  Prepare(s);
  // A fade from 1 to 0.5 over ten steps moves the volume by -0.05 a step.
  const int32_t steps = Audio_FadeSteps(std::max(milliseconds, 0));
  // A value that is not finite fades to silence; others are clamped to 0 to 1.
  const float target = std::isfinite(volume) ? float(std::clamp(volume, 0.0, 1.0)) : 0.0f;
  if (s.music) {
    g_masterStep = (target - g_master) / float(steps);
    g_masterSteps = steps;
  } else if (s.hardware) {
    s.hardware->volumeStep = (target - s.hardware->volume) / float(steps);
    s.hardware->stepsLeft = steps;
  }
}

void Sound_Volume(int32_t index, double volume) {
  if (!Sound_Check(index)) return;
  // Stored as the sound's volume, so the next Sound_Play keeps it, then applied by a fade of no
  // time.
  Find(index)->entry.volume = volume;
  Sound_Fade(index, volume, 0);
}

void Sound_GlobalVolume(double volume) {
  // Also cancels a master fade in progress.
  g_master = std::isfinite(volume) ? float(std::clamp(volume, 0.0, 1.0)) : 0.0f;
  g_masterSteps = 0;
  SoundHardware_MP3SetVolume(g_master);
}

double Sound_MasterVolume() { return g_master; }

void SoundHardware_Tick() {
  // While audio is disabled or the library is closed, no fade moves, the master's included.
  if (Audio_Disabled() || !Audio_LibraryOpen()) return;
  for (auto& s : g_sounds) {
    if (!s || !s->hardware || s->hardware->stepsLeft <= 0) continue;
    HardwareRecord& r = *s->hardware;
    // Each sound moves one step per call, clamped to 0 to 1.
    r.volume = std::clamp(r.volume + r.volumeStep, 0.0f, 1.0f);
    --r.stepsLeft;
    SetSourceGains(r);
  }
  // The master's remaining steps are all applied within this one call.
  while (g_masterSteps > 0) {
    --g_masterSteps;
    g_master += g_masterStep;
    SoundHardware_MP3SetVolume(g_master);
  }
}

// ---- the music player ----

void SoundHardware_SetGameDirectory(const std::string& directory) { g_gameDirectory = directory; }

std::string Sound_MusicFile(const std::string& name) {
  if (EndsWith(name, ".mp3")) return name;
  // The last three characters give way ("x.midi" becomes "x.mmp3").
  if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) return name.substr(0, name.size() - 3) + "mp3";
  return "";
}

void SoundHardware_MP3Play(const char* file, bool loop) {
  const std::string path = MusicPath(file);
  // One music at a time: the one before (playing, paused, or ended with its
  // alias still open) is stopped and closed first, quietly (its open may
  // have failed). The new one still takes the next alias.
  if (g_alias != 0) {
    const std::string last = "MediaFile" + std::to_string(g_alias);
    MCI_SendString(("stop " + last).c_str(), nullptr, 0);
    MCI_SendString(("close " + last).c_str(), nullptr, 0);
  }
  // The alias number grows even when the one before was closed, so each music gets a new alias; a
  // failed command is reported but the later ones are still sent.
  ++g_alias;
  const std::string alias = "MediaFile" + std::to_string(g_alias);
  SendMusic("open \"" + path + "\" type mpegvideo alias " + alias, "error opening mp3 file %s - %s", &path);
  SendMusic("set " + alias + " time format milliseconds", "error opening set file time format for %s - %s", &path);
  SendMusic("set " + alias + " seek exactly on", "error opening set file seek exactly for %s - %s", &path);
  SendMusic("play " + alias + (loop ? " repeat" : ""), "error playing file for %s - %s", &path);
  SoundHardware_MP3SetVolume(g_master);
}

void SoundHardware_MP3Stop() {
  // Only a music that is playing or paused is stopped here; an ended one's alias stays open until
  // the next play or Sound_Free.
  if (g_alias == 0 || !SoundHardware_MP3Status()) return;
  const std::string alias = "MediaFile" + std::to_string(g_alias);
  SendMusic("seek " + alias + " to start", "error stopping mp3 file seeking - %s");
  SendMusic("stop " + alias, "error stopping mp3 - %s");
  SendMusic("close " + alias, "error closing mp3 - %s");
  g_alias = 0;
}

void SoundHardware_MP3SetVolume(double volume) {
  if (g_alias == 0) return;
  // The device's volume runs to 1000: 0.5 becomes 500; the clamp keeps the product inside int32.
  const int32_t level = int32_t(std::clamp(volume, -1e6, 1e6) * 1000);
  const std::string command = "setaudio MediaFile" + std::to_string(g_alias) + " volume to " + std::to_string(level);
  char answer[1024];
  const int32_t error = MCI_SendString(command.c_str(), answer, sizeof answer);
  if (error != MCI_OK)
    err_csol->Output("error setting mp3 volume to %g(%d) - %s\n", volume, level, MCI_GetErrorString(error).c_str());
}

bool SoundHardware_MP3Status() {
  const std::string mode = MusicStatus();
  return mode == "playing" || mode == "paused";
}

bool SoundHardware_MP3IsPlaying() { return MusicStatus() == "playing"; }
