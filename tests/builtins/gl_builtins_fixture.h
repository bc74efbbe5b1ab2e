// Built-ins on the OpenGL device: a hidden 64 x 48 window (Mesa's software
// renderer without a display), the device started on it and a frame open.
// Tests skip when SDL has no video driver.
#pragma once

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/surface.h"
#include "os/window.h"
#include "support/gl_window.h"
#include "tests/builtins/builtins_fixture.h"

class GlBuiltinsTest : public BuiltinsTest {
 protected:
  static constexpr int kW = 64, kH = 48;

  static os::WindowHandle SharedWindow() { return gl_test::SharedWindow(kW, kH); }

  // A test's own SetUp goes on only when started_ is set.
  void SetUp() override {
    BuiltinsTest::SetUp();
    if (!gl_test::SharedWindowSystem()) GTEST_SKIP() << "no SDL video driver";
    os::SetWindowSystem(gl_test::SharedWindowSystem());
    ASSERT_NE(SharedWindow(), nullptr);
    GR_D3D_UseSystem(nullptr);
    ASSERT_TRUE(GR_D3D_Init(SharedWindow(), kW, kH, 0));
    started_ = true;
    Start_Frame();
    GR_Draw_SetAlpha(1.0f);
  }
  // A test's own TearDown frees what it made first, then calls this.
  void TearDown() override {
    if (started_) {
      GR_Surface_FreeAll();
      End_Frame(false);
      GR_D3D_Shutdown();
      os::SetWindowSystem(nullptr);
    }
    BuiltinsTest::TearDown();
  }
  bool started_ = false;
};
