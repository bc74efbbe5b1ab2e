// The sound library's state, its context with the listener, sources and
// buffers.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "audio/kwal.h"
#include "core/console.h"
#include "core/timer.h"

namespace {

// The context that every source, buffer and listener call works on. ContextLock reads it once per
// call.
std::atomic<ALCcontext*> g_current{nullptr};
// Holds one error code until alGetError reads it. The exchange clears it in the same step, so each
// code is reported once.
std::atomic<int32_t> g_lastError{0};
// alSourcePlay stamps this on each source it starts, as its playTime.
std::atomic<int64_t> g_audioTickTime{0};
std::atomic<int64_t> g_lastMixTime{0};
// While this is null, AL_Clock reads the engine timer instead.
std::atomic<int64_t (*)()> g_clock{nullptr};

std::mutex g_messageLock;
// Text from any thread waits here until AL_FlushMessages writes it on the main thread.
std::string g_messages;

// Holds the current context's lock for a call; empty without a context.
class ContextLock {
 public:
  // The current context is read once and kept, so the unlock always goes to the same context that
  // was locked, even if the current one changes in between. The mutex is recursive, so a locked
  // call may call another locked call.
  ContextLock() : context_(g_current.load()) {
    if (context_) context_->lock.lock();
  }
  ~ContextLock() {
    if (context_) context_->lock.unlock();
  }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;
  ALCcontext* get() const { return context_; }

 private:
  ALCcontext* context_;
};

// A linear search of the buffer list. Name 0 never matches, which lets AL_BUFFER with 0 detach a
// source's buffer.
ALbuffer* FindBuffer(ALCcontext* c, uint32_t name) {
  if (!c || name == 0) return nullptr;
  for (ALbuffer* b = c->bufferHead; b; b = b->next) {
    if (b->name == name) return b;
  }
  return nullptr;
}

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }

// Seconds into the current buffer, 0 unless playing or paused.
float SecondsOffset(const ALsource* s) {
  // playPosition 24000 in a 48000 Hz buffer gives 0.5 seconds. A zero or negative frequency gives
  // 0 instead of dividing by it.
  if ((s->state != AL_PLAYING && s->state != AL_PAUSED) || !s->currentBuffer || s->currentBuffer->frequency <= 0)
    return 0;
  return float(double(s->playPosition) / double(s->currentBuffer->frequency));
}

float SampleOffset(const ALsource* s) {
  return s->state == AL_PLAYING || s->state == AL_PAUSED ? float(s->playPosition) : 0.0f;
}

// A non-negative float offset as whole frames (huge values stop at the top).
uint32_t Frames(double v) {
  // The negated test also catches NaN and turns it into 0. Within range the value is cut down to a
  // whole number, so 2.7 gives 2.
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
}

int32_t Truncated(float v) {
  // Values at or below the int32 minimum give INT32_MIN, NaN gives 0, and values at or above
  // 2147483647 give INT32_MAX, so the cast only ever sees floats in range.
  if (!(v > -2147483648.0f)) return std::isnan(v) ? 0 : INT32_MIN;
  return v >= 2147483647.0f ? INT32_MAX : int32_t(v);
}

}  // namespace

// ---- library state ----

int32_t alGetError() { return g_lastError.exchange(0); }
// Overwrites any code that has not been read yet.
void ALC_SetError(int32_t code) { g_lastError.store(code); }
void AL_SetAudioTickTime(int64_t micros) { g_audioTickTime.store(micros); }
int64_t AL_GetAudioTickTime() { return g_audioTickTime.load(); }
void AL_SetLastMixTime(int64_t micros) { g_lastMixTime.store(micros); }
int64_t AL_GetLastMixTime() { return g_lastMixTime.load(); }
int64_t AL_Clock() {
  int64_t (*clock)() = g_clock.load();
  // A threadless device installs its frame clock here. Otherwise the engine timer is read.
  return clock ? clock() : Timer_GetMicroseconds();
}
void AL_SetClock(int64_t (*clock)()) { g_clock.store(clock); }

void AL_Message(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // The 512-byte buffer cuts each message at 511 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(g_messageLock);
  // Once 8192 characters are waiting, further messages are dropped until the next flush. The check
  // comes before appending, so the total can pass 8192 by one message.
  if (g_messages.size() < 8192) g_messages += text;
}

void AL_FlushMessages() {
  std::string text;
  {
    std::lock_guard<std::mutex> hold(g_messageLock);
    // The text is swapped out under the lock and written after the lock is released, so producer
    // threads never wait on the console.
    text.swap(g_messages);
  }
  if (!text.empty()) err_csol->Output("%s", text.c_str());
}

// ---- context ----

ALCcontext* alcCreateContext(ALCdevice_struct* device, const int32_t*) {
  // The attributes are ignored. The new context has no sources or buffers and is not made current
  // here.
  ALCcontext* c = new ALCcontext;
  c->device = device;
  return c;
}

bool alcMakeContextCurrent(ALCcontext* context) {
  // Always reports success. With a null context, later calls find no context and return at once.
  g_current.store(context);
  return true;
}

ALCcontext* alcGetCurrentContext() { return g_current.load(); }
ALCdevice_struct* alcGetContextsDevice(ALCcontext* context) { return context ? context->device : nullptr; }

void alcDestroyContext(ALCcontext* context) {
  if (!context) return;
  // Cleared first so that later calls cannot reach the freed context. Records on the free list are
  // freed too, but buffer samples belong to the caller and are left alone.
  if (g_current.load() == context) g_current.store(nullptr);
  for (ALsource* s = context->sourceHead; s;) {
    ALsource* next = s->next;
    delete s;
    s = next;
  }
  for (ALsource* s = context->freeSources; s;) {
    ALsource* next = s->next;
    delete s;
    s = next;
  }
  for (ALbuffer* b = context->bufferHead; b;) {
    ALbuffer* next = b->next;
    delete b;
    b = next;
  }
  delete context;
}

void alSetPlayListenerMask(uint32_t mask) {
  // Stored atomically without taking the lock. alSourcePlay copies it into each source it starts.
  if (ALCcontext* c = g_current.load()) c->playListenerMask.store(mask);
}

void alDistanceModel(int32_t model) {
  ContextLock lock;
  if (!lock.get()) return;
  // Accepts 0 or one of the six distance-model values. Any other value leaves the model unchanged.
  if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED))
    lock.get()->distanceModel = model;
}

// Takes no lock itself, so callers hold the context's lock. Only the active list is searched, so
// names of deleted sources are not found and calls on them do nothing.
ALsource* AL_FindSource(ALCcontext* c, uint32_t name) {
  if (!c) return nullptr;
  for (ALsource* s = c->sourceHead; s; s = s->next) {
    if (s->name == name) return s;
  }
  return nullptr;
}

// ---- sources ----

void alGenSources(int32_t n, uint32_t* names) {
  ContextLock lock;
  ALCcontext* c = lock.get();
  if (!c || n < 1 || !names) return;
  for (int32_t i = 0; i < n; ++i) {
    // Deleted records are reused first, most recently deleted first. Only a new record takes the
    // next fresh name, so no two active sources share a name.
    ALsource* s = c->freeSources;
    if (s) {
      // A reused record keeps its name and everything it held.
      c->freeSources = s->next;
    } else {
      s = new ALsource;
      s->name = c->nextSourceName++;
    }
    // The record is appended at the tail of the active list.
    s->next = nullptr;
    s->previous = c->sourceTail;
    if (c->sourceTail) c->sourceTail->next = s;
    else c->sourceHead = s;
    c->sourceTail = s;
    names[i] = s->name;
  }
}

void alDeleteSources(int32_t n, const uint32_t* names) {
  ContextLock lock;
  ALCcontext* c = lock.get();
  if (!c || n < 1 || !names) return;
  for (ALsource* s = c->sourceHead; s;) {
    ALsource* next = s->next;
    bool named = false;
    // Each active record is checked against the whole name list, so a name listed twice is handled
    // once and unknown names are ignored.
    for (int32_t i = 0; i < n && !named; ++i) named = names[i] == s->name;
    if (named) {
      if (s->previous) s->previous->next = s->next;
      else c->sourceHead = s->next;
      if (s->next) s->next->previous = s->previous;
      else c->sourceTail = s->previous;
      s->previous = nullptr;
      // The record is pushed onto the head of the free list, so alGenSources next reuses the most
      // recently deleted one.
      s->next = c->freeSources;
      c->freeSources = s;
    }
    s = next;
  }
}

void alSourcePlay(uint32_t name) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  if (!s) return;
  const int32_t was = s->state;
  s->state = AL_PLAYING;
  // A started source is heard by the listeners in the current play mask and is stamped with the
  // current audio tick time.
  s->listenerMask = lock.get()->playListenerMask.load();
  s->playTime = g_audioTickTime.load();
  // Resuming from pause keeps the position. From initial, playing or stopped, the source restarts
  // at frame 0 of its current buffer.
  if (was != AL_PAUSED) {
    s->playPosition = 0;
    s->positionFraction = 0;
  }
  s->lateStartFrames = 0;
}

void alSourcePause(uint32_t name) {
  ContextLock lock;
  if (ALsource* s = AL_FindSource(lock.get(), name)) s->state = AL_PAUSED;
}

void alSourceStop(uint32_t name) {
  ContextLock lock;
  if (ALsource* s = AL_FindSource(lock.get(), name)) {
    s->state = AL_STOPPED;
    // Stopping marks every queued buffer as processed, so all of them can then be unqueued.
    s->buffersProcessed = s->buffersQueued;
  }
}

void alSourceSetListenerMask(uint32_t name, uint32_t mask) {
  ContextLock lock;
  if (ALsource* s = AL_FindSource(lock.get(), name)) s->listenerMask = mask;
}

void alSourcei(uint32_t name, int32_t param, int32_t value) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  if (!s) return;
  switch (param) {
    case AL_SOURCE_RELATIVE:
      if (value == 0 || value == 1) s->headRelative = uint8_t(value);
      break;
    case AL_LOOPING:
      if (value == 0 || value == 1) s->looping = uint8_t(value);
      break;
    case AL_BUFFER: {
      // A buffer can be attached only while the source is stopped or initial. A playing or paused
      // source ignores the call.
      if (s->state != AL_STOPPED && s->state != AL_INITIAL) break;
      ALbuffer* b = FindBuffer(lock.get(), uint32_t(value));
      s->currentBuffer = b;
      // An unknown name or 0 detaches the buffer, clears the processed count and goes to frame 0.
      // A found buffer starts at its loop start.
      if (!b) {
        s->buffersProcessed = 0;
        s->playPosition = 0;
      } else {
        s->playPosition = uint32_t(b->loopStart);
      }
      break;
    }
    default:
      break;
  }
}

void alSource3f(uint32_t name, int32_t param, float x, float y, float z) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  if (!s) return;
  // Any other parameter is ignored.
  float* target = param == AL_POSITION    ? s->position
                  : param == AL_DIRECTION ? s->direction
                  : param == AL_VELOCITY  ? s->velocity
                                          : nullptr;
  if (!target) return;
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alSourcef(uint32_t name, int32_t param, float v) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  if (!s) return;
  switch (param) {
    case AL_CONE_INNER_ANGLE:
      if (InRange(v, 0, 360)) s->coneInnerAngle = v;
      break;
    case AL_CONE_OUTER_ANGLE:
      if (InRange(v, 0, 360)) s->coneOuterAngle = v;
      break;
    case AL_PITCH:
      // Negative pitch is rejected, and values from 0 up to 0.001 become 0.001, so the stored
      // pitch is never 0.
      if (v >= 0) s->pitch = v < 0.001f ? 0.001f : v;
      break;
    case AL_GAIN:
      if (v >= 0) s->gain = v;
      break;
    case AL_MIN_GAIN:
      if (InRange(v, 0, 1)) s->minGain = v;
      break;
    case AL_MAX_GAIN:
      if (InRange(v, 0, 1)) s->maxGain = v;
      break;
    case AL_REFERENCE_DISTANCE:
      if (v >= 0) s->referenceDistance = v;
      break;
    case AL_ROLLOFF_FACTOR:
      if (v >= 0) s->rolloffFactor = v;
      break;
    case AL_CONE_OUTER_GAIN:
      if (InRange(v, 0, 1)) s->coneOuterGain = v;
      break;
    case AL_MAX_DISTANCE:
      if (v >= 0) s->maxDistance = v;
      break;
    case AL_SEC_OFFSET:
      // Seconds become frames at the buffer's rate: 1.5 s at 44100 Hz gives 66150. Without a
      // current buffer the call is ignored.
      if (v >= 0 && s->currentBuffer) s->playPosition = Frames(double(v) * s->currentBuffer->frequency);
      break;
    case AL_SAMPLE_OFFSET:
      if (v >= 0) s->playPosition = Frames(v);
      break;
    case AL_BYTE_OFFSET:
      break;
    case AL_DOPPLER_FACTOR:
      if (InRange(v, 0, 1)) s->dopplerFactor = v;
      break;
    default:
      break;
  }
}

void alGetSourcei(uint32_t name, int32_t param, int32_t* out) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  if (!s || !out) return;
  switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->headRelative; break;
    case AL_LOOPING: *out = s->looping; break;
    case AL_CONE_INNER_ANGLE: *out = Truncated(s->coneInnerAngle); break;
    case AL_CONE_OUTER_ANGLE: *out = Truncated(s->coneOuterAngle); break;
    case AL_REFERENCE_DISTANCE: *out = Truncated(s->referenceDistance); break;
    case AL_ROLLOFF_FACTOR: *out = Truncated(s->rolloffFactor); break;
    case AL_MAX_DISTANCE: *out = Truncated(s->maxDistance); break;
    case AL_DOPPLER_FACTOR: *out = Truncated(s->dopplerFactor); break;
    case AL_BUFFER: *out = s->currentBuffer ? 1 : 0; break;
    case AL_SOURCE_STATE: *out = s->state; break;
    case AL_BUFFERS_QUEUED: *out = s->buffersQueued; break;
    case AL_BUFFERS_PROCESSED: *out = s->buffersProcessed; break;
    case AL_SEC_OFFSET: *out = Truncated(SecondsOffset(s)); break;
    // Clamped so that offsets past INT32_MAX frames do not overflow the conversion.
    case AL_SAMPLE_OFFSET: *out = int32_t(SampleOffset(s) >= 2147483647.0f ? INT32_MAX : int32_t(SampleOffset(s))); break;
    case AL_BYTE_OFFSET: *out = 0; break;
    case AL_SOURCE_TYPE: *out = s->sourceType; break;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; break;
    default: break;
  }
}

void alGetSourcef(uint32_t name, int32_t param, float* out) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  if (!s || !out) return;
  switch (param) {
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; break;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; break;
    case AL_PITCH: *out = s->pitch; break;
    case AL_GAIN: *out = s->gain; break;
    case AL_MIN_GAIN: *out = s->minGain; break;
    case AL_MAX_GAIN: *out = s->maxGain; break;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; break;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
    case AL_MAX_DISTANCE: *out = s->maxDistance; break;
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; break;
    case AL_SEC_OFFSET: *out = SecondsOffset(s); break;
    case AL_SAMPLE_OFFSET: *out = SampleOffset(s); break;
    case AL_BYTE_OFFSET: *out = 0; break;
    default: break;
  }
}

void alSourceQueueBuffers(uint32_t name, int32_t n, const uint32_t* buffers) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  if (!s || !buffers) return;
  for (int32_t i = 0; i < n; ++i) {
    ALbuffer* b = FindBuffer(lock.get(), buffers[i]);
    if (!b) continue;
    // A buffer carries its own queue links: it can be in one queue, once.
    bool queued = b->queuePrevious || b->queueNext;
    for (ALsource* other = lock.get()->sourceHead; other && !queued; other = other->next) queued = other->queueHead == b;
    if (queued) continue;
    b->queuePrevious = s->queueTail;
    b->queueNext = nullptr;
    if (s->queueTail) s->queueTail->queueNext = b;
    else s->queueHead = b;
    s->queueTail = b;
    ++s->buffersQueued;
  }
  // A source with no current buffer takes the head of its queue.
  if (!s->currentBuffer) s->currentBuffer = s->queueHead;
}

void alSourceUnqueueBuffers(uint32_t name, int32_t n, uint32_t* names) {
  ContextLock lock;
  ALsource* s = AL_FindSource(lock.get(), name);
  // Only processed buffers can be unqueued, and a request for more than the processed count
  // removes none of them.
  if (!s || !names || n < 0 || n > s->buffersProcessed) return;
  for (int32_t i = 0; i < n; ++i) {
    // Buffers leave from the head, oldest first, and their names are written in that order.
    ALbuffer* b = s->queueHead;
    if (!b) break;
    s->queueHead = b->queueNext;
    if (s->queueHead) s->queueHead->queuePrevious = nullptr;
    else s->queueTail = nullptr;
    names[i] = b->name;
    b->queueNext = b->queuePrevious = nullptr;
    // Unqueueing the buffer in play detaches it from the source.
    if (s->currentBuffer == b) s->currentBuffer = nullptr;
    --s->buffersQueued;
    --s->buffersProcessed;
  }
}

// ---- listener ----

void alListenerf(int32_t param, float value) {
  ContextLock lock;
  // Only AL_GAIN is accepted, and only when the value is not negative.
  if (lock.get() && param == AL_GAIN && value >= 0) lock.get()->listenerGain = value;
}

void alListener3f(int32_t param, float x, float y, float z) {
  ContextLock lock;
  ALCcontext* c = lock.get();
  if (!c) return;
  float* target = param == AL_POSITION ? c->listenerPosition : param == AL_VELOCITY ? c->listenerVelocity : nullptr;
  if (!target) return;
  target[0] = x;
  target[1] = y;
  target[2] = z;
}

void alListenerfv(int32_t param, const float* v) {
  ContextLock lock;
  ALCcontext* c = lock.get();
  if (!c || !v) return;
  switch (param) {
    case AL_POSITION:
    // These calls take the lock again, which the recursive mutex allows.
    case AL_VELOCITY: alListener3f(param, v[0], v[1], v[2]); break;
    case AL_GAIN: alListenerf(param, v[0]); break;
    case AL_ORIENTATION:
      // Six floats: the "at" vector first, then the "up" vector.
      for (int i = 0; i < 3; ++i) {
        c->listenerAt[i] = v[i];
        c->listenerUp[i] = v[3 + i];
      }
      break;
    default: break;
  }
}

// ---- buffers and formats ----

int32_t ChannelsFromFormat(int32_t format) {
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT: return 1;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 2;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: case AL_FORMAT_QUAD8_LOKI:
    case AL_FORMAT_QUAD16_LOKI: return 4;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32: return 6;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32: return 7;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32: return 8;
    // Formats not listed here give 0 channels.
    default: return 0;
  }
}

int32_t BytesFromFormat(int32_t format) {
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8: case AL_FORMAT_61CHN8:
    case AL_FORMAT_71CHN8: case AL_FORMAT_QUAD8_LOKI: return 1;
    case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16: case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16: case AL_FORMAT_QUAD16_LOKI: return 2;
    case AL_FORMAT_QUAD32: case AL_FORMAT_51CHN32: case AL_FORMAT_61CHN32: case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32: return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT: case AL_FORMAT_STEREO_DOUBLE_EXT: return 8;
    default: return 0;
  }
}

void alGenBuffers(int32_t n, uint32_t* names) {
  ContextLock lock;
  ALCcontext* c = lock.get();
  if (!c || !names) return;
  for (int32_t i = 0; i < n; ++i) {
    ALbuffer* b = new ALbuffer;
    // Buffer names count up from 1 and are never reused, unlike source names.
    b->name = c->nextBufferName++;
    b->previous = c->bufferTail;
    if (c->bufferTail) c->bufferTail->next = b;
    else c->bufferHead = b;
    c->bufferTail = b;
    names[i] = b->name;
  }
}

void alDeleteBuffers(int32_t n, const uint32_t* names) {
  ContextLock lock;
  ALCcontext* c = lock.get();
  if (!c || !names) return;
  for (ALbuffer* b = c->bufferHead; b;) {
    ALbuffer* next = b->next;
    bool named = false;
    // Name 0 is skipped. Deleting frees only the record, not the caller's samples.
    for (int32_t i = 0; i < n && !named; ++i) named = names[i] != 0 && names[i] == b->name;
    if (named) {
      if (b->previous) b->previous->next = b->next;
      else c->bufferHead = b->next;
      if (b->next) b->next->previous = b->previous;
      else c->bufferTail = b->previous;
      delete b;
    }
    b = next;
  }
}

bool alIsBuffer(uint32_t name) {
  ContextLock lock;
  return FindBuffer(lock.get(), name) != nullptr;
}

void alBufferData(uint32_t name, int32_t format, const void* data, int32_t size, int32_t frequency) {
  ContextLock lock;
  ALbuffer* b = FindBuffer(lock.get(), name);
  if (!b || size < 1) return;
  switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT: break;
    default: return;  // the multichannel formats are for output only
  }
  const int32_t frame = BytesFromFormat(format) * ChannelsFromFormat(format);
  // The size must hold whole frames. STEREO16 frames are 4 bytes, so 1000 bytes pass and 1002 are
  // refused.
  if (size % frame != 0) return;
  // Only the pointer is kept, so the caller's samples must outlive every use of the buffer.
  b->data = data;
  b->size = size;
  b->format = format;
  b->frequency = frequency;
  b->loopStart = 0;
  // The loop spans the whole buffer: 1000 bytes of STEREO16 give a loopEnd of 250 frames.
  b->loopEnd = size / frame;
}

void alGetBufferi(uint32_t name, int32_t param, int32_t* out) {
  ContextLock lock;
  ALbuffer* b = FindBuffer(lock.get(), name);
  if (!b || !out) return;
  switch (param) {
    case AL_FREQUENCY: *out = b->frequency; break;
    // MONO16 gives 16 bits, and an unknown format gives 0.
    case AL_BITS: *out = 8 * BytesFromFormat(b->format); break;
    case AL_CHANNELS: *out = ChannelsFromFormat(b->format); break;
    case AL_SIZE: *out = b->size; break;
    default: break;
  }
}

void alBufferSetName(uint32_t name, const char* text) {
  ContextLock lock;
  // A null text stores an empty name.
  if (ALbuffer* b = FindBuffer(lock.get(), name)) b->displayName = text ? text : "";
}
