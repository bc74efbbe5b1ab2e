#include "audio/audio.h"

// The mixer and its output devices are not built yet: with nothing playing,
// there is nothing to update, stop or close.
void Sound_Tick() {}
void Audio_StopAll(bool) {}
void Audio_ShutdownHardware() {}
