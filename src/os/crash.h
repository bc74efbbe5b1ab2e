// Fatal-signal handling for unattended runs: the handler runs on its own
// stack, so a stack overflow is reported too.
#pragma once

#include <cstdint>

namespace os {

// handler(code, address): code is the signal number, address the faulting
// address when the signal has one. The handler must not return.
void InstallCrashHandlers(void (*handler)(uint32_t code, void* address));
void RemoveCrashHandlers();

// Async-signal-safe output to standard output.
void CrashWrite(const char* text);

}  // namespace os
