# SPDX-License-Identifier: GPL-2.0-or-later
# flushScreen of a full screen against a plain copy of as many 32-bit pixels, in one run.
tessduo_add_bench(bench_console
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_flush.cpp
  LIBS tessduo_console tessduo_resources)
