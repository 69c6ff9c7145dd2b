# SPDX-License-Identifier: GPL-2.0-or-later
# The recovery copy's hold of the player lock against one audio callback, and the callbacks'
# times while copies are written.
tessduo_add_bench(recovery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/recovery_copy.cpp
  LIBS tessduo_shell)
