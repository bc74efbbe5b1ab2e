// Where the graphics code reports failures. Runtime errors go to the
// release console as "ERROR!!! :: %s"; a fatal one ends the process.
// Device messages (failed calls, frame statistics) go to the error console.
#pragma once

void Gfx_ReportError(bool fatal, const char* format, ...) __attribute__((format(printf, 2, 3)));
