/*
 * Exercises the name tables the object model looks things up in. These are the built-in function
 * records, variable names by scope, per-code local names loaded from a data image, named
 * properties on instances, the constant table with asset lookup, and the script table filled
 * directly or from a chunk. Every test runs on the ObjectTest fixture, so functions, scripts and
 * slots start from the fixture's setup. Tests that replace the asset finders or the message hook
 * reset them before they end.
 */
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "object/constants.h"
#include "object/function_registry.h"
#include "object/object_support.h"
#include "object/scripts.h"
#include "object/code_main.h"
#include "object/vm.h"
#include "object/variable_names.h"
#include "tests/object/object_fixture.h"

using ::testing::HasSubstr;

namespace {

class RegistryTest : public ObjectTest {};

// Two distinct do-nothing handlers, so a replaced record can be told apart by its pointer.
void F_Nothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void F_Other(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

TEST_F(RegistryTest, FunctionIdsFollowRegistrationOrder) {
  // Starts at -2, so a failed lookup can be seen writing -1 instead of leaving the value alone.
  int32_t id = -2;
  EXPECT_TRUE(Function_FindId("test_add", &id));
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(Function_FindId("test_last", &id));
  EXPECT_EQ(id, 2);
  EXPECT_FALSE(Function_FindId("nothing_like_it", &id));
  EXPECT_EQ(id, -1);
  // Empty and null names are refused, whatever the table holds.
  EXPECT_FALSE(Function_FindId("", &id));
  EXPECT_FALSE(Function_FindId(nullptr, &id));

  // A second registration of a name adds a record; lookups find the first.
  Function_Add("test_add", F_Nothing, 2, true);
  EXPECT_TRUE(Function_FindId("test_add", &id));
  EXPECT_EQ(id, 0);
  // Replace changes the handler of the record found by name; id 2 is test_last, from the lookup
  // above.
  Function_Replace("test_last", F_Other);
  EXPECT_EQ(Function_Handler(2), F_Other);
}

TEST_F(RegistryTest, ScriptHidesABuiltinOfTheSameName) {
  int32_t id = -1;
  EXPECT_TRUE(Function_FindId("show_debug_message", &id));
  // Script ids are 100000 plus the code index, and here the lookup answers with the script, not
  // the built-in of the same name.
  EXPECT_EQ(id, 100000 + CODE_SCRIPT_HIDE);
  EXPECT_EQ(g_Bound.fnShowDebug, 100000 + CODE_SCRIPT_HIDE) << "the loader binds the script";
  EXPECT_EQ(g_Bound.fnScriptHelper, 100000 + CODE_SCRIPT_SUM);
  // A reference the loader could not resolve is bound as -1.
  EXPECT_EQ(g_Bound.fnMissing, -1);
  // Compiled game code has no bytecode script_execute id.
  Function_Add("script_execute", F_Nothing, -1, false);
  EXPECT_TRUE(Function_FindId("script_execute", &id));
  // The new record is appended last, so its id is the count minus one.
  EXPECT_EQ(id, Function_Count() - 1);
}

TEST_F(RegistryTest, FunctionInfoAndCapacity) {
  BuiltinFunction* record = nullptr;
  BuiltinHandler handler = nullptr;
  int32_t argc = 99;
  uint8_t flag = 7;
  // The id equal to the count is one past the end: nothing is written, so argc keeps its 99.
  GetFunctionInfo(Function_Count(), &record, &handler, &argc, &flag);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(argc, 99);
  // Id 3 is show_debug_message in the fixture's registration order; its record gives one argument
  // and a flag of 0.
  GetFunctionInfo(3, &record, &handler, &argc, &flag);
  EXPECT_STREQ(record->name, "show_debug_message");
  EXPECT_EQ(argc, 1);
  EXPECT_EQ(flag, 0);

  // The table starts with room for 500 records. When the 501st is added the room doubles to 1000,
  // and the ids found before the growth stay the same.
  EXPECT_EQ(Function_Capacity(), 500);
  std::vector<std::string> names;
  // Fills the table up to 501 records, each named after the id it will get, so f_500 must land at
  // id 500.
  for (int32_t i = Function_Count(); i < 501; ++i) Function_Add(("f_" + std::to_string(i)).c_str(), F_Nothing, 0, false);
  EXPECT_EQ(Function_Count(), 501);
  EXPECT_EQ(Function_Capacity(), 1000);
  int32_t id = -1;
  EXPECT_TRUE(Function_FindId("test_add", &id));
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(Function_FindId("f_500", &id));
  EXPECT_EQ(id, 500);

  // A name that does not fit the record is not registered.
  std::string longName(64, 'a');
  Function_Add(longName.c_str(), F_Nothing, 0, false);
  // The count staying at 501 shows the long name was refused, not cut and stored.
  EXPECT_EQ(Function_Count(), 501);
}

TEST_F(RegistryTest, VariableNames) {
  EXPECT_EQ(Variable_FindInstanceName("name"), kSlotName);
  // Instance variable ids are 100000 plus the slot; with scope -1 the id maps back to its
  // registered name.
  EXPECT_STREQ(Variable_NameFromId("any", -1, 100000 + kSlotName), "name");
  Variable_Register("speed_boost", -1, 3);
  EXPECT_EQ(Variable_FindInstanceName("speed_boost"), 3);
  EXPECT_STREQ(Variable_NameFromId("any", -1, 100003), "speed_boost");
  // Scope -5 reads the global names, so the same offset gives the global slot's name, total.
  EXPECT_STREQ(Variable_NameFromId("any", -5, 100000 + kGlobalTotal), "total");
  // A global slot with no name gives the fixed placeholder text, not null.
  EXPECT_STREQ(Variable_NameFromId("any", -5, 100040), "<unknown variable>");
  // Ids below 100000 are the built-in variables; 0 is x, matching Variable_FindId("x") below.
  EXPECT_STREQ(Variable_NameFromId("any", -1, 0), "x");
  EXPECT_EQ(Variable_FindIdForDebugger("name", 0), -1) << "kind 0 looks at globals only";
  // Kind 1 finds instance names and kind 3 finds global ones, each answering with its 100000-based
  // id.
  EXPECT_EQ(Variable_FindIdForDebugger("name", 1), 100000 + kSlotName);
  EXPECT_EQ(Variable_FindIdForDebugger("total", 3), 100000 + kGlobalTotal);
  // Registering a name that already exists returns the id it already has instead of adding a
  // second entry; for the built-in y that is its built-in id 1.
  EXPECT_EQ(Variable_Register("total", -6, 0), 100000 + kGlobalTotal);
  EXPECT_EQ(Variable_Register("y", -6, 0), 1);

  EXPECT_EQ(Variable_FindId("x"), 0);
  // An unknown name is appended to the compiled names and gets the next 100000-based id. Asking
  // again returns the same id, so the name is never added twice.
  int32_t fresh = Variable_FindId("a_name_nobody_used");
  EXPECT_EQ(fresh, 100000 + Variable_CompiledNameCount() - 1);
  EXPECT_EQ(Variable_FindId("a_name_nobody_used"), fresh);
}

TEST_F(RegistryTest, CodeLocalsFromTheImage) {
  // "ev" at 4, "i" at 7, "j" at 9; the block at 12: one code with two locals.
  uint8_t image[40] = {0, 0, 0, 0, 'e', 'v', 0, 'i', 0, 'j', 0, 0,
                       1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0,
                       0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
  // The block lies inside the image, so the offsets it holds are resolved against the image start.
  ASSERT_TRUE(Variable_LoadCodeLocals(image + 12, image, sizeof image));
  // Scope -7 is the code's locals: under code ev, local ids count from 100000 in the block's
  // order.
  EXPECT_STREQ(Variable_NameFromId("ev", -7, 100001), "j");
  EXPECT_STREQ(Variable_NameFromId("ev", -7, 100002), "<unknown variable>");
  // A code that is not in the block has no locals at all.
  EXPECT_STREQ(Variable_NameFromId("other_code", -7, 100000), "<unknown variable>");
  // A block that claims more than the image holds is refused, not read past.
  EXPECT_FALSE(Variable_LoadCodeLocals(image + 12, image, 30));
  // These writes spoil the block so that the load must fail.
  image[16] = 0xFF;
  image[19] = 0x7F;
  EXPECT_FALSE(Variable_LoadCodeLocals(image + 12, image, sizeof image));
  // After the refused load, ev has no local 100000 either.
  EXPECT_STREQ(Variable_NameFromId("ev", -7, 100000), "<unknown variable>");
}

TEST_F(RegistryTest, NamedSlotsOfObjects) {
  // AddReal stores a named real with the given flags, which FindSlotByName then returns as they
  // were set.
  CInstance* i = Spawn(O_OTHER);
  i->AddReal("hp", 12, 7);
  EXPECT_TRUE(i->HasProperty("hp"));
  EXPECT_FALSE(i->HasProperty("name"));
  RValue* cell = i->FindSlotByName("hp");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->val, 12);
  EXPECT_EQ(cell->flags, 7u);
  // Clearing the extensible flag closes the object, so the next AddReal must not add the new name
  // to the variable table.
  i->flags &= ~OBJECT_FLAG_EXTENSIBLE;
  i->AddReal("brand_new_name", 1, 7);
  EXPECT_EQ(Variable_FindInstanceName("brand_new_name"), -1) << "a closed object registers nothing";
}

TEST_F(RegistryTest, ConstantsAndAssetLookup) {
  // Loads the built-in constants; the count pins exactly which groups are in the table.
  Constants_Init();
  // The legacy set: everything but the new-format groups.
  EXPECT_EQ(Constant_Count(), 477);
  Val out;
  struct Case {
    const char* name;
    double value;
  } cases[] = {{"c_red", 255}, {"noone", -4}, {"vk_left", 37}, {"ev_step", 3}, {"audio_mono", 0},
               {"os_psp", 2},  {"pi", 3.1415927410125732}, {"buffer_seek_end", 2}, {"ugc_match_ControllerBindings", 11}};
  for (const Case& c : cases) {
    // With no asset finders set, each built-in constant is reached through the asset lookup.
    EXPECT_TRUE(Asset_GetIndex(c.name, out.p())) << c.name;
    EXPECT_EQ(out.real(), c.value) << c.name;
  }
  EXPECT_FALSE(Asset_GetIndex("tf_linear", out.p())) << "new-format only";
  // A failed lookup still writes -1 into its output.
  EXPECT_EQ(out.real(), -1);

  // Asset tables come first, sprites before objects.
  g_AssetFinders.sprite = [](const char* n) { return std::string(n) == "spr_or_obj" ? 4 : -1; };
  g_AssetFinders.object = [](const char* n) { return std::string(n) == "spr_or_obj" || std::string(n) == "c_red" ? 9 : -1; };
  // The name matches both finders, and the sprite's index 4 wins over the object's 9.
  EXPECT_TRUE(Asset_GetIndex("spr_or_obj", out.p()));
  EXPECT_EQ(out.real(), 4);
  // An object named like a built-in constant hides it: c_red gives 9, not 255.
  EXPECT_TRUE(Asset_GetIndex("c_red", out.p()));
  EXPECT_EQ(out.real(), 9);
  // A script name resolves to its code index.
  EXPECT_TRUE(Asset_GetIndex("scr_stack", out.p()));
  EXPECT_EQ(out.real(), CODE_SCRIPT_STACK);
  // Clears the finders so later lookups do not reach these lambdas.
  g_AssetFinders = AssetFinders{};

  // The game's constants come after the built-in ones.
  static std::string shown;
  // The hook receives the refusal message; the capture-free lambda writes it to the static above.
  g_ShowMessageHook = [](const char* text) { shown = text; };
  // Names are trimmed of surrounding whitespace, so MAX_SPEED is accepted. 9lives breaks the
  // identifier rule and stops the whole preparation, so never_reached is not added.
  const char* names[] = {"  MAX_SPEED\t", "c_red", "9lives", "never_reached"};
  // With no values array, each constant prepared here reads as 0.
  EXPECT_FALSE(Code_Constant_Prepare(names, nullptr, 4));
  EXPECT_EQ(shown, "Constant name 9lives  is not valid.");
  EXPECT_TRUE(Asset_GetIndex("MAX_SPEED", out.p()));
  EXPECT_EQ(out.real(), 0);
  EXPECT_TRUE(Asset_GetIndex("c_red", out.p()));
  EXPECT_EQ(out.real(), 0) << "a game constant hides the built-in one";
  EXPECT_FALSE(Asset_GetIndex("never_reached", out.p()));
  g_ShowMessageHook = nullptr;
  // The lookup by name ignores ASCII case; the last definition wins and the
  // stored value itself is handed out.
  for (const char* name : {"VK_LEFT", "vk_left", "Vk_Left"}) {
    EXPECT_TRUE(Constant_Find(name, out.p())) << name;
    EXPECT_EQ(out.real(), 37) << name;
  }
  // Both spellings reach the same stored cell.
  EXPECT_EQ(Constant_FindStored("vk_left"), Constant_FindStored("VK_LEFT"));
  Constant_AddReal("twice", 1);
  Constant_AddReal("twice", 2);
  // Looked up in another case, the value found is 2, from the second definition.
  EXPECT_EQ(Constant_FindStored("TWICE")->val, 2);
  EXPECT_EQ(Constant_FindStored("no_such_constant"), nullptr);
  EXPECT_FALSE(Asset_GetIndex("C_RED", out.p())) << "asset lookup stays exact";
  // Free empties the table; later lookups find nothing, and a second Free changes nothing.
  Constants_Free();
  EXPECT_EQ(Constant_Count(), 0);
  EXPECT_EQ(Constant_FindStored("vk_left"), nullptr) << "an empty table";
  Constants_Free();
  EXPECT_EQ(Constant_Count(), 0) << "freeing twice does nothing more";
}

TEST_F(RegistryTest, ConstantNamesFollowTheIdentifierRule) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"", false},          {"_", true},          {"a", true},      {"a_1_2", true},
               {"_9", true},         {"9lives", false},    {"two words", false}, {"minus-one", false},
               {"caf\xc3\xa9", false}, {"vk_left", true}};
  // Valid names start with an ASCII letter or underscore and go on with letters, digits or
  // underscores. The empty name, a leading digit, a space, a hyphen and non-ASCII bytes all fail.
  for (const Case& c : cases) EXPECT_EQ(Constant_IsValidName(c.name), c.valid) << c.name;
  EXPECT_FALSE(Constant_IsValidName(nullptr));
}

TEST_F(RegistryTest, ScriptTable) {
  // The fixture holds five scripts, so valid indices run 0 to 4, and both -1 and 5 give the
  // placeholder.
  EXPECT_EQ(Script_Number(), 5);
  EXPECT_STREQ(Script_GetName(-1), "<undefined>");
  EXPECT_STREQ(Script_GetName(5), "<undefined>");
  EXPECT_STREQ(Script_GetName(CODE_SCRIPT_INNER), "scr_inner");
  // A fixture script's text is an empty string, not null.
  EXPECT_STREQ(Script_Data(CODE_SCRIPT_INNER)->GetText(), "");

  const char* names[] = {"a", nullptr, "a"};
  // Replaces the fixture's table: the null name leaves slot 1 without a script, and the name a
  // sits at both 0 and 2.
  Script_SetTable(3, names, nullptr);
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_EQ(Script_Data(1), nullptr);
  EXPECT_STREQ(Script_GetName(1), "<undefined>");
  EXPECT_EQ(Script_Find("a"), 2) << "the higher index wins";
  Val r;
  // Running an empty slot fails instead of calling through a missing record.
  EXPECT_FALSE(Script_Perform(1, nullptr, nullptr, 0, r.p(), nullptr));
}

TEST_F(RegistryTest, ScptChunkWithAnEmptySlotAndANameOutsideTheImage) {
  // image: [0..3] padding, "scr_a\0" at 4, entry {4, 7} at 12, entry {900, 1} at 20
  uint8_t image[28] = {0, 0, 0, 0, 's', 'c', 'r', '_', 'a', 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0, 0x84, 3, 0, 0, 1, 0, 0, 0};
  uint8_t chunk[16] = {3, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0};
  // Each chunk entry gives a script whose name and code index come from the image. Slot 1 is left
  // without a script, and slot 2's name lies past the image end, so it reads as empty.
  EXPECT_TRUE(SCPT_Load(chunk, sizeof chunk, image, sizeof image));
  EXPECT_EQ(Script_Number(), 3);
  EXPECT_STREQ(Script_GetName(0), "scr_a");
  EXPECT_EQ(Script_Data(0)->codeIndex, 7);
  EXPECT_FALSE(Script_Exists(1));
  EXPECT_STREQ(Script_GetName(2), "") << "a name outside the image is no name";
}

TEST_F(RegistryTest, ConstantsByIndexInTableOrder) {
  // Taken before adding, because new constants are appended in the order added and their indices
  // start here.
  const int32_t before = Constant_Count();
  Constant_AddReal("c_first_of_test", 1);
  Constant_AddReal("c_second_of_test", 2);
  EXPECT_STREQ(Constant_Name(before), "c_first_of_test");
  EXPECT_EQ(Constant_Value(before + 1)->val, 2.0);
  // A negative index, or one at the count, gives null for both the name and the value.
  EXPECT_EQ(Constant_Name(-1), nullptr);
  EXPECT_EQ(Constant_Name(before + 2), nullptr);
  EXPECT_EQ(Constant_Value(before + 2), nullptr);
}

TEST_F(RegistryTest, ScriptContainerStartsTheSharedBytecode) {
  // One buffer of words holds the container's code at 0 and two nested
  // functions further in; another script has words of its own, and one the
  // loader had to copy shares the container's words by content.
  static const uint32_t shared[] = {1, 2, 3, 4, 5, 6};
  static const uint32_t other[] = {9, 9};
  const char* names[] = {"scr_inner", "scr_container", "scr_other", "scr_nocode", "scr_copied", "scr_lonely"};
  Script_SetTable(6, names, nullptr);
  // Gives a script a fresh code record over the words, either pointing at them or, with copy,
  // holding an owned copy, started at entry within them.
  auto attach = [](int32_t index, const uint32_t* words, int32_t wordCount, int32_t entry, bool copy) {
    auto* code = new CCode(-1, 0);
    code->bytecode = new VMBuffer();
    if (copy) {
      code->bytecode->SetOwnedCode(words, wordCount);
    } else {
      code->bytecode->code = const_cast<uint32_t*>(words);
    }
    code->bytecode->length = wordCount * 4;
    code->bytecodeEntry = entry;
    // The script's old code record is deleted before the new one takes its place.
    delete Script_Data(index)->code;
    Script_Data(index)->code = code;
  };
  // scr_inner starts inside the shared words and scr_container starts them at 0. scr_copied starts
  // inside an owned copy of them, and scr_lonely starts inside a copy of other.
  attach(0, shared, 6, 8, false);
  attach(1, shared, 6, 0, false);
  attach(2, other, 2, 0, false);
  attach(4, shared, 6, 16, true);
  attach(5, other, 2, 4, true);  // a nested function whose container has other words
  // The container is the script whose code starts the same words at entry 0. The copied script
  // still finds scr_container, because the words are matched by content, not by address.
  EXPECT_EQ(Script_FindContainer("scr_inner"), Script_Data(1));
  EXPECT_EQ(Script_FindContainer("scr_container"), Script_Data(1));
  EXPECT_EQ(Script_FindContainer("scr_copied"), Script_Data(1));
  EXPECT_EQ(Script_FindContainer("scr_other"), Script_Data(2));
  // A script with no code record has no container.
  EXPECT_EQ(Script_FindContainer("scr_nocode"), nullptr);
  EXPECT_EQ(Script_FindContainer("no_such_script"), nullptr);
  EXPECT_EQ(Script_FindContainer(nullptr), nullptr);
  // Words shared with no script starting at 0: no container.
  static const uint32_t alone[] = {7, 7, 7};
  attach(5, alone, 3, 4, false);
  EXPECT_EQ(Script_FindContainer("scr_lonely"), nullptr);
}

}  // namespace
