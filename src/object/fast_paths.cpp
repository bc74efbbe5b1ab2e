/*
 * Defines the one global table of direct-call cores, each starting null.
 */
#include "object/fast_paths.h"

FastPaths g_FastPaths;
