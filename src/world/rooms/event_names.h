// Display names of events and keys, for error reports. The formatting
// functions answer a buffer of their own that the next call overwrites.
#pragma once

#include <cstdint>

const char* EventName_Get(int32_t type, int32_t subtype);
const char* KeyName_Get(int32_t key);
const char* MouseEventName_Get(int32_t subtype);
const char* OtherEventName_Get(int32_t subtype);
const char* AsyncEventName_Get(int32_t subtype);
