// The game's shaders: the table made from the data image's shader entries,
// compiled into device programs at load; the requested and the applied
// shader; uniforms looked up by name and set by register.
//
// Of the entry's source texts, the OpenGL device compiles the GLSL pair
// (kShaderSrcGlslVertex, kShaderSrcGlslFragment): GLSL 330 core, whose vertex
// main writes gl_Position. Matrices reach a shader with the engine's own
// layout (points are row vectors), so `vec4(p, 1.0) * mv_Matrices[4]`
// transforms a point to clip space.
#pragma once

#include "os/gpu_device.h"

#include <cstdint>
#include <string>
#include <vector>

enum ShaderSourceSlot : int {
  kShaderSrcGlslEsVertex = 0,
  kShaderSrcGlslEsFragment,
  kShaderSrcGlslVertex,
  kShaderSrcGlslFragment,
  kShaderSrcHlsl9Vertex,
  kShaderSrcHlsl9Fragment,
  kShaderSrcExtra1,
  kShaderSrcExtra2,
  kShaderSrcCount
};

// One uniform of a compiled shader. The device program shares its uniforms
// between the two stages, so there is no vertex/fragment split.
struct ShaderUniform {
  std::string name;
  uint32_t handle = 0;          // the device's index of the uniform
  os::GpuUniformType type = os::kGpuUniformFloat;
  uint32_t registerIndex = 0;   // a sampler's stage
  uint32_t registerCount = 1;
  uint32_t columns = 1, rows = 1, elements = 1;
};

struct NativeShader {
  os::GpuProgram* program = nullptr;
  std::vector<ShaderUniform> uniforms;
};

// Texts point into the data image, which outlives the table.
struct ShaderRecord {
  ShaderRecord() = default;
  ShaderRecord(const ShaderRecord&) = delete;
  ShaderRecord& operator=(const ShaderRecord&) = delete;
  // The device program is released by the table; this frees only the record
  // of it left at exit.
  ~ShaderRecord() { delete native; }

  int32_t index = -1;
  const char* name = nullptr;
  int32_t type = 0;
  const char* sources[kShaderSrcCount] = {};
  const uint8_t* precompiled[4] = {};
  int32_t precompiledLength[4] = {};
  uint32_t extraOffsets[2] = {};
  bool failed = false;          // compileError holds why
  // Read but not compiled yet: compiled when first bound, asked about or
  // looked into, or with the rest by Shader_CompilePending.
  bool compilePending = false;
  std::string compileError;
  uint8_t failingStage = 0;     // 0 vertex, 1 fragment
  std::vector<const char*> attributes;
  NativeShader* native = nullptr;
  int32_t baseTextureSampler = -1;
  int32_t uMatrices = -1, uLightsDirection = -1, uLightsPosRange = -1, uLightsColour = -1,
          uAmbientColour = -1, uLightingEnabled = -1;
};

// One entry as the image gives it.
struct ShaderEntry {
  const char* name = nullptr;
  int32_t type = 0;
  const char* sources[kShaderSrcCount] = {};
  const uint8_t* precompiled[4] = {};
  int32_t precompiledLength[4] = {};
  uint32_t extraOffsets[2] = {};
  std::vector<const char*> attributes;
};

// When a loaded table's programs are compiled: each at once, or each when
// it is first used (bound, asked whether it compiled, its uniforms looked
// up) or by Shader_CompilePending, whichever comes first. Either way a record
// answers every question as if it had been compiled at load.
enum class ShaderCompileTime { kAtLoad, kOnFirstUse };

// Replaces the table with the entries (null: an empty slot of the image),
// compiling each on the current device (or leaving it for its first use).
void Shader_Load(const std::vector<const ShaderEntry*>& entries,
                 ShaderCompileTime when = ShaderCompileTime::kAtLoad);
ShaderRecord* Shader_Add(const ShaderEntry& entry);
bool Shader_Compile(ShaderRecord* record);
// Compiles a record left for its first use (with the load's report of a
// failure); false when it has no program.
bool Shader_EnsureCompiled(ShaderRecord* record);
// Compiles every record still left for its first use, in table order.
void Shader_CompilePending();
// shader_is_compiled's answer: a record with no compile error.
bool Shader_IsCompiled(ShaderRecord* record);
int32_t Shader_Find(const char* name);
ShaderRecord* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
// Releases every native program (the device is going away); records stay,
// uncompiled programs are not remade.
void Shader_ReleaseNatives();
// Empties the table and the selection.
void Shader_Clear();

ShaderRecord* Shader_GetRequested();
ShaderRecord* Shader_GetApplied();
bool Shader_Changed();
void Shader_SetPending(ShaderRecord* record);
// Applies the requested shader: draws the pending batch, binds, sends the
// engine's uniforms.
void Shader_Set();
void Shader_Bind(ShaderRecord* record);

// Both compile a record left for its first use.
int32_t Shader_GetUniform(ShaderRecord* record, const char* name);
int32_t Shader_GetSamplerIndex(ShaderRecord* record, const char* name);

// False (nothing sent) with no applied shader, no native program or an index
// outside its uniforms.
bool Shader_SetUniformI(int32_t uniform, int32_t count, const double values[4]);
bool Shader_SetUniformF(int32_t uniform, int32_t count, const double values[4]);
bool Shader_SetUniformB(int32_t uniform, int32_t count, const double values[4]);
bool Shader_SetUniformIArray(int32_t uniform, int32_t count, const int32_t* values);
bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values);
bool Shader_SetUniformMatrix(int32_t uniform, int32_t matrices, const float* data);

// The matrix layer calls this after any matrix changed.
void Shader_MatricesChanged();
