# SPDX-License-Identifier: GPL-2.0-or-later
# Two-chip rendering through the sound output against bare clocking of the same chips.
tessduo_add_bench(sound_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_render.cpp LIBS tessduo_sound)
