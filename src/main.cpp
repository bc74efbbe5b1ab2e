/*
 * Program entry: hands the command line to RunnerMain and returns its result.
 */
#include "world/runner/runner.h"

int main(int argc, char** argv) { return RunnerMain(argc, argv); }
