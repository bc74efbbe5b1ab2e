#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/console.h"
#include "os/dialog.h"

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

// ---- page table: sorted, non-overlapping {start, end} ranges of pool pages.
struct PageRange {
  uintptr_t start;
  uintptr_t end;  // inclusive
};
PageRange* g_pages = nullptr;
int32_t g_pageCount = 0;
int32_t g_pageCapacity = 0;

void PageTable_Insert(uintptr_t start, uintptr_t end) {
  if (g_pageCount + 1 > g_pageCapacity) {
    int32_t capacity = g_pageCapacity < 16 ? 16 : g_pageCapacity * 3 / 2;
    auto* grown = static_cast<PageRange*>(std::realloc(g_pages, sizeof(PageRange) * size_t(capacity)));
    if (!grown) MemoryManager_OutOfMemory(sizeof(PageRange) * size_t(capacity));
    g_pages = grown;
    g_pageCapacity = capacity;
  }
  int32_t at = 0;
  while (at < g_pageCount && g_pages[at].start <= start) ++at;
  std::memmove(&g_pages[at + 1], &g_pages[at], sizeof(PageRange) * size_t(g_pageCount - at));
  g_pages[at] = {start, end};
  ++g_pageCount;
}

// The page holding p, or null.
const PageRange* PageTable_Find(uintptr_t p) {
  int32_t lo = 0, hi = g_pageCount - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (p < g_pages[mid].start) {
      hi = mid - 1;
    } else if (p > g_pages[mid].end) {
      lo = mid + 1;
    } else {
      return &g_pages[mid];
    }
  }
  return nullptr;
}

struct PageHeader {
  PageHeader* next;
  CBucketBase* owner;
};

template <uint32_t kCell, uint32_t kPage>
class CBucket final : public CBucketBase {
 public:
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

 private:
  void NewPage() {
    const size_t size = kPage + kCell + sizeof(PageHeader);
    auto* raw = static_cast<uint8_t*>(std::malloc(size));
    if (!raw) MemoryManager_OutOfMemory(size);
    std::memset(raw, 0x78, size);
    auto* header = reinterpret_cast<PageHeader*>(raw);
    header->next = pages;
    header->owner = this;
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
    PageTable_Insert(reinterpret_cast<uintptr_t>(raw), reinterpret_cast<uintptr_t>(raw) + size - 1);
  }

  PageHeader* pages = nullptr;
  void* freeList = nullptr;
  int32_t usedCount = 0;
  int32_t freeCount = 0;
};

CBucket<8, 131072> g_pool8;
CBucket<16, 262144> g_pool16;
CBucket<32, 262144> g_pool32;
CBucket<64, 524288> g_pool64;
CBucket<128, 524288> g_pool128;
CBucket<256, 1048576> g_pool256;
CBucket<16384, 262144> g_pool16k;

void* TakeCell(size_t size, uint32_t* cellSize) {
  if (size <= 8) return *cellSize = 8, g_pool8.Take();
  if (size <= 16) return *cellSize = 16, g_pool16.Take();
  if (size <= 32) return *cellSize = 32, g_pool32.Take();
  if (size <= 64) return *cellSize = 64, g_pool64.Take();
  if (size <= 128) return *cellSize = 128, g_pool128.Take();
  if (size <= 256) return *cellSize = 256, g_pool256.Take();
  if (size == 16384) return *cellSize = 16384, g_pool16k.Take();
  (*err_csol).Output("shouldn't get here - size %d - %08x\n", int(size), unsigned(size));
  std::abort();
}

CBucketBase* PoolOf(const PageRange* page) { return reinterpret_cast<PageHeader*>(page->start)->owner; }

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

void InitPools() {
  g_poolsInitialised = true;
  CBucketBase* pools[] = {&g_pool8, &g_pool16, &g_pool32, &g_pool64, &g_pool128, &g_pool256, &g_pool16k};
  for (CBucketBase* pool : pools) pool->Reset();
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
  if (g_poolsEnabled && (size <= 256 || size == 16384)) {
    void* cell;
    uint32_t cellSize = 0;
    {
      std::lock_guard<std::mutex> lock(g_allocMutex);
      if (!g_poolsInitialised) InitPools();
      cell = TakeCell(size, &cellSize);
    }
    // The whole cell: a later ReAlloc within the cell hands out its tail as
    // already zero-filled.
    if (clear) std::memset(cell, 0, cellSize);
    return cell;
  }
  if (size + kHeaderSize > 0xFFFFFFFEu) return nullptr;
  auto* raw = static_cast<uint32_t*>(clear ? std::calloc(1, size + kHeaderSize) : std::malloc(size + kHeaderSize));
  if (!raw) MemoryManager_OutOfMemory(size);
  raw[0] = uint32_t(size);
  raw[1] = kCheckWord1;
  raw[2] = kCheckWord2;
  raw[3] = 0;
  {
    std::lock_guard<std::mutex> lock(g_allocMutex);
    g_totalBytes += int64_t(size);
    ++g_blockCount;
  }
  return reinterpret_cast<uint8_t*>(raw) + kHeaderSize;
}

void MemoryManager::Free(void* p) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(g_allocMutex);
  if (const PageRange* page = PageTable_Find(reinterpret_cast<uintptr_t>(p))) {
    if (PoolOf(page)->FreeCell(p)) return;
  }
  switch (ProbeBlock(p)) {
    case kHeaderBlock: {
      auto* header = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) - kHeaderSize);
      g_totalBytes -= header[0];
      --g_blockCount;
      std::free(header);
      return;
    }
    case kOffsetBlock:
      return;
    case kForeignBlock:
      std::free(p);
      return;
  }
}

void* MemoryManager::ReAlloc(void* p, size_t size, const char* file, int32_t line) {
  if (!p) return size == 0 ? nullptr : Alloc(size, file, line, true);
  size_t capacity = 0;
  {
    std::lock_guard<std::mutex> lock(g_allocMutex);
    if (const PageRange* page = PageTable_Find(reinterpret_cast<uintptr_t>(p))) {
      capacity = PoolOf(page)->CellSize();
    } else if (ProbeBlock(p) == kHeaderBlock) {
      capacity = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) - kHeaderSize)[0];
    } else {
      (*err_csol).Output("Why are we reallocing a block that we didn't alloc?!\n");
      std::abort();
    }
  }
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
  if (!p) return false;
  std::lock_guard<std::mutex> lock(g_allocMutex);
  if (PageTable_Find(reinterpret_cast<uintptr_t>(p))) return false;
  return ProbeBlock(p) != kForeignBlock;
}

bool MemoryManager::IsPoolCell(const void* p, uint32_t* cellSize) {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  const PageRange* page = PageTable_Find(reinterpret_cast<uintptr_t>(p));
  if (page && cellSize) *cellSize = PoolOf(page)->CellSize();
  return page != nullptr;
}

void MemoryManager::Start() {
#ifndef GG_NO_POOLS
  g_poolsEnabled = true;
#endif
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
  std::printf("Out of Memory allocating %zu bytes\n", size);
  std::fflush(stdout);
  std::_Exit(-1);
}
