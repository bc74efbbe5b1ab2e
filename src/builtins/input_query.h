// The dialogs that ask the player something: a line of text, a yes-or-no
// question, a message to acknowledge, a user name and password; and the
// open and save file dialogs. Each text dialog has a modal form that
// answers at once and an asynchronous form that answers later as an
// asynchronous "other" event 63 whose map carries the request id and the
// answer. Every dialog leaves full screen first.
#pragma once

#include <cstdint>
#include <string>

#include "os/dialog_forms.h"

// The modal forms: false for Cancel (out untouched) or No.
bool InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, std::string* out);
bool InputQuery_ShowQuestion(const char* caption, const char* question);

// The asynchronous forms: the request id. The oldest pending request is the
// one on screen; the next one shows once its answer has been delivered.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message);
int32_t InputQuery_LoginAsync(const char* defaultUser, const char* defaultPassword);
// Requests still waiting (tests and the end of a pass).
int32_t InputQuery_PendingCount();

// The runner that shows the asynchronous dialogs as forms over its window
// while the game goes on: it sets the host, draws the form each frame and
// hands it the window's input. Without a host they are the platform's modal
// dialogs.
void InputQuery_SetFormHost(bool hosted);
// The form on screen laid out for the window's size; false when none is.
bool InputQuery_FormView(int windowWidth, int windowHeight, os::FormView* view);
// One input for the form on screen; false when none is. OK or Cancel
// (Yes or No) answers the request and takes the form away.
bool InputQuery_FormTake(const os::FormInput& input);

// The file dialogs: the chosen path, or an empty text for none. The current
// directory is kept as it was.
std::string IO_GetOpenFileName(const char* filter, const char* defaultName, const char* folder, const char* title);
std::string IO_GetSaveFileName(const char* filter, const char* defaultName, const char* folder, const char* title);
// The extension a save filter asks for: the text after the first full stop
// that follows the first bar, up to the next bar ("Text|*.txt|All|*.*" gives
// "txt"); empty when there is none.
std::string IO_SaveFilterExtension(const char* filter);
