// CD audio and the media control commands: every cd_* call speaks to the
// "cdaudio" device through command strings. This system has no media
// control interface, so a command fails with an empty answer unless a
// handler is installed (tests stand in for a drive that way).
#pragma once

#include <cstdint>
#include <string>

// Sends one command; true when it succeeded. The answer (at most size - 1
// characters) goes to answer.
bool MCI_SendString(const char* command, char* answer, int32_t size);
// handler(command, answer out) -> success; null restores the default.
using MciHandler = bool (*)(const std::string& command, std::string* answer);
void MCI_SetHandler(MciHandler handler);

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
