// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/player_lock.h"

std::recursive_mutex playerMutex;
