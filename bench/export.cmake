# SPDX-License-Identifier: GPL-2.0-or-later
# tessduo --render against sidplayfp rendering the packed SID file, as whole processes.
tessduo_add_bench(export_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/export_render.cpp
  LIBS tessduo_c64_machine tessduo_test_support)
target_compile_definitions(export_bench PRIVATE TESSDUO_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(export_bench tessduo)
