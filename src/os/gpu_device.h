// The graphics device layer: one drawing device shaped the way the engine's
// renderer talks to it (a device made for a window, scenes and present,
// render and sampler states, textures and render targets, vertex buffers and
// declarations, draw calls, transforms, lights, shader constants by
// register). Back ends: OpenGL 3.3 core through SDL2 (gl/), and a null one
// (null/) that draws nothing, optionally logging every call for tests.
//
// Conventions every back end keeps:
// - images have row 0 at the top; texture coordinate v = 0 is row 0;
// - pixel centres sit on integer screen coordinates;
// - clip-space depth runs 0..1;
// - colours are 32-bit words 0xAARRGGBB;
// - matrices are 16 floats row after row, applied to row vectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Results. Zero is success; failures are negative and printed as 8 hex digits.
enum GpuResult : int32_t {
  kGpuOk = 0,
  kGpuErrDeviceLost = int32_t(0x80670001),
  kGpuErrDeviceNotReset = int32_t(0x80670002),
  kGpuErrInvalidCall = int32_t(0x80670003),
  kGpuErrOutOfMemory = int32_t(0x80670004),
  kGpuErrNotAvailable = int32_t(0x80670005),
};

enum GpuRenderState : uint32_t {
  kGpuRsZEnable = 0,         // 0/1
  kGpuRsFillMode,            // GpuFill
  kGpuRsShadeMode,           // GpuShade
  kGpuRsZWriteEnable,
  kGpuRsAlphaTestEnable,
  kGpuRsSrcBlend,            // GpuBlend
  kGpuRsDestBlend,
  kGpuRsCullMode,            // GpuCull
  kGpuRsZFunc,               // GpuCmp
  kGpuRsAlphaRef,            // 0..255
  kGpuRsAlphaFunc,
  kGpuRsAlphaBlendEnable,
  kGpuRsFogEnable,
  kGpuRsFogColor,            // 0xAARRGGBB
  kGpuRsFogTableMode,        // GpuFog
  kGpuRsFogStart,            // float bits
  kGpuRsFogEnd,              // float bits
  kGpuRsFogDensity,          // float bits
  kGpuRsRangeFogEnable,
  kGpuRsLighting,
  kGpuRsFogVertexMode,
  kGpuRsColorWriteEnable,    // bits 1 red, 2 green, 4 blue, 8 alpha
  kGpuRsStencilEnable,
  kGpuRsStencilFail,         // GpuStencilOp
  kGpuRsStencilZFail,
  kGpuRsStencilPass,
  kGpuRsStencilFunc,
  kGpuRsStencilRef,
  kGpuRsStencilMask,
  kGpuRsStencilWriteMask,
  kGpuRsNormalizeNormals,
  kGpuRsAmbient,             // 0xAARRGGBB
  kGpuRsSeparateAlphaBlendEnable,
  kGpuRsSrcBlendAlpha,
  kGpuRsDestBlendAlpha,
  kGpuRsCount
};

enum GpuFill : uint32_t { kGpuFillPoint = 1, kGpuFillWireframe = 2, kGpuFillSolid = 3 };
enum GpuShade : uint32_t { kGpuShadeFlat = 1, kGpuShadeGouraud = 2 };
// Culling names the screen winding that is removed (screen y grows downward).
enum GpuCull : uint32_t { kGpuCullNone = 1, kGpuCullCW = 2, kGpuCullCCW = 3 };
enum GpuCmp : uint32_t {
  kGpuCmpNever = 1, kGpuCmpLess, kGpuCmpEqual, kGpuCmpLessEqual,
  kGpuCmpGreater, kGpuCmpNotEqual, kGpuCmpGreaterEqual, kGpuCmpAlways
};
enum GpuBlend : uint32_t {
  kGpuBlendZero = 1, kGpuBlendOne, kGpuBlendSrcColor, kGpuBlendInvSrcColor,
  kGpuBlendSrcAlpha, kGpuBlendInvSrcAlpha, kGpuBlendDestAlpha, kGpuBlendInvDestAlpha,
  kGpuBlendDestColor, kGpuBlendInvDestColor, kGpuBlendSrcAlphaSat,
  kGpuBlendBothSrcAlpha, kGpuBlendBothInvSrcAlpha, kGpuBlendFactor, kGpuBlendInvFactor,
};
enum GpuFog : uint32_t { kGpuFogNone = 0, kGpuFogExp = 1, kGpuFogExp2 = 2, kGpuFogLinear = 3 };
enum GpuStencilOp : uint32_t {
  kGpuStencilKeep = 1, kGpuStencilZero, kGpuStencilReplace, kGpuStencilIncrSat,
  kGpuStencilDecrSat, kGpuStencilInvert, kGpuStencilIncr, kGpuStencilDecr
};

enum GpuSamplerState : uint32_t {
  kGpuSampMagFilter = 0, kGpuSampMinFilter, kGpuSampAddressU, kGpuSampAddressV, kGpuSampCount
};
enum GpuFilter : uint32_t { kGpuFilterPoint = 1, kGpuFilterLinear = 2 };
enum GpuAddress : uint32_t { kGpuAddressWrap = 1, kGpuAddressClamp = 3 };

// Texture stage operations. Argument 1 is always the texture, argument 2 the
// vertex colour; a stage without a texture reads white.
enum GpuStageState : uint32_t { kGpuStageColorOp = 0, kGpuStageAlphaOp };
enum GpuStageOp : uint32_t { kGpuOpSelectDiffuse = 1, kGpuOpSelectTexture = 2, kGpuOpModulate = 4 };

enum GpuPrimitive : uint32_t {
  kGpuPointList = 1, kGpuLineList, kGpuLineStrip, kGpuTriangleList, kGpuTriangleStrip, kGpuTriangleFan
};

// Flexible vertex format bits: fields in this order, each present or not.
enum : uint32_t {
  kGpuFvfXyz = 0x002,
  kGpuFvfXyzRhw = 0x004,
  kGpuFvfNormal = 0x010,
  kGpuFvfDiffuse = 0x040,
  kGpuFvfTex1 = 0x100,
  kGpuFvfXyzw = 0x4002,
};

// Vertex declarations: explicit fields for the formats the flexible bits
// cannot describe.
enum GpuDeclType : uint8_t {
  kGpuDeclFloat1 = 0, kGpuDeclFloat2, kGpuDeclFloat3, kGpuDeclFloat4, kGpuDeclColor, kGpuDeclUByte4
};
enum GpuDeclUsage : uint8_t {
  kGpuUsagePosition = 0, kGpuUsageNormal, kGpuUsageColor, kGpuUsageTexCoord
};
struct GpuVertexElement {
  uint16_t offset;
  GpuDeclType type;
  GpuDeclUsage usage;
  uint8_t usageIndex;
};

enum GpuTransform : uint32_t { kGpuTransformView = 0, kGpuTransformProjection, kGpuTransformWorld };

enum : uint32_t { kGpuClearTarget = 1, kGpuClearZBuffer = 2, kGpuClearStencil = 4 };

// Resource usage and lock flags.
enum : uint32_t {
  kGpuUsageDynamic = 1,
  kGpuUsageWriteOnly = 2,
  kGpuUsageRenderTarget = 4,
};
enum GpuPool : uint32_t { kGpuPoolDefault = 0, kGpuPoolManaged = 1, kGpuPoolSystemMem = 2 };
enum : uint32_t { kGpuLockDiscard = 1, kGpuLockNoOverwrite = 2, kGpuLockReadOnly = 4 };

enum GpuDepthFormat : uint32_t { kGpuDepthNone = 0, kGpuDepthD24S8 = 1, kGpuDepthD16 = 2 };
enum GpuSwapEffect : uint32_t { kGpuSwapDiscard = 1, kGpuSwapFlip = 2, kGpuSwapCopy = 3, kGpuSwapFlipEx = 5 };
enum : uint32_t { kGpuCreateSoftwareVP = 0x20, kGpuCreateHardwareVP = 0x40, kGpuCreateFpuPreserve = 0x2 };

struct GpuPresentParams {
  int backBufferWidth = 0;
  int backBufferHeight = 0;
  int backBufferCount = 1;
  int multiSampleType = 0;      // 0, 2, 4, 8 or 16
  GpuSwapEffect swapEffect = kGpuSwapCopy;
  bool windowed = true;
  bool autoDepthStencil = true;
  GpuDepthFormat depthFormat = kGpuDepthD24S8;
  bool vsync = true;            // the default presentation interval; false = immediate
};

struct GpuViewport {
  int x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

struct GpuCaps {
  uint32_t vertexShaderVersion = 0;   // low 16 bits: major << 8 | minor
  uint32_t pixelShaderVersion = 0;
  int numSimultaneousRTs = 1;
  bool fogTable = false;
  bool fogVertex = false;
  int maxTextureWidth = 0;
  int maxTextureHeight = 0;
  int numberOfAdaptersInGroup = 1;
  int masterAdapterOrdinal = 0;
  bool hardware = true;
};

struct GpuAdapterIdentifier {
  std::string description;
  std::string deviceName;
};

struct GpuDisplayMode {
  int width = 0, height = 0;
  int bitsPerPixel = 32;
  int refreshRate = 60;
  bool interlaced = false;
};

enum GpuLightType : uint32_t { kGpuLightPoint = 1, kGpuLightDirectional = 3 };
struct GpuLight {
  GpuLightType type = kGpuLightDirectional;
  float diffuse[4] = {0, 0, 0, 0};
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float range = 0.0f;
  float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
};
struct GpuMaterial {
  float diffuse[4] = {1, 1, 1, 1};
  float ambient[4] = {1, 1, 1, 1};
};
constexpr int kGpuMaxLights = 8;
constexpr int kGpuMaxStages = 8;

// Resources, owned by the device that made them; each back end keeps its
// own record behind these handles.
struct GpuTexture {};
struct GpuVertexBuffer {};
struct GpuVertexDecl {};
struct GpuProgram {};

// A program's uniform as the engine addresses it: values travel in registers
// of four, each register filling `columns` components; one element of the
// uniform takes `rows` registers (a matrix sends one register per column of
// the shading language's matrix). Samplers carry their texture stage as
// their register index.
enum GpuUniformType : uint32_t { kGpuUniformFloat = 0, kGpuUniformInt, kGpuUniformBool, kGpuUniformSampler };
struct GpuUniformDesc {
  std::string name;         // an array's name without its "[0]"
  GpuUniformType type = kGpuUniformFloat;
  uint32_t registerIndex = 0;
  uint32_t registerCount = 1;   // rows x elements
  uint32_t columns = 1, rows = 1, elements = 1;
};

// The graphics adapter as the system reports it, for os_get_info: its name
// and maker, the driver's version as two words (major << 16 | minor of the
// API version, then of the driver's own version when it gives one) and a
// stable identifier in the braced GUID layout.
struct GpuAdapterInfo {
  std::string name;
  std::string vendor;
  uint32_t driverVersionHigh = 0;
  uint32_t driverVersionLow = 0;
  std::string identifier = "{00000000-0000-0000-0000-000000000000}";
};

// The two version words of a driver's version text such as
// "4.5 (Core Profile) Mesa 22.3.6": the first "major.minor" gives the high
// word, the next one (the driver's own) the low word (0 when there is none).
uint32_t GpuVersionWords(const std::string& version, uint32_t* low);
// A braced GUID-layout identifier digested from the text: the same adapter
// and driver always give the same identifier.
std::string GpuIdentifier(const std::string& text);

// Which stage a program failed in.
enum GpuProgramStage : int { kGpuStageVertex = 0, kGpuStageFragment = 1, kGpuStageLink = 2 };

class IGpuDevice {
 public:
  virtual ~IGpuDevice() = default;

  // What the device really is, for the start-up log (the renderer and the
  // version its driver reports); empty when the back end has nothing to say.
  virtual std::string Describe() const { return {}; }
  virtual GpuAdapterInfo AdapterInfo() const { return {}; }
  // True for a device whose draws leave no trace anyone can read (the null
  // device that records nothing): a caller may skip building what only a
  // draw would use.
  virtual bool DrawsNothing() const { return false; }

  // Lost-device protocol: kGpuOk, kGpuErrDeviceLost (cannot reset yet) or
  // kGpuErrDeviceNotReset (call Reset). Reset returns every render, sampler
  // and stage state, the transforms, the viewport and the lights to their
  // defaults; textures and vertex buffers survive it.
  virtual GpuResult TestCooperativeLevel() = 0;
  virtual GpuResult Reset(const GpuPresentParams& params) = 0;
  // Makes the device report itself lost until the next successful Reset, as
  // a display change or a locked screen would.
  virtual void SimulateDeviceLoss() = 0;

  virtual GpuResult BeginScene() = 0;
  virtual GpuResult EndScene() = 0;
  virtual GpuResult Present() = 0;
  // Whether the display is between frames; true where that cannot be known.
  virtual bool GetRasterStatus(bool* inVBlank) = 0;
  virtual void GetDeviceCaps(GpuCaps* caps) = 0;

  virtual void SetRenderState(GpuRenderState state, uint32_t value) = 0;
  virtual void SetSamplerState(uint32_t stage, GpuSamplerState state, uint32_t value) = 0;
  virtual void SetTextureStageState(uint32_t stage, GpuStageState state, GpuStageOp op) = 0;

  virtual GpuTexture* CreateTexture(int width, int height, uint32_t usage, GpuPool pool) = 0;
  virtual void ReleaseTexture(GpuTexture* texture) = 0;
  // Rows of 0xAARRGGBB words from the top; *pitch in bytes. Unlock uploads.
  virtual void* LockRect(GpuTexture* texture, int* pitch, uint32_t flags) = 0;
  virtual GpuResult UnlockRect(GpuTexture* texture) = 0;
  virtual void SetTexture(uint32_t stage, GpuTexture* texture) = 0;

  // Null is the back buffer. Setting slot 0 resets the viewport to the whole
  // target. GetRenderTarget fails for an empty slot.
  virtual GpuResult SetRenderTarget(uint32_t slot, GpuTexture* target) = 0;
  virtual GpuResult GetRenderTarget(uint32_t slot, GpuTexture** target) = 0;
  // Copies a rectangle of a render target (null: back buffer) as rows of
  // 0xAARRGGBB words from the top.
  virtual GpuResult ReadPixels(GpuTexture* target, int x, int y, int w, int h, uint32_t* out) = 0;
  // Puts the back buffer on the window itself (true), so Present has nothing
  // to copy, or back in an image of its own that Present copies (false).
  // Either way the back buffer keeps what it shows. Answers whether the back
  // buffer is now where it was asked to be; a device that cannot draw on the
  // window directly only ever keeps it apart.
  virtual bool SetBackBufferOnWindow(bool on) { return !on; }
  // Copies the whole back buffer into a render target of its size.
  virtual GpuResult CopyBackBufferTo(GpuTexture*) { return kGpuErrNotAvailable; }
  // Copies a w x h rectangle from (sx, sy) of one render target to (x, y)
  // of another on the device, rows from the top, nothing read back; the
  // rectangles lie inside both. A device that cannot (or two targets that
  // are one) answers kGpuErrNotAvailable and the caller copies otherwise.
  virtual GpuResult CopyRect(GpuTexture*, int, int, GpuTexture*, int, int, int, int) { return kGpuErrNotAvailable; }
  // Times the device has made the renderer finish what it was given so far
  // (fences, flushes, finishes and presents), since it was made: on a
  // renderer that builds a scene of all the draws between two of them, the
  // number of scenes. A device without such breaks answers 0.
  virtual uint64_t SceneBreaks() const { return 0; }
  // Draws made with blending asked for but left off, because every fragment
  // came out opaque and blending would have kept it as it is, since the
  // device was made. A device that always blends answers 0.
  virtual uint64_t UnblendedDraws() const { return 0; }
  // Bytes of storage the streamed vertex buffers hold, every copy counted.
  virtual uint64_t StreamStorageBytes() const { return 0; }
  // What the window shows after the last Present, as rows of 0xAARRGGBB
  // words from the top; out holds width x height words of the window's size.
  // A window system need not keep a readable front buffer after the swap,
  // so it is read from a copy Present makes of its frame, and only while
  // KeepPresentedFrames asked for those copies (before the first frame so
  // asked for, from the window's front buffer); kGpuErrNotAvailable when
  // the last frame presented was not kept.
  virtual GpuResult GetFrontBufferData(int* width, int* height, std::vector<uint32_t>* out) = 0;
  // Whether each Present copies the frame it shows for GetFrontBufferData.
  // Off until a reader of the shown frames asks: the copy costs every frame
  // a blit of the whole window, and a frame nobody reads needs none.
  virtual void KeepPresentedFrames(bool keep) { (void)keep; }
  // Frames copied by Present for GetFrontBufferData since the device was made.
  virtual uint64_t PresentedFramesKept() const { return 0; }

  virtual GpuVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, GpuPool pool) = 0;
  virtual void ReleaseVertexBuffer(GpuVertexBuffer* buffer) = 0;
  // size 0 locks to the end of the buffer.
  virtual void* Lock(GpuVertexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) = 0;
  virtual GpuResult Unlock(GpuVertexBuffer* buffer) = 0;
  virtual GpuVertexDecl* CreateVertexDeclaration(const GpuVertexElement* elements, int count) = 0;
  virtual void ReleaseVertexDeclaration(GpuVertexDecl* decl) = 0;

  virtual void SetFVF(uint32_t fvf) = 0;
  virtual void SetVertexDeclaration(GpuVertexDecl* decl) = 0;
  virtual void SetStreamSource(uint32_t stream, GpuVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) = 0;
  virtual GpuResult DrawPrimitive(GpuPrimitive kind, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual GpuResult DrawPrimitiveUP(GpuPrimitive kind, uint32_t primitiveCount, const void* vertices, uint32_t stride) = 0;

  virtual void SetTransform(GpuTransform kind, const float matrix[16]) = 0;
  virtual void SetViewport(const GpuViewport& viewport) = 0;
  virtual void GetViewport(GpuViewport* viewport) = 0;
  // Clears the viewport rectangle, whatever the colour-write and depth-write
  // states say.
  virtual GpuResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;

  virtual void SetLight(uint32_t index, const GpuLight& light) = 0;
  virtual void LightEnable(uint32_t index, bool on) = 0;
  virtual void SetMaterial(const GpuMaterial& material) = 0;

  // Constant registers of the current vertex or pixel program, four floats each.
  virtual void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
  virtual void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;

  // Programs from shading-language texts (GLSL 330 for OpenGL, without or
  // with its "#version" line). The vertex program's main writes gl_Position
  // in the device's clip space (depth 0..w, y up); the device adds its own
  // pixel-centre and orientation fix after it. Attributes named
  // "in_Position", "in_Normal", "in_Colour" (or "in_Color") and
  // "in_TextureCoord" receive the vertex fields; in_Colour arrives as
  // (red, green, blue, alpha). Null on failure, with the compiler's messages
  // and the failing stage.
  virtual GpuProgram* CreateProgram(const char* vertexSource, const char* fragmentSource,
                                    const char* const* attributes, int attributeCount, std::string* messages,
                                    GpuProgramStage* failedStage) = 0;
  virtual void ReleaseProgram(GpuProgram* program) = 0;
  // The program's uniforms in a fixed order; the index into this list names
  // a uniform to the setters below.
  virtual void GetProgramUniforms(GpuProgram* program, std::vector<GpuUniformDesc>* out) = 0;
  // Null returns to the fixed-function drawing.
  virtual void SetProgram(GpuProgram* program) = 0;
  // Values for a uniform of the current program: registers x 4 values, cut
  // to the uniform's register count; integer and boolean uniforms take the
  // values truncated. Nothing happens without a program or for a bad index.
  virtual void SetProgramUniformF(uint32_t uniform, const float* data, uint32_t registers) = 0;
  virtual void SetProgramUniformI(uint32_t uniform, const int32_t* data, uint32_t registers) = 0;
};

// The device factory for one kind of back end, with its adapters.
class IGpuSystem {
 public:
  virtual ~IGpuSystem() = default;
  virtual const char* Name() const = 0;
  virtual int GetAdapterCount() = 0;
  virtual bool GetAdapterIdentifier(int adapter, GpuAdapterIdentifier* out) = 0;
  virtual bool GetDeviceCaps(int adapter, GpuCaps* out) = 0;
  virtual int GetAdapterModeCount(int adapter) = 0;
  virtual bool EnumAdapterMode(int adapter, int index, GpuDisplayMode* out) = 0;
  virtual bool GetAdapterDisplayMode(int adapter, GpuDisplayMode* out) = 0;
  virtual bool CheckDeviceMultiSampleType(int adapter, int samples, bool windowed) = 0;
  // nativeWindow: the back end's window (SDL_Window* for OpenGL); the null
  // back ends ignore it.
  virtual GpuResult CreateDevice(int adapter, void* nativeWindow, uint32_t behaviour,
                                 const GpuPresentParams& params, IGpuDevice** out) = 0;
};

// OpenGL 3.3 core over SDL2; null when SDL video is not initialised.
IGpuSystem* CreateGlGpuSystem();
// Devices that draw nothing; textures and vertex buffers keep their bytes.
IGpuSystem* CreateNullGpuSystem();

// A null system whose devices append one line per call to a shared log, for
// tests of what the renderer sends. Lines read like
// "SetRenderState SrcBlend 2" or "DrawPrimitive TriangleList 0 4".
struct GpuCallLog {
  std::vector<std::string> lines;
  // Makes the next device creations fail (a driver that refuses a mode).
  int failCreations = 0;
  // Lines that start with prefix.
  int Count(const std::string& prefix) const;
  void Clear() { lines.clear(); }
};
IGpuSystem* CreateRecordingGpuSystem(GpuCallLog* log);

const char* GpuRenderStateName(GpuRenderState state);

}  // namespace os
