/*
 * Drives the cdaudio device of the media control interface with command strings sent through
 * MCI_SendString, reading each reply from one shared 20-byte buffer. Most queries first send an
 * open, then ask whether media is present, and return 0 when no disc is in. Calls that read or
 * seek in milliseconds switch the device's time format first and then set it back to TMSF. The
 * track and position calls rely on TMSF being in place.
 */
#include "audio/cd_audio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every helper below writes its reply here, so a reply must be read before the next command is
// sent.
char g_answer[20];  // shared by every CD call

// Failures are not reported: the answer is then empty.
void Send(const char* command) { MCI_SendString(command, g_answer, sizeof g_answer); }

bool Answered(const char* command, const char* expected) {
  // Cleared first so that a reply left over from an earlier command cannot match the expected
  // text.
  g_answer[0] = 0;
  Send(command);
  return std::strcmp(g_answer, expected) == 0;
}

int32_t AnswerInt(const char* command) {
  g_answer[0] = 0;
  Send(command);
  // atoi gives 0 for an empty or non-numeric reply: "12" gives 12 and "" gives 0.
  return std::atoi(g_answer);
}

bool Media() { return Answered("status cdaudio media present", "true"); }

void Open() { Send("open cdaudio"); }

// A number read in another time format, which is set back to TMSF after.
int32_t AnswerIn(const char* format, const char* status) {
  Open();
  Send(format);
  // Without a disc the status is not asked and 0 is returned, but the TMSF format is still
  // restored.
  const int32_t value = Media() ? AnswerInt(status) : 0;
  Send("set cdaudio time format tmsf wait");
  return value;
}

}  // namespace

void CD_Init() {
  Send("close cdaudio");
  Send("open cdaudio");
}

double CD_Present() {
  Open();
  return Media() ? 1 : 0;
}

double CD_Number() {
  Open();
  if (!Media()) return 0;
  return AnswerInt("status cdaudio number of tracks");
}

double CD_Playing() {
  Open();
  if (!Media()) return 0;
  return Answered("status cdaudio mode", "playing") ? 1 : 0;
}

double CD_Paused() {
  Open();
  if (!Media()) return 0;
  g_answer[0] = 0;
  Send("status cdaudio mode");
  return std::strcmp(g_answer, "paused") == 0 || std::strcmp(g_answer, "stopped") == 0 ? 1 : 0;
}

double CD_Track() {
  Open();
  Send("set cdaudio time format tmsf wait");
  if (!Media()) return 0;
  g_answer[0] = 0;
  Send("status cdaudio position");
  // In TMSF the reply starts with the track number, and its first two characters are taken, so
  // "03:01:20:00" gives 3. An empty reply stops at its terminator and gives 0.
  const char two[3] = {g_answer[0], g_answer[0] ? g_answer[1] : char(0), 0};
  return std::atoi(two);
}

double CD_Length() { return AnswerIn("set cdaudio time format ms wait", "status cdaudio length wait"); }

double CD_TrackLength(int32_t track) {
  Open();
  // CD_Number reopens the device and gives 0 without a disc, so every track is rejected then.
  // Tracks run from 1 to the count.
  if (track < 1 || track > CD_Number()) return 0;
  Send("set cdaudio time format milliseconds wait");
  int32_t length = 0;
  if (Media()) {
    char command[256];
    std::snprintf(command, sizeof command, "status cdaudio length track %d", track);
    length = AnswerInt(command);
  }
  Send("set cdaudio time format tmsf wait");
  return length;
}

double CD_Position() {
  return AnswerIn("set cdaudio time format milliseconds wait", "status cdaudio position");
}

// The answer is "tt:mm:ss:ff"; the minutes and seconds give the position
// within the current track.
double CD_TrackPosition() {
  Open();
  Send("set cdaudio time format tmsf wait");
  if (!Media()) return 0;
  g_answer[0] = 0;
  Send("status cdaudio position");
  int track = 0, minutes = 0, seconds = 0, frames = 0;
  if (std::sscanf(g_answer, "%d:%d:%d:%d", &track, &minutes, &seconds, &frames) < 3) return 0;
  // Frames are read but not used, so the result moves in whole seconds: "02:01:30:40" gives (60 +
  // 30) * 1000 = 90000.
  return (minutes * 60.0 + seconds) * 1000.0;
}

void CD_Play(int32_t first, int32_t last) {
  Open();
  if (!Media()) return;
  Send("set cdaudio time format tmsf wait");
  if (last < first) return;
  // Tracks below 1 are raised to 1.
  first = first < 1 ? 1 : first;
  char command[256];
  // Under TMSF these are track numbers. When last reaches the track count, play runs to the end of
  // the disc. Otherwise it stops at the start of track last+1: first 2 and last 4 on a 10-track
  // disc send "play cdaudio from 2 to 5".
  if (last >= CD_Number()) std::snprintf(command, sizeof command, "play cdaudio from %d", first);
  else std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
  Send(command);
}

void CD_Stop() {
  if (Media()) Send("stop cdaudio");
}
void CD_Pause() {
  if (Media()) Send("pause cdaudio");
}
void CD_Resume() {
  if (Media()) Send("play cdaudio");
}

void CD_SetPosition(int32_t ms) {
  Open();
  if (!Media()) return;
  Send("set cdaudio time format milliseconds wait");
  char command[256];
  // CD_Playing is asked after the switch to milliseconds. A playing disc restarts play from ms,
  // while a stopped or paused one only seeks there.
  std::snprintf(command, sizeof command, CD_Playing() != 0 ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
  Send(command);
  Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms) {
  Open();
  if (!Media()) return;
  const int32_t track = int32_t(CD_Track());
  if (track <= 0) return;
  char position[64];
  // Builds a track:minutes:seconds position. ms 95500 on track 3 gives "3:1:35", and the leftover
  // 500 ms are dropped.
  std::snprintf(position, sizeof position, "%d:%d:%d", track, ms / 60000, (ms % 60000) / 1000);
  Send("set cdaudio time format tmsf wait");
  char command[256];
  std::snprintf(command, sizeof command, "%s%s", CD_Playing() != 0 ? "play cdaudio from " : "seek cdaudio to ",
                position);
  Send(command);
  Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
  Open();
  Send("set cdaudio door open");
}
void CD_CloseDoor() {
  Open();
  Send("set cdaudio door closed");
}

std::string MCI_Command(const char* command) {
  char answer[256] = {};
  // Uses its own zeroed 256-byte buffer rather than the shared one, so a command that writes no
  // reply returns an empty string.
  MCI_SendString(command, answer, sizeof answer);
  return answer;
}
