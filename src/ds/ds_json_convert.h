// The steps shared by json_decode's two readers (the JSON library's parsed
// document and the plain reader): new maps and lists registered in the
// order the document names them, and members added under names shared
// within one document.
#pragma once

#include <cstdint>

#include "ds/ds_containers.h"

// Held while a document is converted: the data-structure lock, and (by the
// outermost) the names shared within the document.
struct JsonConvertLevel {
  JsonConvertLevel();
  ~JsonConvertLevel();
  JsonConvertLevel(const JsonConvertLevel&) = delete;
  JsonConvertLevel& operator=(const JsonConvertLevel&) = delete;

 private:
  DsMutexHold hold_;
};

// A new empty map or list under a new id (a level must be held).
int32_t JsonConvert_NewMap(CDS_Map** map);
int32_t JsonConvert_NewList(CDS_List** list);
// The member under its name as a string key (a level must be held).
void JsonConvert_AddMember(CDS_Map* map, const char* name, const RValue* value);
