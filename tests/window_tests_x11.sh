#!/bin/sh
# The window tests once more in a real X window, as at a desktop: started by
# CTest under xvfb-run with SDL's x11 driver, where GLX keeps no readable
# picture in a window's front buffer after a swap (the offscreen driver the
# other runs use does). Arguments: pairs of a test program and its filter,
# run in turn; the first failure ends the run.
set -e
[ -n "$DISPLAY" ] || { echo "no X display: run under xvfb-run" >&2; exit 1; }
while [ $# -ge 2 ]; do
  "$1" --gtest_filter="$2"
  shift 2
done
