// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor window on a thread of its own: the host program has no widget toolkit loop to
// borrow, so the library runs one. Callers on other threads reach it only through
// monitor_state.h.
#pragma once

// Starts the window's thread, which opens the display and shows the window; without a
// display the thread ends at once and there is no window. Returns at once. The thread is
// stopped and joined when the program ends or the library is unloaded.
void startMonitorWindow();
