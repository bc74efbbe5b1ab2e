#!/bin/sh
# Runs the growth benchmarks (bench/ds/growth_bench.cpp) and, beside them,
# the same work in Lua 5.4 (bench/peers/growth.lua), and prints per workload
# the cost per element at 25,000 and 400,000 elements, the ratio of the two
# (a cliff shows as a ratio well above 1) and our cost over Lua's.
# Usage: bench/run_peers.sh [build folder]   (configured with GG_BUILD_BENCH=ON)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
bin="$build/bench/ds/bench_ds_growth"
if [ ! -x "$bin" ]; then
  echo "no $bin: configure with -DGG_BUILD_BENCH=ON and build bench_ds_growth" >&2
  exit 1
fi
# The peer is Debian's Lua 5.4, installed here for the benchmarks only.
if ! command -v lua5.4 >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  { apt-get install -y -qq lua5.4 || { apt-get update -qq && apt-get install -y -qq lua5.4; }; } >/dev/null 2>&1 || true
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$bin" --benchmark_format=json --benchmark_out="$out/ours.json" --benchmark_out_format=json >/dev/null
if command -v lua5.4 >/dev/null 2>&1; then
  for n in 25000 400000; do lua5.4 "$here/peers/growth.lua" "$n"; done >"$out/lua.txt"
else
  echo "lua5.4 not installed: no peer column" >&2
  : >"$out/lua.txt"
fi
python3 - "$out/ours.json" "$out/lua.txt" <<'PY'
import json, sys
ours = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    name, n = b["name"].split("/")[:2]
    ours[(name, int(n))] = 1e9 / b["items_per_second"]
lua = {}
for line in open(sys.argv[2]):
    name, n, sec = line.split()
    lua[(name, int(n))] = float(sec) * 1e9
names = []
for name, _ in ours:
    if name not in names:
        names.append(name)
print("%-22s %12s %12s %8s %12s %10s" % ("workload", "ns/el 25k", "ns/el 400k", "400k/25k", "Lua 400k", "ours/Lua"))
for name in names:
    a, b = ours.get((name, 25000)), ours.get((name, 400000))
    l = lua.get((name, 400000))
    cliff = "%8.2f" % (b / a) if a and b else "%8s" % "-"
    print("%-22s %12.1f %12.1f %s %12s %10s" % (name, a, b, cliff, "%.1f" % l if l else "-",
                                               "%.2f" % (b / l) if l else "-"))
PY
