/*
 * Checks that the null window system hands posted messages back first in, first out, and how two
 * signed 16-bit words are packed into an lParam.
 */
#include "os/window.h"

#include <gtest/gtest.h>

TEST(NullWindowSystem, PostedMessagesComeOutInOrder) {
  os::NullWindowSystem ws;
  ws.PostMessage({nullptr, os::WM_KEYDOWN, 65, 0});
  ws.PostMessage({nullptr, os::WM_CLOSE, 0, 0});
  os::Message m;
  ASSERT_TRUE(ws.PeekMessage(&m));
  EXPECT_EQ(m.message, os::WM_KEYDOWN);
  EXPECT_EQ(m.wParam, 65u);
  ASSERT_TRUE(ws.PeekMessage(&m));
  EXPECT_EQ(m.message, os::WM_CLOSE);
  EXPECT_FALSE(ws.PeekMessage(&m));
}

TEST(NullWindowSystem, LParamPacksSignedWords) {
  int64_t l = os::MakeLParam(-5, 300);
  EXPECT_EQ(os::LParamLowSigned(l), -5);
  EXPECT_EQ(os::LParamHighSigned(l), 300);
  // Read unsigned, the low word -5 is its 16-bit two's complement, 0xFFFB.
  EXPECT_EQ(os::LParamLow(l), 0xFFFB);
}
