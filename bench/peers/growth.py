# The JSON and text workloads of bench/ds/growth_bench.cpp,
# bench/script/script_growth_bench.cpp and bench/script/script_bench.cpp in
# CPython: prints one line per workload and size, "name n
# seconds_per_element". With "document" instead
# of a size, decodes the document of about 5 MB once in this fresh process
# and prints "document seconds peak_megabytes".
import json
import resource
import sys
import time


def document(n):
    # The text of bench/ds/json_document.h.
    items = ('{ "id": %d, "name": "item%d", "tags": [ 1, 2 ] }' % (i, i) for i in range(n))
    return '{ "items": [' + ", ".join(items) + "] }"


def best(work, runs=3):
    result = float("inf")
    for _ in range(runs):
        t0 = time.process_time()
        work()
        result = min(result, time.process_time() - t0)
    return result


if sys.argv[1] == "document":
    text = document(100000)
    t0 = time.process_time()
    parsed = json.loads(text)
    seconds = time.process_time() - t0
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("document %.6e %.1f" % (seconds, peak))
    sys.exit(0)

n = int(sys.argv[1])
text = document(n)
for name in ("BM_JsonDecode", "BM_ScriptJsonParse"):
    print("%s %d %.6e" % (name, n, best(lambda: json.loads(text)) / n))


def concat():
    # s = s + "x" as the script runtime's interpreter runs it
    # (bench/script/script_bench.cpp).
    s, i = "", 0
    while i < n:
        s = s + "x"
        i = i + 1
    return s


print("BM_ScriptStringConcat %d %.6e" % (n, best(concat) / n))
s = "".join("\U0001F600" if i % 64 == 63 else "a" for i in range(n))
print("BM_ScriptStringLength %d %.6e" % (n, best(lambda: [len(s) for _ in range(1000)]) / 1000 / n))
