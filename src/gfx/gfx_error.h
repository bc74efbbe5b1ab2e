// Where the graphics code reports failures: through the engine's error
// reporter (a fatal one ends the process). Device messages (failed calls,
// frame statistics) go to the error console.
#pragma once

void Gfx_ReportError(bool fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));
