// The keys the title picture names under its menu, a line each: what a
// newcomer needs before the first walker and the first sign, and the key
// that chooses in the title's and the pause's menus. Items of a line are
// parted by three blanks, each a key and what it does.
#pragma once

namespace art {

inline constexpr const char* kTitleKeyLines[] = {
    "Arrows move   Up read, talk",
    "Z jump, choose in menus",
    "X attack   Enter pause",
    "F4 full screen   F2 restart",
};

}  // namespace art
