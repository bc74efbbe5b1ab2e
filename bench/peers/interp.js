// The script-object workloads of bench/script/script_bench.cpp (and the
// interpreter ones of bench/object/vm_peers_bench.cpp) for Duktape: prints
// "name n seconds-per-item" for each, the best of three runs (wall time;
// Duktape has no CPU clock, so run_peers.sh sets these beside our own wall
// time). Everything lives in one function, and each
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
  print("loop", n, best(function () { loop(n); }) / n);
  print("fib", calls(25), best(function () { fib(25); }) / calls(25));
  print("method_call", m, best(function () { methodCalls(o, m); }) / m);
  print("member_access", n, best(function () { memberAccess(o, n); }) / n);
})();
