#pragma once

// The combat flow whole, for whoever runs a battle: a battle from start to end, and what it
// tells an onlooker.
#include "combat/play_battle.hpp"  // IWYU pragma: export
#include "combat/watch.hpp"        // IWYU pragma: export
