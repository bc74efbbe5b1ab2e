/*
 * Checks the compiled game's link-time tables against fixed counts and against the manifest.
 * CompiledGame_FillDescriptor reports the counts and the addresses of the global function table
 * and frame chain, and whatever data image was last given to CompiledGame_SetDataImage. The
 * variable and function reference arrays end at a null entry. A name used both as a global and as
 * an instance variable points at a single record. Each function table entry is bound exactly when
 * its manifest state says it should be.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "object/game_descriptor.h"
#include "game/game_ids.h"
#include "manifest/manifest.h"

namespace {

// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; on failure the test carries on with whatever the manifest holds.
manifest::GameManifest LoadGame() {
  manifest::GameManifest m;
  std::string error;
  EXPECT_TRUE(manifest::Manifest_Load(GG_MANIFEST_DIR, &m, &error)) << error;
  return m;
}

TEST(CompiledGame, DescriptorReadsBack) {
  CompiledGameDescriptor d;
  // Filling the descriptor with 0xAB bytes first means a field the fill leaves unwritten does not
  // read back as a plausible zero.
  std::memset(&d, 0xAB, sizeof d);
  CompiledGame_FillDescriptor(&d);
  EXPECT_EQ(d.global_variable_count, 290);
  EXPECT_EQ(d.instance_variable_count, 290);
  EXPECT_EQ(d.compiled_function_count, 951);
  EXPECT_EQ(d.function_table, g_CompiledFunctionTable);
  EXPECT_EQ(d.frame_chain_head, &g_CompiledFrameChain);

  // Both reference arrays end at a null pointer, so their lengths are counted by walking to it.
  int vars = 0;
  while (d.variable_refs[vars]) ++vars;
  EXPECT_EQ(vars, 347);
  int fns = 0;
  while (d.function_refs[fns]) ++fns;
  EXPECT_EQ(fns, 91);
}

TEST(CompiledGame, DataImageIsWhatWasLinkedIn) {
  static const uint8_t kImage[] = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  CompiledGameDescriptor d{};
  CompiledGame_SetDataImage(kImage, sizeof kImage);
  CompiledGame_FillDescriptor(&d);
  EXPECT_EQ(d.data_image, kImage);
  EXPECT_EQ(d.data_image_length, sizeof kImage);
  // A null image is reported with length 0, whatever length was passed with it.
  CompiledGame_SetDataImage(nullptr, 99);
  CompiledGame_FillDescriptor(&d);
  EXPECT_EQ(d.data_image, nullptr);
  EXPECT_EQ(d.data_image_length, 0u);
}

TEST(CompiledGame, SharedNamesShareOneRecord) {
  // A name used as a global and as an instance variable is one record at two positions.
  EXPECT_EQ(g_CodeVariableRefs[game::slot::hp], g_CodeVariableRefs[game::gslot::hp]);
  EXPECT_EQ(g_CodeVariableRefs[game::slot::key], g_CodeVariableRefs[game::gslot::key]);
  EXPECT_EQ(g_CodeVariableRefs[game::slot::hp]->id, 9);
  EXPECT_STREQ(g_CodeVariableRefs[38]->name, "hp");
  // The array has 347 positions but only 337 distinct records, so ten positions reuse a record
  // that another position already holds.
  std::set<const CodeNameRef*> distinct;
  for (int i = 0; g_CodeVariableRefs[i]; ++i) distinct.insert(g_CodeVariableRefs[i]);
  EXPECT_EQ(distinct.size(), 337u);

  EXPECT_STREQ(g_CodeVariableRefs[game::bvar::x]->name, "x");
  EXPECT_EQ(g_CodeVariableRefs[game::bvar::x]->id, -1);
  EXPECT_STREQ(g_CodeVariableRefs[game::bvar::mask_index]->name, "mask_index");
  EXPECT_STREQ(g_CodeFunctionRefs[game::bfn::action_inherited]->name, "action_inherited");
  EXPECT_EQ(g_CodeFunctionRefs[game::bfn::audio_stop_sound]->id, 0);
}

// The table the build generated agrees with the manifest, entry by entry, and
// binds exactly the functions that exist.
TEST(CompiledGame, TableMatchesTheManifest) {
  manifest::GameManifest m = LoadGame();
  std::vector<manifest::CodeEntry> expected = manifest::Manifest_CodeTable(m);
  ASSERT_EQ(g_CompiledFunctionCount, static_cast<int32_t>(expected.size()));
  int empty = 0, written = 0;
  for (int32_t i = 0; i < g_CompiledFunctionCount; ++i) {
    const CompiledFunctionEntry& e = g_CompiledFunctionTable[i];
    EXPECT_STREQ(e.name, expected[i].frame_name.c_str()) << i;
    // An entry has a function exactly when its manifest state is not Pending; the Empty and
    // Written counts are then checked against the generated totals, whose sum must equal the bound
    // count.
    EXPECT_EQ(e.fn != nullptr, expected[i].state != manifest::CodeState::Pending) << e.name;
    empty += expected[i].state == manifest::CodeState::Empty;
    written += expected[i].state == manifest::CodeState::Written;
  }
  EXPECT_EQ(g_CompiledEmptyCount, empty);
  EXPECT_EQ(g_CompiledWrittenCount, written);
  EXPECT_EQ(CompiledGame_BoundCount(), g_CompiledEmptyCount + g_CompiledWrittenCount);
}

TEST(CompiledGame, EmptyEventsReturnAtOnce) {
  // An empty event has no frame and no statements: it runs with any self and other.
  const int kEmpty[] = {30, 97, 98, 261, 266, 284, 288, 289, 290, 311, 527, 528, 553, 682};
  // Null self and other are passed on purpose: an empty event touches neither, and afterwards the
  // frame chain must still be null.
  for (int id : kEmpty) {
    ASSERT_NE(g_CompiledFunctionTable[id].fn, nullptr) << id;
    CompiledFunction_AsEvent(g_CompiledFunctionTable[id])(nullptr, nullptr);
  }
  EXPECT_EQ(g_CompiledFrameChain, nullptr);
}

TEST(CompiledGame, IdConstants) {
  EXPECT_EQ(game::obj::o_player, 0);
  EXPECT_EQ(game::obj::o_placeholder, 68);
  EXPECT_EQ(game::obj::o_finaldialogue, 155);
  EXPECT_EQ(game::room::rm_shop, 59);
  EXPECT_EQ(game::script::in_view, 9);
  EXPECT_EQ(game::snd::mus_title, 120);
  EXPECT_EQ(game::shader::shd_grayscale, 1);
  EXPECT_EQ(game::slot::float_, 54);
  EXPECT_EQ(game::gslot::music, 11);
}

}  // namespace
