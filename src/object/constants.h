// The named-constant table: the runner's built-in constants, registered at
// start-up, then the game's own constant names; asset_get_index reads it
// after the asset tables.
#pragma once

#include <cstdint>

struct RValue;

void Constant_Add(const char* name, const RValue* value);
void Constant_AddReal(const char* name, double value);
void Constants_Init();
void Constants_Free();
int32_t Constant_Count();
// The name and the table's own value of constant index, in table order;
// null outside the table.
const char* Constant_Name(int32_t index);
const RValue* Constant_Value(int32_t index);
// The value of the last constant of that name, the name compared without
// regard to ASCII case (VK_LEFT finds vk_left); false when there is none.
bool Constant_Find(const char* name, RValue* out);
// The table's own value of that constant (valid until the table grows or is
// freed); null when there is none.
const RValue* Constant_FindStored(const char* name);
// The identifier rule of constant names: a letter or underscore, then
// letters, digits and underscores; ASCII only.
bool Constant_IsValidName(const char* name);
bool Constant_Define(const char* name, const char* valueText);
// The game's constant list (names and value texts from the image options).
bool Code_Constant_Prepare(const char* const* names, const char* const* valueTexts, int32_t count);
bool Asset_GetIndex(const char* name, RValue* out);

bool Splash_ShowVideo();
bool Splash_ShowImage();
bool Splash_ShowText();

// Registered last by Constants_Init; the platform layer installs its own.
extern void (*g_Registrar_OSConstants)();

// Find-by-name of each asset kind, in the order asset lookup tries them;
// each answers -1 for a name it does not have. Subsystems install theirs.
struct AssetFinders {
  int32_t (*sprite)(const char*) = nullptr;
  int32_t (*sound)(const char*) = nullptr;
  int32_t (*object)(const char*) = nullptr;
  int32_t (*audio)(const char*) = nullptr;
  int32_t (*background)(const char*) = nullptr;
  int32_t (*path)(const char*) = nullptr;
  int32_t (*font)(const char*) = nullptr;
  int32_t (*timeline)(const char*) = nullptr;
  int32_t (*room)(const char*) = nullptr;
  int32_t (*shader)(const char*) = nullptr;
};
extern AssetFinders g_AssetFinders;
