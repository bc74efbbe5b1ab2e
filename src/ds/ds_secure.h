// Secure map text: an 80-digit prefix bound to the machine, then the base64
// of the map's JSON text. The prefix only ties a file to the machine that
// wrote it; the contents are not encrypted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The running machine's identifier (the contents of /etc/machine-id,
// trimmed); a fixed stand-in when that cannot be read.
std::string DsMapSecure_MachineId();

// The 80 lower-case hex digits for a machine identifier.
std::string DsMapSecure_MakePrefix(const std::string& machineId);
// Whether the first 80 bytes of data equal the machine's prefix.
bool DsMapSecure_CheckPrefix(const char* data, size_t size, const std::string& machineId);

// Prefix and base64 JSON of a map ("{ }" for an id that names no map).
std::string DsMapSecure_Text(int32_t mapIndex, const std::string& machineId);
// A new map from secure text, or -1 (wrong or short prefix, not JSON).
int32_t DsMapSecure_MapFromText(const char* data, size_t size, const std::string& machineId);
