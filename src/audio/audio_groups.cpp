// Audio groups: sets of sounds whose data lies in a file of their own beside
// the program, loaded on a thread of the group's and unloaded at run time.
// Group 0 is the data image's own and is always loaded.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "async/async_queue.h"
#include "audio/audio_group_file.h"
#include "audio/audio_internal.h"
#include "audio/audio_system.h"
#include "audio/kwal.h"
#include "core/console.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"

namespace {

// A group goes Unloaded, Loading (AudioGroup_LoadFile), Loaded (tick after the loader ends),
// Unloading (AudioGroup_Unload), then back to Unloaded (tick once no voice plays). kStateNames is
// indexed by these values.
enum GroupState { kUnloaded = 0, kLoading = 1, kLoaded = 2, kUnloading = 3 };
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
constexpr int32_t kSaveLoadEvent = 72;  // ev_save_load

// One record per group. lock guards decoded and progress, which the loader thread writes and
// AudioGroup_LoadProgress reads; the loader clears running when it ends and the tick polls it.
struct AudioGroup {
  int32_t state = kUnloaded;
  int32_t index = 0;
  int32_t soundCount = 0;
  int32_t decoded = 0;
  int32_t progress = 0;
  char* fileData = nullptr;
  std::string name;
  std::thread thread;
  bool threadMade = false;
  std::atomic<bool> running{false};
  std::mutex lock;
  std::vector<int32_t> sounds;  // asset indexes in asset order

  ~AudioGroup() {
    // The loader is joined before the file block is freed, so it is no longer running when the
    // record goes.
    if (thread.joinable()) thread.join();
    if (fileData) LoadSave_FreeBlock(fileData);
  }
};

std::vector<std::unique_ptr<AudioGroup>> g_groups;

void SetState(AudioGroup& g, int32_t state) {
  g.state = state;
  err_csol->Output("Audio group %d -> %s\n", g.index, kStateNames[state]);
}

AudioGroup* Group(int32_t index) {
  return index >= 0 && index < int32_t(g_groups.size()) ? g_groups[size_t(index)].get() : nullptr;
}

// The loader: decodes the group's sounds in asset order.
void LoadSounds(AudioGroup* g) {
  for (int32_t id : g->sounds) {
    if (AudioSoundAsset* a = Audio_GetAsset(id)) Audio_PrepareSound(*a);
    std::lock_guard<std::mutex> hold(g->lock);
    ++g->decoded;
    // Whole percent: 3 of 8 sounds decoded gives 37; a group with no sounds reads 100.
    g->progress = g->soundCount > 0 ? g->decoded * 100 / g->soundCount : 100;
  }
  // Cleared only after the last sound, so the tick never finishes a group still decoding.
  g->running = false;
}

bool GroupHasActiveVoice(int32_t group) {
  for (const AudioVoice& v : Audio_Voices()) {
    const AudioSoundAsset* a = v.active ? Audio_GetAsset(v.sound) : nullptr;
    // Only asset sounds, ids below kBufferSoundIdBase, count.
    if (a && v.sound < kBufferSoundIdBase && a->group == group) return true;
  }
  return false;
}

}  // namespace

// Old groups are freed first, then one record is made per name with its position as index; a null
// name becomes empty.
void AudioGroup_Load(const std::vector<const char*>& names) {
  dbg_csol->Output("AudioGroup_Load()\n");
  AudioGroup_FreeAll();
  for (size_t i = 0; i < names.size(); ++i) {
    auto g = std::make_unique<AudioGroup>();
    g->index = int32_t(i);
    g->name = names[i] ? names[i] : "";
    g_groups.push_back(std::move(g));
  }
}

int32_t AudioGroup_Count() { return int32_t(g_groups.size()); }

// Rebuilds each group's sound list from the assets' group numbers in asset order; assets naming a
// group outside the list join none.
void AudioGroup_AssignSounds() {
  if (g_groups.empty()) return;
  for (auto& g : g_groups) {
    g->sounds.clear();
    g->soundCount = 0;
  }
  const int32_t n = Audio_GetSoundCount();
  for (int32_t i = 0; i < n; ++i) {
    const AudioSoundAsset* a = Audio_GetAsset(i);
    if (!a) continue;
    if (AudioGroup* g = Group(a->group)) {
      g->sounds.push_back(i);
      ++g->soundCount;
    }
  }
}

void AudioGroup_FreeAll() {
  g_groups.clear();  // each record waits for its loader first
}

bool AudioGroup_LoadFile(int32_t index) {
  if (index == 0 || !Audio_On()) return false;
  AudioGroup* g = Group(index);
  // Group 0, unknown groups, groups without sounds and groups not unloaded are refused.
  if (!g || g->soundCount == 0 || g->state != kUnloaded) return false;
  char fileName[64];
  std::snprintf(fileName, sizeof fileName, "audiogroup%d.dat", index);
  int32_t size = 0;
  char* data = LoadSave_ReadBundleFile(fileName, &size);
  if (!data) {
    err_csol->Output("Failed to load %s\n", fileName);
    return false;
  }
  std::vector<AudioDataEntry> entries;
  std::string why;
  bool usable = AudioGroupFile_Read(reinterpret_cast<const uint8_t*>(data), size_t(size), &entries, &why);
  // A file of another game lacks the sounds this one's group names.
  for (int32_t id : g->sounds) {
    const AudioSoundAsset* a = Audio_GetAsset(id);
    // Streamed sounds need no entry; each other sound must find a non-null entry at its
    // audioIndex.
    if (!usable || !a || a->streamed) continue;
    if (a->audioIndex < 0 || a->audioIndex >= int32_t(entries.size()) || !entries[size_t(a->audioIndex)].data) {
      usable = false;
      why = "it lacks sound " + a->name;
    }
  }
  if (!usable) {
    err_csol->Output("Format error loading %s\n", fileName);
    dbg_csol->Output("%s: %s\n", fileName, why.c_str());
    LoadSave_FreeBlock(data);
    return false;
  }
  if (!Audio_EnsureLibrary()) {
    LoadSave_FreeBlock(data);
    return false;
  }
  // The file block stays with the record until the tick unloads the group.
  g->fileData = data;
  SetState(*g, kLoading);
  g->decoded = 0;
  g->progress = 0;
  Audio_WAVs(entries, index);
  // An earlier loader is joined before a new std::thread is assigned, since assigning over a
  // joinable thread ends the program.
  if (g->thread.joinable()) g->thread.join();
  g->threadMade = true;
  g->running = true;
  // The threadless output (tests, tools) loads at once; the next frame still
  // brings the event.
  if (ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless) LoadSounds(g);
  else g->thread = std::thread(LoadSounds, g);
  return true;
}

// Only loaded groups above 0 can unload; voices stop now, but buffers and data are freed by the
// tick once no voice of the group is active.
bool AudioGroup_Unload(int32_t index) {
  if (!Audio_On()) return false;
  AudioGroup* g = index > 0 ? Group(index) : nullptr;
  if (!g || g->state != kLoaded) return false;
  SetState(*g, kUnloading);
  Audio_GroupStopAll(index);
  return true;
}

bool AudioGroup_IsLoaded(int32_t index) {
  if (index == 0) return true;
  const AudioGroup* g = Group(index);
  return g && g->state == kLoaded;
}

int32_t AudioGroup_LoadProgress(int32_t index) {
  if (index == 0) return 100;
  AudioGroup* g = Group(index);
  if (!g) return 0;
  switch (g->state) {
    case kLoaded: return 100;
    case kLoading: {
      // Reads 0 until a loader has been started.
      if (!g->threadMade) return 0;
      std::lock_guard<std::mutex> hold(g->lock);
      return g->progress;
    }
    default: return 0;
  }
}

const char* AudioGroup_GetName(int32_t index) {
  const AudioGroup* g = Group(index);
  return g ? g->name.c_str() : "<undefined>";
}

// Applies the gain and fade time to every asset in the group through Audio_SoundGain.
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds) {
  const int32_t n = Audio_GetSoundCount();
  for (int32_t i = 0; i < n; ++i) {
    const AudioSoundAsset* a = Audio_GetAsset(i);
    if (a && a->group == group) Audio_SoundGain(i, gain, milliseconds);
  }
}

void Audio_GroupStopAll(int32_t group) {
  if (!Audio_On()) return;
  for (AudioVoice& v : Audio_Voices()) {
    const AudioSoundAsset* a = v.active ? Audio_GetAsset(v.sound) : nullptr;
    if (a && v.sound < kBufferSoundIdBase && a->group == group) Audio_StopVoice(v, false);
  }
}

void AudioGroup_Tick() {
  // Starts at 1: group 0 never loads or unloads.
  for (size_t i = 1; i < g_groups.size(); ++i) {
    AudioGroup& g = *g_groups[i];
    if (g.state == kUnloading && !GroupHasActiveVoice(g.index)) {
      for (int32_t id : g.sounds) {
        AudioSoundAsset* a = Audio_GetAsset(id);
        if (!a) continue;
        // Each sound's buffer is deleted and its data pointers and samples cleared, so nothing
        // keeps pointing into the freed file block.
        if (a->buffer != 0 && alIsBuffer(a->buffer)) alDeleteBuffers(1, &a->buffer);
        a->buffer = 0;
        a->samples.clear();
        a->samples.shrink_to_fit();
        a->data = nullptr;
        a->dataLength = 0;
        a->compressedData = nullptr;
        a->compressedLength = 0;
      }
      LoadSave_FreeBlock(g.fileData);
      g.fileData = nullptr;
      SetState(g, kUnloaded);
    } else if (g.state == kLoading && g.threadMade && !g.running) {
      if (g.thread.joinable()) g.thread.join();
      SetState(g, kLoaded);
      const DsMapEntry entries[] = {{"type", 0, "audiogroup_load"}, {"group_id", double(g.index), nullptr}};
      // The event carries a map of type "audiogroup_load" and the group's index.
      Async_PostMapEvent(DsMap_Create(2, entries), kSaveLoadEvent);
    }
  }
}
