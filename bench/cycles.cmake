# SPDX-License-Identifier: GPL-2.0-or-later
# tessduo --cycles on five minutes of a busy song, as a whole process.
tessduo_add_bench(cycles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/cycles_command.cpp
  LIBS tessduo_song tessduo_player tessduo_test_support)
target_include_directories(cycles_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(cycles_bench PRIVATE TESSDUO_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(cycles_bench tessduo)
