/*
 * Keeps one growable table of named constants and answers name lookups and asset-name lookups
 * against it. Constants_Init empties the table, registers each built-in entry whose mode fits
 * g_ObjectModes.newFormat, then calls g_Registrar_OSConstants when it is set, while
 * Constant_Define adds script-declared names later. Entries are only appended, never replaced, so
 * lookups scan from the end and the latest registration of a name wins. Asset_GetIndex asks each
 * asset finder in a fixed order and falls back to an exact-case constant lookup.
 */
#include "object/constants.h"

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/value.h"
#include "object/object_modes.h"
#include "object/object_support.h"
#include "object/scripts.h"

// Called at the end of Constants_Init when set. Anything registered from it lands after the
// built-ins, so it wins lookups of a name they share.
void (*g_Registrar_OSConstants)() = nullptr;
// Name-to-index functions, one per asset kind, used by Asset_GetIndex. A null member is skipped,
// so a kind with no finder never matches.
AssetFinders g_AssetFinders;

namespace {

// Decides whether Constants_Init registers a built-in entry. CONST_ALWAYS entries are always kept.
// CONST_NEW_FORMAT entries are kept only when g_ObjectModes.newFormat is set. CONST_LEGACY entries
// are kept only when it is clear.
enum ConstantMode : uint8_t { CONST_ALWAYS, CONST_NEW_FORMAT, CONST_LEGACY };

// One row of the built-in list. Constants_Init turns each kept row into a real-valued table entry.
struct BuiltinConstant {
  const char* name;
  // Every value, including negative targets and bit flags, is stored as a real RValue.
  double value;
  ConstantMode mode;
};

// Registration order is significant: lookups take the last of a name.
const BuiltinConstant kBuiltinConstants[] = {
    // targets, truth values and pi (the single-precision value)
    {"self", -1, CONST_ALWAYS},
    {"other", -2, CONST_ALWAYS},
    {"all", -3, CONST_ALWAYS},
    {"noone", -4, CONST_ALWAYS},
    {"global", -5, CONST_ALWAYS},
    {"local", -7, CONST_ALWAYS},
    {"true", 1, CONST_ALWAYS},
    {"false", 0, CONST_ALWAYS},
    {"pi", 3.1415927410125732, CONST_ALWAYS},
    // primitive kinds
    {"pr_pointlist", 1, CONST_ALWAYS},
    {"pr_linelist", 2, CONST_ALWAYS},
    {"pr_linestrip", 3, CONST_ALWAYS},
    {"pr_trianglelist", 4, CONST_ALWAYS},
    {"pr_trianglestrip", 5, CONST_ALWAYS},
    {"pr_trianglefan", 6, CONST_ALWAYS},
    // colours (0xBBGGRR)
    {"c_aqua", 16776960, CONST_ALWAYS},
    {"c_black", 0, CONST_ALWAYS},
    {"c_blue", 16711680, CONST_ALWAYS},
    {"c_dkgray", 4210752, CONST_ALWAYS},
    {"c_fuchsia", 16711935, CONST_ALWAYS},
    {"c_gray", 8421504, CONST_ALWAYS},
    {"c_green", 32768, CONST_ALWAYS},
    {"c_lime", 65280, CONST_ALWAYS},
    {"c_ltgray", 12632256, CONST_ALWAYS},
    {"c_maroon", 128, CONST_ALWAYS},
    {"c_navy", 8388608, CONST_ALWAYS},
    {"c_olive", 32896, CONST_ALWAYS},
    {"c_purple", 8388736, CONST_ALWAYS},
    {"c_red", 255, CONST_ALWAYS},
    {"c_silver", 12632256, CONST_ALWAYS},
    {"c_teal", 8421376, CONST_ALWAYS},
    {"c_white", 16777215, CONST_ALWAYS},
    {"c_yellow", 65535, CONST_ALWAYS},
    {"c_orange", 4235519, CONST_ALWAYS},
    // blend modes and factors
    {"bm_normal", 0, CONST_ALWAYS},
    {"bm_add", 1, CONST_ALWAYS},
    {"bm_max", 2, CONST_ALWAYS},
    {"bm_subtract", 3, CONST_ALWAYS},
    {"bm_zero", 1, CONST_ALWAYS},
    {"bm_one", 2, CONST_ALWAYS},
    {"bm_src_color", 3, CONST_ALWAYS},
    {"bm_src_colour", 3, CONST_ALWAYS},
    {"bm_inv_src_color", 4, CONST_ALWAYS},
    {"bm_inv_src_colour", 4, CONST_ALWAYS},
    {"bm_src_alpha", 5, CONST_ALWAYS},
    {"bm_inv_src_alpha", 6, CONST_ALWAYS},
    {"bm_dest_alpha", 7, CONST_ALWAYS},
    {"bm_inv_dest_alpha", 8, CONST_ALWAYS},
    {"bm_dest_color", 9, CONST_ALWAYS},
    {"bm_dest_colour", 9, CONST_ALWAYS},
    {"bm_inv_dest_colour", 10, CONST_ALWAYS},
    {"bm_src_alpha_sat", 11, CONST_ALWAYS},
    // texture filters
    {"tf_point", 0, CONST_NEW_FORMAT},
    {"tf_linear", 1, CONST_NEW_FORMAT},
    {"tf_anisotropic", 2, CONST_NEW_FORMAT},
    // mipmapping
    {"mip_off", 0, CONST_NEW_FORMAT},
    {"mip_on", 1, CONST_NEW_FORMAT},
    {"mip_markedonly", 2, CONST_NEW_FORMAT},
    // audio fall-off models, systems and channels
    {"audio_falloff_none", 0, CONST_ALWAYS},
    {"audio_falloff_inverse_distance", 1, CONST_ALWAYS},
    {"audio_falloff_inverse_distance_clamped", 2, CONST_ALWAYS},
    {"audio_falloff_linear_distance", 3, CONST_ALWAYS},
    {"audio_falloff_linear_distance_clamped", 4, CONST_ALWAYS},
    {"audio_falloff_exponent_distance", 5, CONST_ALWAYS},
    {"audio_falloff_exponent_distance_clamped", 6, CONST_ALWAYS},
    {"audio_old_system", 0, CONST_ALWAYS},
    {"audio_new_system", 1, CONST_ALWAYS},
    {"audio_mono", 0, CONST_ALWAYS},
    {"audio_stereo", 1, CONST_ALWAYS},
    {"audio_3d", 2, CONST_ALWAYS},
    // text alignment
    {"fa_left", 0, CONST_ALWAYS},
    {"fa_center", 1, CONST_ALWAYS},
    {"fa_right", 2, CONST_ALWAYS},
    {"fa_top", 0, CONST_ALWAYS},
    {"fa_middle", 1, CONST_ALWAYS},
    {"fa_bottom", 2, CONST_ALWAYS},
    // mouse buttons
    {"mb_any", -1, CONST_ALWAYS},
    {"mb_none", 0, CONST_ALWAYS},
    {"mb_left", 1, CONST_ALWAYS},
    {"mb_right", 2, CONST_ALWAYS},
    {"mb_middle", 3, CONST_ALWAYS},
    // virtual keys (Windows virtual-key codes)
    {"vk_nokey", 0, CONST_ALWAYS},
    {"vk_anykey", 1, CONST_ALWAYS},
    {"vk_enter", 13, CONST_ALWAYS},
    {"vk_return", 13, CONST_ALWAYS},
    {"vk_shift", 16, CONST_ALWAYS},
    {"vk_control", 17, CONST_ALWAYS},
    {"vk_alt", 18, CONST_ALWAYS},
    {"vk_escape", 27, CONST_ALWAYS},
    {"vk_space", 32, CONST_ALWAYS},
    {"vk_backspace", 8, CONST_ALWAYS},
    {"vk_tab", 9, CONST_ALWAYS},
    {"vk_pause", 19, CONST_ALWAYS},
    {"vk_printscreen", 44, CONST_ALWAYS},
    {"vk_left", 37, CONST_ALWAYS},
    {"vk_right", 39, CONST_ALWAYS},
    {"vk_up", 38, CONST_ALWAYS},
    {"vk_down", 40, CONST_ALWAYS},
    {"vk_home", 36, CONST_ALWAYS},
    {"vk_end", 35, CONST_ALWAYS},
    {"vk_delete", 46, CONST_ALWAYS},
    {"vk_insert", 45, CONST_ALWAYS},
    {"vk_pageup", 33, CONST_ALWAYS},
    {"vk_pagedown", 34, CONST_ALWAYS},
    {"vk_f1", 112, CONST_ALWAYS},
    {"vk_f2", 113, CONST_ALWAYS},
    {"vk_f3", 114, CONST_ALWAYS},
    {"vk_f4", 115, CONST_ALWAYS},
    {"vk_f5", 116, CONST_ALWAYS},
    {"vk_f6", 117, CONST_ALWAYS},
    {"vk_f7", 118, CONST_ALWAYS},
    {"vk_f8", 119, CONST_ALWAYS},
    {"vk_f9", 120, CONST_ALWAYS},
    {"vk_f10", 121, CONST_ALWAYS},
    {"vk_f11", 122, CONST_ALWAYS},
    {"vk_f12", 123, CONST_ALWAYS},
    {"vk_numpad0", 96, CONST_ALWAYS},
    {"vk_numpad1", 97, CONST_ALWAYS},
    {"vk_numpad2", 98, CONST_ALWAYS},
    {"vk_numpad3", 99, CONST_ALWAYS},
    {"vk_numpad4", 100, CONST_ALWAYS},
    {"vk_numpad5", 101, CONST_ALWAYS},
    {"vk_numpad6", 102, CONST_ALWAYS},
    {"vk_numpad7", 103, CONST_ALWAYS},
    {"vk_numpad8", 104, CONST_ALWAYS},
    {"vk_numpad9", 105, CONST_ALWAYS},
    {"vk_divide", 111, CONST_ALWAYS},
    {"vk_multiply", 106, CONST_ALWAYS},
    {"vk_subtract", 109, CONST_ALWAYS},
    {"vk_add", 107, CONST_ALWAYS},
    {"vk_decimal", 110, CONST_ALWAYS},
    {"vk_lshift", 160, CONST_ALWAYS},
    {"vk_lcontrol", 162, CONST_ALWAYS},
    {"vk_lalt", 164, CONST_ALWAYS},
    {"vk_rshift", 161, CONST_ALWAYS},
    {"vk_rcontrol", 163, CONST_ALWAYS},
    {"vk_ralt", 165, CONST_ALWAYS},
    // gamepad buttons and axes
    {"gp_face1", 32769, CONST_ALWAYS},
    {"gp_face2", 32770, CONST_ALWAYS},
    {"gp_face3", 32771, CONST_ALWAYS},
    {"gp_face4", 32772, CONST_ALWAYS},
    {"gp_shoulderl", 32773, CONST_ALWAYS},
    {"gp_shoulderr", 32774, CONST_ALWAYS},
    {"gp_shoulderlb", 32775, CONST_ALWAYS},
    {"gp_shoulderrb", 32776, CONST_ALWAYS},
    {"gp_select", 32777, CONST_ALWAYS},
    {"gp_start", 32778, CONST_ALWAYS},
    {"gp_stickl", 32779, CONST_ALWAYS},
    {"gp_stickr", 32780, CONST_ALWAYS},
    {"gp_padu", 32781, CONST_ALWAYS},
    {"gp_padd", 32782, CONST_ALWAYS},
    {"gp_padl", 32783, CONST_ALWAYS},
    {"gp_padr", 32784, CONST_ALWAYS},
    {"gp_axislh", 32785, CONST_ALWAYS},
    {"gp_axislv", 32786, CONST_ALWAYS},
    {"gp_axisrh", 32787, CONST_ALWAYS},
    {"gp_axisrv", 32788, CONST_ALWAYS},
    // event types and subtypes
    {"ev_create", 0, CONST_ALWAYS},
    {"ev_destroy", 1, CONST_ALWAYS},
    {"ev_clean_up", 12, CONST_ALWAYS},
    {"ev_step", 3, CONST_ALWAYS},
    {"ev_alarm", 2, CONST_ALWAYS},
    {"ev_keyboard", 5, CONST_ALWAYS},
    {"ev_mouse", 6, CONST_ALWAYS},
    {"ev_collision", 4, CONST_ALWAYS},
    {"ev_other", 7, CONST_ALWAYS},
    {"ev_draw", 8, CONST_ALWAYS},
    {"ev_keypress", 9, CONST_ALWAYS},
    {"ev_keyrelease", 10, CONST_ALWAYS},
    {"ev_trigger", 11, CONST_ALWAYS},
    // event types and subtypes
    {"ev_cleanup", 12, CONST_NEW_FORMAT},
    {"ev_gesture", 13, CONST_NEW_FORMAT},
    {"ev_pre_create", 14, CONST_NEW_FORMAT},
    // event types and subtypes
    {"ev_left_button", 0, CONST_ALWAYS},
    {"ev_right_button", 1, CONST_ALWAYS},
    {"ev_middle_button", 2, CONST_ALWAYS},
    {"ev_no_button", 3, CONST_ALWAYS},
    {"ev_left_press", 4, CONST_ALWAYS},
    {"ev_right_press", 5, CONST_ALWAYS},
    {"ev_middle_press", 6, CONST_ALWAYS},
    {"ev_left_release", 7, CONST_ALWAYS},
    {"ev_right_release", 8, CONST_ALWAYS},
    {"ev_middle_release", 9, CONST_ALWAYS},
    {"ev_mouse_enter", 10, CONST_ALWAYS},
    {"ev_mouse_leave", 11, CONST_ALWAYS},
    {"ev_global_press", 12, CONST_ALWAYS},
    {"ev_global_release", 13, CONST_ALWAYS},
    {"ev_joystick1_left", 16, CONST_ALWAYS},
    {"ev_joystick1_right", 17, CONST_ALWAYS},
    {"ev_joystick1_up", 18, CONST_ALWAYS},
    {"ev_joystick1_down", 19, CONST_ALWAYS},
    {"ev_joystick1_button1", 21, CONST_ALWAYS},
    {"ev_joystick1_button2", 22, CONST_ALWAYS},
    {"ev_joystick1_button3", 23, CONST_ALWAYS},
    {"ev_joystick1_button4", 24, CONST_ALWAYS},
    {"ev_joystick1_button5", 25, CONST_ALWAYS},
    {"ev_joystick1_button6", 26, CONST_ALWAYS},
    {"ev_joystick1_button7", 27, CONST_ALWAYS},
    {"ev_joystick1_button8", 28, CONST_ALWAYS},
    {"ev_joystick2_left", 31, CONST_ALWAYS},
    {"ev_joystick2_right", 32, CONST_ALWAYS},
    {"ev_joystick2_up", 33, CONST_ALWAYS},
    {"ev_joystick2_down", 34, CONST_ALWAYS},
    {"ev_joystick2_button1", 36, CONST_ALWAYS},
    {"ev_joystick2_button2", 37, CONST_ALWAYS},
    {"ev_joystick2_button3", 38, CONST_ALWAYS},
    {"ev_joystick2_button4", 39, CONST_ALWAYS},
    {"ev_joystick2_button5", 40, CONST_ALWAYS},
    {"ev_joystick2_button6", 41, CONST_ALWAYS},
    {"ev_joystick2_button7", 42, CONST_ALWAYS},
    {"ev_joystick2_button8", 43, CONST_ALWAYS},
    {"ev_global_left_button", 50, CONST_ALWAYS},
    {"ev_global_right_button", 51, CONST_ALWAYS},
    {"ev_global_middle_button", 52, CONST_ALWAYS},
    {"ev_global_left_press", 53, CONST_ALWAYS},
    {"ev_global_right_press", 54, CONST_ALWAYS},
    {"ev_global_middle_press", 55, CONST_ALWAYS},
    {"ev_global_left_release", 56, CONST_ALWAYS},
    {"ev_global_right_release", 57, CONST_ALWAYS},
    {"ev_global_middle_release", 58, CONST_ALWAYS},
    {"ev_mouse_wheel_up", 60, CONST_ALWAYS},
    {"ev_mouse_wheel_down", 61, CONST_ALWAYS},
    {"ev_outside", 0, CONST_ALWAYS},
    {"ev_boundary", 1, CONST_ALWAYS},
    {"ev_game_start", 2, CONST_ALWAYS},
    {"ev_game_end", 3, CONST_ALWAYS},
    {"ev_room_start", 4, CONST_ALWAYS},
    {"ev_room_end", 5, CONST_ALWAYS},
    {"ev_no_more_lives", 6, CONST_ALWAYS},
    {"ev_animation_end", 7, CONST_ALWAYS},
    {"ev_end_of_path", 8, CONST_ALWAYS},
    {"ev_no_more_health", 9, CONST_ALWAYS},
    {"ev_user0", 10, CONST_ALWAYS},
    {"ev_user1", 11, CONST_ALWAYS},
    {"ev_user2", 12, CONST_ALWAYS},
    {"ev_user3", 13, CONST_ALWAYS},
    {"ev_user4", 14, CONST_ALWAYS},
    {"ev_user5", 15, CONST_ALWAYS},
    {"ev_user6", 16, CONST_ALWAYS},
    {"ev_user7", 17, CONST_ALWAYS},
    {"ev_user8", 18, CONST_ALWAYS},
    {"ev_user9", 19, CONST_ALWAYS},
    {"ev_user10", 20, CONST_ALWAYS},
    {"ev_user11", 21, CONST_ALWAYS},
    {"ev_user12", 22, CONST_ALWAYS},
    {"ev_user13", 23, CONST_ALWAYS},
    {"ev_user14", 24, CONST_ALWAYS},
    {"ev_user15", 25, CONST_ALWAYS},
    {"ev_close_button", 30, CONST_ALWAYS},
    {"ev_step_normal", 0, CONST_ALWAYS},
    {"ev_step_begin", 1, CONST_ALWAYS},
    {"ev_step_end", 2, CONST_ALWAYS},
    // event types and subtypes
    {"ev_gesture_tap", 0, CONST_NEW_FORMAT},
    {"ev_gesture_double_tap", 1, CONST_NEW_FORMAT},
    {"ev_gesture_drag_start", 2, CONST_NEW_FORMAT},
    {"ev_gesture_dragging", 3, CONST_NEW_FORMAT},
    {"ev_gesture_drag_end", 4, CONST_NEW_FORMAT},
    {"ev_gesture_flick", 5, CONST_NEW_FORMAT},
    {"ev_gesture_pinch_start", 6, CONST_NEW_FORMAT},
    {"ev_gesture_pinch_in", 7, CONST_NEW_FORMAT},
    {"ev_gesture_pinch_out", 8, CONST_NEW_FORMAT},
    {"ev_gesture_pinch_end", 9, CONST_NEW_FORMAT},
    {"ev_gesture_rotate_start", 10, CONST_NEW_FORMAT},
    {"ev_gesture_rotating", 11, CONST_NEW_FORMAT},
    {"ev_gesture_rotate_end", 12, CONST_NEW_FORMAT},
    {"ev_global_gesture_tap", 64, CONST_NEW_FORMAT},
    {"ev_global_gesture_double_tap", 65, CONST_NEW_FORMAT},
    {"ev_global_gesture_drag_start", 66, CONST_NEW_FORMAT},
    {"ev_global_gesture_dragging", 67, CONST_NEW_FORMAT},
    {"ev_global_gesture_drag_end", 68, CONST_NEW_FORMAT},
    {"ev_global_gesture_flick", 69, CONST_NEW_FORMAT},
    {"ev_global_gesture_pinch_start", 70, CONST_NEW_FORMAT},
    {"ev_global_gesture_pinch_in", 71, CONST_NEW_FORMAT},
    {"ev_global_gesture_pinch_out", 72, CONST_NEW_FORMAT},
    {"ev_global_gesture_pinch_end", 73, CONST_NEW_FORMAT},
    {"ev_global_gesture_rotate_start", 74, CONST_NEW_FORMAT},
    {"ev_global_gesture_rotating", 75, CONST_NEW_FORMAT},
    {"ev_global_gesture_rotate_end", 76, CONST_NEW_FORMAT},
    // event types and subtypes
    {"ev_async", 62, CONST_ALWAYS},
    {"ev_dialog", 63, CONST_ALWAYS},
    {"ev_gui", 64, CONST_ALWAYS},
    {"ev_cloud", 67, CONST_ALWAYS},
    {"ev_networking", 68, CONST_ALWAYS},
    {"ev_steam", 69, CONST_ALWAYS},
    {"ev_social", 70, CONST_ALWAYS},
    {"ev_push_notification", 71, CONST_ALWAYS},
    {"ev_save_load", 72, CONST_ALWAYS},
    {"ev_audio_recording", 73, CONST_ALWAYS},
    {"ev_audio_playback", 74, CONST_ALWAYS},
    {"ev_system_event", 75, CONST_ALWAYS},
    // argument types of external functions
    {"ty_real", 0, CONST_ALWAYS},
    {"ty_string", 1, CONST_ALWAYS},
    // calling conventions of external functions
    {"dll_cdecl", 0, CONST_ALWAYS},
    {"dll_stdcall", 1, CONST_ALWAYS},
    // file attributes
    {"fa_readonly", 1, CONST_ALWAYS},
    {"fa_hidden", 2, CONST_ALWAYS},
    {"fa_sysfile", 4, CONST_ALWAYS},
    {"fa_volumeid", 8, CONST_ALWAYS},
    {"fa_directory", 16, CONST_ALWAYS},
    {"fa_archive", 32, CONST_ALWAYS},
    // cursors
    {"cr_default", 0, CONST_ALWAYS},
    {"cr_none", -1, CONST_ALWAYS},
    {"cr_arrow", -2, CONST_ALWAYS},
    {"cr_cross", -3, CONST_ALWAYS},
    {"cr_beam", -4, CONST_ALWAYS},
    {"cr_size_nesw", -6, CONST_ALWAYS},
    {"cr_size_ns", -7, CONST_ALWAYS},
    {"cr_size_nwse", -8, CONST_ALWAYS},
    {"cr_size_we", -9, CONST_ALWAYS},
    {"cr_uparrow", -10, CONST_ALWAYS},
    {"cr_hourglass", -11, CONST_ALWAYS},
    {"cr_drag", -12, CONST_ALWAYS},
    {"cr_nodrop", -13, CONST_ALWAYS},
    {"cr_hsplit", -14, CONST_ALWAYS},
    {"cr_vsplit", -15, CONST_ALWAYS},
    {"cr_multidrag", -16, CONST_ALWAYS},
    {"cr_sqlwait", -17, CONST_ALWAYS},
    {"cr_no", -18, CONST_ALWAYS},
    {"cr_appstart", -19, CONST_ALWAYS},
    {"cr_help", -20, CONST_ALWAYS},
    {"cr_handpoint", -21, CONST_ALWAYS},
    {"cr_size_all", -22, CONST_ALWAYS},
    // particle shapes
    {"pt_shape_pixel", 0, CONST_ALWAYS},
    {"pt_shape_disk", 1, CONST_ALWAYS},
    {"pt_shape_square", 2, CONST_ALWAYS},
    {"pt_shape_line", 3, CONST_ALWAYS},
    {"pt_shape_star", 4, CONST_ALWAYS},
    {"pt_shape_circle", 5, CONST_ALWAYS},
    {"pt_shape_ring", 6, CONST_ALWAYS},
    {"pt_shape_sphere", 7, CONST_ALWAYS},
    {"pt_shape_flare", 8, CONST_ALWAYS},
    {"pt_shape_spark", 9, CONST_ALWAYS},
    {"pt_shape_explosion", 10, CONST_ALWAYS},
    {"pt_shape_cloud", 11, CONST_ALWAYS},
    {"pt_shape_smoke", 12, CONST_ALWAYS},
    {"pt_shape_snow", 13, CONST_ALWAYS},
    // particle distributions, emitter shapes, forces, deflection and change kinds
    {"ps_distr_linear", 0, CONST_ALWAYS},
    {"ps_distr_gaussian", 1, CONST_ALWAYS},
    {"ps_distr_invgaussian", 2, CONST_ALWAYS},
    {"ps_shape_rectangle", 0, CONST_ALWAYS},
    {"ps_shape_ellipse", 1, CONST_ALWAYS},
    {"ps_shape_diamond", 2, CONST_ALWAYS},
    {"ps_shape_line", 3, CONST_ALWAYS},
    {"ps_force_constant", 0, CONST_ALWAYS},
    {"ps_force_linear", 1, CONST_ALWAYS},
    {"ps_force_quadratic", 2, CONST_ALWAYS},
    {"ps_deflect_vertical", 0, CONST_ALWAYS},
    {"ps_deflect_horizontal", 1, CONST_ALWAYS},
    {"ps_change_all", 0, CONST_ALWAYS},
    {"ps_change_shape", 1, CONST_ALWAYS},
    {"ps_change_motion", 2, CONST_ALWAYS},
    // screen effects
    {"ef_explosion", 0, CONST_ALWAYS},
    {"ef_ring", 1, CONST_ALWAYS},
    {"ef_ellipse", 2, CONST_ALWAYS},
    {"ef_firework", 3, CONST_ALWAYS},
    {"ef_smoke", 4, CONST_ALWAYS},
    {"ef_smokeup", 5, CONST_ALWAYS},
    {"ef_star", 6, CONST_ALWAYS},
    {"ef_spark", 7, CONST_ALWAYS},
    {"ef_flare", 8, CONST_ALWAYS},
    {"ef_cloud", 9, CONST_ALWAYS},
    {"ef_rain", 10, CONST_ALWAYS},
    {"ef_snow", 11, CONST_ALWAYS},
    // display orientations
    {"display_landscape", 0, CONST_ALWAYS},
    {"display_portrait", 1, CONST_ALWAYS},
    {"display_landscape_flipped", 2, CONST_ALWAYS},
    {"display_portrait_flipped", 3, CONST_ALWAYS},
    // operating systems
    {"os_unknown", -1, CONST_ALWAYS},
    {"os_win32", 0, CONST_ALWAYS},
    {"os_windows", 0, CONST_ALWAYS},
    {"os_macosx", 1, CONST_ALWAYS},
    // operating systems
    {"os_psp", 2, CONST_LEGACY},
    // operating systems
    {"os_ios", 3, CONST_ALWAYS},
    {"os_android", 4, CONST_ALWAYS},
    {"os_symbian", 5, CONST_ALWAYS},
    {"os_linux", 6, CONST_ALWAYS},
    {"os_winphone", 7, CONST_ALWAYS},
    {"os_tizen", 8, CONST_ALWAYS},
    {"os_win8native", 9, CONST_ALWAYS},
    {"os_wiiu", 10, CONST_ALWAYS},
    {"os_3ds", 11, CONST_ALWAYS},
    {"os_psvita", 12, CONST_ALWAYS},
    {"os_bb10", 13, CONST_ALWAYS},
    {"os_ps4", 14, CONST_ALWAYS},
    {"os_xboxone", 15, CONST_ALWAYS},
    {"os_ps3", 16, CONST_ALWAYS},
    {"os_xbox360", 17, CONST_ALWAYS},
    {"os_uwp", 18, CONST_ALWAYS},
    // physics joint properties and debug-render flags
    {"phy_joint_anchor_1_x", 0, CONST_ALWAYS},
    {"phy_joint_anchor_1_y", 1, CONST_ALWAYS},
    {"phy_joint_anchor_2_x", 2, CONST_ALWAYS},
    {"phy_joint_anchor_2_y", 3, CONST_ALWAYS},
    {"phy_joint_reaction_force_x", 4, CONST_ALWAYS},
    {"phy_joint_reaction_force_y", 5, CONST_ALWAYS},
    {"phy_joint_reaction_torque", 6, CONST_ALWAYS},
    {"phy_joint_angle", 8, CONST_ALWAYS},
    {"phy_joint_motor_speed", 7, CONST_ALWAYS},
    {"phy_joint_motor_torque", 9, CONST_ALWAYS},
    {"phy_joint_max_motor_torque", 10, CONST_ALWAYS},
    {"phy_joint_translation", 11, CONST_ALWAYS},
    {"phy_joint_speed", 12, CONST_ALWAYS},
    {"phy_joint_motor_force", 13, CONST_ALWAYS},
    {"phy_joint_max_motor_force", 14, CONST_ALWAYS},
    {"phy_joint_length_1", 15, CONST_ALWAYS},
    {"phy_joint_length_2", 16, CONST_ALWAYS},
    {"phy_joint_damping_ratio", 17, CONST_ALWAYS},
    {"phy_joint_frequency", 18, CONST_ALWAYS},
    {"phy_debug_render_shapes", 1, CONST_ALWAYS},
    {"phy_debug_render_joints", 2, CONST_ALWAYS},
    {"phy_debug_render_coms", 4, CONST_ALWAYS},
    {"phy_debug_render_aabb", 8, CONST_ALWAYS},
    {"phy_debug_render_obb", 16, CONST_ALWAYS},
    {"phy_debug_render_core_shapes", 32, CONST_ALWAYS},
    {"phy_debug_render_collision_pairs", 64, CONST_ALWAYS},
    // audio fall-off models, systems and channels (second registration)
    {"audio_falloff_none", 0, CONST_ALWAYS},
    {"audio_falloff_inverse_distance", 1, CONST_ALWAYS},
    {"audio_falloff_inverse_distance_clamped", 2, CONST_ALWAYS},
    {"audio_falloff_linear_distance", 3, CONST_ALWAYS},
    {"audio_falloff_linear_distance_clamped", 4, CONST_ALWAYS},
    {"audio_falloff_exponent_distance", 5, CONST_ALWAYS},
    {"audio_falloff_exponent_distance_clamped", 6, CONST_ALWAYS},
    {"audio_old_system", 0, CONST_ALWAYS},
    {"audio_new_system", 1, CONST_ALWAYS},
    {"audio_mono", 0, CONST_ALWAYS},
    {"audio_stereo", 1, CONST_ALWAYS},
    {"audio_3d", 2, CONST_ALWAYS},
    // matrix kinds
    {"matrix_view", 0, CONST_ALWAYS},
    {"matrix_projection", 1, CONST_ALWAYS},
    {"matrix_world", 2, CONST_ALWAYS},
    // store overlay pages
    {"ov_friends", 0, CONST_ALWAYS},
    {"ov_community", 1, CONST_ALWAYS},
    {"ov_players", 2, CONST_ALWAYS},
    {"ov_settings", 3, CONST_ALWAYS},
    {"ov_gamegroup", 4, CONST_ALWAYS},
    {"ov_achievements", 5, CONST_ALWAYS},
    // leaderboard sorting and display
    {"lb_sort_none", 0, CONST_ALWAYS},
    {"lb_sort_ascending", 1, CONST_ALWAYS},
    {"lb_sort_descending", 2, CONST_ALWAYS},
    {"lb_disp_none", 0, CONST_ALWAYS},
    {"lb_disp_numeric", 1, CONST_ALWAYS},
    {"lb_disp_time_sec", 2, CONST_ALWAYS},
    {"lb_disp_time_ms", 3, CONST_ALWAYS},
    // workshop results, file types, visibility, queries, sort orders, lists and match types
    {"ugc_result_success", 1, CONST_ALWAYS},
    {"ugc_filetype_community", 0, CONST_ALWAYS},
    {"ugc_filetype_microtrans", 1, CONST_ALWAYS},
    {"ugc_visibility_public", 0, CONST_ALWAYS},
    {"ugc_visibility_friends_only", 1, CONST_ALWAYS},
    {"ugc_visibility_private", 2, CONST_ALWAYS},
    {"ugc_query_RankedByVote", 0, CONST_ALWAYS},
    {"ugc_query_RankedByPublicationDate", 1, CONST_ALWAYS},
    {"ugc_query_AcceptedForGameRankedByAcceptanceDate", 2, CONST_ALWAYS},
    {"ugc_query_RankedByTrend", 3, CONST_ALWAYS},
    {"ugc_query_FavoritedByFriendsRankedByPublicationDate", 4, CONST_ALWAYS},
    {"ugc_query_CreatedByFriendsRankedByPublicationDate", 5, CONST_ALWAYS},
    {"ugc_query_RankedByNumTimesReported", 6, CONST_ALWAYS},
    {"ugc_query_CreatedByFollowedUsersRankedByPublicationDate", 7, CONST_ALWAYS},
    {"ugc_query_NotYetRated", 8, CONST_ALWAYS},
    {"ugc_query_RankedByTotalVotesAsc", 9, CONST_ALWAYS},
    {"ugc_query_RankedByVotesUp", 10, CONST_ALWAYS},
    {"ugc_query_RankedByTextSearch", 11, CONST_ALWAYS},
    {"ugc_sortorder_CreationOrderDesc", 0, CONST_ALWAYS},
    {"ugc_sortorder_CreationOrderAsc", 1, CONST_ALWAYS},
    {"ugc_sortorder_TitleAsc", 2, CONST_ALWAYS},
    {"ugc_sortorder_LastUpdatedDesc", 3, CONST_ALWAYS},
    {"ugc_sortorder_SubscriptionDateDesc", 4, CONST_ALWAYS},
    {"ugc_sortorder_VoteScoreDesc", 5, CONST_ALWAYS},
    {"ugc_sortorder_ForModeration", 6, CONST_ALWAYS},
    {"ugc_list_Published", 0, CONST_ALWAYS},
    {"ugc_list_VotedOn", 1, CONST_ALWAYS},
    {"ugc_list_VotedUp", 2, CONST_ALWAYS},
    {"ugc_list_VotedDown", 3, CONST_ALWAYS},
    {"ugc_list_WillVoteLater", 4, CONST_ALWAYS},
    {"ugc_list_Favorited", 5, CONST_ALWAYS},
    {"ugc_list_Subscribed", 6, CONST_ALWAYS},
    {"ugc_list_UsedOrPlayed", 7, CONST_ALWAYS},
    {"ugc_list_Followed", 8, CONST_ALWAYS},
    {"ugc_match_Items", 0, CONST_ALWAYS},
    {"ugc_match_Items_Mtx", 1, CONST_ALWAYS},
    {"ugc_match_Items_ReadyToUse", 2, CONST_ALWAYS},
    {"ugc_match_Collections", 3, CONST_ALWAYS},
    {"ugc_match_Artwork", 4, CONST_ALWAYS},
    {"ugc_match_Videos", 5, CONST_ALWAYS},
    {"ugc_match_Screenshots", 6, CONST_ALWAYS},
    {"ugc_match_AllGuides", 7, CONST_ALWAYS},
    {"ugc_match_WebGuides", 8, CONST_ALWAYS},
    {"ugc_match_IntegratedGuides", 9, CONST_ALWAYS},
    {"ugc_match_UsableInGame", 10, CONST_ALWAYS},
    {"ugc_match_ControllerBindings", 11, CONST_ALWAYS},
    // time zones
    {"timezone_local", 0, CONST_ALWAYS},
    {"timezone_utc", 1, CONST_ALWAYS},
    // buffer kinds, data types and seek bases
    {"buffer_fixed", 0, CONST_ALWAYS},
    {"buffer_grow", 1, CONST_ALWAYS},
    {"buffer_wrap", 2, CONST_ALWAYS},
    {"buffer_fast", 3, CONST_ALWAYS},
    {"buffer_vbuffer", 4, CONST_ALWAYS},
    {"buffer_network", 5, CONST_ALWAYS},
    {"buffer_u8", 1, CONST_ALWAYS},
    {"buffer_s8", 2, CONST_ALWAYS},
    {"buffer_u16", 3, CONST_ALWAYS},
    {"buffer_s16", 4, CONST_ALWAYS},
    {"buffer_u32", 5, CONST_ALWAYS},
    {"buffer_s32", 6, CONST_ALWAYS},
    {"buffer_f16", 7, CONST_ALWAYS},
    {"buffer_f32", 8, CONST_ALWAYS},
    {"buffer_f64", 9, CONST_ALWAYS},
    {"buffer_bool", 10, CONST_ALWAYS},
    {"buffer_string", 11, CONST_ALWAYS},
    {"buffer_u64", 12, CONST_ALWAYS},
    {"buffer_text", 13, CONST_ALWAYS},
    {"buffer_seek_start", 0, CONST_ALWAYS},
    {"buffer_seek_relative", 1, CONST_ALWAYS},
    {"buffer_seek_end", 2, CONST_ALWAYS},
};

// Two parallel arrays indexed together: names[i] is the name whose value is values[i]. The first
// count slots are live and capacity slots are allocated, with count <= capacity. Both arrays are
// grown to the same capacity together.
struct ConstantTable {
  char** names = nullptr;
  RValue* values = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
} s_constants;

}  // namespace

// Appends without checking for an existing name. Re-adding a name creates a second entry that
// shadows the first in every lookup, and Constant_Count includes both entries. A null name or
// value adds nothing.
void Constant_Add(const char* name, const RValue* value) {
  ConstantTable& t = s_constants;
  if (!name || !value) return;
  if (t.count >= t.capacity) {
    // Capacity doubles when the table is full, starting at 512. The 513th add grows both arrays to
    // 1024 slots, and the 1025th grows them to 2048.
    int32_t grown = t.capacity ? t.capacity * 2 : 512;
    auto* names = static_cast<char**>(MEM_REALLOC(t.names, sizeof(char*) * size_t(grown)));
    auto* values = static_cast<RValue*>(MEM_REALLOC(t.values, sizeof(RValue) * size_t(grown)));
    // If either reallocation fails, the out-of-memory handler receives the byte size of the value
    // array.
    if (!names || !values) MemoryManager_OutOfMemory(sizeof(RValue) * size_t(grown));
    // The table's pointers and capacity are updated only after both reallocations have been
    // attempted, so the two arrays keep one shared capacity.
    t.names = names;
    t.values = values;
    t.capacity = grown;
  }
  // Constants_Free later frees this name and releases this value, so each entry owns what is
  // stored here.
  t.names[t.count] = KWStrDup(name);
  RValue_Copy(&t.values[t.count], value);
  ++t.count;
}

// Every built-in and every script-defined constant goes through this path, so all of them hold
// real values.
void Constant_AddReal(const char* name, double value) {
  RValue v = RValue_Real(value);
  Constant_Add(name, &v);
}

void Constants_Init() {
  // Freeing first makes Init repeatable. A second call drops every earlier entry, including
  // defined and hook-registered ones, instead of appending a second copy of the whole list.
  Constants_Free();
  for (const BuiltinConstant& c : kBuiltinConstants) {
    // At most one of these two checks can skip an entry. With newFormat set, tf_point is kept and
    // os_psp is skipped; with newFormat clear, the reverse happens. CONST_ALWAYS rows pass both
    // checks.
    if (c.mode == CONST_NEW_FORMAT && !g_ObjectModes.newFormat) continue;
    if (c.mode == CONST_LEGACY && g_ObjectModes.newFormat) continue;
    Constant_AddReal(c.name, c.value);
  }
  // Runs after the built-in loop, so its entries sit later in the table and take precedence in
  // lookups.
  if (g_Registrar_OSConstants) g_Registrar_OSConstants();
}

// Releases every entry and resets the table to empty with zero capacity, so the next add starts
// again at 512 slots. Pointers obtained from Constant_Name, Constant_Value or Constant_FindStored
// must not be used afterwards.
void Constants_Free() {
  ConstantTable& t = s_constants;
  // Each live slot owns a name and a value, so both are freed per entry before the arrays
  // themselves.
  for (int32_t i = 0; i < t.count; ++i) {
    MemoryManager::Free(t.names[i]);
    RValue_Release(&t.values[i]);
  }
  MemoryManager::Free(t.names);
  MemoryManager::Free(t.values);
  // Resetting to the default struct zeroes count and capacity and nulls both arrays. A later call
  // then finds count 0 and visits no entries.
  t = ConstantTable{};
}

// Counts entries in registration order, duplicates included, so it can exceed the number of
// distinct names.
int32_t Constant_Count() { return s_constants.count; }

// Valid indexes run from 0 to Constant_Count() - 1; any other index gives nullptr.
const char* Constant_Name(int32_t index) {
  return index >= 0 && index < s_constants.count ? s_constants.names[index] : nullptr;
}

// Points into the table. A later add that reallocates the arrays, or Constants_Free, can leave
// this pointer dangling.
const RValue* Constant_Value(int32_t index) {
  return index >= 0 && index < s_constants.count ? &s_constants.values[index] : nullptr;
}

namespace {

// ASCII capitals equal small letters; every other byte must be the same.
bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes are read as unsigned so that the range test and the comparison do not depend on
    // whether char is signed.
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    // Adding 32 maps 'A'..'Z' onto 'a'..'z' in ASCII. Bytes outside that range are never folded,
    // so "C_Red" matches "c_red" but any non-ASCII bytes must match exactly.
    const unsigned char lx = x >= 'A' && x <= 'Z' ? x + 32 : x, ly = y >= 'A' && y <= 'Z' ? y + 32 : y;
    if (lx != ly) return false;
    // This point is reached only when the two folded bytes are equal, so x being zero means both
    // strings ended together. If one string is shorter, its terminator differs from the other's
    // byte and the test above fails first.
    if (x == 0) return true;
  }
}

// The stored value of the last entry whose name matches.
const RValue* FindStored(const char* name, bool ignoreCase) {
  // A null name finds nothing rather than reaching the comparison.
  if (!name) return nullptr;
  // Scanning from the last index makes later registrations win. audio_mono is registered twice,
  // and the search returns the second entry without reaching the first. Each lookup is linear in
  // the table size.
  for (int32_t i = s_constants.count - 1; i >= 0; --i) {
    const char* stored = s_constants.names[i];
    // Entries with a null name are skipped. The flag selects case-folded or byte-exact comparison.
    if (stored && (ignoreCase ? SameNameIgnoringCase(stored, name) : std::strcmp(stored, name) == 0))
      return &s_constants.values[i];
  }
  return nullptr;
}

// Returns false and leaves out untouched when nothing was found. Otherwise it replaces out's
// contents with a copy of the stored value.
bool CopyFound(const RValue* found, RValue* out) {
  if (!found) return false;
  // out is released before the copy, so callers must pass an RValue that already holds a valid
  // value.
  RValue_Release(out);
  RValue_Copy(out, found);
  return true;
}

}  // namespace

// Case-insensitive. Returns a pointer into the table rather than a copy, with the same lifetime
// limits as Constant_Value.
const RValue* Constant_FindStored(const char* name) { return FindStored(name, true); }

// Case-insensitive. On success, out receives the latest matching value; on failure, out keeps
// whatever it held before.
bool Constant_Find(const char* name, RValue* out) { return CopyFound(FindStored(name, true), out); }

// Accepts an identifier: the first byte must be a letter or underscore, and later bytes may be
// letters, digits or underscores. For example, "_x1" passes, while "1x", "a-b" and the empty
// string fail.
bool Constant_IsValidName(const char* name) {
  if (!name || !*name) return false;
  // Bytes compare as signed values, so any byte of 0x80 or above fails.
  auto letter = [](signed char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  // The first byte may not be a digit, so names that would read as numbers are rejected.
  if (!letter(static_cast<signed char>(name[0]))) return false;
  for (const char* p = name + 1; *p; ++p) {
    const signed char c = static_cast<signed char>(*p);
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Trims the name, validates it and registers it as the real 0. An invalid name shows a message and
// adds nothing.
bool Constant_Define(const char* name, const char* /*valueText*/) {
  // A null name is treated as empty, so it fails validation and produces the message instead of
  // being dereferenced.
  const char* begin = name ? name : "";
  while (*begin && uint8_t(*begin) <= 32) ++begin;
  // Leading and trailing bytes up to 32 (spaces and control characters) are trimmed. For "
  // MAX\t", begin lands on M and end stops just after X, giving "MAX". An all-blank name trims to
  // empty and then fails validation.
  const char* end = begin + std::strlen(begin);
  while (end > begin && uint8_t(end[-1]) <= 32) --end;
  char trimmed[1024];
  size_t length = size_t(end - begin);
  // A name longer than 1023 bytes is cut so that it and its terminator fit the buffer, and only
  // that prefix is validated and stored.
  if (length >= sizeof trimmed) length = sizeof trimmed - 1;
  std::memcpy(trimmed, begin, length);
  trimmed[length] = '\0';

  if (!Constant_IsValidName(trimmed)) {
    // Sized above the trimmed buffer, so the longest name plus the message text fits without being
    // cut.
    char message[1100];
    std::snprintf(message, sizeof message, "Constant name %s  is not valid.", trimmed);
    Object_ShowMessage(message);
    return false;
  }
  // Nothing checks for an earlier constant of the same name, so a redefinition shadows it.
  Constant_AddReal(trimmed, 0.0);
  return true;
}

// Defines the names in order and stops at the first invalid one; names defined before it stay
// registered. valueTexts may be null, names must hold count entries, and a count of zero or less
// defines nothing and succeeds.
bool Code_Constant_Prepare(const char* const* names, const char* const* valueTexts, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!Constant_Define(names[i], valueTexts ? valueTexts[i] : "")) return false;
  return true;
}

// Tries each asset kind before any constant, so an asset name hides a constant of the same name.
bool Asset_GetIndex(const char* name, RValue* out) {
  // out is reset to -1 first, so every failed lookup leaves -1 in it as well as returning false. A
  // null name fails at once.
  RValue_Release(out);
  RValue_SetReal(out, -1.0);
  if (!name) return false;
  const AssetFinders& f = g_AssetFinders;
  // The order settles ties: a name that is both a sprite and an object resolves to the sprite's
  // index. Script_Find is always consulted, and the other finders come from g_AssetFinders.
  int32_t (*const finders[])(const char*) = {f.sprite, f.sound,    f.object, f.audio, f.background, f.path,
                                             f.font,   f.timeline, Script_Find, f.room, f.shader};
  for (auto find : finders) {
    // Null finders are skipped, so a missing asset kind simply contributes no match.
    if (!find) continue;
    int32_t index = find(name);
    // A finder signals no match with a negative index, so index 0 counts as found.
    if (index >= 0) {
      // The index is stored as a real, like the constants the lookup falls back to.
      RValue_SetReal(out, double(index));
      return true;
    }
  }
  // Asset names are exact; so are the constants they fall back to.
  return CopyFound(FindStored(name, false), out);
}

// These three splash checks return true unconditionally.
bool Splash_ShowVideo() { return true; }
bool Splash_ShowImage() { return true; }
bool Splash_ShowText() { return true; }
