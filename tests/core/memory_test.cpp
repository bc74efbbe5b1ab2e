/*
 * Exercises MemoryManager's allocation, freeing, reallocation and accounting. It checks which
 * sizes land in fixed-size pool cells and which go to the heap behind a 16-byte header, and it
 * follows byte and block counters across threads. It also covers the out-of-memory and bad-realloc
 * paths, which end the process. Cases that depend on pools ask PoolsOn, and either skip or count
 * heap sizes when pools are compiled out. Death tests set g_ConsoleSettings.headless or the dialog
 * sink around MemoryManager_OutOfMemory and put them back afterwards, so later tests see the
 * defaults.
 */
#include "core/memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/console.h"
#include "os/dialog.h"
#include "support/boxes_on_stderr.h"

namespace {

// GG_NO_POOLS, decided at compile time, selects false. Pool-size tests then skip, and byte counts
// use requested sizes.
bool PoolsOn() {
#ifdef GG_NO_POOLS
  return false;
#else
  return true;
#endif
}

// memcpy lets a negative offset read the header words in front of a block without an unaligned or
// type-punned load. The word comes back in host byte order.
uint32_t Word(const void* p, int offset) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(p) + offset, 4);
  return w;
}

}  // namespace

// Zero bytes give null even when the fourth argument asks for clearing. Requests near 4 GB and at
// 1 TB with that argument false must return null rather than end the process. Free(nullptr) must
// simply return.
TEST(MemoryManagerTest, ZeroBytesGiveNullAndHugeRequestsFailCleanly) {
  EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
  EXPECT_EQ(MemoryManager::Alloc(0xFFFFFFF0u, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(MemoryManager::Alloc(size_t(1) << 40, __FILE__, __LINE__, false), nullptr);
  EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, __FILE__, __LINE__), nullptr);
  MemoryManager::Free(nullptr);
}

// 257 is one byte past the 256-byte cell, so the block comes from the heap whether or not pools
// are on. Its header holds the requested size at -16, two fixed tag words at -12 and -8, and a
// zero word at -4. The totals rise by exactly the requested size and one block, and Free takes
// both back.
TEST(MemoryManagerTest, LargeBlocksCarryTheTaggedHeader) {
  int64_t bytes = MemoryManager::TotalBytes();
  int32_t blocks = MemoryManager::BlockCount();
  void* p = MemoryManager::Alloc(257, __FILE__, __LINE__, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Word(p, -16), 257u);
  EXPECT_EQ(Word(p, -12), 0xDEADC0DEu);
  EXPECT_EQ(Word(p, -8), 0xBAADB00Bu);
  EXPECT_EQ(Word(p, -4), 0u);
  EXPECT_TRUE(MemoryManager::IsOwnBlock(p));
  EXPECT_EQ(MemoryManager::TotalBytes(), bytes + 257);
  EXPECT_EQ(MemoryManager::BlockCount(), blocks + 1);
  MemoryManager::Free(p);
  EXPECT_EQ(MemoryManager::TotalBytes(), bytes);
  EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

// The bytes held count every block the same way with the pools on or off: a
// pool cell at its cell's size, a heap block at its own; given back, they
// are gone from the count, whichever thread takes or frees them, and a
// thread that ended leaves its count behind. (Nothing is written into the
// blocks: another case reads the fill of fresh 16384-byte cells.)
TEST(MemoryManagerTest, HeldBytesCountPoolCellsAndHeapBlocksAlike) {
  // A cell of 0 marks sizes the heap serves even with pools on. For example, 200 rounds up to the
  // 256 cell, while 16383, one under the 16384 cell, goes to the heap.
  struct Case { size_t size; uint32_t cell; } cases[] = {
      {8, 8}, {200, 256}, {257, 0}, {16383, 0}, {16384, 16384}, {100000, 0},
  };
  for (const Case& c : cases) {
    // With pools on, each 200-byte request counts 256, so 64 of them add 16384. With pools off, or
    // for heap sizes, the requested size counts.
    const int64_t counted = PoolsOn() && c.cell ? c.cell : int64_t(c.size);
    const int64_t before = MemoryManager::HeldBytes();
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) blocks.push_back(MemoryManager::Alloc(c.size, __FILE__, __LINE__, false));
    EXPECT_EQ(MemoryManager::HeldBytes() - before, 64 * counted) << c.size;
    // Freed on another thread, which then ends.
    std::thread([&] {
      for (size_t i = 0; i < 32; ++i) MemoryManager::Free(blocks[i]);
    }).join();
    EXPECT_EQ(MemoryManager::HeldBytes() - before, 32 * counted) << c.size;
    for (size_t i = 32; i < 64; ++i) MemoryManager::Free(blocks[i]);
    EXPECT_EQ(MemoryManager::HeldBytes(), before) << c.size;
    // Taken on a thread that ends, freed here.
    void* p = nullptr;
    // p is captured by reference, and the join comes before it is read, so the pointer is set by
    // then.
    std::thread([&] { p = MemoryManager::Alloc(c.size, __FILE__, __LINE__, false); }).join();
    EXPECT_EQ(MemoryManager::HeldBytes() - before, counted) << c.size;
    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::HeldBytes(), before) << c.size;
  }
}

// Pool classes double from 8 to 256, with 16384 on top: 9 takes 16, 17 takes 32, 129 takes 256.
// IsOwnBlock is false for cells because only heap blocks carry the tagged header.
TEST(MemoryManagerTest, PoolCellsServeTheSmallSizesAndSixteenK) {
  if (!PoolsOn()) GTEST_SKIP() << "pools are off in this build";
  struct Case { size_t size; uint32_t cell; } cases[] = {
      {1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {65, 128}, {129, 256}, {256, 256}, {16384, 16384},
  };
  for (const Case& c : cases) {
    void* p = MemoryManager::Alloc(c.size, __FILE__, __LINE__, false);
    uint32_t cell = 0;
    EXPECT_TRUE(MemoryManager::IsPoolCell(p, &cell)) << c.size;
    EXPECT_EQ(cell, c.cell) << c.size;
    // The 8-byte cell only promises 8-byte alignment; every larger cell starts on 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (c.cell < 16 ? 8 : 16), 0u) << c.size;
    EXPECT_FALSE(MemoryManager::IsOwnBlock(p));
    MemoryManager::Free(p);
  }
  // No class lies between 256 and 16384, so one byte under the top class goes to the heap.
  void* p = MemoryManager::Alloc(16383, __FILE__, __LINE__, false);
  EXPECT_FALSE(MemoryManager::IsPoolCell(p, nullptr));
  MemoryManager::Free(p);
}

TEST(MemoryManagerTest, FreshCellsHoldTheFillByteUnlessCleared) {
  if (!PoolsOn()) GTEST_SKIP() << "pools are off in this build";
  // Nothing in this test program writes into 16384-byte cells, so past the
  // free-list link they still hold the fill of their new page.
  auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(16384, __FILE__, __LINE__, false));
  for (int i = 8; i < 16384; ++i) ASSERT_EQ(p[i], 0x78) << i;
  // The clear flag zeroes the whole cell, including the bytes that held the free-list link. q is a
  // second cell, because p is still held.
  auto* q = static_cast<uint8_t*>(MemoryManager::Alloc(16384, __FILE__, __LINE__, true));
  for (int i = 0; i < 16384; ++i) ASSERT_EQ(q[i], 0) << i;
  MemoryManager::Free(q);
  MemoryManager::Free(p);
}

// Requests at or below the current size (12, then 0) return the block unchanged. Growing 16 to 40
// moves it: the first 16 bytes are copied and bytes 16 to 39 are zeroed. With pools on, 40 lands
// in the 64-byte cell.
TEST(MemoryManagerTest, ReAllocNeverShrinksAndZeroFillsGrowth) {
  auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(16, __FILE__, __LINE__, false));
  std::memset(p, 0xAB, 16);
  EXPECT_EQ(MemoryManager::ReAlloc(p, 12, __FILE__, __LINE__), p);
  EXPECT_EQ(MemoryManager::ReAlloc(p, 0, __FILE__, __LINE__), p);
  auto* q = static_cast<uint8_t*>(MemoryManager::ReAlloc(p, 40, __FILE__, __LINE__));
  ASSERT_NE(q, p);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], 0xAB);
  for (int i = 16; i < 40; ++i) EXPECT_EQ(q[i], 0);
  uint32_t cell = 0;
  if (PoolsOn()) {
    EXPECT_TRUE(MemoryManager::IsPoolCell(q, &cell));
    EXPECT_EQ(cell, 64u);
    // The old cell went back on its free list: the next 16-byte request gets it.
    void* again = MemoryManager::Alloc(16, __FILE__, __LINE__, false);
    EXPECT_EQ(again, p);
    MemoryManager::Free(again);
  }
  // 1000 is past every small class, so the block moves to the heap. The copied 0xAB bytes stay at
  // the front and the growth reads as zero up to byte 999.
  auto* big = static_cast<uint8_t*>(MemoryManager::ReAlloc(q, 1000, __FILE__, __LINE__));
  EXPECT_EQ(big[0], 0xAB);
  EXPECT_EQ(big[999], 0);
  EXPECT_EQ(MemoryManager::ReAlloc(big, 500, __FILE__, __LINE__), big);
  void* slot = nullptr;
  // SetLength on a slot holding null stores a fresh block into that slot.
  MemoryManager::SetLength(&slot, 300, __FILE__, __LINE__);
  EXPECT_NE(slot, nullptr);
  MemoryManager::Free(slot);
  MemoryManager::Free(big);
}

// A calloc'd block belongs to neither the pools nor the tagged heap, so Free must hand it back to
// the C heap. Stack addresses and null are never own blocks.
TEST(MemoryManagerTest, ForeignHeapBlocksGoBackToTheHeap) {
  void* foreign = std::calloc(1, 100);
  EXPECT_FALSE(MemoryManager::IsOwnBlock(foreign));
  MemoryManager::Free(foreign);  // the leak checker of the sanitizer build sees it freed
  int onStack = 0;
  EXPECT_FALSE(MemoryManager::IsOwnBlock(&onStack));
  EXPECT_FALSE(MemoryManager::IsOwnBlock(nullptr));
}

// The formula walks sizes from 1 to 400 through both pools and heap. For example, i=1 gives 38
// (the 64 cell) and i=7 gives 260 (heap). Each block is filled with i's low byte; checking its
// first and last byte catches overlapping blocks. The array is static to keep 3000 pointers off
// the stack.
TEST(MemoryManagerTest, ManyBlocksOfEverySizeStayDistinctAndIntact) {
  constexpr int kCount = 3000;
  static void* blocks[kCount];
  for (int i = 0; i < kCount; ++i) {
    size_t size = 1 + (i * 37) % 400;
    blocks[i] = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    std::memset(blocks[i], i & 0xFF, size);
  }
  for (int i = 0; i < kCount; ++i) {
    size_t size = 1 + (i * 37) % 400;
    auto* b = static_cast<uint8_t*>(blocks[i]);
    ASSERT_EQ(b[0], i & 0xFF);
    ASSERT_EQ(b[size - 1], i & 0xFF);
    MemoryManager::Free(blocks[i]);
  }
}

TEST(MemoryManagerTest, FrameCounterAndTotals) {
  int64_t frames = MemoryManager::FrameCount();
  MemoryManager::NextFrame();
  EXPECT_EQ(MemoryManager::FrameCount(), frames + 1);
}

// EXPECT_EXIT runs the block in a child process. Exit code 255 is how -1 shows in the status's low
// eight bits. Headless mode keeps a dialog from opening.
TEST(MemoryManagerDeathTest, OutOfMemoryPrintsTheRequestAndExitsWithMinusOne) {
  g_ConsoleSettings.headless = true;
  // The message goes to standard output; the child sends it to the checked stream.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        MemoryManager_OutOfMemory(123456);
      },
      ::testing::ExitedWithCode(255), "Out of Memory allocating 123456 bytes");
  // Restores the default so later tests get dialogs again.
  g_ConsoleSettings.headless = false;
}

// Without any redirect, the anchored pattern shows that standard error gets exactly this one line.
TEST(MemoryManagerDeathTest, OutOfMemoryWritesItsReasonOnStandardErrorToo) {
  g_ConsoleSettings.headless = true;
  EXPECT_EXIT(MemoryManager_OutOfMemory(98765), ::testing::ExitedWithCode(255),
              "^Out of Memory allocating 98765 bytes\n$");
  g_ConsoleSettings.headless = false;
}

// headless is false here, so the box reaches BoxesOnStandardError. The pattern matches its title
// and text as that sink prints them.
TEST(MemoryManagerDeathTest, OutOfMemoryShowsAMessageBoxUnlessHeadless) {
  BoxesOnStandardError dialogs;
  os::SetDialogs(&dialogs);
  EXPECT_EXIT(MemoryManager_OutOfMemory(64), ::testing::ExitedWithCode(255),
              "\\[box Fatal Memory Error: Out of Memory!\\]");
  os::SetDialogs(nullptr);
}

// The static buffer is 16-aligned and the pointer is 32 bytes in, so the 16 bytes before it are
// zeros without the tags. ReAlloc must stop with its message, and dup2 sends standard output to
// the matched stream.
TEST(MemoryManagerDeathTest, ReallocatingABlockNotOursIsAProgrammingError) {
  EXPECT_DEATH(
      {
        dup2(2, 1);
        alignas(16) static uint8_t notOurs[64] = {};
        MemoryManager::ReAlloc(notOurs + 32, 100, __FILE__, __LINE__);
      },
      "Why are we reallocing a block that we didn't alloc");
}
