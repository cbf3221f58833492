// SPDX-License-Identifier: MIT
// Peer credentials and the access groups.
#include "peer_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace lumetra::lumetrad {
namespace {

// Turns the kernel's record of who connected to a Unix socket into two permissions. PeerOf reads
// the credentials, adds a printable name and asks InGroup about the groups unless the uid is
// root's or the daemon's own. A group lookup that fails grants nothing, and a uid without a passwd
// entry is shown as its number.
std::string UserNameOf(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) return pw.pw_name;
    return std::to_string(uid);
}

}  // namespace

bool InGroup(uid_t uid, gid_t gid, const char* group) {
    std::vector<char> buffer(65536);
    struct group gr {};
    struct group* found = nullptr;
    if (getgrnam_r(group, &gr, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    const gid_t wanted = gr.gr_gid;
    // The primary group is compared first, so a match here needs no passwd entry for the uid.
    if (gid == wanted) return true;
    std::vector<char> pwBuffer(16384);
    passwd pw{};
    passwd* user = nullptr;
    if (getpwuid_r(uid, &pw, pwBuffer.data(), pwBuffer.size(), &user) != 0 || user == nullptr) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When 64 slots are too few, the call fails and leaves the needed number in count, so the
    // second try has room.
    if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(count));
    for (gid_t g : groups)
        if (g == wanted) return true;
    return false;
}

Peer PeerOf(int fd) {
    Peer peer;
    ucred cred{};
    socklen_t size = sizeof cred;
    // Returning here hands back the defaults: uid and gid -1, both permissions false.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return peer;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    peer.pid = cred.pid;
    peer.user = UserNameOf(cred.uid);
    // lumetrad's own user could take the modules from it anyway.
    const bool trusted = cred.uid == 0 || cred.uid == geteuid();
    peer.mayWrite = trusted || InGroup(cred.uid, cred.gid, kAdminGroup);
    // Permission to write includes permission to read, so an admin need not be in the read group
    // too.
    peer.mayRead = peer.mayWrite || InGroup(cred.uid, cred.gid, kReadGroup);
    return peer;
}

}  // namespace lumetra::lumetrad
