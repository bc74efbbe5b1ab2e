/*
 * Connects the script-object runtime to the runner at four points. Install calls JS_Install and
 * gives g_JSResourceHooks a count function and a name lookup for each resource kind. Start makes
 * the global object, its slot map and its prototypes, then installs the interpreter hooks.
 * SetUpGame makes the resource objects, and Free tears everything down. SetUpGame acts only when
 * g_GameModes.scriptObjects is set, and Free only when g_ScriptObjectMode is set.
 */
#include "world/runner/script_objects.h"

#include <cstring>

#include "audio/audio_system.h"
#include "audio/legacy_sound.h"
#include "core/script_object.h"
#include "gfx/background.h"
#include "gfx/font.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "object/gc.h"
#include "object/scripts.h"
#include "object/variable_access.h"
#include "script/js.h"
#include "world/rooms/object_def.h"
#include "world/rooms/path.h"
#include "world/rooms/room.h"
#include "world/rooms/timeline.h"
#include "world/runner/game_modes.h"

namespace {

// The name getters answer "<undefined>" where no resource is.
template <const char* (*Name)(int32_t)>
const char* Existing(int32_t index) {
  // Both a null name and "<undefined>" become nullptr, so every hook reports a missing resource
  // the same way.
  const char* name = Name(index);
  return name && std::strcmp(name, "<undefined>") != 0 ? name : nullptr;
}

const char* ShaderName(int32_t index) {
  // Shaders have no name getter, so the name is read from the record, and a missing record gives
  // nullptr.
  const ShaderRecord* s = Shader_Get(index);
  return s ? s->name : nullptr;
}

}  // namespace

void ScriptObjects_Install() {
  JS_Install();
  JSResourceHooks& h = g_JSResourceHooks;
  h.objects = {&Object_Count, &Existing<Object_Name>};
  h.sprites = {&Sprite_Count, &Existing<Sprite_Name>};
  h.sounds = {&Sound_Count, &Existing<Sound_GetName>};
  h.audio = {&Audio_GetSoundCount, &Existing<Audio_GetName>};
  h.backgrounds = {&Background_Count, &Existing<Background_Name>};
  h.paths = {&Path_Number, &Existing<Path_Name>};
  h.fonts = {&Font_Count, &Existing<Font_Name>};
  h.timeLines = {&TimeLine_Number, &Existing<TimeLine_Name>};
  h.scripts = {&Script_Number, &Existing<Script_GetName>};
  h.rooms = {&Room_Number, &Existing<Room_Name>};
  h.shaders = {&Shader_Count, &ShaderName};
}

void ScriptObjects_Start() {
  // A new global object is made only when the runtime has no root global or its root is a
  // different object than g_GlobalObject.
  if (!g_JSRoots.global || g_JSRoots.global != g_GlobalObject) {
    GlobalObject_Create(0);
    g_GlobalObject->CreateSlotMap();
    JS_InitPrototypes(g_GlobalObject);
  }
  JS_InstallInterpreterHooks();
}

void ScriptObjects_SetUpGame() {
  if (!g_GameModes.scriptObjects) return;
  JS_CreateResourceObjects();
}

void ScriptObjects_Free() {
  if (!g_ScriptObjectMode) return;
  GlobalObject_Free();
  GC_FreeAllObjects();
  GC_ResetGenerations();
  JS_ClearRoots();
  // The mode flag is cleared before the hooks are removed, so a second call returns at the guard.
  g_ScriptObjectMode = false;
  JS_RemoveInterpreterHooks();
}
