// Boots the runner in-process on a fake platform: a virtual clock that moves
// only when the runner sleeps, a window system whose queue the test fills,
// dialogs that answer at once, and an image given in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/dialog.h"
#include "os/time.h"
#include "os/window.h"

struct CompiledFunctionEntry;
struct CompiledGameDescriptor;

class RunnerHarness {
 public:
  // Null: no display at all. Sdl: a real window and OpenGL device (SDL's
  // offscreen driver in tests). SdlShown: the same, and the device keeps a
  // copy of every frame it presents, for a test that reads what the window
  // shows (GetFrontBufferData); no frame is copied otherwise.
  enum class Windowing { Null, Sdl, SdlShown };

  explicit RunnerHarness(Windowing windowing = Windowing::Null);
  ~RunnerHarness();

  // An image with a FORM container and no chunks: a game with nothing in it.
  static std::vector<uint8_t> EmptyImage();
  // The bytes of an image file (a fixture or the placeholder game); empty when
  // it cannot be read.
  static std::vector<uint8_t> ImageFile(const std::string& path);

  // The compiled game of the next Boot: the runner binds this table of code
  // ids (and no variable or function names) with the image.
  void BindGame(const CompiledFunctionEntry* table, int32_t count);
  // The compiled game of the next Boot is the one fill describes (its table
  // and names); the image is still the one Boot is given.
  void BindDescriptor(void (*fill)(CompiledGameDescriptor*));

  // Starts one pass with the command line (switches only; the program name is
  // added) on the given image; an empty image leaves the game to "-game".
  void Boot(const std::string& switches, std::vector<uint8_t> image = EmptyImage());
  // Runs up to n frames; stops early when the run flag drops.
  int RunFrames(int n);
  // Ends the pass: game end and shutdown.
  void EndPass();

  void Post(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);

  // Saves a picture read back from the device (0x00RRGGBB words, rows top to
  // bottom) as an opaque PNG file: the screenshots of the README.
  static void WritePicture(const std::string& path, const std::vector<uint32_t>& words, int width, int height);

  os::VirtualTimeSource clock;
  os::AutoDialogs dialogs;
  os::IWindowSystem* windows = nullptr;
  os::NullWindowSystem* nullWindows = nullptr;  // set for Windowing::Null

 private:
  std::unique_ptr<os::IWindowSystem> ownedWindows_;
  bool keepsShown_ = false;
  std::vector<uint8_t> image_;
  bool inPass_ = false;
};
