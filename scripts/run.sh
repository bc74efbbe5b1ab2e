#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it: scripts/run.sh [switches...]
# Only the game is built (the program, its image and the sounds beside it),
# not the tests or benchmarks; the parallel jobs are as many as the cores
# and the free memory allow (a compile job can take about 1.5 GB).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cores=$(nproc)
free_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
jobs=$(( free_kb / (1536 * 1024) ))
if (( jobs > cores )); then jobs=$cores; fi
if (( jobs < 1 )); then jobs=1; fi
# A configured tree reconfigures itself when a CMake file changes (the build
# checks), so configuring again would only cost time.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target grubble -j "$jobs"
exec ./build/grubble "$@"
