#include "audio/audio_output.h"
#include "support/runner_harness.h"

#include "gfx/device.h"

#include "core/console.h"
#include "gfx/image_decode.h"
#include "world/runner/compiled_game.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/runner/startup.h"
#include "world/runner/winmain.h"
#include "files/mapped_path.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {

void (*const s_defaultFill)(CompiledGameDescriptor*) = g_pCompiledGameEntry;
void (*const s_defaultHeadlessExit)() = g_HeadlessExit;
const CompiledFunctionEntry* s_table = nullptr;
int32_t s_tableCount = 0;

void (*s_descriptorFill)(CompiledGameDescriptor*) = nullptr;

void FillWholeGame(CompiledGameDescriptor* d) {
  s_descriptorFill(d);
  s_defaultFill(d);  // the image the test boots
}

void FillTestGame(CompiledGameDescriptor* d) {
  s_defaultFill(d);
  d->compiled_function_count = s_tableCount;
  d->function_table = s_table;
}

}  // namespace

RunnerHarness::RunnerHarness(Windowing windowing) {
  if (windowing != Windowing::Null) {
    ownedWindows_.reset(os::CreateSdlWindowSystem());
    if (!ownedWindows_) throw std::runtime_error("no SDL video driver");
    keepsShown_ = windowing == Windowing::SdlShown;
    GR_D3D_KeepPresentedFrames(keepsShown_);
  } else {
    auto* n = new os::NullWindowSystem();
    nullWindows = n;
    ownedWindows_.reset(n);
  }
  windows = ownedWindows_.get();
  os::SetTimeSource(&clock);
  // Sound keeps the virtual clock's time: mixed on the main thread at every
  // audio tick for the time that has passed.
  AudioOutput_UseDevice(false);
  AudioOutput_FollowClock(true);
  os::SetWindowSystem(windows);
  os::SetDialogs(&dialogs);
  g_MainThread = std::this_thread::get_id();
}

RunnerHarness::~RunnerHarness() {
  if (inPass_) EndPass();
  if (keepsShown_) GR_D3D_KeepPresentedFrames(false);
  g_EmbeddedGame = EmbeddedGame{};
  g_pCompiledGameEntry = s_defaultFill;
  g_HeadlessExit = s_defaultHeadlessExit;
  s_table = nullptr;
  s_tableCount = 0;
  s_descriptorFill = nullptr;
  g_Runner = RunnerSettings{};
  // A harness stands for one run of the program: the save folder its game
  // named (or a game change handed over) ends with it.
  Runner_SetSavePrePend(std::string());
  os::SetDialogs(nullptr);
  os::SetWindowSystem(nullptr);
  AudioOutput_FollowClock(false);
  AudioOutput_UseDevice(true);
  os::SetTimeSource(nullptr);
  g_ConsoleSettings = ConsoleSettings{};
  Console_Configure();
}

std::vector<uint8_t> RunnerHarness::ImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> RunnerHarness::EmptyImage() {
  return {'F', 'O', 'R', 'M', 0, 0, 0, 0};
}

void RunnerHarness::BindGame(const CompiledFunctionEntry* table, int32_t count) {
  s_table = table;
  s_tableCount = count;
  g_pCompiledGameEntry = FillTestGame;
}

void RunnerHarness::BindDescriptor(void (*fill)(CompiledGameDescriptor*)) {
  s_descriptorFill = fill;
  g_pCompiledGameEntry = fill ? FillWholeGame : s_defaultFill;
}

void RunnerHarness::Boot(const std::string& switches, std::vector<uint8_t> image) {
  image_ = std::move(image);
  // No image: the runner finds its game as the program does without one.
  g_EmbeddedGame = image_.empty() ? EmbeddedGame{} : EmbeddedGame{image_.data(), image_.size()};
  g_Runner = RunnerSettings{};
  g_Runner.commandLine = "grubble " + switches;
  // A boot starts the program: no game name or save folder of an earlier
  // test's game carries over.
  Runner_ForgetGameName();
  Runner_SetSavePrePend(std::string());
  inPass_ = Runner_BeginPass();
}

int RunnerHarness::RunFrames(int n) {
  int ran = 0;
  while (ran < n && g_RunFlag) {
    Runner_RunFrame();
    ++ran;
  }
  return ran;
}

void RunnerHarness::EndPass() {
  Runner_EndPass();
  inPass_ = false;
}

void RunnerHarness::Post(uint32_t message, uint64_t wParam, int64_t lParam) {
  windows->PostMessage({nullptr, message, wParam, lParam});
}

void RunnerHarness::WritePicture(const std::string& path, const std::vector<uint32_t>& words, int width, int height) {
  std::vector<uint8_t> rgba(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    rgba[i * 4 + 0] = uint8_t(words[i] >> 16);
    rgba[i * 4 + 1] = uint8_t(words[i] >> 8);
    rgba[i * 4 + 2] = uint8_t(words[i]);
    rgba[i * 4 + 3] = 255;
  }
  PNG_WriteFile(LoadSave_MappedPath::RunnerOwn(path), rgba.data(), width, height);
}
