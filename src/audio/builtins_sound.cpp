// The audio_* built-ins: thin handlers over the audio system. While audio is
// disabled ("-noaudio") every handler leaves its result as the bridge made it.
#include "audio/audio_system.h"
#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "object/function_registry.h"

namespace {

#define UNUSED_ARGS (void)result, (void)args

bool Skip() { return Audio_Disabled(); }

GG_BUILTIN(F_AudioSystem) {
  (void)args;
  if (!Skip()) RValue_SetReal(result, Audio_SystemOption() ? 1 : 0);
}

GG_BUILTIN(F_AudioPlaySound) {
  if (Skip()) return;
  RValue_SetReal(result, Audio_PlaySound(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2) >= 1));
}

GG_BUILTIN(F_AudioPlaySoundAt) {
  if (Skip()) return;
  RValue_SetReal(result, Audio_PlaySoundAt(KWGetInt32(args, 0), KWGetFloat(args, 1), KWGetFloat(args, 2),
                                           KWGetFloat(args, 3), KWGetFloat(args, 4), KWGetFloat(args, 5),
                                           KWGetFloat(args, 6), KWGetReal(args, 7) >= 1, KWGetReal(args, 8)));
}

GG_BUILTIN(F_AudioStopSound) {
  UNUSED_ARGS;
  if (!Skip()) Audio_StopSound(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioPauseSound) {
  UNUSED_ARGS;
  if (!Skip()) Audio_PauseSound(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioResumeSound) {
  UNUSED_ARGS;
  if (!Skip()) Audio_ResumeSound(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioPauseAll) {
  UNUSED_ARGS;
  if (!Skip()) Audio_PauseAll();
}
GG_BUILTIN(F_AudioResumeAll) {
  UNUSED_ARGS;
  if (!Skip()) Audio_ResumeAll();
}
GG_BUILTIN(F_AudioStopAll) {
  UNUSED_ARGS;
  if (!Skip()) Audio_StopAll(false);
}

GG_BUILTIN(F_AudioIsPlaying) {
  if (!Skip()) RValue_SetReal(result, Audio_IsPlaying(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioIsPaused) {
  if (!Skip()) RValue_SetReal(result, Audio_IsPaused(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioExists) {
  if (!Skip()) RValue_SetReal(result, Audio_SoundExists(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioGetType) {
  if (!Skip()) RValue_SetReal(result, Audio_GetType(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioMasterGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetMasterGain(0, KWGetFloat(args, 0));
}
GG_BUILTIN(F_AudioSetMasterGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetMasterGain(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
GG_BUILTIN(F_AudioGetMasterGain) {
  if (!Skip()) RValue_SetReal(result, Audio_GetMasterGain(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioChannelNum) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetChannelCount(KWGetInt32(args, 0));
}

GG_BUILTIN(F_AudioSoundGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SoundGain(KWGetInt32(args, 0), KWGetFloat(args, 1), KWGetInt32(args, 2));
}
GG_BUILTIN(F_AudioSoundPitch) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SoundPitch(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
GG_BUILTIN(F_AudioSoundLength) {
  if (!Skip()) RValue_SetReal(result, Audio_GetSoundLength(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioSoundGetGain) {
  if (!Skip()) RValue_SetReal(result, Audio_GetGain(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioSoundGetPitch) {
  if (!Skip()) RValue_SetReal(result, Audio_GetPitch(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioGetName) {
  if (Skip()) return;
  const char* name = Audio_GetName(KWGetInt32(args, 0));
  RValue_Release(result);
  RValue_SetString(result, name);
}
GG_BUILTIN(F_AudioSoundSetTrackPosition) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetTrackPosition(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
GG_BUILTIN(F_AudioSoundGetTrackPosition) {
  if (!Skip()) RValue_SetReal(result, Audio_GetTrackPosition(KWGetInt32(args, 0)));
}

// The old music calls only say that they are gone.
#define DEPRECATED(handler, text)                         \
  GG_BUILTIN(handler) {                                \
    UNUSED_ARGS;                                          \
    if (!Skip()) err_csol->Output(text " :: deprecated function\n"); \
  }
DEPRECATED(F_AudioPlayMusic, "audio_play_music")
DEPRECATED(F_AudioStopMusic, "audio_stop_music")
DEPRECATED(F_AudioPauseMusic, "audio_pause_music")
DEPRECATED(F_AudioResumeMusic, "audio_resume_music")
DEPRECATED(F_AudioMusicGain, "audio_music_gain")
GG_BUILTIN(F_AudioMusicIsPlaying) {
  if (Skip()) return;
  err_csol->Output("audio_music_is_playing :: deprecated function\n");
  (void)args;
  RValue_SetReal(result, 0);
}

// ---- the sound resource built-ins ----
// Sounds live in the audio system, which this runner always uses: the calls
// that edit the legacy sound list have no list to edit and do nothing; the
// getters answer from the audio system, or as for a missing sound.

GG_BUILTIN(F_SoundExists) { RValue_SetReal(result, Audio_On() && Audio_SoundExists(KWGetInt32(args, 0)) ? 1 : 0); }
GG_BUILTIN(F_SoundName) {
  const int32_t index = KWGetInt32(args, 0);
  const char* name = Audio_On() ? Audio_GetName(index) : nullptr;
  RValue_SetString(result, name ? name : "<undefined>");
}
GG_BUILTIN(F_SoundGetKind) {
  (void)args;
  RValue_SetReal(result, -1);
}
GG_BUILTIN(F_SoundGetPreload) {
  (void)args;
  RValue_SetReal(result, 0);
}
GG_BUILTIN(F_SoundLegacyEdit) { (void)result, (void)args; }

}  // namespace

void Resource_RegisterSoundFunctions() {
  static const BuiltinSpec kSoundResource[] = {
      {"sound_exists", F_SoundExists, 1, 1},
      {"sound_name", F_SoundName, 1, 1},
      {"sound_get_name", F_SoundName, 1, 1},
      {"sound_get_kind", F_SoundGetKind, 1, 1},
      {"sound_get_preload", F_SoundGetPreload, 1, 1},
      {"sound_discard", F_SoundLegacyEdit, 1, 1},
      {"sound_restore", F_SoundLegacyEdit, 1, 1},
      {"sound_add", F_SoundLegacyEdit, 3, 1},
      {"sound_replace", F_SoundLegacyEdit, 4, 1},
      {"sound_delete", F_SoundLegacyEdit, 1, 1},
      {"audio_delete", F_SoundLegacyEdit, 1, 1},
  };
  Function_RegisterTable(kSoundResource);
}

void InitSoundFunctions() {
  // Emitters, listener positions, audio groups, buffer sounds, play queues, sync
  // groups, recording, the legacy sound_* calls and CD audio are not here:
  // only what the audio system below really does is registered.
  static const BuiltinSpec kSound[] = {
      {"audio_system", F_AudioSystem, 0, 1},
      {"audio_play_sound", F_AudioPlaySound, 3, 1},
      {"audio_play_sound_at", F_AudioPlaySoundAt, 9, 1},
      {"audio_stop_sound", F_AudioStopSound, 1, 1},
      {"audio_pause_sound", F_AudioPauseSound, 1, 1},
      {"audio_resume_sound", F_AudioResumeSound, 1, 1},
      {"audio_pause_all", F_AudioPauseAll, 0, 1},
      {"audio_resume_all", F_AudioResumeAll, 0, 1},
      {"audio_is_playing", F_AudioIsPlaying, 1, 1},
      {"audio_is_paused", F_AudioIsPaused, 1, 1},
      {"audio_exists", F_AudioExists, 1, 1},
      {"audio_master_gain", F_AudioMasterGain, 1, 1},
      {"audio_get_type", F_AudioGetType, 1, 1},
      {"audio_channel_num", F_AudioChannelNum, 1, 1},
      {"audio_play_music", F_AudioPlayMusic, 2, 0},
      {"audio_stop_music", F_AudioStopMusic, 0, 1},
      {"audio_pause_music", F_AudioPauseMusic, 0, 1},
      {"audio_resume_music", F_AudioResumeMusic, 0, 1},
      {"audio_music_is_playing", F_AudioMusicIsPlaying, 0, 1},
      {"audio_music_gain", F_AudioMusicGain, 2, 1},
      {"audio_sound_gain", F_AudioSoundGain, 3, 1},
      {"audio_sound_pitch", F_AudioSoundPitch, 2, 1},
      {"audio_stop_all", F_AudioStopAll, 0, 1},
      {"audio_sound_length", F_AudioSoundLength, 1, 1},
      {"audio_set_master_gain", F_AudioSetMasterGain, 2, 1},
      {"audio_get_master_gain", F_AudioGetMasterGain, 1, 1},
      {"audio_sound_get_gain", F_AudioSoundGetGain, 1, 1},
      {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, 1},
      {"audio_get_name", F_AudioGetName, 1, 1},
      {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, 1},
      {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, 1},
  };
  Function_RegisterTable(kSound);
}
