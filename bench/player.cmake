# SPDX-License-Identifier: GPL-2.0-or-later
# playFrame over a busy six-channel song, against rendering one frame of two-chip audio.
tessduo_add_bench(player_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_frame.cpp
  LIBS tessduo_player tessduo_sound)
