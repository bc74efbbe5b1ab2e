-- The growth workloads of bench/ds/growth_bench.cpp in Lua 5.4: prints one
-- line per workload and size, "name n seconds_per_element".
local n = tonumber(arg[1])
local keys = {}
for i = 1, n do keys[i] = "key" .. i end
-- With "cold" after the size: one insert pass with nothing before it in
-- this process, as BM_DsMapInsertCold runs it.
if arg[2] == "cold" then
  local t0 = os.clock()
  local m = {}
  for i = 1, n do m[keys[i]] = i end
  print(string.format("%s %d %.6e", "BM_DsMapInsertCold", n, (os.clock() - t0) / n))
  return
end
-- The best of three runs of work, per element (or per one of count items).
local function time(name, work, count)
  local best = math.huge
  for _ = 1, 3 do
    local t0 = os.clock()
    work()
    local t = os.clock() - t0
    if t < best then best = t end
  end
  print(string.format("%s %d %.6e", name, n, best / (count or n)))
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
local order = {}
for i = 1, n do order[i] = keys[i] end
math.randomseed(12345)
for i = n, 2, -1 do
  local j = math.random(i)
  order[i], order[j] = order[j], order[i]
end
time("BM_DsMapFindShuffled", function()
  local sum = 0
  for i = 1, n do sum = sum + m[order[i]] end
end)
time("BM_DsIdAllocation", function()
  local t = {}
  for i = 1, n do t[i] = {} end
end)
time("BM_StringConcat", function()
  local s = ""
  for _ = 1, n do s = s .. "x" end
end)
-- A grid of about n cells holding x + y, one flat table walked row by row
-- as a Lua program keeps a grid, and one region operation over all of it:
-- add 1, the sum, the mean and the maximum (items: cells).
do
  local side = math.floor(math.sqrt(n) + 0.5)
  local cells = side * side
  local g = {}
  for y = 0, side - 1 do
    for x = 0, side - 1 do g[y * side + x + 1] = x + y end
  end
  local function per_cell(name, work) time(name, work, cells) end
  per_cell("BM_DsGridAddRegion", function()
    for y = 0, side - 1 do
      local row = y * side
      for x = 1, side do g[row + x] = g[row + x] + 1 end
    end
  end)
  per_cell("BM_DsGridSumRegion", function()
    local sum = 0
    for i = 1, cells do sum = sum + g[i] end
    return sum
  end)
  local f = {}
  for i = 1, cells do f[i] = g[i] + 0.1 end
  per_cell("BM_DsGridSumRegionFractions", function()
    local sum = 0
    for i = 1, cells do sum = sum + f[i] end
    return sum
  end)
  -- Every cell is a number here, so a Lua program would not test them
  -- (ours skips the cells that are not plain reals).
  per_cell("BM_DsGridMeanRegion", function()
    local sum = 0
    for i = 1, cells do sum = sum + g[i] end
    return sum / cells
  end)
  per_cell("BM_DsGridMaxRegion", function()
    local best = g[1]
    for i = 2, cells do
      local v = g[i]
      if v > best then best = v end
    end
    return best
  end)
end
-- The same program as bench/object/vm_peers_bench.cpp runs as bytecode,
-- and as the script runtime's interpreter runs s = s + "x"
-- (bench/script/script_bench.cpp).
local function build_text()
  local s, i = "", 0
  while i < n do
    s = s .. "x"
    i = i + 1
  end
end
time("BM_InterpStringConcat", build_text)
time("BM_ScriptStringConcat", build_text)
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
