#include <cstdio>

#include "audio/audio_system.h"
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"
#include "core/console.h"
#include "core/error.h"
#include "ds/builtins_buffer.h"
#include "object/function_registry.h"

void (*g_pInitLayerFunctions)() = nullptr;
void (*g_pInitGameMotionFunctions)() = nullptr;
void (*g_pInitGameFunctions)() = nullptr;
void (*g_pInitMiscWorldFunctions)() = nullptr;

void InitMVLFunctions() {
  // The labels show in a debug log how far registration came; every family
  // keeps its place so that the ids of those after it do not move.
  dbg_csol->Output("HighScore..");
  dbg_csol->Output("Game..");
  // Motion, planning and collision come first in this family.
  if (g_pInitGameMotionFunctions) g_pInitGameMotionFunctions();
  if (g_pInitGameFunctions) g_pInitGameFunctions();
  dbg_csol->Output("Math..");
  InitMathFunctions();
  dbg_csol->Output("Graphic..");
  InitGraphicFunctions();
  dbg_csol->Output("Action..");
  InitActionFunctions();
  dbg_csol->Output("File..");
  dbg_csol->Output("Resource..");
  InitResourceFunctions();
  dbg_csol->Output("Interaction..");
  InitInteractionFunctions();
  dbg_csol->Output("3D..");
  InitGraphicsFunctions();
  dbg_csol->Output("Particle..");
  InitParticleFunctions();
  dbg_csol->Output("Misc..");
  InitMiscFunctions();
  if (g_pInitMiscWorldFunctions) g_pInitMiscWorldFunctions();
  dbg_csol->Output("DS..");
  dbg_csol->Output("Sound..");
  InitSoundFunctions();
  dbg_csol->Output("Physics..");
  dbg_csol->Output("Gamepad..");
  dbg_csol->Output("Buffers..");
  InitBufferFunctions(Function_Register);
  // The camera family; so far its view getters and setters.
  Camera_RegisterBuiltins();
  dbg_csol->Output("Networking..");
  dbg_csol->Output("Shaders..");
  Registrar_Shaders();
  dbg_csol->Output("Kiwo..");
  if (g_pInitLayerFunctions) g_pInitLayerFunctions();
  dbg_csol->Output("Fini\n");
}

void Builtin_ReportArgumentCount(const char* name) {
  char text[128];
  std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name ? name : "");
  ShowErrorMessage(text, false);
}
