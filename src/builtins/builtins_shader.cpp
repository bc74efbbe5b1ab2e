// The "Shaders.." family: selecting a shader, its uniforms and samplers, and
// the texture stages a shader samples.
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/error.h"
#include "core/numeric.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/shader.h"
#include "gfx/texture_native.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/function_registry.h"

#include <vector>

namespace {

int32_t I(RValue* a, int n) { return KWGetInt32(a, n); }

// Compiled code passes the registered count; anything else is refused
// before an argument slot that was never given is read.
bool HaveArgs(int32_t argc, int32_t n) {
  if (argc >= n) return true;
  // The report names the builtin whose call is in progress, then the caller returns without
  // touching its argument slots or, where it set one first, its default result.
  Builtin_ReportArgumentCount(g_CurrentBuiltinName);
  return false;
}

ShaderRecord* ShaderArg(RValue* a, int n) {
  ShaderRecord* s = Shader_Get(I(a, n));
  // The caller gets null after the report and must stop; no shader call is made with a bad handle.
  if (!s) ReportError("Illegal shader handle", false);
  return s;
}

// Setters send to the shader that is about to draw, after what is already
// batched has been drawn with the old values.
void PrepareSetter() {
  GraphicsFlush();
  if (Shader_Changed()) Shader_Set();
}

// The one row of an array argument; null (after the report) for anything
// else or for an empty array.
const ArrayRow* ArrayArg(RValue* a, int n) {
  // Anything that is not an array, or an array value with no storage, is refused here; only the
  // first row is ever read, so further rows are ignored.
  if (RValue_Kind(&a[n]) != VALUE_ARRAY || !a[n].pRefArray) {
    ReportError("Illegal argument type", false);
    return nullptr;
  }
  const RefArray* array = a[n].pRefArray;
  // An array with no rows, a missing row table, or a first row of length zero or with no items all
  // count as empty.
  if (array->rowCount < 1 || !array->rows || array->rows[0].length <= 0 || !array->rows[0].items) {
    ReportError("Illegal array count", false);
    return nullptr;
  }
  return &array->rows[0];
}

void F_ShaderSet(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  if (!HaveArgs(argc, 1)) return;
  const int32_t h = I(a, 0);
  // A handle of -1 clears the pending shader instead of being looked up, so it never reaches the
  // handle check.
  if (h == -1) {
    Shader_SetPending(nullptr);
  } else {
    ShaderRecord* s = ShaderArg(a, 0);
    if (!s) return;
    Shader_SetPending(s);
  }
  // The shader is applied only when the pending one differs from the current one, so setting the
  // same shader again does nothing.
  if (Shader_Changed()) Shader_Set();
}

void F_ShaderReset(RValue*, CInstance*, CInstance*, int32_t argc, RValue*) {
  // This accepts only a call with no arguments at all.
  if (argc != 0) {
    ReportError("shader_set: Illegal argument count", false);
    return;
  }
  GraphicsFlush();
  Shader_SetPending(nullptr);
  if (Shader_Changed()) Shader_Set();
}

void F_ShaderCurrent(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  // The requested shader is reported, so a shader chosen by shader_set shows here even before it
  // has drawn anything; with none, the result is -1.
  ShaderRecord* s = Shader_GetRequested();
  RValue_SetReal(r, s ? double(s->index) : -1.0);
}

void F_ShaderIsCompiled(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
  // The result is set to 0 first, so a missing argument or a bad handle also returns 0.
  RValue_SetReal(r, 0);
  if (!HaveArgs(argc, 1)) return;
  if (ShaderRecord* s = ShaderArg(a, 0)) RValue_SetReal(r, Shader_IsCompiled(s) ? 1.0 : 0.0);
}

void F_ShaderGetUniform(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
  // With a missing argument or a bad handle the result stays -1, the same value returned when no
  // location is found.
  RValue_SetReal(r, -1);
  if (!HaveArgs(argc, 2)) return;
  if (ShaderRecord* s = ShaderArg(a, 0)) RValue_SetReal(r, double(Shader_GetUniform(s, KWGetString(a, 1))));
}

void F_ShaderGetSamplerIndex(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
  RValue_SetReal(r, -1);
  if (!HaveArgs(argc, 2)) return;
  if (ShaderRecord* s = ShaderArg(a, 0)) RValue_SetReal(r, double(Shader_GetSamplerIndex(s, KWGetString(a, 1))));
}

void ScalarSetter(int32_t argc, RValue* a, bool (*set)(int32_t, int32_t, const double*)) {
  if (!HaveArgs(argc, 1)) return;
  PrepareSetter();
  double values[4] = {0, 0, 0, 0};
  // Only the values after the location are taken, capped at four: argc 3 sends two values, argc 7
  // sends four and ignores the rest, and argc 1 sends a count of zero with all four entries still
  // zero.
  const int32_t count = argc - 1 < 4 ? argc - 1 : 4;
  for (int32_t i = 0; i < count; ++i) values[i] = KWGetReal(a, i + 1);
  set(I(a, 0), count, values);
}

void F_SetUniformI(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  ScalarSetter(argc, a, Shader_SetUniformI);
}
void F_SetUniformF(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  ScalarSetter(argc, a, Shader_SetUniformF);
}

void F_SetUniformIArray(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  if (!HaveArgs(argc, 2)) return;
  PrepareSetter();
  const ArrayRow* row = ArrayArg(a, 1);
  if (!row) return;
  // ArrayArg has already made sure the length is at least one, so the buffer is never empty; each
  // element is converted on its own.
  std::vector<int32_t> values(size_t(row->length));
  for (int32_t i = 0; i < row->length; ++i) values[size_t(i)] = KWGetInt32(&row->items[i], 0);
  Shader_SetUniformIArray(I(a, 0), row->length, values.data());
}

void F_SetUniformFArray(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  if (!HaveArgs(argc, 2)) return;
  PrepareSetter();
  const ArrayRow* row = ArrayArg(a, 1);
  if (!row) return;
  std::vector<float> values(size_t(row->length));
  for (int32_t i = 0; i < row->length; ++i) values[size_t(i)] = KWGetFloat(&row->items[i], 0);
  Shader_SetUniformFArray(I(a, 0), row->length, values.data());
}

void F_SetUniformMatrix(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  if (!HaveArgs(argc, 1)) return;
  PrepareSetter();
  // No matrix is taken from the arguments; the current world matrix is sent as a single matrix.
  Shader_SetUniformMatrix(I(a, 0), 1, g_Matrices[kMatrixWorld]);
}

void F_SetUniformMatrixArray(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  if (!HaveArgs(argc, 2)) return;
  PrepareSetter();
  const ArrayRow* row = ArrayArg(a, 1);
  if (!row) return;
  // The length is cut down to whole matrices of 16 values: a row of 40 gives 32 values, which is
  // two matrices; a row of 10 gives 0 and is refused.
  const int32_t n = row->length - row->length % 16;
  if (n == 0) {
    ReportError("Illegal array count", false);
    return;
  }
  std::vector<float> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) values[size_t(i)] = KWGetFloat(&row->items[i], 0);
  Shader_SetUniformMatrix(I(a, 0), n / 16, values.data());
}

void F_ShadersAreSupported(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  // With no device the answer is 0; otherwise the low 16 bits of both the vertex and the pixel
  // shader versions must be at least 0x200.
  const bool ok = g_pGpuDevice && (g_DeviceCaps.vertexShaderVersion & 0xFFFF) >= 0x200 &&
                  (g_DeviceCaps.pixelShaderVersion & 0xFFFF) >= 0x200;
  RValue_SetReal(r, ok ? 1.0 : 0.0);
}

// A texture value's native texture: a table id in use gives its own; -1 or
// an id of the table not in use gives none; a page entry gives its page's
// (found false when that page is not in use or the value names nothing).
NativeTexture* ResolveTexture(int32_t value, bool* found) {
  *found = true;
  // -1 resolves to no texture but still counts as found, so a stage given -1 is bound to null.
  if (value == -1) return nullptr;
  if (TextureSlot* slot = Texture_GetSlot(value)) return slot->texture;
  // An id inside the table's range whose slot is not in use also gives no texture but counts as
  // found.
  if (value >= 0 && value < g_TextureSlotCount) return nullptr;
  TexturePageEntry* entry = TexturePage_FromValue(value);
  TextureSlot* page = entry ? Texture_GetSlot(entry->tpage) : nullptr;
  // A value that is neither a table id nor a page entry, or an entry whose page is not in use, is
  // the only case reported as not found.
  if (!page) {
    *found = false;
    return nullptr;
  }
  return page->texture;
}

void F_TextureSetStage(RValue*, CInstance*, CInstance*, int32_t argc, RValue* a) {
  if (!HaveArgs(argc, 2)) return;
  GraphicsFlush();
  const int32_t stage = I(a, 0);
  bool found = false;
  NativeTexture* t = ResolveTexture(KWGetPtrOrInt(a, 1), &found);
  // Drawing already batched is flushed first, so it keeps the old binding; a negative stage or an
  // unresolved value leaves the stage as it was.
  if (found && stage >= 0) NativeTexture_Bind(uint32_t(stage), t);
}

void TexelSize(RValue* r, int32_t argc, RValue* a, bool width) {
  // The result defaults to 1, which is kept when no texture is found or its size is zero.
  RValue_SetReal(r, 1);
  if (!HaveArgs(argc, 1)) return;
  bool found = false;
  NativeTexture* t = ResolveTexture(KWGetPtrOrInt(a, 0), &found);
  const int32_t size = t ? (width ? t->width : t->height) : 0;
  // The result is one texel as a fraction of the texture: a width of 256 gives 1/256, that is
  // 0.00390625.
  if (size > 0) RValue_SetReal(r, 1.0 / double(size));
}
void F_TexelWidth(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) { TexelSize(r, argc, a, true); }
void F_TexelHeight(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) { TexelSize(r, argc, a, false); }

}  // namespace

void Registrar_Shaders() {
  // The table is static, so its entries stay valid after registration; the third field matches the
  // argument count each function checks, with -1 where the setter takes a variable number.
  static const BuiltinSpec kShaders[] = {
      {"shader_set", F_ShaderSet, 1, 1},
      {"shader_reset", F_ShaderReset, 1, 1},
      {"shader_current", F_ShaderCurrent, 0, 1},
      {"shader_is_compiled", F_ShaderIsCompiled, 1, 1},
      {"shader_get_uniform", F_ShaderGetUniform, 2, 1},
      {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, 1},
      {"shader_set_uniform_i", F_SetUniformI, -1, 1},
      {"shader_set_uniform_f", F_SetUniformF, -1, 1},
      {"shader_set_uniform_i_array", F_SetUniformIArray, 2, 1},
      {"shader_set_uniform_f_array", F_SetUniformFArray, 2, 1},
      {"shader_set_uniform_matrix", F_SetUniformMatrix, 1, 1},
      {"shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2, 1},
      {"shaders_are_supported", F_ShadersAreSupported, 0, 1},
      {"texture_set_stage", F_TextureSetStage, 2, 1},
      {"texture_get_texel_width", F_TexelWidth, 1, 1},
      {"texture_get_texel_height", F_TexelHeight, 1, 1},
  };
  Function_RegisterTable(kShaders);
}
