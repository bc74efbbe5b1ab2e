// json_decode's reader of plain JSON: a document in the strict grammar is
// turned into maps and lists straight from the text, without the parsed
// document of the JSON library in between (which would hold several times
// the text's size at once). Anything else is left to the library.
#pragma once

#include <cstddef>
#include <cstdint>

// The new map's id of a document that is one object in plain JSON, or -1
// (and nothing made) for any text the library is to read instead: other
// grammar the library may accept or refuse (comments, other literals,
// trailing commas, other white space, trailing text), a repeated member name
// (the library keeps the last), escapes of surrogates or of the zero
// character, bytes that are not UTF-8, integers past 18 digits, reals out of
// range, and nesting deeper than the library's limit allows for certain.
int32_t JsonPlain_Decode(const char* text, size_t length);

// For tests and the fuzz target: false sends every document to the library.
extern bool g_JsonPlainEnabled;
