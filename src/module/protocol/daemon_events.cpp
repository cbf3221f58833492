// SPDX-License-Identifier: MIT
// lumetrad's event lines, written, read back and put in words.
#include "daemon_events.h"

#include <chrono>
#include <cstdio>
#include <ctime>


namespace lumetra::lumetrad {
namespace {

using nlohmann::json;

// The words of each kind for people; a kind not in the table is shown by its key.
struct KindWords {
    const char* kind;
    const char* words;
};
// The order of the rows does not matter, since WordsOf compares texts and not positions. Leaving a
// kind out does not break its event, which then prints under its key.
constexpr KindWords kKindWords[] = {
    {"port_state", "port state"},
    {"sync_state", "synchronised"},
    {"holdover_state", "holdover"},
    {"free_run_state", "free-run"},
    {"holdover_entry", "entry into holdover"},
    {"time_reference", "time reference"},
    {"pps_reference", "PPS reference"},
    {"grandmaster", "grandmaster"},
    {"clock_class", "clock class"},
    {"module_lost", "lost"},
    {"module_back", "back"},
    {"settings", "settings"},
    {"changed", "values"},
};

// Returns either a table text or a pointer into `kind` itself, so the caller's string must outlive
// the result. EventText passes e.kind, which does.
const char* WordsOf(const std::string& kind) {
    for (const KindWords& k : kKindWords)
        if (kind == k.kind) return k.words;
    return kind.c_str();
}

// A value as people read it: flags as Yes/No, texts without quotes.
std::string ValueWords(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "Yes" : "No";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "-";
    // Numbers, arrays and objects become compact JSON. Bytes that are not valid UTF-8 are replaced
    // here, where the library's default would throw.
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "priority1 17 -> 18, domain 0 -> 4": the members of two objects that differ.
std::string Differences(const json& before, const json& after) {
    std::string out;
    // An `after` that is no object, such as null, gives an empty text, which EventText takes as
    // nothing to list.
    if (!after.is_object()) return out;
    for (const auto& item : after.items()) {
        // A null pointer marks a member that `before` lacks, and its old value prints as "-": {}
        // to {"domain": 4} gives "domain - -> 4". The loop walks `after`, so a member found only
        // in `before` is not listed.
        const json* was = before.is_object() && before.contains(item.key()) ? &before.at(item.key()) : nullptr;
        if (was != nullptr && *was == item.value()) continue;
        if (!out.empty()) out += ", ";
        out += item.key() + " " + (was != nullptr ? ValueWords(*was) : "-") + " -> " + ValueWords(item.value());
    }
    return out;
}

// Renders {"a": 1, "b": true} as "a=1, b=Yes", and anything but an object as an empty text.
std::string Members(const json& values) {
    std::string out;
    if (!values.is_object()) return out;
    for (const auto& item : values.items()) {
        if (!out.empty()) out += ", ";
        out += item.key() + "=" + ValueWords(item.value());
    }
    return out;
}

}  // namespace

std::string EventTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder by 1000 keeps the part below a second: 1500123 ms since the epoch leaves 123,
    // printed as ".123".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // gmtime_r fills this local `tm`, while gmtime would use a buffer shared between threads.
    gmtime_r(&seconds, &tm);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

std::string ModuleLabel(const ModuleName& m) {
    return m.serial ? m.port : std::to_string(m.board) + "-" + std::to_string(m.instance);
}

std::string EventLine(const ModuleEvent& e) {
    json doc = {{"lumetrad", kProtocolVersion}, {"event", e.kind}, {"time", e.time},
                {"module", ModuleNameJson(e.module)}, {"before", e.before}, {"after", e.after}};
    // The members below are written only where the event has them; ParseEventLine fills in null
    // for an absent "values" or "by".
    if (e.read) doc["read"] = ReadKey(*e.read);
    if (e.kind == "changed") doc["values"] = e.values;
    if (e.kind == "settings") doc["by"] = e.by;
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool IsEventLine(std::string_view line) {
    // Replies carry "reply", events "event"; a cheap look before a whole parse.
    return line.find("\"event\"") != std::string_view::npos && line.find("\"reply\"") == std::string_view::npos;
}

std::optional<ModuleEvent> ParseEventLine(std::string_view line) {
    std::string error;
    auto doc = ParseLineObject(line, error);
    if (!doc) return std::nullopt;
    auto kind = doc->find("event");
    auto time = doc->find("time");
    if (kind == doc->end() || !kind->is_string() || time == doc->end() || !time->is_string()) return std::nullopt;
    ModuleEvent e;
    e.kind = kind->get<std::string>();
    e.time = time->get<std::string>();
    // TakeModuleName returns the reason for a refusal, so a value here means failure.
    if (TakeModuleName(*doc, e.module)) return std::nullopt;
    e.before = doc->value("before", json(nullptr));
    e.after = doc->value("after", json(nullptr));
    // A missing "read" is accepted, but one that names no known read refuses the whole line.
    if (auto read = doc->find("read"); read != doc->end()) {
        e.read = read->is_string() ? ReadFromKey(read->get_ref<const std::string&>()) : std::nullopt;
        if (!e.read) return std::nullopt;
    }
    e.values = doc->value("values", json(nullptr));
    e.by = doc->value("by", json(nullptr));
    return e;
}

std::string EventText(const ModuleEvent& e) {
    std::string time = e.time;
    // Index 10 follows the ten characters of the date, as in "2026-12-18T12:52". A time of another
    // shape keeps its text.
    if (time.size() > 10 && time[10] == 'T') time[10] = ' ';
    if (!time.empty() && time.back() == 'Z') time.pop_back();
    std::string line = time + " " + ModuleLabel(e.module) + " " + WordsOf(e.kind);
    if (e.kind == "module_lost") return line + ": " + ValueWords(e.after);
    if (e.kind == "module_back") return line;
    if (e.kind == "holdover_entry") return line;
    if (e.kind == "changed") return line + " " + (e.read ? ReadKey(*e.read) : "") + ": " + Members(e.values);
    if (e.kind == "settings") {
        line += std::string(" ") + (e.read ? ReadKey(*e.read) : "") + " changed by ";
        if (e.by.is_object())
            line += e.by.value("user", std::string("?")) + " (" + e.by.value("program", std::string("?")) + ")";
        else
            line += "another program";
        // A settings event whose values show no difference still tells who made the change, just
        // without a list.
        const std::string what = Differences(e.before, e.after);
        return what.empty() ? line : line + ": " + what;
    }
    if (e.kind == "clock_class" && e.read) line += std::string(" (") + ReadKey(*e.read) + ")";
    return line + ": " + ValueWords(e.before) + " -> " + ValueWords(e.after);
}

}  // namespace lumetra::lumetrad
