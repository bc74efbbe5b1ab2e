/*
 * Turns the frame's input state into keyboard, key-press, key-release, mouse, gesture and legacy
 * joystick events, and also draws and saves the virtual buttons. Each dispatch draws a fresh value
 * from g_CreationStamp and passes it to ForEachListed or Instance_QualifiesForPhase along with the
 * event's type and subtype. HandleKeyboard, HandleMouse and HandleJoystick reach the step only
 * through the hooks that InputEvents_Install sets. The same function also wires gesture callbacks,
 * constant lookup and the save-game input part. s_mouseX/s_mouseY are set by HandleMouse before
 * any local mouse dispatch reads them through UnderMouse.
 */
#include "world/runner/input_events.h"

#include <cstring>
#include <vector>

#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/viewport.h"
#include "input/gamepad.h"
#include "input/gesture.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/constants.h"
#include "world/rooms/room_draw.h"
#include "world/runner/display_window.h"
#include "world/saves/save_records.h"
#include "world/saves/saved_game.h"
#include "object/instance.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/object_def.h"
#include "world/runner/game_modes.h"
#include "world/runner/step.h"
#include "world/world.h"

namespace {

// Per-button subtypes are found by adding b - 1 to the left-button value, with b running from 1 to
// 3: ev_left_press + 2 is 6.
enum MouseEvent : int32_t {
  ev_left_button = 0, ev_no_button = 3, ev_left_press = 4, ev_left_release = 7, ev_mouse_enter = 10,
  ev_mouse_leave = 11, ev_global_press = 12, ev_global_release = 13, ev_global_left_button = 50,
  ev_global_left_press = 53, ev_global_left_release = 56, ev_mouse_wheel_up = 60, ev_mouse_wheel_down = 61,
};

// The mouse's room position for this phase.
float s_mouseX = 0, s_mouseY = 0;

// Runs the event on every listed instance whatever its position, with the instance as both self
// and other.
void DispatchGlobal(int32_t type, int32_t subtype) {
  const uint64_t stamp = g_CreationStamp++;
  ForEachListed(type, subtype, stamp, [type, subtype](CInstance* i) { Instance_PerformEvent(i, i, type, subtype); });
}

// Whether the instance holds the mouse's room position, tested precisely.
bool UnderMouse(CInstance* i) { return i->CollisionPoint(s_mouseX, s_mouseY, true); }

}  // namespace

void DispatchKeyboardEvent(int32_t subtype) { DispatchGlobal(ev_keyboard, subtype); }
void DispatchKeyPressEvent(int32_t subtype) { DispatchGlobal(ev_keypress, subtype); }
void DispatchKeyReleaseEvent(int32_t subtype) { DispatchGlobal(ev_keyrelease, subtype); }
void DispatchMouseEventGlobal(int32_t subtype) { DispatchGlobal(ev_mouse, subtype); }

// Same as the global dispatch, but each listed instance is tested against s_mouseX/s_mouseY first.
void DispatchMouseEventLocal(int32_t subtype) {
  const uint64_t stamp = g_CreationStamp++;
  ForEachListed(ev_mouse, subtype, stamp, [subtype](CInstance* i) {
    if (UnderMouse(i)) Instance_PerformEvent(i, i, ev_mouse, subtype);
  });
}

void DispatchMouseEnterLeave() {
  // Evaluate each instance once, even when its object has both events: the
  // creation stamp marks it as seen.
  const uint64_t seen = g_CreationStamp++;
  for (int32_t subtype : {int32_t(ev_mouse_enter), int32_t(ev_mouse_leave)}) {
    ForEachListed(ev_mouse, subtype, seen, [seen](CInstance* i) {
      if (i->creationStamp >= seen) return;
      i->creationStamp = seen;
      const uint32_t h = UnderMouse(i) ? 1 : 2;
      // Bits 0–1 hold this frame's state (1 under, 2 not); bits 2–3 hold its XOR with the previous
      // state. Outside then under: h = 1, 1 ^ 2 = 3, state = 13, so (state & 5) == 5 and enter
      // fires. Under then outside: 3 << 2 | 2 = 14, so (state & 0xA) == 0xA and leave fires. An
      // unchanged state leaves bits 2–3 at zero, so neither fires.
      i->mouseOverState = ((h ^ (i->mouseOverState & 3)) << 2) | h;
    });
  }
  // The enter pass and the leave pass each draw a stamp later than seen.
  const uint64_t enter = g_CreationStamp++;
  ForEachListed(ev_mouse, ev_mouse_enter, enter, [](CInstance* i) {
    if ((i->mouseOverState & 0x5) == 0x5) Instance_PerformEvent(i, i, ev_mouse, ev_mouse_enter);
  });
  const uint64_t leave = g_CreationStamp++;
  ForEachListed(ev_mouse, ev_mouse_leave, leave, [](CInstance* i) {
    if ((i->mouseOverState & 0xA) == 0xA) Instance_PerformEvent(i, i, ev_mouse, ev_mouse_leave);
  });
}

void HandleKeyboard() {
  bool anyDown = false, anyPressed = false, anyReleased = false;
  // Subtypes 0 and 1 are kept for the summary events below. A key pressed this frame also gets the
  // held event, even when IO_KeyDown does not report it yet.
  for (int32_t k = 8; k < kKeyCodes; ++k) {
    if (IO_KeyDown(k) || IO_KeyPressed(k)) {
      anyDown = true;
      DispatchKeyboardEvent(k);
    }
    if (IO_KeyPressed(k)) {
      anyPressed = true;
      DispatchKeyPressEvent(k);
    }
    if (IO_KeyReleased(k)) {
      anyReleased = true;
      DispatchKeyReleaseEvent(k);
    }
  }
  // Subtype 1 means some key took part this frame and 0 means none. So exactly one of the two
  // fires per kind on every call.
  DispatchKeyboardEvent(anyDown ? 1 : 0);
  DispatchKeyPressEvent(anyPressed ? 1 : 0);
  DispatchKeyReleaseEvent(anyReleased ? 1 : 0);
}

// Gesture events: locally at the gesture's instances that are still live
// and older than the dispatch, then globally; the event's map is event_data
// while they run.
void DispatchGesture(int32_t kind, int32_t map, const std::vector<int32_t>& targets) {
  const int32_t subtype = Gesture_KindToSubtype(kind);
  // A negative subtype means the kind has no gesture event, so nothing runs and eventData is left
  // untouched.
  if (subtype < 0) return;
  const int32_t saved = g_RunnerVars.eventData;
  g_RunnerVars.eventData = map;
  const uint64_t stamp = g_CreationStamp++;
  for (int32_t id : targets) {
    CInstance* i = InstanceById(id);
    // Targets were collected as ids earlier, so an instance destroyed since then is missing here
    // and is skipped.
    if (!i || !Instance_QualifiesForPhase(i, stamp) || !i->object || !i->object->HasEvent(kGestureEventType, subtype))
      continue;
    Instance_PerformEvent(i, i, kGestureEventType, subtype);
  }
  // The global form of a gesture uses the local subtype plus 64.
  DispatchGlobal(kGestureEventType, subtype + 64);
  // Restoring the saved value keeps an outer event's event_data intact after the gesture events.
  g_RunnerVars.eventData = saved;
}

void CollectGestureTargets(int32_t kind, int32_t roomX, int32_t roomY, std::vector<int32_t>* ids) {
  const uint64_t stamp = g_CreationStamp++;
  // The listing is by the gesture kind, and the point test is precise collision. Only ids are
  // kept, and DispatchGesture looks them up again.
  ForEachListed(kGestureEventType, kind, stamp, [&](CInstance* i) {
    if (i->CollisionPoint(float(roomX), float(roomY), true)) ids->push_back(i->id);
  });
}

void GestureToRoom(int32_t view, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
  // A non-negative view maps through that view's port; a negative one means no view, so the plain
  // window mapping is used.
  if (view >= 0) GR_Window_ToPortRoomCoords(view, wx, wy, rx, ry);
  else GR_Window_ToRoomCoords(wx, wy, rx, ry);
}

void HandleMouse() {
  if (g_GameModes.newFormat) Gesture_Process();
  // Without views the room position is the window position.
  s_mouseX = float(IO_GetRawMouseX(0));
  s_mouseY = float(IO_GetRawMouseY(0));
  bool anyButton = false;
  // Button 1 uses the left-button subtypes and buttons 2 and 3 follow them. Only device 0 is read.
  for (int32_t b = 1; b <= 3; ++b) {
    if (IO_ButtonDown(b, 0) || IO_ButtonPressed(b, 0)) {
      anyButton = true;
      DispatchMouseEventLocal(ev_left_button + b - 1);
      DispatchMouseEventGlobal(ev_global_left_button + b - 1);
    }
  }
  if (!anyButton) DispatchMouseEventLocal(ev_no_button);
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_ButtonPressed(b, 0)) continue;
    DispatchMouseEventLocal(ev_left_press + b - 1);
    // ev_global_press fires once for each pressed button, so two buttons pressed in one frame
    // raise it twice.
    DispatchMouseEventGlobal(ev_global_press);
    DispatchMouseEventGlobal(ev_global_left_press + b - 1);
  }
  for (int32_t b = 1; b <= 3; ++b) {
    if (!IO_ButtonReleased(b, 0)) continue;
    DispatchMouseEventLocal(ev_left_release + b - 1);
    DispatchMouseEventGlobal(ev_global_release);
    DispatchMouseEventGlobal(ev_global_left_release + b - 1);
  }
  // Enter/leave runs after the button events and before the wheel events.
  DispatchMouseEnterLeave();
  if (IO_WheelUp(0)) DispatchMouseEventGlobal(ev_mouse_wheel_up);
  if (IO_WheelDown(0)) DispatchMouseEventGlobal(ev_mouse_wheel_down);
}

void IO_DrawVirtualButtons() {
  int32_t visible = 0;
  for (const VirtualButton& b : g_VirtualButtons) visible += (b.flags & kVirtualButtonVisible) != 0;
  if (visible == 0 || !g_pGpuDevice) return;
  const float ww = float(g_BackBufferWidth), wh = float(g_BackBufferHeight);
  // A negative GUI size means the GUI layer matches the back buffer.
  const float guiW = g_GUIWidth < 0 ? ww : g_GUIWidth, guiH = g_GUIHeight < 0 ? wh : g_GUIHeight;
  if (ww <= 0 || wh <= 0 || guiW <= 0 || guiH <= 0) return;
  // The window's own pixels, whatever the step's drawing left set up.
  GraphicsFlush();
  GR_SetViewport(0, 0, int32_t(ww), int32_t(wh));
  SetupViewProjection(0, 0, ww, wh, 0);
  int32_t bars[4];
  GR_Window_GetAppSurfaceRect(bars);
  // bars[0] and bars[1] are used as the app surface's x and y offset, assumed equal on both sides.
  // With guiW 100, ww 800 and bx 100, a left of 50 maps to 50/100 × 600 + 100 = 400.
  const float bx = float(bars[0]), by = float(bars[1]);
  // Six vertices per visible button, forming two triangles. If the allocation fails, nothing is
  // drawn.
  auto* v = static_cast<VertexPCT*>(Graphics_AllocVerts(kPrimTriangleList, nullptr, 24, visible * 6));
  if (!v) return;
  for (const VirtualButton& b : g_VirtualButtons) {
    if (!(b.flags & kVirtualButtonVisible)) continue;
    const float left = float(b.left) / guiW * (ww - 2 * bx) + bx, right = float(b.right) / guiW * (ww - 2 * bx) + bx;
    const float top = float(b.top) / guiH * (wh - 2 * by) + by, bottom = float(b.bottom) / guiH * (wh - 2 * by) + by;
    const float corners[6][2] = {{left, top}, {right, top}, {right, bottom}, {right, bottom}, {left, bottom}, {left, top}};
    for (const auto& c : corners) *v++ = VertexPCT{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0, 0};
  }
  // This second flush sends the buttons under the viewport set above, before later drawing changes
  // it.
  GraphicsFlush();
}

// The saved game's input part: the virtual buttons, flags and index as two
// 16-bit words, then the ten 32-bit fields of each slot.
void WriteVirtualButtons(SaveWriter* out) {
  out->S32(kSaveFormatVersion);
  out->S32(kVirtualButtonSlots);
  for (const VirtualButton& b : g_VirtualButtons) {
    // flags go in the low 16 bits and index in the high 16, so each slot is eleven 32-bit words,
    // or 44 bytes.
    out->U32(uint32_t(b.flags) | (uint32_t(b.index) << 16));
    for (int32_t v : {b.left, b.top, b.right, b.bottom, b.width, b.height, b.u, b.v}) out->S32(v);
    out->U32(b.key);
    out->U32(b.mouseButton);
  }
}

bool ReadVirtualButtons(SaveReader* in, bool apply) {
  // A different format version rejects the whole part before any slot is read.
  if (in->S32() != kSaveFormatVersion || !in->ok) return false;
  const int32_t count = in->Count(44);
  // This runner never saves more slots than its table holds.
  if (!in->ok || count > kVirtualButtonSlots) return false;
  // Slots past count stay zeroed apart from their own index. Reading into a local table leaves
  // g_VirtualButtons untouched when the read fails or when apply is false, which then only checks
  // the data.
  VirtualButton table[kVirtualButtonSlots] = {};
  for (int32_t i = 0; i < kVirtualButtonSlots; ++i) table[i].index = uint16_t(i);
  for (int32_t i = 0; i < count; ++i) {
    VirtualButton& b = table[i];
    const uint32_t word = in->U32();
    b.flags = uint16_t(word & 0xFFFF);
    b.index = uint16_t(word >> 16);
    for (int32_t* v : {&b.left, &b.top, &b.right, &b.bottom, &b.width, &b.height, &b.u, &b.v}) *v = in->S32();
    b.key = in->U32();
    b.mouseButton = in->U32();
  }
  if (!in->ok) return false;
  if (apply) std::memcpy(g_VirtualButtons, table, sizeof table);
  return true;
}

// The legacy joystick events, for games that have any of them: global
// mouse-type events of the first two connected gamepads.
bool s_joystickChecked = false, s_joystickUsed = false;

void HandleJoystick() {
  if (!s_joystickChecked) {
    s_joystickChecked = true;
    // The search checks subtypes 16 to 43 and stops at the first legacy joystick subtype that some
    // object listens to. It runs once per install.
    for (int32_t subtype = 16; subtype <= 43 && !s_joystickUsed; ++subtype)
      s_joystickUsed = Gamepad_IsLegacyJoystickEvent(subtype) && !ObjectLists_Get(ev_mouse, subtype).empty();
  }
  if (!s_joystickUsed) return;
  std::vector<int32_t> subtypes;
  for (int32_t joystick = 0; joystick < 2; ++joystick) {
    // Only joysticks 0 and 1 are read. Their events go out as global mouse events.
    Gamepad_LegacyJoystickEvents(joystick, &subtypes);
    for (int32_t subtype : subtypes) DispatchMouseEventGlobal(subtype);
  }
}

bool FindConstantValue(const char* name, double* value) {
  RValue v = RValue_Real(0);
  // When the name is not found, *value is left unchanged and v is not released.
  if (!Constant_Find(name, &v)) return false;
  *value = RValue_ToReal(&v);
  RValue_Release(&v);
  return true;
}

void InputEvents_Install() {
  g_IO_FindConstant = FindConstantValue;
  // Clearing the flags makes the next HandleJoystick search the object lists again for the newly
  // loaded game.
  s_joystickChecked = s_joystickUsed = false;
  g_WorldHooks.handleJoystick = HandleJoystick;
  // Gesture state is shut down before new callbacks replace the old ones.
  Gesture_Shutdown();
  g_GestureWorld.toRoom = GestureToRoom;
  g_GestureWorld.viewAt = GR_Window_ViewAtPoint;
  g_GestureWorld.dpiX = Display_GetDpiX;
  g_GestureWorld.dpiY = Display_GetDpiY;
  g_GestureWorld.collectTargets = CollectGestureTargets;
  g_GestureWorld.dispatch = DispatchGesture;
  g_IO_WindowToGui = g_GUIInverse;
  g_SaveGameParts.writeInput = WriteVirtualButtons;
  g_SaveGameParts.readInput = ReadVirtualButtons;
  g_WorldHooks.handleKeyboard = HandleKeyboard;
  g_WorldHooks.handleMouse = HandleMouse;
}
