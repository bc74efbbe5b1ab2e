// CD audio: every cd_* call speaks to the "cdaudio" device of the media
// control interface through command strings. Without a drive (or a disc)
// the commands fail and the calls give their no-disc answers.
#pragma once

#include <cstdint>
#include <string>

#include "audio/media_control.h"

void CD_Init();
double CD_Present();
double CD_Number();
double CD_Playing();
double CD_Paused();
double CD_Track();
double CD_Length();
double CD_TrackLength(int32_t track);
double CD_Position();
double CD_TrackPosition();
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
// MCI_command: the answer of any command string.
std::string MCI_Command(const char* command);
