// The room's draw phase on the null device: the order of the draw events
// through the views, view following, and the surface-stack check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/error_capture.h"
#include "object/game_descriptor.h"
#include "gfx/background.h"
#include "gfx/sprite.h"
#include "object/builtin_variable.h"
#include "object/builtin_variables.h"
#include "object/code_main.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "object/scripts.h"
#include "object/function_registry.h"
#include "object/instance.h"
#include "support/runner_harness.h"
#include "world/runner/main_loop.h"
#include "world/rooms/room.h"
#include "world/rooms/layers.h"
#include "world/rooms/room_draw.h"

namespace {

// Each recorder appends "label:id@view" here; Frame() takes the whole vector and leaves it empty,
// so every frame's trace starts clean.
std::vector<std::string> g_trace;
// Hook called from inside the hero's draw event so a test can change state in the middle of a view
// walk; SetUp and TearDown both clear it so one test's hook never runs in the next.
void (*g_heroAction)() = nullptr;

// One recorder per label: N indexes kLabels, and kTable binds each instantiation to an entry name.
// For example, Record<2> under hero_draw pushes "hero:100003@0" while view 0 is drawn.
template <int N>
void Record(CInstance* self, CInstance*) {
  static const char* const kLabels[] = {"back", "front", "hero", "gui"};
  g_trace.push_back(std::string(kLabels[N]) + ":" + std::to_string(self->id) + "@" + std::to_string(g_ViewCurrent));
  // Only the hero's entry runs the hook, so a mid-frame change always lands at the same point of
  // each view's walk.
  if (N == 2 && g_heroAction) g_heroAction();
}

// Entry names from the fixture image mapped to the recorders; the 4 passed to BindGame is this
// array's length.
const CompiledFunctionEntry kTable[] = {
    {"back_draw", reinterpret_cast<CompiledEntryPoint>(&Record<0>)},
    {"front_draw", reinterpret_cast<CompiledEntryPoint>(&Record<1>)},
    {"hero_draw", reinterpret_cast<CompiledEntryPoint>(&Record<2>)},
    {"front_gui", reinterpret_cast<CompiledEntryPoint>(&Record<3>)},
};

// Each test boots room_draw.dat afresh with the recorders bound, so view, depth and global changes
// made by one test do not carry into the next boot.
class RoomDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace.clear();
    g_heroAction = nullptr;
    // An empty image means the fixture file could not be read; the ASSERT ends SetUp before Boot
    // is reached.
    std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/room_draw.dat");
    ASSERT_FALSE(image.empty());
    h.BindGame(kTable, 4);
    h.Boot("", image);
    g_Frame.frameLimit = false;
    // The tests read views and instances through Run_Room, so a boot that leaves no room stops
    // here.
    ASSERT_NE(Run_Room, nullptr);
  }
  void TearDown() override {
    g_heroAction = nullptr;
    h.EndPass();
  }
  // Runs exactly one frame and returns only the lines that frame produced.
  std::vector<std::string> Frame() {
    g_trace.clear();
    h.RunFrames(1);
    return std::exchange(g_trace, {});
  }
  // Returns a reference, so tests change the running room's view fields directly.
  RoomViewVars& View(int v) { return Run_Room->views[v]; }

  RunnerHarness h;
};

TEST_F(RoomDrawTest, TheBackgroundsOfTheImageAreRead) {
  // The image holds three backgrounds, indexed 0 to 2.
  ASSERT_EQ(Background_Count(), 3);
  EXPECT_STREQ(Background_Name(2), "bg_frame");
  EXPECT_EQ(Background_Find("bg_tiles"), 1);
  EXPECT_EQ(Background_Data(0)->GetWidth(), 32);
  EXPECT_EQ(Background_Data(2)->GetHeight(), 16);
  // An unknown name gives -1 and an index past the end gives the "<undefined>" name.
  EXPECT_EQ(Background_Find("missing"), -1);
  EXPECT_STREQ(Background_Name(7), "<undefined>");
}

TEST_F(RoomDrawTest, InstancesWithoutADrawEventHaveTheirObjectsSprite) {
  // 100005 is a gem placed without a draw event of its own; its sprite index must still resolve to
  // spr_gem.
  CInstance* gem = InstanceById(100005);
  ASSERT_NE(gem, nullptr);
  ASSERT_NE(Sprite_Data(gem->sprite_index), nullptr);
  EXPECT_STREQ(Sprite_Name(gem->sprite_index), "spr_gem");
  // The room data gives 100006 an x scale of 2, and loading keeps it.
  EXPECT_FLOAT_EQ(InstanceById(100006)->image_xscale, 2.0f);
}

TEST_F(RoomDrawTest, EachVisibleViewDrawsTheInstancesByDepthThenTheGuiRunsOnce) {
  // Depth 10 first, then the hero (0), then the two at -10 in the order
  // they joined; the GUI events run once, after the walk over the eight
  // views (which leaves view_current at the last index until the frame ends).
  EXPECT_EQ(Frame(), (std::vector<std::string>{"back:100001@0", "hero:100003@0", "front:100002@0", "front:100004@0",
                                               "back:100001@1", "hero:100003@1", "front:100002@1", "front:100004@1",
                                               "gui:100002@7", "gui:100004@7"}));
  // Both the global and the runner variable are back at 0 once the frame is over.
  EXPECT_EQ(g_ViewCurrent, 0);
  EXPECT_EQ(g_RunnerVars.viewCurrent, 0);
}

// Depth set as game code sets it (through the variable), so the change waits
// for the list refresh as it does in a game.
void SetDepth(CInstance* i, double depth) {
  // Goes through the builtin "depth" variable's setter rather than the field, so the engine's
  // deferred list update applies. The ASSERTs here return from this helper only, not from the
  // calling test.
  const int32_t id = BuiltinVariable_Find("depth");
  ASSERT_GE(id, 0);
  const RValue v = RValue_Real(depth);
  ASSERT_TRUE(g_BuiltinVariables[id].setter(i, 0, &v));
}

// The drawing order is kept from frame to frame: every change of the room's
// list or of a depth must show, equal depths in the order they joined. The
// hero's draw event moving it to -10 shows in view 1 of the same frame (its
// depth groups it with the two at -10 before the list has caught up).
TEST_F(RoomDrawTest, TheDrawingOrderFollowsDepthChangesAndLeavers) {
  // One cumulative change: the lambda runs before a frame, and view0 is the expected non-GUI order
  // in view 0 of that frame.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> view0;
  };
  CInstance* hero = InstanceById(100003);
  ASSERT_NE(hero, nullptr);
  // The steps build on each other: each starts from the depths and instances the previous steps
  // left.
  const Step steps[] = {
      {"unchanged", [] {}, {"back:100001", "hero:100003", "front:100002", "front:100004"}},
      {"hero at the back's depth joins after it", [&] { SetDepth(hero, 10); },
       {"back:100001", "hero:100003", "front:100002", "front:100004"}},
      {"the back at -10 joins after the two there", [&] { SetDepth(InstanceById(100001), -10); },
       {"hero:100003", "front:100002", "front:100004", "back:100001"}},
      {"a front destroyed leaves the order",
       [] {
         // Destroys front 100002 through the instance_destroy builtin, with the front as both self
         // and other, as game code would call it.
         int32_t id = -1;
         ASSERT_TRUE(Function_FindId("instance_destroy", &id));
         RValue result{};
         CInstance* front = InstanceById(100002);
         Builtin_Call(front, front, &result, 0, id, nullptr);
       },
       {"hero:100003", "front:100004", "back:100001"}},
      {"the hero's draw event moves it to -10 within the frame",
       [&] {
         // Puts the hero back at depth 0 first, so the move to -10 happens only inside its own
         // draw event in view 0.
         SetDepth(hero, 0);
         g_heroAction = [] { SetDepth(InstanceById(100003), -10); };
       },
       {"hero:100003", "front:100004", "back:100001"}},
      {"and stays there", [] { g_heroAction = nullptr; }, {"front:100004", "back:100001", "hero:100003"}},
  };
  // For each step: apply the change, run one frame, and split the trace into view 0 and view 1
  // lists without the "@view" suffix.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    std::vector<std::string> view0, view1;
    for (const std::string& e : Frame()) {
      // Keeps "label:id" by cutting at the '@'.
      const std::string name = e.substr(0, e.find('@'));
      // GUI lines are left out: they run once after the views, with view_current at 7.
      if (e.rfind("gui", 0) == 0) continue;
      (e.substr(e.find('@')) == "@0" ? view0 : view1).push_back(name);
    }
    EXPECT_EQ(view0, s.view0);
    // Only the mid-frame step differs between the views: by view 1 the hero already draws after
    // the two at -10, as in the following frame.
    if (std::string(s.what).find("within the frame") != std::string::npos)
      EXPECT_EQ(view1, (std::vector<std::string>{"front:100004", "back:100001", "hero:100003"}));
    else
      EXPECT_EQ(view1, s.view0);
  }
}

// Hides 100001, deactivates 100004 and turns view 1 off. Only view 0 draws, and only the active
// front's GUI event runs.
TEST_F(RoomDrawTest, InvisibleAndDeactivatedInstancesAreNotDrawn) {
  InstanceById(100001)->visible = 0;
  InstanceById(100004)->deactivated = 1;
  View(1).visible = 0;
  EXPECT_EQ(Frame(), (std::vector<std::string>{"hero:100003@0", "front:100002@0", "gui:100002@7"}));
  // Reactivates 100004 after the frame.
  InstanceById(100004)->deactivated = 0;
}

TEST_F(RoomDrawTest, ViewsEnabledWithNoneVisibleDrawNoRoomButStillRunTheGui) {
  // With views enabled but none visible, no room drawing happens, yet both GUI events still run at
  // view index 7.
  View(0).visible = View(1).visible = 0;
  EXPECT_EQ(Frame(), (std::vector<std::string>{"gui:100002@7", "gui:100004@7"}));
}

TEST_F(RoomDrawTest, TurningAutomaticDrawingOffSkipsTheDrawPhase) {
  int32_t id = -1;
  // draw_enable_drawevent with 0 empties the frame's trace, GUI included.
  ASSERT_TRUE(Function_FindId("draw_enable_drawevent", &id));
  RValue result{}, flag = RValue_Real(0);
  RValue* args[] = {&flag};
  Builtin_Call(nullptr, nullptr, &result, 1, id, args);
  EXPECT_EQ(Frame(), std::vector<std::string>{});
  flag = RValue_Real(1);
  Builtin_Call(nullptr, nullptr, &result, 1, id, args);
  // Re-enabled, the full frame returns: 4 instances in each of 2 views plus 2 GUI events make 10
  // lines.
  EXPECT_EQ(Frame().size(), 10u);
}

TEST_F(RoomDrawTest, ARoomWithoutViewsIsDrawnOnceWithViewZero) {
  // Views off: the room is drawn once, and the GUI events also see view_current 0.
  Run_Room->viewsEnabled = 0;
  EXPECT_EQ(Frame(), (std::vector<std::string>{"back:100001@0", "hero:100003@0", "front:100002@0", "front:100004@0",
                                               "gui:100002@0", "gui:100004@0"}));
}

TEST_F(RoomDrawTest, ViewZeroFollowsTheHeroInsideItsBorders) {
  // One frame lets view 0 follow the hero from its start position.
  Frame();
  // Hero at (200, 150), borders 32: the view ends 32 pixels past it.
  EXPECT_FLOAT_EQ(View(0).xview, 200 + 32 - 160);
  // 150 + 32 - 120 = 62, the same rule vertically.
  EXPECT_FLOAT_EQ(View(0).yview, 150 + 32 - 120);
  // View 1 follows nothing and stays at 0.
  EXPECT_FLOAT_EQ(View(1).xview, 0);

  struct Case {
    const char* what;
    float heroX, startX;
    int32_t border, speed;
    float expectX;
  };
  // Traces. Inside: the view spans 50 to 210, and hero 100 is within 82 to 178, so no move. Left:
  // 20 - 32 = -12 is clamped to 0. Speed 5: 100 moves only to 95. Border 80: 150 - 80 = 70. Right
  // edge: 319 + 32 - 160 = 191 is clamped to 320 - 160 = 160.
  const Case cases[] = {
      {"inside the borders: no move", 100, 50, 32, -1, 50},
      {"left of the border: jumps without a speed", 20, 100, 32, -1, 0},
      {"speed 0 freezes the view", 20, 100, 32, 0, 100},
      {"speed 5 moves at most 5", 10, 100, 32, 5, 95},
      {"border 80 of width 160 keeps the hero centred", 150, 0, 80, -1, 70},
      {"the room's right edge holds the view", 319, 0, 32, -1, 160},
  };
  for (const Case& c : cases) {
    InstanceById(100003)->x = c.heroX;
    View(0).xview = c.startX;
    View(0).hborder = c.border;
    View(0).hspeed = c.speed;
    Frame();
    EXPECT_FLOAT_EQ(View(0).xview, c.expectX) << c.what;
  }
}

TEST_F(RoomDrawTest, AViewWiderThanTheRoomEndsAtANegativeX) {
  // A view 400 wide in a 320 room: the right-edge clamp gives 320 - 400 = -80, and no left clamp
  // pulls it back to 0.
  View(0).wview = 400;
  Frame();
  EXPECT_FLOAT_EQ(View(0).xview, 320 - 400);
}

TEST_F(RoomDrawTest, AViewFollowingNothingLiveStaysPut) {
  View(0).xview = 12;
  View(0).object = 100003;
  // A deactivated target counts as no target: the view keeps x 12.
  InstanceById(100003)->deactivated = 1;
  Frame();
  EXPECT_FLOAT_EQ(View(0).xview, 12);
  InstanceById(100003)->deactivated = 0;
  // An id with no instance also leaves the view where it was.
  View(0).object = 100099;
  Frame();
  EXPECT_FLOAT_EQ(View(0).xview, 12);
}

TEST_F(RoomDrawTest, ThePortScalesMapTheUnionOfPortsOntoTheApplicationSurface) {
  // Ports span 320 x 120, so a 640 x 240 application surface gives scale 2 on each axis.
  ASSERT_TRUE(GR_AppSurface_RequestResize(640, 240));
  Frame();
  EXPECT_EQ(GR_Surface_GetWidth(g_ApplicationSurfaceId), 640);
  EXPECT_FLOAT_EQ(g_ViewPortScaleX, 2.0f);
  EXPECT_FLOAT_EQ(g_ViewPortScaleY, 2.0f);
  // A zero width and a height of 8193 are refused.
  EXPECT_FALSE(GR_AppSurface_RequestResize(0, 10));
  EXPECT_FALSE(GR_AppSurface_RequestResize(10, 8193));
}

TEST_F(RoomDrawTest, ATargetLeftSetReportsTheUnbalancedStackAndSkipsTheGui) {
  ErrorCapture errors;
  // Static because g_heroAction is a plain function pointer, so the lambda cannot capture the
  // surface id.
  static int32_t s_surface = -1;
  s_surface = GR_Surface_Create(16, 16, -1);
  g_heroAction = [] {
    // Sets a surface target during view 1 and never resets it, leaving the stack unbalanced when
    // the views end.
    if (g_ViewCurrent == 1) GR_Surface_SetTarget(0, s_surface);
  };
  const std::vector<std::string> trace = Frame();
  EXPECT_TRUE(errors.Reported("Unbalanced surface stack. You MUST use surface_reset_target() for each set."));
  // With the stack unbalanced, no GUI event runs that frame.
  for (const std::string& e : trace) EXPECT_EQ(e.rfind("gui:", 0), std::string::npos) << e;
  g_heroAction = nullptr;
  // The frame's end empties the stacks: the next frame is whole again.
  const std::vector<std::string> next = Frame();
  // The next frame ends with the last GUI event again and reports no error.
  EXPECT_EQ(next.back(), "gui:100004@7");
  EXPECT_EQ(errors.Take(), "");
  // Frees the surface this test made.
  GR_Surface_Free(s_surface, false);
}

TEST_F(RoomDrawTest, TheGuiTransformFollowsTheApplicationSurfaceAndTheGuiSize) {
  // A 320 x 200 window showing a 320 x 120 application surface with its
  // aspect kept: the picture starts 40 rows down.
  ASSERT_TRUE(GR_AppSurface_RequestResize(320, 120));
  // One frame at the new size before reading the transform.
  Frame();
  struct Case {
    const char* what;
    float guiW, guiH;
    bool maximise;
    double offsetX;
    float sx, sy, ox, oy;
  };
  // Traces. Window size: scale 1. A 160 x 60 GUI against a 320 x 120 picture: scale 2. Maximised:
  // the scale is g_GUIMaximiseScaleX/Y (3), and oy moves from -60 to -100. An x offset of 10 moves
  // ox from -160 to -150.
  const Case cases[] = {
      {"the window's size", -1, -1, false, kGUIOffsetUnset, 1, 1, -160, -60},
      {"a GUI half the picture's size", 160, 60, false, kGUIOffsetUnset, 2, 2, -160, -60},
      {"maximised, no offset", -1, -1, true, kGUIOffsetUnset, 3, 3, -160, -100},
      {"maximised with an offset", -1, -1, true, 10, 3, 3, -150, -100},
  };
  for (const Case& c : cases) {
    g_GUIWidth = c.guiW;
    g_GUIHeight = c.guiH;
    g_GUIMaximise = c.maximise;
    g_GUIMaximiseScaleX = g_GUIMaximiseScaleY = 3;
    g_GUIMaximiseOffsetX = c.offsetX;
    float view[16], inverse[16], sx, sy, ox, oy;
    GR_GUI_ComputeTransform(view, inverse, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, c.sx) << c.what;
    EXPECT_FLOAT_EQ(sy, c.sy) << c.what;
    EXPECT_FLOAT_EQ(ox, c.ox) << c.what;
    EXPECT_FLOAT_EQ(oy, c.oy) << c.what;
    EXPECT_FLOAT_EQ(view[0], c.sx) << c.what;
    EXPECT_FLOAT_EQ(view[12], c.ox) << c.what;
    // Element 14 is 1 in each case.
    EXPECT_FLOAT_EQ(view[14], 1) << c.what;
    EXPECT_FLOAT_EQ(inverse[0], 1 / c.sx) << c.what;
    // Inverse translation, e.g. the last case: -((160 - 150) / 3) ≈ -3.333.
    EXPECT_FLOAT_EQ(inverse[12], -((160 + c.ox) / c.sx)) << c.what;
  }
  // Restores the GUI globals, which outlive the fixture.
  g_GUIWidth = g_GUIHeight = -1;
  g_GUIMaximise = false;
}

TEST_F(RoomDrawTest, ARoomWithLayersDrawsTheirInstancesLayerByLayer) {
  // Setting New_Room to 1 and running one frame moves to the room with layers.
  New_Room = 1;
  Frame();
  ASSERT_EQ(Run_RoomIndex, 1);
  ASSERT_GT(Run_Room->layers->count, 0);
  // The instance layer's elements in order; the GUI events walk the layers too.
  EXPECT_EQ(Frame(), (std::vector<std::string>{"front:100020@0", "hero:100021@0", "gui:100020@0"}));
  // A hidden hero drops out of the draw pass only; it has no GUI event anyway.
  InstanceById(100021)->visible = 0;
  EXPECT_EQ(Frame(), (std::vector<std::string>{"front:100020@0", "gui:100020@0"}));
}

// The layer scripts: each records its event context and whether the
// layer's shader is the requested one while it runs.
const ShaderRecord* g_layerShader = nullptr;
// Records "begin" or "end" with the event object, type and number, then "+shader" or "-shader"
// when g_layerShader is set, and " (wrong self)" when not run on g_LayerScriptInstance.
template <int N>
RValue* LayerScript(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
  const RunnerVariables& v = g_RunnerVars;
  std::string line = std::string(N == 0 ? "begin" : "end") + ":" + std::to_string(v.eventObject) + ":" +
                     std::to_string(v.eventType) + ":" + std::to_string(v.eventNumber);
  if (g_layerShader) line += Shader_GetRequested() == g_layerShader ? "+shader" : "-shader";
  if (self != g_LayerScriptInstance) line += " (wrong self)";
  g_trace.push_back(line);
  // The scripts return 0.
  RValue_SetReal(result, 0);
  return result;
}
const CompiledFunctionEntry kLayerScripts[] = {
    {"layer_begin", reinterpret_cast<CompiledEntryPoint>(&LayerScript<0>)},
    {"layer_end", reinterpret_cast<CompiledEntryPoint>(&LayerScript<1>)},
};

TEST_F(RoomDrawTest, LayerScriptsAndTheLayerShaderWrapTheLayersPartOfEveryDrawPhase) {
  New_Room = 1;
  Frame();
  ASSERT_EQ(Run_RoomIndex, 1);
  CLayer* layer = nullptr;
  // Keeps the last layer, in list order, that holds an instance element.
  for (CLayer* l = Run_Room->layers->first; l; l = l->next)
    for (CLayerElement* e = l->first; e; e = e->next)
      if (e->type == eLayerElement_Instance) layer = l;
  ASSERT_NE(layer, nullptr);
  const char* names[] = {"layer_begin", "layer_end"};
  const int32_t codes[] = {0, 0};
  // Registers two scripts, indices 0 and 1, then points each at a recorder.
  Script_SetTable(2, names, codes);
  Script_Data(0)->compiledEntry = &kLayerScripts[0];
  Script_Data(1)->compiledEntry = &kLayerScripts[1];
  // Saved here and restored at the end, since the global outlives the test.
  CInstance* previous = g_LayerScriptInstance;
  CInstance scripts(0, 0, 0, -1, false);
  g_LayerScriptInstance = &scripts;
  layer->beginScript = 0;
  layer->endScript = 1;
  const std::string id = std::to_string(layer->id);
  std::vector<std::string> trace = Frame();
  // Each phase the layer takes part in: its begin script, its instances'
  // events, its end script; the room's draw (8, 0) and the GUI (8, 64)
  // among them, with the event context restored after.
  auto at = [&trace](const std::string& line) {
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i] == line) return int(i);
    return -1;
  };
  // Event 8:0 is the room draw and 8:64 the GUI; each must bracket its own instance event, in
  // order.
  const int drawBegin = at("begin:" + id + ":8:0"), drawEnd = at("end:" + id + ":8:0");
  const int hero = at("hero:100021@0"), guiBegin = at("begin:" + id + ":8:64"), gui = at("gui:100020@0");
  const int guiEnd = at("end:" + id + ":8:64");
  ASSERT_GE(drawBegin, 0) << ::testing::PrintToString(trace);
  EXPECT_LT(drawBegin, hero);
  EXPECT_LT(hero, drawEnd);
  EXPECT_LT(drawEnd, guiBegin);
  EXPECT_LT(guiBegin, gui);
  EXPECT_LT(gui, guiEnd);
  for (const std::string& line : trace) EXPECT_EQ(line.find("wrong self"), std::string::npos) << line;

  // With a shader the layer's part runs under it, and it is reset after.
  ShaderEntry entry;
  entry.name = "sh_layer";
  ShaderRecord* shader = Shader_Add(entry);
  ASSERT_NE(shader, nullptr);
  g_layerShader = shader;
  layer->shader = shader->index;
  trace = Frame();
  EXPECT_GE(at("begin:" + id + ":8:0+shader"), 0) << ::testing::PrintToString(trace);
  EXPECT_GE(at("end:" + id + ":8:0+shader"), 0);
  // Once the frame is over, no shader is requested.
  EXPECT_EQ(Shader_GetRequested(), nullptr);
  g_layerShader = nullptr;

  // Without the script instance, or with -1, nothing runs; an unknown
  // shader id draws as without one.
  layer->shader = 9999;
  // With no script instance, no begin script runs.
  g_LayerScriptInstance = nullptr;
  EXPECT_EQ(at("begin:" + id + ":8:0"), -1);
  trace = Frame();
  for (const std::string& line : trace) EXPECT_EQ(line.rfind("begin", 0), std::string::npos) << line;
  EXPECT_GE(at("hero:100021@0"), 0);
  g_LayerScriptInstance = &scripts;
  // -1 for both scripts means none: no end lines appear.
  layer->beginScript = layer->endScript = -1;
  layer->shader = -1;
  trace = Frame();
  for (const std::string& line : trace) EXPECT_EQ(line.rfind("end", 0), std::string::npos) << line;
  // Restores the global, then drops the script table and the shaders this test added.
  g_LayerScriptInstance = previous;
  Script_Free();
  Shader_Clear();
}

// Calls a view builtin's handler directly with (view, value). The result starts at -12345, so an
// unset result shows; an unknown name returns -1.
double CallView(const char* name, double view, double value = 0) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindId(name, &id)) << name;
  if (id < 0) return -1;
  RValue args[2] = {RValue_Real(view), RValue_Real(value)};
  RValue result = RValue_Real(-12345);
  Function_Handler(id)(&result, nullptr, nullptr, 2, args);
  return result.val;
}

TEST_F(RoomDrawTest, TheViewBuiltinsReadAndWriteThroughTheVariables) {
  EXPECT_EQ(CallView("view_get_visible", 1), 1);
  EXPECT_EQ(CallView("view_get_xport", 1), 160);
  // An index outside 0..7 reads view 0.
  EXPECT_EQ(CallView("view_get_wport", 9), 160) << "an index outside 0..7 is view 0";
  // 12.5 stores 12 and 13.5 stores 14: halves round to even.
  CallView("view_set_xport", 1, 12.5);   // ties go to the even integer
  EXPECT_EQ(View(1).xport, 12);
  CallView("view_set_hport", 1, 13.5);
  EXPECT_EQ(View(1).hport, 14);
  // visible 0.5 stores 0, and 1.5 stores 1.
  CallView("view_set_visible", 0, 0.5);
  EXPECT_EQ(View(0).visible, 0);
  CallView("view_set_visible", 0, 1.5);
  EXPECT_EQ(View(0).visible, 1);
  // View -3 writes view 0's surface id.
  CallView("view_set_surface_id", -3, 4);
  EXPECT_EQ(View(0).surfaceId, 4);
  EXPECT_EQ(CallView("view_get_surface_id", 0), 4);
  // A view whose surface does not exist draws through its port.
  EXPECT_EQ(Frame().size(), 10u);
  EXPECT_EQ(CallView("view_get_camera", 2), View(2).camera);
}

}  // namespace
