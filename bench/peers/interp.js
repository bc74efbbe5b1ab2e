// The script-object workloads of bench/script/script_bench.cpp (and the
// interpreter ones of bench/object/vm_peers_bench.cpp) for Duktape: prints
// "name n seconds-per-item" for each, the best of three runs of wall time.
// Duktape has no processor clock: run_peers.sh times it from outside, one
// process a run, with a first file that names the one workload to run and
// how many times (`var once = "fib", times = 20;`; "none" for the cost of
// the process alone). Everything lives in one function, and each
// timed loop is a function of its own that reaches the object and the
// count as its parameters, as a game's code keeps its working values in
// locals: Duktape reads a global, or a variable of an enclosing function,
// by its name at every access.
(function () {
  function best(f) {
    var b = Infinity;
    for (var r = 0; r < 3; r++) {
      var t0 = Date.now();
      f();
      var t = (Date.now() - t0) / 1000;
      if (t < b) b = t;
    }
    return b;
  }
  function loop(n) {
    var total = 0, i = 0;
    while (i < n) { total = total + i * 2; i = i + 1; }
    return total;
  }
  function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
  function calls(k) { return k < 2 ? 1 : calls(k - 1) + calls(k - 2) + 1; }
  function methodCalls(o, n) {
    o.n = 0;
    for (var i = 0; i < n; i++) o.inc(1);
  }
  function memberAccess(o, n) {
    o.n = 0;
    for (var i = 0; i < n; i++) o.n = o.n + 1;
  }
  var o = {n: 0, inc: function (d) { this.n = this.n + d; }};
  var n = 1000000, m = 200000;
  var workloads = [
    ["loop", function () { return n; }, function () { loop(n); }],
    ["fib", function () { return calls(25); }, function () { fib(25); }],
    ["method_call", function () { return m; }, function () { methodCalls(o, m); }],
    ["member_access", function () { return n; }, function () { memberAccess(o, n); }]
  ];
  for (var k = 0; k < workloads.length; k++) {
    var w = workloads[k];
    if (typeof once === "undefined") print(w[0], w[1](), best(w[2]) / w[1]());
    else if (once === w[0]) for (var t = 0; t < times; t++) w[2]();
  }
})();
