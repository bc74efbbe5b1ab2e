// The direct-call cores of compiled game code, installed in one place.
#pragma once

void FastPaths_InstallWorld();
