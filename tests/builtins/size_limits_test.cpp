// Requests for huge sizes from game code: each gets its built-in's failure
// value and a report naming the limit, and leaves nothing behind, instead of
// asking the allocator for more than the game should have.
#include <cmath>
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
  // The unsigned byte at offset (buffer_peek gives it as an integer value).
  int64_t Peek(double buffer, double offset) {
    const RValue& r = Call("buffer_peek", {Num(buffer), Num(offset), Num(1)});
    return RValue_Kind(&r) == VALUE_INT32 ? r.v32 : RValue_Kind(&r) == VALUE_REAL ? int64_t(r.val) : -1;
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

// A size that is no size of bytes, or one that a 32-bit conversion would
// wrap, is refused and leaves the buffer and its bytes as they were.
TEST_F(SizeLimits, ResizingToNoSizeKeepsTheBuffer) {
  const double buffer = Real("buffer_create", {Num(16), Num(kBufferGrow), Num(1)});
  ASSERT_GE(buffer, 0);
  Call("buffer_poke", {Num(buffer), Num(3), Num(1), Num(77)});
  struct Case {
    double size;
    const char* report;
  };
  const Case cases[] = {
      {std::nan(""), "buffer_resize: size nan is not a size of bytes"},
      {-1, "buffer_resize: size -1 is not a size of bytes"},
      {-2147483648.0, "is not a size of bytes"},
      {2147483648.0, "buffer_resize: size 2147483648 is larger than the largest buffer"},
      {9007199254740992.0, "buffer_resize: size 9007199254740992 is larger than the largest buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Call("buffer_resize", {Num(buffer), Num(c.size)});
    EXPECT_NE(TakeError().find(c.report), std::string::npos) << "expected: " << c.report;
    EXPECT_EQ(Real("buffer_get_size", {Num(buffer)}), 16);
    EXPECT_EQ(Peek(buffer, 3), 77);
  }
  Call("buffer_resize", {Num(buffer), Num(0)});
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("buffer_get_size", {Num(buffer)}), 0) << "0 still empties the buffer";
  Call("buffer_delete", {Num(buffer)});
}

// A grow buffer follows its data only up to the largest buffer: a write or a
// copy far past its end is refused with a report, before any memory is
// asked for, and the buffer keeps its size and bytes.
TEST_F(SizeLimits, GrowingByWritingFarAwayStopsAtTheLargestBuffer) {
  constexpr double kU8 = 1;
  const double buffer = Real("buffer_create", {Num(16), Num(kBufferGrow), Num(1)});
  const double source = Real("buffer_create", {Num(4), Num(kBufferGrow), Num(1)});
  ASSERT_GE(buffer, 0);
  ASSERT_GE(source, 0);
  Call("buffer_poke", {Num(buffer), Num(3), Num(kU8), Num(77)});
  for (double offset : {double(kMaxBufferBytes), 2147483000.0}) {
    SCOPED_TRACE(offset);
    Call("buffer_seek", {Num(buffer), Num(0), Num(offset)});
    EXPECT_EQ(Real("buffer_write", {Num(buffer), Num(kU8), Num(5)}), -2);
    EXPECT_NE(TakeError().find("past the largest buffer (1073741824 bytes)"), std::string::npos);
    EXPECT_EQ(Real("buffer_get_size", {Num(buffer)}), 16);

    Call("buffer_copy", {Num(source), Num(0), Num(4), Num(buffer), Num(offset)});
    EXPECT_NE(TakeError().find("past the largest buffer"), std::string::npos);
    EXPECT_EQ(Real("buffer_get_size", {Num(buffer)}), 16);
    EXPECT_EQ(Peek(buffer, 3), 77);
  }
  // Within the limit a far write still grows the buffer.
  Call("buffer_seek", {Num(buffer), Num(0), Num(100)});
  EXPECT_EQ(Real("buffer_write", {Num(buffer), Num(kU8), Num(5)}), 0);
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("buffer_get_size", {Num(buffer)}), 128);
  Call("buffer_delete", {Num(buffer)});
  Call("buffer_delete", {Num(source)});
}

// A full list takes no more values by adding or inserting; the call adds
// none of its values (a call with several is refused whole when they do not
// all fit) and reports. The one list here is the only one the tests fill to
// the limit (256 MB).
TEST_F(SizeLimits, AFullListTakesNoMore) {
  const double list = Real("ds_list_create");
  Call("ds_list_set", {Num(list), Num(kMaxListLength - 2.0), Num(5)});
  ASSERT_EQ(Real("ds_list_size", {Num(list)}), kMaxListLength - 1);
  Call("ds_list_add", {Num(list), Num(1), Num(2)});
  EXPECT_NE(TakeError().find("ds_list_add: a list of 16777215 values cannot take 2 more (the largest list holds "
                             "16777216)"),
            std::string::npos);
  EXPECT_EQ(Real("ds_list_size", {Num(list)}), kMaxListLength - 1);
  Call("ds_list_add", {Num(list), Num(9)});
  EXPECT_EQ(TakeError(), "");
  ASSERT_EQ(Real("ds_list_size", {Num(list)}), kMaxListLength);

  struct Case {
    const char* name;
    std::vector<double> args;  // after the list
  };
  const Case cases[] = {
      {"ds_list_add", {4}},
      {"ds_list_insert", {0, 4}},
      {"ds_list_insert", {kMaxListLength, 4}},
      {"ds_list_insert", {1000, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args[0]));
    if (c.args.size() == 1) {
      Call(c.name, {Num(list), Num(c.args[0])});
    } else {
      Call(c.name, {Num(list), Num(c.args[0]), Num(c.args[1])});
    }
    EXPECT_NE(TakeError().find(std::string(c.name) + ": a list of 16777216 values cannot take 1 more"),
              std::string::npos);
    EXPECT_EQ(Real("ds_list_size", {Num(list)}), kMaxListLength);
    EXPECT_EQ(Real("ds_list_find_value", {Num(list), Num(0)}), 0);
    EXPECT_EQ(Real("ds_list_find_value", {Num(list), Num(kMaxListLength - 2.0)}), 5);
    EXPECT_EQ(Real("ds_list_find_value", {Num(list), Num(kMaxListLength - 1.0)}), 9);
  }
  // An insert at no position of the list is no growth: nothing to report.
  Call("ds_list_insert", {Num(list), Num(kMaxListLength + 1.0), Num(4)});
  EXPECT_EQ(TakeError(), "");
  // Room made by a delete takes an insert again.
  Call("ds_list_delete", {Num(list), Num(0)});
  Call("ds_list_insert", {Num(list), Num(0), Num(3)});
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Real("ds_list_find_value", {Num(list), Num(0)}), 3);
  EXPECT_EQ(Real("ds_list_size", {Num(list)}), kMaxListLength);
  Call("ds_list_destroy", {Num(list)});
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
