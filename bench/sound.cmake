# SPDX-License-Identifier: GPL-2.0-or-later
# Two-chip rendering through the sound output against bare clocking of the same chips.
tessduo_add_bench(sound_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/sound_render.cpp LIBS tessduo_sound)

# The busy demo song as a file, for scripts/cpu_usage.sh.
add_executable(demo_song ${CMAKE_CURRENT_LIST_DIR}/demo_song.cpp)
target_link_libraries(demo_song PRIVATE tessduo_player tessduo_song)
set_target_properties(demo_song PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# Test-note latency and underruns at given buffer sizes, on one clock (not a Google benchmark:
# it reports measured times, not ratios).
add_executable(audio_latency ${CMAKE_CURRENT_LIST_DIR}/audio_latency.cpp)
target_link_libraries(audio_latency PRIVATE tessduo_sound tessduo_console tessduo_player tessduo_song)
set_target_properties(audio_latency PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
