// The tracks that the pause screen pauses and resumes: the level and boss
// music, not the intro, memory and title tunes.
#pragma once

#include "game/code_conventions.h"
#include "game/game_ids.h"

namespace game {

inline RValue kPausedMusic[] = {
    Const(snd::mus_cave1),          Const(snd::mus_outside1),   Const(snd::mus_town1),
    Const(snd::mus_river_intro),    Const(snd::mus_river),      Const(snd::mus_lab),
    Const(snd::mus_insidious),      Const(snd::mus_insidious_b), Const(snd::mus_town_past),
    Const(snd::mus_shop),           Const(snd::mus_lab_past),   Const(snd::mus_sewer),
    Const(snd::mus_dream),          Const(snd::mus_dream_bass), Const(snd::mus_nnature),
    Const(snd::mus_outside2_intro), Const(snd::mus_outside2),   Const(snd::mus_statue),
    Const(snd::mus_forest_intro),   Const(snd::mus_forest),     Const(snd::mus_theplace),
    Const(snd::mus_flight),         Const(snd::mus_boss_intro), Const(snd::mus_boss),
    Const(snd::mus_finalboss),
};

}  // namespace game
