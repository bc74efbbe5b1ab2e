// The OpenGL device's programs: the fixed-function pipeline as one program
// text compiled per combination of states, the uniforms each program is
// sent when they change, and the game's own programs with their uniforms.
#include "os/gl/gpu_gl_internal.h"

namespace os::gl {

// ---- Game programs: their text and uniform types ----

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

namespace {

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
  // Only a "#version" that is the first non-blank token is taken over. When it has no newline, the
  // whole text is the version line and nothing follows it.
  if (start != std::string::npos && text.compare(start, 8, "#version") == 0) {
    const size_t nl = text.find('\n', start);
    version = nl == std::string::npos ? text + "\n" : text.substr(0, nl + 1);
    // firstLine becomes one plus the count of newlines in the version line, including any blank
    // lines before it.
    for (char c : version) firstLine += c == '\n';
    text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
  }
  std::string out = version;
  // The macro renames every later use of the identifier main, so the game's entry point compiles
  // as gg_UserMain and the wrapper below can call it.
  if (vertex) out += "#define main gg_UserMain\n";
  out += "#line " + std::to_string(firstLine) + "\n" + text + "\n";
  if (vertex) {
    // The wrapper runs the game's code, then rewrites gl_Position as the fixed-function vertex
    // stage does. It flips y, shifts x and y by gg_PixelShift scaled by w, and maps depth from
    // 0..w to -w..w. For example, z = 0 gives -w and z = w gives w.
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

// Returns the shader name, or 0 with messages set. On failure the shader is deleted here, so the
// caller owns only a non-zero result.
GLuint CompileStage(GLenum kind, const std::string& text, std::string* messages) {
  GLuint s = glCreateShader(kind);
  const char* parts[1] = {text.c_str()};
  glShaderSource(s, 1, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0, length = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
  if (!ok) {
    // The reported log length counts the terminator, and the buffer is at least one byte. The
    // resize below drops the terminator and any unused bytes, and an empty log is replaced by a
    // fixed message.
    std::string log(size_t(length > 1 ? length : 1), '\0');
    glGetShaderInfoLog(s, GLsizei(log.size()), nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    *messages = log.empty() ? "compilation failed" : log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// ---- The fixed-function pipeline ----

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


// Compiles the version-and-defines prelude followed by one of the two shared bodies as a single
// source. On failure it writes the log to stderr and returns 0 after deleting the shader.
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

}  // namespace

// Builds the fixed-function program for one key and fills p with its uniform locations. It returns
// false, with nothing left allocated, if either stage fails to compile or the link fails. On
// success the program is left in use, which ProgramFor relies on.
bool BuildProgram(Program* p, const ProgramKey& key) {
  // Every key field becomes a 0 or 1 (or small mode number) macro. The preprocessor therefore
  // removes unused features instead of the shader branching on them.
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
  // Flat shading makes the colour varying "flat" in both stages, so each primitive takes one
  // vertex's colour. The two stages must agree on this for the link to succeed.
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
  // The linked program keeps what it needs, so the shader objects can be deleted once linking is
  // done.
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
  // Uniforms compiled out for this key return location -1. GL ignores uploads to -1, which lets
  // UploadUniforms send to these fields without checking them.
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
  // glUniform acts on the current program, so it is made current before the sampler is pointed at
  // texture unit 0.
  glUseProgram(p->id);
  glUniform1i(U("uTexture"), 0);
  return true;
}

// ---- The device's programs and uniforms ----

void GlGpuDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  // Only stores the values; nothing here sends them to GL.
  StoreConstants(vsConstants_, start, data, count);
}

void GlGpuDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  StoreConstants(psConstants_, start, data, count);
}

// Compiles the game's vertex text, then its fragment text, then links, and stops at the first
// failure. In that case it sets messages and failedStage and returns nullptr. The returned handle
// is owned by the device and stays valid until ReleaseProgram.
GpuProgram* GlGpuDevice::CreateProgram(const char* vertexSource, const char* fragmentSource,
                                       const char* const* attributes, int attributeCount, std::string* messages,
                                       GpuProgramStage* failedStage) {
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
  // Attribute bindings only take effect at link time, so they are set before glLinkProgram. Names
  // AttributeLocation does not know are skipped and left to the linker's own choice.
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
  // Location of the wrapper's pixel-shift uniform added by AssembleSource. It is read separately
  // because the listing below skips gg_ names.
  p->pixelShift = glGetUniformLocation(id, "gg_PixelShift");
  // Goes through UseProgram so the cached current program stays correct for the sampler setup
  // below.
  UseProgram(id);
  GLint count = 0, maxName = 0;
  glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxName);
  // The buffer holds the longest active name plus one byte, and is never smaller than two bytes.
  std::vector<char> name(size_t(maxName > 0 ? maxName : 1) + 1);
  uint32_t nextStage = 0;
  for (GLint i = 0; i < count; ++i) {
    GLint size = 0;
    GLenum glType = 0;
    GLsizei nameLength = 0;
    glGetActiveUniform(id, GLuint(i), GLsizei(name.size()), &nameLength, &size, &glType, name.data());
    std::string n(name.data(), size_t(nameLength));
    // The device's own gg_ uniforms and built-in gl_ names are not reported to the game.
    if (n.compare(0, 3, "gg_") == 0 || n.compare(0, 3, "gl_") == 0) continue;
    // Arrays are reported as "name[0]". The suffix is trimmed so the game sees the plain name,
    // while the untrimmed name is still used for the location lookup below.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
    GpuUniformDesc d;
    // Types DescribeUniformType does not know are left out of the list entirely.
    if (!DescribeUniformType(glType, &d.type, &d.columns, &d.rows)) continue;
    const GLint location = glGetUniformLocation(id, name.data());
    if (location < 0) continue;
    d.name = n;
    d.elements = uint32_t(size > 0 ? size : 1);
    // One register per row and element. For example, a mat4 array of 3 takes 12 registers and a
    // vec3 takes 1.
    d.registerCount = d.rows * d.elements;
    if (d.type == kGpuUniformSampler) {
      // Each sampler reads its own stage, in the order the program lists them.
      d.registerIndex = nextStage;
      // Sampler units are given out in listing order across all samplers. For example, sampler2D a
      // then sampler2D b[2] puts a on unit 0 and b on units 1 and 2.
      for (uint32_t e = 0; e < d.elements; ++e) glUniform1i(location + GLint(e), GLint(nextStage++));
    } else {
      // For non-samplers the register index is the GL location itself.
      d.registerIndex = uint32_t(location);
    }
    // uniforms, locations and glTypes are parallel vectors. The index used in SetProgramUniformF/I
    // is an index into all three.
    p->uniforms.push_back(d);
    p->locations.push_back(location);
    p->glTypes.push_back(glType);
  }
  gamePrograms_.push_back(std::move(p));
  return gamePrograms_.back().get();
}

// A handle not owned by this device is ignored.
void GlGpuDevice::ReleaseProgram(GpuProgram* handle) {
  for (size_t i = 0; i < gamePrograms_.size(); ++i) {
    if (gamePrograms_[i].get() != handle) continue;
    // The cached current program and GL id are cleared. Otherwise a later program given the same
    // GL id would be skipped by UseProgram, and program_ would point to freed memory.
    if (program_ == handle) program_ = nullptr;
    if (usedProgram_ == gamePrograms_[i]->id) usedProgram_ = 0;
    glDeleteProgram(gamePrograms_[i]->id);
    gamePrograms_.erase(gamePrograms_.begin() + long(i));
    return;
  }
}

// A null handle yields an empty list.
void GlGpuDevice::GetProgramUniforms(GpuProgram* handle, std::vector<GpuUniformDesc>* out) {
  out->clear();
  if (handle) *out = static_cast<GlProgram*>(handle)->uniforms;
}

void GlGpuDevice::SetProgramUniformF(uint32_t uniform, const float* data, uint32_t registers) {
  SendUniform(uniform, data, nullptr, registers);
}

void GlGpuDevice::SetProgramUniformI(uint32_t uniform, const int32_t* data, uint32_t registers) {
  SendUniform(uniform, nullptr, data, registers);
}

// Sends registers of data to the current game program's uniform at index uniform. Exactly one of f
// and n is used, and data is read as 4 values per register whatever the uniform's width. Samplers,
// out-of-range indices and a missing program are ignored.
void GlGpuDevice::SendUniform(uint32_t uniform, const float* f, const int32_t* n, uint32_t registers) {
  if (!program_ || uniform >= program_->uniforms.size() || (!f && !n)) return;
  const GpuUniformDesc& d = program_->uniforms[uniform];
  if (d.type == kGpuUniformSampler) return;
  // Whole elements only. For example, a mat4 array (4 rows) given 10 registers sends 2 matrices,
  // and fewer registers than one element's rows sends nothing.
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
      // Each register occupies 4 source values, of which only the first `columns` are used. For
      // example, a vec3 array packs 3 of every 4.
      const size_t at = size_t(r) * 4 + c;
      fv[k] = f ? f[at] : float(n[at]);
      // Both float and integer forms are built. Floats become integers by truncation toward zero,
      // and booleans become 0 or 1.
      iv[k] = n ? n[at] : GLint(std::trunc(f[at]));
      if (d.type == kGpuUniformBool) iv[k] = iv[k] != 0;
    }
  }
  UseProgram(program_->id);
  const GLsizei count = GLsizei(elements);
  if (d.type == kGpuUniformFloat) {
    // Matrices go through the matrix calls without transposing. Each register fills one GLSL
    // column, matching DescribeUniformType's one register per column.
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

// Copies count registers of 4 floats into regs from register start. The copy is clamped to the
// register file. For example, start = kConstantRegisters - 2 with count 5 copies 2 registers.
void GlGpuDevice::StoreConstants(std::vector<float>& regs, uint32_t start, const float* data, uint32_t count) {
  if (!data || start >= kConstantRegisters) return;
  if (count > kConstantRegisters - start) count = kConstantRegisters - start;
  // The register file is allocated and zeroed on first store.
  if (regs.empty()) regs.assign(kConstantRegisters * 4, 0.0f);
  std::memcpy(&regs[start * 4], data, count * 4 * sizeof(float));
}

// Skips redundant glUseProgram calls. Any other code that changes the current program must keep
// usedProgram_ in step, as ProgramFor does after BuildProgram.
void GlGpuDevice::UseProgram(GLuint id) {
  if (usedProgram_ == id) return;
  glUseProgram(id);
  usedProgram_ = id;
}

// Returns the compiled program for a key, building it on first use. It returns nullptr if building
// fails; a failed key is not cached, so the next call tries again.
Program* GlGpuDevice::ProgramFor(const ProgramKey& key) {
  const uint32_t packed = key.Packed();
  // The last key is checked first, since consecutive draws usually share state and this avoids the
  // map lookup.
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

// Turns the device state into the program key that selects a fixed-function program.
ProgramKey GlGpuDevice::CurrentKey() const {
  ProgramKey k;
  k.flat = rs_[kGpuRsShadeMode] == kGpuShadeFlat;
  k.preTransformed = preTransformed_;
  // Lighting is dropped for pre-transformed vertices, since that shader path has no world-space
  // position to light.
  k.lighting = rs_[kGpuRsLighting] != 0 && !preTransformed_;
  // The identity shortcut is used only when uWorld is otherwise unused. The lighting path still
  // reads uWorld to transform normals.
  k.worldIdentity = worldIdentity_ && !k.preTransformed && !k.lighting;
  k.texture = stages_[0] != nullptr;
  // Modulate maps to 4, select-texture to 2, and every other operation to 1, which is the vertex
  // colour alone.
  k.colourOp = colourOp_ == kGpuOpModulate ? 4 : colourOp_ == kGpuOpSelectTexture ? 2 : 1;
  k.alphaOp = alphaOp_ == kGpuOpModulate ? 4 : alphaOp_ == kGpuOpSelectTexture ? 2 : 1;
  k.alphaTest = rs_[kGpuRsAlphaTestEnable] != 0;
  // Table fog reads the depth after projection (w for a perspective
  // projection); vertex fog the view-space depth or distance.
  if (rs_[kGpuRsFogEnable]) {
    const float* proj = transforms_[kGpuTransformProjection];
    // The projection is treated as orthographic when its fourth column, as stored, is (0 … 1) in
    // the last two entries. This means w stays 1 and there is no perspective divide.
    const bool ortho = proj[11] == 0.0f && proj[15] == 1.0f;
    if (rs_[kGpuRsFogTableMode] != kGpuFogNone) {
      // Only the low two bits of the fog mode reach the shader, which handles 1, 3 and, by
      // default, any other non-zero value.
      k.fogMode = int(rs_[kGpuRsFogTableMode] & 3);
      // Table fog uses z/w after projection for orthographic projections and w for perspective
      // ones. Vertex fog uses range distance (4) when range fog is on, otherwise view-space z (3).
      k.fogSource = ortho ? 1 : 2;
    } else if (rs_[kGpuRsFogVertexMode] != kGpuFogNone) {
      k.fogMode = int(rs_[kGpuRsFogVertexMode] & 3);
      k.fogSource = rs_[kGpuRsRangeFogEnable] ? 4 : 3;
    }
    // The pre-transformed shader ignores FOG_SOURCE and reads the vertex z. Zeroing the source
    // keeps such keys from differing only by a value the shader never uses.
    if (k.preTransformed) k.fogSource = 0;
  }
  return k;
}

// Sends each group of uniforms only when its generation differs from the one this program last
// received. A program built or unused since a change therefore catches up on its next draw. Groups
// a key does not use are skipped and their generation is not recorded.
void GlGpuDevice::UploadUniforms(Program& p) {
  UseProgram(p.id);
  const ProgramKey& k = p.key;
  if (p.seen[kGroupTransforms] != generation_[kGroupTransforms]) {
    p.seen[kGroupTransforms] = generation_[kGroupTransforms];
    if (!k.preTransformed) {
      // Transforms are sent untransposed; the shader reads the row-major data as its transpose.
      glUniformMatrix4fv(p.world, 1, GL_FALSE, transforms_[kGpuTransformWorld]);
      glUniformMatrix4fv(p.view, 1, GL_FALSE, transforms_[kGpuTransformView]);
      glUniformMatrix4fv(p.proj, 1, GL_FALSE, transforms_[kGpuTransformProjection]);
    }
  }
  if (p.seen[kGroupViewport] != generation_[kGroupViewport]) {
    p.seen[kGroupViewport] = generation_[kGroupViewport];
    // A zero or negative viewport size is treated as 1 to avoid dividing by zero.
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
    // Three floats per light for each vec3 array, and four for attenuation, with the range stored
    // in the fourth slot.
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
    // Only the low byte of the reference is used. The shader compares it with alpha scaled to
    // 0..255 and rounded; for example, alpha 0.5 becomes 128.
    glUniform1f(p.alphaRef, float(rs_[kGpuRsAlphaRef] & 0xFF));
  }
  if (k.fogMode && p.seen[kGroupFog] != generation_[kGroupFog]) {
    p.seen[kGroupFog] = generation_[kGroupFog];
    float fog[3];
    ColourToFloats(rs_[kGpuRsFogColor], fog);
    glUniform3fv(p.fogColour, 1, fog);
    // Fog start, end and density are stored in render state as the bits of a float and are
    // reinterpreted rather than converted.
    glUniform1f(p.fogStart, FloatBits(rs_[kGpuRsFogStart]));
    glUniform1f(p.fogEnd, FloatBits(rs_[kGpuRsFogEnd]));
    glUniform1f(p.fogDensity, FloatBits(rs_[kGpuRsFogDensity]));
  }
}

}  // namespace os::gl
