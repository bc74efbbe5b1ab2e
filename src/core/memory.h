// The engine's one allocator: small blocks of the common sizes from
// fixed-size cell pools, everything else from the heap behind a 16-byte
// header {size, 0xDEADC0DE, 0xBAADB00B, 0}. One mutex guards the pools and
// the totals; each thread keeps a small cache of free cells in front of the
// pools, so the common request takes no lock. Any thread may free any block.
// Builds with GG_NO_POOLS (sanitizer builds) never use the pools, so every
// block is a separate heap block the sanitizers can watch.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryManager {
  // Null for size 0 and for sizes whose header would not fit in 32 bits.
  static void* Alloc(size_t size, const char* file, int32_t line, bool clear);
  static void Free(void* p);
  // Grows a block, zero-filling the new bytes; never shrinks it.
  static void* ReAlloc(void* p, size_t size, const char* file, int32_t line);
  static void SetLength(void** slot, size_t size, const char* file, int32_t line);
  // True for the manager's header blocks (and offset blocks): tells allocated
  // asset data from data that lies in the loaded data image.
  static bool IsOwnBlock(const void* p);
  static void Start();
  static void Stop();
  static void DumpTotals();
  static void NextFrame();
  static void OnMainLoopStart();

  // Bytes held in header blocks, their number, and the frame counter.
  static int64_t TotalBytes();
  // Bytes of every block handed out and not yet freed, pool cells (at their
  // cell's size) included: the same measure with the pools on or off.
  static int64_t HeldBytes();
  static int32_t BlockCount();
  static int64_t FrameCount();
  // True when the block is a pool cell; its cell size in *cellSize.
  static bool IsPoolCell(const void* p, uint32_t* cellSize);
  // Bytes of the blocks of at least LateFrees::kLateFreeBytes the calling
  // thread has freed: who pays for giving large blocks back, and how much.
  static int64_t LargeBytesFreedOnThisThread();
  // Returns once every block handed to the freeing thread so far is free.
  static void FinishLateFrees();
};

// While one lives on a thread, the blocks of at least kLateFreeBytes that
// thread frees are handed to a freeing thread of the manager's own instead
// (giving back a block of hundreds of megabytes takes the system tens of
// milliseconds, and a strip of many frames is many blocks). For a step that lets go of large images; the blocks must
// be nobody's by then, as for any free.
class LateFrees {
 public:
  static constexpr size_t kLateFreeBytes = 4096;
  LateFrees();
  ~LateFrees();
  LateFrees(const LateFrees&) = delete;
  LateFrees& operator=(const LateFrees&) = delete;
};

// Allocation tags are accepted and ignored.
inline void MemoryTag_Push(const char*) {}
inline void MemoryTag_Pop() {}

void* Code_Alloc(size_t size);
void* Code_Realloc(void* p, size_t size);
void Code_Free(void* p);

// Shows "Out of Memory!" (unless headless), prints the request to standard
// output and ends the process with exit code -1.
[[noreturn]] void MemoryManager_OutOfMemory(size_t size);

// A pool of fixed-size cells carved from large heap pages that live for the
// whole process. The manager's pools run under its mutex.
class CBucketBase {
 public:
  virtual ~CBucketBase() = default;
  virtual void Reset() = 0;
  virtual void Verify() = 0;
  virtual uint32_t CellSize() const = 0;
  virtual bool FreeCell(void* p) = 0;
};

// Free cells counted by the last Verify of any pool.
extern int64_t g_VerifiedFreeCells;

#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEM_ALLOC_CLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
