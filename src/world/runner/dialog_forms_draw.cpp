// The runner's dialog forms drawn in its window, in window pixels with the
// default font. A modal form owns the whole window while it holds the game:
// the window is cleared, the form drawn and shown at once. The asynchronous
// dialog's form is drawn over each frame the game draws, and takes its input
// from the window's messages before the game sees them; while the game's
// draw events are off, the frames are shown for the form alone.
#include "world/runner/dialog_forms_draw.h"

#include <bitset>

#include "builtins/input_query.h"
#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/text.h"
#include "gfx/viewport.h"
#include "os/dialog_forms.h"
#include "os/keys.h"

namespace {

// Script colours (0xBBGGRR) of the form's parts.
constexpr uint32_t kBackdrop = 0x404040;
constexpr uint32_t kPanel = 0xE0E0E0;
constexpr uint32_t kField = 0xFFFFFF;
constexpr uint32_t kFocus = 0xC07020;
constexpr uint32_t kButton = 0xC8C8C8;
constexpr uint32_t kSelected = 0xF0C890;
constexpr uint32_t kEdge = 0x606060;
constexpr uint32_t kText = 0x000000;

void Box(const os::FormItem& item, uint32_t fill, uint32_t edge) {
  const float x1 = float(item.x), y1 = float(item.y), x2 = float(item.x + item.w - 1), y2 = float(item.y + item.h - 1);
  GR_Draw_RectangleColour(x1, y1, x2, y2, fill, fill, fill, fill, 0);
  GR_Draw_RectangleColour(x1, y1, x2, y2, edge, edge, edge, edge, 1);
}

// The window's size in the pixels the forms are laid out in.
void WindowSize(int* w, int* h) {
  *w = g_ClientWidth > 0 ? g_ClientWidth : g_BackBufferWidth;
  *h = g_ClientHeight > 0 ? g_ClientHeight : g_BackBufferHeight;
}

// The view's boxes and texts over whatever the back buffer holds; the
// drawing state game code can read is put back.
void DrawItems(const os::FormView& view, int width, int height, bool clear) {
  const int32_t font = Font_GetCurrent(), hAlign = Font_GetHAlign(), vAlign = Font_GetVAlign();
  const float alpha = GR_Draw_GetAlpha();
  GraphicsFlush();
  GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  SetupViewProjection(0, 0, float(width), float(height), 0);
  if (clear) GR_Draw_Clear(0xFF000000u | ((kBackdrop & 0xFF) << 16) | (kBackdrop & 0xFF00) | (kBackdrop >> 16 & 0xFF));
  GR_Draw_SetAlpha(1.0f);
  Font_SetCurrent(-1);
  Font_SetHAlign(kAlignLeft);
  Font_SetVAlign(kAlignMiddle);
  for (const os::FormItem& item : view.items) {
    if (item.y >= height || item.y + item.h <= 0) continue;  // a long prompt runs out of the window
    switch (item.kind) {
      case os::FormItem::kPanel: Box(item, kPanel, kEdge); break;
      case os::FormItem::kField: Box(item, kField, kEdge); break;
      case os::FormItem::kFocusedField: Box(item, kField, kFocus); break;
      case os::FormItem::kButton: Box(item, kButton, kEdge); break;
      case os::FormItem::kSelectedRow: Box(item, kSelected, kSelected); break;
      case os::FormItem::kLabel:
      case os::FormItem::kRow: break;
    }
    if (item.text.empty()) continue;
    const float x = item.kind == os::FormItem::kButton ? float(item.x + (item.w - Text_Width(item.text.c_str(), -1, -1)) / 2)
                                                       : float(item.x + 4);
    Text_DrawColour(x, float(item.y) + float(item.h) / 2, item.text.c_str(), -1, item.w - 8, kText, kText, kText,
                    kText, 1.0f);
  }
  GraphicsFlush();
  Font_SetCurrent(font);
  Font_SetHAlign(hAlign);
  Font_SetVAlign(vAlign);
  GR_Draw_SetAlpha(alpha);
}

// A modal form: the platform layer hands over each view it lays out for the
// window's size.
void DrawForm(const os::FormView& view) {
  if (!g_pGpuDevice || g_BackBufferWidth <= 0 || g_BackBufferHeight <= 0) return;
  Start_Frame();
  int w = 0, h = 0;
  WindowSize(&w, &h);
  DrawItems(view, w, h, true);
  End_Frame(true);
}

// ---- the asynchronous dialog's input ----

// Keys whose press the form took: their releases are the form's too, and
// so is the character message a control key makes right after its press.
std::bitset<256> s_keysTaken;
uint64_t s_controlChar = 0;
bool s_buttonTaken = false;
// The first half of a character past U+FFFF, from the message before.
uint16_t s_highSurrogate = 0;

void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += char(c);
  } else if (c < 0x800) {
    *out += char(0xC0 | c >> 6);
    *out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += char(0xE0 | c >> 12);
    *out += char(0x80 | (c >> 6 & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  } else {
    *out += char(0xF0 | c >> 18);
    *out += char(0x80 | (c >> 12 & 0x3F));
    *out += char(0x80 | (c >> 6 & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  }
}

// A character message as typed text: false for control characters (the
// keys that make them reach the form as key presses) and half characters.
bool TypedText(uint32_t unit, std::string* text) {
  if (unit >= 0xD800 && unit < 0xDC00) {
    s_highSurrogate = uint16_t(unit);
    return false;
  }
  uint32_t c = unit;
  if (unit >= 0xDC00 && unit < 0xE000) {
    if (!s_highSurrogate) return false;
    c = 0x10000 + ((uint32_t(s_highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
  }
  s_highSurrogate = 0;
  if (c < 0x20 || c == 0x7F) return false;
  AppendUtf8(text, c);
  return true;
}

bool KeyInput(uint64_t key, os::FormInput* in) {
  switch (key) {
    case os::VK_BACK: in->kind = os::FormInput::kBackspace; return true;
    case os::VK_RETURN: in->kind = os::FormInput::kEnter; return true;
    case os::VK_ESCAPE: in->kind = os::FormInput::kEscape; return true;
    case os::VK_TAB: in->kind = os::FormInput::kTab; return true;
    case os::VK_UP: in->kind = os::FormInput::kUp; return true;
    case os::VK_DOWN: in->kind = os::FormInput::kDown; return true;
    default: return false;
  }
}

// Whether the point lies on the form's panel.
bool OnPanel(const os::FormView& view, int x, int y) {
  for (const os::FormItem& item : view.items) {
    if (item.kind != os::FormItem::kPanel) continue;
    return x >= item.x && x < item.x + item.w && y >= item.y && y < item.y + item.h;
  }
  return false;
}

}  // namespace

void DialogForms_Install() {
  os::g_DrawForm = DrawForm;
  InputQuery_SetFormHost(true);
}

void DialogForms_Remove() {
  os::g_DrawForm = nullptr;
  InputQuery_SetFormHost(false);
  s_keysTaken.reset();
  s_buttonTaken = false;
  s_controlChar = 0;
  s_highSurrogate = 0;
}

bool DialogForms_DrawOver(bool gameDrewFrame) {
  if (!g_pGpuDevice || g_BackBufferWidth <= 0 || g_BackBufferHeight <= 0) return false;
  int w = 0, h = 0;
  WindowSize(&w, &h);
  os::FormView view;
  if (!InputQuery_FormView(w, h, &view)) return false;
  DrawItems(view, w, h, !gameDrewFrame);
  return true;
}

bool DialogForms_TakeMessage(const os::Message& m) {
  // Releases of what the form took go with it, even once it is gone.
  if (m.message == os::WM_KEYUP && m.wParam < s_keysTaken.size() && s_keysTaken[m.wParam]) {
    s_keysTaken[m.wParam] = false;
    return true;
  }
  if (m.message == os::WM_CHAR && s_controlChar != 0 && m.wParam == s_controlChar) {
    s_controlChar = 0;
    return true;
  }
  s_controlChar = 0;
  if (m.message == os::WM_LBUTTONUP && s_buttonTaken) {
    s_buttonTaken = false;
    return true;
  }
  int w = 0, h = 0;
  WindowSize(&w, &h);
  os::FormView view;
  if (!InputQuery_FormView(w, h, &view)) return false;
  os::FormInput in;
  switch (m.message) {
    case os::WM_KEYDOWN:
      if (m.wParam < s_keysTaken.size()) s_keysTaken[m.wParam] = true;
      if (m.wParam == os::VK_BACK || m.wParam == os::VK_TAB || m.wParam == os::VK_RETURN || m.wParam == os::VK_ESCAPE)
        s_controlChar = m.wParam;
      if (KeyInput(m.wParam, &in)) InputQuery_FormTake(in);
      return true;
    case os::WM_CHAR:
      in.kind = os::FormInput::kText;
      if (TypedText(uint32_t(m.wParam), &in.text)) InputQuery_FormTake(in);
      return true;
    case os::WM_LBUTTONDOWN:
      in.x = os::LParamLowSigned(m.lParam);
      in.y = os::LParamHighSigned(m.lParam);
      if (!OnPanel(view, in.x, in.y)) return false;
      in.kind = os::FormInput::kClick;
      s_buttonTaken = true;
      InputQuery_FormTake(in);
      return true;
    default: return false;
  }
}
