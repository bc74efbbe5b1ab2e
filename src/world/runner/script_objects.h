// The script-object runtime's place in the runner: the services it lends
// every game, and the standard objects of an image that turns the mode on.
#pragma once

// Lends the engine the runtime's services (json_encode's object writer) and
// the resource tables' names (World_Init).
void ScriptObjects_Install();
// After the image's records are loaded, in script-object mode only: the
// standard objects on the global object, then the "resource" object.
void ScriptObjects_SetUpGame();
// Frees every script object of the pass and clears the runtime's roots
// (script-object mode only); the global object goes first.
void ScriptObjects_Free();
