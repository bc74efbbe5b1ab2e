/*
 * Registers the misc family's built-ins by passing straight on to the date-function registrar.
 */
#include "builtins/builtins.h"
#include "builtins/builtins_internal.h"

void InitMiscFunctions() { Misc_RegisterDateFunctions(); }
