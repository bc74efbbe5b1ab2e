// The runner's dialog forms drawn in its window: the platform layer runs a
// form modally and hands each of its views here. The game is held while a
// form is open, so the form owns the whole window: it is cleared, the form
// drawn in window pixels with the default font, and shown at once.
#include "world/runner/dialog_forms_draw.h"

#include "gfx/batcher.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/primitives.h"
#include "gfx/text.h"
#include "gfx/viewport.h"
#include "os/dialog_forms.h"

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

void DrawForm(const os::FormView& view) {
  if (!g_pGpuDevice || g_BackBufferWidth <= 0 || g_BackBufferHeight <= 0) return;
  const int32_t font = Font_GetCurrent(), hAlign = Font_GetHAlign(), vAlign = Font_GetVAlign();
  const float alpha = GR_Draw_GetAlpha();
  GraphicsFlush();
  Start_Frame();
  GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
  SetupViewProjection(0, 0, float(g_BackBufferWidth), float(g_BackBufferHeight), 0);
  GR_Draw_Clear(0xFF000000u | ((kBackdrop & 0xFF) << 16) | (kBackdrop & 0xFF00) | (kBackdrop >> 16 & 0xFF));
  GR_Draw_SetAlpha(1.0f);
  Font_SetCurrent(-1);
  Font_SetHAlign(kAlignLeft);
  Font_SetVAlign(kAlignMiddle);
  for (const os::FormItem& item : view.items) {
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
  End_Frame(true);
  Font_SetCurrent(font);
  Font_SetHAlign(hAlign);
  Font_SetVAlign(vAlign);
  GR_Draw_SetAlpha(alpha);
}

}  // namespace

void DialogForms_Install() { os::g_DrawForm = DrawForm; }

void DialogForms_Remove() { os::g_DrawForm = nullptr; }
