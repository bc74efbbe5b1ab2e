// The real game's descriptor bound through the name tables: its own
// variables take compiled-name ids in order of first appearance (a name met
// twice, global and instance, shares one id), and every built-in variable
// name it uses resolves to a registered built-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_system.h"
#include "builtins/builtins.h"
#include "core/console.h"
#include "core/error.h"
#include "game/compiled_game.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/compiled_binding.h"
#include "object/function_registry.h"
#include "object/variable_access.h"

namespace {

TEST(GameBindingTest, TheGameDescriptorBindsItsVariableNames) {
  g_ConsoleSettings.headless = true;
  BuiltinVariables_Init();
  CompiledGameDescriptor d{};
  CompiledGame_FillDescriptor(&d);
  Code_SetFrameChain(d.frame_chain_head);
  Code_BindVariableRefs(d.variable_refs);
  int32_t n = 0;
  std::map<std::string, int32_t> firstSeen;
  for (CodeNameRef** r = d.variable_refs; *r; ++r, ++n) {
    if (n < d.global_variable_count) {
      auto found = firstSeen.emplace((*r)->name, 100000 + int32_t(firstSeen.size()));
      EXPECT_EQ((*r)->id, found.first->second) << (*r)->name;
    } else {
      EXPECT_GE((*r)->id, 0) << (*r)->name;
      EXPECT_LT((*r)->id, 10000) << (*r)->name << " is a built-in variable";
      EXPECT_STREQ(BuiltinVariable_Name((*r)->id), (*r)->name);
    }
  }
  EXPECT_EQ(n, 347);
  EXPECT_LT(firstSeen.size(), size_t(d.global_variable_count)) << "some names are both global and instance";
  EXPECT_EQ(g_FrameChainHead, &g_CompiledFrameChain) << "the game's chain head serves the error reports";
  Code_SetFrameChain(nullptr);
}

// Every built-in the game code calls through the bridge, by the family that
// registers it.
const struct {
  const char* family;
  std::vector<const char*> names;
} kFamilies[] = {
    {"audio",
     {"audio_stop_sound", "audio_play_sound", "audio_is_playing", "audio_pause_sound", "audio_is_paused", "audio_resume_sound", "audio_sound_pitch", "audio_sound_gain", "audio_sound_set_track_position", "audio_sound_get_track_position"}},
    {"strings",
     {"string_count", "string_copy", "string_pos", "string_length", "string_insert", "string_digits", "string_char_at"}},
    {"types and conversions",
     {"string", "real"}},
    {"text drawing",
     {"string_width", "string_height", "draw_text"}},
    {"sprite and background resources",
     {"sprite_get_width", "sprite_get_height", "sprite_get_xoffset", "sprite_get_yoffset", "background_get_width"}},
    {"sprite and background drawing",
     {"draw_background", "draw_background_tiled", "draw_background_tiled_ext"}},
    {"events",
     {"event_user"}},
    {"conditional and inherited actions",
     {"action_if_variable", "action_if", "action_inherited"}},
    {"collision",
     {"collision_rectangle", "collision_line", "collision_point"}},
    {"keyboard",
     {"keyboard_check_pressed", "keyboard_check_released", "keyboard_clear"}},
    {"interaction",
     {"show_message"}},
    {"object and room resources",
     {"room_get_name"}},
    {"instances",
     {"instance_activate_all", "instance_deactivate_object", "instance_deactivate_all"}},
    {"surfaces",
     {"surface_create", "surface_copy_part", "surface_exists", "surface_free", "draw_surface_stretched", "draw_surface_stretched_ext", "draw_surface", "surface_get_width", "surface_get_height", "surface_copy"}},
    {"mathematics",
     {"round", "point_distance", "sin", "ceil"}},
    {"drawing state and shapes",
     {"draw_clear_alpha", "draw_circle", "draw_triangle", "make_color_hsv", "draw_enable_alphablend"}},
    {"shaders",
     {"shader_set", "shader_reset"}},
    {"particles",
     {"part_system_create", "part_system_depth", "part_type_create", "part_type_sprite", "part_type_speed", "part_type_direction", "part_type_color1", "part_type_alpha2", "part_emitter_create", "part_emitter_stream", "part_emitter_region", "part_system_update", "part_system_clear", "part_type_alpha3", "part_type_life", "part_emitter_burst", "part_type_shape", "part_type_size", "part_type_alpha1", "part_type_orientation", "part_system_automatic_update"}},
    {"rooms",
     {"room_next", "room_goto"}},
    {"font resources",
     {"font_add_sprite_ext"}},
    {"motion",
     {"move_towards_point"}},
};

const char* FamilyOf(const std::string& name) {
  for (const auto& f : kFamilies)
    for (const char* n : f.names)
      if (name == n) return f.family;
  return nullptr;
}

// The families whose registrars have landed: every name of theirs binds.
const char* const kRegisteredFamilies[] = {"audio", "interaction"};

// The game's function references against the registry as it stands: a name
// that no family registers fails; a name whose family has not landed yet is
// listed (binding names it too) until its registrar runs before this test.
TEST(GameBindingTest, TheGameDescriptorNamesOnlyBuiltinsAFamilyRegisters) {
  g_ConsoleSettings.headless = true;
  ErrorState_Reset();
  g_ErrorState.exitGamePending = true;
  Function_Free();
  InitInteractionFunctions();
  InitSoundFunctions();
  CompiledGameDescriptor d{};
  CompiledGame_FillDescriptor(&d);
  const int32_t unresolved = Code_BindFunctionRefs(d.function_refs);
  int32_t n = 0, missing = 0;
  std::map<std::string, std::string> awaited;  // family -> names
  for (CodeNameRef** r = d.function_refs; *r; ++r, ++n) {
    const char* family = FamilyOf((*r)->name);
    EXPECT_NE(family, nullptr) << (*r)->name << " is no built-in of any family";
    if ((*r)->id < 0) {
      ++missing;
      if (family) awaited[family] += std::string(" ") + (*r)->name;
    } else {
      EXPECT_STREQ(Function_Record((*r)->id)->name, (*r)->name);
    }
  }
  EXPECT_EQ(n, 91);
  EXPECT_EQ(unresolved, missing);
  for (const auto& [family, names] : awaited)
    std::printf("not registered yet (%s):%s\n", family.c_str(), names.c_str());
  for (const char* family : kRegisteredFamilies) EXPECT_EQ(awaited.count(family), 0u) << awaited[family];
  Function_Free();
  ErrorState_Reset();
}

}  // namespace
