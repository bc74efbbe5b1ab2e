// Input recording and playback: the frame side of every step written to a
// file, or read back from one in place of the keyboard and mouse. The file
// is a plain run of fixed-size frames, one per step, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/io.h"

constexpr size_t kRecordedFrameSize = 3034;
constexpr int kRecordedFrameFields = 17;

// Chosen by the command line before IO_Init opens the file; playback wins
// when both are asked for.
void IO_SetRecordingRequest(bool record, bool playback, const char* fileName);
bool IO_IsRecording();
bool IO_IsPlayingBack();
// IO_Init and IO_End open and close the file through these.
void IO_OpenRecordingFile();
void IO_CloseRecordingFile();

// One frame of the frame side to the file, flushed; nothing without a file.
void IO_RecordFrame();
// One frame from the file over the frame side. A frame cut short fills the
// fields it holds whole and ends playback: the state then stays as it is.
void IO_PlaybackFrame();

// The frame's bytes for a state, field by field.
void IO_EncodeFrame(const InputState& state, uint8_t out[kRecordedFrameSize]);
// Decodes the fields lying wholly within the first size bytes over state;
// the number of fields decoded (kRecordedFrameFields for a whole frame).
int IO_DecodeFrame(const uint8_t* data, size_t size, InputState* state);
