#include "core/memory.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/console.h"
#include "os/dialog.h"
#include "os/late_queue.h"
#include "os/system.h"

int64_t g_VerifiedFreeCells = 0;

namespace {

constexpr uint32_t kCheckWord1 = 0xDEADC0DE;
constexpr uint32_t kCheckWord2 = 0xBAADB00B;
constexpr size_t kHeaderSize = 16;

// Constant-initialised, so it works before any other static initialiser.
std::mutex g_allocMutex;
bool g_poolsEnabled = false;
bool g_poolsInitialised = false;
int64_t g_totalBytes = 0;
int32_t g_blockCount = 0;
int64_t g_frameCount = 0;
thread_local int64_t t_freedBytes = 0;
thread_local int32_t t_lateFrees = 0;

// ---- pool pages
// Every pool page is a heap block aligned to kPageAlign, so the page of any
// cell is its address rounded down. The set of page starts is written under
// the allocator mutex and read without it: pages are never given back, so an
// entry, once visible, stays true.
constexpr uintptr_t kPageAlign = uintptr_t(1) << 21;
constexpr uint32_t kPageSetSize = 8192;  // 8192 pages of up to 1 MB each
std::atomic<uintptr_t> g_pageSet[kPageSetSize];
int32_t g_pageCount = 0;

uint32_t PageSlot(uintptr_t start) { return uint32_t(((start >> 21) * 0x9E3779B97F4A7C15ull) >> 51) & (kPageSetSize - 1); }

void PageSet_Insert(uintptr_t start) {
  if (g_pageCount + 1 >= int32_t(kPageSetSize) / 2) MemoryManager_OutOfMemory(kPageAlign);
  for (uint32_t i = PageSlot(start);; i = (i + 1) & (kPageSetSize - 1)) {
    if (g_pageSet[i].load(std::memory_order_relaxed) == 0) {
      g_pageSet[i].store(start, std::memory_order_release);
      ++g_pageCount;
      return;
    }
  }
}

inline __attribute__((always_inline)) bool IsPoolPage(uintptr_t start) {
  if (start == 0) return false;
  for (uint32_t i = PageSlot(start);; i = (i + 1) & (kPageSetSize - 1)) {
    uintptr_t s = g_pageSet[i].load(std::memory_order_acquire);
    if (s == start) return true;
    if (s == 0) return false;
  }
}

struct PageHeader;
int PageHeader_PoolIndex(uintptr_t start);

// The pool of the page holding p, or -1 when p lies in no pool page. The
// index is read from the page itself once the page is known to be ours.
inline __attribute__((always_inline)) int PoolOf(const void* p) {
  uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(kPageAlign - 1);
  if (!IsPoolPage(start)) return -1;
  return PageHeader_PoolIndex(start);
}

struct PageHeader {
  PageHeader* next;
  CBucketBase* owner;
  int32_t poolIndex;
};
inline int PageHeader_PoolIndex(uintptr_t start) { return reinterpret_cast<const PageHeader*>(start)->poolIndex; }

template <uint32_t kCell, uint32_t kPage>
class CBucket final : public CBucketBase {
  static_assert(kPage + kCell + sizeof(PageHeader) <= kPageAlign, "a page fits its alignment");

 public:
  explicit constexpr CBucket(int32_t index) : poolIndex(index) {}

  void Reset() override {
    pages = nullptr;
    freeList = nullptr;
    usedCount = 0;
  }

  void Verify() override {
    int64_t n = 0;
    for (void* cell = freeList; cell; cell = *static_cast<void**>(cell)) {
      bool inside = false;
      for (PageHeader* page = pages; page && !inside; page = page->next) {
        auto start = reinterpret_cast<uintptr_t>(page) + sizeof(PageHeader);
        auto c = reinterpret_cast<uintptr_t>(cell);
        inside = c >= start && c < start + kPage + kCell;
      }
      if (!inside) std::abort();
      ++n;
    }
    g_VerifiedFreeCells = n;
  }

  uint32_t CellSize() const override { return kCell; }

  bool FreeCell(void* p) override {
    *static_cast<void**>(p) = freeList;
    freeList = p;
    --usedCount;
    ++freeCount;
    return true;
  }

  void* Take() {
    if (!freeList) NewPage();
    void* cell = freeList;
    freeList = *static_cast<void**>(cell);
    --freeCount;
    ++usedCount;
    return cell;
  }

  // Up to n cells as one null-terminated chain (at least one); *got cells.
  void* TakeChain(int32_t n, int32_t* got) {
    if (!freeList) NewPage();
    void* head = freeList;
    void* tail = head;
    int32_t taken = 1;
    for (void* next; taken < n && (next = *static_cast<void**>(tail)) != nullptr; ++taken) tail = next;
    freeList = *static_cast<void**>(tail);
    *static_cast<void**>(tail) = nullptr;
    freeCount -= taken;
    usedCount += taken;
    *got = taken;
    return head;
  }

  void PutChain(void* head, void* tail, int32_t n) {
    *static_cast<void**>(tail) = freeList;
    freeList = head;
    usedCount -= n;
    freeCount += n;
  }

 private:
  void NewPage() {
    const size_t size = kPage + kCell + sizeof(PageHeader);
    auto* raw = static_cast<uint8_t*>(std::aligned_alloc(kPageAlign, kPageAlign));
    if (!raw) MemoryManager_OutOfMemory(size);
    std::memset(raw, 0x78, size);
    auto* header = reinterpret_cast<PageHeader*>(raw);
    header->next = pages;
    header->owner = this;
    header->poolIndex = poolIndex;
    pages = header;
    // Cells are aligned to their own size, so 16-byte values sit on 16 bytes.
    uintptr_t first = (reinterpret_cast<uintptr_t>(raw) + sizeof(PageHeader) + kCell) / kCell * kCell;
    const uint32_t cells = kPage / kCell - 1;
    // Linked back to front so that cells are handed out in address order.
    for (uint32_t i = cells; i-- > 0;) {
      void* cell = reinterpret_cast<void*>(first + uintptr_t(i) * kCell);
      *static_cast<void**>(cell) = freeList;
      freeList = cell;
    }
    freeCount += int32_t(cells);
    PageSet_Insert(reinterpret_cast<uintptr_t>(raw));
  }

  PageHeader* pages = nullptr;
  void* freeList = nullptr;
  int32_t usedCount = 0;
  int32_t freeCount = 0;
  int32_t poolIndex;
};

constexpr int kPoolCount = 7;
constexpr uint32_t kCellSizes[kPoolCount] = {8, 16, 32, 64, 128, 256, 16384};
CBucket<8, 131072> g_pool8(0);
CBucket<16, 262144> g_pool16(1);
CBucket<32, 262144> g_pool32(2);
CBucket<64, 524288> g_pool64(3);
CBucket<128, 524288> g_pool128(4);
CBucket<256, 1048576> g_pool256(5);
CBucket<16384, 262144> g_pool16k(6);
CBucketBase* const g_pools[kPoolCount] = {&g_pool8, &g_pool16, &g_pool32, &g_pool64, &g_pool128, &g_pool256, &g_pool16k};

// Pool for sizes 1 to 256 by (size + 7) / 8.
constexpr int8_t kPoolBySize8[33] = {-1, 0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                     5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

int PoolIndexOf(size_t size) {
  if (size <= 256) return kPoolBySize8[(size + 7) >> 3];
  if (size == 16384) return 6;
  return -1;
}

void* PoolTake(int index) {
  switch (index) {
    case 0: return g_pool8.Take();
    case 1: return g_pool16.Take();
    case 2: return g_pool32.Take();
    case 3: return g_pool64.Take();
    case 4: return g_pool128.Take();
    case 5: return g_pool256.Take();
    case 6: return g_pool16k.Take();
    default: break;
  }
  (*err_csol).Output("shouldn't get here - size %d - %08x\n", int(index), unsigned(index));
  std::abort();
}

void* PoolTakeChain(int index, int32_t n, int32_t* got) {
  switch (index) {
    case 0: return g_pool8.TakeChain(n, got);
    case 1: return g_pool16.TakeChain(n, got);
    case 2: return g_pool32.TakeChain(n, got);
    case 3: return g_pool64.TakeChain(n, got);
    case 4: return g_pool128.TakeChain(n, got);
    case 5: return g_pool256.TakeChain(n, got);
    default: return g_pool16k.TakeChain(n, got);
  }
}

void PoolPutChain(int index, void* head, void* tail, int32_t n) {
  switch (index) {
    case 0: g_pool8.PutChain(head, tail, n); break;
    case 1: g_pool16.PutChain(head, tail, n); break;
    case 2: g_pool32.PutChain(head, tail, n); break;
    case 3: g_pool64.PutChain(head, tail, n); break;
    case 4: g_pool128.PutChain(head, tail, n); break;
    case 5: g_pool256.PutChain(head, tail, n); break;
    default: g_pool16k.PutChain(head, tail, n); break;
  }
}

void InitPools() {
  g_poolsInitialised = true;
  for (CBucketBase* pool : g_pools) pool->Reset();
}

// ---- per-thread cell caches
// Each thread keeps a few free cells of every size, so the common request
// costs one pop or push without the mutex; the caches trade cells with the
// pools in batches under it.
constexpr int32_t kCacheRefill[kPoolCount] = {64, 64, 64, 64, 64, 64, 2};
constexpr int32_t kCacheMax[kPoolCount] = {256, 256, 256, 256, 256, 256, 4};

struct ThreadCache {
  void* head[kPoolCount] = {};
  int32_t count[kPoolCount] = {};
  bool closed = false;  // the thread is ending: the mutex path from now on
  // Bytes of the cells this thread took from the manager less those it gave
  // back (negative when it frees others' cells); written by its own thread
  // alone, read by HeldBytes under the mutex.
  std::atomic<int64_t> cellBytes{0};
  bool listed = false;  // on the list of caches HeldBytes sums (under the mutex)
  ThreadCache* nextListed = nullptr;
  ThreadCache* prevListed = nullptr;
};
// Constant-initialised and trivially destructible: no initialisation check
// on the common path, and safe to read to the end.
constinit thread_local ThreadCache t_cache;

// The caches whose cells HeldBytes counts, and the cells of the threads that
// have ended (or took theirs after their cache closed). Under the mutex.
ThreadCache* g_listedCaches = nullptr;
int64_t g_unlistedCellBytes = 0;

inline void AddCellBytes(ThreadCache& cache, int64_t bytes) {
  cache.cellBytes.store(cache.cellBytes.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

// Gives the cache's cells back when its thread ends.
struct ThreadCacheCloser {
  bool armed = false;
  ~ThreadCacheCloser();
};
thread_local ThreadCacheCloser t_cacheCloser;

// Gives all but keep cells of one size back to the pool (under the mutex).
void ReturnCells(ThreadCache& cache, int index, int32_t keep) {
  const int32_t n = cache.count[index] - keep;
  if (n <= 0) return;
  void** link = &cache.head[index];
  for (int32_t i = 0; i < keep; ++i) link = static_cast<void**>(*link);
  void* head = *link;
  void* tail = head;
  for (int32_t i = 1; i < n; ++i) tail = *static_cast<void**>(tail);
  *link = nullptr;
  cache.count[index] = keep;
  PoolPutChain(index, head, tail, n);
}

// Puts the calling thread's cache on the list (under the mutex).
void ListCache(ThreadCache& cache) {
  if (cache.listed || cache.closed) return;
  t_cacheCloser.armed = true;  // unlisted when the thread ends
  cache.listed = true;
  cache.prevListed = nullptr;
  cache.nextListed = g_listedCaches;
  if (g_listedCaches) g_listedCaches->prevListed = &cache;
  g_listedCaches = &cache;
}

ThreadCacheCloser::~ThreadCacheCloser() {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  if (t_cache.listed) {
    ThreadCache& c = t_cache;
    if (c.prevListed) c.prevListed->nextListed = c.nextListed;
    else g_listedCaches = c.nextListed;
    if (c.nextListed) c.nextListed->prevListed = c.prevListed;
    c.listed = false;
  }
  g_unlistedCellBytes += t_cache.cellBytes.load(std::memory_order_relaxed);
  t_cache.cellBytes.store(0, std::memory_order_relaxed);
  t_cache.closed = true;
  for (int i = 0; i < kPoolCount; ++i) {
    ReturnCells(t_cache, i, 0);
    t_cache.count[i] = kCacheMax[i];
  }
}

// The slow side of TakeCell: a batch of cells from the pool.
__attribute__((noinline)) void* RefillAndTake(int index) {
  ThreadCache& cache = t_cache;
  std::lock_guard<std::mutex> lock(g_allocMutex);
  if (!g_poolsInitialised) InitPools();
  if (cache.closed) {
    g_unlistedCellBytes += kCellSizes[index];
    return PoolTake(index);
  }
  ListCache(cache);
  AddCellBytes(cache, kCellSizes[index]);
  int32_t got = 0;
  void* chain = PoolTakeChain(index, kCacheRefill[index], &got);
  cache.head[index] = *static_cast<void**>(chain);
  cache.count[index] = got - 1;
  return chain;
}

inline void* TakeCell(int index) {
  ThreadCache& cache = t_cache;
  void* cell = cache.head[index];
  if (__builtin_expect(cell == nullptr, 0)) return RefillAndTake(index);
  cache.head[index] = *static_cast<void**>(cell);
  --cache.count[index];
  AddCellBytes(cache, kCellSizes[index]);
  return cell;
}

// The slow side of GiveCell: the cache is full (or closing).
// The slow side of GiveCell: the cache is full (or closing, or not listed yet).
__attribute__((noinline)) void OverflowCell(int index, void* cell) {
  ThreadCache& cache = t_cache;
  std::lock_guard<std::mutex> lock(g_allocMutex);
  if (cache.closed) {
    g_unlistedCellBytes -= kCellSizes[index];
    g_pools[index]->FreeCell(cell);
    return;
  }
  ListCache(cache);
  AddCellBytes(cache, -int64_t(kCellSizes[index]));
  if (cache.count[index] < kCacheMax[index]) {
    *static_cast<void**>(cell) = cache.head[index];
    cache.head[index] = cell;
    ++cache.count[index];
    return;
  }
  g_pools[index]->FreeCell(cell);
  ReturnCells(cache, index, kCacheMax[index] / 2);
}

inline void GiveCell(int index, void* cell) {
  ThreadCache& cache = t_cache;
  // A closed cache has its counts at the limit, so this one test covers both.
  if (__builtin_expect(cache.count[index] >= kCacheMax[index] || !cache.listed, 0)) {
    OverflowCell(index, cell);
    return;
  }
  AddCellBytes(cache, -int64_t(kCellSizes[index]));
  *static_cast<void**>(cell) = cache.head[index];
  cache.head[index] = cell;
  ++cache.count[index];
}

// Looks at the words just before a block that may not be ours; those bytes
// can lie outside any object the sanitizer knows, so it must not watch here
// (byte loads: a library copy would be watched all the same).
__attribute__((no_sanitize_address)) uint32_t ReadWord(uintptr_t at) {
  const volatile uint8_t* b = reinterpret_cast<const volatile uint8_t*>(at);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

enum BlockForm { kForeignBlock, kHeaderBlock, kOffsetBlock };
__attribute__((no_sanitize_address)) BlockForm ProbeBlock(const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p);
  if (a < 4096) return kForeignBlock;
  if (ReadWord(a - 12) == kCheckWord1 && ReadWord(a - 8) == kCheckWord2) return kHeaderBlock;
  uint32_t mark = ReadWord(a - 4);
  if (mark & 0x80000000u) {
    uint32_t offset = mark & 0x7FFFFFFFu;
    uintptr_t header = a - offset - kHeaderSize;
    if (offset < 8192 && header > 4096 && ReadWord(header + 4) == kCheckWord1 && ReadWord(header + 8) == kCheckWord2)
      return kOffsetBlock;
  }
  return kForeignBlock;
}

__attribute__((noinline)) void* AllocHeaderBlock(size_t size, bool clear) {
  if (size + kHeaderSize > 0xFFFFFFFEu) return nullptr;
  auto* raw = static_cast<uint32_t*>(clear ? std::calloc(1, size + kHeaderSize) : std::malloc(size + kHeaderSize));
  if (!raw) MemoryManager_OutOfMemory(size);
  raw[0] = uint32_t(size);
  raw[1] = kCheckWord1;
  raw[2] = kCheckWord2;
  raw[3] = 0;
  std::lock_guard<std::mutex> lock(g_allocMutex);
  g_totalBytes += int64_t(size);
  ++g_blockCount;
  return reinterpret_cast<uint8_t*>(raw) + kHeaderSize;
}

// Gradually: a large block's pages go back to the system a slice at a
// time first (the freeing thread's way), so that no other thread waits
// long on the process's memory map.
__attribute__((noinline)) void FreeOutsidePools(void* p, bool gradually = false) {
  void* block = nullptr;
  size_t pages = 0;
  {
    std::lock_guard<std::mutex> lock(g_allocMutex);
    switch (ProbeBlock(p)) {
      case kHeaderBlock: {
        auto* header = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) - kHeaderSize);
        g_totalBytes -= header[0];
        if (header[0] >= LateFrees::kLateFreeBytes) t_freedBytes += header[0];
        --g_blockCount;
        block = header;
        if (gradually && header[0] >= (1u << 20)) pages = header[0];
        break;
      }
      case kOffsetBlock:
        return;
      case kForeignBlock:
        block = p;
        break;
    }
  }
  // Given back to the system outside the lock, as it was taken: unmapping
  // hundreds of megabytes takes tens of milliseconds, which every other
  // thread's allocations (the step's among them) would wait out.
  if (pages) os::ReleasePagesGradually(p, pages);
  std::free(block);
}

void NewHandler() { MemoryManager_OutOfMemory(0); }

// Switches the manager on before the engine's own static initialisers run.
struct MemoryManagerStarter {
  MemoryManagerStarter() { MemoryManager::Start(); }
};
__attribute__((init_priority(101))) MemoryManagerStarter g_memoryManagerStarter;

}  // namespace

void* MemoryManager::Alloc(size_t size, const char*, int32_t, bool clear) {
  if (size == 0) return nullptr;
  if (g_poolsEnabled) {
    const int index = PoolIndexOf(size);
    if (index >= 0) {
      void* cell = TakeCell(index);
      // The whole cell: a later ReAlloc within the cell hands out its tail
      // as already zero-filled.
      if (clear) std::memset(cell, 0, kCellSizes[index]);
      return cell;
    }
  }
  return AllocHeaderBlock(size, clear);
}

namespace {

// The freeing thread of LateFrees.
os::LateQueue<void*>& LateQueue() {
  static auto* q = new os::LateQueue<void*>([](void* b) { FreeOutsidePools(b, true); });
  return *q;
}

// A heap block (never a pool cell) of at least the late size.
bool IsLargeHeaderBlock(void* p) {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  if (ProbeBlock(p) != kHeaderBlock) return false;
  const auto* header = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) - kHeaderSize);
  return header[0] >= LateFrees::kLateFreeBytes;
}

}  // namespace

void MemoryManager::Free(void* p) {
  if (!p) return;
  const int pool = PoolOf(p);
  if (pool >= 0) {
    GiveCell(pool, p);
  } else if (t_lateFrees > 0 && IsLargeHeaderBlock(p)) {
    LateQueue().Add(p);
  } else {
    FreeOutsidePools(p);
  }
}

int64_t MemoryManager::LargeBytesFreedOnThisThread() { return t_freedBytes; }

void MemoryManager::FinishLateFrees() { LateQueue().Finish(); }

LateFrees::LateFrees() { ++t_lateFrees; }
LateFrees::~LateFrees() { --t_lateFrees; }

namespace {

// A header block grown by ReAlloc keeps room to grow: word 0 of its header
// holds the bytes reserved, word 3 the bytes in use when fewer (0 when all
// are). Growing by half each time, a block grown one element at a time is
// copied a logarithmic number of times; the C library moves large blocks by
// remapping their pages rather than copying.
__attribute__((noinline)) void* GrowHeaderBlock(void* p, size_t size) {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  if (ProbeBlock(p) != kHeaderBlock) {
    (*err_csol).Output("Why are we reallocing a block that we didn't alloc?!\n");
    std::abort();
  }
  auto* header = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) - kHeaderSize);
  const size_t reserved = header[0];
  const size_t used = header[3] ? header[3] : reserved;
  if (size <= used) return p;
  if (size <= reserved) {
    std::memset(static_cast<uint8_t*>(p) + used, 0, size - used);
    header[3] = size == reserved ? 0 : uint32_t(size);
    return p;
  }
  constexpr size_t kLargest = 0xFFFFFFFEu - kHeaderSize;
  if (size > kLargest) return nullptr;
  size_t grown = reserved + reserved / 2;
  if (grown < size) grown = size;
  if (grown > kLargest) grown = kLargest;
  auto* raw = static_cast<uint32_t*>(std::realloc(header, grown + kHeaderSize));
  if (!raw) MemoryManager_OutOfMemory(grown);
  uint8_t* block = reinterpret_cast<uint8_t*>(raw) + kHeaderSize;
  std::memset(block + used, 0, size - used);
  raw[0] = uint32_t(grown);
  raw[3] = size == grown ? 0 : uint32_t(size);
  g_totalBytes += int64_t(grown) - int64_t(reserved);
  return block;
}

}  // namespace

void* MemoryManager::ReAlloc(void* p, size_t size, const char* file, int32_t line) {
  if (!p) return size == 0 ? nullptr : Alloc(size, file, line, true);
  const int pool = PoolOf(p);
  if (pool < 0) return GrowHeaderBlock(p, size);
  const size_t capacity = kCellSizes[pool];
  if (size <= capacity) return p;
  void* grown = Alloc(size, file, line, true);
  if (!grown) return nullptr;
  std::memcpy(grown, p, capacity);
  Free(p);
  return grown;
}

void MemoryManager::SetLength(void** slot, size_t size, const char* file, int32_t line) {
  *slot = ReAlloc(*slot, size, file, line);
}

bool MemoryManager::IsOwnBlock(const void* p) {
  if (!p || PoolOf(p) >= 0) return false;
  std::lock_guard<std::mutex> lock(g_allocMutex);
  return ProbeBlock(p) != kForeignBlock;
}

bool MemoryManager::IsPoolCell(const void* p, uint32_t* cellSize) {
  const int pool = p ? PoolOf(p) : -1;
  if (pool >= 0 && cellSize) *cellSize = kCellSizes[pool];
  return pool >= 0;
}

void MemoryManager::Start() {
#ifndef GG_NO_POOLS
  g_poolsEnabled = true;
#endif
  // Large blocks come from the heap and freed memory stays there for the
  // next ones: by default the C library maps every block over 128 KB on its
  // own and trims the heap after each large free, so a game that frees and
  // makes large blocks every frame (growing arrays, buffers) would pay the
  // kernel's page faults again and again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  std::set_new_handler(NewHandler);
}

void MemoryManager::Stop() {}

void MemoryManager::DumpTotals() {
  (*err_csol).Output("Total memory used = %d(0x%08lx) bytes\n", int(g_totalBytes), static_cast<unsigned long>(g_totalBytes));
}

void MemoryManager::NextFrame() { ++g_frameCount; }
void MemoryManager::OnMainLoopStart() {}

int64_t MemoryManager::TotalBytes() {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  return g_totalBytes;
}
int64_t MemoryManager::HeldBytes() {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  int64_t bytes = g_totalBytes + g_unlistedCellBytes;
  for (const ThreadCache* c = g_listedCaches; c; c = c->nextListed) bytes += c->cellBytes.load(std::memory_order_relaxed);
  return bytes;
}

int32_t MemoryManager::BlockCount() {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  return g_blockCount;
}
int64_t MemoryManager::FrameCount() { return g_frameCount; }

void* Code_Alloc(size_t size) { return MemoryManager::Alloc(size, __FILE__, __LINE__, false); }
void* Code_Realloc(void* p, size_t size) { return MemoryManager::ReAlloc(p, size, __FILE__, __LINE__); }
void Code_Free(void* p) { MemoryManager::Free(p); }

void MemoryManager_OutOfMemory(size_t size) {
  if (!g_ConsoleSettings.headless)
    os::Dialogs().MessageBox("Fatal Memory Error", "Out of Memory!", os::MessageBoxIcon::Error);
  // Standard output carries the line as the engine always wrote it; standard
  // error too, where a caller looks for why a run ended.
  std::printf("Out of Memory allocating %zu bytes\n", size);
  std::fflush(stdout);
  std::fprintf(stderr, "Out of Memory allocating %zu bytes\n", size);
  std::fflush(stderr);
  std::_Exit(-1);
}
