/*
 * Keeps the table of shader records, compiles each into a device program, tracks which shader is
 * requested and which is applied, and sends uniform values to the applied program. Shader_Load
 * adds one record per entry through Shader_Add, then compiles it at once or marks it pending.
 * Shader_EnsureCompiled compiles a pending record through Shader_Compile, and BuildUniformTable
 * then caches the indexes of the engine's built-in uniforms. Shader_SetPending only records a
 * request; Shader_Set flushes the batch, binds the program and pushes matrices and lights. Every
 * setter goes through Target, so it writes only to the applied record's uniform table.
 */
#include "gfx/shader.h"

#include "core/console.h"
#include "core/error.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/light.h"
#include "gfx/matrix.h"
#include "gfx/render_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Owns every record. The records are heap objects, so pointers to them stay valid as the vector
// grows, until Shader_Load or Shader_Clear frees them.
std::vector<std::unique_ptr<ShaderRecord>> s_Shaders;
// The shader asked for by Shader_SetPending. It takes effect only when Shader_Set copies it into
// s_Applied.
ShaderRecord* s_Requested = nullptr;
ShaderRecord* s_Applied = nullptr;
bool s_Changed = false;
size_t s_Pending = 0;  // records left for their first use

// The program is released only while a device exists, but the NativeShader is always deleted and
// nulled. A second call therefore does nothing, and the record's destructor finds no program to
// delete.
void ReleaseNative(ShaderRecord* r) {
  if (!r->native) return;
  if (g_pGpuDevice && r->native->program) g_pGpuDevice->ReleaseProgram(r->native->program);
  delete r->native;
  r->native = nullptr;
}

// A name with a leading underscore wins over the exact name, so "mv_Matrices" first matches
// "_mv_Matrices". The result is a position in the uniform table, which equals the uniform's
// handle. It is -1 when the record has no program.
int32_t FindUniform(const ShaderRecord* record, const char* name) {
  if (!record || !record->native || !name) return -1;
  const std::vector<ShaderUniform>& u = record->native->uniforms;
  const std::string underscored = std::string("_") + name;
  for (size_t i = 0; i < u.size(); ++i)
    if (u[i].name == underscored) return int32_t(i);
  for (size_t i = 0; i < u.size(); ++i)
    if (u[i].name == name) return int32_t(i);
  return -1;
}

// Runs right after a successful compile, with a live device and program. EnsureCompiled has
// already cleared compilePending, so the Shader_GetUniform calls below cannot start a second
// compile. A missing built-in uniform is cached as -1.
void BuildUniformTable(ShaderRecord* r) {
  std::vector<os::GpuUniformDesc> descs;
  g_pGpuDevice->GetProgramUniforms(r->native->program, &descs);
  r->native->uniforms.clear();
  r->native->uniforms.reserve(descs.size());
  for (size_t i = 0; i < descs.size(); ++i) {
    const os::GpuUniformDesc& d = descs[i];
    ShaderUniform u;
    u.name = d.name;
    u.handle = uint32_t(i);
    u.type = d.type;
    u.registerIndex = d.registerIndex;
    u.registerCount = d.registerCount;
    u.columns = d.columns;
    u.rows = d.rows;
    u.elements = d.elements;
    r->native->uniforms.push_back(u);
  }
  r->baseTextureSampler = Shader_GetSamplerIndex(r, "mv_BaseTexture");
  r->uMatrices = Shader_GetUniform(r, "mv_Matrices");
  r->uLightsDirection = Shader_GetUniform(r, "mv_Lights_Direction");
  r->uLightsPosRange = Shader_GetUniform(r, "mv_Lights_PosRange");
  r->uLightsColour = Shader_GetUniform(r, "mv_Lights_Colour");
  r->uAmbientColour = Shader_GetUniform(r, "mv_AmbientColour");
  r->uLightingEnabled = Shader_GetUniform(r, "mv_LightingEnabled");
}

// The uniform a setter addresses, or null when nothing may be sent.
const ShaderUniform* Target(int32_t uniform) {
  // Covers the -1 cached for an absent built-in uniform, so callers may pass it without checking.
  if (!s_Applied || !s_Applied->native || !g_pGpuDevice) return nullptr;
  if (uniform < 0 || size_t(uniform) >= s_Applied->native->uniforms.size()) return nullptr;
  return &s_Applied->native->uniforms[size_t(uniform)];
}

// Values past count are sent as zero. In the integer form each value is truncated toward zero, so
// -2.7 becomes -2. Booleans also take the integer form.
bool SendScalar(int32_t uniform, int32_t count, const double values[4], bool asFloat) {
  const ShaderUniform* u = Target(uniform);
  if (!u) return false;
  // Only one register is sent: four values hold no more.
  if (asFloat) {
    float f[4];
    for (int i = 0; i < 4; ++i) f[i] = i < count ? float(values[i]) : 0.0f;
    g_pGpuDevice->SetProgramUniformF(u->handle, f, 1);
  } else {
    int32_t n[4];
    for (int i = 0; i < 4; ++i) n[i] = i < count ? int32_t(std::trunc(values[i])) : 0;
    g_pGpuDevice->SetProgramUniformI(u->handle, n, 1);
  }
  return true;
}

// Lays n values out in registers as the uniform holds them.
template <class T>
std::vector<T> ArrayRegisters(const ShaderUniform& u, int32_t n, const T* values, uint32_t* registers, bool transpose) {
  std::vector<T> out;
  // A vec4 uniform fed a multiple of four values is copied unchanged, clamped to its registers.
  // For example, 12 values give 3 registers, but only 2 when registerCount is 2.
  if (u.columns == 4 && u.rows == 1 && n % 4 == 0) {
    *registers = std::min(uint32_t(n / 4), u.registerCount);
    out.assign(values, values + size_t(*registers) * 4);
    return out;
  }
  // Otherwise each uniform row goes into its own 4-wide register, and any padding or missing
  // values are zero. A mat3 fed 9 values uses 3 registers. A float array fed 3 values uses 3
  // registers, each holding one value in its first slot.
  const uint32_t perElement = u.columns * u.rows;
  const uint32_t elements = (uint32_t(n) + perElement - 1) / perElement;
  *registers = std::min(u.rows * elements, u.registerCount);
  out.assign(size_t(*registers) * 4, T(0));
  for (uint32_t r = 0; r < *registers; ++r)
    for (uint32_t c = 0; c < u.columns; ++c) {
      // The 64-bit position keeps r * columns from wrapping before it is compared with n.
      const uint64_t at = uint64_t(r) * u.columns + c;
      if (at < uint64_t(n)) out[size_t(r) * 4 + c] = values[at];
    }
  // Each whole k×k block of registers is transposed in place. A partial block at the end, left by
  // the registerCount clamp, stays as it is.
  if (transpose && u.rows > 1 && u.rows == u.columns) {
    const uint32_t k = u.rows;
    for (uint32_t e = 0; e + k <= *registers; e += k)
      for (uint32_t i = 0; i < k; ++i)
        for (uint32_t j = i + 1; j < k; ++j) std::swap(out[(e + i) * 4 + j], out[(e + j) * 4 + i]);
  }
  return out;
}

}  // namespace

void Shader_Clear() {
  for (auto& r : s_Shaders) ReleaseNative(r.get());
  s_Shaders.clear();
  s_Pending = 0;
  s_Requested = s_Applied = nullptr;
  s_Changed = false;
}

void Shader_Load(const std::vector<const ShaderEntry*>& entries, ShaderCompileTime when) {
  // Native programs of an earlier load stay with the device; only the
  // records go.
  for (auto& r : s_Shaders) {
    // Selections that point into the old table are dropped before the records are freed, so
    // neither is left dangling.
    if (s_Requested == r.get()) s_Requested = nullptr;
    if (s_Applied == r.get()) s_Applied = nullptr;
    ReleaseNative(r.get());
  }
  s_Shaders.clear();
  s_Pending = 0;
  s_Changed = s_Requested != s_Applied;
  // Null entries are skipped without keeping a slot. A record's index is therefore its position
  // among the non-null entries.
  for (const ShaderEntry* e : entries) {
    if (!e) continue;
    ShaderRecord* r = Shader_Add(*e);
    r->compilePending = true;
    ++s_Pending;
    if (when == ShaderCompileTime::kAtLoad) Shader_EnsureCompiled(r);
  }
}

// compilePending and s_Pending are cleared before compiling, so this path compiles each record at
// most once. A return of false from Shader_Compile without failed set means a missing GLSL text or
// no device; that case is reported here and marked failed. The result is false for a failed record
// or one whose program was released.
bool Shader_EnsureCompiled(ShaderRecord* r) {
  if (!r) return false;
  if (r->compilePending) {
    r->compilePending = false;
    --s_Pending;
    if (!Shader_Compile(r) && !r->failed) {
      err_csol->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                       r->name ? r->name : "");
      r->failed = true;
      r->compileError = "Invalid shader";
    }
  }
  return r->native != nullptr;
}

void Shader_CompilePending() {
  // s_Pending lets the common case skip walking the table.
  if (s_Pending == 0) return;
  for (auto& r : s_Shaders) Shader_EnsureCompiled(r.get());
}

// A record whose program Shader_ReleaseNatives released still answers true, since only failed is
// checked. A null record answers false.
bool Shader_IsCompiled(ShaderRecord* r) {
  Shader_EnsureCompiled(r);
  return r && !r->failed;
}

// The top bit of the entry's type is masked off. Texts and attribute names are copied as pointers,
// so they must outlive the record.
ShaderRecord* Shader_Add(const ShaderEntry& e) {
  auto r = std::make_unique<ShaderRecord>();
  r->index = int32_t(s_Shaders.size());
  r->name = e.name;
  r->type = e.type & 0x7FFFFFFF;
  for (int i = 0; i < kShaderSrcCount; ++i) r->sources[i] = e.sources[i];
  for (int i = 0; i < 4; ++i) {
    r->precompiled[i] = e.precompiled[i];
    r->precompiledLength[i] = e.precompiledLength[i];
  }
  r->extraOffsets[0] = e.extraOffsets[0];
  r->extraOffsets[1] = e.extraOffsets[1];
  r->attributes = e.attributes;
  s_Shaders.push_back(std::move(r));
  return s_Shaders.back().get();
}

// Only the GLSL vertex and fragment pair is compiled. stage starts at vertex, so a failure that
// the device does not attribute is blamed on the vertex stage. failingStage later tells
// Shader_Bind which stage to name.
bool Shader_Compile(ShaderRecord* r) {
  if (!r) return false;
  const char* vs = r->sources[kShaderSrcGlslVertex];
  const char* fs = r->sources[kShaderSrcGlslFragment];
  if (!vs || !*vs || !fs || !*fs || !g_pGpuDevice) return false;
  std::string messages;
  os::GpuProgramStage stage = os::kGpuStageVertex;
  os::GpuProgram* program = g_pGpuDevice->CreateProgram(vs, fs, r->attributes.data(),
                                                        int(r->attributes.size()), &messages, &stage);
  if (!program) {
    r->failed = true;
    r->failingStage = stage == os::kGpuStageVertex ? 0 : 1;
    const char* name = r->name ? r->name : "";
    // With no device messages, nothing is printed here and compileError gets a fixed text.
    if (messages.empty()) {
      r->compileError = "D3DXCompile failed - result\n";
    } else {
      r->compileError = messages;
      if (r->failingStage == 0)
        err_csol->Output("Error in vertex shader \"%s\":\n\n %s\n", name, messages.c_str());
      else
        err_csol->Output("Error in fragment shader \"%s\"\n\n %s\n", name, messages.c_str());
    }
    return false;
  }
  r->native = new NativeShader;
  r->native->program = program;
  BuildUniformTable(r);
  return true;
}

// This is a linear scan, so with duplicate names the first record wins. Records without a name
// never match.
int32_t Shader_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_Shaders.size(); ++i)
    if (s_Shaders[i]->name && std::strcmp(s_Shaders[i]->name, name) == 0) return int32_t(i);
  return -1;
}

ShaderRecord* Shader_Get(int32_t index) {
  return index >= 0 && size_t(index) < s_Shaders.size() ? s_Shaders[size_t(index)].get() : nullptr;
}
bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }
int32_t Shader_Count() { return int32_t(s_Shaders.size()); }

// The program is unbound first so the device never keeps a released program bound. s_Changed makes
// the next Shader_Set bind the requested record again.
void Shader_ReleaseNatives() {
  if (s_Applied && g_pGpuDevice) g_pGpuDevice->SetProgram(nullptr);
  s_Applied = nullptr;
  s_Changed = s_Requested != nullptr;
  for (auto& r : s_Shaders) ReleaseNative(r.get());
}

ShaderRecord* Shader_GetRequested() { return s_Requested; }
ShaderRecord* Shader_GetApplied() { return s_Applied; }
bool Shader_Changed() { return s_Changed; }

// Nothing is bound here. A draw path that checks Shader_Changed calls Shader_Set later.
void Shader_SetPending(ShaderRecord* record) {
  s_Requested = record;
  s_Changed = s_Requested != s_Applied;
}

void Shader_Set() {
  // The flush draws what is already batched with the old shader before the switch.
  GraphicsFlush();
  s_Applied = s_Requested;
  s_Changed = false;
  Shader_Bind(s_Applied);
  if (!s_Applied) {
    // With no shader, the batcher's base texture goes back to stage 0.
    g_Batch.baseStage = 0;
    return;
  }
  if (s_Applied->failed) return;   // the bind reported it
  Shader_SetUniformMatrix(s_Applied->uMatrices, kMatrixKindCount, &g_Matrices[0][0]);
  // Without mv_BaseTexture the batcher binds no texture at all.
  g_Batch.baseStage = s_Applied->baseTextureSampler >= 0 ? uint32_t(s_Applied->baseTextureSampler) : 0xFFFFFFFFu;
  // The light table as the built-in light uniforms.
  float colours[kLightCount][4], ambient[4];
  Light_ShaderColours(colours);
  Light_ShaderAmbient(ambient);
  Shader_SetUniformFArray(s_Applied->uLightsDirection, kLightCount * 4, &g_Lights.direction[0][0]);
  Shader_SetUniformFArray(s_Applied->uLightsPosRange, kLightCount * 4, &g_Lights.posRange[0][0]);
  Shader_SetUniformFArray(s_Applied->uLightsColour, kLightCount * 4, &colours[0][0]);
  Shader_SetUniformFArray(s_Applied->uAmbientColour, 4, ambient);
  // The lighting switch is sent as one integer value, 1 or 0, through the boolean setter.
  const double lighting[4] = {g_Lights.lighting ? 1.0 : 0.0, 0, 0, 0};
  Shader_SetUniformB(s_Applied->uLightingEnabled, 1, lighting);
}

// A record still pending is compiled here, on its first bind.
void Shader_Bind(ShaderRecord* record) {
  if (!g_pGpuDevice) return;
  if (!record) {
    g_pGpuDevice->SetProgram(nullptr);
    return;
  }
  Shader_EnsureCompiled(record);
  if (!record->failed) {
    // Without its program (the device it was made on is gone) the record
    // draws as no shader would.
    g_pGpuDevice->SetProgram(record->native ? record->native->program : nullptr);
    return;
  }
  // A failed record draws with no program. The error is raised under a temporary shader context
  // carrying the name and failing stage, and the caller's context is restored afterwards.
  g_pGpuDevice->SetProgram(nullptr);
  ErrorReportContext saved = g_ErrorState.context;
  g_ErrorState.context.eventType = ERROR_EVENT_SHADER;
  g_ErrorState.context.shaderName = record->name ? record->name : "";
  g_ErrorState.context.fragmentShader = record->failingStage == 1;
  KWError("%s", record->compileError.c_str());
  g_ErrorState.context = saved;
}

int32_t Shader_GetUniform(ShaderRecord* record, const char* name) {
  Shader_EnsureCompiled(record);
  return FindUniform(record, name);
}

// Returns the uniform's registerIndex, its sampler stage, rather than its table position. A
// non-negative index from FindUniform implies native exists, so the dereference has a table to
// read.
int32_t Shader_GetSamplerIndex(ShaderRecord* record, const char* name) {
  Shader_EnsureCompiled(record);
  const int32_t i = FindUniform(record, name);
  return i < 0 ? -1 : int32_t(record->native->uniforms[size_t(i)].registerIndex);
}

bool Shader_SetUniformI(int32_t uniform, int32_t count, const double values[4]) {
  return SendScalar(uniform, count, values, false);
}
bool Shader_SetUniformF(int32_t uniform, int32_t count, const double values[4]) {
  return SendScalar(uniform, count, values, true);
}
bool Shader_SetUniformB(int32_t uniform, int32_t count, const double values[4]) {
  return SendScalar(uniform, count, values, false);
}

// Square matrix arrays are transposed only when the applied record's type is 1. When no register
// fits, nothing is sent but the result is still true.
bool Shader_SetUniformIArray(int32_t uniform, int32_t count, const int32_t* values) {
  const ShaderUniform* u = Target(uniform);
  if (!u || count <= 0 || !values) return false;
  uint32_t registers = 0;
  const std::vector<int32_t> data = ArrayRegisters(*u, count, values, &registers, s_Applied->type == 1);
  if (registers) g_pGpuDevice->SetProgramUniformI(u->handle, data.data(), registers);
  return true;
}

bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values) {
  const ShaderUniform* u = Target(uniform);
  if (!u || count <= 0 || !values) return false;
  uint32_t registers = 0;
  const std::vector<float> data = ArrayRegisters(*u, count, values, &registers, s_Applied->type == 1);
  if (registers) g_pGpuDevice->SetProgramUniformF(u->handle, data.data(), registers);
  return true;
}

// Each 4x4 matrix is transposed when the record's type is 1, so element (i,j) takes source element
// (j,i). Four registers per matrix are sent without clamping to registerCount.
bool Shader_SetUniformMatrix(int32_t uniform, int32_t matrices, const float* data) {
  const ShaderUniform* u = Target(uniform);
  if (!u || matrices <= 0 || !data) return false;
  std::vector<float> copy(data, data + size_t(matrices) * 16);
  if (u->rows == 4 && u->columns == 4 && s_Applied->type == 1) {
    for (int32_t m = 0; m < matrices; ++m)
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) copy[size_t(m) * 16 + size_t(i) * 4 + size_t(j)] = data[size_t(m) * 16 + size_t(j) * 4 + size_t(i)];
  }
  g_pGpuDevice->SetProgramUniformF(u->handle, copy.data(), uint32_t(matrices) * 4);
  return true;
}

// A record whose program was released is let through here, and Target then drops the send.
void Shader_MatricesChanged() {
  if (s_Applied && !s_Applied->failed)
    Shader_SetUniformMatrix(s_Applied->uMatrices, kMatrixKindCount, &g_Matrices[0][0]);
}
