// The audio_* built-ins: thin handlers over the audio system. While audio is
// disabled ("-noaudio") every handler leaves its result as the bridge made it.
#include <cmath>

#include "audio/audio_system.h"
#include "audio/cd_audio.h"
#include "audio/legacy_sound.h"
#include "core/console.h"
#include "core/error.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "gfx/debug_overlay.h"
#include "object/function_registry.h"

namespace {

#define UNUSED_ARGS (void)result, (void)args

// Skip is the one gate for the audio_* handlers. When it returns true, a handler returns before
// touching result, so the script gets the value the bridge set up before the call.
bool Skip() { return Audio_Disabled(); }

// When audio is enabled, Audio_SystemOption is reported as the real 1 or 0, since script values
// are reals.
GG_BUILTIN(F_AudioSystem) {
  (void)args;
  if (!Skip()) RValue_SetReal(result, Audio_SystemOption() ? 1 : 0);
}

// When audio is disabled the handler returns early and leaves result untouched, like every handler
// gated by Skip.
GG_BUILTIN(F_AudioPlaySound) {
  if (Skip()) return;
  // The third argument becomes a flag by comparing it with 1 rather than testing for non-zero. So
  // 0.5 counts as false while 1 or 2 count as true. For example, (snd, 10, 1) passes snd, 10.0 and
  // true. The second argument goes through unchanged as a real, and whatever Audio_PlaySound
  // returns is stored as a real.
  RValue_SetReal(result, Audio_PlaySound(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2) >= 1));
}

GG_BUILTIN(F_AudioPlaySoundAt) {
  if (Skip()) return;
  // Nine arguments are read. The first is an int32. The next six are narrowed from script reals to
  // float. The eighth is a flag via >= 1, and the ninth goes through as a real. The order here
  // must match the argument order the script uses.
  RValue_SetReal(result, Audio_PlaySoundAt(KWGetInt32(args, 0), KWGetFloat(args, 1), KWGetFloat(args, 2),
                                           KWGetFloat(args, 3), KWGetFloat(args, 4), KWGetFloat(args, 5),
                                           KWGetFloat(args, 6), KWGetReal(args, 7) >= 1, KWGetReal(args, 8)));
}

// Stop, pause and resume take one int32 argument and leave result untouched. This holds whether or
// not audio is enabled.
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
// The pause-all and resume-all calls take no arguments and write no result.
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
  // The flag passed to Audio_StopAll is always false from this built-in.
  if (!Skip()) Audio_StopAll(false);
}

// The query handlers convert a bool into 1 or 0. The numeric getters pass their value through as a
// real.
GG_BUILTIN(F_AudioIsPlaying) {
  if (!Skip()) RValue_SetReal(result, Audio_IsPlaying(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioIsPaused) {
  if (!Skip()) RValue_SetReal(result, Audio_IsPaused(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioExists) {
  if (!Skip()) RValue_SetReal(result, Audio_SoundExists(KWGetInt32(args, 0)) ? 1 : 0);
}
// Audio_GetType's numeric answer is stored unchanged, with no conversion to 1 or 0.
GG_BUILTIN(F_AudioGetType) {
  if (!Skip()) RValue_SetReal(result, Audio_GetType(KWGetInt32(args, 0)));
}
// This one-argument form always targets index 0 and takes the gain from argument 0. Its
// two-argument sibling below takes the index from argument 0 and the gain from argument 1.
GG_BUILTIN(F_AudioMasterGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetMasterGain(0, KWGetFloat(args, 0));
}
GG_BUILTIN(F_AudioSetMasterGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetMasterGain(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
// The gain is read back for the index given as the only argument.
GG_BUILTIN(F_AudioGetMasterGain) {
  if (!Skip()) RValue_SetReal(result, Audio_GetMasterGain(KWGetInt32(args, 0)));
}
// The channel count is read as an int32 and passed on. No result is written.
GG_BUILTIN(F_AudioChannelNum) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SetChannelCount(KWGetInt32(args, 0));
}

// The first and third arguments are read as int32 and the second is narrowed to float.
GG_BUILTIN(F_AudioSoundGain) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SoundGain(KWGetInt32(args, 0), KWGetFloat(args, 1), KWGetInt32(args, 2));
}
GG_BUILTIN(F_AudioSoundPitch) {
  UNUSED_ARGS;
  if (!Skip()) Audio_SoundPitch(KWGetInt32(args, 0), KWGetFloat(args, 1));
}
// The length, gain, pitch and track-position getters all return whatever the audio system reports,
// as a real.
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
  // The name is fetched before result is touched, so the argument is read while result still holds
  // its bridge value.
  const char* name = Audio_GetName(KWGetInt32(args, 0));
  // RValue_Release frees result's previous contents before the string is written. The real setters
  // elsewhere in this file don't need this step.
  RValue_Release(result);
  RValue_SetString(result, name);
}
// The track position is narrowed to float. The getter below returns it as a real.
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
// Each DEPRECATED line expands to a handler that, when audio is enabled, prints the given name
// followed by " :: deprecated function" to err_csol. It ignores its arguments and leaves result
// untouched. For example, audio_stop_music prints "audio_stop_music :: deprecated function".
DEPRECATED(F_AudioPlayMusic, "audio_play_music")
DEPRECATED(F_AudioStopMusic, "audio_stop_music")
DEPRECATED(F_AudioPauseMusic, "audio_pause_music")
DEPRECATED(F_AudioResumeMusic, "audio_resume_music")
DEPRECATED(F_AudioMusicGain, "audio_music_gain")
GG_BUILTIN(F_AudioMusicIsPlaying) {
  // This one is written out by hand rather than through the macro because, unlike the others, it
  // must also give a result.
  if (Skip()) return;
  err_csol->Output("audio_music_is_playing :: deprecated function\n");
  (void)args;
  // Setting 0 means a script testing this call gets false, not the bridge's initial value.
  RValue_SetReal(result, 0);
}


// SetText releases result's old contents and then stores the string. It is shared by the
// group-name, MCI and sound-name handlers.
void SetText(RValue* result, const char* text) {
  RValue_Release(result);
  RValue_SetString(result, text);
}

// An unsigned mask as the real it is.
double MaskReal(uint32_t mask) { return double(mask); }

// ---- audio: the play calls on emitters ----

GG_BUILTIN(F_AudioPlaySoundOn) {
  // Two int32 arguments, a flag from the third via >= 1, and the fourth as a real. Whatever
  // Audio_PlaySoundOn returns becomes the result.
  if (Skip()) return;
  RValue_SetReal(result, Audio_PlaySoundOn(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetReal(args, 2) >= 1,
                                           KWGetReal(args, 3)));
}

// ---- emitters and the listener ----

GG_BUILTIN(F_AudioListenerPosition) {
  // The forms without an index always address index 0. The audio_listener_set_* forms take the
  // index as argument 0 and shift the remaining arguments by one.
  if (!Skip()) Audio_ListenerPosition(0, KWGetReal(args, 0), KWGetReal(args, 1), KWGetReal(args, 2));
}
GG_BUILTIN(F_AudioListenerVelocity) {
  if (!Skip()) Audio_ListenerVelocity(0, KWGetReal(args, 0), KWGetReal(args, 1), KWGetReal(args, 2));
}
GG_BUILTIN(F_AudioListenerOrientation) {
  if (Skip()) return;
  // The six orientation values are gathered into a local array in argument order before one call.
  // For example, arguments (0,0,1,0,1,0) give v = {0,0,1,0,1,0}.
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = KWGetReal(args, i);
  Audio_ListenerOrientation(0, v);
}
GG_BUILTIN(F_AudioListenerSetPosition) {
  if (!Skip())
    Audio_ListenerPosition(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3));
}
GG_BUILTIN(F_AudioListenerSetVelocity) {
  if (!Skip())
    Audio_ListenerVelocity(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3));
}
GG_BUILTIN(F_AudioListenerSetOrientation) {
  if (Skip()) return;
  double v[6];
  // Arguments are read from i + 1 because argument 0 is the index. A call with seven arguments (2,
  // a,b,c,d,e,f) gives v = {a..f} and index 2.
  for (int i = 0; i < 6; ++i) v[i] = KWGetReal(args, i + 1);
  Audio_ListenerOrientation(KWGetInt32(args, 0), v);
}
// The listener data for the given index is returned as a real.
GG_BUILTIN(F_AudioListenerGetData) {
  if (!Skip()) RValue_SetReal(result, Audio_ListenerGetData(KWGetInt32(args, 0)));
}
// Emitter position and velocity take an int32 first, then three reals. They write no result.
GG_BUILTIN(F_AudioEmitterPosition) {
  if (!Skip())
    Audio_EmitterPosition(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3));
}
GG_BUILTIN(F_AudioEmitterVelocity) {
  if (!Skip())
    Audio_EmitterVelocity(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3));
}
// Audio_CreateEmitter's return is stored as a real. The free and exists handlers take it back as
// an int32 argument.
GG_BUILTIN(F_AudioEmitterCreate) {
  if (!Skip()) RValue_SetReal(result, Audio_CreateEmitter());
}
GG_BUILTIN(F_AudioEmitterFree) {
  if (!Skip()) Audio_FreeEmitter(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioEmitterExists) {
  if (!Skip()) RValue_SetReal(result, Audio_EmitterExists(KWGetInt32(args, 0)) ? 1 : 0);
}
// The falloff model is passed as an int32, and the per-emitter falloff below takes three reals
// after the int32 argument.
GG_BUILTIN(F_AudioFalloffSetModel) {
  if (!Skip()) Audio_FalloffSetModel(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioEmitterGain) {
  if (!Skip()) Audio_EmitterSetGain(KWGetInt32(args, 0), KWGetReal(args, 1));
}
GG_BUILTIN(F_AudioEmitterPitch) {
  if (!Skip()) Audio_EmitterSetPitch(KWGetInt32(args, 0), KWGetReal(args, 1));
}
GG_BUILTIN(F_AudioEmitterFalloff) {
  if (!Skip()) Audio_EmitterFalloff(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetReal(args, 2), KWGetReal(args, 3));
}
#define EMITTER_GETTER(handler, field)                                                             \
  GG_BUILTIN(handler) {                                                                            \
    if (!Skip()) RValue_SetReal(result, Audio_EmitterGet(KWGetInt32(args, 0), AudioEmitterField::field)); \
  }
// Each EMITTER_GETTER line expands to a handler that reads one field, chosen by an
// AudioEmitterField enumerator, for the emitter in argument 0. Adding a getter takes one line here
// plus an entry in the registration table.
EMITTER_GETTER(F_AudioEmitterGetGain, kGain)
EMITTER_GETTER(F_AudioEmitterGetPitch, kPitch)
EMITTER_GETTER(F_AudioEmitterGetX, kX)
EMITTER_GETTER(F_AudioEmitterGetY, kY)
EMITTER_GETTER(F_AudioEmitterGetZ, kZ)
EMITTER_GETTER(F_AudioEmitterGetVx, kVx)
EMITTER_GETTER(F_AudioEmitterGetVy, kVy)
EMITTER_GETTER(F_AudioEmitterGetVz, kVz)

GG_BUILTIN(F_AudioSoundGetListenerMask) {
  // MaskReal turns the 32-bit mask into a double. A double holds every uint32_t exactly, so
  // 0xFFFFFFFF comes back as 4294967295 with no rounding.
  if (!Skip()) RValue_SetReal(result, MaskReal(Audio_SoundGetListenerMask(KWGetInt32(args, 0))));
}
GG_BUILTIN(F_AudioSoundSetListenerMask) {
  // The setters read the mask with KWGetUint32, so it reaches the audio system as an unsigned
  // 32-bit value.
  if (!Skip()) Audio_SoundSetListenerMask(KWGetInt32(args, 0), KWGetUint32(args, 1));
}
GG_BUILTIN(F_AudioEmitterGetListenerMask) {
  if (!Skip()) RValue_SetReal(result, MaskReal(Audio_EmitterGetListenerMask(KWGetInt32(args, 0))));
}
GG_BUILTIN(F_AudioEmitterSetListenerMask) {
  if (!Skip()) Audio_EmitterSetListenerMask(KWGetInt32(args, 0), KWGetUint32(args, 1));
}
GG_BUILTIN(F_AudioGetListenerMask) {
  // The global listener mask takes no argument and is returned through the same conversion.
  if (!Skip()) RValue_SetReal(result, MaskReal(Audio_GlobalListenerMask()));
}
GG_BUILTIN(F_AudioSetListenerMask) {
  if (!Skip()) Audio_SetListenerMask(KWGetUint32(args, 0));
}
GG_BUILTIN(F_AudioGetListenerInfo) {
  if (!Skip()) RValue_SetReal(result, Audio_GetListenerInfo(KWGetInt32(args, 0)));
}
// Whenever audio is enabled, the listener count is the constant 1. The audio system is not
// consulted.
GG_BUILTIN(F_AudioGetListenerCount) {
  if (!Skip()) RValue_SetReal(result, 1);
}

// ---- audio groups ----

GG_BUILTIN(F_AudioGroupLoad) {
  // Load, unload and is-loaded turn the audio system's bool into 1 or 0. The load-progress value
  // passes through as a real.
  if (!Skip()) RValue_SetReal(result, AudioGroup_LoadFile(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioGroupUnload) {
  if (!Skip()) RValue_SetReal(result, AudioGroup_Unload(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioGroupIsLoaded) {
  if (!Skip()) RValue_SetReal(result, AudioGroup_IsLoaded(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioGroupLoadProgress) {
  if (!Skip()) RValue_SetReal(result, AudioGroup_LoadProgress(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioGroupName) {
  // The group name comes back as a string through SetText.
  if (!Skip()) SetText(result, AudioGroup_GetName(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioGroupStopAll) {
  if (!Skip()) Audio_GroupStopAll(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioGroupSetGain) {
  // The group gain call reads an int32, a float and an int32, and writes no result.
  if (!Skip()) Audio_SetGroupGain(KWGetInt32(args, 0), KWGetFloat(args, 1), KWGetInt32(args, 2));
}

// ---- buffer sounds, play queues, recording, streams ----

GG_BUILTIN(F_AudioCreateBufferSound) {
  if (Skip()) return;
  // All six arguments are read as int32 and the audio system's return is stored as a real.
  RValue_SetReal(result, Audio_CreateBufferSound(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2),
                                                 KWGetInt32(args, 3), KWGetInt32(args, 4), KWGetInt32(args, 5)));
}
GG_BUILTIN(F_AudioFreeBufferSound) {
  // Freeing a buffer sound or a play queue gives 1 or 0 from the call's bool.
  if (!Skip()) RValue_SetReal(result, Audio_FreeBufferSound(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioCreatePlayQueue) {
  if (!Skip())
    RValue_SetReal(result, Audio_CreatePlayQueue(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2)));
}
GG_BUILTIN(F_AudioFreePlayQueue) {
  if (!Skip()) RValue_SetReal(result, Audio_FreePlayQueue(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioQueueSound) {
  if (Skip()) return;
  // Four int32 arguments are passed on, and Audio_QueueSound's return becomes the result.
  RValue_SetReal(result, Audio_QueueSound(KWGetInt32(args, 0), KWGetInt32(args, 1), KWGetInt32(args, 2),
                                          KWGetInt32(args, 3)));
}
GG_BUILTIN(F_AudioStartRecording) {
  if (!Skip()) RValue_SetReal(result, Audio_StartRecording(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioStopRecording) { RValue_SetReal(result, Audio_StopRecording(KWGetInt32(args, 0))); }
GG_BUILTIN(F_AudioGetRecorderCount) {
  if (!Skip()) RValue_SetReal(result, Audio_GetRecorderCount());
}
GG_BUILTIN(F_AudioGetRecorderInfo) {
  if (!Skip()) RValue_SetReal(result, Audio_GetRecorderInfo(KWGetInt32(args, 0)));
}
// The only argument is read as a string and handed to Audio_CreateStream. Its return is stored as
// a real, and destroy takes that value back as an int32.
GG_BUILTIN(F_AudioCreateStream) {
  if (!Skip()) RValue_SetReal(result, Audio_CreateStream(KWGetString(args, 0)));
}
GG_BUILTIN(F_AudioDestroyStream) {
  if (!Skip()) RValue_SetReal(result, Audio_DestroyStream(KWGetInt32(args, 0)));
}

// ---- sync groups ----

GG_BUILTIN(F_AudioCreateSyncGroup) {
  // The single argument becomes a flag via >= 1 before the sync group is created.
  if (!Skip()) RValue_SetReal(result, Audio_CreateSyncGroup(KWGetReal(args, 0) >= 1));
}
GG_BUILTIN(F_AudioDestroySyncGroup) {
  if (!Skip()) Audio_DestroySyncGroup(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioPlayInSyncGroup) {
  // Only the first two arguments are read and passed on as int32.
  if (!Skip()) RValue_SetReal(result, Audio_PlayInSyncGroup(KWGetInt32(args, 0), KWGetInt32(args, 1)));
}
GG_BUILTIN(F_AudioStartSyncGroup) {
  if (!Skip()) Audio_StartSyncGroup(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioPauseSyncGroup) {
  if (!Skip()) Audio_PauseSyncGroup(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioResumeSyncGroup) {
  if (!Skip()) Audio_ResumeSyncGroup(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioStopSyncGroup) {
  if (!Skip()) Audio_StopSyncGroup(KWGetInt32(args, 0));
}
GG_BUILTIN(F_AudioSyncGroupGetTrackPos) {
  if (!Skip()) RValue_SetReal(result, Audio_SyncGroupGetTrackPos(KWGetInt32(args, 0)));
}
GG_BUILTIN(F_AudioSyncGroupDebug) {
  if (Skip()) return;
  const int32_t group = KWGetInt32(args, 0);
  // The assignment replaces all of DebugOverlayFlags, not just one bit. A group of -1 clears every
  // overlay, and any other group switches the overlay to DEBUG_OVERLAY_AUDIO_SYNC alone. For
  // example, 2 sets the flags to that bit and -1 sets them to 0.
  DebugOverlayFlags = group != -1 ? uint32_t(DEBUG_OVERLAY_AUDIO_SYNC) : 0u;
  // The overlay flags are set first, and the same group value, -1 included, is then handed to the
  // audio system.
  Audio_SetSyncGroupDebug(group);
}
GG_BUILTIN(F_AudioSyncGroupIsPlaying) {
  // Because && short-circuits, Audio_SyncGroupIsPlaying runs only when Audio_SystemOption is true;
  // otherwise the result is 0.
  if (!Skip()) RValue_SetReal(result, Audio_SystemOption() && Audio_SyncGroupIsPlaying(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_AudioDebug) {
  // This also overwrites DebugOverlayFlags wholesale, so it and audio_sync_group_debug replace
  // each other's setting. An argument of 1 or more selects DEBUG_OVERLAY_AUDIO, anything below
  // clears the flags.
  if (!Skip()) DebugOverlayFlags = KWGetReal(args, 0) >= 1 ? uint32_t(DEBUG_OVERLAY_AUDIO) : 0u;
}

// ---- the legacy sound interface ----

// The legacy calls act only while the older sound system is the image's.
bool LegacyOff() { return Audio_SystemOption() || Audio_Disabled(); }

// sound_play and sound_loop share Sound_Play and differ only in the flag passed: false here, true
// for looping.
GG_BUILTIN(F_SoundPlay) {
  if (!LegacyOff()) Sound_Play(KWGetInt32(args, 0), false);
}
GG_BUILTIN(F_SoundLoop) {
  if (!LegacyOff()) Sound_Play(KWGetInt32(args, 0), true);
}
GG_BUILTIN(F_SoundStop) {
  if (!LegacyOff()) Sound_Stop(KWGetInt32(args, 0));
}
GG_BUILTIN(F_SoundStopAll) {
  if (!LegacyOff()) Sound_StopAll();
}
// The legacy query writes 1 or 0 only when the legacy system is active. Otherwise result keeps its
// bridge value.
GG_BUILTIN(F_SoundIsPlaying) {
  if (!LegacyOff()) RValue_SetReal(result, Sound_IsPlaying(KWGetInt32(args, 0)) ? 1 : 0);
}
GG_BUILTIN(F_SoundVolume) {
  if (!LegacyOff()) Sound_Volume(KWGetInt32(args, 0), KWGetReal(args, 1));
}
GG_BUILTIN(F_SoundFade) {
  // The fade reads an int32, a real and then an int32 as its third argument.
  if (!LegacyOff()) Sound_Fade(KWGetInt32(args, 0), KWGetReal(args, 1), KWGetInt32(args, 2));
}
GG_BUILTIN(F_SoundGlobalVolume) {
  if (!LegacyOff()) Sound_GlobalVolume(KWGetReal(args, 0));
}
// Accepted and without effect; those that name a sound still check it.
GG_BUILTIN(F_SoundWithSoundNoEffect) {
  // This handler is registered for sound_pan, the sound_effect_* calls and the sound_3d_* calls.
  // It reads only argument 0 and passes it to Sound_Check, however many arguments the call has.
  if (!LegacyOff()) Sound_Check(KWGetInt32(args, 0));
}
// The empty body leaves result as the bridge made it, whatever the audio settings.
GG_BUILTIN(F_SoundNoEffect) {}

// ---- CD audio ----

GG_BUILTIN(F_CdInit) { CD_Init(); }
// None of the CD handlers consult Skip or LegacyOff. They run whether or not audio is disabled.
GG_BUILTIN(F_CdPresent) { RValue_SetReal(result, CD_Present()); }
GG_BUILTIN(F_CdNumber) { RValue_SetReal(result, CD_Number()); }
GG_BUILTIN(F_CdPlaying) { RValue_SetReal(result, CD_Playing()); }
GG_BUILTIN(F_CdPaused) { RValue_SetReal(result, CD_Paused()); }
GG_BUILTIN(F_CdTrack) { RValue_SetReal(result, CD_Track()); }
GG_BUILTIN(F_CdLength) { RValue_SetReal(result, CD_Length()); }
// The track number is read as an int32. The other getters take no arguments and store their value
// as a real.
GG_BUILTIN(F_CdTrackLength) { RValue_SetReal(result, CD_TrackLength(KWGetInt32(args, 0))); }
GG_BUILTIN(F_CdPosition) { RValue_SetReal(result, CD_Position()); }
GG_BUILTIN(F_CdTrackPosition) { RValue_SetReal(result, CD_TrackPosition()); }
// cd_play passes two int32 arguments.
GG_BUILTIN(F_CdPlay) { CD_Play(KWGetInt32(args, 0), KWGetInt32(args, 1)); }
GG_BUILTIN(F_CdStop) { CD_Stop(); }
GG_BUILTIN(F_CdPause) { CD_Pause(); }
GG_BUILTIN(F_CdResume) { CD_Resume(); }
GG_BUILTIN(F_CdSetPosition) { CD_SetPosition(KWGetInt32(args, 0)); }
GG_BUILTIN(F_CdSetTrackPosition) { CD_SetTrackPosition(KWGetInt32(args, 0)); }
GG_BUILTIN(F_CdOpenDoor) { CD_OpenDoor(); }
GG_BUILTIN(F_CdCloseDoor) { CD_CloseDoor(); }
// The pointer from c_str() stays valid only until the end of this full expression, so SetText has
// to be called in the same statement as MCI_Command.
GG_BUILTIN(F_MciCommand) { SetText(result, MCI_Command(KWGetString(args, 0)).c_str()); }
// ---- the sound resource built-ins ----
// With the audio system in use the getters answer from it and the editing
// calls do nothing, leaving their result as the bridge made it; otherwise
// all of them work on the legacy sound table.

bool AudioInUse() { return Audio_SystemOption(); }

// These resource handlers are gated by AudioInUse only, not by Skip. They answer even while audio
// is disabled.
GG_BUILTIN(F_SoundExists) {
  const int32_t index = KWGetInt32(args, 0);
  // On the audio-system path both Audio_On and Audio_SoundExists must hold. Otherwise the legacy
  // table decides.
  const bool exists = AudioInUse() ? Audio_On() && Audio_SoundExists(index) : Sound_Exists(index);
  RValue_SetReal(result, exists ? 1 : 0);
}
GG_BUILTIN(F_SoundName) {
  const int32_t index = KWGetInt32(args, 0);
  // The name is null when the audio system is in use but Audio_On is false, or when the getter
  // finds nothing. SetText then stores "<undefined>".
  const char* name = AudioInUse() ? (Audio_On() ? Audio_GetName(index) : nullptr) : Sound_GetName(index);
  SetText(result, name ? name : "<undefined>");
}
GG_BUILTIN(F_SoundGetKind) {
  // The kind is -1 whenever the audio system is in use or Sound_Data finds no entry for the index.
  const LegacySoundEntry* s = AudioInUse() ? nullptr : Sound_Data(KWGetInt32(args, 0));
  RValue_SetReal(result, s ? s->kind : -1);
}
GG_BUILTIN(F_SoundGetPreload) {
  const LegacySoundEntry* s = AudioInUse() ? nullptr : Sound_Data(KWGetInt32(args, 0));
  // The preload flag is 1 only if a legacy entry exists and has preload set; otherwise it is 0.
  RValue_SetReal(result, s && s->preload ? 1 : 0);
}
GG_BUILTIN(F_SoundDiscard) {
  (void)result;
  // Discard and restore act only on the legacy table and never write result.
  if (!AudioInUse()) Sound_Discard(KWGetInt32(args, 0));
}
GG_BUILTIN(F_SoundRestore) {
  (void)result;
  if (!AudioInUse()) Sound_Restore(KWGetInt32(args, 0));
}
GG_BUILTIN(F_SoundAdd) {
  if (AudioInUse()) return;
  // Unlike the >= 1 flags elsewhere, the third argument here is read with KWGetBool.
  RValue_SetReal(result, Sound_Add(KWGetString(args, 0), KWGetInt32(args, 1), KWGetBool(args, 2)));
}
GG_BUILTIN(F_SoundReplace) {
  if (AudioInUse()) return;
  const int32_t index = KWGetInt32(args, 0);
  // Because && short-circuits, Sound_Replace runs only for an existing index. A missing index
  // yields 0 without any error report, unlike sound_delete.
  const bool replaced =
      Sound_Exists(index) && Sound_Replace(index, KWGetString(args, 1), KWGetInt32(args, 2), KWGetBool(args, 3));
  RValue_SetReal(result, replaced ? 1 : 0);
}
GG_BUILTIN(F_SoundDelete) {
  if (AudioInUse()) return;
  const int32_t index = KWGetInt32(args, 0);
  // A missing index is reported through ReportError with false as its second argument, and the
  // result is set to 0 before returning.
  if (!Sound_Exists(index)) {
    ReportError("Trying to delete non-existing sound.", false);
    RValue_SetReal(result, 0);
    return;
  }
  // Only an existing index reaches Sound_Delete, and its bool becomes 1 or 0.
  RValue_SetReal(result, Sound_Delete(index) ? 1 : 0);
}

}  // namespace

// Registers the sound resource built-ins. sound_name and sound_get_name share F_SoundName, and
// audio_delete reuses F_SoundDelete, so those names behave identically.
void Resource_RegisterSoundFunctions() {
  // The table is a function-local static const array, so it lives for the whole program and is
  // built only once.
  static const BuiltinSpec kSoundResource[] = {
      {"sound_exists", F_SoundExists, 1, 1},
      {"sound_name", F_SoundName, 1, 1},
      {"sound_get_name", F_SoundName, 1, 1},
      {"sound_get_kind", F_SoundGetKind, 1, 1},
      {"sound_get_preload", F_SoundGetPreload, 1, 1},
      {"sound_discard", F_SoundDiscard, 1, 1},
      {"sound_restore", F_SoundRestore, 1, 1},
      {"sound_add", F_SoundAdd, 3, 1},
      {"sound_replace", F_SoundReplace, 4, 1},
      {"sound_delete", F_SoundDelete, 1, 1},
      {"audio_delete", F_SoundDelete, 1, 1},
  };
  // The whole table is handed over in one call.
  Function_RegisterTable(kSoundResource);
}

// Registers the legacy sound, CD and audio_* built-ins in a single table. Several names map to the
// same handler, such as F_SoundWithSoundNoEffect and F_SoundNoEffect.
void InitSoundFunctions() {
  // Like the resource table, this is a static const array built only once and kept for the
  // program's lifetime.
  static const BuiltinSpec kSound[] = {
      // The legacy sound interface.
      {"sound_play", F_SoundPlay, 1, 0},
      {"sound_loop", F_SoundLoop, 1, 0},
      {"sound_stop", F_SoundStop, 1, 0},
      {"sound_stop_all", F_SoundStopAll, 0, 0},
      {"sound_isplaying", F_SoundIsPlaying, 1, 0},
      {"sound_volume", F_SoundVolume, 2, 0},
      {"sound_fade", F_SoundFade, 3, 0},
      {"sound_pan", F_SoundWithSoundNoEffect, 2, 0},
      {"sound_background_tempo", F_SoundNoEffect, 1, 0},
      {"sound_global_volume", F_SoundGlobalVolume, 1, 0},
      {"sound_set_search_directory", F_SoundNoEffect, 1, 0},
      {"sound_effect_set", F_SoundWithSoundNoEffect, 2, 1},
      {"sound_effect_chorus", F_SoundWithSoundNoEffect, 8, 1},
      {"sound_effect_compressor", F_SoundWithSoundNoEffect, 7, 1},
      {"sound_effect_echo", F_SoundWithSoundNoEffect, 6, 1},
      {"sound_effect_flanger", F_SoundWithSoundNoEffect, 8, 1},
      {"sound_effect_gargle", F_SoundWithSoundNoEffect, 3, 1},
      {"sound_effect_equalizer", F_SoundWithSoundNoEffect, 4, 1},
      {"sound_effect_reverb", F_SoundWithSoundNoEffect, 5, 1},
      {"sound_3d_set_sound_position", F_SoundWithSoundNoEffect, 4, 1},
      {"sound_3d_set_sound_velocity", F_SoundWithSoundNoEffect, 4, 1},
      {"sound_3d_set_sound_distance", F_SoundWithSoundNoEffect, 3, 1},
      {"sound_3d_set_sound_cone", F_SoundWithSoundNoEffect, 7, 1},
      // CD audio and media control.
      {"cd_init", F_CdInit, 0, 1},
      {"cd_present", F_CdPresent, 0, 1},
      {"cd_number", F_CdNumber, 0, 1},
      {"cd_playing", F_CdPlaying, 0, 1},
      {"cd_paused", F_CdPaused, 0, 1},
      {"cd_track", F_CdTrack, 0, 1},
      {"cd_length", F_CdLength, 0, 1},
      {"cd_track_length", F_CdTrackLength, 1, 1},
      {"cd_position", F_CdPosition, 0, 1},
      {"cd_track_position", F_CdTrackPosition, 0, 1},
      {"cd_play", F_CdPlay, 2, 1},
      {"cd_stop", F_CdStop, 0, 1},
      {"cd_pause", F_CdPause, 0, 1},
      {"cd_resume", F_CdResume, 0, 1},
      {"cd_set_position", F_CdSetPosition, 1, 1},
      {"cd_set_track_position", F_CdSetTrackPosition, 1, 1},
      {"cd_open_door", F_CdOpenDoor, 0, 1},
      {"cd_close_door", F_CdCloseDoor, 0, 1},
      {"MCI_command", F_MciCommand, 1, 1},
      // The audio system.
      {"audio_listener_position", F_AudioListenerPosition, 3, 1},
      {"audio_listener_velocity", F_AudioListenerVelocity, 3, 1},
      {"audio_listener_orientation", F_AudioListenerOrientation, 6, 1},
      {"audio_emitter_position", F_AudioEmitterPosition, 4, 1},
      {"audio_emitter_velocity", F_AudioEmitterVelocity, 4, 1},
      {"audio_system", F_AudioSystem, 0, 1},
      {"audio_emitter_create", F_AudioEmitterCreate, 0, 1},
      {"audio_emitter_free", F_AudioEmitterFree, 1, 1},
      {"audio_play_sound", F_AudioPlaySound, 3, 1},
      {"audio_play_sound_on", F_AudioPlaySoundOn, 4, 1},
      {"audio_play_sound_at", F_AudioPlaySoundAt, 9, 1},
      {"audio_falloff_set_model", F_AudioFalloffSetModel, 1, 1},
      {"audio_stop_sound", F_AudioStopSound, 1, 1},
      {"audio_pause_sound", F_AudioPauseSound, 1, 1},
      {"audio_resume_sound", F_AudioResumeSound, 1, 1},
      {"audio_pause_all", F_AudioPauseAll, 0, 1},
      {"audio_resume_all", F_AudioResumeAll, 0, 1},
      {"audio_is_playing", F_AudioIsPlaying, 1, 1},
      {"audio_is_paused", F_AudioIsPaused, 1, 1},
      {"audio_exists", F_AudioExists, 1, 1},
      {"audio_master_gain", F_AudioMasterGain, 1, 1},
      {"audio_emitter_exists", F_AudioEmitterExists, 1, 1},
      {"audio_get_type", F_AudioGetType, 1, 1},
      {"audio_emitter_gain", F_AudioEmitterGain, 2, 1},
      {"audio_emitter_pitch", F_AudioEmitterPitch, 2, 1},
      {"audio_emitter_falloff", F_AudioEmitterFalloff, 4, 1},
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
      {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1, 1},
      {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1, 1},
      {"audio_emitter_get_x", F_AudioEmitterGetX, 1, 1},
      {"audio_emitter_get_y", F_AudioEmitterGetY, 1, 1},
      {"audio_emitter_get_z", F_AudioEmitterGetZ, 1, 1},
      {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1, 1},
      {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1, 1},
      {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1, 1},
      {"audio_listener_set_position", F_AudioListenerSetPosition, 4, 1},
      {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4, 1},
      {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7, 1},
      {"audio_listener_get_data", F_AudioListenerGetData, 1, 1},
      {"audio_set_master_gain", F_AudioSetMasterGain, 2, 1},
      {"audio_get_master_gain", F_AudioGetMasterGain, 1, 1},
      {"audio_sound_get_gain", F_AudioSoundGetGain, 1, 1},
      {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1, 1},
      {"audio_get_name", F_AudioGetName, 1, 1},
      {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2, 1},
      {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1, 1},
      {"audio_group_load", F_AudioGroupLoad, 1, 0},
      {"audio_group_unload", F_AudioGroupUnload, 1, 0},
      {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1, 0},
      {"audio_group_load_progress", F_AudioGroupLoadProgress, 1, 0},
      {"audio_group_name", F_AudioGroupName, 1, 0},
      {"audio_group_stop_all", F_AudioGroupStopAll, 1, 0},
      {"audio_group_set_gain", F_AudioGroupSetGain, 3, 0},
      {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6, 0},
      {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1, 0},
      {"audio_create_play_queue", F_AudioCreatePlayQueue, 3, 0},
      {"audio_free_play_queue", F_AudioFreePlayQueue, 1, 0},
      {"audio_queue_sound", F_AudioQueueSound, 4, 0},
      {"audio_start_recording", F_AudioStartRecording, 1, 0},
      {"audio_stop_recording", F_AudioStopRecording, 1, 0},
      {"audio_get_recorder_count", F_AudioGetRecorderCount, 0, 0},
      {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1, 0},
      {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1, 1},
      {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2, 1},
      {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1, 1},
      {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2, 1},
      {"audio_get_listener_mask", F_AudioGetListenerMask, 0, 1},
      {"audio_set_listener_mask", F_AudioSetListenerMask, 1, 1},
      {"audio_get_listener_info", F_AudioGetListenerInfo, 1, 1},
      {"audio_get_listener_count", F_AudioGetListenerCount, 0, 1},
      {"audio_create_sync_group", F_AudioCreateSyncGroup, 1, 0},
      {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1, 0},
      {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4, 0},
      {"audio_start_sync_group", F_AudioStartSyncGroup, 1, 0},
      {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1, 0},
      {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1, 0},
      {"audio_stop_sync_group", F_AudioStopSyncGroup, 1, 0},
      {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1, 0},
      {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1, 0},
      {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1, 0},
      {"audio_create_stream", F_AudioCreateStream, 1, 0},
      {"audio_destroy_stream", F_AudioDestroyStream, 1, 0},
      {"audio_debug", F_AudioDebug, 1, 0},
  };
  // The table is registered in one call, after which every name in it is available to scripts.
  Function_RegisterTable(kSound);
}
