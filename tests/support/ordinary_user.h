// SPDX-License-Identifier: GPL-2.0-or-later
// Permission bits bind for the rest of a scope even when the tests run as root: the effective
// group and user become nobody's and come back at the end. Only the effective ids change, so
// root can take them back. Folders made as root must let others in for the scope to use them.
#pragma once

#include <sys/types.h>
#include <unistd.h>

class OrdinaryUser {
public:
    OrdinaryUser() {
        if (geteuid() != 0 || setegid(kNobody) != 0) return;
        dropped_ = seteuid(kNobody) == 0;
        if (!dropped_ && setegid(0) != 0) _exit(3);
    }
    ~OrdinaryUser() {
        if (!dropped_) return;
        if (seteuid(0) != 0 || setegid(0) != 0) _exit(3);   // the rest of the run needs root back
    }
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    // Permission bits apply now.
    bool active() const { return geteuid() != 0; }

private:
    static constexpr uid_t kNobody = 65534;
    bool dropped_ = false;
};
