// The leaderboard built-ins.
#pragma once

#include "core/builtin_table.h"

// Each line declares one leaderboard built-in through GG_BUILTIN; score uploads have four separate
// forms: plain, Ext, Buffer and BufferExt.
GG_BUILTIN(F_SteamCreateLeaderboard);
GG_BUILTIN(F_SteamUploadScore);
GG_BUILTIN(F_SteamUploadScoreExt);
GG_BUILTIN(F_SteamUploadScoreBuffer);
GG_BUILTIN(F_SteamUploadScoreBufferExt);
GG_BUILTIN(F_SteamDownloadScores);
GG_BUILTIN(F_SteamDownloadScoresAroundUser);
GG_BUILTIN(F_SteamDownloadFriendsScores);
