// The graphics device over OpenGL 3.3 core through SDL2.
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

namespace os {

namespace {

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
  std::vector<GLsync> fences;         // one per slot: its draws are done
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
  struct Scan {
    bool valid = false;
    uint32_t offset = 0, stride = 0, vertices = 0;
    int colourAt = -1;
    bool result = false;
  };
  Scan opaqueScan, quadScan;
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

// Values per register and registers per element of a uniform type; false
// for types the engine cannot address.
bool DescribeUniformType(GLenum t, GpuUniformType* type, uint32_t* columns, uint32_t* rows) {
  *rows = 1;
  switch (t) {
    case GL_FLOAT: *type = kGpuUniformFloat; *columns = 1; return true;
    case GL_FLOAT_VEC2: *type = kGpuUniformFloat; *columns = 2; return true;
    case GL_FLOAT_VEC3: *type = kGpuUniformFloat; *columns = 3; return true;
    case GL_FLOAT_VEC4: *type = kGpuUniformFloat; *columns = 4; return true;
    case GL_INT: *type = kGpuUniformInt; *columns = 1; return true;
    case GL_INT_VEC2: *type = kGpuUniformInt; *columns = 2; return true;
    case GL_INT_VEC3: *type = kGpuUniformInt; *columns = 3; return true;
    case GL_INT_VEC4: *type = kGpuUniformInt; *columns = 4; return true;
    case GL_BOOL: *type = kGpuUniformBool; *columns = 1; return true;
    case GL_BOOL_VEC2: *type = kGpuUniformBool; *columns = 2; return true;
    case GL_BOOL_VEC3: *type = kGpuUniformBool; *columns = 3; return true;
    case GL_BOOL_VEC4: *type = kGpuUniformBool; *columns = 4; return true;
    // One register per matrix column, holding that column's rows.
    case GL_FLOAT_MAT2: *type = kGpuUniformFloat; *columns = 2; *rows = 2; return true;
    case GL_FLOAT_MAT3: *type = kGpuUniformFloat; *columns = 3; *rows = 3; return true;
    case GL_FLOAT_MAT4: *type = kGpuUniformFloat; *columns = 4; *rows = 4; return true;
    case GL_FLOAT_MAT2x3: *type = kGpuUniformFloat; *columns = 3; *rows = 2; return true;
    case GL_FLOAT_MAT2x4: *type = kGpuUniformFloat; *columns = 4; *rows = 2; return true;
    case GL_FLOAT_MAT3x2: *type = kGpuUniformFloat; *columns = 2; *rows = 3; return true;
    case GL_FLOAT_MAT3x4: *type = kGpuUniformFloat; *columns = 4; *rows = 3; return true;
    case GL_FLOAT_MAT4x2: *type = kGpuUniformFloat; *columns = 2; *rows = 4; return true;
    case GL_FLOAT_MAT4x3: *type = kGpuUniformFloat; *columns = 3; *rows = 4; return true;
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_ARRAY: case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
      *type = kGpuUniformSampler; *columns = 1; return true;
    default: return false;
  }
}

int AttributeLocation(const char* name) {
  static const struct { const char* name; int location; } kNames[] = {
      {"in_Position", kAttrPosition}, {"in_Normal", kAttrNormal}, {"in_Colour", kAttrColour},
      {"in_Color", kAttrColour}, {"in_TextureCoord", kAttrTexCoord}};
  for (const auto& n : kNames)
    if (std::strcmp(n.name, name) == 0) return n.location;
  return -1;
}

// The program text as compiled: a "#version 330 core" line unless the text
// brings its own, and for the vertex stage the game's main renamed and
// wrapped by one that applies the device's clip-space fix.
std::string AssembleSource(const char* source, bool vertex) {
  std::string text = source ? source : "";
  std::string version = "#version 330 core\n";
  int firstLine = 1;
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && text.compare(start, 8, "#version") == 0) {
    const size_t nl = text.find('\n', start);
    version = nl == std::string::npos ? text + "\n" : text.substr(0, nl + 1);
    for (char c : version) firstLine += c == '\n';
    text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
  }
  std::string out = version;
  if (vertex) out += "#define main gg_UserMain\n";
  out += "#line " + std::to_string(firstLine) + "\n" + text + "\n";
  if (vertex) {
    out += "#undef main\n"
           "uniform vec2 gg_PixelShift;\n"
           "void main() {\n"
           "  gg_UserMain();\n"
           "  vec4 p = gl_Position;\n"
           "  gl_Position = vec4(p.x + gg_PixelShift.x * p.w, -p.y + gg_PixelShift.y * p.w, 2.0 * p.z - p.w, p.w);\n"
           "}\n";
  }
  return out;
}

GLuint CompileStage(GLenum kind, const std::string& text, std::string* messages) {
  GLuint s = glCreateShader(kind);
  const char* parts[1] = {text.c_str()};
  glShaderSource(s, 1, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0, length = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
  if (!ok) {
    std::string log(size_t(length > 1 ? length : 1), '\0');
    glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    *messages = log.empty() ? "compilation failed" : log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The fixed-function pipeline as one program text; each combination of the
// states below compiles to its own program, so a common 2D draw (a texel
// times the vertex colour, no alpha test, no fog, no lighting) runs no
// branch per vertex or pixel and no discard.
const char kVertexSource[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;      // bytes in memory order B, G, R, A
layout(location = 3) in vec2 aTexCoord;
uniform vec2 uPixelShift;                   // 1 / viewport width, 1 / viewport height
#if PRE_TRANSFORMED
uniform vec2 uViewportOrigin, uViewportSize;
#else
uniform mat4 uWorld, uView, uProj;          // row-major data read as the transpose
#endif
#if LIGHTING
uniform vec3 uAmbient;
uniform vec3 uMaterialAmbient;
uniform int uLightOn[8];
uniform int uLightType[8];
uniform vec3 uLightDiffuse[8];
uniform vec3 uLightPosition[8];
uniform vec3 uLightDirection[8];
uniform vec4 uLightAttenuation[8];          // a0, a1, a2, range
#endif
VARYING vec4 vColour;
out vec2 vTexCoord;
#if FOG_MODE != 0
out float vFogDistance;
#endif
void main() {
  vec4 colour = aColour.bgra;
  vec4 clip;
#if PRE_TRANSFORMED
  // Screen positions with 1/w in the fourth component.
  vec2 ndc = (aPosition.xy - uViewportOrigin) / uViewportSize * 2.0 - 1.0;
  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
  clip = vec4(ndc.x * w, -ndc.y * w, aPosition.z * w, w);
#if FOG_MODE != 0
  vFogDistance = aPosition.z;
#endif
#else
#if WORLD_IDENTITY
  vec4 world = vec4(aPosition.xyz, 1.0);    // what the identity would give, one product less
#else
  vec4 world = uWorld * vec4(aPosition.xyz, 1.0);
#endif
  vec4 view = uView * world;
  clip = uProj * view;
#if LIGHTING
  vec3 n = mat3(uWorld) * aNormal;
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0);
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    if (uLightOn[i] == 0) continue;
    vec3 toLight;
    float att = 1.0;
    if (uLightType[i] == 3) {
      toLight = -normalize(uLightDirection[i]);
    } else {
      vec3 d = uLightPosition[i] - world.xyz;
      float dist = length(d);
      if (dist > uLightAttenuation[i].w) continue;
      toLight = dist > 0.0 ? d / dist : vec3(0.0);
      float q = uLightAttenuation[i].x + uLightAttenuation[i].y * dist +
                uLightAttenuation[i].z * dist * dist;
      att = q > 0.0 ? 1.0 / q : 1.0;
    }
    sum += uLightDiffuse[i] * max(dot(n, toLight), 0.0) * att;
  }
  colour.rgb = clamp(uAmbient * uMaterialAmbient + colour.rgb * sum, 0.0, 1.0);
#endif
#if FOG_MODE != 0
#if FOG_SOURCE == 1
  vFogDistance = clip.w != 0.0 ? clip.z / clip.w : clip.z;
#elif FOG_SOURCE == 2
  vFogDistance = clip.w;
#elif FOG_SOURCE == 3
  vFogDistance = view.z;
#else
  vFogDistance = length(view.xyz);
#endif
#endif
#endif
  vColour = colour;
  vTexCoord = aTexCoord;
  gl_Position = vec4(clip.x + uPixelShift.x * clip.w, -clip.y + uPixelShift.y * clip.w,
                     2.0 * clip.z - clip.w, clip.w);
}
)";

// COLOUR_OP and ALPHA_OP: 1 the vertex colour, 2 the texel, 4 their product.
const char kFragmentSource[] = R"(
VARYING_IN vec4 vColour;
in vec2 vTexCoord;
out vec4 fragColour;
#if HAS_TEXTURE
uniform sampler2D uTexture;
#endif
#if ALPHA_TEST
uniform int uAlphaFunc;
uniform float uAlphaRef;
bool Compare(int func, float a, float b) {
  if (func == 1) return false;
  if (func == 2) return a < b;
  if (func == 3) return a == b;
  if (func == 4) return a <= b;
  if (func == 5) return a > b;
  if (func == 6) return a != b;
  if (func == 7) return a >= b;
  return true;
}
#endif
#if FOG_MODE != 0
in float vFogDistance;
uniform vec3 uFogColour;
uniform float uFogStart, uFogEnd, uFogDensity;
#endif
void main() {
#if HAS_TEXTURE
  vec4 texel = texture(uTexture, vTexCoord);
#else
  vec4 texel = vec4(1.0);
#endif
#if COLOUR_OP == 4 && ALPHA_OP == 4
  vec4 c = texel * vColour;
#else
  vec4 c;
#if COLOUR_OP == 4
  c.rgb = texel.rgb * vColour.rgb;
#elif COLOUR_OP == 2
  c.rgb = texel.rgb;
#else
  c.rgb = vColour.rgb;
#endif
#if ALPHA_OP == 4
  c.a = texel.a * vColour.a;
#elif ALPHA_OP == 2
  c.a = texel.a;
#else
  c.a = vColour.a;
#endif
#endif
#if ALPHA_TEST
  if (!Compare(uAlphaFunc, floor(c.a * 255.0 + 0.5), uAlphaRef)) discard;
#endif
#if FOG_MODE != 0
  float d = vFogDistance, f;
#if FOG_MODE == 3
  f = uFogEnd != uFogStart ? (uFogEnd - d) / (uFogEnd - uFogStart) : 1.0;
#elif FOG_MODE == 1
  f = exp(-d * uFogDensity);
#else
  f = exp(-(d * uFogDensity) * (d * uFogDensity));
#endif
  c.rgb = mix(uFogColour, c.rgb, clamp(f, 0.0, 1.0));
#endif
  fragColour = c;
}
)";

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

GLuint CompileShader(GLenum kind, const std::string& prelude, const char* body) {
  GLuint s = glCreateShader(kind);
  const char* parts[2] = {prelude.c_str(), body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "GL shader compilation failed: %s\n", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

bool BuildProgram(Program* p, const ProgramKey& key) {
  std::string defines = "#version 330 core\n";
  const auto Define = [&defines](const char* name, int value) {
    defines += std::string("#define ") + name + " " + std::to_string(value) + "\n";
  };
  Define("PRE_TRANSFORMED", key.preTransformed);
  Define("LIGHTING", key.lighting);
  Define("HAS_TEXTURE", key.texture);
  Define("ALPHA_TEST", key.alphaTest);
  Define("FOG_MODE", key.fogMode);
  Define("FOG_SOURCE", key.fogSource);
  Define("COLOUR_OP", key.colourOp);
  Define("ALPHA_OP", key.alphaOp);
  Define("WORLD_IDENTITY", key.worldIdentity);
  GLuint vs = CompileShader(GL_VERTEX_SHADER, defines + (key.flat ? "#define VARYING flat out\n" : "#define VARYING out\n"),
                            kVertexSource);
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER,
                            defines + (key.flat ? "#define VARYING_IN flat in\n" : "#define VARYING_IN in\n"),
                            kFragmentSource);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return false;
  }
  p->id = glCreateProgram();
  glAttachShader(p->id, vs);
  glAttachShader(p->id, fs);
  glLinkProgram(p->id);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(p->id);
    p->id = 0;
    return false;
  }
  p->key = key;
  auto U = [p](const char* name) { return glGetUniformLocation(p->id, name); };
  p->world = U("uWorld"); p->view = U("uView"); p->proj = U("uProj");
  p->pixelShift = U("uPixelShift");
  p->viewportOrigin = U("uViewportOrigin"); p->viewportSize = U("uViewportSize");
  p->ambient = U("uAmbient"); p->materialAmbient = U("uMaterialAmbient");
  p->lightOn = U("uLightOn"); p->lightType = U("uLightType"); p->lightDiffuse = U("uLightDiffuse");
  p->lightPosition = U("uLightPosition"); p->lightDirection = U("uLightDirection");
  p->lightAttenuation = U("uLightAttenuation");
  p->alphaFunc = U("uAlphaFunc"); p->alphaRef = U("uAlphaRef");
  p->fogColour = U("uFogColour"); p->fogStart = U("uFogStart");
  p->fogEnd = U("uFogEnd"); p->fogDensity = U("uFogDensity");
  glUseProgram(p->id);
  glUniform1i(U("uTexture"), 0);
  return true;
}

float FloatBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
uint32_t BitsOfFloat(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

void ColourToFloats(uint32_t argb, float out[3]) {
  out[0] = float((argb >> 16) & 0xFF) / 255.0f;
  out[1] = float((argb >> 8) & 0xFF) / 255.0f;
  out[2] = float(argb & 0xFF) / 255.0f;
}

GLenum GlCompare(uint32_t f) {
  static const GLenum table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? table[f] : GL_ALWAYS;
}

GLenum GlBlend(uint32_t b, bool alphaSide) {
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

GLenum GlStencilOp(uint32_t op) {
  static const GLenum table[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return op <= 8 ? table[op] : GL_KEEP;
}

GLenum GlPrimitive(GpuPrimitive kind) {
  switch (kind) {
    case kGpuPointList: return GL_POINTS;
    case kGpuLineList: return GL_LINES;
    case kGpuLineStrip: return GL_LINE_STRIP;
    case kGpuTriangleList: return GL_TRIANGLES;
    case kGpuTriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

uint32_t VertexCount(GpuPrimitive kind, uint32_t primitives) {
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
// The most vertices one draw call sends before a flush.
constexpr uint32_t kPieceVertices = 32768;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class GlGpuDevice final : public IGpuDevice {
 public:
  GlGpuDevice(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}

  std::string Describe() const override {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return std::string("OpenGL ") + (version ? version : "?") + ", " + (renderer ? renderer : "?") + ", " +
           std::to_string(w) + "x" + std::to_string(h);
  }

  bool Init(const GpuPresentParams& params) {
    // The common case is built at once, so a context that cannot compile
    // the pipeline is found here and not at the first draw.
    ProgramKey common;
    common.texture = true;
    common.colourOp = common.alphaOp = kGpuOpModulate;
    common.worldIdentity = true;
    if (!ProgramFor(common)) return false;
    bufferStorage_ = reinterpret_cast<BufferStorageFn>(SDL_GL_GetProcAddress("glBufferStorage"));
    clipControl_ = reinterpret_cast<ClipControlFn>(SDL_GL_GetProcAddress("glClipControl"));
    if (clipControl_ && !HasExtension("GL_ARB_clip_control")) {
      GLint major = 0, minor = 0;
      glGetIntegerv(GL_MAJOR_VERSION, &major);
      glGetIntegerv(GL_MINOR_VERSION, &minor);
      if (major * 10 + minor < 45) clipControl_ = nullptr;
    }
    if (bufferStorage_ && !HasExtension("GL_ARB_buffer_storage")) {
      GLint major = 0, minor = 0;
      glGetIntegerv(GL_MAJOR_VERSION, &major);
      glGetIntegerv(GL_MINOR_VERSION, &minor);
      if (major * 10 + minor < 44) bufferStorage_ = nullptr;
    }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &upBuffer_);
    MakeQuadIndices();
    glGenSamplers(kGpuMaxStages, samplers_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // The default colour of a missing colour field is white, as the renderer's
    // untextured, uncoloured vertices expect.
    glVertexAttrib4f(kAttrColour, 1, 1, 1, 1);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return ApplyPresentParams(params) == kGpuOk;
  }

  ~GlGpuDevice() override {
    SDL_GL_MakeCurrent(window_, context_);
    for (auto& p : gamePrograms_) glDeleteProgram(p->id);
    DestroyBackBuffer();
    for (auto& p : programs_) glDeleteProgram(p.second->id);
    for (GlVertexBuffer* b : dynamicBuffers_) ReleaseStream(b);
    glDeleteSamplers(kGpuMaxStages, samplers_);
    glDeleteBuffers(1, &upBuffer_);
    glDeleteBuffers(1, &quadIndices_);
    glDeleteVertexArrays(1, &vao_);
    SDL_GL_DeleteContext(context_);
  }

  GpuResult TestCooperativeLevel() override { return lost_ ? kGpuErrDeviceNotReset : kGpuOk; }

  GpuResult Reset(const GpuPresentParams& params) override {
    GpuResult r = ApplyPresentParams(params);
    if (r != kGpuOk) return r;
    lost_ = false;
    return kGpuOk;
  }
  void SimulateDeviceLoss() override { lost_ = true; }

  GpuResult BeginScene() override { return kGpuOk; }
  GpuResult EndScene() override { return kGpuOk; }

  GpuResult Present() override {
    if (lost_) return kGpuErrDeviceLost;
    ApplyPendingClear();
    if (onWindow_) {
      SDL_GL_SwapWindow(window_);
      BindTargetFramebuffer();
      return kGpuOk;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    bool same = w == params_.backBufferWidth && h == params_.backBufferHeight;
    glBlitFramebuffer(0, 0, params_.backBufferWidth, params_.backBufferHeight, 0, h, w, 0,
                      GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window_);
    BindTargetFramebuffer();
    return kGpuOk;
  }

  bool GetRasterStatus(bool* inVBlank) override {
    *inVBlank = true;
    return true;
  }

  void GetDeviceCaps(GpuCaps* caps) override { FillCaps(caps, maxTextureSize_); }

  static void FillCaps(GpuCaps* caps, int maxTexture) {
    *caps = GpuCaps();
    caps->vertexShaderVersion = 0xFFFE0300;
    caps->pixelShaderVersion = 0xFFFF0300;
    caps->numSimultaneousRTs = 1;
    caps->fogTable = true;
    caps->fogVertex = true;
    caps->maxTextureWidth = caps->maxTextureHeight = maxTexture;
  }

  void SetRenderState(GpuRenderState state, uint32_t value) override {
    if (state >= kGpuRsCount) return;
    if (rs_[state] == value && !forceStates_) return;
    rs_[state] = value;
    switch (state) {
      case kGpuRsZEnable:
      case kGpuRsZFunc:
        ApplyDepth();
        break;
      case kGpuRsZWriteEnable:
        glDepthMask(value ? GL_TRUE : GL_FALSE);
        ApplyDepth();
        break;
      case kGpuRsAlphaFunc: case kGpuRsAlphaRef: ++generation_[kGroupAlphaTest]; break;
      case kGpuRsFogColor: case kGpuRsFogStart: case kGpuRsFogEnd: case kGpuRsFogDensity:
        ++generation_[kGroupFog];
        break;
      case kGpuRsAmbient: ++generation_[kGroupLights]; break;
      case kGpuRsFillMode:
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
        glStencilOp(GlStencilOp(rs_[kGpuRsStencilFail]), GlStencilOp(rs_[kGpuRsStencilZFail]),
                    GlStencilOp(rs_[kGpuRsStencilPass]));
        break;
      case kGpuRsStencilFunc: case kGpuRsStencilRef: case kGpuRsStencilMask:
        glStencilFunc(GlCompare(rs_[kGpuRsStencilFunc]), GLint(rs_[kGpuRsStencilRef]),
                      rs_[kGpuRsStencilMask]);
        break;
      case kGpuRsStencilWriteMask: glStencilMask(value); break;
      default: break;  // read by the shader at draw time
    }
  }

  void SetSamplerState(uint32_t stage, GpuSamplerState state, uint32_t value) override {
    if (stage >= kGpuMaxStages || state >= kGpuSampCount) return;
    if (sampler_[stage][state] == value) return;
    sampler_[stage][state] = value;
    ApplySamplerState(stage, state);
  }

  void SetTextureStageState(uint32_t stage, GpuStageState state, GpuStageOp op) override {
    if (stage != 0) return;  // the fixed-function program has one stage
    if (state == kGpuStageColorOp) colourOp_ = op; else alphaOp_ = op;
  }

  GpuTexture* CreateTexture(int width, int height, uint32_t usage, GpuPool) override {
    if (width <= 0 || height <= 0 || width > maxTextureSize_ || height > maxTextureSize_) return nullptr;
    GlTexture* t = new GlTexture;
    t->width = width;
    t->height = height;
    t->usage = usage;
    glGetError();
    t->id = NewColourTexture(width, height);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &t->id);
      delete t;
      return nullptr;
    }
    if (usage & kGpuUsageRenderTarget) {
      glGenFramebuffers(1, &t->fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
      AttachDepth(t);
      bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      BindTargetFramebuffer();
      if (!ok) {
        ReleaseTexture(t);
        return nullptr;
      }
    }
    return t;
  }

  void ReleaseTexture(GpuTexture* tHandle) override {
    GlTexture* t = static_cast<GlTexture*>(tHandle);
    if (!t) return;
    for (GlTexture*& bound : stages_) if (bound == t) bound = nullptr;
    if (stale_ == t) stale_ = nullptr;
    if (target_ == t) {
      target_ = nullptr;
      BindTargetFramebuffer();
    }
    if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
    if (t->ownDepth) glDeleteRenderbuffers(1, &t->ownDepth);
    glDeleteTextures(1, &t->id);
    delete t;
  }

  void* LockRect(GpuTexture* tHandle, int* pitch, uint32_t flags) override {
    GlTexture* t = static_cast<GlTexture*>(tHandle);
    if (!t || t->locked) return nullptr;
    if (t == stale_) RestoreStale();
    t->lockBuffer.assign(size_t(t->width) * size_t(t->height), 0);
    if (!(flags & kGpuLockDiscard)) {
      glActiveTexture(GL_TEXTURE0 + kGpuMaxStages);
      glBindTexture(GL_TEXTURE_2D, t->id);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, t->lockBuffer.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
    }
    t->locked = true;
    t->lockFlags = flags;
    *pitch = t->width * 4;
    return t->lockBuffer.data();
  }

  GpuResult UnlockRect(GpuTexture* tHandle) override {
    GlTexture* t = static_cast<GlTexture*>(tHandle);
    if (!t || !t->locked) return kGpuErrInvalidCall;
    t->locked = false;
    if (t == stale_) RestoreStale();
    if (!(t->lockFlags & kGpuLockReadOnly)) {
      t->opaque = !t->fbo && std::all_of(t->lockBuffer.begin(), t->lockBuffer.end(),
                                         [](uint32_t texel) { return texel >= 0xFF000000u; });
      glActiveTexture(GL_TEXTURE0 + kGpuMaxStages);
      glBindTexture(GL_TEXTURE_2D, t->id);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_BGRA,
                      GL_UNSIGNED_INT_8_8_8_8_REV, t->lockBuffer.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
    }
    std::vector<uint32_t>().swap(t->lockBuffer);
    return kGpuOk;
  }

  void SetTexture(uint32_t stage, GpuTexture* tHandle) override {
    GlTexture* t = static_cast<GlTexture*>(tHandle);
    if (stage >= kGpuMaxStages) return;
    // A released texture leaves its stages empty (and OpenGL its units
    // unbound), so an equal pointer here is still bound.
    if (stages_[stage] == t && !forceStates_) return;
    stages_[stage] = t;
    if (stage != 0) glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    if (stage != 0) glActiveTexture(GL_TEXTURE0);
  }

  GpuResult SetRenderTarget(uint32_t slot, GpuTexture* tHandle) override {
    GlTexture* t = static_cast<GlTexture*>(tHandle);
    if (slot != 0) return kGpuErrInvalidCall;
    if (t && !t->fbo) return kGpuErrInvalidCall;
    target_ = t;
    BindTargetFramebuffer();
    GpuViewport v;
    v.width = t ? t->width : params_.backBufferWidth;
    v.height = t ? t->height : params_.backBufferHeight;
    SetViewport(v);
    return kGpuOk;
  }

  GpuResult GetRenderTarget(uint32_t slot, GpuTexture** t) override {
    if (slot != 0) return kGpuErrNotAvailable;
    *t = target_;
    return kGpuOk;
  }

  GpuResult ReadPixels(GpuTexture* tHandle, int x, int y, int w, int h, uint32_t* out) override {
    GlTexture* t = static_cast<GlTexture*>(tHandle);
    int tw = t ? t->width : params_.backBufferWidth;
    int th = t ? t->height : params_.backBufferHeight;
    if ((t && !t->id) || x < 0 || y < 0 || w < 0 || h < 0 || x + w > tw || y + h > th) return kGpuErrInvalidCall;
    if (t && t == stale_) RestoreStale();
    // A texture that is no render target (a texture page) is read through a
    // framebuffer made for the read.
    if (!t) ApplyPendingClear();
    GLuint readFbo = 0;
    if (t && !t->fbo) {
      glGenFramebuffers(1, &readFbo);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
      glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
    } else {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, t ? t->fbo : onWindow_ ? 0 : backFbo_);
    }
    const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete && !t && onWindow_) {
      // The window's rows run from the bottom.
      for (int row = 0; row < h; ++row)
        glReadPixels(x, th - 1 - (y + row), w, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out + size_t(row) * w);
    } else if (complete) {
      glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
    }
    if (readFbo) glDeleteFramebuffers(1, &readFbo);
    BindTargetFramebuffer();
    return glGetError() == GL_NO_ERROR && complete ? kGpuOk : kGpuErrInvalidCall;
  }

  GpuResult GetFrontBufferData(int* width, int* height, std::vector<uint32_t>* out) override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return kGpuErrInvalidCall;
    out->assign(size_t(w) * size_t(h), 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_FRONT);
    // The window's framebuffer has row 0 at the bottom.
    for (int row = 0; row < h; ++row)
      glReadPixels(0, h - 1 - row, w, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out->data() + size_t(row) * w);
    glReadBuffer(GL_BACK);
    BindTargetFramebuffer();
    *width = w;
    *height = h;
    return glGetError() == GL_NO_ERROR ? kGpuOk : kGpuErrInvalidCall;
  }

  GpuVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t, GpuPool) override {
    if (bytes == 0) return nullptr;
    GlVertexBuffer* b = new GlVertexBuffer;
    b->size = bytes;
    b->usage = usage;
    b->dynamic = (usage & kGpuUsageDynamic) != 0;
    glGetError();
    glGenBuffers(1, &b->id);
    glBindBuffer(GL_ARRAY_BUFFER, b->id);
    if (b->dynamic) {
      const uint64_t slots = kStreamBytes / bytes;
      b->slots = uint32_t(slots < 3 ? 3 : slots > 64 ? 64 : slots);
      b->fences.assign(b->slots, nullptr);
      const GLsizeiptr total = GLsizeiptr(b->slots) * GLsizeiptr(bytes);
      if (bufferStorage_) {
        const GLbitfield bits = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        bufferStorage_(GL_ARRAY_BUFFER, total, nullptr, bits);
        b->mapped = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, total, bits));
      }
      if (!b->mapped) {
        // Storage made by glBufferStorage cannot be remade; start again.
        glGetError();
        glDeleteBuffers(1, &b->id);
        glGenBuffers(1, &b->id);
        glBindBuffer(GL_ARRAY_BUFFER, b->id);
        glBufferData(GL_ARRAY_BUFFER, total, nullptr, GL_STREAM_DRAW);
      }
    } else {
      b->shadow.assign(bytes, 0);
      glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    }
    if (glGetError() != GL_NO_ERROR) {
      glDeleteBuffers(1, &b->id);
      delete b;
      return nullptr;
    }
    if (b->dynamic) dynamicBuffers_.push_back(b);
    return b;
  }

  void ReleaseVertexBuffer(GpuVertexBuffer* bHandle) override {
    GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
    if (!b) return;
    if (stream_ == b) stream_ = nullptr;
    attributesValid_ = false;
    if (b->dynamic) {
      for (size_t i = 0; i < dynamicBuffers_.size(); ++i)
        if (dynamicBuffers_[i] == b) dynamicBuffers_.erase(dynamicBuffers_.begin() + long(i));
      ReleaseStream(b);
    }
    glDeleteBuffers(1, &b->id);
    delete b;
  }

  void* Lock(GpuVertexBuffer* bHandle, uint32_t offset, uint32_t size, uint32_t flags) override {
    GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
    if (!b || b->locked || offset > b->size) return nullptr;
    if (size == 0) size = b->size - offset;
    if (size > b->size - offset) return nullptr;
    uint8_t* p = b->dynamic ? LockStream(b, offset, size, flags) : b->shadow.data() + offset;
    if (!p) return nullptr;
    b->locked = true;
    b->lockOffset = offset;
    b->lockSize = size;
    b->lockFlags = flags;
    return p;
  }

  GpuResult Unlock(GpuVertexBuffer* bHandle) override {
    GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
    if (!b || !b->locked) return kGpuErrInvalidCall;
    b->locked = false;
    if (b->dynamic) {
      if (b->mappedForLock) {
        glBindBuffer(GL_ARRAY_BUFFER, b->id);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        b->mappedForLock = false;
        attributesValid_ = false;
      }
      return kGpuOk;
    }
    if (b->lockFlags & kGpuLockReadOnly) return kGpuOk;
    b->opaqueScan.valid = b->quadScan.valid = false;
    uint32_t begin = b->lockOffset, end = b->lockOffset + b->lockSize;
    if (b->lockFlags & kGpuLockDiscard) {
      // The old contents are given up: fresh storage, nothing of it sent yet.
      glBindBuffer(GL_ARRAY_BUFFER, b->id);
      glBufferData(GL_ARRAY_BUFFER, b->size, nullptr, GL_STREAM_DRAW);
      b->dirtyBegin = begin;
      b->dirtyEnd = end;
    } else if (b->dirtyBegin == b->dirtyEnd) {
      b->dirtyBegin = begin;
      b->dirtyEnd = end;
    } else {
      if (begin < b->dirtyBegin) b->dirtyBegin = begin;
      if (end > b->dirtyEnd) b->dirtyEnd = end;
    }
    // A lock of the whole buffer gives it its contents (a buffer made once
    // and drawn from then on): they go to the device now, not at its first
    // draw.
    if (begin == 0 && end == b->size) {
      glBindBuffer(GL_ARRAY_BUFFER, b->id);
      SendRange(b, 0, b->size);
      attributesValid_ = false;
    }
    return kGpuOk;
  }

  // Sends the written bytes of [begin, end) that the device does not have yet.
  static void SendRange(GlVertexBuffer* b, uint32_t begin, uint32_t end) {
    if (end > b->size) end = b->size;
    uint32_t from = begin > b->dirtyBegin ? begin : b->dirtyBegin;
    uint32_t to = end < b->dirtyEnd ? end : b->dirtyEnd;
    if (from >= to) return;
    glBufferSubData(GL_ARRAY_BUFFER, from, to - from, b->shadow.data() + from);
    if (from == b->dirtyBegin) b->dirtyBegin = to;
    else if (to == b->dirtyEnd) b->dirtyEnd = from;
    if (b->dirtyBegin >= b->dirtyEnd) b->dirtyBegin = b->dirtyEnd = 0;
  }

  GpuVertexDecl* CreateVertexDeclaration(const GpuVertexElement* elements, int count) override {
    if (!elements || count <= 0) return nullptr;
    GlVertexDecl* d = new GlVertexDecl;
    d->elements.assign(elements, elements + count);
    return d;
  }
  void ReleaseVertexDeclaration(GpuVertexDecl* declHandle) override {
    GlVertexDecl* decl = static_cast<GlVertexDecl*>(declHandle);
    if (decl_ == decl) decl_ = nullptr;
    attributesValid_ = false;
    delete decl;
  }

  void SetFVF(uint32_t fvf) override {
    fvf_ = fvf;
    if (fvf) decl_ = nullptr;
  }
  void SetVertexDeclaration(GpuVertexDecl* decl) override { decl_ = static_cast<GlVertexDecl*>(decl); }
  void SetStreamSource(uint32_t stream, GpuVertexBuffer* bHandle, uint32_t offset, uint32_t stride) override {
    GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
    if (stream != 0) return;
    stream_ = b;
    streamOffset_ = offset;
    streamStride_ = stride;
  }

  GpuResult DrawPrimitive(GpuPrimitive kind, uint32_t start, uint32_t count) override {
    if (!stream_ || count == 0 || lost_) return lost_ ? kGpuOk : kGpuErrInvalidCall;
    if (stream_->locked) return kGpuErrInvalidCall;
    glBindBuffer(GL_ARRAY_BUFFER, stream_->id);
    uint32_t offset = streamOffset_ + start * streamStride_;
    // The vertices as written, where the device can read them back.
    const uint64_t end = uint64_t(offset) + uint64_t(VertexCount(kind, count)) * streamStride_;
    if (stream_->dynamic) {
      const uint32_t at = stream_->slot * stream_->size + offset;
      const uint8_t* written = stream_->mapped && end <= stream_->size ? stream_->mapped + at : nullptr;
      if (written && TryCopyDraw(kind, count, written, streamStride_)) return kGpuOk;
      const GpuResult r = Draw(kind, count, stream_->id, at, streamStride_, written);
      stream_->drawnSinceFence = true;
      return r;
    }
    const uint8_t* written = end <= stream_->size ? stream_->shadow.data() + offset : nullptr;
    if (written && TryCopyDraw(kind, count, written, streamStride_)) return kGpuOk;
    SendRange(stream_, offset, offset + VertexCount(kind, count) * streamStride_);
    return Draw(kind, count, stream_->id, offset, streamStride_, written, written ? stream_ : nullptr);
  }

  GpuResult DrawPrimitiveUP(GpuPrimitive kind, uint32_t count, const void* data, uint32_t stride) override {
    if (!data || count == 0 || stride == 0) return kGpuErrInvalidCall;
    if (lost_) return kGpuOk;
    if (TryCopyDraw(kind, count, static_cast<const uint8_t*>(data), stride)) return kGpuOk;
    glBindBuffer(GL_ARRAY_BUFFER, upBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(VertexCount(kind, count)) * stride, data, GL_STREAM_DRAW);
    // A later stream-source draw rebinds its own buffer.
    attributesValid_ = false;
    return Draw(kind, count, upBuffer_, 0, stride, static_cast<const uint8_t*>(data));
  }

  void SetTransform(GpuTransform kind, const float m[16]) override {
    if (kind > kGpuTransformWorld) return;
    if (std::memcmp(transforms_[kind], m, sizeof(float) * 16) == 0) return;
    std::memcpy(transforms_[kind], m, sizeof(float) * 16);
    if (kind == kGpuTransformWorld) worldIdentity_ = std::memcmp(m, kIdentity, sizeof kIdentity) == 0;
    ++generation_[kGroupTransforms];
  }

  void SetViewport(const GpuViewport& v) override {
    viewport_ = v;
    ++generation_[kGroupViewport];
    glViewport(v.x, GlRow(v.y, v.height), v.width, v.height);
    glDepthRange(v.minZ, v.maxZ);
  }

  // Drawing on the window's own framebuffer, whose row 0 is the bottom.
  bool OnWindow() const { return !target_ && onWindow_; }
  // The OpenGL row of a band of rows (from the top) of the current target.
  GLint GlRow(int y, int height) const { return OnWindow() ? params_.backBufferHeight - y - height : y; }

  bool SetBackBufferOnWindow(bool want) override {
    // The window must be the back buffer's size (it may have been resized
    // since the device was last reset) and able to draw like it.
    int w = 0, h = 0;
    if (want) SDL_GL_GetDrawableSize(window_, &w, &h);
    const bool on = want && clipControl_ && windowDepthFits_ && w == params_.backBufferWidth &&
                    h == params_.backBufferHeight;
    if (on != onWindow_) RowOrderChange([&] {
      // The image moves along, so what the back buffer shows stays.
      ApplyPendingClear();
      if (!on) RestoreStale();  // the back buffer's image is about to take its place
      if (on) CopyImage(backFbo_, false, 0, true);
      else CopyImage(0, true, backFbo_, false);
      onWindow_ = on;
    });
    return on == want;
  }

  GpuResult CopyBackBufferTo(GpuTexture* tHandle) override {
    GlTexture* t = static_cast<GlTexture*>(tHandle);
    if (!t || !t->fbo || t->width != params_.backBufferWidth || t->height != params_.backBufferHeight)
      return kGpuErrInvalidCall;
    if (t == stale_) stale_ = nullptr;  // its own image is replaced whole
    if (!onWindow_) RestoreStale();
    ApplyPendingClear();
    CopyImage(onWindow_ ? 0 : backFbo_, onWindow_, t->fbo, false);
    BindTargetFramebuffer();
    return kGpuOk;
  }

  // Copies the back buffer's whole image from one framebuffer to another,
  // turning it over when one stores its rows from the bottom.
  void CopyImage(GLuint from, bool fromBottomUp, GLuint to, bool toBottomUp) {
    const int w = params_.backBufferWidth, h = params_.backBufferHeight;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (fromBottomUp == toBottomUp) glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ApplyColourMask();
  }

  // Runs a change of where the back buffer is and puts the framebuffer,
  // the clip origin and the viewport, which depend on it, right after.
  template <typename Change>
  void RowOrderChange(Change change) {
    change();
    BindTargetFramebuffer();
    glViewport(viewport_.x, GlRow(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
  }
  void GetViewport(GpuViewport* v) override { *v = viewport_; }

  GpuResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    flags = LeaveOutKnownDepth(flags, z, stencil);
    if (!flags) return kGpuOk;
    if (stale_ && (flags & kGpuClearTarget)) {  // depth and stencil are shared: only colour matters
      const int tw = target_ ? target_->width : params_.backBufferWidth;
      const int th = target_ ? target_->height : params_.backBufferHeight;
      const bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= tw &&
                         viewport_.y + viewport_.height >= th;
      if (target_ == stale_ && whole) stale_ = nullptr;  // its own image would be cleared anyway
      else if ((!target_ && !onWindow_) || target_ == stale_) RestoreStale();
    }
    if (!target_ && DeferBackBufferClear(flags, colour)) return kGpuOk;
    if (!target_) ApplyPendingClear();
    GLbitfield bits = 0;
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_.x, GlRow(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
    if (flags & kGpuClearTarget) {
      bits |= GL_COLOR_BUFFER_BIT;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                   float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
    }
    if (flags & kGpuClearZBuffer) {
      bits |= GL_DEPTH_BUFFER_BIT;
      glDepthMask(GL_TRUE);
      glClearDepth(z);
    }
    if (flags & kGpuClearStencil) {
      bits |= GL_STENCIL_BUFFER_BIT;
      glStencilMask(0xFFFFFFFF);
      glClearStencil(GLint(stencil));
    }
    glClear(bits);
    glDisable(GL_SCISSOR_TEST);
    ApplyColourMask();
    glDepthMask(rs_[kGpuRsZWriteEnable] ? GL_TRUE : GL_FALSE);
    glStencilMask(rs_[kGpuRsStencilWriteMask]);
    return kGpuOk;
  }

  void SetLight(uint32_t index, const GpuLight& light) override {
    if (index < kGpuMaxLights) lights_[index] = light;
    ++generation_[kGroupLights];
  }
  void LightEnable(uint32_t index, bool on) override {
    if (index < kGpuMaxLights) lightOn_[index] = on;
    ++generation_[kGroupLights];
  }
  void SetMaterial(const GpuMaterial& material) override {
    material_ = material;
    ++generation_[kGroupLights];
  }

  void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    StoreConstants(vsConstants_, start, data, count);
  }
  void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    StoreConstants(psConstants_, start, data, count);
  }

  GpuProgram* CreateProgram(const char* vertexSource, const char* fragmentSource, const char* const* attributes,
                            int attributeCount, std::string* messages, GpuProgramStage* failedStage) override {
    std::string log;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, AssembleSource(vertexSource, true), &log);
    if (!vs) {
      if (messages) *messages = log;
      if (failedStage) *failedStage = kGpuStageVertex;
      return nullptr;
    }
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, AssembleSource(fragmentSource, false), &log);
    if (!fs) {
      glDeleteShader(vs);
      if (messages) *messages = log;
      if (failedStage) *failedStage = kGpuStageFragment;
      return nullptr;
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    for (int i = 0; i < attributeCount && attributes; ++i) {
      const int location = attributes[i] ? AttributeLocation(attributes[i]) : -1;
      if (location >= 0) glBindAttribLocation(id, GLuint(location), attributes[i]);
    }
    glLinkProgram(id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0, length = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
      glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
      std::string text(size_t(length > 1 ? length : 1), '\0');
      glGetProgramInfoLog(id, GLsizei(text.size()), nullptr, text.data());
      text.resize(std::strlen(text.c_str()));
      if (messages) *messages = text.empty() ? "link failed" : text;
      if (failedStage) *failedStage = kGpuStageLink;
      glDeleteProgram(id);
      return nullptr;
    }
    auto p = std::make_unique<GlProgram>();
    p->id = id;
    p->pixelShift = glGetUniformLocation(id, "gg_PixelShift");
    UseProgram(id);
    GLint count = 0, maxName = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxName);
    std::vector<char> name(size_t(maxName > 0 ? maxName : 1) + 1);
    uint32_t nextStage = 0;
    for (GLint i = 0; i < count; ++i) {
      GLint size = 0;
      GLenum glType = 0;
      GLsizei nameLength = 0;
      glGetActiveUniform(id, GLuint(i), GLsizei(name.size()), &nameLength, &size, &glType, name.data());
      std::string n(name.data(), size_t(nameLength));
      if (n.compare(0, 3, "gg_") == 0 || n.compare(0, 3, "gl_") == 0) continue;
      if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
      GpuUniformDesc d;
      if (!DescribeUniformType(glType, &d.type, &d.columns, &d.rows)) continue;
      const GLint location = glGetUniformLocation(id, name.data());
      if (location < 0) continue;
      d.name = n;
      d.elements = uint32_t(size > 0 ? size : 1);
      d.registerCount = d.rows * d.elements;
      if (d.type == kGpuUniformSampler) {
        // Each sampler reads its own stage, in the order the program lists them.
        d.registerIndex = nextStage;
        for (uint32_t e = 0; e < d.elements; ++e) glUniform1i(location + GLint(e), GLint(nextStage++));
      } else {
        d.registerIndex = uint32_t(location);
      }
      p->uniforms.push_back(d);
      p->locations.push_back(location);
      p->glTypes.push_back(glType);
    }
    gamePrograms_.push_back(std::move(p));
    return gamePrograms_.back().get();
  }

  void ReleaseProgram(GpuProgram* handle) override {
    for (size_t i = 0; i < gamePrograms_.size(); ++i) {
      if (gamePrograms_[i].get() != handle) continue;
      if (program_ == handle) program_ = nullptr;
      if (usedProgram_ == gamePrograms_[i]->id) usedProgram_ = 0;
      glDeleteProgram(gamePrograms_[i]->id);
      gamePrograms_.erase(gamePrograms_.begin() + long(i));
      return;
    }
  }

  void GetProgramUniforms(GpuProgram* handle, std::vector<GpuUniformDesc>* out) override {
    out->clear();
    if (handle) *out = static_cast<GlProgram*>(handle)->uniforms;
  }

  void SetProgram(GpuProgram* handle) override { program_ = static_cast<GlProgram*>(handle); }

  void SetProgramUniformF(uint32_t uniform, const float* data, uint32_t registers) override {
    SendUniform(uniform, data, nullptr, registers);
  }
  void SetProgramUniformI(uint32_t uniform, const int32_t* data, uint32_t registers) override {
    SendUniform(uniform, nullptr, data, registers);
  }

 private:
  // Packs whole elements of registers into the uniform's own layout.
  void SendUniform(uint32_t uniform, const float* f, const int32_t* n, uint32_t registers) {
    if (!program_ || uniform >= program_->uniforms.size() || (!f && !n)) return;
    const GpuUniformDesc& d = program_->uniforms[uniform];
    if (d.type == kGpuUniformSampler) return;
    if (registers > d.registerCount) registers = d.registerCount;
    const uint32_t elements = registers / d.rows;
    if (elements == 0) return;
    const GLint location = program_->locations[uniform];
    const size_t values = size_t(elements) * d.rows * d.columns;
    std::vector<float> fv(values);
    std::vector<GLint> iv(values);
    size_t k = 0;
    for (uint32_t r = 0; r < elements * d.rows; ++r) {
      for (uint32_t c = 0; c < d.columns; ++c, ++k) {
        const size_t at = size_t(r) * 4 + c;
        fv[k] = f ? f[at] : float(n[at]);
        iv[k] = n ? n[at] : GLint(std::trunc(f[at]));
        if (d.type == kGpuUniformBool) iv[k] = iv[k] != 0;
      }
    }
    UseProgram(program_->id);
    const GLsizei count = GLsizei(elements);
    if (d.type == kGpuUniformFloat) {
      switch (program_->glTypes[uniform]) {
        case GL_FLOAT_MAT2: glUniformMatrix2fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT2x3: glUniformMatrix2x3fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT2x4: glUniformMatrix2x4fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT3x2: glUniformMatrix3x2fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT4x2: glUniformMatrix4x2fv(location, count, GL_FALSE, fv.data()); return;
        case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(location, count, GL_FALSE, fv.data()); return;
        default: break;
      }
      switch (d.columns) {
        case 1: glUniform1fv(location, count, fv.data()); return;
        case 2: glUniform2fv(location, count, fv.data()); return;
        case 3: glUniform3fv(location, count, fv.data()); return;
        default: glUniform4fv(location, count, fv.data()); return;
      }
    }
    switch (d.columns) {
      case 1: glUniform1iv(location, count, iv.data()); return;
      case 2: glUniform2iv(location, count, iv.data()); return;
      case 3: glUniform3iv(location, count, iv.data()); return;
      default: glUniform4iv(location, count, iv.data()); return;
    }
  }

  static constexpr int kConstantRegisters = 256;

  static void StoreConstants(std::vector<float>& regs, uint32_t start, const float* data, uint32_t count) {
    if (!data || start >= kConstantRegisters) return;
    if (count > kConstantRegisters - start) count = kConstantRegisters - start;
    if (regs.empty()) regs.assign(kConstantRegisters * 4, 0.0f);
    std::memcpy(&regs[start * 4], data, count * 4 * sizeof(float));
  }

  // Back buffer and state defaults for a new or reset device.
  GpuResult ApplyPresentParams(const GpuPresentParams& params) {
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
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthFormat == GL_DEPTH24_STENCIL8
                                    ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, backDepth_);
      depthHasStencil_ = depthFormat == GL_DEPTH24_STENCIL8;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE ||
        glGetError() != GL_NO_ERROR) {
      DestroyBackBuffer();
      return kGpuErrOutOfMemory;
    }
    windowDepthFits_ = params.autoDepthStencil && WindowDepthIs(depthFormat);
    target_ = nullptr;
    BindTargetFramebuffer();
    SDL_GL_SetSwapInterval(params.vsync ? 1 : 0);
    target_ = nullptr;
    ApplyDefaults();
    return kGpuOk;
  }

  // A texture of the device's one colour format, unfilled.
  static GLuint NewColourTexture(int width, int height) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glActiveTexture(GL_TEXTURE0 + kGpuMaxStages);  // a spare unit, so stage bindings stay
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    return id;
  }

  // Copying a target onto the whole back buffer (the application surface,
  // each frame) trades their storage instead: the back buffer takes the
  // target's image at no cost and the target is left holding the back
  // buffer's old one, marked stale. The first use that needs the target's
  // own image copies it back from the back buffer (before anything changes
  // the back buffer); clearing the whole target needs nothing, which is
  // the common case of a room drawn from a cleared surface each frame. So
  // presenting the frame takes one copy of the image, not two.
  bool ExchangeWithBackBuffer(GlTexture* source) {
    // Both framebuffers must share the depth buffer for the trade to go unseen.
    if (target_ || onWindow_ || !backDepth_ || source->ownDepth || source->width != params_.backBufferWidth ||
        source->height != params_.backBufferHeight)
      return false;
    // The back buffer's own image, cleared or not, is no longer seen.
    pendingClear_ = false;
    std::swap(source->id, backColour_);
    std::swap(source->fbo, backFbo_);
    for (uint32_t s = 0; s < kGpuMaxStages; ++s) {
      if (stages_[s] != source) continue;
      glActiveTexture(GL_TEXTURE0 + s);
      glBindTexture(GL_TEXTURE_2D, source->id);
    }
    glActiveTexture(GL_TEXTURE0);
    stale_ = source;
    BindTargetFramebuffer();
    return true;
  }

  // Gives the stale target its image back from the back buffer.
  void RestoreStale() {
    if (!stale_) return;
    ApplyPendingClear();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stale_->fbo);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(0, 0, stale_->width, stale_->height, 0, 0, stale_->width, stale_->height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    ApplyColourMask();
    stale_ = nullptr;
    BindTargetFramebuffer();
  }

  // Before a draw: one that changes the back buffer, or reads or writes the
  // stale target, needs the target's image first.
  void SettleStaleForDraw() {
    if (!stale_) return;
    bool touches = (!target_ && !onWindow_) || target_ == stale_;
    for (GlTexture* bound : stages_) touches = touches || bound == stale_;
    if (touches) RestoreStale();
  }

  // The depth-stencil buffer the current target draws with, and its size;
  // null when it has none.
  DepthContents* CurrentDepth(int* width, int* height) {
    if (target_ && target_->ownDepth) {
      *width = target_->width;
      *height = target_->height;
      return &target_->ownDepthContents;
    }
    if (!target_ && onWindow_) {
      *width = params_.backBufferWidth;
      *height = params_.backBufferHeight;
      return &windowDepthContents_;
    }
    if (!backDepth_) return nullptr;
    *width = params_.backBufferWidth;
    *height = params_.backBufferHeight;
    return &backDepthContents_;
  }

  // Leaves out of a clear the depth or stencil values the buffer already
  // holds everywhere, and records what a clear of the whole buffer leaves.
  uint32_t LeaveOutKnownDepth(uint32_t flags, float z, uint32_t stencil) {
    int dw = 0, dh = 0;
    DepthContents* d = CurrentDepth(&dw, &dh);
    if (!d) return flags;
    const bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= dw &&
                       viewport_.y + viewport_.height >= dh;
    if (flags & kGpuClearZBuffer) {
      const float value = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
      if (d->depthKnown && d->depth == value) {
        flags &= ~uint32_t(kGpuClearZBuffer);
      } else {
        d->depthKnown = whole;
        d->depth = value;
      }
    }
    if (flags & kGpuClearStencil) {
      // The window's buffer, when drawn on, has the back buffer's format.
      const bool hasStencil = (target_ && target_->ownDepth) || depthHasStencil_;
      const uint32_t value = stencil & 0xFF;
      if (!hasStencil || (d->stencilKnown && d->stencil == value)) {
        flags &= ~uint32_t(kGpuClearStencil);
      } else {
        d->stencilKnown = whole;
        d->stencil = value;
      }
    }
    return flags;
  }

  // Before a draw: depth or stencil it may write are no longer known.
  void NoteDepthWrites() {
    const bool depthWrites = depthTest_ && rs_[kGpuRsZWriteEnable];
    const bool stencilWrites = rs_[kGpuRsStencilEnable] && rs_[kGpuRsStencilWriteMask] != 0;
    if (!depthWrites && !stencilWrites) return;
    int dw = 0, dh = 0;
    DepthContents* d = CurrentDepth(&dw, &dh);
    if (!d) return;
    if (depthWrites) d->depthKnown = false;
    if (stencilWrites) d->stencilKnown = false;
  }

  // A colour clear of the whole back buffer waits until something reads or
  // draws on the back buffer: when a target's image replaces the whole back
  // buffer first (the application surface's, each frame), it is never done.
  bool DeferBackBufferClear(uint32_t flags, uint32_t colour) {
    if (flags != kGpuClearTarget || stale_ || onWindow_) return false;
    if (viewport_.x > 0 || viewport_.y > 0 || viewport_.x + viewport_.width < params_.backBufferWidth ||
        viewport_.y + viewport_.height < params_.backBufferHeight)
      return false;
    pendingClear_ = true;
    pendingColour_ = colour;
    return true;
  }

  void ApplyPendingClear() {
    if (!pendingClear_) return;
    pendingClear_ = false;
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const uint32_t c = pendingColour_;
    glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                 float(c >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ApplyColourMask();
    BindTargetFramebuffer();
  }

  void DestroyBackBuffer() {
    if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
    if (backColour_) glDeleteTextures(1, &backColour_);
    if (backDepth_) glDeleteRenderbuffers(1, &backDepth_);
    backFbo_ = backColour_ = backDepth_ = 0;
  }

  void AttachDepth(GlTexture* t) {
    if (t->width <= params_.backBufferWidth && t->height <= params_.backBufferHeight && backDepth_) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthHasStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                 : GL_DEPTH_ATTACHMENT,
                                GL_RENDERBUFFER, backDepth_);
      return;
    }
    glGenRenderbuffers(1, &t->ownDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, t->ownDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->width, t->height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->ownDepth);
  }

  // Whether the window's own depth-stencil buffer has the bits of the back
  // buffer's format, so drawing on the window tests and keeps the same values.
  static bool WindowDepthIs(GLenum depthFormat) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint depth = 0, stencil = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    const bool error = glGetError() != GL_NO_ERROR;
    if (depthFormat == GL_DEPTH24_STENCIL8) return !error && depth == 24 && stencil == 8;
    return !error && depth == 16;
  }

  // The window's framebuffer stores its rows from the bottom; drawing on it,
  // clip space's y is turned over (and with it which way a triangle faces
  // and which edge keeps the pixels it passes through the centres of), so the
  // picture comes out as in a framebuffer object, pixel for pixel.
  void ApplyClipOrigin() {
    const bool upper = OnWindow();
    if (upper == clipUpper_ || !clipControl_) return;
    clipUpper_ = upper;
    clipControl_(upper ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  }

  void BindTargetFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, target_ ? target_->fbo : onWindow_ ? 0 : backFbo_);
    ApplyClipOrigin();
  }

  // The states a freshly made device starts with.
  void ApplyDefaults() {
    static const uint32_t defaults[kGpuRsCount] = {
      1, kGpuFillSolid, kGpuShadeGouraud, 1, 0, kGpuBlendOne, kGpuBlendZero, kGpuCullCCW,
      kGpuCmpLessEqual, 0, kGpuCmpAlways, 0, 0, 0, kGpuFogNone, BitsOfFloat(0.0f),
      BitsOfFloat(1.0f), BitsOfFloat(1.0f), 0, 1, kGpuFogNone, 0xF, 0, kGpuStencilKeep,
      kGpuStencilKeep, kGpuStencilKeep, kGpuCmpAlways, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0,
      kGpuBlendOne, kGpuBlendZero,
    };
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
    for (uint64_t& g : generation_) ++g;
    attributesValid_ = false;
    colourOp_ = kGpuOpModulate;
    alphaOp_ = kGpuOpSelectTexture;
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
    GpuViewport v;
    v.width = params_.backBufferWidth;
    v.height = params_.backBufferHeight;
    SetViewport(v);
  }

  void ApplyCull() {
    // The framebuffer is stored top-down, so a winding that is clockwise on
    // the screen is counter-clockwise in OpenGL's window coordinates.
    uint32_t c = rs_[kGpuRsCullMode];
    if (c == kGpuCullCW || c == kGpuCullCCW) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glFrontFace(c == kGpuCullCW ? GL_CW : GL_CCW);
    } else {
      glDisable(GL_CULL_FACE);
    }
  }

  void ApplyBlend() {
    GLenum src = GlBlend(rs_[kGpuRsSrcBlend], false), dst = GlBlend(rs_[kGpuRsDestBlend], false);
    if (rs_[kGpuRsSrcBlend] == kGpuBlendBothSrcAlpha) dst = GL_ONE_MINUS_SRC_ALPHA;
    if (rs_[kGpuRsSrcBlend] == kGpuBlendBothInvSrcAlpha) { src = GL_ONE_MINUS_SRC_ALPHA; dst = GL_SRC_ALPHA; }
    if (rs_[kGpuRsSeparateAlphaBlendEnable])
      glBlendFuncSeparate(src, dst, GlBlend(rs_[kGpuRsSrcBlendAlpha], true),
                          GlBlend(rs_[kGpuRsDestBlendAlpha], true));
    else
      glBlendFuncSeparate(src, dst, src == GL_SRC_ALPHA_SATURATE ? GL_ONE : src, dst);
  }

  void ApplyColourMask() {
    uint32_t m = rs_[kGpuRsColorWriteEnable];
    glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
  }

  void ApplyDepth() {
    // A test that always passes and writes nothing is no test at all.
    const bool test = rs_[kGpuRsZEnable] != 0 && !(rs_[kGpuRsZFunc] == kGpuCmpAlways && !rs_[kGpuRsZWriteEnable]);
    if (test) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    depthTest_ = test;
    glDepthFunc(GlCompare(rs_[kGpuRsZFunc]));
  }

  void ApplySamplerState(uint32_t s, GpuSamplerState state) {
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

  void ApplySampler(uint32_t s) {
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

  // Points the attributes at the vertices; nothing is sent when the layout,
  // buffer and place are those of the last draw.
  void SetupAttributes(GLuint buffer, uint32_t baseOffset, uint32_t stride) {
    const AttributeSetup want{decl_, decl_ ? 0u : fvf_, buffer, baseOffset, stride, program_ != nullptr};
    if (attributesValid_ && want == attributes_) return;
    attributes_ = want;
    attributesValid_ = true;
    for (int a = 0; a < 4; ++a) glDisableVertexAttribArray(a);
    auto Pointer = [&](int attr, int size, GLenum type, bool normalised, uint32_t offset) {
      glEnableVertexAttribArray(attr);
      glVertexAttribPointer(attr, size, type, normalised ? GL_TRUE : GL_FALSE, GLsizei(stride),
                            reinterpret_cast<const void*>(uintptr_t(baseOffset + offset)));
    };
    preTransformed_ = false;
    // A game's program reads its colour as red, green, blue, alpha; the
    // built-in one swizzles the bytes itself.
    const GLint colourSize = program_ ? GL_BGRA : 4;
    if (decl_) {
      for (const GpuVertexElement& e : decl_->elements) {
        int attr = e.usage == kGpuUsagePosition ? kAttrPosition : e.usage == kGpuUsageNormal ? kAttrNormal
                   : e.usage == kGpuUsageColor ? kAttrColour : kAttrTexCoord;
        if (e.usageIndex != 0) continue;
        switch (e.type) {
          case kGpuDeclFloat1: Pointer(attr, 1, GL_FLOAT, false, e.offset); break;
          case kGpuDeclFloat2: Pointer(attr, 2, GL_FLOAT, false, e.offset); break;
          case kGpuDeclFloat3: Pointer(attr, 3, GL_FLOAT, false, e.offset); break;
          case kGpuDeclFloat4: Pointer(attr, 4, GL_FLOAT, false, e.offset); break;
          case kGpuDeclColor: Pointer(attr, colourSize, GL_UNSIGNED_BYTE, true, e.offset); break;
          case kGpuDeclUByte4: Pointer(attr, 4, GL_UNSIGNED_BYTE, false, e.offset); break;
        }
      }
      return;
    }
    uint32_t offset = 0;
    if ((fvf_ & kGpuFvfXyzw) == kGpuFvfXyzw) {
      Pointer(kAttrPosition, 4, GL_FLOAT, false, 0);
      offset = 16;
    } else if (fvf_ & kGpuFvfXyzRhw) {
      Pointer(kAttrPosition, 4, GL_FLOAT, false, 0);
      offset = 16;
      preTransformed_ = true;
    } else if (fvf_ & kGpuFvfXyz) {
      Pointer(kAttrPosition, 3, GL_FLOAT, false, 0);
      offset = 12;
    }
    if (fvf_ & kGpuFvfNormal) { Pointer(kAttrNormal, 3, GL_FLOAT, false, offset); offset += 12; }
    if (fvf_ & kGpuFvfDiffuse) { Pointer(kAttrColour, colourSize, GL_UNSIGNED_BYTE, true, offset); offset += 4; }
    if (fvf_ & kGpuFvfTex1) { Pointer(kAttrTexCoord, 2, GL_FLOAT, false, offset); offset += 8; }
  }

  void UseProgram(GLuint id) {
    if (usedProgram_ == id) return;
    glUseProgram(id);
    usedProgram_ = id;
  }

  static bool HasExtension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
      const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
      if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
  }

  // The fixed-function program for these states, built on first use.
  Program* ProgramFor(const ProgramKey& key) {
    const uint32_t packed = key.Packed();
    if (lastProgram_ && packed == lastKey_) return lastProgram_;
    auto it = programs_.find(packed);
    if (it == programs_.end()) {
      auto p = std::make_unique<Program>();
      if (!BuildProgram(p.get(), key)) return nullptr;
      usedProgram_ = p->id;  // building leaves it in use
      it = programs_.emplace(packed, std::move(p)).first;
    }
    lastKey_ = packed;
    lastProgram_ = it->second.get();
    return lastProgram_;
  }

  ProgramKey CurrentKey() const {
    ProgramKey k;
    k.flat = rs_[kGpuRsShadeMode] == kGpuShadeFlat;
    k.preTransformed = preTransformed_;
    k.lighting = rs_[kGpuRsLighting] != 0 && !preTransformed_;
    k.worldIdentity = worldIdentity_ && !k.preTransformed && !k.lighting;
    k.texture = stages_[0] != nullptr;
    k.colourOp = colourOp_ == kGpuOpModulate ? 4 : colourOp_ == kGpuOpSelectTexture ? 2 : 1;
    k.alphaOp = alphaOp_ == kGpuOpModulate ? 4 : alphaOp_ == kGpuOpSelectTexture ? 2 : 1;
    k.alphaTest = rs_[kGpuRsAlphaTestEnable] != 0;
    // Table fog reads the depth after projection (w for a perspective
    // projection); vertex fog the view-space depth or distance.
    if (rs_[kGpuRsFogEnable]) {
      const float* proj = transforms_[kGpuTransformProjection];
      const bool ortho = proj[11] == 0.0f && proj[15] == 1.0f;
      if (rs_[kGpuRsFogTableMode] != kGpuFogNone) {
        k.fogMode = int(rs_[kGpuRsFogTableMode] & 3);
        k.fogSource = ortho ? 1 : 2;
      } else if (rs_[kGpuRsFogVertexMode] != kGpuFogNone) {
        k.fogMode = int(rs_[kGpuRsFogVertexMode] & 3);
        k.fogSource = rs_[kGpuRsRangeFogEnable] ? 4 : 3;
      }
      if (k.preTransformed) k.fogSource = 0;
    }
    return k;
  }

  // Sends the uniforms whose values changed since this program last had them.
  void UploadUniforms(Program& p) {
    UseProgram(p.id);
    const ProgramKey& k = p.key;
    if (p.seen[kGroupTransforms] != generation_[kGroupTransforms]) {
      p.seen[kGroupTransforms] = generation_[kGroupTransforms];
      if (!k.preTransformed) {
        glUniformMatrix4fv(p.world, 1, GL_FALSE, transforms_[kGpuTransformWorld]);
        glUniformMatrix4fv(p.view, 1, GL_FALSE, transforms_[kGpuTransformView]);
        glUniformMatrix4fv(p.proj, 1, GL_FALSE, transforms_[kGpuTransformProjection]);
      }
    }
    if (p.seen[kGroupViewport] != generation_[kGroupViewport]) {
      p.seen[kGroupViewport] = generation_[kGroupViewport];
      float vw = float(viewport_.width > 0 ? viewport_.width : 1);
      float vh = float(viewport_.height > 0 ? viewport_.height : 1);
      glUniform2f(p.pixelShift, 1.0f / vw, 1.0f / vh);
      if (k.preTransformed) {
        glUniform2f(p.viewportOrigin, float(viewport_.x), float(viewport_.y));
        glUniform2f(p.viewportSize, vw, vh);
      }
    }
    if (k.lighting && p.seen[kGroupLights] != generation_[kGroupLights]) {
      p.seen[kGroupLights] = generation_[kGroupLights];
      float ambient[3];
      ColourToFloats(rs_[kGpuRsAmbient], ambient);
      glUniform3fv(p.ambient, 1, ambient);
      glUniform3fv(p.materialAmbient, 1, material_.ambient);
      GLint on[8], type[8];
      float diffuse[24], position[24], direction[24], attenuation[32];
      for (int i = 0; i < 8; ++i) {
        const GpuLight& l = lights_[i];
        on[i] = lightOn_[i] ? 1 : 0;
        type[i] = GLint(l.type);
        for (int c = 0; c < 3; ++c) {
          diffuse[i * 3 + c] = l.diffuse[c];
          position[i * 3 + c] = l.position[c];
          direction[i * 3 + c] = l.direction[c];
        }
        attenuation[i * 4 + 0] = l.attenuation0;
        attenuation[i * 4 + 1] = l.attenuation1;
        attenuation[i * 4 + 2] = l.attenuation2;
        attenuation[i * 4 + 3] = l.range;
      }
      glUniform1iv(p.lightOn, 8, on);
      glUniform1iv(p.lightType, 8, type);
      glUniform3fv(p.lightDiffuse, 8, diffuse);
      glUniform3fv(p.lightPosition, 8, position);
      glUniform3fv(p.lightDirection, 8, direction);
      glUniform4fv(p.lightAttenuation, 8, attenuation);
    }
    if (k.alphaTest && p.seen[kGroupAlphaTest] != generation_[kGroupAlphaTest]) {
      p.seen[kGroupAlphaTest] = generation_[kGroupAlphaTest];
      glUniform1i(p.alphaFunc, GLint(rs_[kGpuRsAlphaFunc]));
      glUniform1f(p.alphaRef, float(rs_[kGpuRsAlphaRef] & 0xFF));
    }
    if (k.fogMode && p.seen[kGroupFog] != generation_[kGroupFog]) {
      p.seen[kGroupFog] = generation_[kGroupFog];
      float fog[3];
      ColourToFloats(rs_[kGpuRsFogColor], fog);
      glUniform3fv(p.fogColour, 1, fog);
      glUniform1f(p.fogStart, FloatBits(rs_[kGpuRsFogStart]));
      glUniform1f(p.fogEnd, FloatBits(rs_[kGpuRsFogEnd]));
      glUniform1f(p.fogDensity, FloatBits(rs_[kGpuRsFogDensity]));
    }
  }

  // `written` is the vertices as the caller wrote them, or null where they
  // cannot be read back; `held` the static buffer they sit in, whose scans
  // are kept, or null.
  GpuResult Draw(GpuPrimitive kind, uint32_t primitives, GLuint buffer, uint32_t byteOffset, uint32_t stride,
                 const uint8_t* written, GlVertexBuffer* held = nullptr) {
    if (kind < kGpuPointList || kind > kGpuTriangleFan) return kGpuErrInvalidCall;
    SettleStaleForDraw();
    if (!target_) ApplyPendingClear();
    NoteDepthWrites();
    SetGlBlend(rs_[kGpuRsAlphaBlendEnable] &&
               !(BlendKeepsOpaqueSource() &&
                 DrawIsOpaque(written, VertexCount(kind, primitives), stride, held, byteOffset)));
    SetupAttributes(buffer, byteOffset, stride);
    if (program_) {
      UseProgram(program_->id);
      const float vw = float(viewport_.width > 0 ? viewport_.width : 1);
      const float vh = float(viewport_.height > 0 ? viewport_.height : 1);
      if (program_->shiftWidth != vw || program_->shiftHeight != vh) {
        program_->shiftWidth = vw;
        program_->shiftHeight = vh;
        glUniform2f(program_->pixelShift, 1.0f / vw, 1.0f / vh);
      }
    } else {
      Program* p = ProgramFor(CurrentKey());
      if (!p) return kGpuErrNotAvailable;
      UploadUniforms(*p);
    }
    if (kind == kGpuTriangleList && IsQuadListKept(written, primitives, stride, held, byteOffset)) {
      DrawInPieces(kind, primitives * 3, true);
      return kGpuOk;
    }
    DrawInPieces(kind, VertexCount(kind, primitives), false);
    return kGpuOk;
  }

  // Sends a draw of `vertices` vertices (indices, for the shared quad list).
  // A software rasterizer bins everything sent before a flush into one scene
  // before it rasterizes any of it, and a scene of a hundred thousand
  // triangles takes tens of megabytes, which the C library hands back to the
  // system after the frame and faults in afresh in the next: a long list
  // (points, lines, triangles, or the quad list) goes down in pieces, each
  // flushed, so the scene stays that of one piece and the pieces are
  // rasterized while the next ones are binned. Strips and fans go whole.
  void DrawInPieces(GpuPrimitive kind, uint32_t vertices, bool quadIndices) {
    const GLenum mode = GlPrimitive(kind);
    const uint32_t unit = quadIndices ? 6
                          : kind == kGpuPointList ? 1
                          : kind == kGpuLineList ? 2
                          : kind == kGpuTriangleList ? 3 : 0;
    const uint32_t piece = unit == 0 ? vertices : kPieceVertices / unit * unit;
    for (uint32_t at = 0; at < vertices; at += piece) {
      const uint32_t n = vertices - at < piece ? vertices - at : piece;
      if (quadIndices)
        glDrawElements(mode, GLsizei(n), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(at) * 2));
      else
        glDrawArrays(mode, GLint(at), GLsizei(n));
      if (at + n < vertices) glFlush();
    }
  }

  // IsQuadList through the buffer's kept answer, when it has one.
  bool IsQuadListKept(const uint8_t* v, uint32_t primitives, uint32_t stride, GlVertexBuffer* held,
                      uint32_t offset) {
    if (!held || !v) return IsQuadList(v, primitives, stride);
    GlVertexBuffer::Scan& s = held->quadScan;
    const uint32_t vertices = primitives * 3;
    if (!(s.valid && s.offset == offset && s.stride == stride && s.vertices == vertices)) {
      s.valid = true;
      s.offset = offset;
      s.stride = stride;
      s.vertices = vertices;
      s.result = IsQuadList(v, primitives, stride);
    }
    return s.result;
  }

  // Whether a triangle list is quads written as the engine writes them, six
  // vertices each with the fourth repeating the third and the sixth the
  // first: then the shared index list draws the same triangles from four
  // vertices a quad, so each corner is transformed once.
  static bool IsQuadList(const uint8_t* v, uint32_t primitives, uint32_t stride) {
    if (!v || primitives < 4 || primitives % 2 != 0 || primitives / 2 > kIndexedQuads) return false;
    for (uint32_t q = 0; q < primitives / 2; ++q, v += size_t(stride) * 6) {
      if (std::memcmp(v + size_t(stride) * 2, v + size_t(stride) * 3, stride) != 0 ||
          std::memcmp(v, v + size_t(stride) * 5, stride) != 0)
        return false;
    }
    return true;
  }

  // The shared index list: quad q reads vertices 6q + {0, 1, 2, 2, 4, 0}.
  // Element-array bindings belong to the vertex array object, and the device
  // keeps one, so it is bound once.
  void MakeQuadIndices() {
    std::vector<uint16_t> indices(size_t(kIndexedQuads) * 6);
    static const uint16_t kPattern[6] = {0, 1, 2, 2, 4, 0};
    for (uint32_t q = 0; q < kIndexedQuads; ++q)
      for (int k = 0; k < 6; ++k) indices[size_t(q) * 6 + size_t(k)] = uint16_t(q * 6 + kPattern[k]);
    glGenBuffers(1, &quadIndices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
  }

  // A draw that only copies a render target onto a target of its size,
  // texel for pixel (the application surface onto the back buffer, say):
  // two triangles covering the whole viewport, each corner on a corner of
  // the texture, white, with nothing blended, tested or lit. Done as a
  // framebuffer copy, which needs no shading. False when the draw is
  // anything else (or its vertices cannot be read), to be drawn as usual.
  bool TryCopyDraw(GpuPrimitive kind, uint32_t primitives, const uint8_t* data, uint32_t stride) {
    constexpr uint32_t kFormat = kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1;
    if (!data || program_ || decl_ || fvf_ != kFormat || stride != 24 || primitives != 2) return false;
    if (kind != kGpuTriangleList && kind != kGpuTriangleStrip) return false;
    GlTexture* source = stages_[0];
    const int tw = target_ ? target_->width : params_.backBufferWidth;
    const int th = target_ ? target_->height : params_.backBufferHeight;
    if (!source || !source->fbo || source == target_ || source->locked || source->width != tw || source->height != th)
      return false;
    if (viewport_.x != 0 || viewport_.y != 0 || viewport_.width != tw || viewport_.height != th) return false;
    if (rs_[kGpuRsAlphaBlendEnable] || rs_[kGpuRsAlphaTestEnable] || rs_[kGpuRsFogEnable] || rs_[kGpuRsStencilEnable] ||
        rs_[kGpuRsLighting] || (rs_[kGpuRsColorWriteEnable] & 0xF) != 0xF || rs_[kGpuRsCullMode] != kGpuCullNone ||
        rs_[kGpuRsFillMode] != kGpuFillSolid || depthTest_)
      return false;
    const auto copies = [](GpuStageOp op) { return op == kGpuOpModulate || op == kGpuOpSelectTexture; };
    if (!copies(colourOp_) || !copies(alphaOp_)) return false;
    if (sampler_[0][kGpuSampMagFilter] != kGpuFilterPoint || sampler_[0][kGpuSampMinFilter] != kGpuFilterPoint)
      return false;
    const int n = kind == kGpuTriangleList ? 6 : 4;
    int corner[6];
    for (int i = 0; i < n; ++i) {
      const uint8_t* v = data + size_t(i) * stride;
      float in[4] = {0, 0, 0, 1}, uv[2];
      uint32_t colour;
      std::memcpy(in, v, 12);
      std::memcpy(&colour, v + 12, 4);
      std::memcpy(uv, v + 16, 8);
      if (colour != 0xFFFFFFFFu) return false;
      float clip[4];
      Transform(in, transforms_[kGpuTransformWorld], clip);
      Transform(clip, transforms_[kGpuTransformView], in);
      Transform(in, transforms_[kGpuTransformProjection], clip);
      if (!(clip[3] > 0.0f) || clip[2] < 0.0f || clip[2] > clip[3]) return false;
      // Where the pipeline puts the corner, in pixels from the top left.
      const float x = (clip[0] / clip[3] + 1.0f) * 0.5f * float(tw) + 0.5f;
      const float y = (1.0f - clip[1] / clip[3]) * 0.5f * float(th) + 0.5f;
      const bool right = std::fabs(x - float(tw)) < 1e-3f, bottom = std::fabs(y - float(th)) < 1e-3f;
      if ((!right && std::fabs(x) >= 1e-3f) || (!bottom && std::fabs(y) >= 1e-3f)) return false;
      if (std::fabs(uv[0] - (right ? 1.0f : 0.0f)) >= 1e-6f || std::fabs(uv[1] - (bottom ? 1.0f : 0.0f)) >= 1e-6f)
        return false;
      corner[i] = int(right) | int(bottom) << 1;
    }
    // Two triangles of three corners each, leaving out opposite corners:
    // together they cover the rectangle.
    int missing[2];
    for (int t = 0; t < 2; ++t) {
      const int* c = kind == kGpuTriangleList ? corner + 3 * t : corner + t;
      if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return false;
      missing[t] = 6 - c[0] - c[1] - c[2];
    }
    if ((missing[0] ^ missing[1]) != 3) return false;
    RestoreStale();  // the back buffer or the source may hold another target's image
    if (ExchangeWithBackBuffer(source)) return true;
    if (!target_) ApplyPendingClear();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_ ? target_->fbo : onWindow_ ? 0 : backFbo_);
    if (OnWindow()) glBlitFramebuffer(0, 0, tw, th, 0, th, tw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else glBlitFramebuffer(0, 0, tw, th, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    BindTargetFramebuffer();
    return true;
  }

  // Blending switched on or off in OpenGL, only on change.
  void SetGlBlend(bool on) {
    if (glBlend_ == on && !forceStates_) return;
    glBlend_ = on;
    if (on) glEnable(GL_BLEND); else glDisable(GL_BLEND);
  }

  // Whether blending a source whose alpha is 1 gives the source itself, for
  // colour and alpha alike: it is taken whole and the target not at all.
  bool BlendKeepsOpaqueSource() const {
    const auto keepsSource = [](uint32_t f) { return f == kGpuBlendOne || f == kGpuBlendSrcAlpha; };
    const auto dropsTarget = [](uint32_t f) { return f == kGpuBlendZero || f == kGpuBlendInvSrcAlpha; };
    const uint32_t src = rs_[kGpuRsSrcBlend], dst = rs_[kGpuRsDestBlend];
    if (src == kGpuBlendBothSrcAlpha) return !rs_[kGpuRsSeparateAlphaBlendEnable] ||
                                             (keepsSource(rs_[kGpuRsSrcBlendAlpha]) &&
                                              dropsTarget(rs_[kGpuRsDestBlendAlpha]));
    if (!keepsSource(src) || !dropsTarget(dst)) return false;
    return !rs_[kGpuRsSeparateAlphaBlendEnable] ||
           (keepsSource(rs_[kGpuRsSrcBlendAlpha]) && dropsTarget(rs_[kGpuRsDestBlendAlpha]));
  }

  // Whether every fragment of a draw through the built-in program comes out
  // with alpha 1: the alpha it takes from the texture and from the vertex
  // colours is 1 throughout. Then the draw needs no blending, which is most
  // of the cost of a pixel on a software renderer.
  bool DrawIsOpaque(const uint8_t* written, uint32_t vertices, uint32_t stride, GlVertexBuffer* held = nullptr,
                    uint32_t offset = 0) const {
    if (program_ || (rs_[kGpuRsLighting] && !preTransformed_)) return false;
    const GlTexture* texture = stages_[0];
    const bool readsTexture = texture && alphaOp_ != kGpuOpSelectDiffuse;
    const bool readsColour = alphaOp_ != kGpuOpSelectTexture;
    if (readsTexture && !texture->opaque) return false;
    if (!readsColour) return true;
    // Where the colour sits in a vertex; a vertex without one is white.
    int colourAt = -1;
    if (decl_) {
      for (const GpuVertexElement& e : decl_->elements) {
        if (e.usage != kGpuUsageColor || e.usageIndex != 0) continue;
        if (e.type != kGpuDeclColor) return false;
        colourAt = int(e.offset);
      }
    } else if (fvf_ & kGpuFvfDiffuse) {
      colourAt = ((fvf_ & kGpuFvfXyzw) == kGpuFvfXyzw || (fvf_ & kGpuFvfXyzRhw)) ? 16 : (fvf_ & kGpuFvfXyz) ? 12 : 0;
      if (fvf_ & kGpuFvfNormal) colourAt += 12;
    }
    if (colourAt < 0) return true;
    if (!written || uint32_t(colourAt) + 4 > stride) return false;
    if (held) {
      GlVertexBuffer::Scan& s = held->opaqueScan;
      if (!(s.valid && s.offset == offset && s.stride == stride && s.vertices == vertices && s.colourAt == colourAt)) {
        s.valid = true;
        s.offset = offset;
        s.stride = stride;
        s.vertices = vertices;
        s.colourAt = colourAt;
        s.result = ColoursOpaque(written, vertices, stride, colourAt);
      }
      return s.result;
    }
    return ColoursOpaque(written, vertices, stride, colourAt);
  }

  static bool ColoursOpaque(const uint8_t* written, uint32_t vertices, uint32_t stride, int colourAt) {
    for (uint32_t i = 0; i < vertices; ++i)
      if (written[size_t(i) * stride + size_t(colourAt) + 3] != 0xFF) return false;  // 0xAARRGGBB in memory order
    return true;
  }

  // A row vector times a matrix stored row after row.
  static void Transform(const float in[4], const float m[16], float out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
  }

  // Room for a lock of a streamed buffer: the next slot for a discarding
  // lock, the current one otherwise (after the draws reading it finish,
  // unless the caller promised not to touch what they read).
  uint8_t* LockStream(GlVertexBuffer* b, uint32_t offset, uint32_t size, uint32_t flags) {
    const bool readOnly = (flags & kGpuLockReadOnly) != 0;
    if ((flags & kGpuLockDiscard) && !readOnly) {
      if (b->drawnSinceFence) {
        if (b->fences[b->slot]) glDeleteSync(b->fences[b->slot]);
        b->fences[b->slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        b->drawnSinceFence = false;
      }
      b->slot = (b->slot + 1) % b->slots;
      if (GLsync f = b->fences[b->slot]) {
        while (glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000)) == GL_TIMEOUT_EXPIRED) {
        }
        glDeleteSync(f);
        b->fences[b->slot] = nullptr;
      }
    } else if (!(flags & kGpuLockNoOverwrite) && b->drawnSinceFence) {
      glFinish();
      b->drawnSinceFence = false;
    }
    const uint32_t at = b->slot * b->size + offset;
    if (b->mapped) return b->mapped + at;
    glBindBuffer(GL_ARRAY_BUFFER, b->id);
    attributesValid_ = false;
    const GLbitfield access = readOnly ? GL_MAP_READ_BIT
                                       : GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                             ((flags & kGpuLockDiscard) ? GL_MAP_INVALIDATE_RANGE_BIT : 0);
    void* p = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(size), access);
    b->mappedForLock = p != nullptr;
    return static_cast<uint8_t*>(p);
  }

  static void ReleaseStream(GlVertexBuffer* b) {
    for (GLsync& f : b->fences)
      if (f) glDeleteSync(f), f = nullptr;
    if (b->mapped) {
      glBindBuffer(GL_ARRAY_BUFFER, b->id);
      glUnmapBuffer(GL_ARRAY_BUFFER);
      b->mapped = nullptr;
    }
  }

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
  GLuint vao_ = 0, upBuffer_ = 0, quadIndices_ = 0;
  GLuint samplers_[kGpuMaxStages] = {};
  GLuint backFbo_ = 0, backColour_ = 0, backDepth_ = 0;
  DepthContents backDepthContents_;
  bool onWindow_ = false;          // the back buffer is the window's own framebuffer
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
  bool GetDeviceCaps(int adapter, GpuCaps* out) override {
    if (adapter != 0) return false;
    GlGpuDevice::FillCaps(out, 8192);
    return true;
  }
  int GetAdapterModeCount(int adapter) override {
    if (adapter != 0) return 0;
    int n = SDL_GetNumDisplayModes(0);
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
    return adapter == 0 && samples == 0;
  }

  GpuResult CreateDevice(int adapter, void* nativeWindow, uint32_t, const GpuPresentParams& params,
                         IGpuDevice** out) override {
    *out = nullptr;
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
  if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) return nullptr;
  return new GlGpuSystem;
}

}  // namespace os
