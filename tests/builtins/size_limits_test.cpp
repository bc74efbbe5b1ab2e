// Requests for huge sizes from game code: each gets its built-in's failure
// value and a report naming the limit, and leaves nothing behind, instead of
// asking the allocator for more than the game should have.
#include <string>
#include <vector>

#include "core/size_limits.h"
#include "ds/ds_containers.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

class SizeLimits : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    DS_FreeAll();
  }
  void TearDown() override {
    DS_FreeAll();
    BuiltinsTest::TearDown();
  }
};

constexpr double kBufferGrow = 1;

TEST_F(SizeLimits, HugeMakesAreRefusedWithTheirFailureValue) {
  struct Case {
    const char* intent;
    const char* name;
    std::vector<double> args;
    const char* report;
  };
  const Case cases[] = {
      {"a buffer one byte past the largest", "buffer_create", {kMaxBufferBytes + 1.0, kBufferGrow, 1},
       "buffer_create: size 1073741825 is larger than the largest buffer (1073741824 bytes)"},
      {"a buffer of 2 GB", "buffer_create", {2147483647.0, kBufferGrow, 1}, "larger than the largest buffer"},
      {"a grid one cell past the largest", "ds_grid_create", {double(kMaxGridCells) + 1, 1},
       "Grid of 16777217 x 1 cells is too large"},
      {"a grid whose cell count overflows 32 bits", "ds_grid_create", {100000, 100000}, "too large"},
  };
  const int32_t grids = g_DsGrids.count;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intent);
    std::vector<RValue> args;
    for (double a : c.args) args.push_back(Num(a));
    const RValue* r = nullptr;
    switch (args.size()) {
      case 2: r = &Call(c.name, {args[0], args[1]}); break;
      default: r = &Call(c.name, {args[0], args[1], args[2]}); break;
    }
    ASSERT_EQ(RValue_Kind(r), uint32_t(VALUE_REAL));
    EXPECT_EQ(r->val, -1);
    EXPECT_NE(TakeError().find(c.report), std::string::npos) << "expected: " << c.report;
  }
  EXPECT_EQ(g_DsGrids.count, grids) << "no grid was made";
}

TEST_F(SizeLimits, GrowingPastTheLargestSizeKeepsWhatIsThere) {
  const double buffer = Real("buffer_create", {Num(16), Num(kBufferGrow), Num(1)});
  ASSERT_GE(buffer, 0);
  Call("buffer_resize", {Num(buffer), Num(kMaxBufferBytes + 1.0)});
  EXPECT_NE(TakeError().find("buffer_resize: size 1073741825 is larger"), std::string::npos);
  EXPECT_EQ(Real("buffer_get_size", {Num(buffer)}), 16);
  Call("buffer_resize", {Num(buffer), Num(32)});
  EXPECT_EQ(Real("buffer_get_size", {Num(buffer)}), 32) << "a size within the limit still applies";
  Call("buffer_delete", {Num(buffer)});

  const double list = Real("ds_list_create");
  for (const char* name : {"ds_list_set", "ds_list_set_post", "ds_list_set_pre"}) {
    for (double index : {double(kMaxListLength), 2147483647.0}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(index));
      Call(name, {Num(list), Num(index), Num(7)});
      EXPECT_NE(TakeError().find("is past the largest list (16777216 values)"), std::string::npos);
      EXPECT_EQ(Real("ds_list_size", {Num(list)}), 0);
    }
  }
  Call("ds_list_set", {Num(list), Num(3), Num(7)});
  EXPECT_EQ(Real("ds_list_size", {Num(list)}), 4);
  EXPECT_EQ(TakeError(), "");

  const double grid = Real("ds_grid_create", {Num(2), Num(2)});
  Call("ds_grid_resize", {Num(grid), Num(1 << 13), Num(1 << 12)});
  EXPECT_NE(TakeError().find("too large"), std::string::npos);
  EXPECT_EQ(Real("ds_grid_width", {Num(grid)}), 2);
  EXPECT_EQ(Real("ds_grid_height", {Num(grid)}), 2);
}

TEST_F(SizeLimits, HugeArraysAndTextsAreRefused) {
  for (bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled" : "unfilled");
    const RValue& r = filled ? Call("array_create", {Num(kMaxScriptArrayLength + 1.0), Num(1)})
                             : Call("array_create", {Num(2147483647.0)});
    EXPECT_NE(RValue_Kind(&r), uint32_t(VALUE_ARRAY));
    EXPECT_NE(TakeError().find("array_create :: size"), std::string::npos);
  }
  // Two bytes repeated just past the limit, and a count that alone would
  // overflow a 32-bit length.
  for (double count : {double(kMaxRepeatedTextBytes / 2 + 1), 2147483647.0}) {
    EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(count)}), "");
    EXPECT_NE(TakeError().find("string_repeat : result too long"), std::string::npos);
  }
  EXPECT_EQ(Text("string_repeat", {Str("ab"), Num(3)}), "ababab");
}

}  // namespace
