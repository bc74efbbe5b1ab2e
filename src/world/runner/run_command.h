// The engine-side cores of the instance and room built-ins: creating,
// destroying and changing instances, counting and finding them, and asking
// for a room change or the end or restart of the game.
#pragma once

#include <cstdint>

class CInstance;

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
// As Command_CreateInstance, the speed and then the direction set before the
// new instance's events run.
CInstance* Command_CreateInstanceMoving(int32_t objectIndex, float x, float y, float speed, float direction);
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth);
void Command_DestroyInstance(CInstance* instance);
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents);
void Command_SetSprite(CInstance* instance, int32_t spriteIndex);
int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
void Command_RoomGoto(int32_t room);
void Command_RoomPrevious();
void Command_RoomNext();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();
// Unpacks a ZIP archive (already mapped path) into a folder; the first
// capacity entries' "folder/entry" names go into names, stride bytes apart,
// each cut to stride - 1 bytes. The number of entries unpacked, 0 when the
// archive cannot be opened.
int32_t Command_Unzip(const char* zip, const char* folder, int32_t capacity, int32_t stride, char* names);
// The message box of show_message: the game's caption as its title, OK only.
int32_t Show_Message(const char* text);
// The question of show_question: the same title, Yes and No; true for Yes.
bool Show_Question(const char* text);
