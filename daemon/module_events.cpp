// SPDX-License-Identifier: MIT
// Comparing one poll with the one before.
#include "module_events.h"

namespace lumetra::lumetrad {
namespace {

using nlohmann::json;

// Pairs of readings of one module become events that carry the values before and after.
// PollChanges compares two polls, BoardStateChanges two sets of board states, and SettingsWritten
// describes a single write; they start from Event for the common fields and then add their own,
// such as the read or the user. Nothing is remembered between calls, so the caller decides what
// counts as "before" and must keep it.
ModuleEvent Event(const ModuleName& module, const char* kind, const std::string& time, json before, json after) {
    ModuleEvent e;
    e.kind = kind;
    e.time = time;
    e.module = module;
    e.before = std::move(before);
    e.after = std::move(after);
    return e;
}

// The result of FindField is dereferenced unchecked, so `key` must exist in `group`; a new
// compare() line in PollChanges needs a key from the field table.
const FieldInfo& FieldOf(GroupId group, std::string_view key) { return *FindField(Group(group), key); }

// The fields of `read` that a write takes: its settings.
json SettingsOf(ReadId read, const ModuleRecords& records) {
    json all = ReadValues(read, records);
    json settings = json::object();
    // A field counts when it belongs to this read, some write takes it and the read's values
    // contain it; a read without such fields yields an empty object.
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.read == read && f.write != WriteId::None && all.contains(f.key)) settings[f.key] = all[f.key];
    return settings;
}

}  // namespace

std::vector<ModuleEvent> PollChanges(const ModuleName& module, const PolledReads& before, const PolledReads& after,
                                     const std::string& time) {
    std::vector<ModuleEvent> events;
    // Both sides must hold the read. A first delivery therefore makes no event, as there is no
    // earlier value to compare it with.
    const auto seen = [&](ReadId read) {
        const auto i = static_cast<std::size_t>(read);
        return before.known[i] && after.known[i];
    };
    const auto compare = [&](ReadId read, GroupId group, std::string_view key, const char* kind) {
        if (!seen(read)) return;
        const FieldInfo& f = FieldOf(group, key);
        const std::string was = FieldText(f, before.records), is = FieldText(f, after.records);
        if (was == is) return;
        events.push_back(Event(module, kind, time, was, is));
        // Text decides whether the field moved, but an integer field is sent as numbers: 6 and 7
        // rather than "6" and "7".
        if (f.type == ValueType::Integer) {
            events.back().before = FieldNumber(f, before.records);
            events.back().after = FieldNumber(f, after.records);
        }
        events.back().read = read;
    };
    compare(ReadId::PortState, GroupId::PortState, "state", "port_state");
    compare(ReadId::Grandmaster, GroupId::Grandmaster, "identity", "grandmaster");
    compare(ReadId::Grandmaster, GroupId::Grandmaster, "clock_class", "clock_class");
    // The same kind can come from two reads, so one poll may give two clock_class events; their
    // `read` tells them apart.
    compare(ReadId::ClockQuality, GroupId::ClockQuality, "clock_class", "clock_class");
    for (std::size_t i = 0; i < kReadCount; ++i) {
        const auto read = static_cast<ReadId>(i);
        if (!seen(read)) continue;
        const json was = SettingsOf(read, before.records), is = SettingsOf(read, after.records);
        if (was != is) {
            events.push_back(Event(module, "settings", time, was, is));
            events.back().read = read;  // `by` stays null: not made through lumetrad
        }
    }
    for (std::size_t i = 0; i < kReadCount; ++i) {
        const auto read = static_cast<ReadId>(i);
        if (!seen(read)) continue;
        // The event carries the read's complete new values, not only those that moved. A changed
        // setting shows up twice, in its "settings" event and here, because the settings are a
        // subset of these values.
        json values = ReadValues(read, after.records);
        if (values == ReadValues(read, before.records)) continue;
        events.push_back(Event(module, "changed", time, nullptr, nullptr));
        events.back().read = read;
        events.back().values = std::move(values);
    }
    return events;
}

std::vector<ModuleEvent> BoardStateChanges(const ModuleName& module, const WatchedStates& before,
                                           const WatchedStates& after, const std::string& time) {
    std::vector<ModuleEvent> events;
    for (const BoardEvent& change : StateChanges(before, after)) {
        ModuleEvent e = Event(module, change.key, time, nullptr, nullptr);
        if (change.state) {
            // A state is reported only when it flipped, so the old value is the opposite: a new
            // state of true gives before = false.
            e.before = !*change.state;
            e.after = *change.state;
        } else if (change.reference) {
            const auto& was = change.event == HORIX_EVENT_TIME_REF ? before.timeRef : before.ppsRef;
            // Null stands for a reference that was not known before.
            e.before = was ? json(*was) : json(nullptr);
            e.after = *change.reference;
        } else {  // entry into holdover
            e.before = false;
            e.after = true;
        }
        events.push_back(std::move(e));
    }
    return events;
}

ModuleEvent SettingsWritten(const ModuleName& module, WriteId write, const ModuleRecords& before,
                            const ModuleRecords& after, const std::string& user, const std::string& program,
                            const std::string& time) {
    ModuleEvent e = Event(module, "settings", time, WriteValues(write, before), WriteValues(write, after));
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.write == write && !e.read) e.read = f.read;
    // A filled `by` is what sets this event apart from the "settings" events of PollChanges, where
    // it stays null.
    e.by = {{"user", user}, {"program", program}};
    return e;
}

}  // namespace lumetra::lumetrad
