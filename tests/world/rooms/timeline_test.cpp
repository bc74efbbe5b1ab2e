// Time lines: moment lookups, script moments and the table.
#include <gtest/gtest.h>

#include "world/rooms/timeline.h"

namespace {

// Each test starts from a fresh table, so the first time line added gets index 0.
struct TimeLineTable : ::testing::Test {
  void SetUp() override { TimeLine_Init(); }
  void TearDown() override { TimeLine_Free(); }
};

TEST_F(TimeLineTable, MomentLookups) {
  CTimeLine* t = TimeLine_Data(TimeLine_Add());
  ASSERT_TRUE(t);
  // On an empty time line the first moment at or after any time is the count, 0, and the last at
  // or before is -1.
  EXPECT_EQ(t->FirstMomentAtOrAfter(3), 0);
  EXPECT_EQ(t->LastMomentAtOrBefore(3), -1);
  // Steps added as 20, 0, 10 are kept sorted, at indices 0, 1 and 2.
  for (int32_t step : {20, 0, 10}) t->AddScriptMoment(step, step);
  // Each case gives a time, the first moment index at or after it, and the last at or before it.
  // For example, 25 gives 3 (past the end) and 2, and 10.5 gives 2 and 1.
  struct Case {
    double t;
    int32_t first, last;
  } cases[] = {{10.5, 2, 1}, {-1, 0, -1}, {0, 0, 0}, {10, 1, 1}, {20, 2, 2}, {25, 3, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(t->FirstMomentAtOrAfter(c.t), c.first) << c.t;
    EXPECT_EQ(t->LastMomentAtOrBefore(c.t), c.last) << c.t;
  }
  EXPECT_EQ(t->FindMoment(10), 1);
  EXPECT_EQ(t->FindMoment(11), -1);
  EXPECT_EQ(t->GetMomentTime(7), 0);
  EXPECT_EQ(t->GetMomentEvent(-1), nullptr);
}

TEST_F(TimeLineTable, ScriptMomentsInsertInOrderOncePerStep) {
  CTimeLine* t = TimeLine_Data(TimeLine_Add());
  t->AddScriptMoment(10, 1);
  t->AddScriptMoment(20, 2);
  t->AddScriptMoment(15, 3);
  // A second script at step 15 adds nothing, and script 3 stays.
  t->AddScriptMoment(15, 4);
  ASSERT_EQ(t->GetMomentCount(), 3);
  EXPECT_EQ(t->GetMomentTime(1), 15);
  const TimeLineAction* a = t->GetMomentEvent(1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, TimeLineAction::kScript);
  EXPECT_EQ(a->script, 3);
  t->ClearMoment(15);
  // Step 16 has no moment, so clearing it changes nothing.
  t->ClearMoment(16);
  ASSERT_EQ(t->GetMomentCount(), 2);
  EXPECT_EQ(t->GetMomentTime(1), 20);
  t->Clear();
  EXPECT_EQ(t->GetMomentCount(), 0);
}

TEST_F(TimeLineTable, NamesAndDeletion) {
  EXPECT_EQ(TimeLine_Add(), 0);
  EXPECT_EQ(TimeLine_Add(), 1);
  EXPECT_STREQ(TimeLine_Name(1), "__newtimeline1");
  EXPECT_EQ(TimeLine_Find("__newtimeline1"), 1);
  EXPECT_TRUE(TimeLine_Delete(0));
  // A deleted slot keeps its index, and deleting it again fails.
  EXPECT_FALSE(TimeLine_Delete(0));
  EXPECT_FALSE(TimeLine_Delete(-4));
  EXPECT_STREQ(TimeLine_Name(0), "<undefined>");
  EXPECT_EQ(TimeLine_Find("__newtimeline0"), -1);
  // The other time lines keep their indices.
  EXPECT_TRUE(TimeLine_Exists(1));
  EXPECT_EQ(TimeLine_Number(), 2);
  EXPECT_EQ(TimeLine_Data(1 << 30), nullptr);
}

}  // namespace
