// The real game's descriptor bound through the name tables: its own
// variables take compiled-name ids in order of first appearance (a name met
// twice, global and instance, shares one id), and every built-in variable
// name it uses resolves to a registered built-in. (The built-in functions it
// names are bound by the whole runner: tests/game/game_image_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "object/game_descriptor.h"
#include "object/builtin_variable.h"
#include "object/code_main.h"
#include "object/compiled_binding.h"
#include "object/function_registry.h"
#include "object/variable_access.h"

namespace {

TEST(GameBindingTest, TheGameDescriptorBindsItsVariableNames) {
  g_ConsoleSettings.headless = true;
  BuiltinVariables_Init();
  CompiledGameDescriptor d{};
  CompiledGame_FillDescriptor(&d);
  Code_SetFrameChain(d.frame_chain_head);
  Code_BindVariableRefs(d.variable_refs);
  int32_t n = 0;
  std::map<std::string, int32_t> firstSeen;
  for (CodeNameRef** r = d.variable_refs; *r; ++r, ++n) {
    if (n < d.global_variable_count) {
      auto found = firstSeen.emplace((*r)->name, 100000 + int32_t(firstSeen.size()));
      EXPECT_EQ((*r)->id, found.first->second) << (*r)->name;
    } else {
      EXPECT_GE((*r)->id, 0) << (*r)->name;
      EXPECT_LT((*r)->id, 10000) << (*r)->name << " is a built-in variable";
      EXPECT_STREQ(BuiltinVariable_Name((*r)->id), (*r)->name);
    }
  }
  EXPECT_EQ(n, 347);
  EXPECT_LT(firstSeen.size(), size_t(d.global_variable_count)) << "some names are both global and instance";
  EXPECT_EQ(g_FrameChainHead, &g_CompiledFrameChain) << "the game's chain head serves the error reports";
  Code_SetFrameChain(nullptr);
}

}  // namespace
