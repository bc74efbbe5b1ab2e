// Texts and files turned into encoded or hashed texts: the work behind
// base64_encode, base64_decode, md5_string_utf8, md5_string_unicode,
// md5_file, sha1_string_utf8, sha1_string_unicode and sha1_file.
#pragma once

#include <string>

std::string Text_Base64Encode(const char* text);
// The decoded bytes up to the first zero byte.
std::string Text_Base64Decode(const char* text);

// 32 lower-case hex digits.
std::string Text_Md5Utf8(const char* text);
// The text as UTF-16 little-endian, one unit per character.
std::string Text_Md5Unicode(const char* text);
// The save area's copy first, else the program folder's; "" when neither.
std::string File_Md5(const char* fileName);

// 40 lower-case hex digits.
std::string Text_Sha1Utf8(const char* text);
std::string Text_Sha1Unicode(const char* text);
std::string File_Sha1(const char* fileName);
