# SPDX-License-Identifier: GPL-2.0-or-later
# Cycles of one call of the C64 playroutine over the comparison corpus, counted by the test CPU.
tessduo_add_bench(playroutine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/playroutine_cycles.cpp
  LIBS tessduo_c64_machine)
