#!/bin/sh
# Runs the growth benchmarks (bench/ds/growth_bench.cpp,
# bench/script/script_growth_bench.cpp, the script text growth of
# bench/script/script_bench.cpp and the bytecode text growth of
# bench/object/vm_peers_bench.cpp) and, beside them, the same work in
# Lua 5.4 (bench/peers/growth.lua) and CPython 3 (bench/peers/growth.py, the
# JSON and text workloads), and prints per workload the cost per element at
# 25,000 and 400,000 elements, the ratio of the two (a cliff shows as a ratio
# well above 1) and our cost over each peer's. Then json_decode of a document
# of about 5 MB, once in a fresh process of each: time and peak resident size.
# Then the interpreter workloads (bench/object/vm_peers_bench.cpp and
# bench/script/script_bench.cpp) beside the same programs in Lua 5.4 and
# Duktape (bench/peers/interp.lua, interp.js): time per loop turn, call or
# member access, and our time over each peer's, every side timed by the
# processor.
# Usage: bench/run_peers.sh [build folder]   (configured with GG_BUILD_BENCH=ON)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
ds="$build/bench/ds/bench_ds_growth"
script="$build/bench/script/bench_script_growth"
for bin in "$ds" "$script"; do
  if [ ! -x "$bin" ]; then
    echo "no $bin: configure with -DGG_BUILD_BENCH=ON and build bench_ds_growth and bench_script_growth" >&2
    exit 1
  fi
done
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
"$ds" --benchmark_filter='-BM_JsonDocument|BM_DsMapInsertCold' --benchmark_format=json \
  --benchmark_out="$out/ds.json" --benchmark_out_format=json >/dev/null
# The cold insert pass, each size in a process of its own.
for n in 25000 400000; do
  "$ds" --benchmark_filter="BM_DsMapInsertCold/$n/" --benchmark_format=json --benchmark_out="$out/cold$n.json" \
    --benchmark_out_format=json >/dev/null
done
"$script" --benchmark_format=json --benchmark_out="$out/script.json" --benchmark_out_format=json >/dev/null
# The text built by the script addition, when the interpreter benchmarks
# are built.
js="$build/bench/script/bench_script"
if [ -x "$js" ]; then
  "$js" --benchmark_filter=BM_ScriptStringConcat --benchmark_format=json --benchmark_out="$out/jsgrowth.json" \
    --benchmark_out_format=json >/dev/null
fi
# The bytecode growth workloads, when the interpreter benchmarks are built.
vm="$build/bench/object/bench_object"
if [ -x "$vm" ]; then
  "$vm" --benchmark_filter=BM_InterpStringConcat --benchmark_format=json --benchmark_out="$out/vmgrowth.json" \
    --benchmark_out_format=json >/dev/null
fi
"$ds" --benchmark_filter=BM_JsonDocument --benchmark_format=json --benchmark_out="$out/doc.json" \
  --benchmark_out_format=json >/dev/null
: >"$out/lua.txt"
if command -v lua5.4 >/dev/null 2>&1; then
  for n in 25000 400000; do
    lua5.4 "$here/peers/growth.lua" "$n"
    lua5.4 "$here/peers/growth.lua" "$n" cold
  done >"$out/lua.txt"
else
  echo "lua5.4 not installed: no Lua column" >&2
fi
: >"$out/py.txt"
if command -v python3 >/dev/null 2>&1; then
  for n in 25000 400000 document; do python3 "$here/peers/growth.py" "$n"; done >"$out/py.txt"
else
  echo "python3 not installed: no CPython column" >&2
fi
python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
ours, names = {}, []
for f in ("ds.json", "cold25000.json", "cold400000.json", "script.json", "jsgrowth.json", "vmgrowth.json"):
    if not os.path.exists(os.path.join(out, f)):
        continue
    for b in json.load(open(os.path.join(out, f)))["benchmarks"]:
        name, n = b["name"].split("/")[:2]
        ours[(name, int(n))] = 1e9 / b["items_per_second"]
        if name not in names:
            names.append(name)
def peer(f):
    table = {}
    for line in open(os.path.join(out, f)):
        name, n, sec = line.split()[:3]
        if n.isdigit():
            table[(name, int(n))] = float(sec) * 1e9
    return table
lua, py = peer("lua.txt"), peer("py.txt")
def cell(v, f="%.1f"):
    return f % v if v else "-"
print("%-22s %10s %10s %8s %10s %8s %10s %8s" % ("workload", "ns/el 25k", "ns/el 400k", "400k/25k",
                                                  "Lua 400k", "ours/Lua", "Py 400k", "ours/Py"))
for name in names:
    a, b = ours.get((name, 25000)), ours.get((name, 400000))
    l, p = lua.get((name, 400000)), py.get((name, 400000))
    print("%-22s %10s %10s %8s %10s %8s %10s %8s" % (
        name, cell(a), cell(b), cell(a and b and b / a, "%.2f"), cell(l, "%.3g"), cell(l and b and b / l, "%.2f"),
        cell(p, "%.3g"), cell(p and b and b / p, "%.2f")))
doc = json.load(open(os.path.join(out, "doc.json")))["benchmarks"][0]
ms, peak = doc["cpu_time"], doc["peak_mb"]
line = "json_decode of a %.1f MB document: %.0f ms CPU, peak %.0f MB" % (doc["doc_mb"], ms, peak)
for l in open(os.path.join(out, "py.txt")):
    if l.startswith("document "):
        _, sec, pmb = l.split()
        line += "; CPython %.0f ms, peak %.0f MB; ratios %.2f and %.2f" % (
            float(sec) * 1e3, float(pmb), ms / (float(sec) * 1e3), peak / float(pmb))
print(line)
PY

# ---- the interpreter workloads ----
if [ ! -x "$vm" ] || [ ! -x "$js" ]; then
  echo "no $vm or $js: build bench_object and bench_script for the interpreter table" >&2
  exit 0
fi
# Every side is timed by the processor: ours by Google Benchmark's
# processor time, Lua by os.clock, and Duktape, which has no processor clock,
# from outside: each workload run in a process of its own, less a process
# that runs none. (Under load the wall clock runs on while a process waits:
# a side timed by it would look slower.) The sides take turns, three rounds,
# and each keeps its best, so that a busy spell of the machine does not fall
# on one side only.
: >"$out/lua_interp.txt"
: >"$out/duk_interp.txt"
for round in 1 2 3; do
  "$vm" --benchmark_filter='BM_Interp(Loop|Fib)' --benchmark_format=json >"$out/vm$round.json"
  "$js" --benchmark_filter='BM_Script(MethodCall|MemberAccess)' --benchmark_format=json >"$out/js$round.json"
  command -v lua5.4 >/dev/null 2>&1 && lua5.4 "$here/peers/interp.lua" >>"$out/lua_interp.txt"
  if command -v duk >/dev/null 2>&1; then
    python3 - "$here/peers/interp.js" "$out" >>"$out/duk_interp.txt" <<'PY'
import os, resource, subprocess, sys
script, out = sys.argv[1], sys.argv[2]
# Runs of the workload in one process: the processor time a process is
# charged comes in clock ticks, so each measures a second or so.
TIMES = 20
def run(once):
    """The processor time of one duk process running the workload TIMES times."""
    args = ["duk", script]
    if once:
        first = os.path.join(out, "once.js")
        with open(first, "w") as f:
            f.write('var once = "%s", times = %d;\n' % (once, TIMES))
        args.insert(1, first)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    text = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime, text
# The workloads and their counts, from a plain run.
counts = [(line.split()[0], int(line.split()[1])) for line in run(None)[1].splitlines() if len(line.split()) == 3]
alone = run("none")[0]
for name, n in counts:
    print(name, n, max(run(name)[0] - alone, 0.0) / (n * TIMES))
PY
  fi
done
echo
python3 - "$out" <<'PY'
import glob, json, os, sys
out = sys.argv[1]
names = {"BM_InterpLoop": "loop", "BM_InterpFib": "fib", "BM_ScriptMethodCall": "method_call",
         "BM_ScriptMemberAccess": "member_access"}
# Per item, each side's best of the rounds.
ours = {}
for path in glob.glob(os.path.join(out, "vm?.json")) + glob.glob(os.path.join(out, "js?.json")):
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = names.get(b["name"].split("/")[0], b["name"])
        per = 1e9 / b["items_per_second"]
        ours[name] = min(ours.get(name, per), per)
def peer(path):
    got = {}
    for line in open(path):
        parts = line.split()
        if len(parts) == 3:
            got[parts[0]] = min(got.get(parts[0], float("inf")), float(parts[2]) * 1e9)
    return got
lua, duk = peer(os.path.join(out, "lua_interp.txt")), peer(os.path.join(out, "duk_interp.txt"))
print("%-16s %12s %12s %10s %12s %10s" % ("workload", "ns/item", "Lua ns", "ours/Lua", "Duktape ns", "ours/Duk"))
for name in ["loop", "fib", "method_call", "member_access"]:
    o, l, d = ours.get(name), lua.get(name), duk.get(name)
    print("%-16s %12s %12s %10s %12s %10s" % (name, "%.1f" % o if o else "-", "%.1f" % l if l else "-",
          "%.2f" % (o / l) if o and l else "-", "%.1f" % d if d else "-", "%.2f" % (o / d) if o and d else "-"))
PY
