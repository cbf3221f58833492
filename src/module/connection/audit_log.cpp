// SPDX-License-Identifier: MIT
// Change lines for the system log.
#include "audit_log.h"

#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <utility>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// Builds one text line per change and hands it to the sink in g_sink, or to syslog while that
// pointer is null. The AuditChange overloads and AuditChangeFor end in WriteLine and differ in
// where the doer and the failure words come from. AuditWho takes the doer from t_onBehalf, which
// is separate for each thread, and otherwise builds it from the real user and the program name.
std::atomic<AuditSink*> g_sink{nullptr};
// Who this thread's changes are made for; empty: this program's user.
thread_local std::string t_onBehalf;

std::string UserName(uid_t uid) {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // A uid without an entry also returns 0 but leaves found null, so both are tested. On failure
    // uid 1000 is named "uid 1000".
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name != nullptr)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

}  // namespace

std::string AuditQuoted(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        // Escaping comes before TerminalSafe, so nothing that call puts in is escaped a second
        // time. The text a"b gets a backslash before its quote.
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return "\"" + TerminalSafe(escaped) + "\"";
}

void SetAuditSink(AuditSink* sink) { g_sink.store(sink); }

// previous_ takes the old name before the new one is set, so nested scopes each restore what they
// found. They must end in reverse order, on the thread that began them.
AuditOnBehalf::AuditOnBehalf(std::string who) : previous_(std::move(t_onBehalf)) { t_onBehalf = std::move(who); }

AuditOnBehalf::~AuditOnBehalf() { t_onBehalf = std::move(previous_); }

std::string AuditWho() {
    if (!t_onBehalf.empty()) return t_onBehalf;
    const uid_t uid = getuid();
    std::string who = "user=" + AuditQuoted(UserName(uid));
    if (uid == 0) {
        // Only root can have set this: the person sudo ran the program for.
        if (const char* sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0')
            who += " sudo_user=" + AuditQuoted(sudo);
    }
    who += " program=" + AuditQuoted(program_invocation_short_name);
    return who;
}

std::string ProgramOf(pid_t pid) {
    std::string program = "unknown";
    if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re")) {
        char name[64] = {};
        if (std::fgets(name, sizeof name, f) != nullptr) {
            program = name;
            // fgets keeps the line end that comm carries; left in, it would become part of the
            // program name.
            if (!program.empty() && program.back() == '\n') program.pop_back();
        }
        std::fclose(f);
    }
    return program;
}

std::string AuditPeer(uid_t uid, pid_t pid) {
    return "user=" + AuditQuoted(UserName(uid)) + " program=" + AuditQuoted(ProgramOf(pid));
}

std::string AuditModuleName(const ModuleConnection& connection) {
    const std::string name = connection.Words().name;
    const std::string label = connection.Label();
    // A label the name already contains is not repeated: "Board connection" with "0-0" gives
    // "Board connection 0-0".
    if (label.empty() || name.find(label) != std::string::npos) return name;
    return name + " " + label;
}

namespace {

void WriteLine(std::string_view who, std::string_view module, std::string_view what, std::string_view failure) {
    std::string line = "change: " + std::string(who) + " module=" + AuditQuoted(module) + " ";
    line += what;
    line += failure.empty() ? std::string(" result=done") : " result=" + AuditQuoted(failure);
    if (AuditSink* sink = g_sink.load()) {
        sink->Write(line);
        return;
    }
    // The line is passed as an argument, not as the format, so a percent sign in a value stays
    // plain text.
    syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
}

}  // namespace

void AuditChange(std::string_view module, std::string_view what, const Outcome& outcome) {
    // The temporary strings live until WriteLine returns, which is as long as its views need them.
    WriteLine(AuditWho(), module, what, outcome ? std::string() : FailureText(outcome));
}

void AuditChangeFor(std::string_view who, std::string_view module, std::string_view what, const Outcome& outcome) {
    WriteLine(who, module, what, outcome ? std::string() : FailureText(outcome));
}

void AuditChange(const ModuleConnection& connection, std::string_view what, const Outcome& outcome) {
    AuditChange(AuditModuleName(connection), what, outcome);
}

void AuditChange(const ModuleConnection& connection, std::string_view what, std::string_view failure) {
    WriteLine(AuditWho(), AuditModuleName(connection), what, failure);
}

}  // namespace lumetra
