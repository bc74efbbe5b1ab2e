// The gpu_ built-ins (new-format images): one setter and one getter per
// wanted render or sampler state of the cache, the push and pop of the whole
// state, and the whole state as a ds_map keyed by state names. They only
// record wanted values; the cache decides what reaches the device.
#include <cstdio>
#include <cstring>

#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/builtin_table.h"
#include "core/error.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "gfx/device.h"
#include "gfx/render_state.h"
#include "object/function_registry.h"

namespace {

// Float states share the 32-bit state slots with integer states, so a float is stored as its raw
// bit pattern; memcpy copies the bits without breaking type-aliasing rules. For example, 1.0f is
// stored as 0x3F800000, and FromBits turns that back into 1.0.
uint32_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
float FromBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// A fixed argument count, else the built-in's report.
bool Count(int32_t argc, int32_t want, const char* message) {
  // Accepts only an exact count. Otherwise the message is reported as a non-fatal error and false
  // comes back, so the caller keeps the default result it set first.
  if (argc == want) return true;
  ReportError(message, false);
  return false;
}

// The values of a call that takes either n arguments or one array of them
// (exactly n, or at least n when atLeast): null after the report.
const RValue* Values(int32_t argc, RValue* args, int32_t n, bool atLeast, const char* countMessage,
                     const char* arrayMessage) {
  // Example: gpu_set_fog(true, col, 10, 100) has argc 4 and uses the arguments as they are.
  // gpu_set_fog(arr) has argc 1 and uses row 0 of the array. Any other count is reported with
  // countMessage.
  if (argc == n) return args;
  if (argc != 1) {
    ReportError(countMessage, false);
    return nullptr;
  }
  const RValue& a = args[0];
  // A value that is not an array, an array with no rows, a row with no items, or a wrong length is
  // reported with arrayMessage. With atLeast, an array of 3 given to gpu_set_blendmode_ext passes,
  // and only its first two items are read.
  const RefArray* array = RValue_Kind(&a) == VALUE_ARRAY ? a.pRefArray : nullptr;
  const ArrayRow* row = array && array->rowCount >= 1 && array->rows ? &array->rows[0] : nullptr;
  const bool fits = row && row->items && (atLeast ? row->length >= n : row->length == n);
  if (!fits) {
    ReportError(arrayMessage, false);
    return nullptr;
  }
  // Returns a pointer into the array's own row, so callers read the values during the call and
  // keep none of them.
  return row->items;
}

// The int32 is reinterpreted as unsigned, so -1 becomes 0xFFFFFFFF in the state slot.
uint32_t U(const RValue* v, int n) { return uint32_t(KWGetInt32(v, n)); }
float Fl(const RValue* v, int n) { return KWGetFloat(v, n); }

// A stage argument: unsigned, below 8.
bool Stage(const RValue* args, int n, int* stage) {
  // A negative stage turns into a huge unsigned number, so this single comparison rejects both
  // ends. For example, -1 and 8 are refused and 7 is accepted. A refused stage is not reported,
  // and the caller changes nothing.
  const uint32_t s = U(args, n);
  if (s >= uint32_t(kSamplerStages)) return false;
  *stage = int(s);
  return true;
}

void SetAllStages(int id, uint32_t value) {
  // Writes the same value into every stage, 0 up to kSamplerStages - 1.
  for (int s = 0; s < kSamplerStages; ++s) g_RenderStates.SetSamplerState(s, id, value);
}

// ---- setters: the result is -1 whatever happens

#define RENDER_INT_SETTER(fn, id, message)                                  \
  GG_BUILTIN(fn) {                                                          \
    RValue_SetReal(result, -1);                                             \
    if (Count(argc, 1, message)) g_RenderStates.SetRenderState(id, U(args, 0)); \
  }
// The switch setter reduces any true value to 1. The int setter above stores the integer as given,
// so gpu_set_blendenable(2) stores 2, and the flag getter then reads that back as 1.
#define RENDER_SWITCH_SETTER(fn, id, message)                                             \
  GG_BUILTIN(fn) {                                                                        \
    RValue_SetReal(result, -1);                                                           \
    if (Count(argc, 1, message)) g_RenderStates.SetRenderState(id, KWGetBool(args, 0) ? 1 : 0); \
  }

RENDER_INT_SETTER(F_SetBlendEnable, kRS_BlendEnable,
                  "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_INT_SETTER(F_SetZTestEnable, kRS_ZTestEnable,
                  "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_INT_SETTER(F_SetZFunc, kRS_ZFunc, "gpu_set_zfunc() - should be passed a single parameter")
RENDER_SWITCH_SETTER(F_SetZWriteEnable, kRS_ZWriteEnable,
                     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_INT_SETTER(F_SetCullMode, kRS_CullMode, "gpu_set_cullmode() - should be passed a single parameter")
RENDER_SWITCH_SETTER(F_SetAlphaTestEnable, kRS_AlphaTestEnable,
                     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)")
RENDER_INT_SETTER(F_SetAlphaTestRef, kRS_AlphaTestRef, "gpu_set_alphatestref() - should be passed a single parameter")
RENDER_INT_SETTER(F_SetAlphaTestFunc, kRS_AlphaTestFunc, "gpu_set_alphatestfunc() - should be passed a single parameter")

GG_BUILTIN(F_SetFog) {
  // The result is -1 on every path, including success.
  RValue_SetReal(result, -1);
  const RValue* v = Values(argc, args, 4, false,
                           "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                           "gpu_set_fog() - invalid array (must be 4 values)");
  if (!v) return;
  const uint32_t enable = U(v, 0);
  g_RenderStates.SetRenderState(kRS_FogEnable, enable);
  // Disabling fog leaves the colour, start and end states as they were. Only an enabling call
  // writes all four.
  if (!enable) return;
  // The colour is converted to the device's ARGB word with full alpha before it is stored.
  // F_GetFog returns that stored word, not the colour value that was passed in.
  g_RenderStates.SetRenderState(kRS_FogColour, Colour_ToDeviceARGB(U(v, 1), 1.0f));
  // Start and end are stored as float bit patterns and are decoded again by F_GetFog and
  // F_GetState.
  g_RenderStates.SetRenderState(kRS_FogStart, Bits(Fl(v, 2)));
  g_RenderStates.SetRenderState(kRS_FogEnd, Bits(Fl(v, 3)));
}

// Always writes all five blend states. Callers without separate alpha pass the colour factors
// again as the alpha factors and pass 0 for the separate-alpha flag.
void SetBlend(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
  g_RenderStates.SetRenderState(kRS_SrcBlend, src);
  g_RenderStates.SetRenderState(kRS_DestBlend, dest);
  g_RenderStates.SetRenderState(kRS_SrcBlendAlpha, srcAlpha);
  g_RenderStates.SetRenderState(kRS_DestBlendAlpha, destAlpha);
  g_RenderStates.SetRenderState(kRS_SepAlphaEnable, separate);
}

// The presets of the bm_ modes: source and destination factors.
constexpr uint32_t kPresets[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};

GG_BUILTIN(F_SetBlendMode) {
  RValue_SetReal(result, -1);
  if (!Count(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
  const int32_t mode = KWGetInt32(args, 0);
  // Only modes 1 to 3 pick their own row. Every other value, including 0, negatives and 7, uses
  // row 0. Row 0 is also what F_GetBlendMode reports back as mode 0.
  const uint32_t* p = kPresets[mode >= 1 && mode <= 3 ? mode : 0];
  SetBlend(p[0], p[1], p[0], p[1], 0);
}

GG_BUILTIN(F_SetBlendModeExt) {
  RValue_SetReal(result, -1);
  const RValue* v = Values(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                           "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
  // Only the first two values are read, even when a longer array was accepted.
  if (v) SetBlend(U(v, 0), U(v, 1), U(v, 0), U(v, 1), 0);
}

GG_BUILTIN(F_SetBlendModeExtSepAlpha) {
  RValue_SetReal(result, -1);
  const RValue* v = Values(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                           "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
  // The separate-alpha flag is set to 1 only here.
  if (v) SetBlend(U(v, 0), U(v, 1), U(v, 2), U(v, 3), 1);
}

GG_BUILTIN(F_SetColourWriteEnable) {
  RValue_SetReal(result, -1);
  const RValue* v = Values(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                           "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
  if (!v) return;
  // Bit i is set when argument i is non-zero. For example, (1, 0, 1, 1) gives 1 + 4 + 8 = 13, and
  // F_GetColourWriteEnable unpacks the same bits.
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i)
    if (KWGetInt32(v, i) != 0) mask |= 1u << i;
  g_RenderStates.SetRenderState(kRS_ColourWriteEnable, mask);
}

// The texture setters: every stage, or one stage (a stage of 8 or more
// changes nothing).
GG_BUILTIN(F_SetTexFilter) {
  RValue_SetReal(result, -1);
  // Filtering and repeat go through the GR_ helpers rather than SetSamplerState, so how they map
  // onto sampler states is decided there.
  if (Count(argc, 1, "gpu_set_texfilter() - should be passed a single parameter"))
    GR_SetTextureInterpolation(KWGetBool(args, 0));
}
GG_BUILTIN(F_SetTexFilterExt) {
  RValue_SetReal(result, -1);
  int stage;
  // The count is checked first, so a wrong count is reported. A stage of 8 or more, or a negative
  // stage, is skipped without a report.
  if (Count(argc, 2, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)") &&
      Stage(args, 0, &stage))
    GR_SetTextureInterpolationStage(stage, KWGetBool(args, 1));
}
GG_BUILTIN(F_SetTexRepeat) {
  RValue_SetReal(result, -1);
  if (Count(argc, 1, "gpu_set_texrepeat() - should be passed a single parameter")) GR_SetTextureRepeat(KWGetBool(args, 0));
}
GG_BUILTIN(F_SetTexRepeatExt) {
  RValue_SetReal(result, -1);
  int stage;
  if (Count(argc, 2, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)") &&
      Stage(args, 0, &stage))
    GR_SetTextureRepeatStage(stage, KWGetBool(args, 1));
}

// These are the two ways SAMPLER_SETTERS can read a value: IntValue as the raw unsigned int,
// FloatValue as the float's bit pattern.
uint32_t IntValue(const RValue* v, int n) { return U(v, n); }
uint32_t FloatValue(const RValue* v, int n) { return Bits(Fl(v, n)); }

// Each use defines two built-ins. fn takes one value and writes it to every stage. fn##Ext takes
// the stage at argument 0 and the value at argument 1.
#define SAMPLER_SETTERS(fn, id, read, message, extMessage)                   \
  GG_BUILTIN(fn) {                                                           \
    RValue_SetReal(result, -1);                                              \
    if (Count(argc, 1, message)) SetAllStages(id, read(args, 0));            \
  }                                                                          \
  GG_BUILTIN(fn##Ext) {                                                      \
    RValue_SetReal(result, -1);                                              \
    int stage;                                                               \
    if (Count(argc, 2, extMessage) && Stage(args, 0, &stage))                \
      g_RenderStates.SetSamplerState(stage, id, read(args, 1));              \
  }

SAMPLER_SETTERS(F_SetMipFilter, kSS_MipFilter, IntValue, "gpu_set_texmipfilter() - should be passed a single parameter",
                "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)")
SAMPLER_SETTERS(F_SetMipBias, kSS_MipBias, FloatValue, "gpu_set_texmipbias() - should be passed a single parameter",
                "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)")
SAMPLER_SETTERS(F_SetMinMip, kSS_MinMip, FloatValue, "gpu_set_texminmip() - should be passed a single parameter",
                "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)")
SAMPLER_SETTERS(F_SetMaxMip, kSS_MaxMip, FloatValue, "gpu_set_texmaxmip() - should be passed a single parameter",
                "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)")
SAMPLER_SETTERS(F_SetMipEnable, kSS_MipEnable, IntValue, "gpu_set_texmipenable() - should be passed a single parameter",
                "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,enable)")

bool AnisoInRange(int32_t n) {
  // The range 1 to 16 is inclusive. A value outside it goes only to the console, not to
  // ReportError, and no stage changes.
  if (n >= 1 && n <= 16) return true;
  err_csol->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
  return false;
}
GG_BUILTIN(F_SetMaxAniso) {
  RValue_SetReal(result, -1);
  if (!Count(argc, 1, "gpu_set_texmaxaniso() - should be passed a single parameter")) return;
  const int32_t n = KWGetInt32(args, 0);
  if (AnisoInRange(n)) SetAllStages(kSS_MaxAniso, uint32_t(n));
}
GG_BUILTIN(F_SetMaxAnisoExt) {
  RValue_SetReal(result, -1);
  if (!Count(argc, 2, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)")) return;
  // In the ext form the value is range-checked before the stage, so an out-of-range value is
  // reported even when the stage would also be refused.
  const int32_t n = KWGetInt32(args, 1);
  int stage;
  if (AnisoInRange(n) && Stage(args, 0, &stage)) g_RenderStates.SetSamplerState(stage, kSS_MaxAniso, uint32_t(n));
}

// ---- getters: a default first, replaced on success

#define RENDER_GETTER(fn, expr, message)                  \
  GG_BUILTIN(fn) {                                        \
    RValue_SetReal(result, 0);                            \
    if (!Count(argc, 0, message)) return;                 \
    const uint32_t v = g_RenderStates.GetRenderState(expr); \
    RValue_SetReal(result, double(v));                    \
  }
// The flag getter reduces any non-zero state to 1. RENDER_GETTER returns the stored integer as it
// is.
#define RENDER_FLAG_GETTER(fn, id, message)                                      \
  GG_BUILTIN(fn) {                                                               \
    RValue_SetReal(result, 0);                                                   \
    if (Count(argc, 0, message)) RValue_SetReal(result, g_RenderStates.GetRenderState(id) ? 1 : 0); \
  }

RENDER_FLAG_GETTER(F_GetBlendEnable, kRS_BlendEnable, "gpu_get_blendenable() - shouldn't take any arguments")
RENDER_FLAG_GETTER(F_GetZTestEnable, kRS_ZTestEnable, "gpu_get_ztestenable() - shouldn't take any arguments")
RENDER_GETTER(F_GetZFunc, kRS_ZFunc, "gpu_get_zfunc() - shouldn't take any arguments")
RENDER_FLAG_GETTER(F_GetZWriteEnable, kRS_ZWriteEnable, "gpu_get_zwriteenable() - shouldn't take any arguments")
RENDER_GETTER(F_GetCullMode, kRS_CullMode, "gpu_get_cullmode() - shouldn't take any arguments")
RENDER_GETTER(F_GetBlendSrc, kRS_SrcBlend, "gpu_get_blendmode_src() - shouldn't take any arguments")
RENDER_GETTER(F_GetBlendDest, kRS_DestBlend, "gpu_get_blendmode_dest() - shouldn't take any arguments")
RENDER_GETTER(F_GetBlendSrcAlpha, kRS_SrcBlendAlpha, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments")
RENDER_GETTER(F_GetBlendDestAlpha, kRS_DestBlendAlpha, "gpu_get_blendmode_destalpha() - shouldn't take any arguments")
RENDER_FLAG_GETTER(F_GetAlphaTestEnable, kRS_AlphaTestEnable, "gpu_get_alphatestenable() - shouldn't take any arguments")
RENDER_GETTER(F_GetAlphaTestRef, kRS_AlphaTestRef, "gpu_get_alphatestref() - shouldn't take any arguments")
RENDER_GETTER(F_GetAlphaTestFunc, kRS_AlphaTestFunc, "gpu_get_alphatestfunc() - shouldn't take any arguments")

uint32_t RS(int id) { return g_RenderStates.GetRenderState(id); }

GG_BUILTIN(F_GetFog) {
  // Returns four reals: the enable flag reduced to 0 or 1, the colour as the stored device word,
  // and start and end decoded from their float bits.
  const double v[4] = {RS(kRS_FogEnable) ? 1.0 : 0.0, double(RS(kRS_FogColour)), FromBits(RS(kRS_FogStart)),
                       FromBits(RS(kRS_FogEnd))};
  Builtin_ReturnReals(result, v, 4);
}

GG_BUILTIN(F_GetBlendMode) {
  // The result stays -1 when the alpha factors differ from the colour factors or when the pair
  // matches no preset. The separate-alpha flag itself is not read.
  RValue_SetReal(result, -1);
  if (!Count(argc, 0, "gpu_get_blendmode() - shouldn't take any arguments")) return;
  const uint32_t src = RS(kRS_SrcBlend), dest = RS(kRS_DestBlend);
  if (RS(kRS_SrcBlendAlpha) != src || RS(kRS_DestBlendAlpha) != dest) return;
  // The presets are all different, so at most one matches. For example, after gpu_set_blendmode(2)
  // the factors are 5 and 4, and this returns 2.
  for (int mode = 0; mode < 4; ++mode)
    if (kPresets[mode][0] == src && kPresets[mode][1] == dest) RValue_SetReal(result, mode);
}
GG_BUILTIN(F_GetBlendModeExt) {
  RValue_SetReal(result, -1);
  if (!Count(argc, 0, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
  const double v[2] = {double(RS(kRS_SrcBlend)), double(RS(kRS_DestBlend))};
  Builtin_ReturnReals(result, v, 2);
}
GG_BUILTIN(F_GetBlendModeExtSepAlpha) {
  RValue_SetReal(result, -1);
  if (!Count(argc, 0, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
  const double v[4] = {double(RS(kRS_SrcBlend)), double(RS(kRS_DestBlend)), double(RS(kRS_SrcBlendAlpha)),
                       double(RS(kRS_DestBlendAlpha))};
  Builtin_ReturnReals(result, v, 4);
}
GG_BUILTIN(F_GetColourWriteEnable) {
  // The default here is 0, whereas the other array getters start from -1.
  RValue_SetReal(result, 0);
  if (!Count(argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
  const uint32_t mask = RS(kRS_ColourWriteEnable);
  double v[4];
  // Unpacks bit i into element i; for example, mask 13 gives [1, 0, 1, 1].
  for (int i = 0; i < 4; ++i) v[i] = (mask >> i) & 1;
  Builtin_ReturnReals(result, v, 4);
}

// Sampler getters: stage 0, or the stage given.
double SamplerValue(int stage, int id, bool isFloat) {
  // isFloat decides whether the 32-bit slot is decoded as float bits or taken as an integer.
  const uint32_t v = g_RenderStates.GetSamplerState(stage, id);
  return isFloat ? double(FromBits(v)) : double(v);
}
// The plain form declares a constant stage of 0, so the same expression can name stage in both
// variants. A wrong count or a refused stage leaves deflt as the result.
#define SAMPLER_GETTERS(fn, expr, deflt, message, extMessage)                          \
  GG_BUILTIN(fn) {                                                                     \
    RValue_SetReal(result, deflt);                                                     \
    const int stage = 0;                                                               \
    if (Count(argc, 0, message)) RValue_SetReal(result, expr);                         \
  }                                                                                    \
  GG_BUILTIN(fn##Ext) {                                                                \
    RValue_SetReal(result, deflt);                                                     \
    int stage;                                                                         \
    if (Count(argc, 1, extMessage) && Stage(args, 0, &stage)) RValue_SetReal(result, expr); \
  }

// The filter getter gives 1 only when the stage's mag filter state equals 1, and any other value
// gives 0. The repeat getter gives 1 only when AddressU equals 0.
SAMPLER_GETTERS(F_GetTexFilter, g_RenderStates.GetSamplerState(stage, kSS_MagFilter) == 1 ? 1 : 0, 0,
                "gpu_get_texfilter() - shouldn't take any arguments",
                "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index")
SAMPLER_GETTERS(F_GetTexRepeat, g_RenderStates.GetSamplerState(stage, kSS_AddressU) == 0 ? 1 : 0, 0,
                "gpu_get_texrepeat() - shouldn't take any arguments",
                "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index")
SAMPLER_GETTERS(F_GetMipFilter, SamplerValue(stage, kSS_MipFilter, false), -1,
                "gpu_get_texmipfilter() - shouldn't take any arguments",
                "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index")
SAMPLER_GETTERS(F_GetMipBias, SamplerValue(stage, kSS_MipBias, true), -1,
                "gpu_get_texmipbias() - shouldn't take any parameters",
                "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index")
SAMPLER_GETTERS(F_GetMinMip, SamplerValue(stage, kSS_MinMip, true), -1,
                "gpu_get_texminmip() - shouldn't take any parameters",
                "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index")
SAMPLER_GETTERS(F_GetMaxMip, SamplerValue(stage, kSS_MaxMip, true), -1,
                "gpu_get_texmaxmip() - shouldn't take any parameters", "gpu_get_texmaxmip_ext() - should take stage index")
SAMPLER_GETTERS(F_GetMaxAniso, SamplerValue(stage, kSS_MaxAniso, false), -1,
                "gpu_get_texmaxaniso() - shouldn't take any parameters",
                "gpu_get_texmaxaniso_ext() - should take stage index")
SAMPLER_GETTERS(F_GetMipEnable, SamplerValue(stage, kSS_MipEnable, false), -1,
                "gpu_get_texmipenable() - shouldn't take any parameters",
                "gpu_get_texmipenable_ext() - should take stage index")

// ---- the whole state

GG_BUILTIN(F_PushState) { g_RenderStates.PushState(); }
// Push and pop hand the whole-state save and restore to the cache. Neither checks the argument
// count or sets a result.
GG_BUILTIN(F_PopState) { g_RenderStates.PopState(); }

// Holds the map key, the state id, and whether the slot stores float bits, which decides how the
// value is encoded on set and decoded on get.
struct StateName {
  const char* name;
  int id;
  bool isFloat;
};
// F_SetState matches these render keys exactly, with no suffix.
constexpr StateName kRenderNames[] = {
    {"blendenable", kRS_BlendEnable, false},       {"ztestenable", kRS_ZTestEnable, false},
    {"zfunc", kRS_ZFunc, false},                   {"zwriteenable", kRS_ZWriteEnable, false},
    {"fogenable", kRS_FogEnable, false},           {"fogcolor", kRS_FogColour, false},
    {"fogstart", kRS_FogStart, true},              {"fogend", kRS_FogEnd, true},
    {"cullmode", kRS_CullMode, false},             {"srcblend", kRS_SrcBlend, false},
    {"destblend", kRS_DestBlend, false},           {"srcblendalpha", kRS_SrcBlendAlpha, false},
    {"destblendalpha", kRS_DestBlendAlpha, false}, {"sepalphaenable", kRS_SepAlphaEnable, false},
    {"colorwriteenable", kRS_ColourWriteEnable, false}, {"alphatestenable", kRS_AlphaTestEnable, false},
    {"alphatestref", kRS_AlphaTestRef, false},     {"alphatestfunc", kRS_AlphaTestFunc, false},
};
// F_GetState writes each sampler name once per stage, with the stage number appended. F_SetState
// matches the name as a prefix and then reads the stage from the rest of the key.
constexpr StateName kSamplerNames[] = {
    {"magfilter", kSS_MagFilter, false}, {"minfilter", kSS_MinFilter, false}, {"mipfilter", kSS_MipFilter, false},
    {"addressu", kSS_AddressU, false},   {"addressv", kSS_AddressV, false},   {"mipmip", kSS_MinMip, true},
    {"maxmip", kSS_MaxMip, true},        {"mipbias", kSS_MipBias, true},      {"maxaniso", kSS_MaxAniso, false},
    {"mipenable", kSS_MipEnable, false},
};

double StateValue(uint32_t v, bool isFloat) { return isFloat ? double(FromBits(v)) : double(v); }
// Reads the map entry's value as the only argument: as a float encoded to bits, or as an int.
uint32_t ReadState(const RValue* v, bool isFloat) { return isFloat ? Bits(KWGetFloat(v, 0)) : U(v, 0); }

GG_BUILTIN(F_GetState) {
  RValue_SetReal(result, -1);
  // The container lock is held until the built-in returns, covering both the creation of the map
  // and its filling.
  DsMutexHold hold;
  const int32_t index = DsMap_Create(0, nullptr);
  CDS_Map* map = DsMap_Get(index);
  // If the new map cannot be fetched, the result stays -1.
  if (!map) return;
  for (const StateName& s : kRenderNames) map->AddText(s.name, StateValue(RS(s.id), s.isFloat), nullptr);
  for (const StateName& s : kSamplerNames) {
    for (int stage = 0; stage < kSamplerStages; ++stage) {
      char key[256];
      // Keys look like "magfilter3". The 256-byte buffer holds any name here plus a one-digit
      // stage.
      std::snprintf(key, sizeof key, "%s%d", s.name, stage);
      map->AddText(key, StateValue(g_RenderStates.GetSamplerState(stage, s.id), s.isFloat), nullptr);
    }
  }
  // The result is the index of the newly created map.
  RValue_SetReal(result, index);
}

// The stage that follows a sampler name in a key: none is stage 0; anything
// but a decimal number of a real stage is refused.
bool KeyStage(const char* rest, int* stage) {
  // Examples: "" gives stage 0, "5" gives 5 and "07" gives 7. "12" is refused because it is 8 or
  // more, "123" because it is longer than 2, and "3a" because it is not a digit.
  if (!*rest) {
    *stage = 0;
    return true;
  }
  if (std::strlen(rest) > 2) return false;
  int n = 0;
  for (const char* p = rest; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + (*p - '0');
  }
  if (n >= kSamplerStages) return false;
  *stage = n;
  return true;
}

void ApplyStateEntry(const CDS_MapPair& pair) {
  // An entry whose key is not a string, or whose key matches no render or sampler name, is skipped
  // without a report.
  if (RValue_Kind(&pair.key) != VALUE_STRING) return;
  const char* key = RValue_GetString(&pair.key);
  if (!key) return;
  for (const StateName& s : kRenderNames) {
    if (std::strcmp(key, s.name) == 0) {
      g_RenderStates.SetRenderState(s.id, ReadState(&pair.value, s.isFloat));
      return;
    }
  }
  for (const StateName& s : kSamplerNames) {
    const size_t len = std::strlen(s.name);
    // The first sampler name that is a prefix of the key ends the search, whether or not its
    // suffix is accepted. For example, "addressv2" sets stage 2, and "addressvx" is skipped.
    if (std::strncmp(key, s.name, len) != 0) continue;
    int stage;
    if (KeyStage(key + len, &stage)) g_RenderStates.SetSamplerState(stage, s.id, ReadState(&pair.value, s.isFloat));
    return;
  }
}

GG_BUILTIN(F_SetState) {
  RValue_SetReal(result, -1);
  if (!Count(argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map")) return;
  // The lock is held while the map is looked up and every entry is applied.
  DsMutexHold hold;
  const CDS_Map* map = DsMap_Get(KWGetInt32(args, 0));
  if (!map) {
    ReportError("gpu_set_state() - ds_map index is invalid", false);
    return;
  }
  // Each entry is applied independently in the map's iteration order. Entries with bad keys are
  // skipped, and the valid ones are still applied.
  map->ForEach([](const CDS_MapPair* pair) { ApplyStateEntry(*pair); });
}

#undef RENDER_INT_SETTER
#undef RENDER_SWITCH_SETTER
#undef SAMPLER_SETTERS
#undef RENDER_GETTER
#undef RENDER_FLAG_GETTER
#undef SAMPLER_GETTERS

}  // namespace

void Graphics_RegisterGpuStateFunctions() {
  static const BuiltinSpec kGpu[] = {
      {"gpu_set_blendenable", F_SetBlendEnable, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_ztestenable", F_SetZTestEnable, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_zfunc", F_SetZFunc, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_zwriteenable", F_SetZWriteEnable, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_fog", F_SetFog, -1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_cullmode", F_SetCullMode, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_blendmode", F_SetBlendMode, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_blendmode_ext", F_SetBlendModeExt, -1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_colorwriteenable", F_SetColourWriteEnable, -1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_colourwriteenable", F_SetColourWriteEnable, -1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_alphatestenable", F_SetAlphaTestEnable, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_alphatestref", F_SetAlphaTestRef, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_alphatestfunc", F_SetAlphaTestFunc, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_texfilter", F_SetTexFilter, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_texfilter_ext", F_SetTexFilterExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_texrepeat", F_SetTexRepeat, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_texrepeat_ext", F_SetTexRepeatExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_filter", F_SetTexFilter, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_filter_ext", F_SetTexFilterExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_repeat", F_SetTexRepeat, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_repeat_ext", F_SetTexRepeatExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_mip_filter", F_SetMipFilter, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_mip_filter_ext", F_SetMipFilterExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_mip_bias", F_SetMipBias, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_mip_bias_ext", F_SetMipBiasExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_min_mip", F_SetMinMip, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_min_mip_ext", F_SetMinMipExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_max_mip", F_SetMaxMip, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_max_mip_ext", F_SetMaxMipExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_max_aniso", F_SetMaxAniso, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_max_aniso_ext", F_SetMaxAnisoExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_mip_enable", F_SetMipEnable, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_tex_mip_enable_ext", F_SetMipEnableExt, 2, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendenable", F_GetBlendEnable, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_ztestenable", F_GetZTestEnable, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_zfunc", F_GetZFunc, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_zwriteenable", F_GetZWriteEnable, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_fog", F_GetFog, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_cullmode", F_GetCullMode, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendmode", F_GetBlendMode, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendmode_src", F_GetBlendSrc, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendmode_dest", F_GetBlendDest, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendmode_srcalpha", F_GetBlendSrcAlpha, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_blendmode_destalpha", F_GetBlendDestAlpha, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_alphatestenable", F_GetAlphaTestEnable, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_alphatestref", F_GetAlphaTestRef, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_alphatestfunc", F_GetAlphaTestFunc, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_texfilter", F_GetTexFilter, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_texfilter_ext", F_GetTexFilterExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_texrepeat", F_GetTexRepeat, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_texrepeat_ext", F_GetTexRepeatExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_filter", F_GetTexFilter, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_filter_ext", F_GetTexFilterExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_repeat", F_GetTexRepeat, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_repeat_ext", F_GetTexRepeatExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_mip_filter", F_GetMipFilter, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_mip_filter_ext", F_GetMipFilterExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_mip_bias", F_GetMipBias, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_mip_bias_ext", F_GetMipBiasExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_min_mip", F_GetMinMip, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_min_mip_ext", F_GetMinMipExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_max_mip", F_GetMaxMip, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_max_mip_ext", F_GetMaxMipExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_max_aniso", F_GetMaxAniso, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_max_aniso_ext", F_GetMaxAnisoExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_mip_enable", F_GetMipEnable, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_tex_mip_enable_ext", F_GetMipEnableExt, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_push_state", F_PushState, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_pop_state", F_PopState, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_get_state", F_GetState, 0, 1, BUILTIN_NEW_FORMAT_ONLY},
      {"gpu_set_state", F_SetState, 1, 1, BUILTIN_NEW_FORMAT_ONLY},
  };
  Function_RegisterTable(kGpu, g_NewFormatMode);
}
