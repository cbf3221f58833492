// "set": values read by the group description's rules, the write, and the read-back check.
#include "cli_set.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include "group_reader.h"
#include "module_channel.h"
#include "module_groups.h"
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

struct Assignment {
    const FieldInfo* field;
    std::size_t index;  // in the group's fields
    std::string value;
};

}  // namespace

std::vector<std::string> WritableKeys(const std::string& group) {
    std::vector<std::string> keys;
    const GroupInfo* g = FindGroup(group);
    if (g == nullptr) return keys;
    for (const FieldInfo& f : g->fields)
        if (f.write != WriteId::None) keys.push_back(f.key);
    return keys;
}

int Set(const Connection& c, const SetOptions& o, Clock& clock) {
    const GroupInfo* g = FindGroup(o.group);
    std::vector<std::string> writable = WritableKeys(o.group);
    if (g == nullptr || writable.empty()) {
        std::string groups;
        for (const auto& gi : AllGroups())
            if (!WritableKeys(gi.key).empty()) groups += (groups.empty() ? "" : ", ") + std::string(gi.key);
        std::fprintf(stderr, "lumetractl: cannot set group '%s'; writable groups: %s\n",
                     TerminalSafe(o.group).c_str(), groups.c_str());
        return 2;
    }
    if (o.assignments.empty()) {
        std::fprintf(stderr, "lumetractl: set %s needs KEY=VALUE; keys: %s\n", g->key,
                     Join(writable).c_str());
        return 2;
    }

    // Every value is read and checked before anything is sent.
    std::vector<Assignment> given;
    ModuleRecords scratch;
    bool needPassword = false;
    for (const auto& a : o.assignments) {
        const auto eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const FieldInfo* field = FindField(*g, key);
        if (eq == std::string::npos || field == nullptr || field->write == WriteId::None) {
            std::fprintf(stderr, "lumetractl: %s is not KEY=VALUE for group %s; keys: %s\n",
                         TerminalSafe(a).c_str(), g->key, Join(writable).c_str());
            return 2;
        }
        const std::string value = a.substr(eq + 1);
        if (auto why = ParseField(*field, value, scratch, LongText::Refuse)) {
            std::fprintf(stderr, "lumetractl: %s %s; '%s' refused, nothing sent\n", field->key,
                         why->c_str(), TerminalSafe(value).c_str());
            return 2;
        }
        const auto index = static_cast<std::size_t>(field - g->fields.data());
        given.erase(std::remove_if(given.begin(), given.end(),
                                   [field](const Assignment& x) { return x.field == field; }),
                    given.end());
        given.push_back({field, index, value});
        needPassword = needPassword || field->write == WriteId::MacAddress;
    }
    std::string password;
    if (needPassword && o.readPassword) password = o.readPassword();
    if (password.size() > kPasswordMax) {
        std::fprintf(stderr, "lumetractl: the MAC password must be at most %zu characters; nothing sent\n",
                     kPasswordMax);
        return 2;
    }

    // A write sends a whole record: the fields not given keep what the module holds now.
    GroupValues current = ReadGroup(c.Module(), *g);
    std::vector<WriteId> writes;
    for (const Assignment& a : given)
        if (std::find(writes.begin(), writes.end(), a.field->write) == writes.end())
            writes.push_back(a.field->write);
    for (WriteId write : writes) {
        for (std::size_t i = 0; i < g->fields.size(); ++i) {
            const FieldInfo& f = g->fields[i];
            const bool isGiven = std::any_of(given.begin(), given.end(),
                                             [&f](const Assignment& a) { return a.field == &f; });
            if (f.write == write && !current.read[i] && !isGiven) {
                std::vector<std::string> failures;
                for (const auto& x : current.failures) failures.push_back(x.text);
                std::fprintf(stderr, "lumetractl: %s: Impossible to retrieve current configuration (%s)\n",
                             g->key, Join(failures).c_str());
                return 1;
            }
        }
    }
    for (const Assignment& a : given) ParseField(*a.field, a.value, current.records, LongText::Refuse);
    CopyText(current.records.macAddress.password, sizeof current.records.macAddress.password, password);
    for (WriteId write : writes) {
        if (const Outcome o = c.Module().Write(write, current.records); !o) {
            // A text the channel will not put on the line is the user's to change: a usage error.
            if (o.transport == Transport::Serial && o.status == ChannelStatus::kRefused) {
                std::fprintf(stderr, "lumetractl: %s: %s\n", g->key, ChannelStatusText(ChannelStatus::kRefused));
                return 2;
            }
            std::fprintf(stderr, "lumetractl: %s: Impossible to put new configuration (%s)\n",
                         g->key, FailureText(o).c_str());
            return 1;
        }
    }

    // Let the module settle, then check what it took.
    clock.SleepFor(Clock::Ms(o.settleMs));
    const GroupValues after = ReadGroup(c.Module(), *g);
    int status = 0;
    for (const Assignment& a : given) {
        const std::string want = FieldText(*a.field, current.records);
        const std::string& shown = after.texts[a.index];
        if (shown == want) {
            std::printf("%s.%s = %s\n", g->key, a.field->key, TerminalSafe(shown).c_str());
        } else {
            std::fprintf(stderr, "lumetractl: %s.%s not taken: wanted %s, module shows %s\n",
                         g->key, a.field->key, TerminalSafe(want).c_str(), TerminalSafe(shown).c_str());
            status = 1;
        }
    }
    return status;
}

std::string ReadPasswordFromUser() {
    std::string password;
    if (isatty(STDIN_FILENO)) {
        std::fputs("MAC password: ", stderr);
        std::fflush(stderr);
        termios old{};
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::getline(std::cin, password);
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::fputs("\n", stderr);
    } else {
        std::getline(std::cin, password);
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace lumetra::cli
