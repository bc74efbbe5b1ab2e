#include "gfx/gfx_error.h"

#include "core/error.h"

#include <cstdarg>
#include <cstdio>

void Gfx_ReportError(bool fatal, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (fatal) KWError("%s", text);
  else ReportError(text, false);
}
