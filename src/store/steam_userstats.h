// The achievement and statistics built-ins.
#pragma once

#include "core/builtin_table.h"

// Except the resets, which leave the result untouched, each of these answers -1 when the client is
// not initialised.
GG_BUILTIN(F_SteamSetAchievement);
GG_BUILTIN(F_SteamGetAchievement);
GG_BUILTIN(F_SteamClearAchievement);
GG_BUILTIN(F_SteamSetStatInt);
GG_BUILTIN(F_SteamSetStatFloat);
GG_BUILTIN(F_SteamSetStatAvgRate);
GG_BUILTIN(F_SteamGetStatInt);
GG_BUILTIN(F_SteamGetStatFloat);
GG_BUILTIN(F_SteamResetAllStats);
GG_BUILTIN(F_SteamResetAllStatsAchievements);
GG_BUILTIN(F_SteamStatsReady);
