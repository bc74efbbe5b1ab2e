// What the frame loop needs of the audio system.
#pragma once

// Per-frame sound update: advances the voices by the time since the last one.
void Sound_Tick();
// Stops every voice: with hard at once, otherwise by the short fade-out.
void Audio_StopAll(bool hard);
// Shuts the output down (end of a pass): every voice stops at once.
void Audio_ShutdownHardware();
