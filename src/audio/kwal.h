// KWOpenAL: the engine's own sound library. Its calls have the shape of the
// OpenAL 1.1 interface (the same names and enumeration values), so the audio
// system, the Ogg streaming threads and the WAV loader use it as they would
// use OpenAL; behind it are one context on one output device, sources and
// buffers in linked lists, a software mixer and the output devices.
//
// Threads: every call on sources, buffers and the listener takes the
// context's lock "ALC" (recursive); the mixer holds it for a whole pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// ---- enumeration values ----
constexpr int32_t AL_NONE = 0;
constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_INITIAL = 0x1011;
constexpr int32_t AL_PLAYING = 0x1012;
constexpr int32_t AL_PAUSED = 0x1013;
constexpr int32_t AL_STOPPED = 0x1014;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_UNDETERMINED = 0x1030;
constexpr int32_t AL_FREQUENCY = 0x2001;
constexpr int32_t AL_BITS = 0x2002;
constexpr int32_t AL_CHANNELS = 0x2003;
constexpr int32_t AL_SIZE = 0x2004;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;
constexpr int32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr int32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr int32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr int32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr int32_t AL_OUT_OF_MEMORY_DEVICE = 0xA003;  // no output device was found

constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_QUAD8 = 0x1204;
constexpr int32_t AL_FORMAT_QUAD16 = 0x1205;
constexpr int32_t AL_FORMAT_QUAD32 = 0x1206;
constexpr int32_t AL_FORMAT_51CHN8 = 0x120A;
constexpr int32_t AL_FORMAT_51CHN16 = 0x120B;
constexpr int32_t AL_FORMAT_51CHN32 = 0x120C;
constexpr int32_t AL_FORMAT_61CHN8 = 0x120D;
constexpr int32_t AL_FORMAT_61CHN16 = 0x120E;
constexpr int32_t AL_FORMAT_61CHN32 = 0x120F;
constexpr int32_t AL_FORMAT_71CHN8 = 0x1210;
constexpr int32_t AL_FORMAT_71CHN16 = 0x1211;
constexpr int32_t AL_FORMAT_71CHN32 = 0x1212;
constexpr int32_t AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr int32_t AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;
constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

// Speaker channel kinds of the panning table.
enum SpeakerChannel : int32_t {
  FRONT_LEFT,
  FRONT_RIGHT,
  FRONT_CENTER,
  LFE,
  BACK_LEFT,
  BACK_RIGHT,
  BACK_CENTER,
  SIDE_LEFT,
  SIDE_RIGHT,
  kSpeakerChannels
};

int32_t ChannelsFromFormat(int32_t format);
int32_t BytesFromFormat(int32_t format);

// A block of the caller's samples; the library never copies or frees them.
struct ALbuffer {
  ALbuffer* next = nullptr;
  ALbuffer* previous = nullptr;
  ALbuffer* queueNext = nullptr;
  ALbuffer* queuePrevious = nullptr;
  const void* data = nullptr;
  int32_t size = 0;
  int32_t format = 0;
  int32_t frequency = 0;
  int32_t loopStart = 0;
  int32_t loopEnd = 0;  // frames
  uint32_t name = 0;
  std::string displayName = "test";
};

struct ALsource {
  ALsource* next = nullptr;
  ALsource* previous = nullptr;
  ALbuffer* queueHead = nullptr;
  ALbuffer* queueTail = nullptr;
  int32_t buffersQueued = 0;
  int32_t buffersProcessed = 0;
  uint32_t listenerMask = 1;
  uint32_t name = 0;
  int32_t state = AL_INITIAL;
  float outputGains[kSpeakerChannels] = {};
  float effectivePitch = 0;
  int64_t playTime = 0;
  int32_t lateStartFrames = 0;
  float pitch = 1;
  float gain = 1;
  float coneOuterGain = 0;
  float minGain = 0;
  float maxGain = 1;
  float coneInnerAngle = 360;
  float coneOuterAngle = 360;
  float referenceDistance = 1;
  float maxDistance = 3.4028235e38f;
  float rolloffFactor = 1;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  uint8_t headRelative = 0;
  uint8_t looping = 0;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t playPosition = 0;  // frames into the current buffer
  uint32_t positionFraction = 0;  // 14-bit
  float dopplerFactor = 1;
  ALbuffer* currentBuffer = nullptr;
  int32_t sourceType = AL_UNDETERMINED;
};

struct ALCdevice_struct;

struct ALCcontext {
  int32_t distanceModel = 0;
  float listenerPosition[3] = {};
  float listenerVelocity[3] = {};
  float listenerUp[3] = {0, 1, 0};
  float listenerAt[3] = {0, 0, -1};
  float listenerGain = 1;
  float dopplerFactor = 1;
  float dopplerVelocity = 1;
  float speedOfSound = 343.3f;
  std::atomic<uint32_t> playListenerMask{1};
  std::recursive_mutex lock;  // "ALC"
  ALsource* sourceHead = nullptr;
  ALsource* sourceTail = nullptr;
  uint32_t nextSourceName = 1;
  ALsource* freeSources = nullptr;
  ALbuffer* bufferHead = nullptr;
  ALbuffer* bufferTail = nullptr;
  uint32_t nextBufferName = 1;
  ALCdevice_struct* device = nullptr;
};

// ---- library state ----
int32_t alGetError();
// The library's own error (only the output device sets one).
void ALC_SetError(int32_t code);
// The audio tick time (microseconds) that alSourcePlay stamps on a source.
void AL_SetAudioTickTime(int64_t micros);
int64_t AL_GetAudioTickTime();
// The clock reading at the end of the last mix pass.
void AL_SetLastMixTime(int64_t micros);
int64_t AL_GetLastMixTime();
// The engine clock as the library reads it; a threadless device keeps its
// own clock of rendered frames and installs it here.
int64_t AL_Clock();
void AL_SetClock(int64_t (*clock)());

// ---- context ----
ALCcontext* alcCreateContext(ALCdevice_struct* device, const int32_t* attributes);
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(ALCcontext* context);
// Releases the context with its sources and buffers (not the samples).
void alcDestroyContext(ALCcontext* context);
void alSetPlayListenerMask(uint32_t mask);
void alDistanceModel(int32_t model);

// ---- sources ----
void alGenSources(int32_t n, uint32_t* names);
void alDeleteSources(int32_t n, const uint32_t* names);
void alSourcePlay(uint32_t name);
void alSourcePause(uint32_t name);
void alSourceStop(uint32_t name);
void alSourceSetListenerMask(uint32_t name, uint32_t mask);
void alSourcei(uint32_t name, int32_t param, int32_t value);
void alSource3f(uint32_t name, int32_t param, float x, float y, float z);
void alSourcef(uint32_t name, int32_t param, float value);
void alGetSourcei(uint32_t name, int32_t param, int32_t* out);
void alGetSourcef(uint32_t name, int32_t param, float* out);
void alSourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* buffers);
void alSourceUnqueueBuffers(uint32_t name, int32_t n, uint32_t* names);

// ---- listener ----
void alListenerf(int32_t param, float value);
void alListener3f(int32_t param, float x, float y, float z);
void alListenerfv(int32_t param, const float* values);

// ---- buffers ----
void alGenBuffers(int32_t n, uint32_t* names);
void alDeleteBuffers(int32_t n, const uint32_t* names);
bool alIsBuffer(uint32_t name);
void alBufferData(uint32_t name, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(uint32_t name, int32_t param, int32_t* out);
void alBufferSetName(uint32_t name, const char* text);

// ---- mixer (runs on the device's thread) ----
void aluInitPanning(ALCdevice_struct* device);
float ALu_LUTPosToAngle(int32_t pos);
int32_t ALu_CartToLUTPos(float re, float im);
void ALu_CalcSourceParams(ALCcontext* context, ALsource* source, ALCdevice_struct* device);
void ALu_CalcNonAttnSourceParams(ALCcontext* context, ALsource* source, ALCdevice_struct* device);
void aluMixData(ALCdevice_struct* device, void* output, int32_t frames);
void ALu_AdvanceSources(ALCdevice_struct* device, int32_t frames);

// Messages of the device and mixer threads wait here until the main thread
// writes them to the error console (the console is not thread-safe).
void AL_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AL_FlushMessages();

// ---- devices ----
struct ALCdevice_struct {
  virtual ~ALCdevice_struct() = default;
  virtual void Open(const char* name) { (void)name; }
  virtual void Close() {}
  virtual void Reset() {}
  virtual void Start() {}
  virtual void Stop() {}
  virtual void OpenCapture(const char* name, uint32_t frequency, int32_t format, int32_t samples) {
    (void)name, (void)frequency, (void)format, (void)samples;
  }
  virtual void CloseCapture() {}
  virtual void StartCapture() {}
  virtual void StopCapture() {}
  virtual void CaptureSamples(void* buffer, int32_t count) { (void)buffer, (void)count; }
  virtual int32_t AvailableSamples() { return 0; }

  // ALC_DEVICE_SPECIFIER: the output device names what plays its mix.
  std::string name = "KWOpenAL Device";
  int32_t error = 0;
  int32_t format = AL_FORMAT_STEREO16;
  uint32_t frequency = 48000;
  int32_t updateSize = 1600;
  int32_t updateCount = 1;
  uint32_t listenerMask = 1;
  int32_t speakerCount = 2;
  int32_t speakerMap[kSpeakerChannels] = {};
  float panning[512][kSpeakerChannels] = {};
  // False when nobody listens to the mix (no sound card): its blocks are
  // silence, while the sources advance as they would.
  bool heard = true;
  // Frames mixed and advanced since the device opened: the device's own
  // clock, which every playing source keeps pace with.
  std::atomic<int64_t> framesMixed{0};
};

// Which device alcOpenDevice makes: the sound card through SDL (falling back
// to the null device), or the threadless device that mixes only when asked.
enum class ALCDeviceChoice { kOutput, kThreadless };
void ALC_SetDeviceChoice(ALCDeviceChoice choice);
ALCDeviceChoice ALC_GetDeviceChoice();
// Whether anyone hears what the open device mixes: not on the null device
// (no sound card), nor on the threadless device once its caller said that
// nothing it renders is listened to. Streams that nobody hears are not
// decoded; their sources still advance and end as if they were.
bool ALC_OutputHeard();
void ALC_SetThreadlessHeard(bool heard);

ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* device);
int32_t alcGetError(ALCdevice_struct* device);
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out);
const char* alcGetString(ALCdevice_struct* device, int32_t param);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, uint32_t frequency, int32_t format, int32_t samples);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count);

// The capture devices listed (ALC_CAPTURE_DEVICE_SPECIFIER) and opened by
// name are the system's inputs (16-bit mono only); with the null capture
// device on (tests), "Null Capture Device" follows them, which captures what
// is fed to it while it records.
void ALC_UseNullCapture(bool on);
void ALC_FeedNullCapture(const int16_t* samples, int32_t count);

// Frames the device has mixed since it opened (0 for none).
int64_t ALC_FramesMixed(ALCdevice_struct* device);
// The device kinds, for tests and the usage report.
const char* ALC_DeviceKind(ALCdevice_struct* device);  // "output", "null" or "threadless"
// Renders frames on the threadless device: in blocks of its update size,
// each after the block hook (the stream player's pass), mixed and advanced
// under the context's lock. out takes interleaved 16-bit stereo frames.
// False when the device is not the threadless one.
bool ALC_RenderThreadless(ALCdevice_struct* device, int16_t* out, int32_t frames);
void ALC_SetBlockHook(void (*hook)());

// Looking at a source under the lock (tests, the debug overlay).
ALsource* AL_FindSource(ALCcontext* context, uint32_t name);
