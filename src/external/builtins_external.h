// Registration of the external_ built-ins (with the miscellaneous family,
// unless the data image's header turns external calls off).
#pragma once

void External_RegisterBuiltins();
