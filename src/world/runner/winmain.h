// Program entry, the restart loop, subsystem start-up and shutdown, and the
// message pump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pumps every pending window message into the window procedure. Does nothing
// on any thread but the main one.
void ProcessMessages();
void Window_PostQuit();

bool InitSubsystems();
// Opens the remote debugger's server when the command line asks for it.
void Debugger_StartIfAsked();
void ShutdownSubsystems();
void PrepareGameChange();
void Runner_Finish();

// One pass of the restart loop, in pieces a test can drive frame by frame.
// Settings, subsystems, start-up; false (said on standard error) when the
// command line is faulty, and then nothing was set up.
bool Runner_BeginPass();
void Runner_RunFrame();          // one frame, then the message pump
void Runner_EndPass();           // game end and shutdown

// The whole program over the current platform: the restart loop on the
// given UTF-8 command line. Returns 0, or 1 when the last pass could not
// start its game.
int Runner_Run(const char* commandLine);
// The same over the system's argument list, each argument kept whole.
int Runner_RunArguments(const std::vector<std::string>& args);

// A pause was requested (the window lost activation).
extern bool g_PauseRequested;

// Texts printed when a headless run crashes (also used by tests).
void UnhandledExceptionHandler(uint32_t code, void* address);
