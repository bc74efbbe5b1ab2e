/*
 * Checks the math built-ins through the fixture's Call and Real helpers, and checks the core Math_
 * and Random_ functions against the built-ins that use them. The expectations are exact: results
 * pass through single precision where the built-ins do, and negative zero is told apart from zero.
 * Domain errors must report and return 0. Random tests seed the generator before each comparison,
 * so the core and the built-in draw from the same state.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "builtins/builtins.h"
#include "core/value_convert.h"
#include "object/random.h"
#include "tests/builtins/builtins_fixture.h"

using ::testing::HasSubstr;

namespace {

using MathBuiltins = BuiltinsTest;

struct NumberCase {
  const char* name;
  std::vector<double> args;
  double expected;
};

// Pi rounded to single precision and widened to double. degtorad(180) and arccos(-1) return this
// value, not M_PI.
constexpr double kPiF = 3.1415927410125732;

// Exact comparison, negative zero told apart from zero.
void ExpectSame(double got, double expected, const char* name) {
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is checked on its own.
  EXPECT_EQ(got, expected) << name;
  EXPECT_EQ(std::signbit(got), std::signbit(expected)) << name << " sign of " << got;
}

TEST_F(MathBuiltins, RoundingAndElementaryFunctions) {
  // ceil(-0.5) must give -0.0, not 0. frac(1e300) is 0 because a double that large has no
  // fractional part.
  const NumberCase cases[] = {
      // Ties go to the even neighbour; beyond 32 bits gives the integer minimum.
      {"round", {0.5}, 0}, {"round", {1.5}, 2}, {"round", {-0.5}, 0}, {"round", {2.5}, 2},
      {"round", {-2.5}, -2}, {"round", {3.5}, 4}, {"round", {3e9}, -2147483648.0}, {"round", {-3e9}, -2147483648.0},
      {"floor", {-0.5}, -1}, {"ceil", {-0.5}, -0.0}, {"frac", {-1.25}, -0.25}, {"frac", {1e300}, 0},
      {"sign", {0}, 0}, {"sign", {-3}, -1}, {"sign", {2}, 1}, {"abs", {-4}, 4},
      {"sqr", {3}, 9}, {"sqrt", {16}, 4}, {"exp", {0}, 1}, {"ln", {1}, 0}, {"log10", {1000}, 3},
      {"log2", {8}, 3}, {"power", {2, 10}, 1024}, {"logn", {2, 8}, 3},
      {"degtorad", {180}, kPiF}, {"radtodeg", {kPiF}, 180},
  };
  for (const NumberCase& c : cases) {
    RValue a0 = Num(c.args[0]);
    // Each case takes one or two arguments.
    double got = c.args.size() == 1 ? Real(c.name, {a0}) : Real(c.name, {a0, Num(c.args[1])});
    ExpectSame(got, c.expected, c.name);
  }
  // Division by zero is not caught.
  EXPECT_TRUE(std::isinf(Real("ln", {Num(0)})));
  // logn(1, 5) divides by ln(1) = 0, so either a NaN or an infinity is accepted.
  EXPECT_TRUE(std::isnan(Real("logn", {Num(1), Num(5)})) || std::isinf(Real("logn", {Num(1), Num(5)})));
  EXPECT_EQ(TakeError(), "");
}

TEST_F(MathBuiltins, DomainErrorsReportAndGiveZero) {
  struct Case {
    const char* name;
    double arg;
    const char* message;
  } cases[] = {{"sqrt", -1, "Cannot apply sqrt to negative number."},
               {"arcsin", 1.0000001, "Error in function arcsin()."},
               {"arccos", -1.5, "Error in function arccos()."},
               {"darcsin", 2, "Error in function arcsin()."},
               {"darccos", -2, "Error in function arccos()."}};
  for (const Case& c : cases) {
    // Each domain error returns 0 with a report that is not fatal. The degree forms report under
    // the radian names.
    EXPECT_EQ(Real(c.name, {Num(c.arg)}), 0) << c.name;
    std::string report = TakeError();
    EXPECT_THAT(report, HasSubstr(c.message)) << c.name;
    EXPECT_THAT(report, ::testing::Not(HasSubstr("FATAL"))) << c.name;
  }
}

TEST_F(MathBuiltins, TrigonometryInSinglePrecisionSnapsNearZero) {
  // Results are computed in float and then widened, and a float result close to zero becomes
  // exactly 0: even sin(1e-6) returns 0.
  const NumberCase cases[] = {
      {"sin", {M_PI}, 0},  // the sine of the single-precision pi, -8.74e-8, snaps
      {"sin", {1e-6}, 0},
      {"sin", {1}, 0.8414709568023682},  // the float result widened, not sin(1) in double
      {"cos", {M_PI / 2}, 0},
      {"cos", {0}, 1},
      {"dcos", {90}, 0},
      {"dsin", {30}, 0.5},
      {"dsin", {180}, 0},
      {"dtan", {45}, 1},
      {"arccos", {-1}, kPiF},
      {"arcsin", {1}, double(float(M_PI / 2))},
      {"arctan2", {1, 0}, double(float(M_PI / 2))},
      {"darccos", {-1}, 180},
      {"darctan2", {-1, 0}, -90},
      {"darctan", {1}, 45},
  };
  for (const NumberCase& c : cases) {
    RValue a0 = Num(c.args[0]);
    double got = c.args.size() == 1 ? Real(c.name, {a0}) : Real(c.name, {a0, Num(c.args[1])});
    EXPECT_EQ(got, c.expected) << c.name << "(" << c.args[0] << ")";
  }
}

TEST_F(MathBuiltins, DirectionsDistancesAndLengthdir) {
  // Angles are in degrees with y growing downward: the point (1, -1) lies at 45 and (0, 1) at 270,
  // and lengthdir_y(10, 90) is -10. A zero direction or component comes out as -0.0, and a half
  // turn in angle_difference gives -180.
  const NumberCase cases[] = {
      {"point_direction", {0, 0, 1, -1}, 45},   {"point_direction", {0, 0, 0, 1}, 270},
      {"point_direction", {0, 0, 0, -1}, 90},   {"point_direction", {5, 5, 5, 5}, 0},
      {"point_direction", {0, 0, -1, 0}, 180},  {"point_direction", {0, 0, 1, 0}, -0.0},
      {"point_direction", {0, 0, -1, 1}, 225},  {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance_3d", {0, 0, 0, 2, 3, 6}, 7},
      {"lengthdir_x", {10, 0}, 10},             {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x", {10, 90}, -0.0},          {"lengthdir_y", {10, 0}, -0.0},
      {"lengthdir_x", {10, 180}, -10},
      {"angle_difference", {0, 360}, 0},        {"angle_difference", {90, 0}, 90},
      {"angle_difference", {0, 180}, -180},     {"angle_difference", {10, 350}, 20},
      {"angle_difference", {350, 10}, -20},     {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32}, {"dot_product_normalised", {1, 0, 0, 1}, 0},
      {"dot_product_normalized", {2, 0, 3, 0}, 1}, {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -5}, -1},
  };
  // Each case takes two, four or six arguments; any other count falls to the six-argument branch.
  for (const NumberCase& c : cases) {
    std::vector<RValue> args;
    for (double d : c.args) args.push_back(Num(d));
    double got;
    switch (args.size()) {
      case 2: got = Real(c.name, {args[0], args[1]}); break;
      case 4: got = Real(c.name, {args[0], args[1], args[2], args[3]}); break;
      default: got = Real(c.name, {args[0], args[1], args[2], args[3], args[4], args[5]}); break;
    }
    ExpectSame(got, c.expected, c.name);
  }
  // Only a small fraction snaps to the whole number.
  EXPECT_EQ(Math_LengthDirX(3.00001f, 0), 3.0f);
  EXPECT_EQ(Math_LengthDirX(2.99999f, 0), 2.99999f);
  // A zero-length vector is not caught in the normalised product.
  EXPECT_FALSE(std::isfinite(Real("dot_product_normalised", {Num(0), Num(0), Num(1), Num(0)})));
}

TEST_F(MathBuiltins, FastPathsComputeWhatTheirBuiltinsCompute) {
  // The core fast paths must equal the built-ins exactly across ordinary angles, a negative angle
  // and 1e7.
  for (float d : {0.0f, 33.3f, 90.0f, 181.5f, 270.0f, -45.0f, 1e7f}) {
    EXPECT_EQ(double(Math_LengthDirX(7.5f, d)), Real("lengthdir_x", {Num(7.5), Num(d)})) << d;
    EXPECT_EQ(double(Math_LengthDirY(7.5f, d)), Real("lengthdir_y", {Num(7.5), Num(d)})) << d;
    EXPECT_EQ(double(Math_PointDirection(1, 2, d, -d)), Real("point_direction", {Num(1), Num(2), Num(d), Num(-d)}));
  }
  EXPECT_EQ(Math_DegToRad(90), Real("degtorad", {Num(90)}));
  EXPECT_EQ(Math_Abs(-2), 2);
  EXPECT_EQ(Math_Sign(NAN), -1) << "the core's NaN answer";
  EXPECT_EQ(Math_Cos(M_PI / 2), 0);
  EXPECT_EQ(Math_Cos(1), std::cos(1.0)) << "double precision, unlike cos()";

  // Math_Min and Math_Choose write into out through the argument pointers. The string 2 compares
  // below 3, so the string argument itself is returned.
  RValue args[3] = {Num(3), Str("2"), Num(5)};
  RValue* pointers[3] = {&args[0], &args[1], &args[2]};
  RValue out = Str("released first");
  Math_Min(&out, 3, pointers);
  EXPECT_STREQ(RValue_GetString(&out), "2");
  // With no arguments, choose yields the real 0.
  Math_Choose(&out, 0, pointers);
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(out.val, 0);
  // Both calls use the same seed, so the core and the built-in must pick the same argument.
  Random_Seed(7);
  Math_Choose(&out, 3, pointers);
  Random_Seed(7);
  const RValue& viaBridge = Call("choose", {Num(3), Share(&args[1]), Num(5)});
  EXPECT_EQ(Value_Compare(&out, &viaBridge, 0), 0);
  // out and the string argument hold strings the test must release; the reals need no release.
  RValue_Release(&out);
  RValue_Release(&args[1]);
}

TEST_F(MathBuiltins, MinMaxKeepTheChosenArgumentAndItsKind) {
  // min with no arguments gives the real 0.
  const RValue& none = Call("min");
  EXPECT_EQ(none.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(none.val, 0);
  // The string 2 wins over 3 and is returned as a string, not converted to a real.
  const RValue& mixed = Call("min", {Num(3), Str("2")});
  ASSERT_EQ(mixed.kind, uint32_t(VALUE_STRING));
  EXPECT_STREQ(RValue_GetString(&mixed), "2");
  // Ties keep the earliest argument.
  const RValue& tie = Call("min", {RValue_Int32(2), Num(2.0)});
  EXPECT_EQ(tie.kind, uint32_t(VALUE_INT32));
  EXPECT_EQ(Real("max", {Num(1), Num(5), Num(3)}), 5);
  EXPECT_EQ(Real("max3", {Num(-1), Num(-5), Num(-3)}), -1);
  EXPECT_EQ(Real("min3", {Num(4), Num(-5), Num(-3)}), -5);
}

TEST_F(MathBuiltins, Aggregates) {
  // With an even count, the upper of the two middle values is returned. Unsorted input is ordered
  // first, so median(9, 1, 5) is 5.
  EXPECT_EQ(Real("median", {Num(1), Num(2), Num(3), Num(4)}), 3);
  EXPECT_EQ(Real("median", {Num(9), Num(1), Num(5)}), 5);
  EXPECT_EQ(Real("median"), 0);
  EXPECT_EQ(Real("mean"), 0);
  EXPECT_EQ(Real("mean", {Num(1), Num(2), Num(3), Num(4)}), 2.5);
  EXPECT_EQ(Real("clamp", {Num(5), Num(10), Num(0)}), 0) << "lo above hi gives hi";
  EXPECT_EQ(Real("clamp", {Num(-5), Num(0), Num(10)}), 0);
  EXPECT_EQ(Real("clamp", {Num(5), Num(0), Num(10)}), 5);
  // lerp(0, 10, 0.25) = 0 + (10 - 0) * 0.25 = 2.5.
  EXPECT_EQ(Real("lerp", {Num(0), Num(10), Num(0.25)}), 2.5);
}

TEST_F(MathBuiltins, Epsilon) {
  // The default is 1e-10. Setting 0 or -0.1 leaves 1e-11, while 0.25 is stored as given in
  // g_CompareEpsilon.
  EXPECT_EQ(Real("math_get_epsilon"), 1e-10);
  Call("math_set_epsilon", {Num(0)});
  EXPECT_EQ(Real("math_get_epsilon"), 1e-11);
  Call("math_set_epsilon", {Num(1)});
  // The value 1 is overwritten at once, so only the result of -0.1 is checked.
  Call("math_set_epsilon", {Num(-0.1)});
  EXPECT_EQ(Real("math_get_epsilon"), 1e-11);
  Call("math_set_epsilon", {Num(0.25)});
  EXPECT_EQ(g_CompareEpsilon, 0.25);
}

TEST_F(MathBuiltins, RandomDrawsAreReproducibleAndInRange) {
  auto draw = [&] {
    std::vector<double> seen;
    seen.push_back(Real("random", {Num(10)}));
    seen.push_back(Real("irandom", {Num(100)}));
    seen.push_back(Real("random_range", {Num(5), Num(2)}));
    seen.push_back(Real("irandom_range", {Num(-3), Num(3)}));
    return seen;
  };
  // Reseeding with 1234 repeats the same four draws, and random_get_seed still reports 1234 after
  // drawing.
  Call("random_set_seed", {Num(1234)});
  std::vector<double> first = draw();
  EXPECT_EQ(Real("random_get_seed"), 1234);
  Call("random_set_seed", {Num(1234)});
  EXPECT_EQ(draw(), first);

  for (int i = 0; i < 200; ++i) {
    // Negative and reversed bounds are accepted. random(-10) lies in (-10, 0], and irandom(-5) is
    // a whole number in [-5, 0]. Reversed ranges draw between the smaller and larger bound, with
    // the real range excluding its upper end.
    double r = Real("random", {Num(-10)});
    EXPECT_TRUE(r > -10 && r <= 0) << r;
    double n = Real("irandom", {Num(-5)});
    EXPECT_TRUE(n >= -5 && n <= 0 && n == std::floor(n)) << n;
    double one = Real("irandom", {Num(1)});
    EXPECT_TRUE(one == 0 || one == 1);
    double range = Real("irandom_range", {Num(5), Num(2)});
    EXPECT_TRUE(range >= 2 && range <= 5) << range;
    double rr = Real("random_range", {Num(3), Num(1)});
    EXPECT_TRUE(rr >= 1 && rr < 3) << rr;
  }
  EXPECT_EQ(Real("irandom_range", {Num(3), Num(3)}), 3);
  EXPECT_EQ(Real("irandom", {Num(0)}), 0);
  // Extremes stay defined.
  Real("irandom", {Num(9.3e18)});
  Real("irandom_range", {Num(-9.2e18), Num(9.2e18)});

  // An integer draw takes two generator steps; random takes one.
  Random_Seed(99);
  // Two Random_Next calls stand in for irandom's two steps, so Random_Real then matches the draw
  // random made right after irandom.
  Real("irandom", {Num(1000)});
  double afterIrandom = Real("random", {Num(1)});
  Random_Seed(99);
  Random_Next();
  Random_Next();
  EXPECT_EQ(afterIrandom, Random_Real(1.0));
  // The comma operator seeds before Math_IRandom runs, so both draws start from seed 5.
  int64_t core = (Random_Seed(5), Math_IRandom(-7));
  Random_Seed(5);
  EXPECT_EQ(double(core), Real("irandom", {Num(-7)}));

  double seed = Real("randomize");
  EXPECT_EQ(Real("random_get_seed"), seed);
  EXPECT_EQ(Real("randomise") >= 0, true);
  // random_use_old_version returns 0 and switches the tempering mask; an argument of 0.9 selects
  // the current mask.
  EXPECT_EQ(Real("random_use_old_version", {Num(1)}), 0);
  EXPECT_EQ(g_RandomState.temperMask, RANDOM_TEMPER_MASK_OLD);
  Call("random_use_old_version", {Num(0.9)});
  EXPECT_EQ(g_RandomState.temperMask, RANDOM_TEMPER_MASK);
}

TEST_F(MathBuiltins, ChooseCopiesOneArgument) {
  const RValue& none = Call("choose");
  EXPECT_EQ(none.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(none.val, 0);
  Random_Seed(3);
  // Random_Int(3) from seed 3 predicts which of the three arguments choose returns.
  uint32_t index = Random_Int(3);
  Random_Seed(3);
  const RValue& chosen = Call("choose", {Str("a"), Str("b"), Str("c")});
  ASSERT_EQ(chosen.kind, uint32_t(VALUE_STRING));
  EXPECT_EQ(RValue_GetString(&chosen)[0], char('a' + index));
  EXPECT_EQ(chosen.pRefString->refCount, 1) << "the arguments were released, the copy kept";
}

}  // namespace
