# SPDX-License-Identifier: GPL-2.0-or-later
# Recording one key's change for undo against one drawMainScreen, and the history's memory.
tessduo_add_bench(undo_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/undo_record.cpp
  LIBS tessduo_shell)
