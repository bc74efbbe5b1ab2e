// The enemies met by the real player, steered by keys.
#include "player_room.h"
