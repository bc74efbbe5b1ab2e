// An image that turns script objects on: the loader builds the standard
// objects on the global object and names the resources; the pass's end
// frees them. An image with the mode off gets none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_object.h"
#include "object/object_base.h"
#include "object/variable_access.h"
#include "script/js.h"
#include "support/runner_harness.h"

namespace {

// A property read through the runtime; the unset marker when absent.
RValue Property(KWObjectBase* o, const char* name) {
  RValue v = JS_Unset();
  if (o) JS_GetProperty(o, &v, name);
  return v;
}

TEST(ScriptObjectImage, TheLoaderSetsUpTheStandardObjectsAndTheResourceNames) {
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/script_objects.dat");
  ASSERT_FALSE(image.empty());
  RunnerHarness h;
  h.Boot("", image);
  ASSERT_TRUE(g_ScriptObjectMode);
  ASSERT_NE(g_GlobalObject, nullptr);
  EXPECT_EQ(g_JSRoots.global, g_GlobalObject);
  RValue math = Property(g_GlobalObject, "Math");
  ASSERT_TRUE(JS_IsObject(&math));
  EXPECT_STREQ(math.pObj->className, "Math");
  // The engine object holds the registered built-ins.
  RValue mv = Property(g_GlobalObject, "mv");
  ASSERT_TRUE(JS_IsObject(&mv));
  RValue builtin = Property(mv.pObj, "@@throw@@");
  EXPECT_TRUE(JS_IsCallable(&builtin));
  RValue resource = Property(g_GlobalObject, "resource");
  ASSERT_TRUE(JS_IsObject(&resource));
  struct Name {
    const char* name;
    double index;
  } names[] = {{"obj_base", 0}, {"obj_leaf", 1}, {"spr_block", 0}, {"rm_one", 0},
               {"shared", 1},  // the room named like the sprite wins: rooms come later
               {"path_line", 0}, {"tl_empty", 0}};
  for (const Name& n : names) {
    RValue v = Property(resource.pObj, n.name);
    EXPECT_EQ(RValue_Kind(&v), VALUE_REAL) << n.name;
    EXPECT_EQ(v.val, n.index) << n.name;
  }
  h.RunFrames(2);  // the per-step collector keeps everything the global object reaches
  RValue after = Property(g_GlobalObject, "resource");
  EXPECT_EQ(after.pObj, resource.pObj);
  RValue pi = Property(math.pObj, "PI");
  EXPECT_DOUBLE_EQ(pi.val, 3.141592653589793);
  h.EndPass();
  EXPECT_FALSE(g_ScriptObjectMode);
  EXPECT_EQ(g_JSRoots.global, nullptr);
  EXPECT_EQ(g_JSRoots.object, nullptr);
}

TEST(ScriptObjectImage, AnImageWithTheModeOffGetsNoStandardObjects) {
  std::vector<uint8_t> image = RunnerHarness::ImageFile(GG_FIXTURE_DIR "/resources.dat");
  ASSERT_FALSE(image.empty());
  RunnerHarness h;
  h.Boot("", image);
  EXPECT_FALSE(g_ScriptObjectMode);
  EXPECT_EQ(g_JSRoots.global, nullptr);
  h.EndPass();
}

}  // namespace
