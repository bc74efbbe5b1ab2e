/*
 * Supplies a RunnerMain that ignores its arguments and returns 1.
 */
#include "world/runner.h"

int RunnerMain(int, char**) { return 1; }
