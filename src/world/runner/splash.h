// The start-up splash ("Splash!" of the start-up sequence).
#pragma once

// Whether start-up shows a splash: not headless, and the header asks for the
// built-in image or the program folder has "splash.png".
bool Splash_Wanted();
// Five frames of the splash; nothing when none is wanted or its image
// cannot be read.
void ShowSplash();
