#include "input/io.h"
#include "world/main_loop.h"

// The step's event phases arrive with the object definitions and rooms; what
// runs without them is the input update and the step count.
void DoAStep() {
  IO_Update();
  ++g_StepCounter;
}
