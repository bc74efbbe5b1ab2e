// The OpenGL device over SDL2: start-up and reset, presenting, render and
// sampler states, transforms, lights, and the adapter the system reports.
#include "os/gl/gpu_gl_internal.h"

namespace os::gl {

// Builds a one-line summary from the GL version and renderer strings and the window's drawable
// size. A missing string shows as "?", so the result always has the form "OpenGL <version>,
// <renderer>, <w>x<h>".
std::string GlGpuDevice::Describe() const {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return std::string("OpenGL ") + (version ? version : "?") + ", " + (renderer ? renderer : "?") + ", " +
         std::to_string(w) + "x" + std::to_string(h);
}

// Reads the renderer, vendor and version strings, with a missing string becoming empty. The
// version text is split by GpuVersionWords into a high word (returned) and a low word (written
// through the pointer). The identifier is derived from vendor, name and version joined by
// newlines, so a change in any of the three feeds into it.
GpuAdapterInfo GlGpuDevice::AdapterInfo() const {
  auto text = [](GLenum which) {
    const char* s = reinterpret_cast<const char*>(glGetString(which));
    return std::string(s ? s : "");
  };
  GpuAdapterInfo info;
  info.name = text(GL_RENDERER);
  info.vendor = text(GL_VENDOR);
  const std::string version = text(GL_VERSION);
  info.driverVersionHigh = GpuVersionWords(version, &info.driverVersionLow);
  info.identifier = GpuIdentifier(info.vendor + "\n" + info.name + "\n" + version);
  return info;
}

bool GlGpuDevice::Init(const GpuPresentParams& params) {
  // The common case is built at once, so a context that cannot compile
  // the pipeline is found here and not at the first draw.
  ProgramKey common;
  common.texture = true;
  common.colourOp = common.alphaOp = kGpuOpModulate;
  common.worldIdentity = true;
  // A false return here reaches CreateDevice, which deletes the device and reports the device as
  // not available.
  if (!ProgramFor(common)) return false;
  // Both entry points are looked up by name first; a non-null pointer is kept only if the matching
  // extension is listed or the context version is high enough.
  bufferStorage_ = reinterpret_cast<BufferStorageFn>(SDL_GL_GetProcAddress("glBufferStorage"));
  clipControl_ = reinterpret_cast<ClipControlFn>(SDL_GL_GetProcAddress("glClipControl"));
  // The version is folded to major*10+minor: a 4.3 context gives 43, below 45, so clip control is
  // dropped unless the extension is listed.
  if (clipControl_ && !HasExtension("GL_ARB_clip_control")) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 45) clipControl_ = nullptr;
  }
  // Same check for buffer storage at 4.4: a 4.3 context (43) loses glBufferStorage without
  // GL_ARB_buffer_storage, and streamed buffers then fall back to mapping per lock.
  if (bufferStorage_ && !HasExtension("GL_ARB_buffer_storage")) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 44) bufferStorage_ = nullptr;
  }
  // The vertex array must be bound before MakeQuadIndices binds the element array buffer, because
  // that binding is part of the vertex array's state and later indexed draws rely on it.
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  glGenBuffers(1, &upBuffer_);
  MakeQuadIndices();
  glGenSamplers(kGpuMaxStages, samplers_);
  // Read before ApplyPresentParams, which rejects a back buffer larger than this limit.
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  // The default colour of a missing colour field is white, as the renderer's
  // untextured, uncoloured vertices expect.
  glVertexAttrib4f(kAttrColour, 1, 1, 1, 1);
  // Flat-shaded attributes take their value from the first vertex of each primitive.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Rows of pixel data read or written by GL are taken to start on 4-byte boundaries.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return ApplyPresentParams(params) == kGpuOk;
}

// The context is made current first so that every GL delete below acts on this device's objects;
// the context itself is deleted last, after all of them.
GlGpuDevice::~GlGpuDevice() {
  SDL_GL_MakeCurrent(window_, context_);
  for (auto& p : gamePrograms_) glDeleteProgram(p->id);
  DestroyBackBuffer();
  if (shownFbo_) glDeleteFramebuffers(1, &shownFbo_);
  if (shownColour_) glDeleteRenderbuffers(1, &shownColour_);
  for (auto& p : programs_) glDeleteProgram(p.second->id);
  // Streamed buffers still alive are unmapped here; the GL buffer names themselves are not deleted
  // in this destructor.
  for (GlVertexBuffer* b : dynamicBuffers_) ReleaseStream(b);
  for (FrameFence& f : frameFences_) glDeleteSync(f.sync);
  glDeleteSamplers(kGpuMaxStages, samplers_);
  glDeleteBuffers(1, &upBuffer_);
  glDeleteBuffers(1, &quadIndices_);
  glDeleteVertexArrays(1, &vao_);
  SDL_GL_DeleteContext(context_);
}

// lost_ is cleared only when the new present parameters apply; on failure the device stays lost,
// so Present keeps returning kGpuErrDeviceLost and draws are dropped.
GpuResult GlGpuDevice::Reset(const GpuPresentParams& params) {
  GpuResult r = ApplyPresentParams(params);
  if (r != kGpuOk) return r;
  lost_ = false;
  return kGpuOk;
}

// While lost, nothing is presented. Otherwise a pending clear is applied before the frame is
// fenced, so the fence covers it. The scene-break count grows once per present.
GpuResult GlGpuDevice::Present() {
  if (lost_) return kGpuErrDeviceLost;
  ApplyPendingClear();
  FenceFrame();
  ++sceneBreaks_;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  // When drawing does not go straight to the window, the off-screen back buffer is copied to the
  // window here.
  if (!onWindow_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor test also clips a framebuffer blit, so it is turned off to copy the whole image.
    glDisable(GL_SCISSOR_TEST);
    // Destination rows run from h down to 0, flipping the top-down back buffer onto the window.
    // Nearest filtering is used when sizes match exactly; any scaling uses linear filtering.
    bool same = w == params_.backBufferWidth && h == params_.backBufferHeight;
    glBlitFramebuffer(0, 0, params_.backBufferWidth, params_.backBufferHeight, 0, h, w, 0,
                      GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  }
  // A frame nobody asked to read is not copied.
  if (keepShown_) KeepShownImage(w, h);
  else haveShown_ = false;
  // The blit changed the framebuffer bindings, so the current target is bound again after the
  // swap.
  SDL_GL_SwapWindow(window_);
  BindTargetFramebuffer();
  return kGpuOk;
}

// Always reports the beam as in vertical blank and always succeeds.
bool GlGpuDevice::GetRasterStatus(bool* inVBlank) {
  *inVBlank = true;
  return true;
}

// Resets every field to its default, then sets fixed shader versions, one render target, both fog
// kinds and a square texture limit taken from the caller.
void GlGpuDevice::FillCaps(GpuCaps* caps, int maxTexture) {
  *caps = GpuCaps();
  caps->vertexShaderVersion = 0xFFFE0300;
  caps->pixelShaderVersion = 0xFFFF0300;
  caps->numSimultaneousRTs = 1;
  caps->fogTable = true;
  caps->fogVertex = true;
  caps->maxTextureWidth = caps->maxTextureHeight = maxTexture;
}

// Out-of-range states are ignored. A value equal to the stored one is skipped unless forceStates_
// is set, which ApplyDefaults uses so every state reaches GL once. States with a GL switch are
// applied now; states the shader reads only mark their group changed by bumping its generation.
void GlGpuDevice::SetRenderState(GpuRenderState state, uint32_t value) {
  if (state >= kGpuRsCount) return;
  if (rs_[state] == value && !forceStates_) return;
  rs_[state] = value;
  switch (state) {
    case kGpuRsZEnable:
    case kGpuRsZFunc:
      ApplyDepth();
      break;
    case kGpuRsZWriteEnable:
      // Depth writes also decide whether the depth test is needed at all, so ApplyDepth runs
      // again.
      glDepthMask(value ? GL_TRUE : GL_FALSE);
      ApplyDepth();
      break;
    case kGpuRsAlphaFunc: case kGpuRsAlphaRef: ++generation_[kGroupAlphaTest]; break;
    case kGpuRsFogColor: case kGpuRsFogStart: case kGpuRsFogEnd: case kGpuRsFogDensity:
      ++generation_[kGroupFog];
      break;
    case kGpuRsAmbient: ++generation_[kGroupLights]; break;
    case kGpuRsFillMode:
      // Point and wireframe map to GL_POINT and GL_LINE; any other value fills.
      glPolygonMode(GL_FRONT_AND_BACK, value == kGpuFillPoint ? GL_POINT
                                       : value == kGpuFillWireframe ? GL_LINE : GL_FILL);
      break;
    case kGpuRsCullMode: ApplyCull(); break;
    case kGpuRsAlphaBlendEnable: SetGlBlend(value != 0); break;
    case kGpuRsSrcBlend: case kGpuRsDestBlend: case kGpuRsSeparateAlphaBlendEnable:
    case kGpuRsSrcBlendAlpha: case kGpuRsDestBlendAlpha:
      ApplyBlend();
      break;
    case kGpuRsColorWriteEnable: ApplyColourMask(); break;
    case kGpuRsStencilEnable:
      if (value) glEnable(GL_STENCIL_TEST); else glDisable(GL_STENCIL_TEST);
      break;
    case kGpuRsStencilFail: case kGpuRsStencilZFail: case kGpuRsStencilPass:
      // GL sets the three stencil operations together, so all three are rebuilt from the stored
      // values whichever one changed.
      glStencilOp(GlStencilOp(rs_[kGpuRsStencilFail]), GlStencilOp(rs_[kGpuRsStencilZFail]),
                  GlStencilOp(rs_[kGpuRsStencilPass]));
      break;
    case kGpuRsStencilFunc: case kGpuRsStencilRef: case kGpuRsStencilMask:
      // Likewise function, reference and mask are set together from the stored values.
      glStencilFunc(GlCompare(rs_[kGpuRsStencilFunc]), GLint(rs_[kGpuRsStencilRef]),
                    rs_[kGpuRsStencilMask]);
      break;
    case kGpuRsStencilWriteMask: glStencilMask(value); break;
    default: break;  // read by the shader at draw time
  }
}

// Out-of-range stages or states are ignored and unchanged values skipped; only the one changed
// parameter is pushed to this stage's sampler object.
void GlGpuDevice::SetSamplerState(uint32_t stage, GpuSamplerState state, uint32_t value) {
  if (stage >= kGpuMaxStages || state >= kGpuSampCount) return;
  if (sampler_[stage][state] == value) return;
  sampler_[stage][state] = value;
  ApplySamplerState(stage, state);
}

// Any state other than the colour operation is taken as the alpha operation.
void GlGpuDevice::SetTextureStageState(uint32_t stage, GpuStageState state, GpuStageOp op) {
  if (stage != 0) return;  // the fixed-function program has one stage
  if (state == kGpuStageColorOp) colourOp_ = op; else alphaOp_ = op;
}

// Kinds past the world transform are ignored and an identical matrix changes nothing.
// worldIdentity_ is kept current for the world matrix, matching the worldIdentity field the
// program key carries.
void GlGpuDevice::SetTransform(GpuTransform kind, const float m[16]) {
  if (kind > kGpuTransformWorld) return;
  if (std::memcmp(transforms_[kind], m, sizeof(float) * 16) == 0) return;
  std::memcpy(transforms_[kind], m, sizeof(float) * 16);
  if (kind == kGpuTransformWorld) worldIdentity_ = std::memcmp(m, kIdentity, sizeof kIdentity) == 0;
  ++generation_[kGroupTransforms];
}

void GlGpuDevice::SetViewport(const GpuViewport& v) {
  viewport_ = v;
  ++generation_[kGroupViewport];
  // The y origin goes through GlRow together with the height before reaching GL; the depth range
  // comes straight from minZ and maxZ.
  glViewport(v.x, GlRow(v.y, v.height), v.width, v.height);
  glDepthRange(v.minZ, v.maxZ);
}

// An index past kGpuMaxLights is ignored, but the lights group is still marked changed.
void GlGpuDevice::SetLight(uint32_t index, const GpuLight& light) {
  if (index < kGpuMaxLights) lights_[index] = light;
  ++generation_[kGroupLights];
}

void GlGpuDevice::LightEnable(uint32_t index, bool on) {
  if (index < kGpuMaxLights) lightOn_[index] = on;
  ++generation_[kGroupLights];
}

void GlGpuDevice::SetMaterial(const GpuMaterial& material) {
  material_ = material;
  ++generation_[kGroupLights];
}

// Rejects a non-positive size or one past maxTextureSize_, so Init must read that limit first. It
// then drops the old back buffer and clears the state tied to it before building a new one.
GpuResult GlGpuDevice::ApplyPresentParams(const GpuPresentParams& params) {
  if (params.backBufferWidth <= 0 || params.backBufferHeight <= 0 ||
      params.backBufferWidth > maxTextureSize_ || params.backBufferHeight > maxTextureSize_)
    return kGpuErrInvalidCall;
  SDL_GL_MakeCurrent(window_, context_);
  RestoreStale();
  DestroyBackBuffer();
  pendingClear_ = false;
  backDepthContents_ = DepthContents();
  windowDepthContents_ = DepthContents();
  onWindow_ = false;
  params_ = params;
  // Only D16 asks for a 16-bit depth buffer; every other format gets 24-bit depth with 8-bit
  // stencil.
  GLenum depthFormat = params.depthFormat == kGpuDepthD16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
  glGenFramebuffers(1, &backFbo_);
  // A texture like a render target's, so the two can trade storage.
  backColour_ = NewColourTexture(params.backBufferWidth, params.backBufferHeight);
  glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backColour_, 0);
  if (params.autoDepthStencil) {
    glGenRenderbuffers(1, &backDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, backDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, params.backBufferWidth, params.backBufferHeight);
    // The combined format is attached at the depth-stencil point, the 16-bit one at the depth
    // point only.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthFormat == GL_DEPTH24_STENCIL8
                                  ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, backDepth_);
    depthHasStencil_ = depthFormat == GL_DEPTH24_STENCIL8;
  }
  // glGetError also catches a failed texture or renderbuffer allocation; either failure destroys
  // the partial back buffer and reports out of memory.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
      glGetError() != GL_NO_ERROR) {
    DestroyBackBuffer();
    return kGpuErrOutOfMemory;
  }
  windowDepthFits_ = params.autoDepthStencil && WindowDepthIs(depthFormat);
  // With no render target set, BindTargetFramebuffer binds the new back buffer.
  target_ = nullptr;
  BindTargetFramebuffer();
  // A swap interval of 1 waits for vertical blank; 0 does not.
  SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
  target_ = nullptr;
  // Every render, sampler and fixed-function state is reset, as after a fresh start.
  ApplyDefaults();
  return kGpuOk;
}

void GlGpuDevice::ApplyDefaults() {
  // Values are listed in GpuRenderState order, one per state; any state past the last initialiser
  // gets zero.
  static const uint32_t defaults[kGpuRsCount] = {
    1, kGpuFillSolid, kGpuShadeGouraud, 1, 0, kGpuBlendOne, kGpuBlendZero, kGpuCullCCW,
    kGpuCmpLessEqual, 0, kGpuCmpAlways, 0, 0, 0, kGpuFogNone, BitsOfFloat(0.0f),
    BitsOfFloat(1.0f), BitsOfFloat(1.0f), 0, 1, kGpuFogNone, 0xF, 0, kGpuStencilKeep,
    kGpuStencilKeep, kGpuStencilKeep, kGpuCmpAlways, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0,
    kGpuBlendOne, kGpuBlendZero,
  };
  // With forceStates_ set, SetRenderState and SetGlBlend push each value to GL even if the stored
  // copy already matches.
  forceStates_ = true;
  for (uint32_t i = 0; i < kGpuRsCount; ++i) SetRenderState(GpuRenderState(i), defaults[i]);
  for (uint32_t s = 0; s < kGpuMaxStages; ++s) {
    sampler_[s][kGpuSampMagFilter] = kGpuFilterPoint;
    sampler_[s][kGpuSampMinFilter] = kGpuFilterPoint;
    sampler_[s][kGpuSampAddressU] = kGpuAddressWrap;
    sampler_[s][kGpuSampAddressV] = kGpuAddressWrap;
    ApplySampler(s);
    SetTexture(s, nullptr);
  }
  forceStates_ = false;
  // Every group is marked changed so all shader-read state is sent again at the next draw.
  for (uint64_t& g : generation_) ++g;
  attributesValid_ = false;
  colourOp_ = kGpuOpModulate;
  alphaOp_ = kGpuOpSelectTexture;
  // The first three transforms are set to identity, and worldIdentity_ agrees with that.
  for (int i = 0; i < 3; ++i) std::memcpy(transforms_[i], kIdentity, sizeof kIdentity);
  worldIdentity_ = true;
  for (int i = 0; i < kGpuMaxLights; ++i) {
    lights_[i] = GpuLight();
    lightOn_[i] = false;
  }
  material_ = GpuMaterial();
  fvf_ = 0;
  decl_ = nullptr;
  stream_ = nullptr;
  BindTargetFramebuffer();
  // The viewport covers the whole back buffer, using the new present parameters.
  GpuViewport v;
  v.width = params_.backBufferWidth;
  v.height = params_.backBufferHeight;
  SetViewport(v);
}

void GlGpuDevice::ApplyCull() {
  // The framebuffer is stored top-down, so a winding that is clockwise on
  // the screen is counter-clockwise in OpenGL's window coordinates.
  uint32_t c = rs_[kGpuRsCullMode];
  // Any mode other than clockwise or counter-clockwise turns culling off; the mode named becomes
  // GL's front face and back faces are culled.
  if (c == kGpuCullCW || c == kGpuCullCCW) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(c == kGpuCullCW ? GL_CW : GL_CCW);
  } else {
    glDisable(GL_CULL_FACE);
  }
}

// Maps both factors through GlBlend. The both-source-alpha modes override the destination, or swap
// source and destination for the inverse form.
void GlGpuDevice::ApplyBlend() {
  GLenum src = GlBlend(rs_[kGpuRsSrcBlend], false), dst = GlBlend(rs_[kGpuRsDestBlend], false);
  if (rs_[kGpuRsSrcBlend] == kGpuBlendBothSrcAlpha) dst = GL_ONE_MINUS_SRC_ALPHA;
  if (rs_[kGpuRsSrcBlend] == kGpuBlendBothInvSrcAlpha) { src = GL_ONE_MINUS_SRC_ALPHA; dst = GL_SRC_ALPHA; }
  if (rs_[kGpuRsSeparateAlphaBlendEnable])
    glBlendFuncSeparate(src, dst, GlBlend(rs_[kGpuRsSrcBlendAlpha], true),
                        GlBlend(rs_[kGpuRsDestBlendAlpha], true));
  else
    glBlendFuncSeparate(src, dst, src == GL_SRC_ALPHA_SATURATE ? GL_ONE : src, dst);
}

// Bits 1, 2, 4 and 8 enable red, green, blue and alpha: 0xF writes all, 0x7 leaves alpha
// untouched.
void GlGpuDevice::ApplyColourMask() {
  uint32_t m = rs_[kGpuRsColorWriteEnable];
  glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

// Example: Z enabled, function always, writes off gives test false and GL_DEPTH_TEST off. The
// function is still set so it is ready if writes turn on. depthTest_ caches the outcome for
// TryCopyDraw.
void GlGpuDevice::ApplyDepth() {
  // A test that always passes and writes nothing is no test at all.
  const bool test = rs_[kGpuRsZEnable] != 0 && !(rs_[kGpuRsZFunc] == kGpuCmpAlways && !rs_[kGpuRsZWriteEnable]);
  if (test) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
  depthTest_ = test;
  glDepthFunc(GlCompare(rs_[kGpuRsZFunc]));
}

// Any filter other than linear becomes nearest and any address mode other than wrap becomes
// clamp-to-edge; other states change no GL parameter.
void GlGpuDevice::ApplySamplerState(uint32_t s, GpuSamplerState state) {
  const GLuint id = samplers_[s];
  const uint32_t v = sampler_[s][state];
  switch (state) {
    case kGpuSampMagFilter: glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, v == kGpuFilterLinear ? GL_LINEAR : GL_NEAREST); break;
    case kGpuSampMinFilter: glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, v == kGpuFilterLinear ? GL_LINEAR : GL_NEAREST); break;
    case kGpuSampAddressU: glSamplerParameteri(id, GL_TEXTURE_WRAP_S, v == kGpuAddressWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE); break;
    case kGpuSampAddressV: glSamplerParameteri(id, GL_TEXTURE_WRAP_T, v == kGpuAddressWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE); break;
    default: break;
  }
}

// Pushes all four parameters at once and binds the sampler to texture unit s.
void GlGpuDevice::ApplySampler(uint32_t s) {
  GLuint id = samplers_[s];
  GLint mag = sampler_[s][kGpuSampMagFilter] == kGpuFilterLinear ? GL_LINEAR : GL_NEAREST;
  GLint min = sampler_[s][kGpuSampMinFilter] == kGpuFilterLinear ? GL_LINEAR : GL_NEAREST;
  glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, mag);
  glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, min);
  glSamplerParameteri(id, GL_TEXTURE_WRAP_S,
                      sampler_[s][kGpuSampAddressU] == kGpuAddressWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glSamplerParameteri(id, GL_TEXTURE_WRAP_T,
                      sampler_[s][kGpuSampAddressV] == kGpuAddressWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glBindSampler(s, id);
}

// Uses the indexed query because the core profile has no single extension string.
bool GlGpuDevice::HasExtension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (e && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

// Caches GL's blend switch so repeated calls cost nothing, except while forceStates_ makes every
// call reach GL.
void GlGpuDevice::SetGlBlend(bool on) {
  if (glBlend_ == on && !forceStates_) return;
  glBlend_ = on;
  if (on) glEnable(GL_BLEND); else glDisable(GL_BLEND);
}

// True when an opaque source comes out the same with blending off: with alpha 1, a source factor
// of one or source alpha keeps the source, and zero or inverse source alpha drops the target.
// Example: SrcAlpha/InvSrcAlpha gives src*1 + dst*0.
bool GlGpuDevice::BlendKeepsOpaqueSource() const {
  const auto keepsSource = [](uint32_t f) { return f == kGpuBlendOne || f == kGpuBlendSrcAlpha; };
  const auto dropsTarget = [](uint32_t f) { return f == kGpuBlendZero || f == kGpuBlendInvSrcAlpha; };
  const uint32_t src = rs_[kGpuRsSrcBlend], dst = rs_[kGpuRsDestBlend];
  // Both-source-alpha already gives the colour that pair, so only separate alpha factors can spoil
  // it.
  if (src == kGpuBlendBothSrcAlpha) return !rs_[kGpuRsSeparateAlphaBlendEnable] ||
                                           (keepsSource(rs_[kGpuRsSrcBlendAlpha]) &&
                                            dropsTarget(rs_[kGpuRsDestBlendAlpha]));
  if (!keepsSource(src) || !dropsTarget(dst)) return false;
  return !rs_[kGpuRsSeparateAlphaBlendEnable] ||
         (keepsSource(rs_[kGpuRsSrcBlendAlpha]) && dropsTarget(rs_[kGpuRsDestBlendAlpha]));
}

}  // namespace os::gl

namespace os {

namespace {

using gl::GlGpuDevice;

// Reports a single adapter, index 0; every query for another index fails or returns an empty
// answer.
class GlGpuSystem final : public IGpuSystem {
 public:
  const char* Name() const override { return "opengl"; }
  int GetAdapterCount() override { return 1; }

  // Fixed details: the renderer's driver-specific paths key on the adapter's
  // description, and none of them applies to this back end.
  bool GetAdapterIdentifier(int adapter, GpuAdapterIdentifier* out) override {
    if (adapter != 0) return false;
    out->description = "OpenGL 3.3 core device";
    out->deviceName = "opengl";
    return true;
  }
  // Uses a fixed 8192 texture limit, since no context exists here; the device itself reads
  // GL_MAX_TEXTURE_SIZE.
  bool GetDeviceCaps(int adapter, GpuCaps* out) override {
    if (adapter != 0) return false;
    GlGpuDevice::FillCaps(out, 8192);
    return true;
  }
  int GetAdapterModeCount(int adapter) override {
    if (adapter != 0) return 0;
    int n = SDL_GetNumDisplayModes(0);
    // At least one mode is reported, so a failed SDL query still lists the desktop mode, which
    // EnumAdapterMode serves as index 0.
    return n > 0 ? n : 1;
  }
  bool EnumAdapterMode(int adapter, int index, GpuDisplayMode* out) override {
    if (adapter != 0 || index < 0) return false;
    SDL_DisplayMode mode;
    if (SDL_GetNumDisplayModes(0) <= 0) {
      return index == 0 && GetAdapterDisplayMode(0, out);
    }
    if (SDL_GetDisplayMode(0, index, &mode) != 0) return false;
    Fill(mode, out);
    return true;
  }
  bool GetAdapterDisplayMode(int adapter, GpuDisplayMode* out) override {
    if (adapter != 0) return false;
    SDL_DisplayMode mode;
    // A failed query or empty desktop still succeeds, reporting 1024x768.
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
      *out = GpuDisplayMode();
      out->width = 1024;
      out->height = 768;
      return true;
    }
    Fill(mode, out);
    return true;
  }
  bool CheckDeviceMultiSampleType(int adapter, int samples, bool) override {
    // Only the no-multisampling type is accepted.
    return adapter == 0 && samples == 0;
  }

  GpuResult CreateDevice(int adapter, void* nativeWindow, uint32_t, const GpuPresentParams& params,
                         IGpuDevice** out) override {
    *out = nullptr;
    // The native window must be an SDL window; the context attributes must be set before the
    // context is created.
    if (adapter != 0 || !nativeWindow) return kGpuErrInvalidCall;
    SDL_Window* window = static_cast<SDL_Window*>(nativeWindow);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      std::fprintf(stderr, "SDL_GL_CreateContext failed: %s\n", SDL_GetError());
      return kGpuErrNotAvailable;
    }
    // Made current before the device is built, because Init issues GL calls at once; a failed Init
    // deletes the device, whose destructor also deletes the context.
    SDL_GL_MakeCurrent(window, context);
    GlGpuDevice* device = new GlGpuDevice(window, context);
    if (!device->Init(params)) {
      delete device;
      return kGpuErrNotAvailable;
    }
    *out = device;
    return kGpuOk;
  }

 private:
  // Any depth other than 16 bits is reported as 32, and an unknown refresh rate of 0 as 60.
  static void Fill(const SDL_DisplayMode& mode, GpuDisplayMode* out) {
    *out = GpuDisplayMode();
    out->width = mode.w;
    out->height = mode.h;
    int bpp = int(SDL_BITSPERPIXEL(mode.format));
    // A 24-bit desktop is the 32-bit colour the renderer asks for, less padding.
    out->bitsPerPixel = bpp == 16 ? 16 : 32;
    out->refreshRate = mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  }
};

}  // namespace

IGpuSystem* CreateGlGpuSystem() {
  // Returns null unless SDL's video subsystem is already up; otherwise the caller owns the new
  // system.
  if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) return nullptr;
  return new GlGpuSystem;
}

}  // namespace os
