// The OpenGL device's parts shared by its files: the objects it hands out
// (textures, vertex buffers, declarations, programs), the keys of its
// fixed-function programs, small conversions of device states to OpenGL, and
// the device class itself. The device is split by concern: gpu_gl_device.cpp
// (start-up, presenting, states, the adapter), gpu_gl_textures.cpp,
// gpu_gl_targets.cpp (render targets, the back buffer, depth and clears),
// gpu_gl_programs.cpp (the fixed-function and game programs, uniforms) and
// gpu_gl_draw.cpp (vertex buffers, declarations and drawing).
//
// Everything is drawn into a framebuffer object whose row 0 is the top of the
// image; Present copies it to the window upside down. When asked, the back
// buffer is the window's own framebuffer instead (its rows turned over by the
// clip origin) and Present has nothing to copy. The fixed-function
// pipeline the renderer expects (transforms, stage 0 modulate or select,
// alpha test, fog, eight lights) is one shader program text, compiled for
// each combination of states in use. The vertex program moves the result half a pixel
// right and down so that pixel centres sit on integer coordinates, flips y
// for the top-down framebuffer and maps clip depth 0..w onto OpenGL's -w..w.
#pragma once

#include "os/gpu_device.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace os::gl {

// ---- Objects the device hands out ----

// What a depth-stencil buffer is known to hold at every pixel since its
// last whole clear; a clear to what it already holds is left out.
struct DepthContents {
  bool depthKnown = false, stencilKnown = false;
  float depth = 0.0f;
  uint32_t stencil = 0;
};

struct GlTexture : GpuTexture {
  GLuint id = 0;
  int width = 0, height = 0;
  uint32_t usage = 0;
  GLuint fbo = 0;            // render targets only
  GLuint ownDepth = 0;       // a depth buffer of its own when larger than the back buffer's
  DepthContents ownDepthContents;
  std::vector<uint32_t> lockBuffer;
  uint32_t lockFlags = 0;
  bool locked = false;
  bool opaque = false;       // every texel's alpha is 255 (known for uploaded textures only)
  // For an uploaded texture that is opaque only in parts (a page holding
  // opaque and translucent images side by side): a bit per texel, set where
  // the alpha is below 255, rows of maskWords words. Empty otherwise.
  std::vector<uint64_t> clearMask;
  int maskWords = 0;
  uint64_t uploadStamp = 0;  // the device's count of uploads when this one was made
};

// A static buffer keeps a copy in memory and sends what a draw reads. A
// dynamic one streams: its storage holds several copies of it (slots), a
// discarding lock moves on to the next slot (waiting only if the draws that
// read that slot are still running) and writes go straight into the
// storage, mapped for good where the context can, else mapped for the lock
// without waiting.
struct GlVertexBuffer : GpuVertexBuffer {
  GLuint id = 0;
  uint32_t size = 0;
  uint32_t usage = 0;
  bool dynamic = false;
  uint32_t slots = 1, slot = 0;
  uint8_t* mapped = nullptr;          // the whole storage, when mapped for good
  bool mappedForLock = false;
  // Per slot, the frame whose draws last read it (0: none); a slot is
  // written again only once that frame's fence has passed.
  std::vector<uint64_t> slotFrame;
  bool drawnSinceFence = false;
  std::vector<uint8_t> shadow;
  uint32_t lockOffset = 0, lockSize = 0;
  uint32_t lockFlags = 0;
  bool locked = false;
  // Bytes written since they were last sent. A lock covers the rest of the
  // buffer although a batch fills only its start, so bytes are sent when a
  // draw reads them, not at unlock.
  uint32_t dirtyBegin = 0, dirtyEnd = 0;
  // What a draw last found reading a static buffer's vertices (whether their
  // colours are all opaque, whether they are engine-written quads), kept
  // until the buffer is written again, so a buffer drawn frame after frame
  // is not read through on every draw. Ranges are by byte offset, stride
  // and vertex count; an opaque scan also by where the colour sits.
  // A texel scan (whether the texels the draw samples are opaque) is also by
  // the texture's upload, the primitive kind and the filtering.
  struct Scan {
    bool valid = false;
    uint32_t offset = 0, stride = 0, vertices = 0;
    int colourAt = -1;
    uint64_t uploadStamp = 0;
    int kind = 0;
    bool linear = false;
    bool result = false;
  };
  Scan opaqueScan, quadScan, texelScan;
};

struct GlVertexDecl : GpuVertexDecl {
  std::vector<GpuVertexElement> elements;
  uint32_t stride = 0;
};

enum Attr { kAttrPosition = 0, kAttrNormal = 1, kAttrColour = 2, kAttrTexCoord = 3 };

// A game's program; its uniforms in the order the engine addresses them.
struct GlProgram : GpuProgram {
  GLuint id = 0;
  GLint pixelShift = -1;
  float shiftWidth = 0, shiftHeight = 0;  // the viewport gg_PixelShift was last sent for
  std::vector<GpuUniformDesc> uniforms;
  std::vector<GLint> locations;
  std::vector<GLenum> glTypes;
};

// ---- Fixed-function programs ----

// What selects one of the fixed-function programs.
struct ProgramKey {
  bool flat = false, preTransformed = false, lighting = false, texture = false, alphaTest = false;
  bool worldIdentity = false;
  int fogMode = 0, fogSource = 0;   // 0..3, 0..4
  int colourOp = 1, alphaOp = 1;    // 1, 2 or 4
  uint32_t Packed() const {
    return uint32_t(flat) | uint32_t(preTransformed) << 1 | uint32_t(lighting) << 2 | uint32_t(texture) << 3 |
           uint32_t(alphaTest) << 4 | uint32_t(fogMode) << 5 | uint32_t(fogSource) << 7 |
           uint32_t(colourOp) << 10 | uint32_t(alphaOp) << 13 | uint32_t(worldIdentity) << 16;
  }
};

// Groups of uniforms, each sent to a program only when the device's copy
// has changed since that program last received it.
enum UniformGroup { kGroupTransforms = 0, kGroupViewport, kGroupLights, kGroupAlphaTest, kGroupFog, kGroupCount };

struct Program {
  GLuint id = 0;
  ProgramKey key;
  uint64_t seen[kGroupCount] = {};
  GLint world, view, proj, pixelShift, viewportOrigin, viewportSize;
  GLint ambient, materialAmbient, lightOn, lightType, lightDiffuse, lightPosition, lightDirection, lightAttenuation;
  GLint alphaFunc, alphaRef;
  GLint fogColour, fogStart, fogEnd, fogDensity;
};

// The fixed-function program of a key, compiled and linked (gpu_gl_programs.cpp).
bool BuildProgram(Program* p, const ProgramKey& key);
// Values per register and registers per element of a uniform type; false
// for types the engine cannot address.
bool DescribeUniformType(GLenum t, GpuUniformType* type, uint32_t* columns, uint32_t* rows);

// ---- Device states in OpenGL terms ----

inline float FloatBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline uint32_t BitsOfFloat(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

inline void ColourToFloats(uint32_t argb, float out[3]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
}

inline GLenum GlCompare(uint32_t f) {
  static const GLenum table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? table[f] : GL_ALWAYS;
}

inline GLenum GlBlend(uint32_t b, bool alphaSide) {
  switch (b) {
    case kGpuBlendZero: return GL_ZERO;
    case kGpuBlendOne: return GL_ONE;
    case kGpuBlendSrcColor: return GL_SRC_COLOR;
    case kGpuBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kGpuBlendSrcAlpha: return GL_SRC_ALPHA;
    case kGpuBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kGpuBlendDestAlpha: return GL_DST_ALPHA;
    case kGpuBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kGpuBlendDestColor: return GL_DST_COLOR;
    case kGpuBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case kGpuBlendSrcAlphaSat: return alphaSide ? GL_ONE : GL_SRC_ALPHA_SATURATE;
    case kGpuBlendBothSrcAlpha: return GL_SRC_ALPHA;
    case kGpuBlendBothInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kGpuBlendFactor: return GL_CONSTANT_COLOR;
    case kGpuBlendInvFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

inline GLenum GlStencilOp(uint32_t op) {
  static const GLenum table[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? table[op] : GL_KEEP;
}

inline GLenum GlPrimitive(GpuPrimitive kind) {
  switch (kind) {
    case kGpuPointList: return GL_POINTS;
    case kGpuLineList: return GL_LINES;
    case kGpuLineStrip: return GL_LINE_STRIP;
    case kGpuTriangleList: return GL_TRIANGLES;
    case kGpuTriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

inline uint32_t VertexCount(GpuPrimitive kind, uint32_t primitives) {
  switch (kind) {
    case kGpuPointList: return primitives;
    case kGpuLineList: return primitives * 2;
    case kGpuLineStrip: return primitives + 1;
    case kGpuTriangleList: return primitives * 3;
    default: return primitives + 2;
  }
}

using BufferStorageFn = void (*)(GLenum, GLsizeiptr, const void*, GLbitfield);
using ClipControlFn = void (*)(GLenum, GLenum);
// Quads the shared index list covers: their vertices keep to 16-bit indices.
constexpr uint32_t kIndexedQuads = 65536 / 6;
// The storage each streamed buffer aims for, in copies of itself (3 to 64).
constexpr uint64_t kStreamBytes = uint64_t(8) << 20;

inline constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ---- The device ----

class GlGpuDevice final : public IGpuDevice {
 public:
  GlGpuDevice(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}

  std::string Describe() const override;
  GpuAdapterInfo AdapterInfo() const override;
  bool Init(const GpuPresentParams& params);
  ~GlGpuDevice() override;

  GpuResult TestCooperativeLevel() override { return lost_ ? kGpuErrDeviceNotReset : kGpuOk; }

  GpuResult Reset(const GpuPresentParams& params) override;
  void SimulateDeviceLoss() override { lost_ = true; }

  GpuResult BeginScene() override { return kGpuOk; }
  GpuResult EndScene() override { return kGpuOk; }

  GpuResult Present() override;
  bool GetRasterStatus(bool* inVBlank) override;

  void GetDeviceCaps(GpuCaps* caps) override { FillCaps(caps, maxTextureSize_); }

  static void FillCaps(GpuCaps* caps, int maxTexture);
  void SetRenderState(GpuRenderState state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, GpuSamplerState state, uint32_t value) override;
  void SetTextureStageState(uint32_t stage, GpuStageState state, GpuStageOp op) override;
  GpuTexture* CreateTexture(int width, int height, uint32_t usage, GpuPool) override;
  void ReleaseTexture(GpuTexture* tHandle) override;
  void* LockRect(GpuTexture* tHandle, int* pitch, uint32_t flags) override;
  GpuResult UnlockRect(GpuTexture* tHandle) override;
  void SetTexture(uint32_t stage, GpuTexture* tHandle) override;
  GpuResult SetRenderTarget(uint32_t slot, GpuTexture* tHandle) override;
  GpuResult GetRenderTarget(uint32_t slot, GpuTexture** t) override;
  GpuResult ReadPixels(GpuTexture* tHandle, int x, int y, int w, int h, uint32_t* out) override;
  GpuResult GetFrontBufferData(int* width, int* height, std::vector<uint32_t>* out) override;
  void KeepPresentedFrames(bool keep) override;
  uint64_t PresentedFramesKept() const override { return shownCopies_; }
  // Copies the window's back buffer, about to be shown, into shownFbo_.
  void KeepShownImage(int width, int height);
  GpuVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t, GpuPool) override;
  void ReleaseVertexBuffer(GpuVertexBuffer* bHandle) override;
  void* Lock(GpuVertexBuffer* bHandle, uint32_t offset, uint32_t size, uint32_t flags) override;
  GpuResult Unlock(GpuVertexBuffer* bHandle) override;

  // Sends the written bytes of [begin, end) that the device does not have yet.
  static void SendRange(GlVertexBuffer* b, uint32_t begin, uint32_t end);
  GpuVertexDecl* CreateVertexDeclaration(const GpuVertexElement* elements, int count) override;
  void ReleaseVertexDeclaration(GpuVertexDecl* declHandle) override;
  void SetFVF(uint32_t fvf) override;
  void SetVertexDeclaration(GpuVertexDecl* decl) override { decl_ = static_cast<GlVertexDecl*>(decl); }
  void SetStreamSource(uint32_t stream, GpuVertexBuffer* bHandle, uint32_t offset, uint32_t stride) override;
  GpuResult DrawPrimitive(GpuPrimitive kind, uint32_t start, uint32_t count) override;
  GpuResult DrawPrimitiveUP(GpuPrimitive kind, uint32_t count, const void* data, uint32_t stride) override;
  void SetTransform(GpuTransform kind, const float m[16]) override;
  void SetViewport(const GpuViewport& v) override;

  // Drawing on the window's own framebuffer, whose row 0 is the bottom.
  bool OnWindow() const { return !target_ && onWindow_; }
  // The OpenGL row of a band of rows (from the top) of the current target.
  GLint GlRow(int y, int height) const { return OnWindow() ? params_.backBufferHeight - y - height : y; }

  bool SetBackBufferOnWindow(bool want) override;
  GpuResult CopyBackBufferTo(GpuTexture* tHandle) override;

  // Copies the back buffer's whole image from one framebuffer to another,
  // turning it over when one stores its rows from the bottom.
  void CopyImage(GLuint from, bool fromBottomUp, GLuint to, bool toBottomUp);

  // Runs a change of where the back buffer is and puts the framebuffer,
  // the clip origin and the viewport, which depend on it, right after.
  template <typename Change>
  void RowOrderChange(Change change) {
    change();
    BindTargetFramebuffer();
    glViewport(viewport_.x, GlRow(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
  }
  void GetViewport(GpuViewport* v) override { *v = viewport_; }

  GpuResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  void SetLight(uint32_t index, const GpuLight& light) override;
  void LightEnable(uint32_t index, bool on) override;
  void SetMaterial(const GpuMaterial& material) override;
  void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  GpuProgram* CreateProgram(const char* vertexSource, const char* fragmentSource, const char* const* attributes,
                            int attributeCount, std::string* messages, GpuProgramStage* failedStage) override;
  void ReleaseProgram(GpuProgram* handle) override;
  void GetProgramUniforms(GpuProgram* handle, std::vector<GpuUniformDesc>* out) override;

  void SetProgram(GpuProgram* handle) override { program_ = static_cast<GlProgram*>(handle); }

  void SetProgramUniformF(uint32_t uniform, const float* data, uint32_t registers) override;
  void SetProgramUniformI(uint32_t uniform, const int32_t* data, uint32_t registers) override;

 private:
  // Packs whole elements of registers into the uniform's own layout.
  void SendUniform(uint32_t uniform, const float* f, const int32_t* n, uint32_t registers);
  static constexpr int kConstantRegisters = 256;
  static void StoreConstants(std::vector<float>& regs, uint32_t start, const float* data, uint32_t count);

  // Back buffer and state defaults for a new or reset device.
  GpuResult ApplyPresentParams(const GpuPresentParams& params);

  // A texture of the device's one colour format, unfilled.
  static GLuint NewColourTexture(int width, int height);

  // Copying a target onto the whole back buffer (the application surface,
  // each frame) trades their storage instead: the back buffer takes the
  // target's image at no cost and the target is left holding the back
  // buffer's old one, marked stale. The first use that needs the target's
  // own image copies it back from the back buffer (before anything changes
  // the back buffer); clearing the whole target needs nothing, which is
  // the common case of a room drawn from a cleared surface each frame. So
  // presenting the frame takes one copy of the image, not two.
  bool ExchangeWithBackBuffer(GlTexture* source);

  // Gives the stale target its image back from the back buffer.
  void RestoreStale();

  // Before a draw: one that changes the back buffer, or reads or writes the
  // stale target, needs the target's image first.
  void SettleStaleForDraw();

  // The depth-stencil buffer the current target draws with, and its size;
  // null when it has none.
  DepthContents* CurrentDepth(int* width, int* height);

  // Leaves out of a clear the depth or stencil values the buffer already
  // holds everywhere, and records what a clear of the whole buffer leaves.
  uint32_t LeaveOutKnownDepth(uint32_t flags, float z, uint32_t stencil);

  // Before a draw: depth or stencil it may write are no longer known.
  void NoteDepthWrites();

  // A colour clear of the whole back buffer waits until something reads or
  // draws on the back buffer: when a target's image replaces the whole back
  // buffer first (the application surface's, each frame), it is never done.
  bool DeferBackBufferClear(uint32_t flags, uint32_t colour);
  void ApplyPendingClear();
  void DestroyBackBuffer();
  void AttachDepth(GlTexture* t);

  // Whether the window's own depth-stencil buffer has the bits of the back
  // buffer's format, so drawing on the window tests and keeps the same values.
  static bool WindowDepthIs(GLenum depthFormat);

  // The window's framebuffer stores its rows from the bottom; drawing on it,
  // clip space's y is turned over (and with it which way a triangle faces
  // and which edge keeps the pixels it passes through the centres of), so the
  // picture comes out as in a framebuffer object, pixel for pixel.
  void ApplyClipOrigin();
  void BindTargetFramebuffer();

  // The states a freshly made device starts with.
  void ApplyDefaults();
  void ApplyCull();
  void ApplyBlend();
  void ApplyColourMask();
  void ApplyDepth();
  void ApplySamplerState(uint32_t s, GpuSamplerState state);
  void ApplySampler(uint32_t s);

  // Points the attributes at the vertices; nothing is sent when the layout,
  // buffer and place are those of the last draw.
  void SetupAttributes(GLuint buffer, uint32_t baseOffset, uint32_t stride);
  void UseProgram(GLuint id);
  static bool HasExtension(const char* name);

  // The fixed-function program for these states, built on first use.
  Program* ProgramFor(const ProgramKey& key);
  ProgramKey CurrentKey() const;

  // Sends the uniforms whose values changed since this program last had them.
  void UploadUniforms(Program& p);

  // `written` is the vertices as the caller wrote them, or null where they
  // cannot be read back; `held` the static buffer they sit in, whose scans
  // are kept, or null.
  GpuResult Draw(GpuPrimitive kind, uint32_t primitives, GLuint buffer, uint32_t byteOffset, uint32_t stride,
                 const uint8_t* written, GlVertexBuffer* held = nullptr);

  // Sends a draw of `vertices` vertices (indices, for the shared quad list).
  // A software rasterizer bins everything sent before a flush into one scene
  // before it rasterizes any of it, and a scene of a hundred thousand
  // triangles takes tens of megabytes, which the C library hands back to the
  // system after the frame and faults in afresh in the next: a long list
  // (points, lines, triangles, or the quad list) goes down in pieces, each
  // flushed, so the scene stays that of one piece and the pieces are
  // rasterized while the next ones are binned. Strips and fans go whole.
  // first: the vertex the draw starts at, counted from the buffer's start
  // (attributes stay pointed at the start, so moving on through a stream
  // changes no attribute).
  void DrawInPieces(GpuPrimitive kind, uint32_t vertices, bool quadIndices, uint32_t first);
  // The streamed buffers' fences: one a frame, made at Present. A slot about
  // to be written again waits for the fence of the frame that last read it.
  void WaitForFrame(uint64_t frame);
  void FenceFrame();
  uint64_t SceneBreaks() const override { return sceneBreaks_; }
  uint64_t UnblendedDraws() const override { return unblendedDraws_; }
  GpuResult CopyRect(GpuTexture* destination, int x, int y, GpuTexture* source, int sx, int sy, int w,
                     int h) override;
  uint64_t StreamStorageBytes() const override {
    uint64_t bytes = 0;
    for (const GlVertexBuffer* b : dynamicBuffers_) bytes += uint64_t(b->size) * b->slots;
    return bytes;
  }

  // IsQuadList through the buffer's kept answer, when it has one.
  bool IsQuadListKept(const uint8_t* v, uint32_t primitives, uint32_t stride, GlVertexBuffer* held,
                      uint32_t offset);

  // Whether a triangle list is quads written as the engine writes them, six
  // vertices each with the fourth repeating the third and the sixth the
  // first: then the shared index list draws the same triangles from four
  // vertices a quad, so each corner is transformed once.
  static bool IsQuadList(const uint8_t* v, uint32_t primitives, uint32_t stride);

  // The shared index list: quad q reads vertices 6q + {0, 1, 2, 2, 4, 0}.
  // Element-array bindings belong to the vertex array object, and the device
  // keeps one, so it is bound once.
  void MakeQuadIndices();

  // A draw that only copies a render target onto a target of its size,
  // texel for pixel (the application surface onto the back buffer, say):
  // two triangles covering the whole viewport, each corner on a corner of
  // the texture, white, with nothing blended, tested or lit. Done as a
  // framebuffer copy, which needs no shading. False when the draw is
  // anything else (or its vertices cannot be read), to be drawn as usual.
  bool TryCopyDraw(GpuPrimitive kind, uint32_t primitives, const uint8_t* data, uint32_t stride);

  // Blending switched on or off in OpenGL, only on change.
  void SetGlBlend(bool on);

  // Whether blending a source whose alpha is 1 gives the source itself, for
  // colour and alpha alike: it is taken whole and the target not at all.
  bool BlendKeepsOpaqueSource() const;

  // Whether every fragment of a draw through the built-in program comes out
  // with alpha 1: the alpha it takes from the texture and from the vertex
  // colours is 1 throughout. Then the draw needs no blending, which is most
  // of the cost of a pixel on a software renderer.
  bool DrawIsOpaque(GpuPrimitive kind, const uint8_t* written, uint32_t vertices, uint32_t stride,
                    GlVertexBuffer* held = nullptr, uint32_t offset = 0) const;
  // Whether the vertex colours' alphas are all 1 (or there are none),
  // through the buffer's kept answer when it has one.
  bool VertexColoursOpaque(const uint8_t* written, uint32_t vertices, uint32_t stride, GlVertexBuffer* held,
                           uint32_t offset) const;
  static bool ColoursOpaque(const uint8_t* written, uint32_t vertices, uint32_t stride, int colourAt);
  // Where the current format puts a vertex's colour or first texture
  // coordinates (usage index 0): the byte offset, -1 when it has none, -2
  // when a declaration gives it a type other than the one asked for.
  int ElementAt(GpuDeclUsage usage, GpuDeclType type) const;
  // Whether every texel a draw can sample from a partly opaque texture is
  // opaque: each triangle's texture coordinates bound a rectangle of texels
  // (widened by one for linear filtering), which the texture's mask must
  // leave clear. False where the coordinates are unknown or leave [0, 1].
  bool TexelsReadOpaque(const GlTexture& texture, GpuPrimitive kind, const uint8_t* written, uint32_t vertices,
                        uint32_t stride, bool linear) const;
  static bool MaskRectClear(const GlTexture& texture, int x0, int y0, int x1, int y1);

  // A row vector times a matrix stored row after row.
  static void Transform(const float in[4], const float m[16], float out[4]);

  // Room for a lock of a streamed buffer: the next slot for a discarding
  // lock, the current one otherwise (after the draws reading it finish,
  // unless the caller promised not to touch what they read).
  uint8_t* LockStream(GlVertexBuffer* b, uint32_t offset, uint32_t size, uint32_t flags);
  static void ReleaseStream(GlVertexBuffer* b);
  SDL_Window* window_;
  SDL_GLContext context_;
  GpuPresentParams params_;
  std::unordered_map<uint32_t, std::unique_ptr<Program>> programs_;
  Program* lastProgram_ = nullptr;
  uint32_t lastKey_ = 0;
  GLuint usedProgram_ = 0;
  uint64_t generation_[kGroupCount] = {1, 1, 1, 1, 1};
  bool forceStates_ = false;
  bool depthTest_ = false;
  bool glBlend_ = false;
  struct AttributeSetup {
    GlVertexDecl* decl;
    uint32_t fvf;
    GLuint buffer;
    uint32_t offset, stride;
    bool gameProgram;
    bool operator==(const AttributeSetup&) const = default;
  };
  AttributeSetup attributes_{};
  bool attributesValid_ = false;
  BufferStorageFn bufferStorage_ = nullptr;
  std::vector<GlVertexBuffer*> dynamicBuffers_;
  struct FrameFence {
    GLsync sync;
    uint64_t frame;
  };
  std::vector<FrameFence> frameFences_;  // oldest first
  uint64_t frame_ = 1;
  uint64_t doneFrame_ = 0;  // every frame up to it is known finished
  bool streamDrawn_ = false;
  uint64_t sceneBreaks_ = 0;
  uint64_t unblendedDraws_ = 0;
  uint64_t uploads_ = 0;
  GLuint vao_ = 0, upBuffer_ = 0, quadIndices_ = 0;
  GLuint samplers_[kGpuMaxStages] = {};
  GLuint backFbo_ = 0, backColour_ = 0, backDepth_ = 0;
  DepthContents backDepthContents_;
  bool onWindow_ = false;          // the back buffer is the window's own framebuffer
  // What the last Present put on the window, copied before the swap while
  // a reader asked for it: after the swap the window's own buffers may hold
  // nothing readable (GLX under Xvfb leaves the front buffer black, whether
  // the window is shown or hidden). One copy on the device a frame kept.
  GLuint shownFbo_ = 0, shownColour_ = 0;
  int shownWidth_ = 0, shownHeight_ = 0;
  bool keepShown_ = false;   // Present copies each frame
  bool haveShown_ = false;   // shownFbo_ holds the last presented frame
  uint64_t shownCopies_ = 0;
  ClipControlFn clipControl_ = nullptr;  // null where the context cannot turn the window's rows over
  bool clipUpper_ = false;
  bool windowDepthFits_ = false;   // the window's depth-stencil buffer serves as the back buffer's
  DepthContents windowDepthContents_;
  bool pendingClear_ = false;   // a colour clear of the whole back buffer not yet done
  uint32_t pendingColour_ = 0;
  bool depthHasStencil_ = true;
  GLint maxTextureSize_ = 4096;
  bool lost_ = false;
  uint32_t rs_[kGpuRsCount] = {};
  uint32_t sampler_[kGpuMaxStages][kGpuSampCount] = {};
  GpuStageOp colourOp_ = kGpuOpModulate, alphaOp_ = kGpuOpSelectTexture;
  GlTexture* stages_[kGpuMaxStages] = {};
  GlTexture* target_ = nullptr;
  GlTexture* stale_ = nullptr;  // a target whose own image the back buffer holds
  uint32_t fvf_ = 0;
  GlVertexDecl* decl_ = nullptr;
  GlVertexBuffer* stream_ = nullptr;
  uint32_t streamOffset_ = 0, streamStride_ = 0;
  bool preTransformed_ = false;
  float transforms_[3][16];
  bool worldIdentity_ = true;
  GpuViewport viewport_;
  GpuLight lights_[kGpuMaxLights];
  bool lightOn_[kGpuMaxLights] = {};
  GpuMaterial material_;
  std::vector<float> vsConstants_, psConstants_;
  std::vector<std::unique_ptr<GlProgram>> gamePrograms_;
  GlProgram* program_ = nullptr;
};

}  // namespace os::gl
