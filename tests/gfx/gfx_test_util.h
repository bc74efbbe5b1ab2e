// Small helpers shared by the graphics tests.
#pragma once

#include "gfx/batcher.h"
#include "gfx/device.h"

// Two triangles from (x1, y1) to (x2, y2), each wound clockwise on screen.
inline void DrawQuad(float x1, float y1, float x2, float y2, uint32_t colour,
                     NativeTexture* texture = g_pWhiteTexture) {
  VertexPCT* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, texture, 24, 6));
  v[0] = {x1, y1, 0, colour, 0, 0};
  v[1] = {x2, y1, 0, colour, 1, 0};
  v[2] = {x1, y2, 0, colour, 0, 1};
  v[3] = {x2, y1, 0, colour, 1, 0};
  v[4] = {x2, y2, 0, colour, 1, 1};
  v[5] = {x1, y2, 0, colour, 0, 1};
}

#include "gfx/frame.h"
#include "gfx/render_state.h"
#include "os/gpu_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A device that logs its calls, made through GR_D3D_Init with no window, and
// a scene already open. The log starts empty.
class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    system_.reset(os::CreateRecordingGpuSystem(&log));
    GR_D3D_UseSystem(system_.get());
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    Start_Frame();
    GraphicsFlush();
    log.Clear();
  }
  void TearDown() override {
    End_Frame(false);
    GR_Batch_SetMethod(kVBMethodRing);
    GR_D3D_Shutdown();
    GR_D3D_UseSystem(nullptr);
  }
  // Index of the first line at or after from that starts with prefix; -1 if none.
  int Find(const std::string& prefix, int from = 0) const {
    for (size_t i = size_t(from); i < log.lines.size(); ++i)
      if (log.lines[i].compare(0, prefix.size(), prefix) == 0) return int(i);
    return -1;
  }
  std::string Dump() const {
    std::string all;
    for (const std::string& l : log.lines) all += l + "\n";
    return all;
  }

  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> system_;
};
