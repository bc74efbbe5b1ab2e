// The camera table and the camera built-ins: ids and their order, the
// default and active cameras, the matrices and their derived forms, the
// following of a target, and the argument checks of the built-ins.
#include <cmath>
#include <string>

#include "core/value_convert.h"
#include "gfx/camera.h"
#include "gfx/matrix.h"
#include "gfx/viewport.h"
#include "tests/builtins/builtins_fixture.h"

namespace {

// Each test starts with an empty camera table, ids counting from 0 and no default camera.
// g_CameraWorld is saved in SetUp and restored in TearDown because some tests replace its hooks
// with the fakes below.
class CameraTest : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    g_CM.Clear();
    // Resetting nextId is what makes the first camera_create return 0 in every test.
    g_CM.nextId = 0;
    g_DefaultCameraID = -1;
    saved_ = g_CameraWorld;
  }
  void TearDown() override {
    g_CameraWorld = saved_;
    g_CM.Clear();
    // Without this, the script instance that one test creates would outlive that test.
    g_CM.FreeScriptInstance();
    g_DefaultCameraID = -1;
    BuiltinsTest::TearDown();
  }
  CameraWorld saved_;
};

TEST_F(CameraTest, IdsGrowInOrderAndATableWithAGapStillFindsEveryCamera) {
  for (double want : {0, 1, 2}) EXPECT_EQ(Real("camera_create"), want);
  // camera_destroy returns -1 even when it removes a camera. The freed id 1 is not handed out
  // again, so the next camera gets 3.
  EXPECT_EQ(Real("camera_destroy", {Num(1)}), -1);
  EXPECT_EQ(Real("camera_create"), 3);
  ASSERT_EQ(g_CM.Count(), 3);
  EXPECT_EQ(g_CM.At(0)->GetID(), 0);
  // The table keeps creation order with a gap, so id and index differ: id 2 sits at index 1 and id
  // 3 at index 2.
  EXPECT_EQ(g_CM.At(1)->GetID(), 2);
  EXPECT_EQ(g_CM.At(2)->GetID(), 3);
  ASSERT_NE(CameraGet(2), nullptr);
  EXPECT_EQ(CameraGet(2)->GetID(), 2);
  EXPECT_EQ(CameraGet(1), nullptr);
  EXPECT_EQ(CameraIndexFromId(3), 2);
  EXPECT_EQ(CameraIndexFromId(-5), -1);
  EXPECT_EQ(CameraIndexFromId(99), -1);
  // Lookups of ids that name no camera do nothing and answer -1.
  EXPECT_EQ(Real("camera_get_view_x", {Num(1)}), -1);
  EXPECT_EQ(Real("camera_set_view_pos", {Num(1), Num(5), Num(5)}), -1);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(CameraTest, DefaultAndActiveCamerasKeepTheirLastGoodValue) {
  const double a = Real("camera_create"), b = Real("camera_create");
  EXPECT_EQ(Real("camera_get_default"), -1);
  Call("camera_set_default", {Num(b)});
  EXPECT_EQ(Real("camera_get_default"), b);
  // 42 names no camera, so the default set earlier stays.
  Call("camera_set_default", {Num(42)});
  EXPECT_EQ(Real("camera_get_default"), b);

  EXPECT_EQ(Real("camera_get_active"), -1);
  g_CM.SetActiveCamera(int32_t(a));
  EXPECT_EQ(Real("camera_get_active"), a);
  g_CM.SetActiveCamera(42);
  EXPECT_EQ(Real("camera_get_active"), a);
  // Destroying the active camera clears it; -1 clears it too.
  Call("camera_destroy", {Num(a)});
  EXPECT_EQ(Real("camera_get_active"), -1);
  g_CM.SetActiveCamera(int32_t(b));
  g_CM.SetActiveCamera(-1);
  EXPECT_EQ(g_CM.GetActiveCamera(), nullptr);
  // The default camera gone, the default answers -1.
  Call("camera_destroy", {Num(b)});
  EXPECT_EQ(Real("camera_get_default"), -1);
  EXPECT_EQ(TakeError(), "");
}

// The 16 values of a one-row array result.
std::vector<double> Row(const RValue& v) {
  std::vector<double> out;
  // Anything other than an array with at least one row gives an empty vector, so a wrong result
  // fails the comparison instead of being read.
  if (RValue_Kind(&v) != VALUE_ARRAY || !v.pRefArray || v.pRefArray->rowCount < 1) return out;
  const ArrayRow& row = v.pRefArray->rows[0];
  for (int32_t i = 0; i < row.length; ++i) out.push_back(RValue_ToReal(&row.items[i]));
  return out;
}

TEST_F(CameraTest, MatricesRoundTripAndDeriveTheirProductInverseAndFlag) {
  const double c = Real("camera_create");
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Row(Call("camera_get_view_mat", {Num(c)})), identity);
  EXPECT_EQ(Row(Call("camera_get_proj_mat", {Num(c)})), identity);
  CCamera* cam = CameraGet(int32_t(c));
  ASSERT_NE(cam, nullptr);
  // An identity projection with an identity view counts as axis-aligned 2D.
  EXPECT_TRUE(cam->IsAxisAligned2D());

  // A perspective projection is not 2D; view x projection and its inverse
  // follow every change.
  const RValue& persp = Call("matrix_build_projection_perspective", {Num(320), Num(240), Num(1), Num(1000)});
  // A result stays valid only until the next Call, so Share takes its own reference, which the
  // following Call then consumes.
  const RValue p = Share(&persp);
  Call("camera_set_proj_mat", {Num(c), p});
  EXPECT_FALSE(cam->IsAxisAligned2D());
  const RValue& move = Call("matrix_build", {Num(10), Num(20), Num(30), Num(0), Num(0), Num(0), Num(1), Num(1), Num(1)});
  const RValue m = Share(&move);
  Call("camera_set_view_mat", {Num(c), m});
  float vp[16], inv[16], product[16], expect[16];
  cam->GetViewProjMat(vp);
  cam->GetInvViewProjMat(inv);
  Matrix_Multiply(expect, cam->view, cam->projection);
  Matrix_Multiply(product, vp, inv);
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(vp[i], expect[i]) << i;
    // The indices where i % 5 == 0 (0, 5, 10 and 15) are the diagonal of the 16-float matrix, so
    // view-projection times its inverse must be the identity within 1e-4.
    EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f) << i;
  }
  // matrix_build puts the translation (10, 20, 30) in elements 12 to 14. The inverse view holds
  // -10 at element 12, and the view read back holds 20 at element 13.
  EXPECT_FLOAT_EQ(cam->invView[12], -10);
  EXPECT_EQ(Row(Call("camera_get_view_mat", {Num(c)}))[13], 20);
  // A tilting view (element 2) is not 2D even with an orthographic projection.
  float ortho[16], tilt[16];
  Matrix_BuildOrtho(ortho, 100, 100, 1, 100);
  cam->SetProjMat(ortho);
  // An orthographic projection with the translating view is axis-aligned 2D again.
  EXPECT_TRUE(cam->IsAxisAligned2D());
  Matrix_BuildRotationY(tilt, 30);
  cam->SetViewMat(tilt);
  EXPECT_FALSE(cam->IsAxisAligned2D());
  EXPECT_EQ(TakeError(), "");
}

TEST_F(CameraTest, ArgumentErrorsAreReportedAndLeaveTheCameraAsItWas) {
  const double c = Real("camera_create");
  // Every case answers -1 and reports its own message.
  EXPECT_EQ(Real("camera_create", {Num(1)}), -1);
  EXPECT_EQ(TakeError(), "camera_create() - doesn't take any arguments");
  EXPECT_EQ(Real("camera_create_view", {Num(0), Num(0), Num(10)}), -1);
  EXPECT_EQ(TakeError(), "camera_create_view() - must have at least 4 arguments");
  EXPECT_EQ(Real("camera_destroy"), -1);
  EXPECT_EQ(TakeError(), "camera_destroy() - wrong number of arguments");
  EXPECT_EQ(Real("camera_get_view_width", {Num(c), Num(1)}), -1);
  EXPECT_EQ(TakeError(), "camera_get_view_width() - wrong number of arguments");
  EXPECT_EQ(Real("camera_set_view_size", {Num(c), Num(1)}), -1);
  EXPECT_EQ(TakeError(), "camera_set_view_size() - wrong number of arguments");

  EXPECT_EQ(Real("camera_set_view_mat", {Num(c), Num(3)}), -1);
  // The report is searched for the message rather than compared as a whole.
  EXPECT_NE(TakeError().find("camera_set_view_mat() - array invalid (has it been created properly?)"), std::string::npos);
  const RValue& fifteen = Call("array_create", {Num(15)});  // a first row of 15 entries
  const RValue short_ = Share(&fifteen);
  EXPECT_EQ(Real("camera_set_proj_mat", {Num(c), short_}), -1);
  EXPECT_NE(TakeError().find("camera_set_proj_mat() - must be 16 entries in array"), std::string::npos);
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The failed projection setter left the projection at the identity.
  EXPECT_EQ(Row(Call("camera_get_proj_mat", {Num(c)})), identity);
}

TEST_F(CameraTest, ACreatedViewHoldsItsFieldsAndIsBuiltAsA2DCamera) {
  // The arguments are x, y, width, height, angle and target. Speeds, borders and scripts that are
  // not given take the defaults listed below: -1, 0 and -1.
  const double c = Real("camera_create_view", {Num(10), Num(20), Num(320), Num(240), Num(0), Num(7)});
  ASSERT_GE(c, 0);
  const struct {
    const char* getter;
    double want;
  } fields[] = {{"camera_get_view_x", 10},        {"camera_get_view_y", 20},        {"camera_get_view_width", 320},
                {"camera_get_view_height", 240},  {"camera_get_view_angle", 0},     {"camera_get_view_target", 7},
                {"camera_get_view_speed_x", -1},  {"camera_get_view_speed_y", -1},  {"camera_get_view_border_x", 0},
                {"camera_get_view_border_y", 0},  {"camera_get_update_script", -1}, {"camera_get_begin_script", -1},
                {"camera_get_end_script", -1}};
  for (const auto& f : fields) EXPECT_EQ(Real(f.getter, {Num(c)}), f.want) << f.getter;
  Call("camera_set_view_speed", {Num(c), Num(3), Num(4)});
  Call("camera_set_view_border", {Num(c), Num(5), Num(6)});
  // An instance id is stored and read back exactly as given.
  Call("camera_set_view_target", {Num(c), Num(100001)});
  Call("camera_set_begin_script", {Num(c), Num(8)});
  Call("camera_set_end_script", {Num(c), Num(9)});
  Call("camera_set_update_script", {Num(c), Num(11)});
  EXPECT_EQ(Real("camera_get_view_speed_y", {Num(c)}), 4);
  EXPECT_EQ(Real("camera_get_view_border_x", {Num(c)}), 5);
  EXPECT_EQ(Real("camera_get_view_target", {Num(c)}), 100001);
  EXPECT_EQ(Real("camera_get_end_script", {Num(c)}), 9);
  EXPECT_EQ(Real("camera_get_update_script", {Num(c)}), 11);

  // Applied, it shows exactly its rectangle of the room.
  Call("camera_apply", {Num(c)});
  EXPECT_NEAR(g_ViewX, 10, 1e-3);
  EXPECT_NEAR(g_ViewY, 20, 1e-3);
  EXPECT_NEAR(g_ViewW, 320, 1e-3);
  EXPECT_NEAR(g_ViewH, 240, 1e-3);
  EXPECT_NEAR(g_ViewAngle, 0, 1e-3);
  // Turned by 90 degrees, the angle comes back from the camera's own
  // (y-up) matrices as 360 - 90; a rectangle turned either way has the
  // same bounds, so the culling is the same.
  Call("camera_set_view_angle", {Num(c), Num(90)});
  // As the later size test shows, a setter only marks the view. Rebuild recomputes the matrices
  // that camera_apply reads.
  CameraGet(int32_t(c))->Rebuild();
  Call("camera_apply", {Num(c)});
  EXPECT_NEAR(g_ViewAngle, 270, 1e-2);
  EXPECT_NEAR(g_ViewW, 320, 1e-2);
  EXPECT_EQ(TakeError(), "");
}

// A world with one instance to follow, in a room of a given size.
float s_TargetX = 0, s_TargetY = 0, s_RoomW = 0, s_RoomH = 0;
bool s_HasTarget = true;
// The instance id is ignored. Clearing s_HasTarget makes the fake report that no instance is there
// to follow.
bool FakeTarget(int32_t, float* x, float* y) {
  *x = s_TargetX;
  *y = s_TargetY;
  return s_HasTarget;
}
bool FakeRoom(float* w, float* h) {
  *w = s_RoomW;
  *h = s_RoomH;
  return true;
}
int s_Runs = 0, s_LastScript = -1, s_LastCamera = -1;
// Records how many times a script ran and with which script and camera ids, for the script test to
// check.
void FakeRun(int32_t script, int32_t camera) {
  ++s_Runs;
  s_LastScript = script;
  s_LastCamera = camera;
}

TEST_F(CameraTest, FollowingKeepsBordersClampsToTheRoomAndLimitsTheSpeed) {
  g_CameraWorld.targetPosition = FakeTarget;
  g_CameraWorld.roomSize = FakeRoom;
  // With view x 0, width 200 and border 32, the right border lies at 0 + 200 - 32 = 168, so a
  // target at 300 moves the view to 300 - 168 = 132. From view x 500 the left border is at 532, so
  // a target at 510 moves the view to 510 - 32 = 478. When 2 x border reaches the width, the view
  // centres on the target: floor(300.7) - 200 / 2 = 200. Speed 10 cuts the move to 132 down to 10.
  struct Case {
    const char* what;
    float viewX, viewW, border, speed, targetX, roomW, want;
  } cases[] = {
      {"2 x border >= width centres on the floored position", 0, 200, 150, -1, 300.7f, 1000, 200},
      {"target past the right border pulls the view", 0, 200, 32, -1, 300, 1000, 132},
      {"target past the left border pulls the view", 500, 200, 32, -1, 510, 1000, 478},
      {"inside the borders the view stays", 100, 200, 32, -1, 200, 1000, 100},
      {"speed 0 never moves", 0, 200, 32, 0, 300, 1000, 0},
      {"speed 10 moves by at most 10", 0, 200, 32, 10, 300, 1000, 10},
      {"a view wider than the room ends at a negative x", 0, 300, 150, -1, 100, 200, -100},
      {"the left clamp", 100, 200, 150, -1, 20, 1000, 0},
  };
  // Each case gets a new camera, so no case sees another's state. In the wide case the centred x,
  // 100 - 150 = -50, ends at the right clamp 200 - 300 = -100. In the last case, 20 - 100 = -80 is
  // clamped to 0.
  for (const Case& c : cases) {
    CCamera* cam = g_CM.CreateCamera();
    cam->viewX = c.viewX;
    cam->viewWidth = c.viewW;
    cam->viewHeight = 100;
    cam->borderX = c.border;
    cam->borderY = 0;
    cam->speedX = c.speed;
    cam->speedY = -1;
    // Target 0 makes the camera follow. The fake does not care which instance the id names.
    cam->target = 0;
    s_TargetX = c.targetX;
    s_TargetY = 50;
    s_RoomW = c.roomW;
    s_RoomH = 1000;
    cam->Update();
    EXPECT_FLOAT_EQ(cam->viewX, c.want) << c.what;
  }
  // No live instance to follow: the view stays where it was.
  s_HasTarget = false;
  CCamera* still = g_CM.CreateCamera();
  still->viewX = 40;
  still->viewWidth = 200;
  still->target = 3;
  still->Update();
  EXPECT_EQ(still->viewX, 40);
  // Restored so that this global flag is back at its starting value for later tests.
  s_HasTarget = true;
}

TEST_F(CameraTest, ACameraWithoutTargetIsRebuiltAfterItsViewChangesAndScriptsNeedTheScriptInstance) {
  const double c = Real("camera_create");
  CCamera* cam = CameraGet(int32_t(c));
  Call("camera_set_view_size", {Num(c), Num(100), Num(50)});
  // The size setter flags the view as changed without rebuilding the matrices.
  EXPECT_TRUE(cam->IsViewChanged());
  // Set before the update, the projection is still the identity.
  EXPECT_EQ(cam->projection[0], 1.0f);
  cam->Update();
  // With no target, the update rebuilds from the changed view, giving an orthographic scale of 2 /
  // width = 2 / 100.
  EXPECT_FLOAT_EQ(cam->projection[0], 2.0f / 100.0f);
  // Still changed: the next update rebuilds again.
  Call("camera_set_view_pos", {Num(c), Num(40), Num(0)});
  cam->Update();
  // Element 12 of the inverse view is the camera's x, the middle of the view: 40 + 100 / 2 = 90.
  EXPECT_NEAR(cam->invView[12], 90, 1e-3);

  // Scripts run only with a script instance, with the camera's id.
  g_CameraWorld.runScript = FakeRun;
  s_Runs = 0;
  Call("camera_set_update_script", {Num(c), Num(5)});
  cam->Update();
  // No script instance exists yet, so the update script is skipped.
  EXPECT_EQ(s_Runs, 0);
  g_CM.CreateScriptInstance();
  cam->Update();
  EXPECT_EQ(s_Runs, 1);
  EXPECT_EQ(s_LastScript, 5);
  // The script receives the camera's own id.
  EXPECT_EQ(s_LastCamera, int(c));
  cam->RunBeginScript();  // -1: not run
  EXPECT_EQ(s_Runs, 1);
}

TEST_F(CameraTest, TheDefaultCameraTakesTheViewProjectionAndBecomesActive) {
  GR_SetupCameraViewProjection(0, 0, 640, 480, 0);  // no default camera: nothing
  EXPECT_EQ(g_CM.GetActiveCamera(), nullptr);
  Camera_CreateDefault();
  // SetUp reset the id counter, so the default camera gets id 0.
  EXPECT_EQ(g_DefaultCameraID, 0);
  GR_SetupCameraViewProjection(16, 8, 320, 200, 0);
  CCamera* cam = g_CM.GetActiveCamera();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->GetID(), 0);
  EXPECT_EQ(cam->GetViewWidth(), 320);
  EXPECT_NEAR(g_ViewX, 16, 1e-3);
  EXPECT_NEAR(g_ViewH, 200, 1e-3);
  // The room's corners (16, 8) and (336, 208) are the corners of clip
  // space (y up until Apply flips it for the device).
  float vp[16];
  cam->GetViewProjMat(vp);
  // Multiplies the row vector (x, y, 0, 1) by vp, so only rows 0, 1 and 3 count. The far room
  // corner (16 + 320, 8 + 200) = (336, 208) must land at (1, 1).
  const auto clip = [&vp](float x, float y, int axis) { return x * vp[axis] + y * vp[4 + axis] + vp[12 + axis]; };
  EXPECT_NEAR(clip(16, 8, 0), -1, 1e-4);
  EXPECT_NEAR(clip(16, 8, 1), -1, 1e-4);
  EXPECT_NEAR(clip(336, 208, 0), 1, 1e-4);
  EXPECT_NEAR(clip(336, 208, 1), 1, 1e-4);
}

// Writes into a vector of tagged values and reads them back.
struct Item {
  // Tags each value so the reader can refuse a float read where an integer was written, or the
  // reverse.
  bool isFloat;
  double v;
};
class VecWriter final : public CameraWriter {
 public:
  void S32(int32_t v) override { items.push_back({false, double(v)}); }
  void F32(float v) override { items.push_back({true, double(v)}); }
  std::vector<Item> items;
};
class VecReader final : public CameraReader {
 public:
  explicit VecReader(std::vector<Item> v) : items(std::move(v)) {}
  int32_t S32() override { return Next(false) ? int32_t(items[at - 1].v) : 0; }
  float F32() override { return Next(true) ? float(items[at - 1].v) : 0.0f; }
  bool ok() const override { return good; }
  // Once a read fails, good stays false and every later read returns 0. ok() then reports the
  // stream to ReadFromBuffer as cut or mistyped.
  bool Next(bool isFloat) {
    if (!good || at >= items.size() || items[at].isFloat != isFloat) return good = false;
    ++at;
    return true;
  }
  std::vector<Item> items;
  size_t at = 0;
  bool good = true;
};

TEST_F(CameraTest, TheTableRoundTripsThroughItsSavedFormAndACutStreamIsRefused) {
  const double a = Real("camera_create_view", {Num(1), Num(2), Num(30), Num(40), Num(15), Num(3), Num(4), Num(5)});
  const double b = Real("camera_create");
  Call("camera_set_view_pos", {Num(b), Num(7), Num(8)});
  Call("camera_set_end_script", {Num(b), Num(12)});
  VecWriter out;
  g_CM.WriteToBuffer(&out);
  // count, then per camera 1 + id + 96 matrix floats + 9 floats + 4 + 2.
  ASSERT_EQ(out.items.size(), 1u + 2u * (1 + 1 + 96 + 9 + 4 + 2));
  EXPECT_EQ(out.items[0].v, 2);

  Call("camera_destroy", {Num(a)});
  Call("camera_create");
  VecReader in(out.items);
  // After writing, a was destroyed and one camera was added. Reading back leaves 2 cameras, not 3,
  // so the read replaces the table instead of adding to it.
  ASSERT_TRUE(g_CM.ReadFromBuffer(&in));
  ASSERT_EQ(g_CM.Count(), 2);
  EXPECT_EQ(Real("camera_get_view_angle", {Num(a)}), 15);
  EXPECT_EQ(Real("camera_get_view_speed_y", {Num(a)}), 5);
  EXPECT_EQ(Real("camera_get_view_x", {Num(b)}), 7);
  EXPECT_EQ(Real("camera_get_end_script", {Num(b)}), 12);
  // b's changed-view flag comes back along with its fields.
  EXPECT_TRUE(CameraGet(int32_t(b))->IsViewChanged());
  // a's projection is rebuilt from its width: 2 / 30.
  EXPECT_FLOAT_EQ(CameraGet(int32_t(a))->projection[0], 2.0f / 30.0f);
  // New cameras never reuse an id read back.
  EXPECT_GT(Real("camera_create"), b);

  // Streams cut at 0, 1, 50 and one item short of the end are all refused. Each failure leaves the
  // table empty rather than partly read.
  for (size_t cut : {size_t(0), size_t(1), size_t(50), out.items.size() - 1}) {
    std::vector<Item> part(out.items.begin(), out.items.begin() + long(cut));
    VecReader bad(part);
    EXPECT_FALSE(g_CM.ReadFromBuffer(&bad)) << cut;
    EXPECT_EQ(g_CM.Count(), 0) << cut;
  }
  // Ids no manager hands out mark a damaged save.
  for (double id : {double(INT32_MAX), -5.0}) {
    std::vector<Item> damaged = out.items;
    // Item 0 is the count and item 1 is the per-camera leading 1, so item 2 is the first camera's
    // id.
    damaged[2].v = id;
    VecReader bad(damaged);
    EXPECT_FALSE(g_CM.ReadFromBuffer(&bad)) << id;
    EXPECT_EQ(g_CM.Count(), 0) << id;
  }
  // A negative camera count is refused as well.
  std::vector<Item> negative = {{false, -3}};
  VecReader neg(negative);
  EXPECT_FALSE(g_CM.ReadFromBuffer(&neg));
}

}  // namespace
