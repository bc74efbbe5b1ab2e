// The script-object runtime's place in the runner: the services it lends
// every game, and the standard objects of an image that turns the mode on.
#pragma once

// Lends the engine the runtime's services (json_encode's object writer) and
// the resource tables' names (World_Init).
void ScriptObjects_Install();
// Before the image's records are loaded, in script-object mode only: the
// global object keeps its properties by name (a slot map), the standard
// objects are made on it and the interpreter reaches the runtime. Left alone
// when the header's reader has already made them.
void ScriptObjects_Start();
// After the image's records are loaded, in script-object mode only: the
// "resource" object.
void ScriptObjects_SetUpGame();
// Frees every script object of the pass and clears the runtime's roots
// (script-object mode only); the global object goes first, and the
// interpreter lets go of the runtime.
void ScriptObjects_Free();
