// Secure map text: the machine prefix, and maps going through it.
#include "ds/ds_secure.h"

#include <gtest/gtest.h>

#include <string>

#include "ds/ds_containers.h"

namespace {

// Two different 32-hex-digit machine ids, used as this machine and another machine.
class SecureMapTest : public ::testing::Test {
 protected:
  void TearDown() override { DS_FreeAll(); }
  const std::string here = "0123456789abcdef0123456789abcdef";
  const std::string there = "fedcba9876543210fedcba9876543210";
};

TEST_F(SecureMapTest, PrefixIsEightyHexDigitsFixedPerMachine) {
  // The prefix is 80 lowercase hex digits whatever the id's length, the same each time for one id
  // and different between the two ids.
  const std::string p = DsMapSecure_MakePrefix(here);
  ASSERT_EQ(p.size(), 80u);
  EXPECT_EQ(p.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(p, DsMapSecure_MakePrefix(here));
  EXPECT_NE(p, DsMapSecure_MakePrefix(there));
  EXPECT_EQ(DsMapSecure_MakePrefix("x").size(), 80u);
  EXPECT_EQ(DsMapSecure_MakePrefix("").size(), 80u);
  EXPECT_FALSE(DsMapSecure_MachineId().empty());
}

TEST_F(SecureMapTest, MapsComeBackOnlyOnTheirOwnMachine) {
  const int32_t m = DsMap_NewIndex();
  g_DsMaps.entries[m] = new CDS_Map();
  RValue key, value = RValue_Real(4.5);
  RValue_SetUndefined(&key);
  RValue_SetString(&key, "hp");
  g_DsMaps.Get(m)->Add(&key, &value);

  const std::string text = DsMapSecure_Text(m, here);
  // The stored text begins with the machine's own prefix, and the map's JSON follows it.
  EXPECT_EQ(text.substr(0, 80), DsMapSecure_MakePrefix(here));
  const int32_t back = DsMapSecure_MapFromText(text.data(), text.size(), here);
  ASSERT_GE(back, 0);
  // Reading the text back makes a new map and leaves the source map with its single entry.
  EXPECT_NE(back, m);
  ASSERT_NE(g_DsMaps.Get(back)->Find(&key), nullptr);
  EXPECT_EQ(g_DsMaps.Get(back)->Find(&key)->value.val, 4.5);
  EXPECT_EQ(g_DsMaps.Get(m)->Size(), 1);

  EXPECT_EQ(DsMapSecure_MapFromText(text.data(), text.size(), there), -1);
  std::string damaged = text;
  // Flips one hex digit inside the prefix (between '0' and '1'), so the text is always changed and
  // the prefix no longer matches.
  damaged[10] = damaged[10] == '0' ? '1' : '0';
  EXPECT_EQ(DsMapSecure_MapFromText(damaged.data(), damaged.size(), here), -1);
  // 79 bytes is shorter than the prefix, so the read gives -1.
  EXPECT_EQ(DsMapSecure_MapFromText(text.data(), 79, here), -1);
  // A damaged body passes the prefix check and fails as JSON.
  std::string body = text.substr(0, 80) + "!!!!";
  EXPECT_EQ(DsMapSecure_MapFromText(body.data(), body.size(), here), -1);

  // An id that names no map stores the empty object.
  const std::string none = DsMapSecure_Text(9999, here);
  const int32_t empty = DsMapSecure_MapFromText(none.data(), none.size(), here);
  ASSERT_GE(empty, 0);
  EXPECT_TRUE(g_DsMaps.Get(empty)->Empty());
  // This key was set by hand rather than through a holder, so it is released here.
  RValue_Release(&key);
}

}  // namespace
