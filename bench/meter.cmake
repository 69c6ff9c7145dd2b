# SPDX-License-Identifier: GPL-2.0-or-later
# The raster-time meter's cost on the main thread and on its worker.
tessduo_add_bench(meter_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/routine_meter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_song.h LIBS tessduo_packer)
