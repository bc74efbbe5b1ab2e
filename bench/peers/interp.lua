-- The interpreter workloads of bench/object/vm_peers_bench.cpp and
-- bench/script/script_bench.cpp written in Lua: prints "name n seconds" of
-- CPU time for each, the best of three runs.
local function best(f)
  local b = math.huge
  for _ = 1, 3 do
    local t0 = os.clock()
    f()
    local t = os.clock() - t0
    if t < b then b = t end
  end
  return b
end

local function loop(n)
  local total, i = 0, 0
  while i < n do
    total = total + i * 2
    i = i + 1
  end
  return total
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function calls(k)
  if k < 2 then return 1 end
  return calls(k - 1) + calls(k - 2) + 1
end

-- Each timed loop reaches the object and the count as its parameters, as
-- in interp.js.
local function method_calls(o, n)
  o.n = 0
  for _ = 1, n do o:inc(1) end
end

local function member_access(o, n)
  o.n = 0
  for _ = 1, n do o.n = o.n + 1 end
end

local o = {n = 0}
function o.inc(self, d) self.n = self.n + d end

local n, m = 1000000, 200000
print("loop", n, best(function() loop(n) end) / n)
print("fib", calls(25), best(function() fib(25) end) / calls(25))
print("method_call", m, best(function() method_calls(o, m) end) / m)
print("member_access", n, best(function() member_access(o, n) end) / n)
