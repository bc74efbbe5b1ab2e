// The world's side of the remote debugger's blocks, installed into the
// debugger's hooks when the debugger is asked for.
#pragma once

void DebuggerWorld_Install();
