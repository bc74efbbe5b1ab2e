#!/usr/bin/env bash
# Installs what is missing, builds one tree with clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (with the fuzzers' coverage), runs every test
# in it, then runs each fuzz target of the same tree for a bounded time;
# gcc reads the same sources for its warnings meanwhile.
#
# One tree serves all three: the libraries are compiled once, the tests and
# the fuzz targets link against them, and the benchmarks are built there too
# so that they keep compiling. ccache, when present, makes a rerun fast.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
dir=build-check
export SDL_AUDIODRIVER=dummy
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export CCACHE_BASEDIR="$PWD"
started=$(date +%s)
elapsed() { echo "$(($(date +%s) - started)) s"; }

# Optimised lightly (the sanitizers' usual setting), line tables only for the
# reports' stacks, assertions kept. The build's output is kept: a compiler
# warning fails the test command at its end, after the tests and fuzzers have
# had their say (ccache replays a cached compile's warnings, so a fresh tree
# sees them all; an existing one sees those of the files it compiles).
mkdir -p "$dir"
CC=clang CXX=clang++ ./scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DGG_SANITIZE=ON -DGG_FUZZ=ON 2>&1 |
  tee "$dir/build-output.txt"
warnings=$(grep -E 'warning:' "$dir/build-output.txt" || true)
echo "built in $(elapsed)"
if [ -n "$warnings" ]; then
  echo "the build printed warnings (the test command will fail after the tests):"
  echo "$warnings"
fi

# gcc's warnings too: the program scripts/run.sh builds is compiled by gcc,
# which warns of what clang lets pass. Each translation unit of this tree
# is checked by gcc for syntax only (no code is made), as the run.sh tree
# compiles it (the memory pools on), at the lowest priority while the tests
# and the fuzzers run: it takes the time they leave over. That is some 35
# minutes of processor time, more than a 2-core machine has to spare within
# the test command's time, so it runs where there are at least 6 cores (or
# with GG_GCC_WARNINGS=1). Everywhere, a check of the test sources finds the
# one kind gcc has reported here and clang never sees: a check macro as the
# unbraced body of an if, whose hidden else gcc calls ambiguous.
gcc_syntax() {
  # The run.sh tree's build type in place of this tree's: its optimisation
  # level and NDEBUG change what the headers and the code's own conditions
  # let through, and so what gcc has to read. Debug information is left out.
  local c_flags cxx_flags
  c_flags=$(sed -n 's/^CMAKE_C_FLAGS_RELWITHDEBINFO:STRING=//p' "$dir/CMakeCache.txt" | sed 's/\(^\| \)-g[0-9]*\b//g')
  cxx_flags=$(sed -n 's/^CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=//p' "$dir/CMakeCache.txt" | sed 's/\(^\| \)-g[0-9]*\b//g')
  sed -n 's/^ *"command": "\(.*\)",$/\1/p' "$dir/compile_commands.json" |
    sed -e 's/\\\(.\)/\1/g' \
      -e 's/ -fsanitize=[^ ]*//g' -e 's/ -fno-sanitize-recover=[^ ]*//g' -e 's/ -fno-omit-frame-pointer//' \
      -e 's/ -DGG_NO_POOLS=1//' -e 's/ -DNDEBUG//g' -e 's/ -O[0-9a-z]*//g' -e 's/ -g[0-9]*//g' \
      -e "s#^[^ ]*clang++ #g++ $cxx_flags #" -e "s#^[^ ]*clang #gcc $c_flags #" \
      -e 's/ -o [^ ]*//' -e 's/ -c / -fsyntax-only /' |
    grep -v '\.S$' |
    nice -n 19 xargs -d '\n' -P "$jobs" -n 1 bash -c 'eval "$1" 2>&1 || echo "gcc: error: $1"' _
}
unbraced_checks() {
  git ls-files -z -- 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp' |
    xargs -0 awk '
      function say(line) { print FILENAME ":" line ": warning: a check as the unbraced body of an if (gcc: -Wdangling-else)" }
      FNR == 1 { pending = 0 }
      pending { if ($0 !~ /^[[:space:]]*else/) say(pending); pending = 0 }
      /^[[:space:]]*(} *)?(else +)?if *\(.*\) *(EXPECT|ASSERT)_[A-Z_0-9]+\(/ { say(FNR); held = 0; next }
      held && /^[[:space:]]*(EXPECT|ASSERT)_[A-Z_0-9]+\(/ { pending = held }
      { held = ($0 ~ /^[[:space:]]*(} *)?(else +)?if *\(.*\)[[:space:]]*$/) ? FNR : 0 }'
}
gcc_pid=""
: >"$dir/gcc-output.txt"
unbraced_checks >"$dir/unbraced-output.txt" || true
if [ "$jobs" -ge 6 ] || [ "${GG_GCC_WARNINGS:-}" = 1 ]; then
  gcc_syntax >"$dir/gcc-output.txt" 2>&1 &
  gcc_pid=$!
else
  echo "gcc's reading of every translation unit is left out on $jobs cores (GG_GCC_WARNINGS=1 asks for it)"
fi

ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 1500
echo "tested in $(elapsed)"

# The fuzz targets under libFuzzer for a bounded time each: target:seed
# folder:seconds, several at once where there are cores for them. New inputs
# go to scratch folders; the seeds in fuzz/corpus stay as they are.
targets="loader_fuzz:loader:30 image_decode_fuzz:image_decode:30 vector_sprite_fuzz:vector_sprite:15 save_reader_fuzz:save_reader:30
  content_text_fuzz:content_text:20 ini_fuzz:ini:15 sound_file_fuzz:sound_file:20
  audio_group_fuzz:audio_group:15 media_player_fuzz:media_player:15
  command_line_fuzz:command_line:10 file_readers_fuzz:file_readers:20
  art_source_fuzz:art_source:15 sound_source_fuzz:sound_source:15 room_maps_fuzz:room_maps:15
  locale_fuzz:locale:5 achievement_cache_fuzz:achievement_cache:5 ds_text_fuzz:ds_text:20
  ds_json_fuzz:ds_json:10 file_formats_fuzz:file_formats:20 input_files_fuzz:input_files:20
  highscore_fuzz:highscore:5 net_packets_fuzz:net_packets:15
  debugger_request_fuzz:debugger_request:15 script_json_fuzz:script_json:15 script_regexp_fuzz:script_regexp:20
  extension_chunk_fuzz:extension_chunk:10 vm_fuzz:vm:30 vm_script_fuzz:vm:20
  model_text_fuzz:model_text:10 debug_info_fuzz:debug_info:10 skeleton_fuzz:skeleton:15"
fuzz_jobs=$((jobs < 4 ? jobs : 4))
fuzz_one() {
  local name=${1%%:*} rest=${1#*:}
  local seeds=${rest%%:*} seconds=${rest##*:}
  local scratch="$dir/corpus-$name" log="$dir/fuzz-$name.log"
  rm -rf "$scratch" && mkdir -p "$scratch"
  # An outline font of the system, when there is one, seeds the font reader.
  if [ "$seeds" = file_readers ] && [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]; then
    { printf '\002'; cat /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; } >"$scratch/font"
  fi
  if "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/$name-" "$scratch" "fuzz/corpus/$seeds" >"$log" 2>&1; then
    echo "fuzz $name: ${seconds} s, $(grep -o 'Done [0-9]* runs' "$log" | tail -1)"
  else
    echo "fuzz $name: FAILED (its output follows)"
    tail -n 80 "$log"
    return 1
  fi
}
export -f fuzz_one
export dir
# shellcheck disable=SC2086
printf '%s\n' $targets | xargs -P "$fuzz_jobs" -I{} bash -c 'fuzz_one "$@"' _ {}
echo "fuzzed in $(elapsed)"

[ -z "$gcc_pid" ] || { wait "$gcc_pid" || true; echo "gcc read every translation unit by $(elapsed)"; }
gcc_warnings=$(grep -h -E 'warning:|error:' "$dir/gcc-output.txt" "$dir/unbraced-output.txt" || true)
if [ -n "$gcc_warnings" ]; then
  warnings=$(printf '%s\n%s' "$warnings" "$gcc_warnings" | sed '/^$/d')
fi

if [ -n "$warnings" ]; then
  echo "FAILED: the build printed $(echo "$warnings" | wc -l) warning lines:"
  echo "$warnings"
  exit 1
fi
