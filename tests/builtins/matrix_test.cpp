// The matrix built-ins through the bridge on the recording device: builders,
// products and point transforms, the device matrices, refused arguments,
// the frustum test, the script matrix stack and the legacy world transform.
#include <cmath>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "gfx/device.h"
#include "gfx/matrix.h"
#include "gfx/viewport.h"
#include "object/function_registry.h"
#include "tests/builtins/device_builtins_fixture.h"

namespace {

// Builds a one-row script array of reals, the layout Values reads back; entries are set from the
// last index down to the first, so the first Array_SetValue call already reaches the highest
// index.
RValue Arr(const std::vector<float>& values) {
  RValue v;
  RValue_SetUndefined(&v);
  v.kind = VALUE_ARRAY;
  v.flags = 0;
  v.pRefArray = NewRefArray(&v);
  for (int i = int(values.size()) - 1; i >= 0; --i) {
    const RValue e = RValue_Real(values[size_t(i)]);
    Array_SetValue(&v, &e, i);
  }
  return v;
}

// Copies a raw 16-float matrix into a vector so references built by the gfx functions can be
// compared with built-in results in ExpectNear.
std::vector<float> M(const float m[16]) { return std::vector<float>(m, m + 16); }

class MatrixBuiltinsTest : public DeviceBuiltinsTest {
 protected:
  // Switches the new format off and puts the device matrices back to identity, so each test starts
  // from the same state; the loop stops before 3, the first type that matrix_get refuses below.
  void TearDown() override {
    g_NewFormatMode = false;
    float id[16];
    Matrix_Identity(id);
    for (int k = 0; k < 3; ++k) Matrix_Set(k, id);
    DeviceBuiltinsTest::TearDown();
  }
  // Runs a built-in and returns row 0 of its array result as floats. A non-array or rowless result
  // records a failure and yields an empty vector, which then fails ExpectNear's size check instead
  // of being indexed.
  std::vector<float> Values(const char* name, std::initializer_list<RValue> args = {}) {
    const RValue& r = Call(name, args);
    std::vector<float> out;
    if (RValue_Kind(&r) != VALUE_ARRAY || !r.pRefArray || r.pRefArray->rowCount < 1) {
      ADD_FAILURE() << name << " gave no array";
      return out;
    }
    const ArrayRow& row = r.pRefArray->rows[0];
    for (int i = 0; i < row.length; ++i) out.push_back(float(row.items[i].val));
    return out;
  }
  // The registry is emptied before the flag flips and refilled after it, so the set of registered
  // built-ins follows the mode; the stack test relies on this to find matrix_stack_* and to lose
  // d3d_transform_vertex.
  void UseNewFormat() {
    Function_Free();
    g_NewFormatMode = true;
    InitMVLFunctions();
  }
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  // Size is asserted first, so a short result stops the helper before any element is read out of
  // range.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " element " << i;
}

TEST_F(MatrixBuiltinsTest, BuildersTurnAndMultiplyAsTheEngineDoes) {
  // Arguments are the position, then the three angles, then the three scales, as the later scale
  // and move builds show; only the z angle is set here.
  const std::vector<float> rz = Values("matrix_build", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(90), Num(1),
                                                         Num(1), Num(1)});
  float ref[16];
  Matrix_BuildRotationZ(ref, 90);
  ExpectNear(rz, M(ref), "rotation z");
  // A 90 turn about z takes (1,0,0) to (0,-1,0), which fixes the direction of the turn as well as
  // its matrix.
  ExpectNear(Values("matrix_transform_vertex", {Arr(rz), Num(1), Num(0), Num(0)}), {0, -1, 0}, "turned point");

  // Scale then move: a applied first.
  const std::vector<float> scale = Values("matrix_build", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(2),
                                                            Num(3), Num(4)});
  const std::vector<float> move = Values("matrix_build", {Num(10), Num(20), Num(30), Num(0), Num(0), Num(0), Num(1),
                                                           Num(1), Num(1)});
  // matrix_multiply(a, b) applies a first: (1,1,1) scaled by (2,3,4) is (2,3,4), and moving it by
  // (10,20,30) gives (12,23,34).
  const std::vector<float> both = Values("matrix_multiply", {Arr(scale), Arr(move)});
  ExpectNear(Values("matrix_transform_vertex", {Arr(both), Num(1), Num(1), Num(1)}), {12, 23, 34}, "scale, move");
  // The reversed order moves first to (11,21,31) and then scales to (22,63,124), so the two
  // products differ and the order is really tested.
  const std::vector<float> other = Values("matrix_multiply", {Arr(move), Arr(scale)});
  ExpectNear(Values("matrix_transform_vertex", {Arr(other), Num(1), Num(1), Num(1)}), {22, 63, 124}, "move, scale");

  float id[16];
  Matrix_Identity(id);
  ExpectNear(Values("matrix_build_identity"), M(id), "identity");
  float look[16];
  const float eye[3] = {1, 2, 3}, at[3] = {4, 5, 6}, up[3] = {0, 0, 1};
  Matrix_BuildLookAt(look, eye, at, up);
  // The script arguments are eye, target and up, in the same order as the reference call's three
  // vectors.
  ExpectNear(Values("matrix_build_lookat", {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Num(0), Num(0), Num(1)}),
             M(look), "look at");
  float fov[16];
  // The script passes 60 while the reference gets 60 times this factor, so the match holds only if
  // the built-in scales its angle by the same factor.
  Matrix_BuildPerspectiveFOV(fov, 60 * 0.01745329238474369f, 1.5f, 1, 100);
  ExpectNear(Values("matrix_build_projection_perspective_fov", {Num(60), Num(1.5), Num(1), Num(100)}), M(fov), "fov");
  // None of the calls above may report an error.
  EXPECT_EQ(TakeError(), "");
}

TEST_F(MatrixBuiltinsTest, DeviceMatricesRoundTripWithThePixelShift) {
  // A translation by (5,6,7) in the last four elements; the world matrix must come back exactly as
  // it was set.
  const std::vector<float> move = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  Call("matrix_set", {Num(kMatrixWorld), Arr(move)});
  ExpectNear(Values("matrix_get", {Num(kMatrixWorld)}), move, "world");

  // The pixel-offset flag is global, so it is saved here and restored at the end for later tests.
  const bool shift = g_PixelOffset;
  g_PixelOffset = true;
  float ortho[16];
  Matrix_BuildOrtho(ortho, 640, 480, 1, 100);
  Call("matrix_set", {Num(kMatrixProjection), Arr(M(ortho))});
  std::vector<float> want = M(ortho);
  // With the flag on, the projection that is read back has its x translation lowered by 1/W and
  // its y translation raised by 1/H, where W and H are the current viewport size.
  want[12] -= 1.0f / float(g_ViewportW);
  want[13] += 1.0f / float(g_ViewportH);
  ExpectNear(Values("matrix_get", {Num(kMatrixProjection)}), want, "shifted projection");
  g_PixelOffset = shift;
  EXPECT_EQ(TakeError(), "");
}

TEST_F(MatrixBuiltinsTest, RefusedArgumentsAreReportedNeverRead) {
  const std::vector<float> good(16, 1.0f);
  const std::vector<float> short15(15, 1.0f);
  // Each case holds a built-in, its arguments, and a substring that must appear in the reported
  // error.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  };
  const Case cases[] = {
      {"matrix_get", {Num(3)}, "Illegal matrix type"},
      {"matrix_get", {Num(-1)}, "Illegal matrix type"},
      {"matrix_set", {Num(0), Arr(short15)}, "Illegal matrix"},
      {"matrix_set", {Num(0), Num(4)}, "Illegal matrix"},
      {"matrix_set", {Num(5), Arr(good)}, "Illegal matrix type"},
      {"matrix_build", {Num(0), Num(0)}, "Illegal argument count or type"},
      {"matrix_multiply", {Arr(good), Arr(short15)}, "Illegal matrix expected array with 16 elements"},
      {"matrix_multiply", {Arr(good), Num(2)}, "Illegal argument type expected array"},
      {"matrix_multiply", {Arr(good)}, "Illegal argument count expected 2 got 1"},
      {"matrix_transform_vertex", {Num(1), Num(0), Num(0), Num(0)}, "Illegal argument type"},
      {"matrix_transform_vertex", {Arr(short15), Num(0), Num(0), Num(0)}, "Illegal argument type"},
      {"matrix_build_projection_perspective", {Num(0), Num(10), Num(1), Num(10)},
       "matrix_build_projection_perspective() - can't have width or height of zero"},
      {"matrix_build_projection_perspective_fov", {Num(60), Num(0), Num(1), Num(10)},
       "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
  };
  // Call takes a brace list, so the case's vector is copied into a fixed array and spread by
  // count; every case has 1, 2 or 4 arguments, and the default branch covers the four.
  for (const Case& c : cases) {
    RValue args[4];
    int n = 0;
    for (const RValue& a : c.args) args[n++] = a;
    switch (n) {
      case 1: Call(c.name, {args[0]}); break;
      case 2: Call(c.name, {args[0], args[1]}); break;
      default: Call(c.name, {args[0], args[1], args[2], args[3]}); break;
    }
    // Only a substring is matched, so a message may carry the built-in's name or other text around
    // it.
    EXPECT_NE(TakeError().find(c.message), std::string::npos) << c.name << ": " << c.message;
  }
  // After every refused call, including the refused matrix_set calls, the world matrix is still
  // the identity, so no bad argument was written into it.
  float world[16];
  Matrix_Get(kMatrixWorld, world);
  float id[16];
  Matrix_Identity(id);
  ExpectNear(M(world), M(id), "world left alone");
}

TEST_F(MatrixBuiltinsTest, FrustumCullsBehindTheEye) {
  // Nothing built yet: every plane is zero and everything passes.
  EXPECT_EQ(Real("frustum_test_sphere", {Num(1e6), Num(-1e6), Num(0), Num(0)}), 1);
  // The eye is at the origin, looking along +z with y up.
  const std::vector<float> view =
      Values("matrix_build_lookat", {Num(0), Num(0), Num(0), Num(0), Num(0), Num(1), Num(0), Num(1), Num(0)});
  // A 90 field of view at aspect 1 with near 1 and far 100: at depth 50 the view reaches 50 to
  // either side of the axis.
  const std::vector<float> proj =
      Values("matrix_build_projection_perspective_fov", {Num(90), Num(1), Num(1), Num(100)});
  Call("matrix_set", {Num(kMatrixView), Arr(view)});
  Call("matrix_set", {Num(kMatrixProjection), Arr(proj)});
  // frustum_build uses the view and projection just set, so they must be set before it; it returns
  // 0 here.
  EXPECT_EQ(Real("frustum_build"), 0);
  // A sphere of radius 1 at depth 50 lies wholly between near 1 and far 100.
  EXPECT_EQ(Real("frustum_test_sphere", {Num(0), Num(0), Num(50), Num(1)}), 1);
  EXPECT_EQ(Real("frustum_test_sphere", {Num(0), Num(0), Num(0.5), Num(0)}), 0);  // before the near plane
  EXPECT_EQ(Real("frustum_test_sphere", {Num(0), Num(0), Num(0.5), Num(1)}), 1);  // reaches past it
  EXPECT_EQ(Real("frustum_test_sphere", {Num(0), Num(0), Num(-20), Num(5)}), 0);  // behind the eye
  // At depth 50 the side planes are 50 from the axis, so x = 200 with radius 5 is far outside.
  EXPECT_EQ(Real("frustum_test_sphere", {Num(200), Num(0), Num(50), Num(5)}), 0); // far to the side
  // Depth 150 less radius 5 is still past the far plane at 100.
  EXPECT_EQ(Real("frustum_test_sphere", {Num(0), Num(0), Num(150), Num(5)}), 0);  // beyond the far plane
  EXPECT_EQ(TakeError(), "");
}

TEST_F(MatrixBuiltinsTest, ScriptStackHoldsFiftyAndResetsAtTheBottom) {
  int32_t id = 0;
  EXPECT_FALSE(Function_FindId("matrix_stack_push", &id));  // legacy images do without it
  UseNewFormat();
  // In new-format mode the legacy vertex transform is not registered.
  EXPECT_FALSE(Function_FindId("d3d_transform_vertex", &id));
  EXPECT_EQ(Real("matrix_stack_is_empty"), 1);

  const std::vector<float> scale = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const std::vector<float> move = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  // The set replaces the bottom entry with the plain scale.
  Call("matrix_stack_set", {Arr(scale)});
  Call("matrix_stack_push", {Arr(move)});  // move, then the scale below
  // The top is kept to be passed into the next call: (1,1,1) moved by (3,4,5) is (4,5,6), and
  // scaled by 2 it is (8,10,12).
  const RValue top = Share(&Call("matrix_stack_top"));
  ExpectNear(Values("matrix_transform_vertex", {top, Num(1), Num(1), Num(1)}),
             {8, 10, 12}, "pushed product");
  EXPECT_EQ(Real("matrix_stack_is_empty"), 0);
  Call("matrix_stack_pop");
  // Popping goes back to the entry that was set, the plain scale.
  ExpectNear(Values("matrix_stack_top"), scale, "entry below");
  Call("matrix_stack_pop");  // below the bottom: the identity
  float ident[16];
  Matrix_Identity(ident);
  ExpectNear(Values("matrix_stack_top"), M(ident), "reset bottom");
  EXPECT_EQ(Real("matrix_stack_is_empty"), 1);

  // Fifty pushes without an argument from an empty stack raise no error; the fifty-first is
  // refused as full.
  for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
  EXPECT_EQ(TakeError(), "");
  Call("matrix_stack_push");
  EXPECT_NE(TakeError().find("matrix_stack_push() - stack is full"), std::string::npos);
  Call("matrix_stack_clear");
  EXPECT_EQ(Real("matrix_stack_is_empty"), 1);

  // A rejected argument still leaves the stack one deeper.
  Call("matrix_stack_push", {Num(3)});
  EXPECT_NE(TakeError().find("matrix_stack_push() - argument must be matrix"), std::string::npos);
  EXPECT_EQ(Real("matrix_stack_is_empty"), 0);
  // A four-element array is refused with a message naming matrix_stack_multiply, so a push with a
  // matrix goes through that check.
  Call("matrix_stack_push", {Arr(std::vector<float>(4, 1.0f))});
  EXPECT_NE(TakeError().find("matrix_stack_multiply() - matrix not valid"), std::string::npos);
  // matrix_stack_set refuses an array of the wrong length here, and a plain number in the next
  // call.
  Call("matrix_stack_set", {Arr(std::vector<float>(4, 1.0f))});
  EXPECT_NE(TakeError().find("matrix_stack_set() - Illegal matrix"), std::string::npos);
  Call("matrix_stack_set", {Num(1)});
  EXPECT_NE(TakeError().find("matrix_stack_set() - expects matrix"), std::string::npos);
  // Clearing empties the stack again, since the rejected push above left it one entry deep.
  Call("matrix_stack_clear");
}

// Runs in legacy mode, which TearDown restores, so the d3d_transform_* built-ins are registered.
TEST_F(MatrixBuiltinsTest, LegacyTransformsDriveTheWorldMatrix) {
  Call("d3d_transform_set_scaling", {Num(2), Num(2), Num(2)});
  Call("d3d_transform_add_translation", {Num(10), Num(0), Num(0)});
  // The scale by 2 comes first, then the move by 10 in x: (1,1,1) becomes (2,2,2), then (12,2,2).
  ExpectNear(Values("d3d_transform_vertex", {Num(1), Num(1), Num(1)}), {12, 2, 2}, "scaled then moved");
  // Push saves the scaled-and-moved transform and returns 1; the identity set afterwards is undone
  // by the pop.
  EXPECT_EQ(Real("d3d_transform_stack_push"), 1);
  Call("d3d_transform_set_identity");
  ExpectNear(Values("d3d_transform_vertex", {Num(1), Num(1), Num(1)}), {1, 1, 1}, "identity");
  EXPECT_EQ(Real("d3d_transform_stack_pop"), 1);
  ExpectNear(Values("d3d_transform_vertex", {Num(1), Num(1), Num(1)}), {12, 2, 2}, "popped");
  Call("d3d_transform_set_rotation_z", {Num(90)});
  float world[16], ref[16];
  // After set_rotation_z the device world matrix equals a z turn of 90 built by the gfx code.
  Matrix_Get(kMatrixWorld, world);
  Matrix_BuildRotationZ(ref, 90);
  ExpectNear(M(world), M(ref), "rotation");
  Call("d3d_transform_stack_clear");
  EXPECT_EQ(Real("d3d_transform_stack_empty"), 1);
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
