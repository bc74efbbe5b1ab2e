-- The growth workloads of bench/ds/growth_bench.cpp in Lua 5.4: prints one
-- line per workload and size, "name n seconds_per_element".
local n = tonumber(arg[1])
local function time(name, work)
  local best = math.huge
  for _ = 1, 3 do
    local t0 = os.clock()
    work()
    local t = os.clock() - t0
    if t < best then best = t end
  end
  print(string.format("%s %d %.6e", name, n, best / n))
end

time("BM_ArrayAppend", function()
  local a = {}
  for i = 1, n do a[i] = i end
end)
time("BM_DsListInsertBack", function()
  local a = {}
  for i = 1, n do table.insert(a, #a + 1, i) end
end)
if n <= 100000 or os.getenv("GG_SLOW_PEERS") then
  time("BM_DsListInsertFront", function()
    local a = {}
    for i = 1, n do table.insert(a, 1, i) end
  end)
end
local keys = {}
for i = 1, n do keys[i] = "key" .. i end
time("BM_DsMapInsert", function()
  local m = {}
  for i = 1, n do m[keys[i]] = i end
end)
local m = {}
for i = 1, n do m[keys[i]] = i end
time("BM_DsMapFind", function()
  local sum = 0
  for i = 1, n do sum = sum + m[keys[i]] end
end)
time("BM_DsIdAllocation", function()
  local t = {}
  for i = 1, n do t[i] = {} end
end)
time("BM_StringConcat", function()
  local s = ""
  for _ = 1, n do s = s .. "x" end
end)
-- The same program as bench/object/vm_peers_bench.cpp runs as bytecode.
time("BM_InterpStringConcat", function()
  local s, i = "", 0
  while i < n do
    s = s .. "x"
    i = i + 1
  end
end)
do
  local parts = {}
  for i = 1, n do parts[i] = (i % 64 == 0) and "\xF0\x9F\x98\x80" or "a" end
  local s = table.concat(parts)
  -- Lua counts bytes, in constant time: one length over n characters,
  -- timed over 1000 of them.
  local len, t0 = 0, os.clock()
  for _ = 1, 1000 do len = len + #s end
  print(string.format("%s %d %.6e", "BM_ScriptStringLength", n, (os.clock() - t0) / 1000 / n))
end
