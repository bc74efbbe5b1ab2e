#!/bin/sh
# Runs the growth benchmarks (bench/ds/growth_bench.cpp) and, beside them,
# the same work in Lua 5.4 (bench/peers/growth.lua), and prints per workload
# the cost per element at 25,000 and 400,000 elements, the ratio of the two
# (a cliff shows as a ratio well above 1) and our cost over Lua's.
# Then the interpreter workloads (bench/object/vm_peers_bench.cpp and
# bench/script/script_bench.cpp) beside the same programs in Lua 5.4 and
# Duktape (bench/peers/interp.lua, interp.js): time per loop turn, call or
# member access, and our time over each peer's.
# Usage: bench/run_peers.sh [build folder]   (configured with GG_BUILD_BENCH=ON)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
bin="$build/bench/ds/bench_ds_growth"
if [ ! -x "$bin" ]; then
  echo "no $bin: configure with -DGG_BUILD_BENCH=ON and build bench_ds_growth" >&2
  exit 1
fi
# The peers are Debian's Lua 5.4 and Duktape, installed here for the
# benchmarks only.
install_peer() {  # command package
  if ! command -v "$1" >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    { apt-get install -y -qq "$2" || { apt-get update -qq && apt-get install -y -qq "$2"; }; } >/dev/null 2>&1 || true
  fi
}
install_peer lua5.4 lua5.4
install_peer duk duktape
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

# ---- the interpreter workloads ----
vm="$build/bench/object/bench_object"
js="$build/bench/script/bench_script"
if [ ! -x "$vm" ] || [ ! -x "$js" ]; then
  echo "no $vm or $js: build bench_object and bench_script for the interpreter table" >&2
  exit 0
fi
"$vm" --benchmark_filter='BM_Interp' --benchmark_format=json >"$out/vm.json"
"$js" --benchmark_format=json >"$out/js.json"
: >"$out/lua_interp.txt"
: >"$out/duk_interp.txt"
command -v lua5.4 >/dev/null 2>&1 && lua5.4 "$here/peers/interp.lua" >"$out/lua_interp.txt"
command -v duk >/dev/null 2>&1 && duk "$here/peers/interp.js" >"$out/duk_interp.txt"
echo
python3 - "$out/vm.json" "$out/js.json" "$out/lua_interp.txt" "$out/duk_interp.txt" <<'PY'
import json, sys
names = {"BM_InterpLoop": "loop", "BM_InterpFib": "fib", "BM_ScriptMethodCall": "method_call",
         "BM_ScriptMemberAccess": "member_access"}
ours = {}
for path in sys.argv[1:3]:
    for b in json.load(open(path))["benchmarks"]:
        ours[names.get(b["name"].split("/")[0], b["name"])] = 1e9 / b["items_per_second"]
def peer(path):
    got = {}
    for line in open(path):
        parts = line.split()
        if len(parts) == 3:
            got[parts[0]] = float(parts[2]) * 1e9
    return got
lua, duk = peer(sys.argv[3]), peer(sys.argv[4])
print("%-16s %12s %12s %10s %12s %10s" % ("workload", "ns/item", "Lua ns", "ours/Lua", "Duktape ns", "ours/Duk"))
for name in ["loop", "fib", "method_call", "member_access"]:
    o, l, d = ours.get(name), lua.get(name), duk.get(name)
    print("%-16s %12s %12s %10s %12s %10s" % (name, "%.1f" % o if o else "-", "%.1f" % l if l else "-",
          "%.2f" % (o / l) if o and l else "-", "%.1f" % d if d else "-", "%.2f" % (o / d) if o and d else "-"))
PY
