// Every registered built-in with its id, in both image formats, against the
// list kept in tests/data/builtins.golden. A built-in's id is its position in
// the registration, and compiled games bind to those ids, so any change of
// order, name or argument count must be made on purpose: regenerate the list
// with GG_UPDATE_GOLDEN=1 and review the difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "builtins/builtins.h"
#include "gfx/device.h"
#include "object/function_registry.h"
#include "object/object_modes.h"
#include "world/runner/game_modes.h"
#include "world/world.h"

namespace {

void SetFormat(bool newFormat) {
  g_NewFormatMode = newFormat;
  g_ObjectModes.newFormat = newFormat;
  g_GameModes.newFormat = newFormat;
  g_GameModes.scriptObjects = newFormat;
}

std::string Listing(bool newFormat) {
  SetFormat(newFormat);
  Function_Free();
  InitMVLFunctions();
  std::ostringstream out;
  out << "# " << (newFormat ? "new format" : "legacy format") << ": " << Function_Count() << " built-ins\n";
  for (int32_t id = 0; id < Function_Count(); ++id) {
    const BuiltinFunction* f = Function_Record(id);
    out << id << ' ' << f->name << ' ' << f->argc << ' ' << int(f->flag) << '\n';
  }
  Function_Free();
  return out.str();
}

TEST(BuiltinIds, EveryBuiltinKeepsItsIdNameAndArgumentCount) {
  World_Init();
  const std::string listing = Listing(false) + Listing(true);
  SetFormat(false);
  const std::string path = std::string(GG_TEST_DATA_DIR) + "/builtins.golden";
  if (std::getenv("GG_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << listing;
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  std::stringstream golden;
  golden << in.rdbuf();
  // Line by line, so that a failure names the first id that moved.
  std::istringstream want(golden.str()), got(listing);
  std::string a, b;
  int line = 0;
  while (true) {
    const bool moreWant = bool(std::getline(want, a));
    const bool moreGot = bool(std::getline(got, b));
    ++line;
    if (!moreWant && !moreGot) break;
    ASSERT_EQ(moreWant ? a : "<end>", moreGot ? b : "<end>") << "line " << line << " of " << path;
  }
}

TEST(BuiltinIds, TheStartUpCheckNamesAWorldRegistrarLeftOut) {
  World_Init();
  EXPECT_EQ(Builtins_MissingWorldRegistrar(), nullptr) << "the world installs every registrar";
  void (*const saved)() = g_WorldRegistrars.miscWorld;
  g_WorldRegistrars.miscWorld = nullptr;
  EXPECT_STREQ(Builtins_MissingWorldRegistrar(), "miscWorld");
  g_WorldRegistrars.miscWorld = saved;
}

}  // namespace
