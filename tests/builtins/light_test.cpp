// The light built-ins on the recording device: what reaches the device, what
// the light table keeps (read back by the new-format built-ins), and the
// index checks.
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "gfx/light.h"
#include "gfx/render_state.h"
#include "object/function_registry.h"
#include "tests/builtins/device_builtins_fixture.h"

namespace {

// Each test starts with an empty light table and an empty device log. TearDown also turns
// new-format mode off, because UseNewFormat may have turned it on.
class LightTest : public DeviceBuiltinsTest {
 protected:
  void SetUp() override {
    DeviceBuiltinsTest::SetUp();
    Light_ResetTable();
    log_.Clear();
  }
  void TearDown() override {
    Light_ResetTable();
    g_NewFormatMode = false;
    DeviceBuiltinsTest::TearDown();
  }
  // Registers the graphics built-ins again under their new-format names.
  void UseNewFormat() {
    Function_Free();
    g_NewFormatMode = true;
    InitGraphicsFunctions();
  }
  std::vector<double> Reals(const char* name, std::initializer_list<RValue> args) {
    const RValue& r = Call(name, args);
    std::vector<double> out;
    // Returns row 0 of an array result as doubles; a result that is not an array gives an empty
    // vector.
    if (RValue_Kind(&r) != VALUE_ARRAY || !r.pRefArray) return out;
    const ArrayRow& row = r.pRefArray->rows[0];
    for (int i = 0; i < row.length; ++i) out.push_back(row.items[i].val);
    return out;
  }
};

TEST_F(LightTest, DefinitionsReachTheDeviceAndTheTable) {
  Call("d3d_light_define_direction", {Num(0), Num(0), Num(0), Num(2), Num(0xFFFFFF)});
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"SetLight 0 3 1 1 1 0 0 0 0 0 1 0 0 0"}));
  // The table keeps the direction at unit length with its sign flipped: an input z of 2 reads back
  // as -1, with 1 in the fourth slot.
  EXPECT_EQ(g_Lights.direction[0][2], -1.0f);
  EXPECT_EQ(g_Lights.direction[0][3], 1.0f);
  log_.Clear();
  // A range that is not positive gives no linear attenuation.
  Call("d3d_light_define_point", {Num(3), Num(10), Num(20), Num(30), Num(0), Num(0x0000FF)});
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"SetLight 3 1 1 0 0 10 20 30 0 0 0 0 1 0"}));
  log_.Clear();
  Call("d3d_light_define_point", {Num(3), Num(10), Num(20), Num(30), Num(50), Num(0x0000FF)});
  // With a range of 50, the last logged value is 1 / 50 = 0.02.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"SetLight 3 1 1 0 0 10 20 30 0 0 0 50 1 0.02"}));
  log_.Clear();
  Call("d3d_light_enable", {Num(3), Num(1)});
  Call("d3d_light_define_ambient", {Num(0x102030)});
  Call("d3d_set_lighting", {Num(1)});
  // 3153936 is 0x302010, so the ambient colour reaches the device with its outer bytes swapped.
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{"LightEnable 3 1", "SetMaterial", "SetRenderState Ambient 3153936"}));
  EXPECT_EQ(g_Lights.enabled[3], 1.0f);
  EXPECT_EQ(g_RenderStates.GetRenderState(kRS_Lighting), 1u);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(LightTest, IndicesOutsideTheEightLightsReportAndChangeNothing) {
  // 8 and -1 fall just outside 0 to 7, and 4294967296 + 8 lies beyond 32 bits. Each must be
  // rejected by all three built-ins.
  for (double index : {8.0, -1.0, 4294967296.0 + 8}) {
    Call("d3d_light_enable", {Num(index), Num(1)});
    EXPECT_NE(TakeError().find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos) << index;
    Call("d3d_light_define_point", {Num(index), Num(1), Num(2), Num(3), Num(4), Num(255)});
    EXPECT_NE(TakeError().find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos) << index;
    Call("d3d_light_define_direction", {Num(index), Num(1), Num(2), Num(3), Num(255)});
    EXPECT_NE(TakeError().find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos) << index;
  }
  // No rejected call reached the device or enabled a light.
  EXPECT_TRUE(log_.lines.empty());
  for (int i = 0; i < kLightCount; ++i) EXPECT_EQ(g_Lights.enabled[i], 0.0f);
}

TEST_F(LightTest, TheNewFormatNamesReadTheTableBack) {
  UseNewFormat();
  Call("draw_light_define_point", {Num(2), Num(1), Num(2), Num(3), Num(100), Num(0x336699)});
  Call("draw_light_enable", {Num(2), Num(1)});
  // Seven reals per light, with the colour returned with 0xFF in its top byte. The first value is
  // 1 here and 0 for light 5, which is never enabled.
  EXPECT_EQ(Reals("draw_light_get", {Num(2)}), (std::vector<double>{1, 1, 1, 2, 3, 100, double(0xFF336699u)}));
  Call("draw_light_define_direction", {Num(5), Num(3), Num(0), Num(4), Num(0xFFFFFF)});
  const std::vector<double> d = Reals("draw_light_get", {Num(5)});
  ASSERT_EQ(d.size(), 7u);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 0);
  // The direction (3, 0, 4) has length 5, so it reads back as -0.6 and -0.8, negated like the d3d_
  // form above.
  EXPECT_FLOAT_EQ(float(d[2]), -0.6f);
  EXPECT_FLOAT_EQ(float(d[4]), -0.8f);
  EXPECT_EQ(d[5], 1);
  EXPECT_EQ(d[6], double(0xFFFFFFFFu));

  // Before any definition, the ambient colour reads 0xFFFFFFFF. 0x404040 reads back unchanged as
  // 4210752.
  EXPECT_EQ(Real("draw_light_get_ambient"), double(0xFFFFFFFFu));
  Call("draw_light_define_ambient", {Num(0x404040)});
  EXPECT_EQ(Real("draw_light_get_ambient"), 4210752.0);
  EXPECT_EQ(Real("draw_get_lighting"), 0.0);
  Call("draw_set_lighting", {Num(1)});
  EXPECT_EQ(Real("draw_get_lighting"), 1.0);

  // An index of 8 and an extra argument each give their own report.
  Call("draw_light_get", {Num(8)});
  EXPECT_NE(TakeError().find("draw_light_get() - light index out of range"), std::string::npos);
  Call("draw_light_get", {Num(1), Num(2)});
  EXPECT_NE(TakeError().find("draw_light_get() - wrong number of arguments - should take light index"), std::string::npos);
}

}  // namespace
