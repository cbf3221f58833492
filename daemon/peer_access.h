// SPDX-License-Identifier: MIT
// Who a client on the local socket is (SO_PEERCRED) and what it may do: read with group horix,
// write and run commands with group lumetra-admin; root and lumetrad's own user may do both.
#pragma once

#include <string>

#include <sys/types.h>

namespace lumetra::lumetrad {

inline constexpr const char* kReadGroup = "horix";
inline constexpr const char* kAdminGroup = "lumetra-admin";

struct Peer {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    pid_t pid = 0;
    std::string user;   // the user's name, or the uid as a number
    bool mayRead = false;
    bool mayWrite = false;
};

// The peer of a connected Unix socket; nothing may be done when its credentials cannot be had.
Peer PeerOf(int fd);

// Whether `uid` (with primary group `gid`) belongs to `group`; false when there is no such group.
bool InGroup(uid_t uid, gid_t gid, const char* group);

}  // namespace lumetra::lumetrad
