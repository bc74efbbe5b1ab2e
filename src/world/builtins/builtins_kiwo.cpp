// The platform built-ins every port of the runner offers: virtual keys,
// achievements and cloud saves, opening addresses, advertising, device and
// system queries, the GUI layer's size, the mouse in the GUI, pause and
// focus, encodings and digests, phone tiles, the application surface
// switches, launching another game, and the console and store services.
// Most services do not exist on this platform and answer a fixed value.
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "buffers/text_digest.h"
#include "builtins/builtins.h"
#include "core/console.h"
#include "core/error.h"
#include "core/timer.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "files/loadsave.h"
#include "gfx/device.h"
#include "gfx/surface.h"
#include "input/io.h"
#include "object/builtin_variable.h"
#include "object/builtin_variables.h"
#include "object/builtin_variables_internal.h"
#include "object/constants.h"
#include "object/object_modes.h"
#include "object/function_registry.h"
#include "os/files.h"
#include "os/system.h"
#include "os/window.h"
#include "store/achievement_cache.h"
#include "script/js.h"
#include "world/builtins/builtins_world.h"
#include "world/rooms/room_draw.h"
#include "world/runner/display_window.h"
#include "world/runner/game_data.h"
#include "world/runner/runner_globals.h"
#include "world/runner/startup.h"
#include "world/runner/winmain.h"
#include "world/world.h"

namespace {

// No achievement service exists here: never logged in.
bool s_ServiceLoggedIn = false;
// The pause event: requested when the window loses the desktop's focus,
// in force for one step.
bool s_PauseState = false;
// The cache of posts waiting for a service: its name's prefix on this
// platform, and whether this pass has read it (the save area is known from
// the first step on).
constexpr const char* kCachePrefix = "player";
// Kiwo_Shutdown and InitKiwoFunctions set it back to false, so the next pass reads the cache again
// on its first tick.
bool s_CacheLoaded = false;

// The cap on the file URL that OpenUrl builds: a longer URL is cut to 1023 bytes, leaving room for
// the terminator.
constexpr size_t kMaxPathBytes = 1024;

bool IsString(const RValue* args, int32_t n) { return RValue_Kind(&args[n]) == VALUE_STRING; }
// Any numeric kind counts as a number for the argument checks, bool included; strings never do.
bool IsNumber(const RValue* args, int32_t n) {
  const uint32_t k = RValue_Kind(&args[n]);
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// The name of the built-in now running, used in messages; empty when no name is set.
const char* BuiltinName() { return g_CurrentBuiltinName ? g_CurrentBuiltinName : ""; }

// ---- fixed answers ----

GG_BUILTIN(F_Zero) { RValue_SetReal(result, 0); }
// F_Zero, F_One, F_MinusOne, F_EmptyString and F_FacebookStatus are each shared by many table
// entries that need only a constant answer; F_Nothing writes no result at all.
GG_BUILTIN(F_One) { RValue_SetReal(result, 1); }
GG_BUILTIN(F_MinusOne) { RValue_SetReal(result, -1); }
GG_BUILTIN(F_Nothing) {}
GG_BUILTIN(F_EmptyString) { RValue_SetString(result, ""); }
GG_BUILTIN(F_FacebookStatus) { RValue_SetString(result, "IDLE"); }
// Console, store and video services.
GG_BUILTIN(F_ServiceUnavailable) { RValue_SetReal(result, -1); }

// ---- virtual keys ----

GG_BUILTIN(F_VirtualKeyAdd) {
  const int32_t x = KWGetInt32(args, 0), y = KWGetInt32(args, 1);
  const int32_t w = KWGetInt32(args, 2), h = KWGetInt32(args, 3);
  const int32_t key = KWGetInt32(args, 4);
  // When every slot is taken, the answer is -1 and nothing is changed.
  const int slot = IO_FindFreeVirtualKey();
  if (slot < 0) {
    RValue_SetReal(result, -1);
    return;
  }
  VirtualButton& b = g_VirtualButtons[slot];
  // A slot is claimed by setting its flags to in-use alone, which also clears any visible bit left
  // from an earlier owner; a new key starts hidden.
  b.flags = kVirtualButtonInUse;
  b.left = x;
  b.top = y;
  b.width = w;
  b.height = h;
  // The right and bottom edges are stored next to the size: x 10 with width 50 gives right 60.
  b.right = x + w;
  b.bottom = y + h;
  b.u = b.v = 0;
  b.key = uint32_t(key);
  b.mouseButton = 0;
  // Handles are slot + 1, so slot 0 is handle 1 and handle 0 never names a key.
  RValue_SetReal(result, slot + 1);
}

// The slot of a handle, or -1 after reporting a bad one.
int VirtualKeySlot(const RValue* args) {
  // Converts a handle back to its slot: handle 1 is slot 0. Handle 0, a negative handle or one
  // past kVirtualButtonSlots reports an error and gives -1.
  const int32_t slot = KWGetInt32(args, 0) - 1;
  if (slot < 0 || slot >= kVirtualButtonSlots) {
    ReportError("Illegal virtual key handle", false);
    return -1;
  }
  return slot;
}

GG_BUILTIN(F_VirtualKeyDelete) {
  const int slot = VirtualKeySlot(args);
  // The slot is freed through IO_DeleteVirtualKey.
  if (slot >= 0) IO_DeleteVirtualKey(slot);
}
GG_BUILTIN(F_VirtualKeyShow) {
  const int slot = VirtualKeySlot(args);
  // Only the visible bit changes; the in-use bit and the key's rectangle stay as they were.
  if (slot >= 0) g_VirtualButtons[slot].flags |= kVirtualButtonVisible;
}
GG_BUILTIN(F_VirtualKeyHide) {
  const int slot = VirtualKeySlot(args);
  if (slot >= 0) g_VirtualButtons[slot].flags &= uint16_t(~kVirtualButtonVisible);
}

// ---- achievements and cloud saves ----

GG_BUILTIN(F_AchievementAvailable) { RValue_SetReal(result, s_ServiceLoggedIn ? 1 : 0); }

// (name, value): false after reporting a wrong count or kind.
bool CheckNameValue(int32_t argc, const RValue* args) {
  // The count is checked before the kinds, so a call with a wrong count reports only that.
  if (argc != 2) {
    ReportError("Illegal argument count", false);
    return false;
  }
  // The name must be a string and the value any numeric kind, bool included.
  if (!IsString(args, 0) || !IsNumber(args, 1)) {
    ReportError("Illegal argument type", false);
    return false;
  }
  return true;
}

// With no service logged in nothing is sent, and nothing is kept for later.
GG_BUILTIN(F_AchievementPost) {
  // The answer is 0 whether or not the checks pass; the checks only report.
  RValue_SetReal(result, 0);
  CheckNameValue(argc, args);
}
GG_BUILTIN(F_AchievementPostScore) {
  RValue_SetReal(result, 0);
  CheckNameValue(argc, args);
}
GG_BUILTIN(F_AchievementEvent) {
  RValue_SetReal(result, 0);
  // Prints a console line only; the argument is not read.
  rel_csol->Output("Calling F_Kiwo_AchievementEvent\n");
}

bool CheckCloudArguments(int32_t argc, const RValue* args) {
  // The count is checked before the kinds, in the same order as CheckNameValue.
  if (argc != 2) {
    ReportError("Illegal argument count", false);
    return false;
  }
  if (!IsString(args, 0) && !IsString(args, 1)) {
    ReportError("Illegal argument type", false);
    return false;
  }
  return true;
}

// No cloud service: the checks and the file's presence are all there is.
GG_BUILTIN(F_CloudFileSave) {
  RValue_SetReal(result, 0);
  if (!CheckCloudArguments(argc, args)) return;
  const char* name = KWGetString(args, 0);
  // The answer stays 0 in every case; a name that is in neither the save area nor the bundle adds
  // a console line.
  if (!name || (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name))) {
    err_csol->Output("ERROR!!! :: Failed to open file: %s\n", name ? name : "");
  }
}
GG_BUILTIN(F_CloudStringSave) {
  RValue_SetReal(result, 0);
  CheckCloudArguments(argc, args);
}
GG_BUILTIN(F_CloudSynchronise) { RValue_SetReal(result, 0); }

// ---- addresses ----

// Backslashes become slashes and runs of slashes one slash, except the
// slashes that follow a scheme's colon.
std::string NormaliseAddress(const std::string& address) {
  std::string out;
  out.reserve(address.size());
  for (size_t i = 0; i < address.size(); ++i) {
    // Backslashes become slashes before the run test, so a mixed run such as \/ collapses as well.
    const char c = address[i] == '\\' ? '/' : address[i];
    if (c == '/' && !out.empty() && out.back() == '/') {
      // Walks back over the slashes already written to find the character in front of the run.
      size_t run = out.size();
      while (run > 0 && out[run - 1] == '/') --run;
      if (run == 0 || out[run - 1] != ':') continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

double OS_OpenURL(const char* address) {
  // A null address is opened as an empty string after normalising.
  const std::string url = NormaliseAddress(address ? address : "");
  // Answers 0.0 on success. When the system refuses the address, it prints a console line, reports
  // an error and answers 1.0.
  if (!os::Windows().OpenURL(url.c_str())) {
    err_csol->Output("OpenURL: ShellExecute failed.\n");
    ReportError("Could not launch openUrl", false);
    return 1.0;
  }
  return 0.0;
}

namespace {

void OpenUrl(RValue* result, int32_t argc, const RValue* args) {
  // 0 is the answer for every rejected call.
  RValue_SetReal(result, 0);
  if (argc != 1) {
    ReportError("Illegal argument count", false);
    return;
  }
  if (!IsString(args, 0)) {
    ReportError("Illegal argument type", false);
    return;
  }
  const char* text = KWGetString(args, 0);
  std::string address = text ? text : "";
  const size_t colon = address.find(':');
  // No colon, or a colon at index 1 as in a drive letter, means a file name rather than a scheme.
  if (colon == std::string::npos || colon == 1) {
    std::string path;
    // The save area is searched before the bundle, so a saved file shadows an included one with
    // the same name.
    if (LoadSave_SaveFileExists(address.c_str())) {
      path = LoadSave_SaveFileName(address.c_str()).str();
    } else if (LoadSave_BundleFileExists(address.c_str())) {
      path = LoadSave_BundleFileName(address.c_str()).str();
    } else {
      ReportError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.",
          false);
      return;
    }
    if (!path.empty()) {
      // An absolute path on this system begins with its own slash.
      std::string url = (path[0] == '/' ? "file://" : "file:/") + path;
      // Cut to 1023 bytes.
      if (url.size() >= kMaxPathBytes) url.resize(kMaxPathBytes - 1);
      RValue_SetReal(result, OS_OpenURL(url.c_str()));
      return;
    }
  } else {
    // Only the first six characters are lowercased for the test, so any casing of file:/ is
    // refused. Every other scheme is passed on as written, and OS_OpenURL normalises its slashes.
    std::string scheme = address.substr(0, 6);
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "file:/") {
      ReportError("file URI protocol not support.", false);
      return;
    }
  }
  RValue_SetReal(result, OS_OpenURL(address.c_str()));
}

GG_BUILTIN(F_UrlOpen) { OpenUrl(result, argc, args); }
// The target and options of the longer forms are not used.
GG_BUILTIN(F_UrlOpenFirst) { OpenUrl(result, argc > 0 ? 1 : 0, args); }
// Always localhost, whatever the argument.
GG_BUILTIN(F_UrlGetDomain) { RValue_SetString(result, "localhost"); }

// ---- advertising ----

bool AdsSlotOk(const RValue* args, int32_t n) {
  // Slots 0 to 4 pass; anything above reports an error and answers false.
  if (KWGetUint32(args, n) > 4) {
    ReportError("Illegal advertising slot number", false);
    return false;
  }
  return true;
}

GG_BUILTIN(F_AdsMove) {
  // Only the slot check runs; the answer stays 0 either way.
  RValue_SetReal(result, 0);
  AdsSlotOk(args, 2);
}
GG_BUILTIN(F_AdsSlotFirst) {
  RValue_SetReal(result, 0);
  AdsSlotOk(args, 0);
}

// ---- device and system ----

GG_BUILTIN(F_GetTimer) { RValue_SetReal(result, double(Timer_GetMicroseconds())); }
// The configuration name from the game's header, or an empty string when there is none.
GG_BUILTIN(F_OsGetConfig) {
  const char* name = g_GameData.header.configName;
  RValue_SetString(result, name ? name : "");
}
// The machine's facts go into a ds_map, which this runner does not have yet.
// A new map of the video adapter's facts (this runner has one: the device
// it opened, its renderer as the name and its maker as the device name) and
// the machine's identifier under "udid".
GG_BUILTIN(F_OsGetInfo) {
  // Without a device, an empty adapter record fills the map, so the same five keys are present
  // either way.
  const os::GpuAdapterInfo adapter = g_pGpuDevice ? g_pGpuDevice->AdapterInfo() : os::GpuAdapterInfo{};
  // Each entry holds a name, a number and a string pointer; the numeric entries leave the string
  // null.
  const DsMapEntry entries[] = {
      {"video_adapter_0_name", 0, adapter.name.c_str()},
      {"video_adapter_0_device_name", 0, adapter.vendor.c_str()},
      {"video_adapter_0_driver_version_high", double(adapter.driverVersionHigh), nullptr},
      {"video_adapter_0_driver_version_low", double(adapter.driverVersionLow), nullptr},
      {"video_adapter_0_device_identifier", 0, adapter.identifier.c_str()},
  };
  const int32_t map = DsMap_Create(int32_t(std::size(entries)), entries);
  const std::string udid = os::MachineId();
  // The udid key is added only when the system reports something other than the placeholder text.
  if (udid != "NOT YET SUPPORTED") {
    RValue key{}, value{};
    RValue_SetString(&key, "udid");
    RValue_SetString(&value, udid.c_str());
    if (CDS_Map* m = DsMap_Get(map)) m->Add(&key, &value);
    // Key and value are freed here after the Add call, whether or not the map was found.
    RValue_Free(&key);
    RValue_Free(&value);
  }
  // The answer is the map's index.
  RValue_SetReal(result, map);
}
GG_BUILTIN(F_OsGetLanguage) { RValue_SetString(result, os::UserLanguage().c_str()); }
GG_BUILTIN(F_OsGetRegion) { RValue_SetString(result, os::UserRegion().c_str()); }
GG_BUILTIN(F_DisplayGetDpiX) { RValue_SetReal(result, Display_GetDpiX()); }
GG_BUILTIN(F_DisplayGetDpiY) { RValue_SetReal(result, Display_GetDpiY()); }

// ---- the GUI layer's size ----

void GuiBoundsAgain() {
  // The bounds are recomputed at once only while the GUI is being drawn.
  if (g_DrawingGUI) GR_GUI_ComputeBounds();
}

GG_BUILTIN(F_DisplaySetGuiSize) {
  RValue_SetReal(result, 0);
  g_GUIWidth = float(KWGetInt32(args, 0));
  g_GUIHeight = float(KWGetInt32(args, 1));
  // A fixed size switches maximise off and resets its scale to 1 and its offsets to unset.
  g_GUIMaximiseOffsetX = g_GUIMaximiseOffsetY = kGUIOffsetUnset;
  g_GUIMaximise = false;
  g_GUIMaximiseScaleX = g_GUIMaximiseScaleY = 1.0f;
  GuiBoundsAgain();
}

GG_BUILTIN(F_DisplaySetGuiMaximise) {
  g_GUIMaximiseOffsetX = g_GUIMaximiseOffsetY = kGUIOffsetUnset;
  g_GUIMaximise = true;
  g_GUIMaximiseScaleX = g_GUIMaximiseScaleY = 1.0f;
  // Maximise sets the fixed size to -1, which the width and height getters read as "use the
  // window's size". Missing arguments keep scale 1 and the unset offsets, and the scale is set
  // before the offsets.
  g_GUIWidth = g_GUIHeight = -1.0f;
  if (argc > 0) g_GUIMaximiseScaleX = KWGetFloat(args, 0);
  if (argc > 1) g_GUIMaximiseScaleY = KWGetFloat(args, 1);
  if (argc > 2) g_GUIMaximiseOffsetX = KWGetReal(args, 2);
  if (argc > 3) g_GUIMaximiseOffsetY = KWGetReal(args, 3);
  GuiBoundsAgain();
}

GG_BUILTIN(F_DisplayGetGuiWidth) {
  // A negative stored width, as display_set_gui_maximise leaves it, answers the window's width
  // instead.
  RValue_SetReal(result, g_GUIWidth < 0 ? double(GR_Window_GetWidth()) : double(g_GUIWidth));
}
GG_BUILTIN(F_DisplayGetGuiHeight) {
  RValue_SetReal(result, g_GUIHeight < 0 ? double(GR_Window_GetHeight()) : double(g_GUIHeight));
}

// ---- mouse ----

GG_BUILTIN(F_DeviceMouseCheckButton) {
  // The two arguments reach the input call in reverse order: the second is passed first.
  RValue_SetReal(result, Mouse_CheckButton(KWGetInt32(args, 1), KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_DeviceMouseCheckButtonPressed) {
  RValue_SetReal(result, Mouse_CheckButtonPressed(KWGetInt32(args, 1), KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_DeviceMouseCheckButtonReleased) {
  RValue_SetReal(result, Mouse_CheckButtonReleased(KWGetInt32(args, 1), KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_DeviceMouseX) { RValue_SetReal(result, GR_Window_DeviceMouseRoomX(KWGetInt32(args, 0))); }
GG_BUILTIN(F_DeviceMouseY) { RValue_SetReal(result, GR_Window_DeviceMouseRoomY(KWGetInt32(args, 0))); }

// Raw positions are kept for ten devices; an eleventh answers 0 too.
int32_t RawMouse(const RValue* args, bool y) {
  const int32_t device = KWGetInt32(args, 0);
  // A negative device number also answers 0.
  if (device < 0 || device >= kInputDevices) return 0;
  return y ? IO_GetRawMouseY(device) : IO_GetRawMouseX(device);
}
GG_BUILTIN(F_DeviceMouseRawX) { RValue_SetReal(result, RawMouse(args, false)); }
GG_BUILTIN(F_DeviceMouseRawY) { RValue_SetReal(result, RawMouse(args, true)); }

// A device's window position through the window-to-GUI transform.
bool MouseToGui(const RValue* args, float* gx, float* gy) {
  const int32_t device = KWGetInt32(args, 0);
  if (device < 0 || device > 9) return false;
  // The raw window position goes through the 4x4 matrix in g_GUIInverse, with the translation in
  // entries 12 and 13: x' = x·m0 + y·m4 + m12. An identity matrix with m12 = -100 turns x 150 into
  // 50.
  const float x = float(IO_GetRawMouseX(device)), y = float(IO_GetRawMouseY(device));
  const float* m = g_GUIInverse;
  *gx = x * m[0] + y * m[4] + m[12];
  *gy = x * m[1] + y * m[5] + m[13];
  return true;
}
GG_BUILTIN(F_DeviceMouseXToGui) {
  RValue_SetReal(result, 0);
  float x, y;
  // Floored, so 12.7 gives 12 and -0.5 gives -1; a device outside 0 to 9 answers 0.
  if (MouseToGui(args, &x, &y)) RValue_SetReal(result, std::floor(x));
}
GG_BUILTIN(F_DeviceMouseYToGui) {
  RValue_SetReal(result, 0);
  float x, y;
  if (MouseToGui(args, &x, &y)) RValue_SetReal(result, std::floor(y));
}

// ---- pause and focus ----

GG_BUILTIN(F_OsIsPaused) { RValue_SetReal(result, s_PauseState ? 1 : 0); }
// Asks the window on every call; nothing is cached.
GG_BUILTIN(F_WindowHasFocus) { RValue_SetReal(result, Window_HasFocus() ? 1 : 0); }

// ---- encodings and digests ----

void SetText(RValue* result, const std::string& text) { RValue_SetString(result, text.c_str()); }
const char* TextArgument(const RValue* args) {
  // A missing string reads as empty, so the encoders and digests always get text.
  const char* t = KWGetString(args, 0);
  return t ? t : "";
}
GG_BUILTIN(F_Base64Encode) { SetText(result, Text_Base64Encode(TextArgument(args))); }
GG_BUILTIN(F_Base64Decode) { SetText(result, Text_Base64Decode(TextArgument(args))); }
GG_BUILTIN(F_Md5StringUnicode) { SetText(result, Text_Md5Unicode(TextArgument(args))); }
GG_BUILTIN(F_Md5StringUtf8) { SetText(result, Text_Md5Utf8(TextArgument(args))); }
// md5_file and sha1_file take the argument as a file name; the other six hash or encode the text
// itself.
GG_BUILTIN(F_Md5File) { SetText(result, File_Md5(TextArgument(args))); }
GG_BUILTIN(F_Sha1StringUnicode) { SetText(result, Text_Sha1Unicode(TextArgument(args))); }
GG_BUILTIN(F_Sha1StringUtf8) { SetText(result, Text_Sha1Utf8(TextArgument(args))); }
GG_BUILTIN(F_Sha1File) { SetText(result, File_Sha1(TextArgument(args))); }

// ---- network, orientation and analytics ----

GG_BUILTIN(F_OsIsNetworkConnected) { RValue_SetReal(result, os::NetworkConnected() ? 1 : 0); }
// The orientation is never locked, and the answer is always 0.
GG_BUILTIN(F_OsLockOrientation) { RValue_SetReal(result, 0); }

GG_BUILTIN(F_AnalyticsEventExt) {
  RValue_SetReal(result, 0);
  // A valid call is a name followed by whole pairs, so argc is 1, 3, 5 and so on. With argc 3,
  // args 1 and 2 are checked as a string and then a number; the first bad pair reports and stops.
  const bool paired = argc >= 1 && (argc - 1) % 2 == 0;
  for (int32_t i = 1; paired && i + 1 < argc; i += 2) {
    if (!IsString(args, i) || !IsNumber(args, i + 1)) {
      ReportError("malformed analytics parameter must be string, number pair", false);
      return;
    }
  }
  // With an odd pair count, no pair is checked and this single report is made.
  if (!paired) ReportError("malformed analytics parameter must be string, number pair", false);
}

// ---- phone live tiles ----

void WinphoneUnsupported(RValue* result) {
  RValue_SetReal(result, 0);
  // Answers 0 with a console note.
  err_csol->Output("Windows Phone functionality not supported on this platform\n");
}

// One string argument, or the message naming the function's parameters.
void WinphoneOneString(RValue* result, int32_t argc, const RValue* args, const char* parameters) {
  // A single string argument gets the unsupported note. Anything else prints the built-in's name
  // and its parameter list, for example "incorrect arguments to winphone_tile_title( title )".
  if (argc == 1 && IsString(args, 0)) {
    WinphoneUnsupported(result);
    return;
  }
  RValue_SetReal(result, 0);
  err_csol->Output("incorrect arguments to %s%s\n", BuiltinName(), parameters);
}

GG_BUILTIN(F_WinphoneTitle) { WinphoneOneString(result, argc, args, "( title )"); }
GG_BUILTIN(F_WinphoneContent) { WinphoneOneString(result, argc, args, "( content )"); }
GG_BUILTIN(F_WinphoneFilename) { WinphoneOneString(result, argc, args, "( filename )"); }
GG_BUILTIN(F_WinphoneUnchecked) { WinphoneUnsupported(result); }

GG_BUILTIN(F_WinphoneCycleImages) {
  // One to nine arguments, all strings, are accepted.
  bool ok = argc >= 1 && argc <= 9;
  for (int32_t i = 0; ok && i < argc; ++i) ok = IsString(args, i);
  if (ok) {
    WinphoneUnsupported(result);
    return;
  }
  RValue_SetReal(result, 0);
  err_csol->Output("incorrect arguments to %s( filename1, filename2, ... up to filename9 )\n", BuiltinName());
  // A wrong count also raises "Illegal argument count" after the console line; wrong kinds give
  // only the console line.
  if (argc < 1 || argc > 9) ReportError("Illegal argument count", false);
}

// ---- release mode and the application surface ----

GG_BUILTIN(F_MvlReleaseMode) { Runner_SetReleaseMode(!(KWGetReal(args, 0) < 0.5)); }
// A value counts as true only above 0.5. F_MvlReleaseMode instead treats 0.5 itself as true, so an
// argument of 0.5 turns release mode on but switches the surface off here.
GG_BUILTIN(F_ApplicationSurfaceDrawEnable) { g_AppSurfaceDrawEnable = KWGetReal(args, 0) > 0.5; }
GG_BUILTIN(F_ApplicationSurfaceEnable) { GR_AppSurface_SetEnabled(KWGetReal(args, 0) > 0.5); }
GG_BUILTIN(F_ApplicationSurfaceIsEnabled) { RValue_SetReal(result, g_AppSurfaceEnableRequested ? 1 : 0); }
GG_BUILTIN(F_ApplicationGetPosition) {
  int32_t r[4];
  // The four integers GR_Window_GetAppSurfaceRect fills are returned, in order, as a four-element
  // array.
  GR_Window_GetAppSurfaceRect(r);
  Builtin_SetRealArray(result, {double(r[0]), double(r[1]), double(r[2]), double(r[3])});
}

// ---- launching another game ----

GG_BUILTIN(F_KwgPlayerRun) {
  const char* game = KWGetString(args, 0);
  const char* folder = KWGetString(args, 1);
  const std::string gameName = game ? game : "";
  RunnerSettings& r = g_Runner;
  // A file present in the save area wins. A name found in neither place also maps to the save
  // area, and only a file that exists in the bundle alone maps to the bundle.
  const bool inSaveArea =
      LoadSave_SaveFileExists(gameName.c_str()) || !LoadSave_BundleFileExists(gameName.c_str());
  r.nextGameFile =
      (inSaveArea ? LoadSave_SaveFileName(gameName.c_str()) : LoadSave_BundleFileName(gameName.c_str())).str();
  // No game starts here: the next game's file, save folder and exit file are stored in g_Runner,
  // each with its has-flag.
  r.hasNextGame = true;
  // The launched game's save area is a folder of this one's, or, for a
  // name that is none (a path the user picked), the one the runner gives
  // it by its own name.
  const LoadSave_MappedPath savePath = LoadSave_SaveFileName(folder ? folder : "");
  std::string saveFolder = savePath.str();
  const std::string& area = LoadSave_SaveArea();
  // A mapped folder outside the save area is dropped, and one inside it gets a trailing slash. For
  // example, area /s and a folder mapping to /s/g2 give /s/g2/.
  if (area.empty() || saveFolder.compare(0, area.size(), area) != 0) saveFolder.clear();
  else if (saveFolder.back() != '/') saveFolder += '/';
  // The folder is made and reached here as the area's own folders are (no
  // link on the way), and kept only when its path still leads there and
  // nowhere else. The launched game reaches it the same way, from the
  // runner's folder, at every open of its area: a link swapped in after
  // this look leads none of its files anywhere.
  if (!saveFolder.empty()) {
    // The part below the area; in the example above, g2/.
    const std::string below = saveFolder.substr(area.size());
    const bool reached = LoadSave_MakeFolders(savePath) && LoadSave_FolderExists(savePath);
    const std::string realArea = reached ? os::RealPath(area) : std::string();
    // The resolved area plus the part below: /real/s/g2/ in the example. A root area adds no extra
    // slash.
    const std::string expected = below.empty() ? realArea : realArea + (realArea == "/" ? "" : "/") + below;
    // The resolved folder plus a slash must equal that expected path exactly. Any difference, a
    // folder that could not be made, or an area that did not resolve clears saveFolder.
    if (realArea.empty() || os::RealPath(saveFolder) + (below.empty() ? "" : "/") != expected) saveFolder.clear();
  }
  r.nextSaveFolder = saveFolder;
  // False whenever a check above cleared the folder.
  r.hasNextSaveFolder = !saveFolder.empty();
  // The exit file is the runner's first game name.
  r.nextExitFile = Runner_FirstGameName();
  r.hasNextExit = true;
  err_csol->Output("Launching game from kwg_player_run..\n");
}
GG_BUILTIN(F_KwgPlayerRestarted) { RValue_SetReal(result, Runner_HasRestarted() ? 1 : 0); }
// The launch token as g_Runner holds it; empty text if it was never set.
GG_BUILTIN(F_KwgPlayerLaunchArgs) { RValue_SetString(result, g_Runner.launchToken.c_str()); }

}  // namespace

// Once a step, in the input and platform phase: the pause event lasts one
// step after each request.
void Kiwo_Tick() {
  // The cache is read on the first tick, not at registration, because the save area is known only
  // from the first step on.
  if (!s_CacheLoaded) {
    AchievementCache_Load(kCachePrefix);
    s_CacheLoaded = true;
  }
  // A request sets the state and is used up; the next tick without a request clears it, so
  // os_is_paused answers 1 for one step. A request on each of two ticks in a row keeps it on for
  // both.
  if (g_PauseRequested) {
    s_PauseState = true;
    g_PauseRequested = false;
    err_csol->Output("Pause event has been registered for this frame\n");
  } else if (s_PauseState) {
    s_PauseState = false;
    err_csol->Output("Pause event has been unregistered\n");
  }
}

void Kiwo_Shutdown() {
  // The cache is saved only if this pass loaded it. The flag then clears, so a second shutdown
  // does not save again.
  if (s_CacheLoaded) AchievementCache_Save(kCachePrefix);
  s_CacheLoaded = false;
}

void InitKiwoFunctions() {
  // Every registration resets the service, pause and cache state, so a new pass starts logged out,
  // not paused, and with the cache unread.
  s_ServiceLoggedIn = false;
  s_PauseState = false;
  s_CacheLoaded = false;
  // Many names share one handler: the older prefixed names and the current names point at the same
  // functions, and each service that does not exist here maps onto a fixed answer. The third field
  // is the argument count, with BUILTIN_ANY_ARGC where any count is taken.
  static const BuiltinSpec kKiwo[] = {
      {"Kiwo_AddVirtualKey", F_VirtualKeyAdd, 5, 0},
      {"Kiwo_DeleteVirtualKey", F_VirtualKeyDelete, 1, 0},
      {"Kiwo_ShowVirtualKey", F_VirtualKeyShow, 1, 0},
      {"Kiwo_HideVirtualKey", F_VirtualKeyHide, 1, 0},
      {"virtual_key_add", F_VirtualKeyAdd, 5, 0},
      {"virtual_key_delete", F_VirtualKeyDelete, 1, 0},
      {"virtual_key_show", F_VirtualKeyShow, 1, 0},
      {"virtual_key_hide", F_VirtualKeyHide, 1, 0},
      {"Kiwo_LoginAchievements", F_Zero, 0, 0},
      {"Kiwo_LogoutAchievements", F_Zero, 0, 0},
      {"Kiwo_PostAchievement", F_AchievementPost, 2, 0},
      {"Kiwo_PostScore", F_AchievementPostScore, 2, 0},
      {"Kiwo_AchievementsAvailable", F_AchievementAvailable, 0, 0},
      {"achievement_available", F_AchievementAvailable, 0, 0},
      {"achievement_post_score", F_AchievementPostScore, 2, 0},
      {"achievement_post", F_AchievementPost, 2, 0},
      {"achievement_increment", F_AchievementPost, 2, 0},
      {"achievement_event", F_AchievementEvent, 1, 0},
      {"achievement_login", F_Zero, 0, 0},
      {"achievement_logout", F_Zero, 0, 0},
      {"achievement_reset", F_Zero, 0, 0},
      {"achievement_show_achievements", F_Zero, 0, 0},
      {"achievement_show", F_Zero, 2, 0},
      {"achievement_show_leaderboards", F_Zero, 0, 0},
      {"achievement_load_friends", F_Zero, 0, 0},
      {"achievement_load_leaderboard", F_Zero, 4, 0},
      {"achievement_get_pic", F_Zero, 1, 0},
      {"achievement_get_info", F_Zero, 1, 0},
      {"achievement_load_progress", F_Zero, 0, 0},
      {"achievement_send_challenge", F_Zero, 5, 0},
      {"achievement_get_challenges", F_Zero, 0, 0},
      {"achievement_show_challenge_notifications", F_Zero, 3, 0},
      {"cloud_file_save", F_CloudFileSave, 2, 1},
      {"cloud_string_save", F_CloudStringSave, 2, 1},
      {"cloud_synchronise", F_CloudSynchronise, 0, 1},
      {"Kiwo_OpenURL", F_UrlOpen, 1, 0},
      {"Kiwo_OpenURL_ext", F_UrlOpenFirst, 2, 0},
      {"Kiwo_OpenURL_full", F_UrlOpenFirst, 3, 0},
      {"url_open", F_UrlOpen, 1, 0},
      {"url_open_ext", F_UrlOpenFirst, 2, 0},
      {"url_open_full", F_UrlOpenFirst, 3, 0},
      {"url_get_domain", F_UrlGetDomain, 1, 0},
      {"Kiwo_EnableAds", F_Zero, 5, 0},
      {"Kiwo_DisableAds", F_Zero, 0, 0},
      {"Kiwo_LeaveRating", F_Zero, 4, 0},
      {"ads_enable", F_Zero, 3, 0},
      {"ads_disable", F_AdsSlotFirst, 1, 0},
      {"ads_event", F_Zero, 1, 0},
      {"ads_event_preload", F_Zero, 1, 0},
      {"ads_get_display_width", F_AdsSlotFirst, 1, 0},
      {"ads_get_display_height", F_AdsSlotFirst, 1, 0},
      {"ads_move", F_AdsMove, 3, 0},
      {"ads_interstitial_available", F_Zero, 0, 0},
      {"ads_interstitial_display", F_Zero, 0, 0},
      {"ads_engagement_available", F_Zero, 1, 0},
      {"ads_engagement_launch", F_Zero, 1, 0},
      {"ads_engagement_active", F_Zero, 1, 0},
      {"ads_setup", F_Zero, 2, 0},
      {"ads_set_reward_callback", F_Zero, 1, 0},
      {"clickable_add", F_Nothing, 6, 0},
      {"clickable_add_ext", F_Nothing, 8, 0},
      {"clickable_change", F_Nothing, 4, 0},
      {"clickable_change_ext", F_Nothing, 5, 0},
      {"clickable_delete", F_Nothing, 1, 0},
      {"clickable_exists", F_Nothing, 1, 0},
      {"clickable_set_style", F_Nothing, 2, 0},
      {"shop_leave_rating", F_Zero, 4, 0},
      {"Kiwo_GetTimer", F_GetTimer, 0, 0},
      {"Kiwo_GetPlatform", F_Zero, 0, 0},
      {"Kiwo_GetDevice", F_MinusOne, 0, 0},
      {"Kiwo_GetCPUDetails", F_Zero, 0, 0},
      {"Kiwo_GetConfig", F_OsGetConfig, 0, 0},
      {"get_timer", F_GetTimer, 0, 0},
      {"os_get_config", F_OsGetConfig, 0, 0},
      {"os_get_info", F_OsGetInfo, 0, 0},
      {"os_get_language", F_OsGetLanguage, 0, 0},
      {"os_get_region", F_OsGetRegion, 0, 0},
      {"os_request_permission", F_Zero, 1, 0},
      {"os_check_permission", F_Zero, 1, 0},
      {"code_is_compiled", F_One, 0, 0},
      {"display_get_dpi_x", F_DisplayGetDpiX, 0, 0},
      {"display_get_dpi_y", F_DisplayGetDpiY, 0, 0},
      {"display_set_gui_size", F_DisplaySetGuiSize, 2, 0},
      {"display_get_gui_width", F_DisplayGetGuiWidth, 0, 0},
      {"display_get_gui_height", F_DisplayGetGuiHeight, 0, 0},
      {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2, 0},
      {"Kiwo_OF_StartDashboard", F_Zero, 0, 0},
      {"Kiwo_OF_AddAchievement", F_Zero, 2, 0},
      {"Kiwo_OF_AddLeaderboard", F_Zero, 3, 0},
      {"Kiwo_OF_SendChallenge", F_Zero, 3, 0},
      {"Kiwo_OF_SendInvite", F_Zero, 1, 0},
      {"Kiwo_OF_SendSocial", F_Zero, 3, 0},
      {"Kiwo_OF_SetURL", F_Zero, 1, 0},
      {"Kiwo_OF_AcceptChallenge", F_EmptyString, 0, 0},
      {"Kiwo_OF_IsOnline", F_Zero, 0, 0},
      {"Kiwo_OF_SendChallengeResult", F_Zero, 2, 0},
      {"openfeint_start", F_Zero, 0, 0},
      {"achievement_map_achievement", F_Zero, 2, 0},
      {"achievement_map_leaderboard", F_Zero, 3, 0},
      {"openfeint_send_challenge", F_Zero, 3, 0},
      {"openfeint_send_invite", F_Zero, 1, 0},
      {"openfeint_send_social", F_Zero, 3, 0},
      {"openfeint_set_url", F_Zero, 1, 0},
      {"openfeint_accept_challenge", F_EmptyString, 0, 0},
      {"achievement_login_status", F_Zero, 0, 0},
      {"openfeint_send_result", F_Zero, 2, 0},
      {"Kiwo_MouseCheckButton", F_DeviceMouseCheckButton, 2, 0},
      {"Kiwo_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2, 0},
      {"Kiwo_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2, 0},
      {"Kiwo_MouseX", F_DeviceMouseX, 1, 0},
      {"Kiwo_MouseY", F_DeviceMouseY, 1, 0},
      {"Kiwo_MouseXRaw", F_DeviceMouseRawX, 1, 0},
      {"Kiwo_MouseYRaw", F_DeviceMouseRawY, 1, 0},
      {"Kiwo_GetTiltX", F_Zero, 0, 0},
      {"Kiwo_GetTiltY", F_Zero, 0, 0},
      {"Kiwo_GetTiltZ", F_Zero, 0, 0},
      {"Kiwo_IsKeypadOpen", F_Zero, 0, 0},
      {"device_mouse_check_button", F_DeviceMouseCheckButton, 2, 0},
      {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2, 0},
      {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2, 0},
      {"device_mouse_x", F_DeviceMouseX, 1, 0},
      {"device_mouse_y", F_DeviceMouseY, 1, 0},
      {"device_mouse_raw_x", F_DeviceMouseRawX, 1, 0},
      {"device_mouse_raw_y", F_DeviceMouseRawY, 1, 0},
      {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1, 0},
      {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1, 0},
      {"device_get_tilt_x", F_Zero, 0, 0},
      {"device_get_tilt_y", F_Zero, 0, 0},
      {"device_get_tilt_z", F_Zero, 0, 0},
      {"device_is_keypad_open", F_Zero, 0, 0},
      {"facebook_init", F_Zero, 0, 0},
      {"facebook_login", F_Zero, 2, 0},
      {"facebook_status", F_FacebookStatus, 0, 0},
      {"facebook_graph_request", F_Zero, 4, 0},
      {"facebook_dialog", F_Zero, 3, 0},
      {"facebook_logout", F_Zero, 0, 0},
      {"facebook_user_id", F_EmptyString, 0, 0},
      {"facebook_accesstoken", F_EmptyString, 0, 0},
      {"facebook_launch_offerwall", F_Zero, 1, 0},
      {"facebook_post_message", F_Zero, 7, 0},
      {"facebook_send_invite", F_Zero, 5, 0},
      {"facebook_check_permission", F_Zero, 1, 0},
      {"facebook_request_read_permissions", F_Zero, 1, 0},
      {"facebook_request_publish_permissions", F_Zero, 1, 0},
      {"Kiwo_OSPauseEvent", F_OsIsPaused, 0, 0},
      {"os_is_paused", F_OsIsPaused, 0, 0},
      {"window_has_focus", F_WindowHasFocus, 0, 0},
      {"base64_encode", F_Base64Encode, 1, 0},
      {"base64_decode", F_Base64Decode, 1, 0},
      {"md5_string_unicode", F_Md5StringUnicode, 1, 0},
      {"md5_string_utf8", F_Md5StringUtf8, 1, 0},
      {"md5_file", F_Md5File, 1, 0},
      {"sha1_string_unicode", F_Sha1StringUnicode, 1, 0},
      {"sha1_string_utf8", F_Sha1StringUtf8, 1, 0},
      {"sha1_file", F_Sha1File, 1, 0},
      {"os_is_network_connected", F_OsIsNetworkConnected, 0, 0},
      {"os_powersave_enable", F_Zero, 1, 0},
      {"os_lock_orientation", F_OsLockOrientation, 1, 0},
      {"analytics_event", F_Zero, 1, 0},
      {"analytics_event_ext", F_AnalyticsEventExt, BUILTIN_ANY_ARGC, 0},
      {"winphone_tile_title", F_WinphoneTitle, 1, 0},
      {"winphone_tile_count", F_WinphoneUnchecked, 1, 0},
      {"winphone_tile_back_title", F_WinphoneTitle, 1, 0},
      {"winphone_tile_back_content", F_WinphoneContent, 1, 0},
      {"winphone_tile_back_content_wide", F_WinphoneContent, 1, 0},
      {"winphone_tile_front_image", F_WinphoneFilename, 1, 0},
      {"winphone_tile_front_image_small", F_WinphoneFilename, 1, 0},
      {"winphone_tile_front_image_wide", F_WinphoneFilename, 1, 0},
      {"winphone_tile_back_image", F_WinphoneFilename, 1, 0},
      {"winphone_tile_back_image_wide", F_WinphoneFilename, 1, 0},
      {"winphone_tile_background_color", F_WinphoneUnchecked, 1, 0},
      {"winphone_tile_background_colour", F_WinphoneUnchecked, 1, 0},
      {"winphone_tile_icon_image", F_WinphoneFilename, 1, 0},
      {"winphone_tile_small_icon_image", F_WinphoneFilename, 1, 0},
      {"winphone_tile_wide_content", F_WinphoneUnchecked, 2, 0},
      {"winphone_tile_cycle_images", F_WinphoneCycleImages, BUILTIN_ANY_ARGC, 0},
      {"winphone_tile_small_background_image", F_WinphoneFilename, 1, 0},
      {"mvl_release_mode", F_MvlReleaseMode, 1, 1},
      {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, 1},
      {"application_get_position", F_ApplicationGetPosition, 0, 0},
      {"application_surface_enable", F_ApplicationSurfaceEnable, 1, 1},
      {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, 1},
      {"kwg_player_run", F_KwgPlayerRun, 4, 0},
      {"kwg_player_restarted", F_KwgPlayerRestarted, 0, 0},
      {"kwg_player_launch_args", F_KwgPlayerLaunchArgs, 0, 0},
      {"extension_stubfunc_real", F_Zero, 0, 0},
      {"extension_stubfunc_string", F_EmptyString, 0, 0},
      {"ps4_share_screenshot_enable", F_ServiceUnavailable, 1, 0},
      {"ps4_share_video_enable", F_ServiceUnavailable, 1, 0},
      {"xboxone_get_user_count", F_ServiceUnavailable, 0, 0},
      {"xboxone_get_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_get_activating_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_user_is_active", F_ServiceUnavailable, 1, 0},
      {"xboxone_user_is_guest", F_ServiceUnavailable, 1, 0},
      {"xboxone_user_is_signed_in", F_ServiceUnavailable, 1, 0},
      {"xboxone_user_is_remote", F_ServiceUnavailable, 1, 0},
      {"xboxone_gamedisplayname_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_appdisplayname_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_user_id_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_agegroup_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_gamerscore_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_reputation_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_user_for_pad", F_ServiceUnavailable, 1, 0},
      {"xboxone_pad_count_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_pad_for_user", F_ServiceUnavailable, 2, 0},
      {"xboxone_sponsor_for_user", F_ServiceUnavailable, 2, 0},
      {"xboxone_show_account_picker", F_ServiceUnavailable, 2, 0},
      {"xboxone_sprite_add_from_gamerpicture", F_ServiceUnavailable, 4, 0},
      {"xboxone_show_profile_card_for_user", F_ServiceUnavailable, 2, 0},
      {"xboxone_generate_player_session_id", F_ServiceUnavailable, 0, 0},
      {"xboxone_set_savedata_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_get_savedata_user", F_ServiceUnavailable, 0, 0},
      {"xboxone_get_file_error", F_ServiceUnavailable, 0, 0},
      {"xboxone_was_terminated", F_ServiceUnavailable, 0, 0},
      {"xboxone_is_suspending", F_ServiceUnavailable, 0, 0},
      {"xboxone_is_constrained", F_ServiceUnavailable, 0, 0},
      {"xboxone_suspend", F_ServiceUnavailable, 0, 0},
      {"xboxone_show_help", F_ServiceUnavailable, 1, 0},
      {"xboxone_check_privilege", F_ServiceUnavailable, 3, 0},
      {"xboxone_fire_event", F_ServiceUnavailable, BUILTIN_ANY_ARGC, 0},
      {"xboxone_get_stats_for_user", F_ServiceUnavailable, BUILTIN_ANY_ARGC, 0},
      {"xboxone_stats_setup", F_ServiceUnavailable, 2, 0},
      {"xboxone_stats_set_stat_real", F_ServiceUnavailable, 3, 0},
      {"xboxone_stats_set_stat_int", F_ServiceUnavailable, 3, 0},
      {"xboxone_stats_set_stat_string", F_ServiceUnavailable, 3, 0},
      {"xboxone_stats_delete_stat", F_ServiceUnavailable, 2, 0},
      {"xboxone_stats_get_stat", F_ServiceUnavailable, 2, 0},
      {"xboxone_stats_get_stat_names", F_ServiceUnavailable, 1, 0},
      {"xboxone_stats_add_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_stats_remove_user", F_ServiceUnavailable, 1, 0},
      {"xboxone_stats_flush_user", F_ServiceUnavailable, 2, 0},
      {"xboxone_stats_get_leaderboard", F_ServiceUnavailable, 6, 0},
      {"xboxone_stats_get_social_leaderboard", F_ServiceUnavailable, 7, 0},
      {"xboxone_achievements_set_progress", F_ServiceUnavailable, 3, 0},
      {"xboxone_set_rich_presence", F_ServiceUnavailable, 3, 0},
      {"xboxone_matchmaking_create", F_ServiceUnavailable, 4, 0},
      {"xboxone_matchmaking_find", F_ServiceUnavailable, 3, 0},
      {"xboxone_matchmaking_start", F_ServiceUnavailable, 1, 0},
      {"xboxone_matchmaking_stop", F_ServiceUnavailable, 1, 0},
      {"xboxone_matchmaking_session_get_users", F_ServiceUnavailable, 1, 0},
      {"xboxone_matchmaking_session_leave", F_ServiceUnavailable, 1, 0},
      {"xboxone_matchmaking_send_invites", F_ServiceUnavailable, 3, 0},
      {"xboxone_matchmaking_set_joinable_session", F_ServiceUnavailable, 2, 0},
      {"xboxone_matchmaking_join_invite", F_ServiceUnavailable, 4, 0},
      {"xboxone_matchmaking_join_session", F_ServiceUnavailable, 3, 0},
      {"xboxone_chat_add_user_to_channel", F_ServiceUnavailable, 2, 0},
      {"xboxone_chat_remove_user_from_channel", F_ServiceUnavailable, 2, 0},
      {"xboxone_chat_set_muted", F_ServiceUnavailable, 1, 0},
      {"xboxone_set_service_configuration_id", F_ServiceUnavailable, 1, 0},
      {"xboxone_read_player_leaderboard", F_ServiceUnavailable, 4, 0},
      {"xboxlive_get_user_count", F_ServiceUnavailable, 0, 0},
      {"xboxlive_get_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_get_activating_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_user_is_active", F_ServiceUnavailable, 1, 0},
      {"xboxlive_user_is_guest", F_ServiceUnavailable, 1, 0},
      {"xboxlive_user_is_signed_in", F_ServiceUnavailable, 1, 0},
      {"xboxlive_user_is_signing_in", F_ServiceUnavailable, 1, 0},
      {"xboxlive_user_is_remote", F_ServiceUnavailable, 1, 0},
      {"xboxlive_gamedisplayname_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_appdisplayname_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_gamertag_for_user", F_ServiceUnavailable, BUILTIN_ANY_ARGC, 0},
      {"xboxlive_user_id_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_agegroup_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_gamerscore_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_reputation_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_user_for_pad", F_ServiceUnavailable, 1, 0},
      {"xboxlive_pad_count_for_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_pad_for_user", F_ServiceUnavailable, 2, 0},
      {"xboxlive_sponsor_for_user", F_ServiceUnavailable, 2, 0},
      {"xboxlive_show_account_picker", F_ServiceUnavailable, 2, 0},
      {"xboxlive_sprite_add_from_gamerpicture", F_ServiceUnavailable, 4, 0},
      {"xboxlive_show_profile_card_for_user", F_ServiceUnavailable, 2, 0},
      {"xboxlive_generate_player_session_id", F_ServiceUnavailable, 0, 0},
      {"xboxlive_read_player_leaderboard", F_ServiceUnavailable, 4, 0},
      {"xboxlive_set_savedata_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_get_savedata_user", F_ServiceUnavailable, 0, 0},
      {"xboxlive_get_file_error", F_ServiceUnavailable, 0, 0},
      {"uwp_was_terminated", F_ServiceUnavailable, 0, 0},
      {"uwp_is_suspending", F_ServiceUnavailable, 0, 0},
      {"uwp_is_constrained", F_ServiceUnavailable, 0, 0},
      {"uwp_suspend", F_ServiceUnavailable, 0, 0},
      {"uwp_show_help", F_ServiceUnavailable, 1, 0},
      {"uwp_check_privilege", F_ServiceUnavailable, 3, 0},
      {"xboxlive_fire_event", F_ServiceUnavailable, BUILTIN_ANY_ARGC, 0},
      {"xboxlive_get_stats_for_user", F_ServiceUnavailable, BUILTIN_ANY_ARGC, 0},
      {"xboxlive_stats_setup", F_ServiceUnavailable, 2, 0},
      {"xboxlive_stats_set_stat_real", F_ServiceUnavailable, 3, 0},
      {"xboxlive_stats_set_stat_int", F_ServiceUnavailable, 3, 0},
      {"xboxlive_stats_set_stat_string", F_ServiceUnavailable, 3, 0},
      {"xboxlive_stats_delete_stat", F_ServiceUnavailable, 2, 0},
      {"xboxlive_stats_get_stat", F_ServiceUnavailable, 2, 0},
      {"xboxlive_stats_get_stat_names", F_ServiceUnavailable, 1, 0},
      {"xboxlive_stats_add_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_stats_remove_user", F_ServiceUnavailable, 1, 0},
      {"xboxlive_stats_flush_user", F_ServiceUnavailable, 2, 0},
      {"xboxlive_stats_get_leaderboard", F_ServiceUnavailable, 6, 0},
      {"xboxlive_stats_get_social_leaderboard", F_ServiceUnavailable, 7, 0},
      {"xboxlive_achievements_set_progress", F_ServiceUnavailable, 3, 0},
      {"xboxlive_set_rich_presence", F_ServiceUnavailable, 3, 0},
      {"xboxlive_matchmaking_create", F_ServiceUnavailable, 4, 0},
      {"xboxlive_matchmaking_find", F_ServiceUnavailable, 3, 0},
      {"xboxlive_matchmaking_start", F_ServiceUnavailable, 1, 0},
      {"xboxlive_matchmaking_stop", F_ServiceUnavailable, 1, 0},
      {"xboxlive_matchmaking_session_get_users", F_ServiceUnavailable, 1, 0},
      {"xboxlive_matchmaking_session_leave", F_ServiceUnavailable, 1, 0},
      {"xboxlive_matchmaking_send_invites", F_ServiceUnavailable, 3, 0},
      {"xboxlive_matchmaking_set_joinable_session", F_ServiceUnavailable, 2, 0},
      {"xboxlive_matchmaking_join_invite", F_ServiceUnavailable, 4, 0},
      {"xboxlive_matchmaking_join_session", F_ServiceUnavailable, 3, 0},
      {"xboxlive_chat_add_user_to_channel", F_ServiceUnavailable, 2, 0},
      {"xboxlive_chat_remove_user_from_channel", F_ServiceUnavailable, 2, 0},
      {"xboxlive_chat_set_muted", F_ServiceUnavailable, 2, 0},
      {"xboxlive_set_service_configuration_id", F_ServiceUnavailable, 1, 0},
      {"psn_get_leaderboard_score_range", F_ServiceUnavailable, 4, 0},
      {"psn_default_user_name", F_ServiceUnavailable, 0, 0},
      {"psn_name_for_pad", F_ServiceUnavailable, 1, 0},
      {"psn_unlock_trophy", F_ServiceUnavailable, 2, 0},
      {"psn_get_trophy_unlock_state", F_ServiceUnavailable, 1, 0},
      {"psn_init_np_libs", F_ServiceUnavailable, 3, 0},
      {"psn_exit_np_libs", F_ServiceUnavailable, 0, 0},
      {"psn_get_leaderboard_score", F_ServiceUnavailable, 2, 0},
      {"psn_post_leaderboard_score", F_ServiceUnavailable, 3, 0},
      {"psn_post_leaderboard_score_comment", F_ServiceUnavailable, 4, 0},
      {"psn_check_np_availability", F_ServiceUnavailable, 2, 0},
      {"psn_tick_error_dialog", F_ServiceUnavailable, 0, 0},
      {"psn_get_friends_scores", F_ServiceUnavailable, 4, 0},
      {"psn_name_for_user", F_ServiceUnavailable, 1, 0},
      {"psn_default_user", F_ServiceUnavailable, 0, 0},
      {"psn_user_for_pad", F_ServiceUnavailable, 1, 0},
      {"matchmaking_reset_create_params", F_ServiceUnavailable, 0, 0},
      {"matchmaking_add_create_param", F_ServiceUnavailable, 2, 0},
      {"matchmaking_session_create", F_ServiceUnavailable, 2, 0},
      {"matchmaking_session_get_users", F_ServiceUnavailable, 1, 0},
      {"matchmaking_session_get_owner", F_ServiceUnavailable, 1, 0},
      {"matchmaking_session_set_closed", F_ServiceUnavailable, 1, 0},
      {"matchmaking_session_set_open", F_ServiceUnavailable, 1, 0},
      {"matchmaking_session_set_hidden", F_ServiceUnavailable, 1, 0},
      {"matchmaking_reset_find_params", F_ServiceUnavailable, 0, 0},
      {"matchmaking_add_find_param", F_ServiceUnavailable, 3, 0},
      {"matchmaking_session_find", F_ServiceUnavailable, 0, 0},
      {"matchmaking_session_join", F_ServiceUnavailable, 1, 0},
      {"matchmaking_session_leave", F_ServiceUnavailable, 1, 0},
      {"matchmaking_session_update", F_ServiceUnavailable, 1, 0},
      {"matchmaking_start", F_ServiceUnavailable, 2, 0},
      {"matchmaking_stop", F_ServiceUnavailable, 0, 0},
      {"matchmaking_session_invite_start", F_ServiceUnavailable, 1, 0},
      {"matchmaking_send_invites_no_ui", F_ServiceUnavailable, 4, 0},
      {"matchmaking_send_invites", F_ServiceUnavailable, 3, 0},
      {"matchmaking_tick_invites", F_ServiceUnavailable, 0, 0},
      {"matchmaking_join_invite", F_ServiceUnavailable, 1, 0},
      {"psn_set_content_restriction", F_ServiceUnavailable, 1, 0},
      {"psn_load_modules", F_ServiceUnavailable, 0, 0},
      {"psn_get_avatar_url", F_ServiceUnavailable, 1, 0},
      {"psn_get_tus_data", F_ServiceUnavailable, 2, 0},
      {"psn_set_tus_data", F_ServiceUnavailable, 4, 0},
      {"psn_get_tus_variable", F_ServiceUnavailable, 2, 0},
      {"psn_set_tus_variable", F_ServiceUnavailable, 3, 0},
      {"psn_delete_tus_data", F_ServiceUnavailable, 2, 0},
      {"psn_content_restriction_add", F_ServiceUnavailable, 2, 0},
      {"psn_net_check", F_ServiceUnavailable, 1, 0},
      {"psn_setup_trophies", F_ServiceUnavailable, 0, 0},
      {"psn_tick", F_ServiceUnavailable, 0, 0},
      {"psn_init_trophy", F_ServiceUnavailable, 1, 0},
      {"psn_np_status", F_ServiceUnavailable, 1, 0},
      {"psn_show_error_dialog", F_ServiceUnavailable, 1, 0},
      {"psn_check_free_space", F_ServiceUnavailable, 2, 0},
      {"video_open", F_ServiceUnavailable, 1, 0},
      {"video_close", F_ServiceUnavailable, 0, 0},
      {"video_draw", F_ServiceUnavailable, 0, 0},
      {"video_set_volume", F_ServiceUnavailable, 1, 0},
  };
  // Registered with the table alone, unlike the instance table, which also passes
  // g_GameModes.newFormat.
  Function_RegisterTable(kKiwo);
  // The script-object runtime's reserved-name built-ins end this family.
  JS_RegisterBuiltins();
}

// ---- platform constants and variables ----

namespace {

// A named real constant as Constant_AddReal takes it.
struct OSConstant {
  const char* name;
  double value;
};

// Registered as listed by Registrar_OSConstants. Several names share one value, for example
// os_win32 and os_windows both 0, and device_tablet and device_ios_ipad both 2.
const OSConstant kOSConstants[] = {
    {"os_unknown", -1}, {"os_win32", 0}, {"os_windows", 0}, {"os_macosx", 1}, {"os_ios", 3},
    {"os_android", 4}, {"os_symbian", 5}, {"os_linux", 6}, {"os_winphone", 7}, {"os_tizen", 8},
    {"os_win8native", 9}, {"os_wiiu", 10}, {"os_3ds", 11}, {"os_psvita", 12}, {"os_bb10", 13},
    {"os_ps4", 14}, {"os_xboxone", 15}, {"os_ps3", 16}, {"os_xbox360", 17}, {"os_uwp", 18},
    {"os_amazon", 19}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538},
    {"os_llvm_ios", 65539}, {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
    {"os_llvm_winphone", 65543},
    {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1},
    {"device_ios_ipad", 2}, {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4},
    {"device_emulator", 256}, {"device_tablet", 2},
    {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
    {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
    {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9},
    {"browser_ie_mobile", 10},
    {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
    {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
    {"achievement_our_info", 1002}, {"achievement_friends_info", 1003},
    {"achievement_leaderboard_info", 1004}, {"achievement_achievement_info", 1005},
    {"achievement_pic_loaded", 1006}, {"achievement_challenge_completed", 1007},
    {"achievement_challenge_completed_by_remote", 1008}, {"achievement_challenge_received", 1009},
    {"achievement_challenge_list_received", 1010}, {"achievement_challenge_launched", 1011},
    {"achievement_filter_all_players", 0}, {"achievement_filter_friends_only", 1},
    {"achievement_filter_favorites_only", 2}, {"achievement_filter_friends_alt", 3},
    {"achievement_type_achievement_challenge", 0}, {"achievement_type_achievement_score", 1},
    {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
    {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7},
    {"asset_timeline", 8},
    {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
    {"ds_type_priority", 6},
    {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
    {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
};

// A game that asks which system it is on is told the one it runs on.
constexpr double kThisOSType = os::kPlatformCode;
// os_device and os_browser answer -1, the value the table gives device_ios_unknown and
// browser_not_a_browser.
constexpr double kNoDevice = -1;
constexpr double kNotABrowser = -1;

// Each getter ignores the instance and the array index and only fills out through BV_Out.
bool GV_OSType(CInstance*, int32_t, RValue* out) { return BV_Out(out, kThisOSType); }
bool GV_OSDevice(CInstance*, int32_t, RValue* out) { return BV_Out(out, kNoDevice); }
bool GV_OSVersion(CInstance*, int32_t, RValue* out) { return BV_Out(out, os::SystemVersion()); }
bool GV_OSBrowser(CInstance*, int32_t, RValue* out) { return BV_Out(out, kNotABrowser); }
// browser_width and browser_height answer the window's current size.
bool GV_BrowserWidth(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(GR_Window_GetWidth())); }
bool GV_BrowserHeight(CInstance*, int32_t, RValue* out) { return BV_Out(out, double(GR_Window_GetHeight())); }

}  // namespace

void Registrar_OSConstants() {
  for (const OSConstant& c : kOSConstants) Constant_AddReal(c.name, c.value);
  // os_psp is added only for games not in the new format.
  if (!g_ObjectModes.newFormat) Constant_AddReal("os_psp", 2);
}

void Registrar_OSVariables() {
  // Each variable is registered with a null setter.
  BuiltinVariable_Register("os_type", GV_OSType, nullptr, 0);
  BuiltinVariable_Register("os_device", GV_OSDevice, nullptr, 0);
  BuiltinVariable_Register("os_version", GV_OSVersion, nullptr, 0);
  BuiltinVariable_Register("os_browser", GV_OSBrowser, nullptr, 0);
  BuiltinVariable_Register("browser_width", GV_BrowserWidth, nullptr, 0);
  BuiltinVariable_Register("browser_height", GV_BrowserHeight, nullptr, 0);
}

void PlatformBuiltins_Install() {
  // Fills the world's registrar slots and hooks: InitKiwoFunctions becomes the kiwo registrar, and
  // Kiwo_Tick runs as the platform update.
  g_WorldRegistrars.graphicWindow = Graphic_RegisterWindowFunctions;
  g_WorldRegistrars.graphicTiles = Graphic_RegisterTileFunctions;
  g_WorldRegistrars.miscWindow = Misc_RegisterWindowFunctions;
  g_WorldRegistrars.kiwo = InitKiwoFunctions;
  g_WorldHooks.platformUpdate = Kiwo_Tick;
  // The mouse room hooks point at the same functions that device_mouse_x and device_mouse_y call.
  g_BuiltinVariableHooks.mouseRoomX = GR_Window_DeviceMouseRoomX;
  g_BuiltinVariableHooks.mouseRoomY = GR_Window_DeviceMouseRoomY;
}
