// The media control interface: command strings such as
// "open \"x.mp3\" type mpegvideo alias m1", "play m1 repeat" or
// "status cdaudio mode", each sent to a device by its name or alias and
// answered in text. Two device types exist: "mpegvideo" plays an MP3 file
// through the sound library's mixer (decoded as it plays), "cdaudio" drives
// the system's CD drive. Everything else fails with an error number whose
// text MCI_GetErrorString gives. At most 64 devices are open at once; an
// open past that fails (error 271, "Too many devices are open"). Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

namespace os {
class ICdDrive;
}

constexpr int32_t MCI_OK = 0;

// Sends one command: 0 when it succeeded, else an error number. The answer
// (at most size - 1 characters, empty after a failure) goes to answer.
int32_t MCI_SendString(const char* command, char* answer, int32_t size);
// The text of an error number.
std::string MCI_GetErrorString(int32_t error);
// The drive behind "cdaudio", owned from then on; null puts the system's
// drive back. Closes an open CD device first.
void MCI_SetCdDrive(os::ICdDrive* drive);
// Closes every device.
void MCI_CloseAll();
// The devices open now (music and CD aliases).
int32_t MCI_OpenDeviceCount();
// Before the sound library closes: every music stream stops where it is
// and lets go of its source and buffers.
void MCI_ReleaseSound();
// One pass over the playing music: refills the streams' buffers and notes
// the ends. The streaming thread runs it; the threadless output runs it
// before each block it mixes.
void MCI_PumpMusic();
