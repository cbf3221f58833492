// Writable keys per group, their value rules, and the write with read-back check.
#include "cli_set.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <termios.h>
#include <unistd.h>

#include "group_reader.h"
#include "module_channel.h"
#include "module_groups.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

enum class Kind { Flag, Address, Mac, Identity, U8, S8, Delay, TodScale, SlaveOnly, Text15 };

struct KeyRule {
    const char* key;
    Kind kind;
};

using Writer = bool (*)(const ModuleTarget&, const std::vector<std::string>&, Clock&);

// One facade write: the keys it takes, in the order it takes them.
struct WriteOp {
    GroupId group;
    std::vector<KeyRule> keys;
    Writer write;
    bool needsPassword = false;
};

const std::vector<WriteOp>& WriteOps() {
    static const std::vector<WriteOp> ops = {
        {GroupId::Ethernet,
         {{"dhcp_enabled", Kind::Flag}, {"ip_address", Kind::Address}, {"netmask", Kind::Address},
          {"gateway", Kind::Address}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WriteEthernetTexts(t, v[0], v[1], v[2], v[3]);
         }},
        {GroupId::Ethernet,
         {{"mac_address", Kind::Mac}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WriteMacAddrTexts(t, v[0], v[1]);
         },
         true},
        {GroupId::Unit,
         {{"identity", Kind::Identity}, {"one_step_mode", Kind::Flag},
          {"slave_only", Kind::SlaveOnly}, {"unicast", Kind::Flag}, {"domain_number", Kind::U8},
          {"priority1", Kind::U8}, {"priority2", Kind::U8}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock& clock) {
             return WriteUnitTexts(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], clock);
         }},
        {GroupId::ClockSettings,
         {{"clock_running", Kind::Flag}, {"external_clock", Kind::Flag}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WriteClockSettingsTexts(t, v[0], v[1]);
         }},
        {GroupId::PortSettings,
         {{"port_number", Kind::U8}, {"announce_receipt_timeout", Kind::U8},
          {"log_announce_interval", Kind::S8}, {"log_sync_interval", Kind::S8},
          {"log_delay_req_interval", Kind::S8}, {"log_pdelay_req_interval", Kind::S8},
          {"delay_mechanism", Kind::Delay}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WritePortSettingsTexts(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
         }},
        {GroupId::Pps,
         {{"pps_rising_edge", Kind::Flag}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WritePpsRisingText(t, v[0]);
         }},
        {GroupId::Pps,
         {{"pps_enable", Kind::Flag}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WritePpsEnableText(t, v[0]);
         }},
        {GroupId::Tod,
         {{"tod_enable", Kind::Flag}, {"tod_timescale", Kind::TodScale}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WriteTodTexts(t, v[0], v[1]);
         }},
        {GroupId::PortState,
         {{"number", Kind::U8}, {"enable", Kind::Flag}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WritePortStateTexts(t, v[0], v[1]);
         }},
        {GroupId::ModuleInfo,
         {{"name", Kind::Text15}, {"location", Kind::Text15}},
         [](const ModuleTarget& t, const std::vector<std::string>& v, Clock&) {
             return WriteUserDescTexts(t, v[0], v[1]);
         }},
    };
    return ops;
}

// The text the window shows once the module took `value`; nullopt when the value is invalid.
std::optional<std::string> Expected(Kind kind, const std::string& value) {
    switch (kind) {
        case Kind::Flag:
            return std::string(FlagText(FlagFromText(value) ? 1 : 0));
        case Kind::SlaveOnly:
            return std::string(value == "No" ? "No" : "Yes");
        case Kind::Address: {
            unsigned char ip[4];
            if (!ParseAddress(value, ip)) return std::nullopt;
            return AddressText(ip);
        }
        case Kind::Mac: {
            unsigned char mac[6];
            if (!ParseHexBytes(value, ':', 6, mac)) return std::nullopt;
            return MacText(mac);
        }
        case Kind::Identity: {
            unsigned char id[8];
            if (!ParseHexBytes(value, ':', 8, id)) return std::nullopt;
            return IdentityText(id);
        }
        case Kind::U8:
            return IntText(CutUnsigned8(LeadingDecimal(value)));
        case Kind::S8:
            return IntText(CutSigned8(LeadingDecimal(value)));
        case Kind::Delay: {
            int code = 0;
            if (!ParseDelayMechanism(value, code)) return std::nullopt;
            return CodeToText(kDelayMechanismSet, code);
        }
        case Kind::TodScale:
            return CodeToText(kTodTimescaleSet, TodTimescaleFromText(value));
        case Kind::Text15:
            return value.substr(0, 15);
    }
    return std::nullopt;
}

const char* KindHint(Kind kind) {
    switch (kind) {
        case Kind::Address: return "four numbers 0..255 joined by dots";
        case Kind::Mac: return "six hexadecimal bytes joined by colons";
        case Kind::Identity: return "eight hexadecimal bytes joined by colons";
        case Kind::Delay: return "E2E, P2P, Disabled or a hexadecimal code";
        default: return "a valid value";
    }
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

int FieldIndex(const GroupInfo& g, const std::string& key) {
    for (std::size_t i = 0; i < g.fields.size(); ++i)
        if (key == g.fields[i].key) return static_cast<int>(i);
    return -1;
}

std::string FailureText(bool serial) {
    const FacadeFailure f = LastFailure();
    if (f.call[0] == '\0') return "the value was refused before sending";
    return std::string(f.call) + " failed, " + (serial ? ChannelStatusText(f.status) : StatusMeaning(f.status));
}

}  // namespace

std::vector<std::string> WritableKeys(const std::string& group) {
    std::vector<std::string> keys;
    const GroupInfo* g = FindGroup(group);
    if (g == nullptr) return keys;
    for (const auto& op : WriteOps())
        if (op.group == g->id)
            for (const auto& k : op.keys) keys.push_back(k.key);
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
                     o.group.c_str(), groups.c_str());
        return 2;
    }
    if (o.assignments.empty()) {
        std::fprintf(stderr, "lumetractl: set %s needs KEY=VALUE; keys: %s\n", g->key,
                     Join(writable).c_str());
        return 2;
    }

    // Parse and check every assignment before anything is sent.
    std::map<std::string, std::string> given;
    std::map<std::string, std::string> expected;
    bool needPassword = false;
    for (const auto& a : o.assignments) {
        const auto eq = a.find('=');
        const std::string key = a.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        const KeyRule* rule = nullptr;
        for (const auto& op : WriteOps())
            if (op.group == g->id)
                for (const auto& k : op.keys)
                    if (key == k.key) {
                        rule = &k;
                        needPassword = needPassword || op.needsPassword;
                    }
        if (eq == std::string::npos || rule == nullptr) {
            std::fprintf(stderr, "lumetractl: %s is not KEY=VALUE for group %s; keys: %s\n",
                         a.c_str(), g->key, Join(writable).c_str());
            return 2;
        }
        const auto want = Expected(rule->kind, value);
        if (!want) {
            std::fprintf(stderr, "lumetractl: %s: '%s' is not %s\n", key.c_str(), value.c_str(),
                         KindHint(rule->kind));
            return 2;
        }
        given[key] = value;
        expected[key] = *want;
    }
    std::string password;
    if (needPassword && o.readPassword) password = o.readPassword();

    const GroupValues before = ReadGroup(c.Target(), *g);
    for (const auto& op : WriteOps()) {
        if (op.group != g->id) continue;
        bool touched = false;
        for (const auto& k : op.keys) touched = touched || given.count(k.key) != 0;
        if (!touched) continue;
        std::vector<std::string> texts;
        for (const auto& k : op.keys) {
            auto it = given.find(k.key);
            const int idx = FieldIndex(*g, k.key);
            texts.push_back(it != given.end() ? it->second : before.texts[static_cast<std::size_t>(idx)]);
            if (texts.back() == "ERR" && it == given.end()) {
                std::fprintf(stderr, "lumetractl: %s: Impossible to retrieve current configuration (%s)\n",
                             g->key, Join(before.failures).c_str());
                return 1;
            }
        }
        if (op.needsPassword) texts.push_back(password);
        if (!op.write(c.Target(), texts, clock)) {
            // A text the channel will not put on the line is the user's to change: a usage error.
            if (c.Serial() && LastFailure().status == ChannelStatus::kRefused) {
                std::fprintf(stderr, "lumetractl: %s: %s\n", g->key, ChannelStatusText(ChannelStatus::kRefused));
                return 2;
            }
            std::fprintf(stderr, "lumetractl: %s: Impossible to put new configuration (%s)\n",
                         g->key, FailureText(c.Serial()).c_str());
            return 1;
        }
    }

    // Let the module settle, then check what it took.
    clock.SleepFor(Clock::Ms(o.settleMs));
    const GroupValues after = ReadGroup(c.Target(), *g);
    int status = 0;
    for (const auto& [key, want] : expected) {
        const std::string& shown = after.texts[static_cast<std::size_t>(FieldIndex(*g, key))];
        if (shown == want) {
            std::printf("%s.%s = %s\n", g->key, key.c_str(), shown.c_str());
        } else {
            std::fprintf(stderr, "lumetractl: %s.%s not taken: wanted %s, module shows %s\n",
                         g->key, key.c_str(), want.c_str(), shown.c_str());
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
