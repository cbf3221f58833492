// SPDX-License-Identifier: MIT
// Comparison with the module, then the writes group by group with their read-backs, and the
// way back to the values read before when one of them fails.
#include "settings_apply.h"

#include <algorithm>
#include <ctime>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// Groups through which the module may be reached: written after every other, so that a change
// there cannot cut off the writes still to come.
constexpr GroupId kReachedThrough[] = {GroupId::Ethernet};

bool ReachedThrough(const GroupInfo& g) {
    return std::find(std::begin(kReachedThrough), std::end(kReachedThrough), g.id) != std::end(kReachedThrough);
}

// Every read of `g` into `records`; the first failure, for people, or nothing.
std::optional<std::string> ReadAll(ModuleConnection& c, const GroupInfo& g, ModuleRecords& records,
                                   Outcome* failed = nullptr) {
    for (ReadId read : g.reads) {
        if (const Outcome o = c.Read(read, records); !o) {
            if (failed != nullptr) *failed = o;
            return std::string(g.key) + ": " + FailureText(o);
        }
    }
    return std::nullopt;
}

// The writes that carry the differing keys of `g`, in the group's field order.
std::vector<WriteId> WritesOf(const GroupInfo& g, const SettingsComparison& cmp) {
    std::vector<WriteId> writes;
    for (const SettingsDifference& d : cmp.differences) {
        if (d.group != &g) continue;
        if (std::find(writes.begin(), writes.end(), d.field->write) == writes.end()) writes.push_back(d.field->write);
    }
    return writes;
}

// The first key of the file in `g` whose value in `after` is not its value in `want`.
std::optional<std::string> Mismatch(const GroupInfo& g, const SettingsFile& file, const ModuleRecords& want,
                                    const ModuleRecords& after) {
    for (const SettingsKey& k : file.keys) {
        if (k.group != &g) continue;
        const std::string wanted = SettingsValueText(*k.field, want);
        const std::string shown = SettingsValueText(*k.field, after);
        if (wanted != shown)
            return std::string(g.key) + "." + k.field->key + " not taken: wanted " + TerminalSafe(wanted) +
                   ", module shows " + TerminalSafe(shown);
    }
    return std::nullopt;
}

struct Sent {
    const GroupInfo* group;
    std::vector<WriteId> writes;  // the writes that went out
};

}  // namespace

std::string GroupList(const std::vector<const GroupInfo*>& groups) {
    std::string out;
    for (const GroupInfo* g : groups) out += (out.empty() ? "" : ", ") + std::string(g->key);
    return out;
}

std::vector<std::string> ReadSettingsGroups(ModuleConnection& c, ModuleRecords& records) {
    std::vector<std::string> problems;
    for (const GroupInfo* g : SettingsGroups())
        if (auto why = ReadAll(c, *g, records)) problems.push_back(*why);
    return problems;
}

SettingsFileHeader HeaderFor(const ModuleConnection& c) {
    SettingsFileHeader h;
    h.connection = c.Words().name;
    const std::string label = c.Label();
    if (h.connection.find(label) == std::string::npos) h.connection += " " + label;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
    h.date = date;
    return h;
}

SettingsComparison CompareWithModule(ModuleConnection& c, const SettingsFile& file) {
    SettingsComparison cmp;
    // Whose unit keys these are is told by the module's identity, read here with the rest.
    const bool unitKeys = file.HasUnitKeys();
    for (const GroupInfo* g : SettingsGroups()) {
        if (!file.Names(*g) && !(unitKeys && g->id == GroupId::Unit)) continue;
        Outcome failed;
        if (auto why = ReadAll(c, *g, cmp.module, &failed)) {
            cmp.problems.push_back(*why);
            cmp.failedReads.emplace_back(g, failed);
        }
    }
    if (!cmp.Ok()) return cmp;
    if (unitKeys) cmp.moduleIdentity = IdentityText(cmp.module.unit.identity);
    for (const SettingsKey& k : file.keys) {
        std::string module = SettingsValueText(*k.field, cmp.module);
        std::string wanted = SettingsValueText(*k.field, file.values);
        if (module == wanted) continue;
        SettingsDifference d{k.group, k.field, std::move(module), std::move(wanted), false, false, {}, {}};
        d.unitKey = IsUnitKey(*k.field);
        d.foreign = d.unitKey && k.moduleIdentity != cmp.moduleIdentity;
        d.fileIdentity = k.moduleIdentity;
        d.source = k.source;
        cmp.differences.push_back(std::move(d));
    }
    return cmp;
}

std::vector<SettingsDifference> SettingsComparison::ForeignUnitKeys() const {
    std::vector<SettingsDifference> foreign;
    for (const SettingsDifference& d : differences)
        if (d.foreign) foreign.push_back(d);
    return foreign;
}

void KeepOnly(SettingsFile& file, SettingsComparison& cmp, const std::vector<bool>& keep) {
    std::vector<SettingsDifference> kept;
    for (std::size_t i = 0; i < cmp.differences.size(); ++i) {
        SettingsDifference& d = cmp.differences[i];
        if (i < keep.size() && keep[i]) {
            kept.push_back(std::move(d));
            continue;
        }
        const FieldInfo* dropped = d.field;
        file.keys.erase(std::remove_if(file.keys.begin(), file.keys.end(),
                                       [dropped](const SettingsKey& k) { return k.field == dropped; }),
                        file.keys.end());
    }
    cmp.differences = std::move(kept);
}

std::vector<const GroupInfo*> GroupsToWrite(const SettingsComparison& cmp) {
    std::vector<const GroupInfo*> groups;
    for (const SettingsDifference& d : cmp.differences)
        if (std::find(groups.begin(), groups.end(), d.group) == groups.end()) groups.push_back(d.group);
    std::stable_partition(groups.begin(), groups.end(), [](const GroupInfo* g) { return !ReachedThrough(*g); });
    return groups;
}

bool NeedsMacPassword(const SettingsComparison& cmp) {
    return std::any_of(cmp.differences.begin(), cmp.differences.end(),
                       [](const SettingsDifference& d) { return d.field->write == WriteId::MacAddress; });
}

ApplyReport ApplySettings(ModuleConnection& c, const SettingsFile& file, const SettingsComparison& cmp,
                          const ApplyOptions& o) {
    ApplyReport report;
    const std::vector<const GroupInfo*> groups = GroupsToWrite(cmp);
    if (groups.empty()) return report;

    // A write sends whole records: what the file does not give keeps what the module held.
    ModuleRecords before = cmp.module;
    CopyText(before.macAddress.password, sizeof before.macAddress.password, o.macPassword);
    ModuleRecords target = before;
    for (const SettingsKey& k : file.keys) ParseField(*k.field, k.text, target, LongText::Refuse);

    const auto stopped = [&o, &report] {
        if (!o.stopRequested || !o.stopRequested()) return false;
        report.failure = "interrupted";
        report.interrupted = true;
        return true;
    };
    std::vector<Sent> sent;
    for (std::size_t i = 0; i < groups.size() && report.Ok(); ++i) {
        const GroupInfo& g = *groups[i];
        if (stopped()) break;
        if (o.progress) o.progress(g, i, groups.size());
        Sent s{&g, {}};
        for (WriteId w : WritesOf(g, cmp)) {
            // Between two writes of one group too: the group is put back whole either way.
            if (!s.writes.empty() && stopped()) break;
            if (const Outcome out = c.Write(w, target); !out) {
                report.failure = std::string(g.key) + ": " + FailureText(out);
                break;
            }
            s.writes.push_back(w);
        }
        if (!s.writes.empty()) sent.push_back(s);
        if (!report.Ok()) break;

        o.clock->SleepFor(Clock::Ms(o.settleMs));
        if (stopped()) break;
        ModuleRecords after = target;
        if (auto why = ReadAll(c, g, after)) {
            report.failure = "no read-back of " + *why;
        } else if (auto bad = Mismatch(g, file, target, after)) {
            report.failure = *bad;
        } else {
            report.written.push_back(&g);
        }
    }
    if (report.Ok()) return report;

    // Back to what was read before the apply, last written first.
    report.written.clear();
    if (sent.empty()) return report;
    std::vector<const GroupInfo*> rewritten;
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
        bool ok = true;
        for (WriteId w : it->writes) {
            if (const Outcome out = c.Write(w, before); !out) {
                report.notRestored.push_back(std::string(it->group->key) + ": " + FailureText(out));
                ok = false;
                break;
            }
        }
        if (ok) rewritten.push_back(it->group);
    }
    if (!rewritten.empty()) o.clock->SleepFor(Clock::Ms(o.settleMs));
    for (const GroupInfo* g : rewritten) {
        ModuleRecords after = before;
        if (auto why = ReadAll(c, *g, after)) {
            report.notRestored.push_back("no read-back of " + *why);
        } else if (auto bad = Mismatch(*g, file, before, after)) {
            report.notRestored.push_back(*bad);
        } else {
            report.restored.push_back(g);
        }
    }
    return report;
}

}  // namespace lumetra
