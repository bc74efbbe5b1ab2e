// The media control interpreter. A command is a verb, a device (its alias,
// a device type such as "cdaudio", or for "open" a file), then keywords and
// values; "wait" and "notify" may stand anywhere after the device and change
// nothing (every command completes before it answers). Keywords and aliases
// compare without regard to case.
//
// Music ("mpegvideo"): an open reads only the file's first frame; the file
// is read as it plays, decoded block by block into a ring of buffers queued
// on a source of the sound library, refilled by MCI_PumpMusic. The length is
// counted (every frame header read) once, on a worker of its own from the
// open on; a command that needs it sooner waits for that count. A music that
// ended by itself lets go of its file, decoder and source (the alias stays
// open, as it must, and its file is opened again if it plays again), so
// aliases left open cost little. Times are milliseconds.
//
// CD ("cdaudio"): the drive plays by itself; the interpreter turns positions
// between the time formats (milliseconds, minutes:seconds:frames, and
// track:minutes:seconds:frames) and the drive's sectors, 75 a second, the
// first track starting 2 seconds into the disc's time.
#include "audio/media_control.h"

#include <algorithm>
#include <condition_variable>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include "audio/audio_internal.h"
#include "audio/audio_ogg.h"
#include "audio/kwal.h"
#include "audio/mp3_decoder.h"
#include "core/threads.h"
#include "files/loadsave.h"
#include "os/cd_drive.h"

namespace {

// ---- errors ----

enum MciError : int32_t {
  kUnknownCommand = 257,
  kNoSuchDevice,
  kFileNotFound,
  kNotMpegAudio,
  kAliasInUse,
  kBadParameter,
  kMissingParameter,
  kUnsupportedType,
  kNoDrive,
  kNoMedia,
  kOutOfRange,
  kDriveRefused,
  kNoSoundOutput,
  kFileTooLarge,
  kTooManyDevices,
};

struct ErrorText {
  int32_t error;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {kUnknownCommand, "The command is not one the device knows."},
    {kNoSuchDevice, "No device is open under that name."},
    {kFileNotFound, "The file cannot be found or is not a plain file."},
    {kNotMpegAudio, "The file holds no MPEG audio the device can play."},
    {kAliasInUse, "The alias is already in use."},
    {kBadParameter, "A value of the command is not one the device accepts."},
    {kMissingParameter, "The command lacks a value it needs."},
    {kUnsupportedType, "This system has no device of that type."},
    {kNoDrive, "This system has no CD drive."},
    {kNoMedia, "There is no disc in the drive."},
    {kOutOfRange, "The position is outside the media."},
    {kDriveRefused, "The CD drive did not carry out the command."},
    {kNoSoundOutput, "The sound output is not available."},
    {kFileTooLarge, "The file is too large to play."},
    {kTooManyDevices, "Too many devices are open; close one first."},
};

// Devices open at once (music aliases and CD aliases together): past this
// an open fails with kTooManyDevices. Each music holds a decoder and an
// open file, so a game that opens aliases without closing them is stopped
// here rather than by the system.
constexpr size_t kMaxOpenDevices = 64;

// ---- the command's words ----

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Words split at blanks; a double-quoted word keeps its blanks (quotes
// dropped). "wait" and "notify" are left out.
class Words {
 public:
  explicit Words(const char* command) {
    const std::string text = command;
    size_t i = 0;
    while (i < text.size()) {
      if (std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
        continue;
      }
      std::string word;
      if (text[i] == '"') {
        const size_t end = text.find('"', i + 1);
        word = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        i = end == std::string::npos ? text.size() : end + 1;
      } else {
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        word = text.substr(start, i - start);
      }
      // The verb and the device are never flags.
      const std::string lower = Lower(word);
      if (words_.size() >= 2 && (lower == "wait" || lower == "notify")) continue;
      words_.push_back(word);
    }
  }
  bool Done() const { return at_ >= words_.size(); }
  // The next word as it stands.
  std::string Next() { return Done() ? std::string() : words_[at_++]; }
  // Takes the next words when they are these keywords.
  bool Take(std::initializer_list<const char*> keywords) {
    size_t i = at_;
    for (const char* k : keywords) {
      if (i >= words_.size() || Lower(words_[i]) != k) return false;
      ++i;
    }
    at_ = i;
    return true;
  }

 private:
  std::vector<std::string> words_;
  size_t at_ = 0;
};

bool ParseInt(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != 0) return false;
  *out = v;
  return true;
}

// ---- music ----

constexpr int32_t kMusicBuffers = 4;
constexpr int32_t kMusicBufferFrames = 4096;
// Larger music files are refused: counting a length means reading every
// frame header of the file.
constexpr int64_t kMaxMusicFileBytes = int64_t(256) << 20;

enum class PlayMode { kStopped, kPlaying, kPaused };

struct QueuedBlock {
  int32_t buffer;
  int64_t start;  // the block's first frame in the stream
  int32_t frames;
};

// ---- lengths, counted on a worker ----

// One file's count: -1 frames until done (or when the file could not be
// read then). Shared by the devices open on the file.
struct LengthCount {
  LoadSave_MappedPath path;
  int64_t frames = -1;
  bool started = false, done = false;
};

// A file as the file system knows it (not as its name is spelt), and the
// version of its contents.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator<(const FileIdentity& o) const {
    return std::tie(device, inode, size, modifiedSeconds, modifiedNanoseconds) <
           std::tie(o.device, o.inode, o.size, o.modifiedSeconds, o.modifiedNanoseconds);
  }
};

bool IdentifyFile(const LoadSave_MappedPath& path, FileIdentity* out) {
  FILE* f = LoadSave_OpenForReading(path);
  if (!f) return false;
  struct stat s = {};
  const bool known = fstat(fileno(f), &s) == 0;
  std::fclose(f);
  if (!known) return false;
  *out = {uint64_t(s.st_dev), uint64_t(s.st_ino), int64_t(s.st_size), int64_t(s.st_mtim.tv_sec),
          int64_t(s.st_mtim.tv_nsec)};
  return true;
}

// Counting a length reads every frame header of the file (a tenth of a
// second for 200 MB), so the caller of the media player does not: one
// worker counts each file opened, once however many devices (under any
// spelling of its name) open it, in the order opened; a command that needs
// a length not yet counted moves it to the front and waits for it. A count
// no open device needs any more is not made. The worker stops with the
// sound hardware (before the process's own data goes) and starts again
// when next needed.
class LengthCounter {
 public:
  ~LengthCounter() { Stop(); }

  std::shared_ptr<LengthCount> Start(const LoadSave_MappedPath& path) {
    FileIdentity identity;
    const bool identified = IdentifyFile(path, &identity);
    std::lock_guard<std::mutex> hold(lock_);
    for (auto at = known_.begin(); at != known_.end();) at = at->second.expired() ? known_.erase(at) : std::next(at);
    if (identified) {
      const auto at = known_.find(identity);
      if (at != known_.end()) {
        if (std::shared_ptr<LengthCount> c = at->second.lock()) return c;
      }
    }
    auto c = std::make_shared<LengthCount>();
    c->path = path;
    if (identified) known_[identity] = c;
    queue_.push_back(c);
    StartLocked();
    return c;
  }

  // The frames counted; -1 when the file could not be read. A count the
  // worker let go of when it stopped is queued again, first.
  int64_t Wait(const std::shared_ptr<LengthCount>& c) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!c->started) {
      const auto at = std::find(queue_.begin(), queue_.end(), c);
      if (at != queue_.end()) queue_.erase(at);
      queue_.push_front(c);
      StartLocked();
    }
    done_.wait(hold, [&] { return c->done; });
    return c->frames;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
      queue_.clear();
      wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;
  }

 private:
  // With the lock held: the worker running and told of its queue.
  void StartLocked() {
    if (!running_) {
      // A worker that left on the runner's stop has ended (it let go of the
      // lock last).
      if (thread_.joinable()) thread_.join();
      quit_ = false;
      running_ = true;
      thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
  }

  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      // The runner's stop ends the wait once the queue is empty; counts
      // still queued are made first, so a caller waiting for one gets it.
      if (!Workers_Wait(wake_, hold, [&] { return quit_ || !queue_.empty(); })) {
        running_ = false;
        return;
      }
      if (quit_) return;
      std::shared_ptr<LengthCount> c = std::move(queue_.front());
      queue_.pop_front();
      if (c.use_count() == 1) continue;  // every device on the file closed
      c->started = true;
      hold.unlock();
      const int64_t frames = Count(c->path);
      hold.lock();
      c->frames = frames;
      c->done = true;
      done_.notify_all();
    }
  }

  static int64_t Count(const LoadSave_MappedPath& path) {
    FILE* f = LoadSave_OpenForReading(path);
    if (!f) return -1;
    Mp3Decoder decoder;
    std::string why;
    if (!decoder.OpenFile(f, &why)) return -1;
    return decoder.Frames();
  }

  std::mutex lock_;
  std::condition_variable_any wake_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<LengthCount>> queue_;
  std::map<FileIdentity, std::weak_ptr<LengthCount>> known_;
  std::thread thread_;  // started and joined by the caller's thread only
  bool running_ = false;
  bool quit_ = false;
};
LengthCounter s_lengths;

struct MusicDevice {
  LoadSave_MappedPath path;
  std::shared_ptr<LengthCount> count;  // the worker's count of the length
  Mp3Decoder decoder;  // reads the file as it plays, while it is needed
  int32_t rate = 0;
  int32_t channels = 0;
  int64_t length = -1;  // frames; -1 until first asked (see Length)
  int32_t volume = 1000;
  PlayMode mode = PlayMode::kStopped;
  bool repeat = false;
  int64_t from = 0;
  int64_t to = -1;        // the play's end (frames); -1 for the stream's end
  int64_t position = 0;   // where a stopped music stands (frames)
  uint32_t source = 0;
  uint32_t buffers[kMusicBuffers] = {};
  std::vector<int16_t> pcm[kMusicBuffers];
  std::deque<QueuedBlock> queue;
  bool decodedAll = false;  // the play's end reached: nothing more to queue

  int64_t ToFrames(int64_t ms) const { return rate > 0 ? ms * rate / 1000 : 0; }
  int64_t ToMs(int64_t frames) const { return rate > 0 ? frames * 1000 / rate : 0; }
};

// Opens the decoder on the file, which it reads only as it decodes: an open
// costs the first frame, not the file.
int32_t LoadMusic(MusicDevice& m) {
  FILE* f = LoadSave_OpenForReading(m.path);
  if (!f) return kFileNotFound;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0 || size > kMaxMusicFileBytes) {
    std::fclose(f);
    return size < 0 ? kFileNotFound : kFileTooLarge;
  }
  std::string why;
  if (!m.decoder.OpenFile(f, &why)) return kNotMpegAudio;
  m.rate = m.decoder.Rate();
  m.channels = m.decoder.Channels();
  return MCI_OK;
}

int32_t Wake(MusicDevice& m);

// The length in frames, from the worker's count (waited for when it is not
// done yet) and kept from then on. Counted here only when the worker could
// not read the file; 0 when the file can no longer be read.
int64_t Length(MusicDevice& m) {
  if (m.length >= 0) return m.length;
  if (m.count) {
    const int64_t counted = s_lengths.Wait(m.count);
    m.count.reset();
    if (counted >= 0) {
      m.length = counted;
      m.decoder.KnowFrames(m.length);
      return m.length;
    }
  }
  if (Wake(m) != MCI_OK) return 0;
  m.length = m.decoder.Frames();
  return m.length;
}

// Where the play ends.
int64_t End(MusicDevice& m) { return m.to >= 0 ? std::min(m.to, Length(m)) : Length(m); }
// Where decoding stops: the play's end, or the stream's own end when the
// length is not yet counted.
int64_t DecodeLimit(const MusicDevice& m) {
  if (m.to >= 0) return m.length >= 0 ? std::min(m.to, m.length) : m.to;
  return m.length >= 0 ? m.length : INT64_MAX;
}

// The source and its queue, emptied; the buffers stay.
void StopSource(MusicDevice& m) {
  if (m.source) Ogg_StopAndUnqueue(m.source);
  m.queue.clear();
}

void ReleaseSource(MusicDevice& m) {
  StopSource(m);
  if (!m.source) return;
  alSourcei(m.source, AL_BUFFER, 0);
  alDeleteSources(1, &m.source);
  alDeleteBuffers(kMusicBuffers, m.buffers);
  m.source = 0;
  for (auto& pcm : m.pcm) pcm = {};
}

// A music that does not play keeps only its name, format, length and
// position.
void Sleep(MusicDevice& m) {
  ReleaseSource(m);
  m.decoder.Close();
}

int32_t Wake(MusicDevice& m) {
  if (m.decoder.IsOpen()) return MCI_OK;
  const int32_t error = LoadMusic(m);
  if (error != MCI_OK) return error;
  m.decoder.KnowFrames(m.length);
  m.decoder.Seek(m.position);
  return error;
}

// Decodes the next block into a free buffer and queues it. At the play's
// end a repeating music starts again from its beginning; one whose range
// decodes to nothing ends.
void QueueBlock(MusicDevice& m, int32_t buffer) {
  if (m.decodedAll) return;
  std::vector<int16_t>& pcm = m.pcm[buffer];
  pcm.resize(size_t(kMusicBufferFrames) * size_t(m.channels));
  int32_t frames = 0;
  int64_t start = m.decoder.Tell();
  for (int pass = 0; pass < 2 && frames == 0; ++pass) {
    start = m.decoder.Tell();
    const int64_t left = DecodeLimit(m) - start;
    std::string why;
    if (left > 0) frames = m.decoder.Read(pcm.data(), int32_t(std::min<int64_t>(left, kMusicBufferFrames)), &why);
    if (frames > 0) break;
    frames = 0;
    if (!m.repeat) break;
    m.decoder.Seek(m.from);
  }
  if (frames <= 0) {
    m.decodedAll = true;
    return;
  }
  const int32_t format = m.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  alBufferData(m.buffers[buffer], format, pcm.data(), frames * m.channels * 2, m.rate);
  alSourceQueueBuffers(m.source, 1, &m.buffers[buffer]);
  m.queue.push_back({buffer, start, frames});
}

float Gain(const MusicDevice& m) { return float(m.volume) / 1000.0f; }

// Where the music is: the playing block's start (the first not yet played
// through) and the source's offset in it.
int64_t Position(const MusicDevice& m) {
  if (m.mode == PlayMode::kStopped || m.queue.empty()) return m.position;
  int32_t processed = 0, offset = 0;
  alGetSourcei(m.source, AL_BUFFERS_PROCESSED, &processed);
  if (processed >= int32_t(m.queue.size())) return m.queue.back().start + m.queue.back().frames;
  const QueuedBlock& b = m.queue[size_t(std::max(processed, 0))];
  alGetSourcei(m.source, AL_SAMPLE_OFFSET, &offset);
  return b.start + std::clamp(offset, 0, b.frames);
}

void StartMusicThread();

// Plays [from, to) (to -1 for the end), from the start again at the end
// when repeating.
int32_t StartMusic(MusicDevice& m, int64_t from, int64_t to, bool repeat) {
  if (!Audio_EnsureLibrary()) return kNoSoundOutput;
  if (const int32_t error = Wake(m)) return error;
  if (!m.source) {
    alGenSources(1, &m.source);
    alGenBuffers(kMusicBuffers, m.buffers);
    Audio_PlaceOnListener(m.source, Gain(m), 1.0f);
  }
  StopSource(m);
  m.from = from > 0 ? std::min(from, Length(m)) : 0;
  m.to = to;
  m.repeat = repeat;
  m.decodedAll = false;
  m.decoder.Seek(m.from);
  for (int32_t b = 0; b < kMusicBuffers; ++b) QueueBlock(m, b);
  if (m.queue.empty()) {
    m.mode = PlayMode::kStopped;
    m.position = End(m);
    Sleep(m);
    return MCI_OK;
  }
  alSourcef(m.source, AL_GAIN, Gain(m));
  alSetPlayListenerMask(1);
  alSourcePlay(m.source);
  m.mode = PlayMode::kPlaying;
  StartMusicThread();
  return MCI_OK;
}

// Refills the played buffers; a source that ran dry is started again, and
// one with nothing more to play has ended.
void Service(MusicDevice& m) {
  if (m.mode == PlayMode::kStopped || !m.source) return;
  int32_t processed = 0;
  alGetSourcei(m.source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed && !m.queue.empty(); ++i) {
    uint32_t name = 0;
    alSourceUnqueueBuffers(m.source, 1, &name);
    const int32_t buffer = m.queue.front().buffer;
    m.queue.pop_front();
    QueueBlock(m, buffer);
  }
  if (m.mode != PlayMode::kPlaying) return;
  int32_t state = 0;
  alGetSourcei(m.source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return;
  if (!m.queue.empty()) {
    alSourcePlay(m.source);
    return;
  }
  m.mode = PlayMode::kStopped;
  m.position = End(m);
  Sleep(m);
}

void StopMusic(MusicDevice& m) {
  if (m.mode != PlayMode::kStopped) {
    m.position = Position(m);
    m.mode = PlayMode::kStopped;
  }
  StopSource(m);
  if (m.decoder.IsOpen()) m.decoder.Seek(m.position);
}

// ---- CD ----

constexpr int32_t kSectorsPerSecond = 75;
constexpr int32_t kPregapSectors = 150;  // the disc's time at sector 0

enum class TimeFormat { kMilliseconds, kMsf, kTmsf };

struct CdDevice {
  std::unique_ptr<os::ICdDrive> drive;
  bool open = false;
  TimeFormat format = TimeFormat::kTmsf;
  int32_t stoppedAt = -1;  // where a seek or stop left the drive; -1 the first track
};

// ---- the devices ----

struct Device {
  std::unique_ptr<MusicDevice> music;  // null for the CD
};

struct MediaState {
  std::mutex lock;  // the devices, against the streaming thread
  std::map<std::string, Device> devices;  // by alias in lower case
  CdDevice cd;
  std::thread thread;
  bool quit = false;
};
MediaState s_media;

void StartMusicThread() {
  if (s_media.thread.joinable() || ALC_GetDeviceChoice() == ALCDeviceChoice::kThreadless) return;
  s_media.quit = false;
  s_media.thread = Ogg_StartPassThread([] {
    std::lock_guard<std::mutex> hold(s_media.lock);
    if (s_media.quit) return false;
    for (auto& [alias, d] : s_media.devices) {
      if (d.music) Service(*d.music);
    }
    return true;
  });
}

void StopMusicThread() {
  {
    std::lock_guard<std::mutex> hold(s_media.lock);
    s_media.quit = true;
  }
  if (s_media.thread.joinable()) s_media.thread.join();
}

os::ICdDrive& Drive() {
  if (!s_media.cd.drive) s_media.cd.drive.reset(os::CreateSystemCdDrive());
  return *s_media.cd.drive;
}

void CloseCd() {
  if (!s_media.cd.open) return;
  Drive().Close();
  s_media.cd.open = false;
  s_media.cd.format = TimeFormat::kTmsf;
  s_media.cd.stoppedAt = -1;
}

bool AllDevicesInUse() { return s_media.devices.size() >= kMaxOpenDevices; }

int32_t OpenCd(const std::string& alias) {
  if (AllDevicesInUse()) return kTooManyDevices;
  if (!s_media.cd.open) {
    if (!Drive().Open()) return kNoDrive;
    s_media.cd.open = true;
  }
  s_media.devices[alias] = Device{};
  return MCI_OK;
}

void CloseDevice(std::map<std::string, Device>::iterator at) {
  if (at->second.music) {
    StopMusic(*at->second.music);
    Sleep(*at->second.music);
  }
  s_media.devices.erase(at);
  for (auto& [alias, d] : s_media.devices) {
    if (!d.music) return;  // the drive still has a user
  }
  CloseCd();
}

// ---- answers ----

void Answer(std::string* answer, int64_t value) { *answer = std::to_string(value); }
std::string TwoDigits(int64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", (long long)v);
  return text;
}

// ---- music commands ----

// The music's times are milliseconds; "start" and "end" name its ends.
bool MusicTime(MusicDevice& m, const std::string& word, int64_t* frames) {
  const std::string w = Lower(word);
  if (w == "start") *frames = 0;
  else if (w == "end") *frames = Length(m);
  else {
    int64_t ms = 0;
    if (!ParseInt(word, &ms) || ms < 0) return false;
    const int64_t at = m.ToFrames(ms);
    *frames = at > 0 ? std::min(at, Length(m)) : 0;
  }
  return true;
}

int32_t MusicCommand(const std::string& verb, MusicDevice& m, Words& w, std::string* answer) {
  Service(m);
  if (verb == "play") {
    int64_t from = -1, to = -1;
    bool repeat = false;
    while (!w.Done()) {
      if (w.Take({"from"})) {
        if (!MusicTime(m, w.Next(), &from)) return kBadParameter;
      } else if (w.Take({"to"})) {
        if (!MusicTime(m, w.Next(), &to)) return kBadParameter;
      } else if (w.Take({"repeat"})) {
        repeat = true;
      } else {
        return kBadParameter;
      }
    }
    if (from < 0 && m.mode == PlayMode::kPaused) {
      // Play on from the pause.
      m.repeat = repeat || m.repeat;
      if (to >= 0) m.to = to;
      alSourcePlay(m.source);
      m.mode = PlayMode::kPlaying;
      return MCI_OK;
    }
    if (from < 0 && m.mode == PlayMode::kPlaying) {
      m.repeat = repeat;
      m.to = to;
      return MCI_OK;
    }
    if (from < 0) from = m.position;
    if (to >= 0 && to < from) return kOutOfRange;
    return StartMusic(m, from, to, repeat);
  }
  if (!w.Done() && verb != "status" && verb != "set" && verb != "seek" && verb != "setaudio") return kBadParameter;
  if (verb == "stop") {
    StopMusic(m);
    return MCI_OK;
  }
  if (verb == "pause") {
    if (m.mode == PlayMode::kPlaying) {
      alSourcePause(m.source);
      m.mode = PlayMode::kPaused;
    }
    return MCI_OK;
  }
  if (verb == "resume") {
    if (m.mode == PlayMode::kPaused) {
      alSourcePlay(m.source);
      m.mode = PlayMode::kPlaying;
    }
    return MCI_OK;
  }
  if (verb == "seek") {
    if (!w.Take({"to"})) return kMissingParameter;
    int64_t to = 0;
    if (w.Done() || !MusicTime(m, w.Next(), &to) || !w.Done()) return kBadParameter;
    StopMusic(m);
    m.position = to;
    if (m.decoder.IsOpen()) m.decoder.Seek(to);
    return MCI_OK;
  }
  if (verb == "status") {
    if (w.Take({"mode"})) *answer = m.mode == PlayMode::kPlaying ? "playing" : m.mode == PlayMode::kPaused ? "paused" : "stopped";
    else if (w.Take({"position"})) Answer(answer, m.ToMs(Position(m)));
    else if (w.Take({"length"})) Answer(answer, m.ToMs(Length(m)));
    else if (w.Take({"volume"})) Answer(answer, m.volume);
    else if (w.Take({"time", "format"})) *answer = "milliseconds";
    else if (w.Take({"ready"}) || w.Take({"media", "present"})) *answer = "true";
    else return kBadParameter;
    return w.Done() ? MCI_OK : kBadParameter;
  }
  if (verb == "set") {
    while (!w.Done()) {
      if (w.Take({"time", "format"})) {
        const std::string f = Lower(w.Next());
        if (f != "milliseconds" && f != "ms") return kBadParameter;
      } else if (w.Take({"seek", "exactly"}) || w.Take({"audio", "all"})) {
        const std::string on = Lower(w.Next());
        if (on != "on" && on != "off") return kBadParameter;
      } else {
        return kBadParameter;
      }
    }
    return MCI_OK;
  }
  if (verb == "setaudio") {
    if (!w.Take({"volume", "to"})) return kMissingParameter;
    int64_t volume = 0;
    if (!ParseInt(w.Next(), &volume) || !w.Done()) return kBadParameter;
    m.volume = int32_t(std::clamp<int64_t>(volume, 0, 1000));
    if (m.source) alSourcef(m.source, AL_GAIN, Gain(m));
    return MCI_OK;
  }
  return kUnknownCommand;
}

// ---- CD commands ----

struct Toc {
  std::vector<int32_t> starts;  // each track's first sector, then the lead-out
  int32_t Tracks() const { return int32_t(starts.size()) - 1; }
  int32_t First() const { return starts.front(); }
  int32_t LeadOut() const { return starts.back(); }
  int32_t TrackOf(int32_t sector) const {
    int32_t t = 1;
    while (t < Tracks() && starts[size_t(t)] <= sector) ++t;
    return t;
  }
};

bool ReadToc(Toc* toc) { return Drive().ReadToc(&toc->starts) && toc->starts.size() >= 2; }

// "m:s:f", any part from the right left out.
bool ParseClock(const std::string& text, int64_t parts[], int count) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    parts[i] = 0;
    if (at > text.size()) continue;
    const size_t colon = text.find(':', at);
    const std::string part = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
    if (!part.empty() && (!ParseInt(part, &parts[i]) || parts[i] < 0)) return false;
    at = colon == std::string::npos ? text.size() + 1 : colon + 1;
  }
  return at > text.size();
}

int32_t CdSector(const Toc& toc, const std::string& word, int32_t* sector) {
  const std::string w = Lower(word);
  if (w == "start") {
    *sector = toc.First();
    return MCI_OK;
  }
  if (w == "end") {
    *sector = toc.LeadOut();
    return MCI_OK;
  }
  int64_t value = 0;
  switch (s_media.cd.format) {
    case TimeFormat::kMilliseconds: {
      int64_t ms = 0;
      if (!ParseInt(word, &ms) || ms < 0) return kBadParameter;
      value = ms * kSectorsPerSecond / 1000 - kPregapSectors;
      break;
    }
    case TimeFormat::kMsf: {
      int64_t p[3];
      if (!ParseClock(word, p, 3)) return kBadParameter;
      value = (p[0] * 60 + p[1]) * kSectorsPerSecond + p[2] - kPregapSectors;
      break;
    }
    case TimeFormat::kTmsf: {
      int64_t p[4];
      if (!ParseClock(word, p, 4)) return kBadParameter;
      // The track after the last is the lead-out: "to" one past the last.
      if (p[0] < 1 || p[0] > toc.Tracks() + 1) return kOutOfRange;
      value = toc.starts[size_t(p[0] - 1)] + (p[1] * 60 + p[2]) * kSectorsPerSecond + p[3];
      break;
    }
  }
  if (value < toc.First() || value > toc.LeadOut()) return kOutOfRange;
  *sector = int32_t(value);
  return MCI_OK;
}

std::string CdTime(const Toc& toc, int32_t sector) {
  const int64_t time = int64_t(sector) + kPregapSectors;
  switch (s_media.cd.format) {
    case TimeFormat::kMilliseconds:
      return std::to_string(time * 1000 / kSectorsPerSecond);
    case TimeFormat::kMsf:
      return TwoDigits(time / (60 * kSectorsPerSecond)) + ":" + TwoDigits(time / kSectorsPerSecond % 60) + ":" +
             TwoDigits(time % kSectorsPerSecond);
    case TimeFormat::kTmsf:
    default: {
      const int32_t track = toc.TrackOf(sector);
      const int64_t in = std::max<int64_t>(0, sector - toc.starts[size_t(track - 1)]);
      return TwoDigits(track) + ":" + TwoDigits(in / (60 * kSectorsPerSecond)) + ":" +
             TwoDigits(in / kSectorsPerSecond % 60) + ":" + TwoDigits(in % kSectorsPerSecond);
    }
  }
}

// A length: milliseconds, or minutes:seconds:frames in the other formats.
std::string CdLength(int64_t sectors) {
  if (s_media.cd.format == TimeFormat::kMilliseconds) return std::to_string(sectors * 1000 / kSectorsPerSecond);
  return TwoDigits(sectors / (60 * kSectorsPerSecond)) + ":" + TwoDigits(sectors / kSectorsPerSecond % 60) + ":" +
         TwoDigits(sectors % kSectorsPerSecond);
}

// The drive's mode and where it stands.
os::CdMode CdStatus(const Toc& toc, int32_t* sector) {
  const os::CdMode mode = Drive().Status(sector);
  if (mode != os::CdMode::kPlaying && mode != os::CdMode::kPaused)
    *sector = s_media.cd.stoppedAt >= 0 ? s_media.cd.stoppedAt : toc.First();
  return mode;
}

int32_t CdCommand(const std::string& verb, Words& w, std::string* answer) {
  CdDevice& cd = s_media.cd;
  if (verb == "set") {
    while (!w.Done()) {
      if (w.Take({"time", "format"})) {
        const std::string f = Lower(w.Next());
        if (f == "milliseconds" || f == "ms") cd.format = TimeFormat::kMilliseconds;
        else if (f == "msf") cd.format = TimeFormat::kMsf;
        else if (f == "tmsf") cd.format = TimeFormat::kTmsf;
        else return kBadParameter;
      } else if (w.Take({"door", "open"})) {
        if (!Drive().Eject()) return kDriveRefused;
      } else if (w.Take({"door", "closed"})) {
        if (!Drive().CloseTray()) return kDriveRefused;
      } else if (w.Take({"audio", "all"})) {
        const std::string on = Lower(w.Next());
        if (on != "on" && on != "off") return kBadParameter;
      } else {
        return kBadParameter;
      }
    }
    return MCI_OK;
  }
  Toc toc;
  const bool media = ReadToc(&toc);
  if (verb == "status") {
    if (w.Take({"media", "present"})) {
      *answer = media ? "true" : "false";
      return w.Done() ? MCI_OK : kBadParameter;
    }
    if (w.Take({"time", "format"})) {
      *answer = cd.format == TimeFormat::kMilliseconds ? "milliseconds" : cd.format == TimeFormat::kMsf ? "msf" : "tmsf";
      return w.Done() ? MCI_OK : kBadParameter;
    }
    if (w.Take({"mode"})) {
      int32_t sector = 0;
      const os::CdMode mode = media ? CdStatus(toc, &sector) : Drive().Status(&sector);
      *answer = mode == os::CdMode::kPlaying  ? "playing"
                : mode == os::CdMode::kPaused ? "paused"
                : mode == os::CdMode::kOpen   ? "open"
                : media                       ? "stopped"
                                              : "not ready";
      return w.Done() ? MCI_OK : kBadParameter;
    }
    if (!media) return kNoMedia;
    if (w.Take({"number", "of", "tracks"})) {
      Answer(answer, toc.Tracks());
    } else if (w.Take({"current", "track"})) {
      int32_t sector = 0;
      CdStatus(toc, &sector);
      Answer(answer, toc.TrackOf(sector));
    } else if (w.Take({"position"})) {
      int32_t sector = 0;
      if (w.Take({"track"})) {
        int64_t t = 0;
        if (!ParseInt(w.Next(), &t)) return kBadParameter;
        if (t < 1 || t > toc.Tracks()) return kOutOfRange;
        sector = toc.starts[size_t(t - 1)];
      } else {
        CdStatus(toc, &sector);
      }
      *answer = CdTime(toc, sector);
    } else if (w.Take({"length"})) {
      if (w.Take({"track"})) {
        int64_t t = 0;
        if (!ParseInt(w.Next(), &t)) return kBadParameter;
        if (t < 1 || t > toc.Tracks()) return kOutOfRange;
        *answer = CdLength(toc.starts[size_t(t)] - toc.starts[size_t(t - 1)]);
      } else {
        *answer = CdLength(toc.LeadOut() - toc.First());
      }
    } else if (w.Take({"ready"})) {
      *answer = "true";
    } else {
      return kBadParameter;
    }
    return w.Done() ? MCI_OK : kBadParameter;
  }
  if (!media) return verb == "play" || verb == "seek" || verb == "stop" || verb == "pause" || verb == "resume"
                         ? kNoMedia
                         : kUnknownCommand;
  int32_t sector = 0;
  const os::CdMode mode = CdStatus(toc, &sector);
  if (verb == "play") {
    int32_t from = -1, to = toc.LeadOut();
    while (!w.Done()) {
      if (w.Take({"from"})) {
        if (const int32_t error = CdSector(toc, w.Next(), &from)) return error;
      } else if (w.Take({"to"})) {
        if (const int32_t error = CdSector(toc, w.Next(), &to)) return error;
      } else {
        return kBadParameter;
      }
    }
    if (from < 0 && mode == os::CdMode::kPaused && to == toc.LeadOut()) {
      if (!Drive().Resume()) return kDriveRefused;
      return MCI_OK;
    }
    if (from < 0) from = sector;
    if (to <= from) return kOutOfRange;
    if (!Drive().Play(from, to)) return kDriveRefused;
    cd.stoppedAt = -1;
    return MCI_OK;
  }
  if (!w.Done() && verb != "seek") return kBadParameter;
  if (verb == "seek") {
    if (!w.Take({"to"})) return kMissingParameter;
    int32_t to = 0;
    if (const int32_t error = CdSector(toc, w.Next(), &to)) return error;
    if (!w.Done()) return kBadParameter;
    Drive().Stop();
    cd.stoppedAt = to;
    return MCI_OK;
  }
  if (verb == "stop") {
    if (!Drive().Stop()) return kDriveRefused;
    cd.stoppedAt = sector;
    return MCI_OK;
  }
  if (verb == "pause") return mode != os::CdMode::kPlaying || Drive().Pause() ? MCI_OK : kDriveRefused;
  if (verb == "resume") return mode != os::CdMode::kPaused || Drive().Resume() ? MCI_OK : kDriveRefused;
  return kUnknownCommand;
}

// ---- open and close ----

int32_t Open(Words& w) {
  std::string element = w.Next();
  if (element.empty()) return kMissingParameter;
  std::string type, alias;
  while (!w.Done()) {
    if (w.Take({"type"})) type = Lower(w.Next());
    else if (w.Take({"alias"})) alias = w.Next();
    else if (w.Take({"shareable"})) continue;
    else return kBadParameter;
  }
  const std::string lowered = Lower(element);
  if (type.empty()) {
    const size_t dot = lowered.find_last_of('.');
    const std::string ending = dot == std::string::npos ? "" : lowered.substr(dot);
    if (lowered == "cdaudio") type = "cdaudio";
    else if (ending == ".mp3" || ending == ".mp2" || ending == ".mpa") type = "mpegvideo";
  }
  const std::string key = Lower(alias.empty() ? element : alias);
  if (key.empty()) return kMissingParameter;
  if (type == "cdaudio") {
    const auto at = s_media.devices.find(key);
    if (at != s_media.devices.end()) return at->second.music ? kAliasInUse : MCI_OK;
    return OpenCd(key);
  }
  if (type != "mpegvideo") return kUnsupportedType;
  if (s_media.devices.count(key)) return kAliasInUse;
  if (AllDevicesInUse()) return kTooManyDevices;
  auto m = std::make_unique<MusicDevice>();
  // Names from the game may use either separator, and are mapped as every
  // file built-in maps a name it reads: the save area's file of that name,
  // else the program folder's; a name that maps to neither opens nothing.
  std::string name = element;
  std::replace(name.begin(), name.end(), '\\', '/');
  m->path = LoadSave_SaveFileExists(name.c_str()) ? LoadSave_SaveFileName(name.c_str())
                                                  : LoadSave_BundleFileName(name.c_str());
  if (m->path.empty()) return kFileNotFound;
  if (const int32_t error = LoadMusic(*m)) return error;
  m->count = s_lengths.Start(m->path);
  s_media.devices[key].music = std::move(m);
  return MCI_OK;
}

int32_t Send(const char* command, std::string* answer) {
  Words w(command);
  const std::string verb = Lower(w.Next());
  if (verb.empty()) return kUnknownCommand;
  if (verb == "open") return Open(w);
  const std::string name = w.Next();
  if (name.empty()) return kMissingParameter;
  const std::string key = Lower(name);
  if (verb == "close" && key == "all") {
    while (!s_media.devices.empty()) CloseDevice(s_media.devices.begin());
    return MCI_OK;
  }
  auto at = s_media.devices.find(key);
  if (at == s_media.devices.end() && key == "cdaudio") {
    // A device type names its device: it opens when first used.
    if (const int32_t error = OpenCd(key)) return error;
    at = s_media.devices.find(key);
  }
  if (at == s_media.devices.end()) return kNoSuchDevice;
  if (verb == "close") {
    if (!w.Done()) return kBadParameter;
    CloseDevice(at);
    return MCI_OK;
  }
  if (at->second.music) return MusicCommand(verb, *at->second.music, w, answer);
  return CdCommand(verb, w, answer);
}

}  // namespace

int32_t MCI_SendString(const char* command, char* answer, int32_t size) {
  if (answer && size > 0) answer[0] = 0;
  if (!command) return kUnknownCommand;
  std::string text;
  int32_t error = 0;
  {
    std::lock_guard<std::mutex> hold(s_media.lock);
    error = Send(command, &text);
  }
  if (error != MCI_OK) text.clear();
  if (answer && size > 0) {
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::copy(text.begin(), text.begin() + ptrdiff_t(n), answer);
    answer[n] = 0;
  }
  return error;
}

std::string MCI_GetErrorString(int32_t error) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.error == error) return e.text;
  }
  return error == MCI_OK ? "The command succeeded." : "Unknown error " + std::to_string(error) + ".";
}

void MCI_SetCdDrive(os::ICdDrive* drive) {
  std::lock_guard<std::mutex> hold(s_media.lock);
  for (auto at = s_media.devices.begin(); at != s_media.devices.end();) {
    if (at->second.music) ++at;
    else at = s_media.devices.erase(at);
  }
  CloseCd();
  s_media.cd.drive.reset(drive);
}

void MCI_CloseAll() {
  std::lock_guard<std::mutex> hold(s_media.lock);
  while (!s_media.devices.empty()) CloseDevice(s_media.devices.begin());
}

int32_t MCI_OpenDeviceCount() {
  std::lock_guard<std::mutex> hold(s_media.lock);
  return int32_t(s_media.devices.size());
}

void MCI_ReleaseSound() {
  StopMusicThread();
  s_lengths.Stop();
  std::lock_guard<std::mutex> hold(s_media.lock);
  for (auto& [alias, d] : s_media.devices) {
    if (!d.music) continue;
    StopMusic(*d.music);
    Sleep(*d.music);
  }
}

void MCI_PumpMusic() {
  std::lock_guard<std::mutex> hold(s_media.lock);
  for (auto& [alias, d] : s_media.devices) {
    if (d.music) Service(*d.music);
  }
}
