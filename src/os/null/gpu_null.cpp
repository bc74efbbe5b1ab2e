// Null graphics devices: every call succeeds and nothing is drawn. Textures
// and vertex buffers are plain memory so that whatever the engine writes can
// be read back. The recording form logs each call as one line of text.
#include "os/gpu_device.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace os {

namespace {

// A texture held as plain memory: width × height 0xAARRGGBB words, rows from the top. The locked
// flag refuses a second LockRect until UnlockRect.
struct NullTexture : GpuTexture {
  int width = 0, height = 0;
  uint32_t usage = 0;
  // Made zeroed on first use: nothing is drawn here, so a surface that is
  // only drawn into and shown never needs them.
  std::vector<uint32_t> pixels;
  bool locked = false;

  // Allocates lazily. For example, a 64×32 texture gets 2048 zeroed words on the first call. Later
  // calls return the same storage, because the vector is never resized again.
  uint32_t* Pixels() {
    if (pixels.empty()) pixels.assign(size_t(width) * size_t(height), 0);
    return pixels.data();
  }
};

// A vertex buffer's bytes, zero-filled to full size at creation. The locked flag refuses a second
// Lock until Unlock.
struct NullVertexBuffer : GpuVertexBuffer {
  std::vector<uint8_t> bytes;
  bool locked = false;
};

struct NullVertexDecl : GpuVertexDecl {
  std::vector<GpuVertexElement> elements;
};

// The serial names the program in log lines, counting from 1 per device. The uniform list is what
// GetProgramUniforms hands out, and its order gives the indices the uniform setters take.
struct NullProgram : GpuProgram {
  int serial = 0;
  std::vector<GpuUniformDesc> uniforms;
};

// With nothing to compile, a program's uniforms come from its texts'
// declarations ("uniform [precision] type name[, name[n]]...;"), vertex
// text first; registers are numbered in that order, samplers by stage.
bool UniformTypeOf(const std::string& t, GpuUniformType* type, uint32_t* columns, uint32_t* rows) {
  // Maps a type word to its register shape: columns fill each register and rows count the
  // registers per element, so mat3 takes 3 registers of 3 components. Any word not listed, such as
  // a struct name, makes the declaration be skipped.
  static const struct { const char* name; GpuUniformType type; uint32_t columns, rows; } kTypes[] = {
      {"float", kGpuUniformFloat, 1, 1}, {"vec2", kGpuUniformFloat, 2, 1}, {"vec3", kGpuUniformFloat, 3, 1},
      {"vec4", kGpuUniformFloat, 4, 1},  {"int", kGpuUniformInt, 1, 1},    {"ivec2", kGpuUniformInt, 2, 1},
      {"ivec3", kGpuUniformInt, 3, 1},   {"ivec4", kGpuUniformInt, 4, 1},  {"bool", kGpuUniformBool, 1, 1},
      {"bvec2", kGpuUniformBool, 2, 1},  {"bvec3", kGpuUniformBool, 3, 1}, {"bvec4", kGpuUniformBool, 4, 1},
      {"mat2", kGpuUniformFloat, 2, 2},  {"mat3", kGpuUniformFloat, 3, 3}, {"mat4", kGpuUniformFloat, 4, 4},
      {"sampler2D", kGpuUniformSampler, 1, 1}, {"samplerCube", kGpuUniformSampler, 1, 1},
  };
  for (const auto& k : kTypes) {
    if (t != k.name) continue;
    *type = k.type;
    *columns = k.columns;
    *rows = k.rows;
    return true;
  }
  return false;
}

// Splits a text into words (letters, digits, underscore) and single punctuation characters,
// dropping white space and both comment forms. For example, "uniform vec4 c[2];" gives uniform,
// vec4, c, [, 2, ], ;. A null text gives no tokens.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> out;
  const std::string s = text ? text : "";
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (s.compare(i, 2, "//") == 0) {
      // A line comment runs to its newline, which the next pass drops as white space. A comment
      // left open at the end of the text ends the scan.
      i = s.find('\n', i);
      if (i == std::string::npos) break;
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      out.push_back(s.substr(i, j - i));
      i = j;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) out.emplace_back(1, c);
      ++i;
    }
  }
  return out;
}

// Appends each declared uniform whose name is not yet listed. Non-samplers take the next registers
// and samplers the next texture stages. Both counters carry over from the vertex text to the
// fragment text, so a uniform declared in both keeps its vertex-text slot.
void CollectUniforms(const char* text, std::vector<GpuUniformDesc>* out, uint32_t* nextRegister,
                     uint32_t* nextStage) {
  const std::vector<std::string> t = Tokens(text);
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != "uniform") continue;
    size_t k = i + 1;
    while (k < t.size() && (t[k] == "lowp" || t[k] == "mediump" || t[k] == "highp")) ++k;
    GpuUniformDesc base;
    if (k >= t.size() || !UniformTypeOf(t[k], &base.type, &base.columns, &base.rows)) continue;
    for (++k; k < t.size() && t[k] != ";";) {
      GpuUniformDesc d = base;
      d.name = t[k++];
      // An array bound needs "[", the number and one more token after the name; k += 3 steps over
      // "[", n and "]". A bound that is not a plain number parses as 0 and counts as one element.
      if (k + 2 < t.size() && t[k] == "[") {
        d.elements = uint32_t(std::strtoul(t[k + 1].c_str(), nullptr, 10));
        if (d.elements == 0) d.elements = 1;
        k += 3;
      }
      // For example, "mat4 m[3]" gives 4 × 3 = 12 registers. With nextRegister at 2, it takes
      // registers 2 to 13 and leaves nextRegister at 14.
      d.registerCount = d.rows * d.elements;
      bool known = false;
      // A name already listed, from either text, is skipped without using a register or stage.
      for (const GpuUniformDesc& u : *out) known = known || u.name == d.name;
      if (!known) {
        // Samplers number texture stages, not registers. "uniform sampler2D a, b;" gives stages 0
        // and 1 whatever registers the other uniforms took.
        if (d.type == kGpuUniformSampler) {
          d.registerIndex = *nextStage;
          *nextStage += d.elements;
        } else {
          d.registerIndex = *nextRegister;
          *nextRegister += d.registerCount;
        }
        out->push_back(d);
      }
      if (k < t.size() && t[k] == ",") ++k;
    }
  }
}

// A text with a line beginning "#error" fails as a compiler would.
bool ErrorLine(const char* text, std::string* message) {
  // Scans line by line. Spaces and tabs may come before "#error", and the message is the rest of
  // that line from the '#' on. A null text has no lines and passes.
  const std::string s = text ? text : "";
  for (size_t at = 0; at < s.size();) {
    // The last line may have no newline; clamping npos to the size still checks it.
    const size_t end = std::min(s.find('\n', at), s.size());
    const size_t first = s.find_first_not_of(" \t", at);
    if (first < end && s.compare(first, 6, "#error") == 0) {
      *message = s.substr(first, end - first);
      return true;
    }
    at = end + 1;
  }
  return false;
}



// Indexed by GpuRenderState, so the order has to follow that enum's. These names appear in
// recorded lines and through GpuRenderStateName.
const char* const kRenderStateNames[kGpuRsCount] = {
  "ZEnable", "FillMode", "ShadeMode", "ZWriteEnable", "AlphaTestEnable", "SrcBlend",
  "DestBlend", "CullMode", "ZFunc", "AlphaRef", "AlphaFunc", "AlphaBlendEnable",
  "FogEnable", "FogColor", "FogTableMode", "FogStart", "FogEnd", "FogDensity",
  "RangeFogEnable", "Lighting", "FogVertexMode", "ColorWriteEnable", "StencilEnable",
  "StencilFail", "StencilZFail", "StencilPass", "StencilFunc", "StencilRef",
  "StencilMask", "StencilWriteMask", "NormalizeNormals", "Ambient",
  "SeparateAlphaBlendEnable", "SrcBlendAlpha", "DestBlendAlpha",
};

const char* const kSamplerNames[kGpuSampCount] = {"MagFilter", "MinFilter", "AddressU", "AddressV"};

// The primitive values start at 1, so slot 0 is filler. Any value past TriangleFan also reads "?".
const char* PrimitiveName(GpuPrimitive kind) {
  static const char* const names[] = {"?", "PointList", "LineList", "LineStrip",
                                      "TriangleList", "TriangleStrip", "TriangleFan"};
  return kind <= kGpuTriangleFan ? names[kind] : "?";
}

// Keeps only the state it can hand back: the viewport, the render target, the bound textures and
// stream, the current program and the lost flag. It writes one log line per call when made with a
// log; without a log it writes nothing and reports DrawsNothing.
class NullGpuDevice final : public IGpuDevice {
 public:
  std::string Describe() const override {
    return "no display, nothing drawn, " + std::to_string(params_.backBufferWidth) + "x" +
           std::to_string(params_.backBufferHeight);
  }

  GpuAdapterInfo AdapterInfo() const override {
    GpuAdapterInfo info;
    info.name = "Null graphics device (nothing drawn)";
    info.vendor = "none";
    return info;
  }
  bool DrawsNothing() const override { return log_ == nullptr; }

  NullGpuDevice(GpuCallLog* log, const GpuPresentParams& params) : log_(log), params_(params) {
    viewport_.width = params.backBufferWidth;
    viewport_.height = params.backBufferHeight;
  }
  ~NullGpuDevice() override { Log("Release"); }

  // A missing text, or a text with an #error line, fails at the first such stage, vertex before
  // fragment, giving the message or "no source". Otherwise the uniform list is built with vertex
  // declarations first, and programs_ owns the program until ReleaseProgram or the device's
  // destruction.
  GpuProgram* CreateProgram(const char* vertexSource, const char* fragmentSource, const char* const*, int,
                            std::string* messages, GpuProgramStage* failedStage) override {
    std::string why;
    const char* const sources[2] = {vertexSource, fragmentSource};
    for (int stage = 0; stage < 2; ++stage) {
      if (!sources[stage] || ErrorLine(sources[stage], &why)) {
        if (messages) *messages = sources[stage] ? why : "no source";
        if (failedStage) *failedStage = GpuProgramStage(stage);
        Log("CreateProgram failed %d", stage);
        return nullptr;
      }
    }
    auto p = std::make_unique<NullProgram>();
    p->serial = ++programSerial_;
    uint32_t nextRegister = 0, nextStage = 0;
    CollectUniforms(vertexSource, &p->uniforms, &nextRegister, &nextStage);
    CollectUniforms(fragmentSource, &p->uniforms, &nextRegister, &nextStage);
    Log("CreateProgram %d %zu", p->serial, p->uniforms.size());
    programs_.push_back(std::move(p));
    return programs_.back().get();
  }
  // Releasing the current program also clears it, which returns to fixed-function drawing. A
  // handle not found here is ignored.
  void ReleaseProgram(GpuProgram* handle) override {
    for (size_t i = 0; i < programs_.size(); ++i) {
      if (programs_[i].get() != handle) continue;
      Log("ReleaseProgram %d", programs_[i]->serial);
      if (program_ == handle) program_ = nullptr;
      programs_.erase(programs_.begin() + long(i));
      return;
    }
  }
  // A null handle gives an empty list.
  void GetProgramUniforms(GpuProgram* handle, std::vector<GpuUniformDesc>* out) override {
    out->clear();
    if (handle) *out = static_cast<NullProgram*>(handle)->uniforms;
  }
  void SetProgram(GpuProgram* handle) override {
    program_ = static_cast<NullProgram*>(handle);
    if (program_) Log("SetProgram %d", program_->serial);
    else Log("SetProgram none");
  }
  // The values are only checked and logged, never stored. The line shows the count of registers
  // and the first four values given.
  void SetProgramUniformF(uint32_t uniform, const float* data, uint32_t registers) override {
    if (!program_ || uniform >= program_->uniforms.size() || !data || registers == 0) return;
    Log("SetProgramUniformF %u %u %g %g %g %g", uniform, registers, double(data[0]), double(data[1]),
        double(data[2]), double(data[3]));
  }
  void SetProgramUniformI(uint32_t uniform, const int32_t* data, uint32_t registers) override {
    if (!program_ || uniform >= program_->uniforms.size() || !data || registers == 0) return;
    Log("SetProgramUniformI %u %u %d %d %d %d", uniform, registers, data[0], data[1], data[2], data[3]);
  }


  // After SimulateDeviceLoss this answers NotReset at once, never DeviceLost, so a caller can
  // Reset straight away.
  GpuResult TestCooperativeLevel() override {
    return lost_ ? kGpuErrDeviceNotReset : kGpuOk;
  }
  // Always succeeds: it clears the lost flag and sets the viewport to the new back buffer's size
  // with depth 0..1. The bound textures, render target, stream and program are left as they were.
  GpuResult Reset(const GpuPresentParams& params) override {
    Log("Reset %dx%d", params.backBufferWidth, params.backBufferHeight);
    params_ = params;
    lost_ = false;
    viewport_ = GpuViewport();
    viewport_.width = params.backBufferWidth;
    viewport_.height = params.backBufferHeight;
    return kGpuOk;
  }
  void SimulateDeviceLoss() override { lost_ = true; }

  GpuResult BeginScene() override { Log("BeginScene"); return kGpuOk; }
  GpuResult EndScene() override { Log("EndScene"); return kGpuOk; }
  // Present is the only call that reports the loss, as DeviceLost; the scene calls succeed while
  // the device is lost.
  GpuResult Present() override {
    Log("Present");
    return lost_ ? kGpuErrDeviceLost : kGpuOk;
  }
  // Always reports being between frames.
  bool GetRasterStatus(bool* inVBlank) override { *inVBlank = true; return true; }
  void GetDeviceCaps(GpuCaps* caps) override { NullCaps(caps); }

  // An out-of-range state is dropped without a line. Values print in decimal, so a float state
  // such as FogStart shows its bits as an integer.
  void SetRenderState(GpuRenderState state, uint32_t value) override {
    if (state < kGpuRsCount) Log("SetRenderState %s %u", kRenderStateNames[state], value);
  }
  void SetSamplerState(uint32_t stage, GpuSamplerState state, uint32_t value) override {
    if (state < kGpuSampCount) Log("SetSamplerState %u %s %u", stage, kSamplerNames[state], value);
  }
  void SetTextureStageState(uint32_t stage, GpuStageState state, GpuStageOp op) override {
    Log("SetTextureStageState %u %s %u", stage, state == kGpuStageColorOp ? "ColorOp" : "AlphaOp", op);
  }

  // Accepts 1 to 16384 pixels per side, the same limit NullCaps reports. The pool is ignored and
  // usage is only stored. The device does not track the texture; it lives until ReleaseTexture.
  GpuTexture* CreateTexture(int width, int height, uint32_t usage, GpuPool) override {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    Log("CreateTexture %dx%d", width, height);
    NullTexture* t = new NullTexture;
    t->width = width;
    t->height = height;
    t->usage = usage;
    return t;
  }
  void ReleaseTexture(GpuTexture* textureHandle) override {
    NullTexture* texture = static_cast<NullTexture*>(textureHandle);
    if (!texture) return;
    Log("ReleaseTexture");
    // Every stage that still points at the texture is cleared before it is freed.
    for (NullTexture*& bound : stages_) if (bound == texture) bound = nullptr;
    delete texture;
  }
  // The pitch is width × 4 bytes because rows are packed 32-bit words. The flags are ignored, so a
  // discard lock still sees the earlier contents.
  void* LockRect(GpuTexture* textureHandle, int* pitch, uint32_t) override {
    NullTexture* texture = static_cast<NullTexture*>(textureHandle);
    if (!texture || texture->locked) return nullptr;
    texture->locked = true;
    *pitch = texture->width * 4;
    return texture->Pixels();
  }
  GpuResult UnlockRect(GpuTexture* textureHandle) override {
    NullTexture* texture = static_cast<NullTexture*>(textureHandle);
    if (!texture || !texture->locked) return kGpuErrInvalidCall;
    texture->locked = false;
    return kGpuOk;
  }
  void SetTexture(uint32_t stage, GpuTexture* textureHandle) override {
    NullTexture* texture = static_cast<NullTexture*>(textureHandle);
    Log("SetTexture %u %s", stage, texture ? "texture" : "none");
    if (stage < kGpuMaxStages) stages_[stage] = texture;
  }

  // Only slot 0 exists; other slots are logged and refused. The viewport becomes the whole new
  // target; for example, a 256×128 texture gives 0, 0, 256, 128 with depth 0..1.
  GpuResult SetRenderTarget(uint32_t slot, GpuTexture* targetHandle) override {
    NullTexture* target = static_cast<NullTexture*>(targetHandle);
    Log("SetRenderTarget %u %s", slot, target ? "texture" : "backbuffer");
    if (slot != 0) return kGpuErrInvalidCall;
    target_ = target;
    viewport_ = GpuViewport();
    viewport_.width = target ? target->width : params_.backBufferWidth;
    viewport_.height = target ? target->height : params_.backBufferHeight;
    return kGpuOk;
  }
  // A null answer with kGpuOk means the back buffer is current.
  GpuResult GetRenderTarget(uint32_t slot, GpuTexture** target) override {
    if (slot != 0) return kGpuErrNotAvailable;
    *target = target_;
    return kGpuOk;
  }
  // A texture that was never locked has no storage and reads as zeros without allocating any.
  // Bounds example: x = 20 and w = 20 on a 32-wide texture fails, since 40 > 32.
  GpuResult ReadPixels(GpuTexture* targetHandle, int x, int y, int w, int h, uint32_t* out) override {
    NullTexture* target = static_cast<NullTexture*>(targetHandle);
    // Only textures have pixels here: the null back buffer is never drawn.
    if (!target || x < 0 || y < 0 || w < 0 || h < 0 || x + w > target->width ||
        y + h > target->height)
      return kGpuErrInvalidCall;
    for (int row = 0; row < h; ++row) {
      if (target->pixels.empty()) std::fill(out + size_t(row) * w, out + size_t(row + 1) * w, 0u);
      else std::memcpy(out + size_t(row) * w, &target->pixels[size_t(y + row) * target->width + x], size_t(w) * 4);
    }
    return kGpuOk;
  }

  // Straight from one texture's rows to the other's: a read into a buffer
  // and a write from it would copy every row twice.
  GpuResult CopyRect(GpuTexture* destinationHandle, int x, int y, GpuTexture* sourceHandle, int sx, int sy, int w,
                     int h) override {
    // The same texture on both sides, or either one locked, answers NotAvailable so the caller
    // copies some other way. A rectangle that is empty or out of bounds is an invalid call.
    NullTexture* d = static_cast<NullTexture*>(destinationHandle);
    NullTexture* s = static_cast<NullTexture*>(sourceHandle);
    if (!d || !s || d == s || d->locked || s->locked) return kGpuErrNotAvailable;
    if (x < 0 || y < 0 || sx < 0 || sy < 0 || w < 1 || h < 1 || x + w > d->width || y + h > d->height ||
        sx + w > s->width || sy + h > s->height)
      return kGpuErrInvalidCall;
    if (s->pixels.empty() && d->pixels.empty()) return kGpuOk;  // zeros over zeros
    // From here the destination needs storage: a blank source copied over a written destination
    // writes rows of zeros.
    uint32_t* to = d->Pixels();
    for (int row = 0; row < h; ++row) {
      uint32_t* line = to + size_t(y + row) * size_t(d->width) + size_t(x);
      if (s->pixels.empty()) std::fill(line, line + w, 0u);
      else std::memcpy(line, &s->pixels[size_t(sy + row) * size_t(s->width) + size_t(sx)], size_t(w) * 4);
    }
    return kGpuOk;
  }

  // Nothing is ever shown, so there is never a frame to read.
  GpuResult GetFrontBufferData(int*, int*, std::vector<uint32_t>*) override { return kGpuErrNotAvailable; }

  // The usage, vertex format and pool are ignored. Like textures, buffers are not tracked by the
  // device and live until ReleaseVertexBuffer.
  GpuVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t, uint32_t, GpuPool) override {
    Log("CreateVertexBuffer %u", bytes);
    NullVertexBuffer* b = new NullVertexBuffer;
    b->bytes.assign(bytes, 0);
    return b;
  }
  void ReleaseVertexBuffer(GpuVertexBuffer* bufferHandle) override {
    NullVertexBuffer* buffer = static_cast<NullVertexBuffer*>(bufferHandle);
    if (!buffer) return;
    Log("ReleaseVertexBuffer");
    if (stream_ == buffer) stream_ = nullptr;
    delete buffer;
  }
  void* Lock(GpuVertexBuffer* bufferHandle, uint32_t offset, uint32_t size, uint32_t flags) override {
    NullVertexBuffer* buffer = static_cast<NullVertexBuffer*>(bufferHandle);
    // For example, a 100-byte buffer locked at offset 40 with size 0 gives bytes 40 to 99 (size
    // 60). Offset 40 with size 70 overruns and gets null, and nothing is logged.
    if (!buffer || buffer->locked || offset > buffer->bytes.size()) return nullptr;
    if (size == 0) size = uint32_t(buffer->bytes.size()) - offset;
    if (size > buffer->bytes.size() - offset) return nullptr;
    // Discard wins when both flags are set. The bytes are not cleared either way.
    Log("Lock %u %u %s", offset, size,
        (flags & kGpuLockDiscard) ? "discard" : (flags & kGpuLockNoOverwrite) ? "nooverwrite" : "none");
    buffer->locked = true;
    return buffer->bytes.data() + offset;
  }
  GpuResult Unlock(GpuVertexBuffer* bufferHandle) override {
    NullVertexBuffer* buffer = static_cast<NullVertexBuffer*>(bufferHandle);
    if (!buffer || !buffer->locked) return kGpuErrInvalidCall;
    buffer->locked = false;
    return kGpuOk;
  }
  // A null or empty element list gives no declaration. The elements are copied, so the caller's
  // array need not outlive the call.
  GpuVertexDecl* CreateVertexDeclaration(const GpuVertexElement* elements, int count) override {
    if (!elements || count <= 0) return nullptr;
    NullVertexDecl* d = new NullVertexDecl;
    d->elements.assign(elements, elements + count);
    return d;
  }
  void ReleaseVertexDeclaration(GpuVertexDecl* decl) override { delete static_cast<NullVertexDecl*>(decl); }

  void SetFVF(uint32_t fvf) override { Log("SetFVF 0x%x", fvf); }
  void SetVertexDeclaration(GpuVertexDecl* declHandle) override {
    NullVertexDecl* decl = static_cast<NullVertexDecl*>(declHandle);
    Log("SetVertexDeclaration %s", decl ? "decl" : "none");
  }
  // One buffer is kept whatever the stream number, which lets ReleaseVertexBuffer drop it.
  void SetStreamSource(uint32_t stream, GpuVertexBuffer* bufferHandle, uint32_t offset, uint32_t stride) override {
    NullVertexBuffer* buffer = static_cast<NullVertexBuffer*>(bufferHandle);
    Log("SetStreamSource %u %u %u", stream, offset, stride);
    stream_ = buffer;
  }
  // Draws are only logged; neither the bound buffer nor the format nor the counts are checked.
  GpuResult DrawPrimitive(GpuPrimitive kind, uint32_t start, uint32_t count) override {
    Log("DrawPrimitive %s %u %u", PrimitiveName(kind), start, count);
    return kGpuOk;
  }
  GpuResult DrawPrimitiveUP(GpuPrimitive kind, uint32_t count, const void*, uint32_t stride) override {
    Log("DrawPrimitiveUP %s %u %u", PrimitiveName(kind), count, stride);
    return kGpuOk;
  }

  // The guard skips converting the matrix when nothing is logged. The line keeps m[0] and m[5],
  // the first two diagonal entries, and m[12] and m[13], which with row vectors are the x and y
  // translation.
  void SetTransform(GpuTransform kind, const float m[16]) override {
    if (log_)
      Log("SetTransform %u %g %g %g %g", kind, double(m[0]), double(m[5]), double(m[12]), double(m[13]));
  }
  // Stored as given, without checks. GetViewport returns it until the next SetViewport,
  // SetRenderTarget or Reset.
  void SetViewport(const GpuViewport& viewport) override {
    Log("SetViewport %d %d %d %d", viewport.x, viewport.y, viewport.width, viewport.height);
    viewport_ = viewport;
  }
  void GetViewport(GpuViewport* viewport) override { *viewport = viewport_; }
  // Nothing is cleared, not even a texture target, whose pixels keep what LockRect wrote.
  GpuResult Clear(uint32_t flags, uint32_t colour, float, uint32_t) override {
    Log("Clear %u %08x", flags, colour);
    return kGpuOk;
  }

  // The light's type, diffuse colour, position, direction, range and first
  // two attenuations.
  void SetLight(uint32_t index, const GpuLight& l) override {
    Log("SetLight %u %u %g %g %g %g %g %g %g %g %g %g %g %g", index, uint32_t(l.type), l.diffuse[0], l.diffuse[1],
        l.diffuse[2], l.position[0], l.position[1], l.position[2], l.direction[0], l.direction[1], l.direction[2],
        l.range, l.attenuation0, l.attenuation1);
  }
  void LightEnable(uint32_t index, bool on) override { Log("LightEnable %u %d", index, on ? 1 : 0); }
  void SetMaterial(const GpuMaterial&) override { Log("SetMaterial"); }
  void SetVertexShaderConstantF(uint32_t start, const float*, uint32_t count) override {
    Log("SetVertexShaderConstantF %u %u", start, count);
  }
  void SetPixelShaderConstantF(uint32_t start, const float*, uint32_t count) override {
    Log("SetPixelShaderConstantF %u %u", start, count);
  }

  // Shared by the system and its devices. In the header's major << 8 | minor layout, the low 16
  // bits of both shader versions read 3.0. Textures may be up to 16384 per side, the limit
  // CreateTexture enforces.
  static void NullCaps(GpuCaps* caps) {
    *caps = GpuCaps();
    caps->vertexShaderVersion = 0xFFFE0300;
    caps->pixelShaderVersion = 0xFFFF0300;
    caps->numSimultaneousRTs = 1;
    caps->fogTable = true;
    caps->fogVertex = true;
    caps->maxTextureWidth = caps->maxTextureHeight = 16384;
  }

 private:
  // Lines longer than 255 characters are cut short by vsnprintf. The format attribute lets the
  // compiler check each call's arguments against its format text.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (!log_) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_->lines.emplace_back(text);
  }

  GpuCallLog* log_;
  GpuPresentParams params_;
  GpuViewport viewport_;
  // These do not own what they point at: the caller owns the textures and buffers. ReleaseTexture
  // clears matching stages and ReleaseVertexBuffer clears stream_.
  NullTexture* stages_[kGpuMaxStages] = {};
  NullTexture* target_ = nullptr;
  NullVertexBuffer* stream_ = nullptr;
  bool lost_ = false;
  // Owns every program not yet released, so destroying the device frees them; program_ points into
  // this list or is null.
  std::vector<std::unique_ptr<NullProgram>> programs_;
  NullProgram* program_ = nullptr;
  int programSerial_ = 0;
};

// One adapter, index 0, with three fixed modes. The log, when there is one, is shared with every
// device this system makes.
class NullGpuSystem final : public IGpuSystem {
 public:
  explicit NullGpuSystem(GpuCallLog* log) : log_(log) {}
  const char* Name() const override { return log_ ? "recording" : "null"; }
  int GetAdapterCount() override { return 1; }
  bool GetAdapterIdentifier(int adapter, GpuAdapterIdentifier* out) override {
    if (adapter != 0) return false;
    out->description = "Null graphics device";
    out->deviceName = "null";
    return true;
  }
  bool GetDeviceCaps(int adapter, GpuCaps* out) override {
    if (adapter != 0) return false;
    NullGpuDevice::NullCaps(out);
    return true;
  }
  int GetAdapterModeCount(int adapter) override { return adapter == 0 ? 3 : 0; }
  bool EnumAdapterMode(int adapter, int index, GpuDisplayMode* out) override {
    static const int sizes[3][2] = {{640, 480}, {1280, 720}, {1920, 1080}};
    if (adapter != 0 || index < 0 || index >= 3) return false;
    *out = GpuDisplayMode();
    out->width = sizes[index][0];
    out->height = sizes[index][1];
    return true;
  }
  bool GetAdapterDisplayMode(int adapter, GpuDisplayMode* out) override {
    // The current display mode is the last listed one, 1920×1080.
    return EnumAdapterMode(adapter, 2, out);
  }
  // Only single sampling is offered.
  bool CheckDeviceMultiSampleType(int, int samples, bool) override { return samples == 0; }
  GpuResult CreateDevice(int adapter, void*, uint32_t behaviour, const GpuPresentParams& params,
                         IGpuDevice** out) override {
    *out = nullptr;
    // Each attempt is logged before it is judged, so refused ones show too. failCreations counts
    // down by one per refusal; for example, 2 makes the next two creations fail and the third
    // succeed.
    if (log_) {
      char text[128];
      std::snprintf(text, sizeof text, "CreateDevice %d %dx%d depth %u behaviour 0x%x", adapter,
                    params.backBufferWidth, params.backBufferHeight, params.depthFormat, behaviour);
      log_->lines.emplace_back(text);
      if (log_->failCreations > 0) {
        --log_->failCreations;
        return kGpuErrNotAvailable;
      }
    }
    if (adapter != 0) return kGpuErrInvalidCall;
    *out = new NullGpuDevice(log_, params);
    return kGpuOk;
  }

 private:
  GpuCallLog* log_;
};

}  // namespace

// Matches by prefix, so "SetRenderState" counts every state change and "SetRenderState SrcBlend"
// counts only that state. An empty prefix counts every line.
int GpuCallLog::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

const char* GpuRenderStateName(GpuRenderState state) {
  return state < kGpuRsCount ? kRenderStateNames[state] : "?";
}

// Each returns a new system that the caller owns. The recording system keeps only a pointer to the
// log, so the log has to outlive the system and its devices.
IGpuSystem* CreateNullGpuSystem() { return new NullGpuSystem(nullptr); }
IGpuSystem* CreateRecordingGpuSystem(GpuCallLog* log) { return new NullGpuSystem(log); }

}  // namespace os
