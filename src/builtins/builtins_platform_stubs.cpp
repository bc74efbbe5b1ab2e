// Built-ins of features that other platforms have and this runner does not:
// they keep games that name them running, answer a fixed value and, for
// some, say so on the error console.
#include "builtins/builtins.h"
#include "core/console.h"
#include "core/value.h"
#include "object/function_registry.h"

namespace {

// Answers 0 and writes the same console line on every call, for every win8 name.
GG_BUILTIN(F_Win8Unsupported) {
  RValue_SetReal(result, 0);
  err_csol->Output("Windows8 functionality not supported\n");
}

// Answers 0 and writes a console line each time a local notification is requested.
GG_BUILTIN(F_PushLocalNotification) {
  RValue_SetReal(result, 0);
  err_csol->Output("Push notification functionality not supported on this platform\n");
}

// Answers -1 without any console line. The get-first, get-next and cancel built-ins share it.
GG_BUILTIN(F_PushNoNotification) { RValue_SetReal(result, -1); }

}  // namespace

// Runs from an unlabelled slot of the start-up order, so it writes its own progress label.
void InitPushFunctions() {
  // No newline, like the labels written before the other families.
  dbg_csol->Output("InitPushFunctions...");
  // push_local_notification takes 4 arguments and the other three take 1.
  static const BuiltinSpec kPush[] = {
      {"push_local_notification", F_PushLocalNotification, 4, 0},
      {"push_get_first_local_notification", F_PushNoNotification, 1, 0},
      {"push_get_next_local_notification", F_PushNoNotification, 1, 0},
      {"push_cancel_local_notification", F_PushNoNotification, 1, 0},
  };
  // The four push names go to the registry as one table.
  Function_RegisterTable(kPush);
}

// Also runs from an unlabelled slot of the start-up order, but writes no label of its own.
void InitWin8Functions() {
  // Every name maps to the same handler, so each answers 0 and logs the same line whatever its
  // argument count.
  static const BuiltinSpec kWin8[] = {
      {"win8_livetile_tile_notification", F_Win8Unsupported, 4, 0},
      {"win8_livetile_tile_clear", F_Win8Unsupported, 0, 0},
      {"win8_livetile_badge_notification", F_Win8Unsupported, 1, 0},
      {"win8_livetile_badge_clear", F_Win8Unsupported, 0, 0},
      {"win8_livetile_queue_enable", F_Win8Unsupported, 1, 0},
      {"win8_appbar_enable", F_Win8Unsupported, 1, 0},
      {"win8_appbar_add_element", F_Win8Unsupported, 6, 0},
      {"win8_appbar_remove_element", F_Win8Unsupported, 1, 0},
      {"win8_share_image", F_Win8Unsupported, 3, 0},
      {"win8_share_screenshot", F_Win8Unsupported, 2, 0},
      {"win8_share_file", F_Win8Unsupported, 3, 0},
      {"win8_share_url", F_Win8Unsupported, 3, 0},
      {"win8_share_text", F_Win8Unsupported, 3, 0},
      {"win8_settingscharm_add_entry", F_Win8Unsupported, 2, 0},
      {"win8_settingscharm_add_html_entry", F_Win8Unsupported, 3, 0},
      {"win8_settingscharm_add_xaml_entry", F_Win8Unsupported, 4, 0},
      {"win8_settingscharm_set_xaml_property", F_Win8Unsupported, 4, 0},
      {"win8_settingscharm_get_xaml_property", F_Win8Unsupported, 3, 0},
      {"win8_settingscharm_remove_entry", F_Win8Unsupported, 1, 0},
      {"win8_search_enable", F_Win8Unsupported, 1, 0},
      {"win8_search_disable", F_Win8Unsupported, 0, 0},
      {"win8_search_add_suggestions", F_Win8Unsupported, 1, 0},
      {"win8_device_touchscreen_available", F_Win8Unsupported, 0, 0},
      {"win8_secondarytile_pin", F_Win8Unsupported, 8, 0},
      {"win8_secondarytile_delete", F_Win8Unsupported, 1, 0},
      {"win8_secondarytile_badge_notification", F_Win8Unsupported, 2, 0},
      {"win8_livetile_notification_begin", F_Win8Unsupported, 1, 0},
      {"win8_livetile_notification_secondary_begin", F_Win8Unsupported, 2, 0},
      {"win8_livetile_notification_expiry", F_Win8Unsupported, 1, 0},
      {"win8_livetile_notification_tag", F_Win8Unsupported, 1, 0},
      {"win8_livetile_notification_text_add", F_Win8Unsupported, 1, 0},
      {"win8_livetile_notification_image_add", F_Win8Unsupported, 1, 0},
      {"win8_livetile_notification_end", F_Win8Unsupported, 0, 0},
  };
  // The whole win8 table goes to the registry in one call.
  Function_RegisterTable(kWin8);
}
