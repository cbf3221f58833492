// SPDX-License-Identifier: MIT
// Reads every selected group and prints it with the window's labels.
#include "cli_show.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "clock.h"
#include "cli_output.h"
#include "group_reader.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted = true; }
// Interrupted, or the command's time-out ran out (--timeout).
bool Ending() {
    if (interrupted) return true;
    if (!Deadline::Holding()) return false;
    Deadline::NotDone("further refreshes");
    return true;
}

std::string GroupKeys() {
    std::string keys;
    for (const auto& g : AllGroups()) keys += std::string(keys.empty() ? "" : ", ") + g.key;
    return keys;
}

// Prints one group; the labels are right-aligned as in the window.
void PrintGroup(const GroupInfo& g, const GroupValues& v, std::string& out) {
    out += g.title;
    out += "\n";
    std::size_t width = 0;
    for (const auto& f : g.fields) width = std::max(width, std::string(f.label).size());
    for (std::size_t i = 0; i < g.fields.size(); ++i) {
        out += "  " + std::string(width - std::string(g.fields[i].label).size(), ' ');
        out += g.fields[i].label;
        // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on " " + std::string.
        out += ' ';
        out += TerminalSafe(PlainFieldText(g.fields[i], v, i));
        out += '\n';
    }
}

}  // namespace

// A field's value for scripts: numbers as numbers, flags as booleans, addresses plain.
static void PutJson(const FieldInfo& f, const GroupValues& v, std::size_t i, Json& obj) {
    if (f.type == ValueType::Placeholder) return;  // a fixed text, no value of the module
    if (!v.read[i]) {
        obj[f.key] = nullptr;
        if (f.type == ValueType::Code) obj[std::string(f.key) + "_code"] = nullptr;
        return;
    }
    ModuleRecords r = v.records;  // byte fields are reached through a writable view
    switch (f.type) {
        case ValueType::Flag: obj[f.key] = FieldNumber(f, r) != 0; break;
        case ValueType::Integer:
        case ValueType::Hex: obj[f.key] = FieldNumber(f, r); break;
        case ValueType::Code:
            obj[f.key] = FieldText(f, r);
            obj[std::string(f.key) + "_code"] = FieldNumber(f, r);
            break;
        case ValueType::Address: obj[f.key] = PlainAddressText(f.access.bytes(r).data()); break;
        case ValueType::Mac:
        case ValueType::Identity:
        case ValueType::Text: obj[f.key] = Json(FieldText(f, r)); break;
        case ValueType::Placeholder: break;
    }
}

Json GroupJson(const GroupInfo& g, const GroupValues& v) {
    Json obj = Json::object();
    for (std::size_t i = 0; i < g.fields.size(); ++i) PutJson(g.fields[i], v, i, obj);
    return obj;
}

Json GroupErrorJson(const GroupInfo& g, const ReadFailure& f) {
    Json e = {{"group", g.key}};
    const Json call = ErrorJson(f.outcome);
    for (const auto& [k, value] : call.items()) e[k] = value;
    e["message"] = f.text;
    return e;
}

namespace {

// Reads the groups into the JSON object of "show --json"; failures are noted in both.
nlohmann::ordered_json BuildJson(const Connection& c, const std::vector<const GroupInfo*>& groups,
                                 std::vector<std::string>& failures) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (const GroupInfo* g : groups) {
        GroupValues v = ReadGroup(c.Module(), *g);
        for (const auto& f : v.failures) {
            failures.push_back(std::string(g->key) + ": " + f.text);
            errors.push_back(GroupErrorJson(*g, f));
        }
        doc[g->key] = GroupJson(*g, v);
    }
    if (!errors.empty()) doc["errors"] = errors;
    return doc;
}

// Reads and renders; returns whether every read succeeded.
bool Render(const Connection& c, const std::vector<const GroupInfo*>& groups, bool json,
            std::string& out, std::vector<std::string>& failures) {
    const std::size_t failuresBefore = failures.size();
    if (json) {
        // Texts are valid UTF-8 already; replace rather than throw should anything slip through.
        out = BuildJson(c, groups, failures).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
        return failures.size() == failuresBefore;
    }
    for (const GroupInfo* g : groups) {
        GroupValues v = ReadGroup(c.Module(), *g);
        for (const auto& f : v.failures) failures.push_back(std::string(g->key) + ": " + f.text);
        if (!out.empty()) out += "\n";
        PrintGroup(*g, v, out);
    }
    return failures.size() == failuresBefore;
}

}  // namespace

int SelectGroups(const std::vector<std::string>& keys, bool json, std::vector<const GroupInfo*>& out) {
    out.clear();
    if (keys.empty()) {
        for (const auto& g : AllGroups()) out.push_back(&g);
        return kDone;
    }
    for (const auto& k : keys) {
        const GroupInfo* g = FindGroup(k);
        if (g == nullptr) return Refuse(json, "group '" + k + "'", "is unknown; groups: " + GroupKeys());
        // A group named twice is shown once, where it was first named.
        if (std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
    }
    return kDone;
}

int Show(const Connection& c, const std::vector<const GroupInfo*>& groups, bool json) {
    std::string out;
    std::vector<std::string> failures;
    const bool ok = Render(c, groups, json, out, failures);
    if (PutOutput(out)) FlushOutput();
    for (const auto& f : failures) std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(f).c_str());
    return ok ? 0 : 1;
}

int Watch(const Connection& c, const std::vector<const GroupInfo*>& groups, const WatchOptions& o, bool json,
          Clock& clock) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const auto period = Clock::Ms(static_cast<long long>(std::max(o.intervalSeconds, 0.1) * 1000));
    // Screen codes only for a terminal: a file or a pipe gets plain records one after another.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    bool anyFailed = false;
    for (long long refresh = 0; !Ending(); ++refresh) {
        if (o.count > 0 && refresh == o.count) break;
        if (refresh > 0) {
            // Sleep in short steps so that Ctrl-C ends the loop at once.
            for (auto left = period; left.count() > 0 && !Ending(); left -= Clock::Ms(100))
                clock.SleepFor(std::min(left, Clock::Ms(100)));
            if (Ending()) break;
        }
        // A connection that went down is opened again, once per cycle.
        const LinkStep step = c.Module().Recover();
        const LinkWords words = c.Module().Words();
        std::string out;
        std::vector<std::string> failures;
        if (step == LinkStep::StillDown) failures.push_back(words.name + " lost; " + words.recovery);
        if (step == LinkStep::Reopened) failures.push_back(words.name + " back");
        const std::size_t linkNotes = failures.size();
        // A connection opened again is back only when its reads work.
        const auto reopenedButMute = [&] {
            if (step == LinkStep::Reopened && failures.size() > linkNotes)
                failures.front() = words.name + " opened again, but it does not answer";
        };
        if (json) {
            // The same object as "show --json", one per line with its time.
            Json doc = BuildJson(c, groups, failures);
            reopenedButMute();
            if (step != LinkStep::Sound) doc["connection"] = failures.front();
            PrintJsonLine(doc);
            for (std::size_t i = linkNotes; i < failures.size(); ++i)
                std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(failures[i]).c_str());
        } else {
            Render(c, groups, false, out, failures);
            reopenedButMute();
            // Home, clear, redraw: the values stay in place.
            if (terminal) std::fputs("\x1b[H\x1b[2J", stdout);
            PutOutput(out);
            for (const auto& f : failures) std::fprintf(stdout, "! %s\n", TerminalSafe(f).c_str());
            if (!terminal) std::fputs("\n", stdout);
        }
        anyFailed = anyFailed || failures.size() > linkNotes || step == LinkStep::StillDown;
        // Nobody can see the refreshes any more: stop, and the exit says why.
        if (!FlushOutput()) return kFailed;
    }
    // Interrupted: the user ended it. A counted run says whether every refresh read everything.
    return o.count > 0 && anyFailed ? kFailed : kDone;
}

}  // namespace lumetra::cli
