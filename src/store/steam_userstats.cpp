// Achievements and statistics: usable once the client has sent the user's
// statistics; changes are marked and stored together by the frame's pump.
#include "store/steam_userstats.h"

#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "store/store_backend.h"
#include "store/store_client.h"

namespace {

// ready becomes true only on a successful statistics receipt for this game; changed is set by a
// successful write and cleared when storing succeeds.
struct UserStatsState {
  bool ready = false;
  bool changed = false;
  bool listening = false;  // the listener exists
};
UserStatsState g_Stats;

// Records of other games are ignored.
bool ForThisGame(uint64_t gameId) {
  // False also when there is no backend.
  StoreBackend* b = Store_Backend();
  return b && gameId == uint64_t(b->GetAppID());
}

// The statistics interface when the built-ins may use it; else the result
// already holds the answer (-1 not initialised, 0 statistics not ready).
StoreBackend* Ready(RValue* result) {
  if (!Steam_IsInitialised()) {
    RValue_SetReal(result, -1.0);
    return nullptr;
  }
  // The 0 is written before the ready check, so a built-in that stops here, or a getter whose read
  // fails, answers 0.
  RValue_SetReal(result, 0.0);
  return g_Stats.ready ? Store_Backend() : nullptr;
}

// Only a successful write marks a change for the next store.
void Answer(RValue* result, bool ok, bool marksChanged) {
  RValue_SetReal(result, ok ? 1.0 : 0.0);
  if (ok && marksChanged) g_Stats.changed = true;
}

}  // namespace

// Called while the client starts, before it counts as initialised.
void Steam_UserStats_Init(StoreBackend* backend) {
  // Resetting first means a restart starts unready and unchanged.
  g_Stats = UserStatsState{};
  g_Stats.listening = true;
  Steam_Leaderboards_Init();
  // The statistics arrive later through Store_OnUserStatsReceived, which sets ready.
  if (backend->HasUserStats()) backend->RequestCurrentStats();
}

void Steam_UserStats_Shutdown() {
  g_Stats = UserStatsState{};
  Steam_Leaderboards_Shutdown();
}

int32_t Steam_StatsReady() { return g_Stats.ready ? 1 : 0; }

void Steam_StoreStats() {
  StoreBackend* b = Store_Backend();
  // Does nothing until there is a change to send.
  if (!b || !g_Stats.ready || !g_Stats.changed) return;
  err_csol->Output("StoreStats called\n");
  // On failure changed stays true, so the next call tries again.
  g_Stats.changed = !b->StoreStats();
}

void Store_OnUserStatsReceived(uint64_t gameId, int32_t result) {
  if (!g_Stats.listening || !ForThisGame(gameId)) return;
  // Any result but 1 only logs; ready keeps its value.
  if (result == 1) {
    err_csol->Output("Received stats and achievements from Steam\n");
    g_Stats.ready = true;
  } else {
    err_csol->Output("RequestStats - failed: %d\n", int(result));
  }
}

void Store_OnUserStatsStored(uint64_t gameId, int32_t result) {
  if (!g_Stats.listening || !ForThisGame(gameId)) return;
  if (result == 1) {
    err_csol->Output("StoreStats - success\n");
  } else if (result == 8) {
    err_csol->Output("StoreStats - some failed to validate\n");
  } else {
    err_csol->Output("Error storing stats\n");
  }
}

void Store_OnUserAchievementStored(uint64_t gameId) {
  if (!g_Stats.listening || !ForThisGame(gameId)) return;
  err_csol->Output("achievement store SUCCESS\n");
}

GG_BUILTIN(F_SteamSetAchievement) {
  if (StoreBackend* b = Ready(result)) Answer(result, b->SetAchievement(KWGetString(args, 0)), true);
}

GG_BUILTIN(F_SteamGetAchievement) {
  if (StoreBackend* b = Ready(result)) {
    bool achieved = false;
    // Answers 1 only when the read succeeds and the achievement is set.
    Answer(result, b->GetAchievement(KWGetString(args, 0), &achieved) && achieved, false);
  }
}

GG_BUILTIN(F_SteamClearAchievement) {
  if (StoreBackend* b = Ready(result)) Answer(result, b->ClearAchievement(KWGetString(args, 0)), true);
}

GG_BUILTIN(F_SteamSetStatInt) {
  if (StoreBackend* b = Ready(result)) Answer(result, b->SetStatInt(KWGetString(args, 0), KWGetInt32(args, 1)), true);
}

GG_BUILTIN(F_SteamSetStatFloat) {
  if (StoreBackend* b = Ready(result)) {
    Answer(result, b->SetStatFloat(KWGetString(args, 0), float(KWGetReal(args, 1))), true);
  }
}

GG_BUILTIN(F_SteamSetStatAvgRate) {
  if (StoreBackend* b = Ready(result)) {
    Answer(result, b->UpdateAvgRateStat(KWGetString(args, 0), float(KWGetReal(args, 1)), KWGetReal(args, 2)), true);
  }
}

GG_BUILTIN(F_SteamGetStatInt) {
  if (StoreBackend* b = Ready(result)) {
    int32_t value = 0;
    // When the read fails, the result keeps the 0 written by Ready.
    if (b->GetStatInt(KWGetString(args, 0), &value)) RValue_SetReal(result, double(value));
  }
}

GG_BUILTIN(F_SteamGetStatFloat) {
  if (StoreBackend* b = Ready(result)) {
    float value = 0;
    if (b->GetStatFloat(KWGetString(args, 0), &value)) RValue_SetReal(result, double(value));
  }
}

namespace {
// The result is left untouched. A change is marked even without the statistics interface, so the
// next Steam_StoreStats still calls StoreStats.
void ResetAll(RValue* result, bool achievementsToo) {
  if (!Steam_IsInitialised()) return;
  StoreBackend* b = Store_Backend();
  if (!g_Stats.ready) return;
  if (b->HasUserStats()) b->ResetAllStats(achievementsToo);
  g_Stats.changed = true;
  (void)result;
}
}  // namespace

GG_BUILTIN(F_SteamResetAllStats) { ResetAll(result, false); }
GG_BUILTIN(F_SteamResetAllStatsAchievements) { ResetAll(result, true); }

GG_BUILTIN(F_SteamStatsReady) {
  // Answers -1 when not initialised, else 1 or 0 by readiness.
  RValue_SetReal(result, Steam_IsInitialised() ? double(Steam_StatsReady()) : -1.0);
}
