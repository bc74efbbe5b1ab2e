// The runner's entry: the restart loop around start-up, the main loop and
// shutdown.
#pragma once

// Runs the whole program with the process arguments; returns the exit code.
int RunnerMain(int argc, char** argv);
