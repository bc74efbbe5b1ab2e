// Built-ins that draw, called by name against a device that logs its calls:
// the device made through GR_D3D_Init with no window, a scene open, vertices
// batched in memory (so a test can read what is pending), drawing in opaque
// white. Subclasses free what they made before calling TearDown.
#pragma once

#include <memory>

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "os/gpu_device.h"
#include "tests/builtins/builtins_fixture.h"

class DeviceBuiltinsTest : public BuiltinsTest {
 protected:
  void SetUp() override {
    BuiltinsTest::SetUp();
    system_.reset(os::CreateRecordingGpuSystem(&log_));
    GR_D3D_UseSystem(system_.get());
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    Start_Frame();
    GraphicsFlush();
    GR_Batch_SetMethod(kVBMethodMemory);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
  }
  void TearDown() override {
    End_Frame(false);
    GR_Batch_SetMethod(kVBMethodRing);
    GR_D3D_Shutdown();
    GR_D3D_UseSystem(nullptr);
    BuiltinsTest::TearDown();
  }

  os::GpuCallLog log_;
  std::unique_ptr<os::IGpuSystem> system_;
};
