/*
 * Exercises the global buffer table through its free functions: Buffer_Create hands out the lowest
 * free index, Buffer_Get maps an index to its IBuffer or null, and Buffer_Free and Buffer_FreeAll
 * release slots. The fixture empties the table and routes every error report into g_reports before
 * each test, so creation starts again at index 0 and each test can inspect the text and fatal flag
 * of what was reported. The tests cover reuse of freed indices, growth of the table, refusal of
 * unknown kinds, and a buffer laid over caller memory.
 */
#include "buffers/buffer_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One captured error message together with the fatal flag the reporter was given.
struct Report {
  std::string text;
  bool fatal;
};
std::vector<Report> g_reports;
// Matches the reporter signature stored in g_BufferErrorReporter and copies the text into a
// std::string, so the report outlives the caller's pointer.
void Capture(const char* text, bool fatal) { g_reports.push_back({text, fatal}); }

class BufferTable : public ::testing::Test {
 protected:
  // g_BufferErrorReporter and g_reports are globals shared by all tests, so both are reset here on
  // every test, after the table has been emptied.
  void SetUp() override {
    Buffer_FreeAll();
    g_reports.clear();
    g_BufferErrorReporter = Capture;
  }
  void TearDown() override { Buffer_FreeAll(); }
};

TEST_F(BufferTable, LowestFreeIndexIsReused) {
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_EQ(Buffer_Get(-1), nullptr);
  int32_t a = Buffer_Create(8, eBuffer_Fixed, 1);
  int32_t b = Buffer_Create(8, eBuffer_Grow, 1);
  int32_t c = Buffer_Create(8, eBuffer_Fast, 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(c)), nullptr);
  EXPECT_NE(dynamic_cast<Buffer_Standard*>(Buffer_Get(b)), nullptr);
  Buffer_Free(a);
  EXPECT_EQ(Buffer_Get(a), nullptr);
  // Slot 0 is the lowest free index again after freeing a, so the new wrap buffer lands there even
  // though slots 1 and 2 are taken.
  EXPECT_EQ(Buffer_Create(4, eBuffer_Wrap, 2), 0);
  EXPECT_EQ(Buffer_Get(0)->type, eBuffer_Wrap);
  Buffer_Free(1000);  // outside the table: nothing
  Buffer_Free(-1);
}

TEST_F(BufferTable, GrowsTo32ThenDoubles) {
  const int32_t start = Buffer_TableLength();
  // Fills exactly the first 32 slots; the length check accepts a table already grown by an earlier
  // test, because freeing never shrinks it.
  for (int i = 0; i < 32; i++) ASSERT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), i);
  EXPECT_EQ(Buffer_TableLength(), start == 0 ? 32 : start);
  // The 33rd buffer needs a slot past 32, which forces the table to at least 64.
  EXPECT_EQ(Buffer_Create(1, eBuffer_Fixed, 1), 32);
  EXPECT_GE(Buffer_TableLength(), 64);
  Buffer_FreeAll();
  EXPECT_EQ(Buffer_Get(5), nullptr);
  EXPECT_GE(Buffer_TableLength(), 64);  // never shrinks
}

TEST_F(BufferTable, UnknownKindsAreFatalAndStoreNothing) {
  // Both an unknown named kind and a negative kind return -1, and each files one fatal report.
  EXPECT_EQ(Buffer_Create(100, eBuffer_Network, 1), -1);
  EXPECT_EQ(Buffer_Create(100, -3, 1), -1);
  ASSERT_EQ(g_reports.size(), 2u);
  EXPECT_TRUE(g_reports[0].fatal);
  EXPECT_EQ(g_reports[0].text,
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
  EXPECT_EQ(Buffer_Get(0), nullptr);
}

TEST_F(BufferTable, FromMemoryAndWriteByIndex) {
  uint8_t* memory = new uint8_t[4]{};
  int32_t i = Buffer_CreateFromMemory(memory, 4, false);
  IBuffer* b = Buffer_Get(i);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data, memory);
  EXPECT_EQ(b->type, eBuffer_Fixed);
  // 0x0201 as U16 is stored little-endian, so memory[0] becomes 1 and memory[1] becomes 2.
  EXPECT_EQ(Buffer_Write(i, eBuffer_U16, BufferArg::Real(0x0201)), 0);
  EXPECT_EQ(memory[1], 2);
  // No buffer sits at this index, so the write is refused with -1 and a non-fatal report.
  EXPECT_EQ(Buffer_Write(i + 7, eBuffer_U8, BufferArg::Real(1)), -1);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0].text, "Illegal Buffer Index");
  EXPECT_FALSE(g_reports[0].fatal);
  Buffer_Free(i);
  delete[] memory;  // the buffer did not own it
}

}  // namespace
