/*
 * Formats an error into 1024 bytes, cutting longer text, prints it to the release console, and
 * exits with status 1 when fatal.
 */
#include "gfx/gfx_error.h"

#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void Gfx_ReportError(bool fatal, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  rel_csol->Output("ERROR!!! :: %s%s\n", fatal ? "FATAL " : "", text);
  if (fatal) std::exit(1);
}
