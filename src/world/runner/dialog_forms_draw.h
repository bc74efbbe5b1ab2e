// The drawing of the platform's dialog forms (text entry, login, files) in
// the runner's window.
#pragma once

void DialogForms_Install();
void DialogForms_Remove();
