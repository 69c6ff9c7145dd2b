// SPDX-License-Identifier: GPL-2.0-or-later
// A fixed-size list of plain function listeners, for the song code to tell the layers above it
// what a clear or a load did without knowing them.
#pragma once

template <typename Function, int Capacity = 8>
struct ListenerList {
    Function items[Capacity] = {};
    int count = 0;

    // Adds a listener once; a full list or a null listener is ignored.
    void add(Function f) {
        if (!f) return;
        for (int i = 0; i < count; ++i)
            if (items[i] == f) return;
        if (count < Capacity) items[count++] = f;
    }
    void clear() { count = 0; }
    template <typename... Args>
    void notify(const Args&... args) const {
        for (int i = 0; i < count; ++i) items[i](args...);
    }
};
