// The image's shaders through the loader: read, left to be compiled on the
// device that exists when first used (or with the rest after the first
// frame), answering as if compiled at load, found by name as assets, and
// gone with the game data.
#include "builtins/builtins.h"
#include "core/value.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/shader.h"
#include "image_builder/content_text.h"
#include "image_builder/image_writer.h"
#include "object/constants.h"
#include "world/builtins/builtins_resource_world.h"
#include "world/runner/game_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ShaderLoad, TheImagesShadersAreCompiledAndFoundByName) {
  const std::string text =
      "header\n  name t\n  format 16\n"
      "no_shader\n"
      "shader shd_grayscale\n"
      "  vertex shaders/shd_grayscale.vsh\n"
      "  fragment shaders/shd_grayscale.fsh\n"
      "  attributes in_Position in_Colour in_TextureCoord\n"
      "shader shd_nothing\n";
  content::Game g;
  std::string fault;
  ASSERT_TRUE(Content_ReadText(text, GG_CONTENT_DIR, &g, &fault)) << fault;
  std::vector<uint8_t> image;
  ASSERT_TRUE(ImageBuilder_Build(g, &image, &fault)) << fault;

  os::GpuCallLog log;
  std::unique_ptr<os::IGpuSystem> system(os::CreateRecordingGpuSystem(&log));
  GR_D3D_UseSystem(system.get());
  ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
  ResourceWorld_Install();
  ASSERT_TRUE(FormPrescan(image.data(), image.size()) && FormProcessChunks(image.data(), image.size()))
      << g_GameData.fault;

  ASSERT_EQ(Shader_Count(), 2);
  EXPECT_EQ(log.Count("CreateProgram"), 0) << "nothing is compiled while the image loads";
  ShaderRecord* grey = Shader_Get(0);
  ASSERT_NE(grey, nullptr);
  EXPECT_STREQ(grey->name, "shd_grayscale");
  EXPECT_EQ(grey->type, 1);
  ASSERT_EQ(grey->attributes.size(), 3u);
  EXPECT_TRUE(grey->compilePending);
  // Looking a uniform up compiles the shader first.
  EXPECT_GE(Shader_GetUniform(grey, "mv_Matrices"), 0);
  EXPECT_EQ(log.Count("CreateProgram"), 1);
  EXPECT_FALSE(grey->failed);
  EXPECT_GE(grey->uMatrices, 0);
  EXPECT_EQ(grey->baseTextureSampler, 0);
  // A shader without texts is no shader at all for this device: asked
  // before it was compiled, the answer is the one a compile at load gave.
  EXPECT_FALSE(Shader_IsCompiled(Shader_Get(1)));
  EXPECT_TRUE(Shader_Get(1)->failed);
  EXPECT_EQ(Shader_Get(1)->compileError, "Invalid shader");
  Shader_CompilePending();
  EXPECT_EQ(log.Count("CreateProgram"), 1) << "each is compiled once";

  RValue index;
  RValue_SetUndefined(&index);
  ASSERT_TRUE(Asset_GetIndex("shd_nothing", &index));
  EXPECT_EQ(index.val, 1.0);

  // What no draw asked for is compiled after the first frame, in table order.
  FreeGameData();
  ASSERT_TRUE(FormPrescan(image.data(), image.size()) && FormProcessChunks(image.data(), image.size()))
      << g_GameData.fault;
  log.Clear();
  Shader_CompilePending();
  EXPECT_EQ(log.Count("CreateProgram"), 1);
  EXPECT_FALSE(Shader_Get(0)->compilePending || Shader_Get(1)->compilePending);
  EXPECT_TRUE(Shader_Get(1)->failed);

  FreeGameData();
  EXPECT_EQ(Shader_Count(), 0);
  GR_D3D_Shutdown();
  GR_D3D_UseSystem(nullptr);
}

}  // namespace
