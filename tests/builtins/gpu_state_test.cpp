// The gpu_ built-ins of new-format images over the render-state cache: each
// setter against its getter, the argument checks, the push and pop of the
// whole state and the state as a ds_map.
#include <cstring>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "core/console.h"
#include "ds/ds_containers.h"
#include "gfx/device.h"
#include "gfx/render_state.h"
#include "object/function_registry.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

// Registers the graphics built-ins in new-format mode and resets the render-state cache, so each
// test starts from the defaults and reads back only the values it set.
class GpuStateTest : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    // Empties the function table first, so the set registered next is the one that g_NewFormatMode
    // = true selects.
    Function_Free();
    g_NewFormatMode = true;
    InitGraphicsFunctions();
    g_RenderStates.Reset();
  }
  void TearDown() override {
    g_RenderStates.Reset();
    // Frees the ds_maps that gpu_get_state and DsMap_Create make in these tests.
    DS_FreeAll();
    g_NewFormatMode = false;
    BuiltinsTest::TearDown();
  }
  // Returns row 0 of an array result as doubles. A result that is not an array, or has no rows,
  // gives an empty vector, which then fails any comparison with an expected list.
  std::vector<double> Reals(const char* name, std::initializer_list<RValue> args = {}) {
    const RValue& r = Call(name, args);
    std::vector<double> out;
    if (RValue_Kind(&r) != VALUE_ARRAY || !r.pRefArray || r.pRefArray->rowCount < 1) return out;
    const ArrayRow& row = r.pRefArray->rows[0];
    for (int i = 0; i < row.length; ++i) out.push_back(row.items[i].val);
    return out;
  }
  // A script array of the given reals (the caller's value; Call takes it).
  static RValue Array(std::initializer_list<double> values) {
    // Builds an array value whose row 0 holds the given reals in order; Array_SetValue stores each
    // one at index i.
    RValue a;
    RValue_SetUndefined(&a);
    a.kind = VALUE_ARRAY;
    a.flags = 0;
    a.pRefArray = NewRefArray(&a);
    int i = 0;
    for (double d : values) {
      const RValue v = RValue_Real(d);
      Array_SetValue(&a, &v, i++);
    }
    return a;
  }
  // Every wanted render and sampler value.
  static std::vector<uint32_t> Snapshot() {
    // Render states come first, then each sampler stage's states in stage order. Two snapshots
    // therefore compare element by element, and a change in any single state makes them differ.
    std::vector<uint32_t> out;
    for (int id = 0; id < kRenderStateCount; ++id) out.push_back(g_RenderStates.GetRenderState(id));
    for (int s = 0; s < kSamplerStages; ++s)
      for (int id = 0; id < kSamplerStateCount; ++id) out.push_back(g_RenderStates.GetSamplerState(s, id));
    return out;
  }
};

TEST_F(GpuStateTest, EachSetterIsReadBackByItsGetter) {
  struct Case {
    const char* setter;
    std::vector<double> args;
    const char* getter;
    std::vector<double> getterArgs;
    double want;
  };
  // Each case resets the cache first, so its expectation holds on its own. The wanted values
  // record how setters convert their input: an alpha reference of 128.9 reads 128, blend mode 99
  // reads 0, anisotropy 17 reads 16, and a filter change on stage 3 leaves stage 2 reading 1.
  const std::vector<Case> cases = {
      {"gpu_set_blendenable", {0}, "gpu_get_blendenable", {}, 0},
      {"gpu_set_ztestenable", {1}, "gpu_get_ztestenable", {}, 1},
      {"gpu_set_zfunc", {6}, "gpu_get_zfunc", {}, 6},
      {"gpu_set_zwriteenable", {0}, "gpu_get_zwriteenable", {}, 0},
      {"gpu_set_cullmode", {2}, "gpu_get_cullmode", {}, 2},
      {"gpu_set_alphatestenable", {1}, "gpu_get_alphatestenable", {}, 1},
      {"gpu_set_alphatestref", {128.9}, "gpu_get_alphatestref", {}, 128},
      {"gpu_set_alphatestfunc", {3}, "gpu_get_alphatestfunc", {}, 3},
      {"gpu_set_blendmode", {3}, "gpu_get_blendmode", {}, 3},
      {"gpu_set_blendmode", {99}, "gpu_get_blendmode", {}, 0},
      {"gpu_set_blendmode", {2}, "gpu_get_blendmode_dest", {}, 4},
      {"gpu_set_blendmode_ext", {5, 2}, "gpu_get_blendmode", {}, 1},
      {"gpu_set_blendmode_ext_sepalpha", {5, 6, 1, 2}, "gpu_get_blendmode", {}, -1},
      {"gpu_set_blendmode_ext_sepalpha", {5, 6, 1, 2}, "gpu_get_blendmode_destalpha", {}, 2},
      {"gpu_set_texfilter", {0}, "gpu_get_texfilter", {}, 0},
      {"gpu_set_tex_filter_ext", {3, 0}, "gpu_get_tex_filter_ext", {3}, 0},
      {"gpu_set_tex_filter_ext", {3, 0}, "gpu_get_tex_filter_ext", {2}, 1},
      {"gpu_set_texrepeat", {1}, "gpu_get_texrepeat", {}, 1},
      {"gpu_set_texrepeat_ext", {7, 1}, "gpu_get_texrepeat_ext", {7}, 1},
      {"gpu_set_tex_mip_filter", {2}, "gpu_get_tex_mip_filter_ext", {5}, 2},
      {"gpu_set_tex_mip_bias", {-0.5}, "gpu_get_tex_mip_bias", {}, -0.5},
      {"gpu_set_tex_min_mip_ext", {1, 2.25}, "gpu_get_tex_min_mip_ext", {1}, 2.25},
      {"gpu_set_tex_max_mip", {4}, "gpu_get_tex_max_mip", {}, 4},
      {"gpu_set_tex_max_aniso", {8}, "gpu_get_tex_max_aniso_ext", {6}, 8},
      {"gpu_set_tex_max_aniso", {17}, "gpu_get_tex_max_aniso", {}, 16},
      {"gpu_set_tex_max_aniso_ext", {9, 4}, "gpu_get_tex_max_aniso", {}, 16},
      {"gpu_set_tex_mip_enable", {1}, "gpu_get_tex_mip_enable", {}, 1},
      {"gpu_set_tex_mip_enable_ext", {-1, 0}, "gpu_get_tex_mip_enable_ext", {0}, 2},
      // A stage of 8 or more gives the getter's default.
      {"gpu_set_tex_mip_enable", {1}, "gpu_get_tex_mip_enable_ext", {8}, -1},
  };
  for (const Case& c : cases) {
    g_RenderStates.Reset();
    // Each setter takes one, two or four arguments from c.args; any other count falls to the
    // four-argument branch.
    const RValue& set = c.args.size() == 1   ? Call(c.setter, {Num(c.args[0])})
                        : c.args.size() == 2 ? Call(c.setter, {Num(c.args[0]), Num(c.args[1])})
                                             : Call(c.setter, {Num(c.args[0]), Num(c.args[1]), Num(c.args[2]), Num(c.args[3])});
    // Every setter in the table is expected to return a value of -1.
    EXPECT_EQ(set.val, -1.0) << c.setter;
    const double got = c.getterArgs.empty() ? Real(c.getter) : Real(c.getter, {Num(c.getterArgs[0])});
    EXPECT_EQ(got, c.want) << c.setter << " then " << c.getter;
    // A report from either the setter or the getter fails the case.
    EXPECT_EQ(TakeError(), "") << c.setter;
  }
}

TEST_F(GpuStateTest, ArrayFormsAndMasks) {
  // Each argument sets one channel bit in order. Here 1 and -1 both count as set, giving bits 0
  // and 2, so 1 + 4 = 5.
  Call("gpu_set_colourwriteenable", {Num(1), Num(0), Num(-1), Num(0)});
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ColourWriteEnable), 5u);
  EXPECT_EQ(Reals("gpu_get_colourwriteenable"), (std::vector<double>{1, 0, 1, 0}));
  // The array form is read the same way, but 0.5 leaves bit 0 clear, so bits 1 to 3 give 2 + 4 + 8
  // = 14.
  Call("gpu_set_colorwriteenable", {Array({0.5, 1, 1, 1})});
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_ColourWriteEnable), 14u);

  Call("gpu_set_fog", {Array({1, 0x0000FF, 10, 20})});
  // The colour does not read back in the form it was passed in; the expected value pins the exact
  // form the getter returns.
  EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{1, double(0xFFFF0000u), 10, 20}));
  // Switching fog off keeps its colour and range.
  Call("gpu_set_fog", {Num(0), Num(0x00FF00), Num(0), Num(100)});
  EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{0, double(0xFFFF0000u), 10, 20}));

  Call("gpu_set_blendmode_ext", {Array({7, 8, 9})});   // at least two
  // Only the first two entries are used, and they also become the alpha factors, so 7 and 8 read
  // back twice.
  EXPECT_EQ(Reals("gpu_get_blendmode_ext_sepalpha"), (std::vector<double>{7, 8, 7, 8}));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(GpuStateTest, WrongCountsAndShapesReportAndChangeNothing) {
  struct Case {
    const char* name;
    int argc;      // -1: one array of three
    const char* message;
  };
  // A single number passed to gpu_set_colourwriteenable is reported as a bad array. An index of 3
  // passed to gpu_set_state names no ds_map that exists.
  const Case cases[] = {
      {"gpu_set_fog", 2, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {"gpu_set_fog", -1, "gpu_set_fog() - invalid array (must be 4 values)"},
      {"gpu_set_blendmode_ext", 3, "gpu_set_blendmode_ext() - should be passed two parameters"},
      {"gpu_set_blendmode_ext_sepalpha", -1, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
      {"gpu_set_colourwriteenable", 1, "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
      {"gpu_set_zwriteenable", 2,
       "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)"},
      {"gpu_get_zfunc", 1, "gpu_get_zfunc() - shouldn't take any arguments"},
      {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map"},
      {"gpu_set_state", 1, "gpu_set_state() - ds_map index is invalid"},
  };
  // The snapshot is taken once, before the loop. Every failing call must leave the whole state as
  // it started, not merely as the previous call left it.
  const std::vector<uint32_t> before = Snapshot();
  for (const Case& c : cases) {
    // The argument shape follows argc: -1 is one three-value array, and 0 to 3 are that many
    // copies of the number 3.
    if (c.argc == -1) Call(c.name, {Array({1, 2, 3})});
    else if (c.argc == 0) Call(c.name);
    else if (c.argc == 1) Call(c.name, {Num(3)});
    else if (c.argc == 2) Call(c.name, {Num(3), Num(3)});
    else Call(c.name, {Num(3), Num(3), Num(3)});
    // The message is matched as a substring, so the report may carry more text around it.
    EXPECT_NE(TakeError().find(c.message), std::string::npos) << c.name << ": " << c.message;
    EXPECT_EQ(Snapshot(), before) << c.name;
  }
}

TEST_F(GpuStateTest, PopRestoresEveryStateThePushSaved) {
  // Sets non-default render, sampler and fog values, so the saved snapshot differs from Reset's
  // defaults.
  Call("gpu_set_blendmode_ext_sepalpha", {Num(2), Num(3), Num(4), Num(7)});
  Call("gpu_set_tex_mip_bias_ext", {Num(4), Num(1.5)});
  Call("gpu_set_fog", {Num(1), Num(0x123456), Num(3), Num(9)});
  const std::vector<uint32_t> saved = Snapshot();
  // The push must keep every value held in saved, because the loops below overwrite render states
  // from id 1 upward and every sampler state, using values that differ per stage.
  Call("gpu_push_state");
  // Change every state there is.
  for (int id = 1; id < kRenderStateCount; ++id) g_RenderStates.SetRenderState(id, 1000u + uint32_t(id));
  for (int s = 0; s < kSamplerStages; ++s)
    for (int id = 0; id < kSamplerStateCount; ++id) g_RenderStates.SetSamplerState(s, id, 7u * uint32_t(s) + uint32_t(id) + 50u);
  EXPECT_NE(Snapshot(), saved);
  // The pop must restore each saved value and bring the stack back to empty.
  Call("gpu_pop_state");
  EXPECT_EQ(Snapshot(), saved);
  EXPECT_EQ(g_RenderStates.StackDepth(), 0);
}

TEST_F(GpuStateTest, TheStateMapRoundTrips) {
  Call("gpu_set_tex_max_mip_ext", {Num(6), Num(3.5)});
  Call("gpu_set_cullmode", {Num(1)});
  const std::vector<uint32_t> saved = Snapshot();
  // gpu_get_state returns the index of a new ds_map, which is read back here through DsMap_Get.
  const double index = Real("gpu_get_state");
  CDS_Map* map = DsMap_Get(int32_t(index));
  ASSERT_NE(map, nullptr);
  // Pins the number of keys the map holds; adding or removing a state key changes this count.
  EXPECT_EQ(map->Size(), 98);
  RValue key;
  RValue_SetUndefined(&key);
  // Sampler keys carry their stage as a suffix. The max mip set for stage 6 above sits under
  // maxmip6 and is stored as the real 3.5.
  RValue_SetString(&key, "maxmip6");
  ASSERT_NE(map->Find(&key), nullptr);
  EXPECT_EQ(map->Find(&key)->value.val, 3.5);
  RValue_Release(&key);

  g_RenderStates.Reset();
  // Loading the map into a reset cache must give back exactly the snapshot taken earlier.
  Call("gpu_set_state", {Num(index)});
  EXPECT_EQ(Snapshot(), saved);
  EXPECT_EQ(TakeError(), "");

  // A key without a stage names stage 0; a stage of 8 or more, a key with
  // other text after the name and a number key are passed over.
  g_RenderStates.Reset();
  const int32_t loose = DsMap_Create(0, nullptr);
  CDS_Map* m = DsMap_Get(loose);
  m->AddText("magfilter", 0, nullptr);
  m->AddText("mipfilter12", 5, nullptr);
  m->AddText("maxanisox", 3, nullptr);
  m->AddText("fogstart", 2.5, nullptr);
  const RValue numberKey = RValue_Real(4), value = RValue_Real(9);
  m->Add(&numberKey, &value);
  Call("gpu_set_state", {Num(loose)});
  // Only stage 0's mag filter moved, to 0; stage 1 keeps the 1 it reads after Reset. Because
  // maxanisox was skipped, stage 0's anisotropy stays at 16.
  EXPECT_EQ(g_RenderStates.GetSamplerState(0, kSS_MagFilter), 0u);
  EXPECT_EQ(g_RenderStates.GetSamplerState(1, kSS_MagFilter), 1u);
  EXPECT_EQ(g_RenderStates.GetSamplerState(0, kSS_MaxAniso), 16u);
  float start;
  // Fog start is held in the uint32 slot as the bit pattern of a float, so memcpy turns it back
  // into 2.5f.
  const uint32_t bits = g_RenderStates.GetRenderState(kRS_FogStart);
  std::memcpy(&start, &bits, 4);
  EXPECT_EQ(start, 2.5f);
  // Discards any report left by the skipped keys; the test does not check one.
  TakeError();
}

TEST_F(GpuStateTest, RegisteredOnlyInNewFormatImages) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindId("gpu_push_state", &id));
  EXPECT_TRUE(Function_FindId("draw_light_get", &id));
  // Registers again with the flag off: the gpu_ and draw_light_ names are gone, while the d3d_
  // names stay.
  Function_Free();
  g_NewFormatMode = false;
  InitGraphicsFunctions();
  EXPECT_FALSE(Function_FindId("gpu_push_state", &id));
  EXPECT_FALSE(Function_FindId("draw_light_get", &id));
  EXPECT_TRUE(Function_FindId("d3d_light_enable", &id));
}

}  // namespace
