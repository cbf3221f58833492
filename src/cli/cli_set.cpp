// SPDX-License-Identifier: MIT
// "set": values read by the group description's rules, the write, and the read-back check.
#include "cli_set.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include "cli_checks.h"
#include "cli_output.h"
#include "cli_show.h"
#include "group_reader.h"
#include "module_groups.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

// A MAC password travels in a 16-byte field of which the module reads 11 characters.
constexpr std::size_t kPasswordMax = 11;

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

// The terminal as it was before the prompt turned echo off; put back by the signal handler.
termios savedTerminal{};
// Set only once savedTerminal is filled, so the handler never applies settings that were not read.
volatile std::sig_atomic_t terminalSaved = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Runs as a signal handler, so it keeps to calls POSIX allows there: tcsetattr, signal and raise.
void RestoreTerminalAndDie(int sig) {
    if (terminalSaved != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    // The default action ends the program as the signal means to.
    std::signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one stays pending and ends the
    // program when the handler returns.
    std::raise(sig);
}

// Echo off for the life of the object; the terminal is put back however the prompt ends.
class EchoOff {
public:
    EchoOff() {
        // When the terminal's settings cannot be read, nothing is changed and terminalSaved stays
        // 0, which makes the destructor do nothing.
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
        terminalSaved = 1;
        struct sigaction action {};
        action.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        // The handlers go in before echo goes off, so that an ending signal cannot leave the
        // user's shell without echo.
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &action, &previous_[i]);
        termios quiet = savedTerminal;
        // Only ECHO is cleared; line editing such as backspace goes on working during the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    // Undoes the constructor in reverse: the terminal first, the handlers last, so a signal
    // arriving in between still finds a handler that leaves the terminal restored.
    ~EchoOff() {
        if (terminalSaved == 0) return;
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalSaved = 0;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    // The former actions, at the same index as in kEndingSignals; a signal that was ignored before
    // the prompt is ignored again after it.
    struct sigaction previous_[std::size(kEndingSignals)] {};
};

}  // namespace

// An unknown group gives the same empty list as a group with nothing to write, and PlanSet refuses
// both alike.
std::vector<std::string> WritableKeys(const std::string& group) {
    std::vector<std::string> keys;
    const GroupInfo* g = FindGroup(group);
    if (g == nullptr) return keys;
    for (const FieldInfo& f : g->fields)
        if (f.write != WriteId::None) keys.push_back(f.key);
    return keys;
}

// Checks everything that can be checked without a connection, so a refusal comes before anything
// is sent. The plan is complete only when this returns kDone; after a refusal it may hold the
// assignments accepted so far. It keeps pointers into the group's field table, not copies.
int PlanSet(const SetOptions& o, Capabilities can, bool json, SetPlan& plan) {
    const GroupInfo* g = FindGroup(o.group);
    std::vector<std::string> writable = WritableKeys(o.group);
    if (g == nullptr || writable.empty()) {
        std::string groups;
        for (const auto& gi : AllGroups())
            if (!WritableKeys(gi.key).empty()) groups += (groups.empty() ? "" : ", ") + std::string(gi.key);
        return Refuse(json, "group '" + o.group + "'", "cannot be set; writable groups: " + groups);
    }
    if (o.assignments.empty()) return Refuse(json, std::string("set ") + g->key, "needs KEY=VALUE; keys: " + Join(writable));

    // Clears a reused plan, whose old assignments would otherwise count as duplicates below.
    plan = SetPlan{};
    plan.group = g;
    // Values are parsed into this only to test them; Set parses them again over the records read
    // from the module.
    ModuleRecords scratch;
    bool needPassword = false;
    for (const auto& a : o.assignments) {
        // The first "=" splits, so "key=a=b" has the value "a=b". Without one, the whole text
        // becomes the key and the check below refuses it before the value is cut out.
        const auto eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const FieldInfo* field = FindField(*g, key);
        if (eq == std::string::npos || field == nullptr || field->write == WriteId::None)
            return Refuse(json, "'" + a + "'", std::string("is not KEY=VALUE for group ") + g->key + "; keys: " + Join(writable));
        // Comparing pointers is enough, because a key leads to its one entry in the group's table.
        if (std::any_of(plan.given.begin(), plan.given.end(), [field](const Assignment& x) { return x.field == field; }))
            return Refuse(json, field->key, "is given more than once");
        const std::string value = a.substr(eq + 1);
        if (field->type == ValueType::Text)
            if (auto why = TextRule(value, can)) return Refuse(json, field->key, *why);
        if (auto why = ParseField(*field, value, scratch, LongText::Refuse))
            return Refuse(json, field->key, *why + "; '" + value + "' refused");
        // This rule looks at the parsed record, so it must come after ParseField has filled
        // `scratch`.
        if (auto why = CarriageRule(*field, scratch, can)) return Refuse(json, field->key, *why);
        // The index is the field's distance from the start of the table; Set uses it to find the
        // field's text in the read-back.
        plan.given.push_back({field, static_cast<std::size_t>(field - g->fields.data()), value});
        needPassword = needPassword || field->write == WriteId::MacAddress;
    }
    // Asked for once, after all assignments have passed, so that nobody types a password for a
    // command that is then refused.
    if (needPassword && o.readPassword) {
        plan.password = o.readPassword();
        if (plan.password.empty()) return Refuse(json, "the MAC password", "must not be empty");
        // Counts bytes: 11 pass, 12 are refused.
        if (plan.password.size() > kPasswordMax)
            return Refuse(json, "the MAC password", "must be at most " + std::to_string(kPasswordMax) + " characters");
        // Never echo the password itself in the refusal.
        if (auto why = TextRule(plan.password, can)) return Refuse(json, "the MAC password", *why);
    }
    return kDone;
}

// Reads the group, lays the given values over it, writes, waits, then reads again and compares.
// Takes a plan that PlanSet accepted, and returns kDone only when every given field reads back as
// wanted.
int Set(const Connection& c, const SetPlan& plan, int settleMs, bool json, Clock& clock) {
    const GroupInfo& g = *plan.group;
    Json doc = {{"group", g.key}, {"values", nullptr}, {"not_taken", Json::array()}};
    Json errors = Json::array();
    // Every return goes through here, so JSON output is one document in each outcome; "values"
    // stays null when the command ends before the read-back.
    const auto finish = [&](int status) {
        if (!errors.empty()) doc["errors"] = errors;
        if (json) PrintDocument(doc);
        return status;
    };

    // A write sends a whole record: the fields not given keep what the module holds now.
    GroupValues current = ReadGroup(c.Module(), g);
    std::vector<WriteId> writes;
    // Fields that share a record are sent in one write, in the order first given: fields of
    // records A, B, A make the writes A, B.
    for (const Assignment& a : plan.given)
        if (std::find(writes.begin(), writes.end(), a.field->write) == writes.end())
            writes.push_back(a.field->write);
    for (WriteId write : writes) {
        for (std::size_t i = 0; i < g.fields.size(); ++i) {
            const FieldInfo& f = g.fields[i];
            const bool isGiven = std::any_of(plan.given.begin(), plan.given.end(),
                                             [&f](const Assignment& a) { return a.field == &f; });
            // A field that was neither read nor given would go out with a value the module never
            // reported, so this stops before the first write. A given field may be unread, as its
            // value is replaced anyway.
            if (f.write == write && !current.read[i] && !isGiven) {
                std::vector<std::string> failures;
                for (const auto& x : current.failures) {
                    failures.push_back(x.text);
                    errors.push_back(GroupErrorJson(g, x));
                }
                std::fprintf(stderr, "lumetractl: %s: Impossible to retrieve current configuration (%s)\n",
                             g.key, Join(failures).c_str());
                return finish(kFailed);
            }
        }
    }
    // The result is not looked at because the same text passed the same parse in PlanSet.
    for (const Assignment& a : plan.given) ParseField(*a.field, a.value, current.records, LongText::Refuse);
    CopyText(current.records.macAddress.password, sizeof current.records.macAddress.password, plan.password);
    for (WriteId write : writes) {
        // The first failure ends the command; records written before it stay written.
        if (const Outcome o = c.Module().Write(write, current.records); !o) {
            std::fprintf(stderr, "lumetractl: %s: Impossible to put new configuration (%s)\n",
                         g.key, FailureText(o).c_str());
            Json e = ErrorJson(o);
            e["group"] = g.key;
            errors.push_back(e);
            return finish(kFailed);
        }
    }

    // Let the module settle, then check what it took.
    clock.SleepFor(Clock::Ms(settleMs));
    const GroupValues after = ReadGroup(c.Module(), g);
    for (const auto& f : after.failures) errors.push_back(GroupErrorJson(g, f));
    const Json shownJson = GroupJson(g, after);
    Json values = Json::object();
    int status = kDone;
    for (const Assignment& a : plan.given) {
        // Formatted from the record that was sent, by the same rules as the module's answer, so a
        // different spelling of the same value, such as zeros in an address, does not count as a
        // mismatch.
        const std::string want = PlainFieldText(*a.field, current.records);
        // A field whose read-back failed shows its error text here, which differs from the wanted
        // value and so counts as not taken.
        const std::string shown = PlainFieldText(*a.field, after, a.index);
        // The "_code" member is copied only for fields where the group's JSON has one.
        for (const std::string& member : {std::string(a.field->key), std::string(a.field->key) + "_code"})
            if (shownJson.contains(member)) values[member] = shownJson[member];
        if (shown == want) {
            if (!json) std::printf("%s.%s = %s\n", g.key, a.field->key, TerminalSafe(shown).c_str());
        } else {
            std::fprintf(stderr, "lumetractl: %s.%s not taken: wanted %s, module shows %s\n",
                         g.key, a.field->key, TerminalSafe(want).c_str(), TerminalSafe(shown).c_str());
            doc["not_taken"].push_back({{"key", a.field->key}, {"wanted", want}, {"shown", shown}});
            // The loop goes on after a mismatch, so that each field not taken is told.
            status = kFailed;
        }
    }
    doc["values"] = values;
    return finish(status);
}

std::string ReadPasswordFromUser() {
    std::string password;
    if (isatty(STDIN_FILENO)) {
        // The prompt goes to standard error, which keeps standard output for results and JSON.
        std::fputs("MAC password: ", stderr);
        std::fflush(stderr);
        {
            // The inner block puts echo back before anything else is printed.
            EchoOff quiet;
            std::getline(std::cin, password);
        }
        // The user's Enter was not echoed, so the line is ended here.
        std::fputs("\n", stderr);
    } else {
        // Piped input gets no prompt and gives up one line; at end of input the password stays
        // empty, which PlanSet refuses.
        std::getline(std::cin, password);
    }
    // A line that ended in CR LF leaves its CR behind, which would otherwise become part of the
    // password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace lumetra::cli
