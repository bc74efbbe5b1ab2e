// What the frame loop needs of the audio system.
#pragma once

// Per-frame sound update.
void Sound_Tick();
// Stops every playing sound.
void Audio_StopAll(bool includeStreams);
// Shuts the output device down (end of a pass).
void Audio_ShutdownHardware();
