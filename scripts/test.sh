#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in the normal
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

# Optimised lightly (the sanitizers' usual setting) with assertions kept: the
# game suites run several times faster than unoptimised.
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DGG_SANITIZE=ON -DGG_BUILD_BENCH=OFF
# The game's room-by-room suites build a whole game image per test, which is
# slow under the sanitizers; they run in the normal build above, and the
# play-through runs the whole game under the sanitizers here.
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 \
  -E '^(enemy_tests|frame_tests|player_tests|level_objects_tests|game_effects_tests|story_tests|story_acts34_tests|boss_tests)$'

# The fuzz targets under libFuzzer for a bounded time each (clang only):
# target:seed folder:seconds. New inputs go to scratch folders; the seeds in
# fuzz/corpus stay as they are.
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGG_FUZZ=ON -DGG_SANITIZE=ON -DGG_BUILD_TESTS=OFF -DGG_BUILD_BENCH=OFF >/dev/null
  targets="loader_fuzz:loader:30 image_decode_fuzz:image_decode:30 vector_sprite_fuzz:vector_sprite:15 save_reader_fuzz:save_reader:30
    content_text_fuzz:content_text:20 ini_fuzz:ini:15 sound_file_fuzz:sound_file:20
    audio_group_fuzz:audio_group:15
    command_line_fuzz:command_line:10 file_readers_fuzz:file_readers:20
    art_source_fuzz:art_source:15 sound_source_fuzz:sound_source:15 room_maps_fuzz:room_maps:15
    locale_fuzz:locale:5 achievement_cache_fuzz:achievement_cache:5 ds_text_fuzz:ds_text:20
    ds_json_fuzz:ds_json:10 file_formats_fuzz:file_formats:20 input_files_fuzz:input_files:20
    highscore_fuzz:highscore:5 net_packets_fuzz:net_packets:15
    debugger_request_fuzz:debugger_request:15 script_json_fuzz:script_json:15 script_regexp_fuzz:script_regexp:20
    extension_chunk_fuzz:extension_chunk:10 vm_fuzz:vm:30 vm_script_fuzz:vm:20
    model_text_fuzz:model_text:10 debug_info_fuzz:debug_info:10 skeleton_fuzz:skeleton:15"
  names=""
  for target in $targets; do names="$names ${target%%:*}"; done
  # shellcheck disable=SC2086
  cmake --build build-fuzz --target $names
  for target in $targets; do
    name=${target%%:*}
    rest=${target#*:}
    seeds=${rest%%:*}
    seconds=${rest##*:}
    rm -rf "build-fuzz/corpus-$seeds" && mkdir -p "build-fuzz/corpus-$seeds"
    # An outline font of the system, when there is one, seeds the font reader.
    if [ "$seeds" = file_readers ] && [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]; then
      { printf '\002'; cat /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; } >"build-fuzz/corpus-$seeds/font"
    fi
    "build-fuzz/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build-fuzz/ "build-fuzz/corpus-$seeds" "fuzz/corpus/$seeds"
  done
fi
