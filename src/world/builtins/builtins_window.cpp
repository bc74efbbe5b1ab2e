// The display, window and screen built-ins of the graphics family, and the
// window, clipboard and process built-ins of the miscellaneous family: thin
// wrappers over the display and window cores and the stored frame options.
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/timer.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "object/function_registry.h"
#include "os/system.h"
#include "os/window.h"
#include "world/builtins/builtins_world.h"
#include "world/runner/display_window.h"
#include "world/runner/game_window.h"

namespace {

// The timing-method flag: stored for scripts, read by nothing else.
int32_t s_TimingMethod = 0;

// Releases whatever the result held before retyping it, so an earlier string or array in the slot
// is let go rather than overwritten, then stores the raw pointer with flags cleared; used only by
// the two handle built-ins below.
void SetPointer(RValue* result, void* pointer) {
  RValue_Release(result);
  result->kind = VALUE_PTR;
  result->flags = 0;
  result->ptr = pointer;
}

// ---- display ----

GG_BUILTIN(F_DisplayGetWidth) { RValue_SetReal(result, GR_Display_GetWidth()); }
GG_BUILTIN(F_DisplayGetHeight) { RValue_SetReal(result, GR_Display_GetHeight()); }
GG_BUILTIN(F_DisplayGetColordepth) { RValue_SetReal(result, GR_Display_GetColourDepth()); }
GG_BUILTIN(F_DisplayGetFrequency) { RValue_SetReal(result, GR_Display_GetFrequency()); }
// Always reports 0, whatever the display is doing.
GG_BUILTIN(F_DisplayGetOrientation) { RValue_SetReal(result, 0); }

// Like the other three setters below, it reports 1 or 0 from the display core's success flag, and
// that flag is captured before the device is restored.
GG_BUILTIN(F_DisplaySetSize) {
  const bool ok = GR_Display_SetSize(KWGetInt32(args, 0), KWGetInt32(args, 1));
  // GR_D3D_RestoreDevice runs whether the size change succeeded or failed, so a failed request
  // still goes through the device restore.
  GR_D3D_RestoreDevice();
  RValue_SetReal(result, ok ? 1 : 0);
}
GG_BUILTIN(F_DisplaySetColordepth) {
  const bool ok = GR_Display_SetColourDepth(KWGetInt32(args, 0));
  GR_D3D_RestoreDevice();
  RValue_SetReal(result, ok ? 1 : 0);
}
GG_BUILTIN(F_DisplaySetFrequency) {
  const bool ok = GR_Display_SetFrequency(KWGetInt32(args, 0));
  GR_D3D_RestoreDevice();
  RValue_SetReal(result, ok ? 1 : 0);
}
GG_BUILTIN(F_DisplaySetAll) {
  const bool ok =
      GR_Display_SetAll(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3));
  GR_D3D_RestoreDevice();
  RValue_SetReal(result, ok ? 1 : 0);
}
// Only asks whether the four values would be accepted and, unlike the setters above, never calls
// GR_D3D_RestoreDevice.
GG_BUILTIN(F_DisplayTestAll) {
  const bool ok =
      GR_Display_TestAll(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3));
  RValue_SetReal(result, ok ? 1 : 0);
}

// Applies antialias from argument 0 and vsync from argument 1 and sets no result. The restart is
// requested by setting g_DisplayChangeCountdown to 1, the same step the alternate-sync setter
// takes.
GG_BUILTIN(F_DisplayReset) {
  GR_Display_SetAntialias(KWGetInt32(args, 0));
  GR_Display_SetVSync(KWGetBool(args, 1));
  g_DisplayChangeCountdown = 1;
}

GG_BUILTIN(F_DisplayMouseGetX) { RValue_SetReal(result, GR_Display_MouseGetX()); }
GG_BUILTIN(F_DisplayMouseGetY) { RValue_SetReal(result, GR_Display_MouseGetY()); }
GG_BUILTIN(F_DisplayMouseSet) { GR_Display_MouseSet(KWGetInt32(args, 0), KWGetInt32(args, 1)); }

GG_BUILTIN(F_DisplayGetWindowsVertexBufferMethod) { RValue_SetReal(result, GR_Batch_GetMethod()); }
// Always returns 0. Pending graphics are flushed before any method change, and the flush happens
// even when the argument is rejected.
GG_BUILTIN(F_DisplaySetWindowsVertexBufferMethod) {
  RValue_SetReal(result, 0);
  const int32_t method = KWGetInt32(args, 0);
  GraphicsFlush();
  // Only methods 0 to 2 are accepted; for example 3 or -1 is ignored and the current method stays.
  if (method >= 0 && method <= 2) GR_Batch_SetMethod(method);
}

GG_BUILTIN(F_DisplayGetWindowsAlternateSync) { RValue_SetReal(result, g_AlternateSyncMethod ? 1 : 0); }
// Returns 0 and, like display_reset, sets g_DisplayChangeCountdown to 1 once the new flag is
// stored.
GG_BUILTIN(F_DisplaySetWindowsAlternateSync) {
  RValue_SetReal(result, 0);
  // The alternate method paces frames by the display's refresh on every
  // system this runner supports.
  g_AlternateSyncMethod = KWGetBool(args, 0);
  g_DisplayChangeCountdown = 1;
}

// The stored flag is the inverse of the argument: 0 stores 1 and 1 stores 0, so after
// display_set_timing_method(0) the getter returns 1. Any other argument leaves the flag unchanged.
GG_BUILTIN(F_DisplaySetTimingMethod) {
  const int32_t m = KWGetInt32(args, 0);
  if (m == 0) s_TimingMethod = 1;
  else if (m == 1) s_TimingMethod = 0;
}
GG_BUILTIN(F_DisplayGetTimingMethod) { RValue_SetReal(result, s_TimingMethod); }

// Stores the argument as given, with no range check.
GG_BUILTIN(F_DisplaySetSleepMargin) { g_SleepMargin = KWGetInt32(args, 0); }
// Reads the margin back through uint32_t, so a stored -1 is returned as 4294967295 and never as a
// negative number.
GG_BUILTIN(F_DisplayGetSleepMargin) { RValue_SetReal(result, double(uint32_t(g_SleepMargin))); }

// Shared stub for display_set_ui_visibility; it ignores its argument and returns 0.
GG_BUILTIN(F_NothingReturnsZero) { RValue_SetReal(result, 0); }
// Shared stub for every registered no-op setter; it reads no arguments and leaves the result as it
// was.
GG_BUILTIN(F_Nothing) {}

// ---- window ----

GG_BUILTIN(F_WindowSetFullscreen) { GR_Window_SetFullscreen(KWGetBool(args, 0)); }
GG_BUILTIN(F_WindowGetFullscreen) { RValue_SetReal(result, GR_Window_GetFullscreen() ? 1 : 0); }
// Always 1, which matches window_set_visible being registered to the no-op stub.
GG_BUILTIN(F_WindowGetVisible) { RValue_SetReal(result, 1); }
// Shared by the four border, icon, stay-on-top and sizeable getters, whose setters are all no-ops.
GG_BUILTIN(F_WindowGetZero) { RValue_SetReal(result, 0); }

GG_BUILTIN(F_WindowSetCaption) { Window_SetCaption(KWGetString(args, 0), false); }
GG_BUILTIN(F_WindowGetCaption) { RValue_SetString(result, Window_GetCaption().c_str()); }

GG_BUILTIN(F_WindowSetMinWidth) { GR_Window_SetMinWidth(KWGetInt32(args, 0)); }
GG_BUILTIN(F_WindowSetMaxWidth) { GR_Window_SetMaxWidth(KWGetInt32(args, 0)); }
GG_BUILTIN(F_WindowSetMinHeight) { GR_Window_SetMinHeight(KWGetInt32(args, 0)); }
GG_BUILTIN(F_WindowSetMaxHeight) { GR_Window_SetMaxHeight(KWGetInt32(args, 0)); }

GG_BUILTIN(F_WindowSetCursor) { GR_Window_SetCursor(KWGetInt32(args, 0)); }
GG_BUILTIN(F_WindowGetCursor) { RValue_SetReal(result, GR_Window_GetCursor()); }

// The int32 argument's bits are reinterpreted as unsigned before they reach the window core, and
// the getter converts the stored value straight to a real.
GG_BUILTIN(F_WindowSetColour) { Window_SetColour(uint32_t(KWGetInt32(args, 0))); }
GG_BUILTIN(F_WindowGetColour) { RValue_SetReal(result, double(Window_GetColour())); }

GG_BUILTIN(F_WindowSetPosition) { GR_Window_SetPosition(KWGetInt32(args, 0), KWGetInt32(args, 1)); }
GG_BUILTIN(F_WindowSetSize) { GR_Window_SetSize(KWGetInt32(args, 0), KWGetInt32(args, 1)); }
GG_BUILTIN(F_WindowSetRectangle) {
  GR_Window_SetRectangle(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2), KWGetInt32(args, 3));
}
GG_BUILTIN(F_WindowCenter) { GR_Window_Centre(); }
GG_BUILTIN(F_WindowGetX) { RValue_SetReal(result, GR_Window_GetX()); }
GG_BUILTIN(F_WindowGetY) { RValue_SetReal(result, GR_Window_GetY()); }
GG_BUILTIN(F_WindowGetWidth) { RValue_SetReal(result, GR_Window_GetWidth()); }
GG_BUILTIN(F_WindowGetHeight) { RValue_SetReal(result, GR_Window_GetHeight()); }

// The four real arguments go to the window core, and the vector it returns becomes a script array
// through Builtin_SetRealArray.
GG_BUILTIN(F_WindowGetVisibleRects) {
  Builtin_SetRealArray(result, GR_Window_GetVisibleRects(KWGetReal(args, 0), KWGetReal(args, 1), KWGetReal(args, 2),
                                                 KWGetReal(args, 3)));
}

GG_BUILTIN(F_WindowMouseGetX) { RValue_SetReal(result, GR_Window_MouseGetX()); }
GG_BUILTIN(F_WindowMouseGetY) { RValue_SetReal(result, GR_Window_MouseGetY()); }
GG_BUILTIN(F_WindowMouseSet) { GR_Window_MouseSet(KWGetInt32(args, 0), KWGetInt32(args, 1)); }
GG_BUILTIN(F_WindowViewMouseGetX) { RValue_SetReal(result, GR_Window_ViewMouseGetX(KWGetInt32(args, 0))); }
GG_BUILTIN(F_WindowViewMouseGetY) { RValue_SetReal(result, GR_Window_ViewMouseGetY(KWGetInt32(args, 0))); }
// Both the x and y variants always read view index 0 and take no script argument.
GG_BUILTIN(F_WindowViewsMouseGetX) { RValue_SetReal(result, GR_Window_DeviceMouseRoomX(0)); }
GG_BUILTIN(F_WindowViewsMouseGetY) { RValue_SetReal(result, GR_Window_DeviceMouseRoomY(0)); }

// ---- process, title, clipboard and handles ----

GG_BUILTIN(F_SetProgramPriority) { os::SetProcessPriority(KWGetInt32(args, 0)); }

// Does nothing while there is no window handle. A null string is passed as an empty title.
GG_BUILTIN(F_SetApplicationTitle) {
  const char* text = KWGetString(args, 0);
  if (g_Window.handle) os::Windows().SetTitle(g_Window.handle, text ? text : "");
}

GG_BUILTIN(F_ClipboardHasText) { RValue_SetReal(result, os::Windows().HasClipboardText() ? 1 : 0); }
GG_BUILTIN(F_ClipboardGetText) { RValue_SetString(result, os::Windows().GetClipboardText().c_str()); }

// A null string makes the result 0. When text is set, the result is not written by this function.
GG_BUILTIN(F_ClipboardSetText) {
  const char* text = KWGetString(args, 0);
  if (!text) {
    RValue_SetReal(result, 0);
    return;
  }
  // An empty text leaves the clipboard empty.
  os::Windows().SetClipboardText(text);
}

// Hands scripts the platform's native window pointer as a VALUE_PTR. Scripts receive only the
// pointer value, with no reference counting.
GG_BUILTIN(F_WindowHandle) { SetPointer(result, os::Windows().NativeWindow(g_Window.handle)); }
// Exposes the global GPU device pointer in the same way, with no check for null.
GG_BUILTIN(F_WindowDevice) { SetPointer(result, g_pGpuDevice); }

}  // namespace

// Replaces the result with a new array of reals, releasing its previous contents first. An empty
// vector leaves an empty array.
void Builtin_SetRealArray(RValue* result, const std::vector<double>& values) {
  RValue_Release(result);
  result->kind = VALUE_ARRAY;
  result->flags = 0;
  result->pRefArray = NewRefArray(result);
  // Indices are written from last to first: for {10, 20, 30} the loop stores index 2, then 1, then
  // 0, so the highest index is set on the first call.
  for (int32_t i = int32_t(values.size()) - 1; i >= 0; --i) {
    // A temporary real value is built for each element, and its address is passed to
    // Array_SetValue.
    const RValue v = RValue_Real(values[size_t(i)]);
    Array_SetValue(result, &v, i);
  }
}

// Each row holds the script name, the wrapper and the number of arguments. That count matches what
// the wrapper reads, for example 4 for display_set_all, except for stubs that read nothing.
// Several names share one wrapper: both colour spellings, and the no-op and zero stubs.
void Graphic_RegisterWindowFunctions() {
  static const BuiltinSpec kWindow[] = {
      {"display_get_width", F_DisplayGetWidth, 0, 0},
      {"display_get_height", F_DisplayGetHeight, 0, 0},
      {"display_get_colordepth", F_DisplayGetColordepth, 0, 0},
      {"display_get_frequency", F_DisplayGetFrequency, 0, 0},
      {"display_get_orientation", F_DisplayGetOrientation, 0, 0},
      {"display_set_size", F_DisplaySetSize, 2, 0},
      {"display_set_colordepth", F_DisplaySetColordepth, 1, 0},
      {"display_set_frequency", F_DisplaySetFrequency, 1, 0},
      {"display_set_all", F_DisplaySetAll, 4, 0},
      {"display_test_all", F_DisplayTestAll, 4, 0},
      {"display_reset", F_DisplayReset, 2, 0},
      {"display_mouse_get_x", F_DisplayMouseGetX, 0, 0},
      {"display_mouse_get_y", F_DisplayMouseGetY, 0, 0},
      {"display_mouse_set", F_DisplayMouseSet, 2, 0},
      {"display_get_windows_vertex_buffer_method", F_DisplayGetWindowsVertexBufferMethod, 0, 0},
      {"display_set_windows_vertex_buffer_method", F_DisplaySetWindowsVertexBufferMethod, 1, 0},
      {"display_get_windows_alternate_sync", F_DisplayGetWindowsAlternateSync, 0, 0},
      {"display_set_windows_alternate_sync", F_DisplaySetWindowsAlternateSync, 1, 0},
      {"display_set_timing_method", F_DisplaySetTimingMethod, 1, 0},
      {"display_get_timing_method", F_DisplayGetTimingMethod, 0, 0},
      {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1, 0},
      {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0, 0},
      {"display_set_ui_visibility", F_NothingReturnsZero, 1, 0},
      {"window_set_fullscreen", F_WindowSetFullscreen, 1, 0},
      {"window_get_fullscreen", F_WindowGetFullscreen, 0, 0},
      {"window_get_visible", F_WindowGetVisible, 0, 0},
      {"window_set_visible", F_Nothing, 1, 0},
      {"window_set_showborder", F_Nothing, 1, 0},
      {"window_set_showicons", F_Nothing, 1, 0},
      {"window_set_stayontop", F_Nothing, 1, 0},
      {"window_set_sizeable", F_Nothing, 1, 0},
      {"window_get_showborder", F_WindowGetZero, 0, 0},
      {"window_get_showicons", F_WindowGetZero, 0, 0},
      {"window_get_stayontop", F_WindowGetZero, 0, 0},
      {"window_get_sizeable", F_WindowGetZero, 0, 0},
      {"window_default", F_Nothing, 0, 0},
      {"window_set_caption", F_WindowSetCaption, 1, 0},
      {"window_get_caption", F_WindowGetCaption, 0, 0},
      {"window_set_min_width", F_WindowSetMinWidth, 1, 0},
      {"window_set_max_width", F_WindowSetMaxWidth, 1, 0},
      {"window_set_min_height", F_WindowSetMinHeight, 1, 0},
      {"window_set_max_height", F_WindowSetMaxHeight, 1, 0},
      {"window_set_cursor", F_WindowSetCursor, 1, 0},
      {"window_get_cursor", F_WindowGetCursor, 0, 0},
      {"window_set_colour", F_WindowSetColour, 1, 0},
      {"window_set_color", F_WindowSetColour, 1, 0},
      {"window_get_colour", F_WindowGetColour, 0, 0},
      {"window_get_color", F_WindowGetColour, 0, 0},
      {"window_set_position", F_WindowSetPosition, 2, 0},
      {"window_set_size", F_WindowSetSize, 2, 0},
      {"window_set_rectangle", F_WindowSetRectangle, 4, 0},
      {"window_center", F_WindowCenter, 0, 0},
      {"window_get_x", F_WindowGetX, 0, 0},
      {"window_get_y", F_WindowGetY, 0, 0},
      {"window_get_width", F_WindowGetWidth, 0, 0},
      {"window_get_height", F_WindowGetHeight, 0, 0},
      {"window_get_visible_rects", F_WindowGetVisibleRects, 4, 0},
      {"window_mouse_get_x", F_WindowMouseGetX, 0, 0},
      {"window_mouse_get_y", F_WindowMouseGetY, 0, 0},
      {"window_mouse_set", F_WindowMouseSet, 2, 0},
      {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1, 0},
      {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1, 0},
      {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0, 0},
      {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0, 0},
      {"window_view_mouse_set", F_Nothing, 3, 0},
      {"window_views_mouse_set", F_Nothing, 2, 0},
  };
  // The table is static, so it stays alive for the whole program after it is handed to the
  // registry in the order listed.
  Function_RegisterTable(kWindow);
}

// Registers the process, title, clipboard and handle built-ins of the miscellaneous family in the
// same format as the graphics table.
void Misc_RegisterWindowFunctions() {
  static const BuiltinSpec kWindowMisc[] = {
      {"set_program_priority", F_SetProgramPriority, 1, 0},
      {"set_application_title", F_SetApplicationTitle, 1, 0},
      {"clipboard_has_text", F_ClipboardHasText, 0, 0},
      {"clipboard_get_text", F_ClipboardGetText, 0, 0},
      {"clipboard_set_text", F_ClipboardSetText, 1, 0},
      {"window_handle", F_WindowHandle, 0, 0},
      {"window_device", F_WindowDevice, 0, 0},
  };
  // Like the graphics table, this static array outlives the call and is registered in the order
  // listed.
  Function_RegisterTable(kWindowMisc);
}
