// Terminate and interrupt signals (a service manager's stop, kill's default,
// Ctrl-C) ask the run to end. The handler only records the request; the
// runner's message pump ends the run cleanly at its next pass, window or
// not. A second signal during that end takes the system's default action.
#pragma once

namespace os {

void InstallTerminateHandlers();
bool TerminateRequested();

}  // namespace os
