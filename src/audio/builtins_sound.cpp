// The audio_* built-ins: thin handlers over the audio system. While audio is
// disabled ("-noaudio") every handler leaves its result as the bridge made it.
#include "audio/audio_system.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/function_registry.h"

namespace {

#define AUDIO_HANDLER(name) void name(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
#define UNUSED_ARGS (void)result, (void)args

bool Skip() { return Audio_Disabled(); }

AUDIO_HANDLER(F_AudioSystem) {
  (void)args;
  if (!Skip()) RValue_SetReal(result, Audio_SystemOption() ? 1 : 0);
}

AUDIO_HANDLER(F_AudioPlaySound) {
  if (Skip()) return;
  RValue_SetReal(result, Audio_PlaySound(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2) >= 1));
}

AUDIO_HANDLER(F_AudioStopSound) {
  UNUSED_ARGS;
  if (!Skip()) Audio_StopSound(KWGetInt32(args, 0));
}
AUDIO_HANDLER(F_AudioPauseSound) {
  UNUSED_ARGS;
  if (!Skip()) Audio_PauseSound(KWGetInt32(args, 0));
}
AUDIO_HANDLER(F_AudioResumeSound) {
  UNUSED_ARGS;
  if (!Skip()) Audio_ResumeSound(KWGetInt32(args, 0));
}
AUDIO_HANDLER(F_AudioPauseAll) {
  UNUSED_ARGS;
  if (!Skip()) Audio_PauseAll();
}
AUDIO_HANDLER(F_AudioResumeAll) {
  UNUSED_ARGS;
  if (!Skip()) Audio_ResumeAll();
}
AUDIO_HANDLER(F_AudioStopAll) {
  UNUSED_ARGS;
  if (!Skip()) Audio_StopAll(false);
}

AUDIO_HANDLER(F_AudioIsPlaying) {
  if (!Skip()) RValue_SetReal(result, Audio_IsPlaying(KWGetInt32(args, 0)) ? 1 : 0);
}
AUDIO_HANDLER(F_AudioIsPaused) {
  if (!Skip()) RValue_SetReal(result, Audio_IsPaused(KWGetInt32(args, 0)) ? 1 : 0);
}
AUDIO_HANDLER(F_AudioExists) {
  if (!Skip()) RValue_SetReal(result, Audio_SoundExists(KWGetInt32(args, 0)) ? 1 : 0);
}
AUDIO_HANDLER(F_AudioGetType) {
  if (!Skip()) RValue_SetReal(result, Audio_GetType(KWGetInt32(args, 0)));
}
AUDIO_HANDLER(F_AudioMasterGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetMasterGain(0, KWGetFloat(args, 0));
}
AUDIO_HANDLER(F_AudioSetMasterGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetMasterGain(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
AUDIO_HANDLER(F_AudioGetMasterGain) {
  if (!Skip()) RValue_SetReal(result, Audio_GetMasterGain(KWGetInt32(args, 0)));
}
AUDIO_HANDLER(F_AudioChannelNum) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetChannelCount(KWGetInt32(args, 0));
}

AUDIO_HANDLER(F_AudioSoundGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SoundGain(KWGetInt32(args, 0), KWGetFloat(args, 1), KWGetInt32(args, 2));
}
AUDIO_HANDLER(F_AudioSoundPitch) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SoundPitch(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
AUDIO_HANDLER(F_AudioSoundLength) {
  if (!Skip()) RValue_SetReal(result, Audio_GetSoundLength(KWGetInt32(args, 0)));
}
AUDIO_HANDLER(F_AudioSoundGetGain) {
  if (!Skip()) RValue_SetReal(result, Audio_GetGain(KWGetInt32(args, 0)));
}
AUDIO_HANDLER(F_AudioSoundGetPitch) {
  if (!Skip()) RValue_SetReal(result, Audio_GetPitch(KWGetInt32(args, 0)));
}
AUDIO_HANDLER(F_AudioGetName) {
  if (Skip()) return;
  const char* name = Audio_GetName(KWGetInt32(args, 0));
  RValue_Release(result);
  RValue_SetString(result, name);
}
AUDIO_HANDLER(F_AudioSoundSetTrackPosition) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetTrackPosition(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
AUDIO_HANDLER(F_AudioSoundGetTrackPosition) {
  if (!Skip()) RValue_SetReal(result, Audio_GetTrackPosition(KWGetInt32(args, 0)));
}

// The old music calls only say that they are gone.
#define DEPRECATED(handler, text)                         \
  AUDIO_HANDLER(handler) {                                \
    UNUSED_ARGS;                                          \
    if (!Skip()) err_csol->Output(text " :: deprecated function\n"); \
  }
DEPRECATED(F_AudioPlayMusic, "audio_play_music")
DEPRECATED(F_AudioStopMusic, "audio_stop_music")
DEPRECATED(F_AudioPauseMusic, "audio_pause_music")
DEPRECATED(F_AudioResumeMusic, "audio_resume_music")
DEPRECATED(F_AudioMusicGain, "audio_music_gain")
AUDIO_HANDLER(F_AudioMusicIsPlaying) {
  if (Skip()) return;
  err_csol->Output("audio_music_is_playing :: deprecated function\n");
  (void)args;
  RValue_SetReal(result, 0);
}

}  // namespace

void InitSoundFunctions() {
  // Listener positions, emitters, audio groups, buffer sounds, play queues, sync
  // groups, recording, the legacy sound_* calls and CD audio are not here:
  // only what the audio system below really does is registered.
  Function_Add("audio_system", F_AudioSystem, 0, true);
  Function_Add("audio_play_sound", F_AudioPlaySound, 3, true);
  Function_Add("audio_stop_sound", F_AudioStopSound, 1, true);
  Function_Add("audio_pause_sound", F_AudioPauseSound, 1, true);
  Function_Add("audio_resume_sound", F_AudioResumeSound, 1, true);
  Function_Add("audio_pause_all", F_AudioPauseAll, 0, true);
  Function_Add("audio_resume_all", F_AudioResumeAll, 0, true);
  Function_Add("audio_is_playing", F_AudioIsPlaying, 1, true);
  Function_Add("audio_is_paused", F_AudioIsPaused, 1, true);
  Function_Add("audio_exists", F_AudioExists, 1, true);
  Function_Add("audio_master_gain", F_AudioMasterGain, 1, true);
  Function_Add("audio_get_type", F_AudioGetType, 1, true);
  Function_Add("audio_channel_num", F_AudioChannelNum, 1, true);
  Function_Add("audio_play_music", F_AudioPlayMusic, 2, false);
  Function_Add("audio_stop_music", F_AudioStopMusic, 0, true);
  Function_Add("audio_pause_music", F_AudioPauseMusic, 0, true);
  Function_Add("audio_resume_music", F_AudioResumeMusic, 0, true);
  Function_Add("audio_music_is_playing", F_AudioMusicIsPlaying, 0, true);
  Function_Add("audio_music_gain", F_AudioMusicGain, 2, true);
  Function_Add("audio_sound_gain", F_AudioSoundGain, 3, true);
  Function_Add("audio_sound_pitch", F_AudioSoundPitch, 2, true);
  Function_Add("audio_stop_all", F_AudioStopAll, 0, true);
  Function_Add("audio_sound_length", F_AudioSoundLength, 1, true);
  Function_Add("audio_set_master_gain", F_AudioSetMasterGain, 2, true);
  Function_Add("audio_get_master_gain", F_AudioGetMasterGain, 1, true);
  Function_Add("audio_sound_get_gain", F_AudioSoundGetGain, 1, true);
  Function_Add("audio_sound_get_pitch", F_AudioSoundGetPitch, 1, true);
  Function_Add("audio_get_name", F_AudioGetName, 1, true);
  Function_Add("audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, true);
  Function_Add("audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, true);
}
