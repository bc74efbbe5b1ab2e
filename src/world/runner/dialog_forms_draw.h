// The runner's dialog forms in its window: the platform's modal forms (text
// entry, login, files) drawn while they hold the game, and the asynchronous
// dialogs' forms, shown over the game's frames while it runs and fed the
// window's input between frames.
#pragma once

#include "os/window.h"

// Sets up both (the runner's start with a window); Remove undoes it.
void DialogForms_Install();
void DialogForms_Remove();
// Draws the asynchronous dialog's form, if one is up, over the frame being
// finished; true when it did. Over a frame the game did not draw (its draw
// events are off), the form is drawn on the plain backdrop of the modal
// forms, and the frame must be shown for the player to see what takes
// their keys.
bool DialogForms_DrawOver(bool gameDrewFrame);
// Offers a window message to the asynchronous dialog's form: true when the
// form took it (the game does not see it). The form takes the keyboard
// whole, and the left button on its panel; the game keeps the rest, and the
// releases of keys and buttons that went down before the form came up.
bool DialogForms_TakeMessage(const os::Message& message);
