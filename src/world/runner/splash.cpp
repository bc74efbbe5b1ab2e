// The start-up splash: the runner's built-in splash image, or "splash.png"
// of the program folder, shown over five frames of about two seconds.
#include "world/runner/splash.h"

#include "core/timer.h"
#include "files/loadsave.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/image_decode.h"
#include "gfx/render_state.h"
#include "gfx/texture_native.h"
#include "gfx/viewport.h"
#include "world/runner/runner_globals.h"
#include "world/runner/winmain.h"

namespace {

// This header info bit chooses the built-in image over "splash.png". Splash_Wanted and ShowSplash
// both test it.
constexpr uint32_t kInfoBuiltinSplash = 0x10000;
constexpr int kSplashFrames = 5;
// Every Draw call except the first sleeps this long, so five frames give four pauses, about two
// seconds in all.
constexpr int64_t kSplashPauseMicroseconds = 500000;

// The texture and the file bytes live for the frame loop only. The destructor frees both when
// ShowSplash's inner block ends, which happens before texture interpolation is restored.
struct Splash {
  bool builtin = false;
  bool tried = false;
  NativeTexture* texture = nullptr;
  char* file = nullptr;  // the file's bytes, kept while the texture may read them
  int32_t fileSize = 0;
  int calls = 0;

  ~Splash() {
    if (texture) NativeTexture_Free(texture);
    if (file) LoadSave_FreeBlock(file);
  }

  void MakeTexture() {
    // tried is set first, so a failed load is not tried again on each frame.
    tried = true;
    if (builtin) {
      texture = BuiltinImages_Load(17);
      return;
    }
    file = LoadSave_ReadBundleFile("splash.png", &fileSize);
    // A missing or empty file leaves texture null. Draw then skips the quad but still pauses.
    if (!file || fileSize <= 0) return;
    TextureImageInfo info;
    texture = NativeTexture_CreateFromData(reinterpret_cast<uint8_t*>(file), uint32_t(fileSize), &info, 0);
  }

  // The image fills the window's height or width, keeping its aspect, centred.
  void Draw() {
    if (!tried) MakeTexture();
    const float ww = float(g_BackBufferWidth), wh = float(g_BackBufferHeight);
    if (texture && texture->width > 0 && texture->height > 0 && ww > 0 && wh > 0) {
      SetupViewProjection(0, 0, ww, wh, 0);
      const float aspect = float(texture->width) / float(texture->height);
      // The image is first fitted to the height, then to the width if it is too wide. For example,
      // an 800×600 window and a 1000×500 image give aspect 2 and w=1200, which is more than 800.
      // So w=800 and h=400, centred at x=0 and y=100.
      float w = wh * aspect, h = wh;
      if (w > ww) {
        w = ww;
        h = ww / aspect;
      }
      const float x = (ww - w) * 0.5f, y = (wh - h) * 0.5f;
      // The quad is four vertices drawn as a triangle fan. The corners run clockwise from
      // top-left, with UVs from (0,0) to (1,1) and white, opaque colour.
      auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleFan, texture, 24, 4));
      if (v) {
        const VertexPCT quad[4] = {{x, y, 1, 0xFFFFFFFFu, 0, 0},
                                   {x + w, y, 1, 0xFFFFFFFFu, 1, 0},
                                   {x + w, y + h, 1, 0xFFFFFFFFu, 1, 1},
                                   {x, y + h, 1, 0xFFFFFFFFu, 0, 1}};
        for (int i = 0; i < 4; ++i) v[i] = quad[i];
      }
      GraphicsFlush();
    }
    // The post-increment lets the first call through without a pause.
    if (calls++ > 0) Timer_Sleep(kSplashPauseMicroseconds);
  }
};

}  // namespace

bool Splash_Wanted() {
  if (g_Runner.headless) return false;
  return (Runner_GetHeaderInfoFlags() & kInfoBuiltinSplash) != 0 || LoadSave_BundleFileExists("splash.png");
}

void ShowSplash() {
  if (!Splash_Wanted()) return;
  // Interpolation is forced on so the scaled image is filtered, and the game's setting is put back
  // afterwards.
  const bool interpolation = GR_GetTextureInterpolation();
  GR_SetTextureInterpolation(true);
  {
    Splash splash;
    splash.builtin = (Runner_GetHeaderInfoFlags() & kInfoBuiltinSplash) != 0;
    for (int i = 0; i < kSplashFrames; ++i) {
      Start_Frame();
      // Each frame is cleared to opaque black, so the bars beside a letterboxed image are black.
      GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
      splash.Draw();
      End_Frame(true);
      // Messages are handled on every frame so the window keeps answering during the pauses.
      ProcessMessages();
    }
  }
  GR_SetTextureInterpolation(interpolation);
}
