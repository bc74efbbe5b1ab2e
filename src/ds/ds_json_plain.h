// The reader of plain JSON that json_decode and JSON.parse share: a document
// in the strict grammar is turned into maps and lists (or script objects and
// arrays) straight from the text, without the parsed document of the JSON
// library in between (which would hold several times the text's size at
// once). Anything else is left to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/value.h"

// The new map's id of a document that is one object in plain JSON, or -1
// (and nothing made) for any text the library is to read instead: other
// grammar the library may accept or refuse (comments, other literals,
// trailing commas, other white space, trailing text), a repeated member name
// (the library keeps the last), escapes of surrogates or of the zero
// character, bytes that are not UTF-8, integers past 18 digits, reals out of
// range, and nesting deeper than the library's limit allows for certain.
int32_t JsonPlain_Decode(const char* text, size_t length);

// What a reader of plain JSON makes of the containers of a document. The
// reader first walks the whole text only to check it, so the builder is
// called for texts the reader takes in full, never for part of one. The
// calls nest as the text does: a container's values arrive between its
// Begin and End, each inner container complete before its parent goes on.
class JsonPlainBuilder {
 public:
  virtual ~JsonPlainBuilder() = default;
  virtual void BeginObject() = 0;
  // A member in the order of the text; isNull tells the text's null (value
  // is then undefined). The builder takes over value.
  virtual void Member(const char* name, RValue* value, bool isNull) = 0;
  virtual void EndObject(RValue* out) = 0;
  virtual void BeginArray() = 0;
  virtual void Element(RValue* value, bool isNull) = 0;
  virtual void EndArray(RValue* out) = 0;
  // The number an integer of the text (at most 18 digits) stands for.
  virtual double Integer(int64_t value) = 0;
};

// The value of a document that is one object (or, with arrayToo, one
// array) in plain JSON, built through builder into out; false, with nothing
// built, for the texts JsonPlain_Decode leaves to the library (the same
// grammar and limits).
bool JsonPlain_Read(const char* text, size_t length, bool arrayToo, JsonPlainBuilder* builder, RValue* out);

// For tests and the fuzz targets: false sends every document to the library.
extern bool g_JsonPlainEnabled;
