/*
 * Tests IniFile directly. Each test loads text with LoadFromString, then checks lookups through
 * GetString, GetInt, FindSection and FindKey, edits through WriteString, DeleteKey and
 * DeleteSection, and the Dirty flag. Save turns the whole tree back into text, so what was parsed
 * and what is written are checked against each other.
 */
#include "files/ini_file.h"

#include <gtest/gtest.h>

namespace {

// GetString hands back the given default when the key is absent, so "<missing>" here marks a key
// the parser did not keep.
std::string Get(const IniFile& ini, const char* section, const char* key) {
  const char* v = ini.GetString(section, key, "<missing>");
  return v;
}

TEST(IniFile, ReaderRules) {
  IniFile ini;
  // The expectations below pin these rules. A leading BOM is skipped, and keys before the first
  // section belong to none. Unquoted values are trimmed and end at ';'. A quoted value ends at its
  // closing quote, and the rest of the line is dropped. A line with no '=' is joined to the next
  // one, making the key "joined\nname". Section names are case-sensitive. An empty value is
  // dropped before a line end but kept as "" on the text's last line.
  ini.LoadFromString(
      "\xEF\xBB\xBF"
      "orphan=1\n"
      "# comment\r\n"
      "[Main]\n"
      "plain = two words   ; comment\n"
      "quoted='a;b' trailing junk\n"
      "dq=\"x # y\"\n"
      "dropped=\n"
      "next=ok\n"
      "twice=first\n"
      "twice=second\n"
      "two words=spaced\n"
      "joined\n"
      "name=v\n"
      "[main]\n"
      "lower=1\n"
      "[End]\n"
      "last=");
  EXPECT_EQ(Get(ini, "Main", "plain"), "two words");
  EXPECT_EQ(Get(ini, "Main", "quoted"), "a;b");
  EXPECT_EQ(Get(ini, "Main", "dq"), "x # y");
  EXPECT_EQ(Get(ini, "Main", "dropped"), "<missing>");
  EXPECT_EQ(Get(ini, "Main", "next"), "ok");
  // For a key given twice, lookup returns the later value.
  EXPECT_EQ(Get(ini, "Main", "twice"), "second");
  EXPECT_EQ(Get(ini, "Main", "two words"), "spaced");
  EXPECT_EQ(Get(ini, "Main", "joined\nname"), "v");
  EXPECT_EQ(Get(ini, "Main", "lower"), "<missing>");
  EXPECT_EQ(Get(ini, "main", "lower"), "1");
  EXPECT_EQ(Get(ini, "End", "last"), "");
  EXPECT_EQ(ini.FindSection("orphan"), nullptr);
  EXPECT_EQ(ini.FindKey("Main", "orphan"), nullptr);
}

TEST(IniFile, WriterLayoutReversesTheLists) {
  IniFile ini;
  ini.LoadFromString("[S]\nk=1\nk=2\n");
  // Save writes sections newest first and keys newest first within each section. The two loaded k
  // lines therefore come out reversed, and a null value is written as an empty quoted string.
  ini.WriteString("S", "new", "3");
  ini.WriteString("T", "e", nullptr);
  EXPECT_EQ(ini.Save(), "[T]\r\ne=\"\"\r\n[S]\r\nnew=\"3\"\r\nk=\"2\"\r\nk=\"1\"\r\n");
}

TEST(IniFile, IntegersAndEdits) {
  IniFile ini;
  ini.LoadFromString("[S]\nn=42abc\nz=abc\n");
  // GetInt reads leading digits ("42abc" gives 42), gives 0 for non-numeric text, and gives the
  // default only when the key is missing.
  EXPECT_EQ(ini.GetInt("S", "n", -1), 42);
  EXPECT_EQ(ini.GetInt("S", "z", -1), 0);
  EXPECT_EQ(ini.GetInt("S", "missing", -1), -1);
  EXPECT_FALSE(ini.Dirty());
  // Deleting a key that does not exist leaves Dirty false; only a real removal sets it.
  ini.DeleteKey("S", "nope");
  EXPECT_FALSE(ini.Dirty());
  ini.DeleteKey("S", "n");
  EXPECT_TRUE(ini.Dirty());
  EXPECT_EQ(ini.FindKey("S", "n"), nullptr);
  ini.DeleteSection("S");
  EXPECT_EQ(ini.FindSection("S"), nullptr);
  EXPECT_EQ(ini.Save(), "");
}

TEST(IniFile, NoSectionOrNoCloseBracketGivesNothing) {
  // Empty text, keys with no section, and a section header with no closing bracket all leave
  // nothing to save.
  for (const char* text : {"", "a=1\nb=2", "[unclosed\nk=v"}) {
    IniFile ini;
    ini.LoadFromString(text);
    EXPECT_EQ(ini.Save(), "") << text;
  }
}

}  // namespace
