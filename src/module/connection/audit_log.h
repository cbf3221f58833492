// SPDX-License-Identifier: MIT
// Every change a program makes to a module or a board, one line each in the system log: who
// (user and program), which module, what was changed from what to what, and how it ended.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "module_connection.h"

namespace lumetra {

// Where change lines go. The system log (syslog(3), so the journal has them) unless a test
// puts a sink of its own in place.
class AuditSink {
public:
    virtual ~AuditSink() = default;
    virtual void Write(const std::string& line) = 0;
};

// Puts `sink` in place of the system log (null: the system log again). The sink must outlive
// its use; meant for tests.
void SetAuditSink(AuditSink* sink);

// "user=alice program=lumetractl": the real user (and the one sudo ran for) and the program;
// within an AuditOnBehalf on this thread, the one it names.
std::string AuditWho();

// While one lives, the changes this thread makes are logged as made by `who` (AuditPeer): a
// service that changes a board for a client names the client, not itself.
class AuditOnBehalf {
public:
    explicit AuditOnBehalf(std::string who);
    ~AuditOnBehalf();
    AuditOnBehalf(const AuditOnBehalf&) = delete;
    AuditOnBehalf& operator=(const AuditOnBehalf&) = delete;

private:
    std::string previous_;
};

// The same for a peer on a local socket: its user by uid and its program from /proc/PID/comm.
std::string AuditPeer(uid_t uid, pid_t pid);
// The program of process `pid` as /proc/PID/comm names it; "unknown" when it cannot be read.
std::string ProgramOf(pid_t pid);

// "Board connection 0-0", "Serial port /dev/ttyS0": the module as the change line names it.
std::string AuditModuleName(const ModuleConnection& connection);

// `text` in double quotes, with '"' and '\\' escaped and control characters made visible, so
// that a change line is always one line and always reads back the same.
std::string AuditQuoted(std::string_view text);

// Writes one change line: who, the module, `what` (for example "write ethernet: ip_address
// 192.168.1.10 -> 10.0.0.5") and the outcome ("done" or the failure's words).
void AuditChange(std::string_view module, std::string_view what, const Outcome& outcome);
// The same for a change made on behalf of `who` (AuditPeer) rather than of this program.
void AuditChangeFor(std::string_view who, std::string_view module, std::string_view what, const Outcome& outcome);
void AuditChange(const ModuleConnection& connection, std::string_view what, const Outcome& outcome);
// The same for a change whose failure is told in words of its own ("" when it was done).
void AuditChange(const ModuleConnection& connection, std::string_view what, std::string_view failure);

}  // namespace lumetra
