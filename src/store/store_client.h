// The store client: started while the built-ins are registered when the data
// image's header carries a store app id, pumped once a frame after the
// network poll, stopped at shutdown. Every steam_ built-in tests
// Steam_IsInitialised first and answers its default when it is false.
#pragma once

#include <cstdint>

class StoreBackend;

// The app id of the data image's header (0: no store app, the client never
// starts). Set by the header reader.
void Store_SetAppId(int32_t appId);
int32_t Store_AppId();

void Steam_Init();
bool Steam_IsInitialised();
void Steam_RunCallbacks();
void Steam_Shutdown();
// Starts the client, then registers the steam_ built-ins.
void InitSteamFunctions();

// The started library, or null.
StoreBackend* Store_Backend();

// Statistics (the pump stores pending changes).
void Steam_UserStats_Init(StoreBackend* backend);
void Steam_UserStats_Shutdown();
void Steam_StoreStats();
int32_t Steam_StatsReady();

// Library callbacks, delivered inside the backend's RunCallbacks.
void Store_OnUserStatsReceived(uint64_t gameId, int32_t result);
void Store_OnUserStatsStored(uint64_t gameId, int32_t result);
void Store_OnUserAchievementStored(uint64_t gameId);
void Store_OnOverlayActivated(bool active);
void Store_OnScreenshotRequested();
// Call results, by the API call handle their call answered.
void Store_OnLeaderboardFindResult(uint64_t call, uint64_t leaderboard, bool found, bool ioFailure);
void Store_OnLeaderboardScoreUploaded(uint64_t call, bool success, uint64_t leaderboard, int32_t score,
                                      bool scoreChanged, bool ioFailure);
void Store_OnLeaderboardScoresDownloaded(uint64_t call, uint64_t leaderboard, uint64_t entries, int32_t count,
                                         bool ioFailure);

// Leaderboards: made with the statistics, freed with them.
void Steam_Leaderboards_Init();
void Steam_Leaderboards_Shutdown();

// Forgets the started state and the failed flag (a fresh process, for tests).
void Store_ResetForTests();
