// SPDX-License-Identifier: MIT
// "config": save the module's settings to a TOML file, compare the module with one, apply one.
#include "cli_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <optional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_checks.h"
#include "cli_output.h"
#include "cli_set.h"
#include "safe_file.h"
#include "settings_apply.h"
#include "settings_file.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

// A MAC password travels in a 16-byte field of which the module reads 11 characters.
constexpr std::size_t kPasswordMax = 11;
// Settings files are small; anything much larger is not one.
constexpr std::streamsize kFileMax = 1 << 20;

// Why a file named for the settings was refused: the file and each problem with it.
struct FileRefusal {
    std::string path;
    std::vector<std::string> problems;
};

// The file's text, or nothing (with a line on standard error and the reason in `refusal`).
std::optional<std::string> ReadFile(const std::string& path, FileRefusal& refusal) {
    const auto refuse = [&](const std::string& line, const std::string& rule) -> std::optional<std::string> {
        std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(line).c_str());
        refusal = {path, {rule}};
        return std::nullopt;
    };
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const std::string reason = errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string();
        return refuse("cannot read " + path + reason, "cannot be read" + reason);
    }
    std::string text(static_cast<std::size_t>(kFileMax) + 1, '\0');
    in.read(text.data(), kFileMax + 1);
    if (in.bad()) return refuse("cannot read " + path, "cannot be read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > static_cast<std::size_t>(kFileMax))
        return refuse(path + " is larger than a settings file can be (1 MiB)", "is larger than a settings file can be (1 MiB)");
    return text;
}

// Reads and checks each file for this connection and lays them over each other in order (a
// key in a later file takes its value); nothing (with every problem on standard error, and the
// first refused file in `refusal`) when one is refused.
std::optional<SettingsFile> LoadFiles(const std::vector<std::string>& paths, const ModuleConnection& c,
                                      FileRefusal& refusal) {
    std::optional<SettingsFile> merged;
    bool refused = false;
    for (const std::string& path : paths) {
        FileRefusal why;
        const auto text = ReadFile(path, why);
        if (!text) {
            if (!refused) refusal = why;
            refused = true;
            continue;
        }
        SettingsReadResult r = ReadSettingsFile(*text, c.Abilities(), path);
        if (!r.Ok()) {
            for (const auto& p : r.problems)
                std::fprintf(stderr, "lumetractl: %s: %s\n", TerminalSafe(path).c_str(), p.c_str());
            std::fprintf(stderr, "lumetractl: %s refused, nothing sent\n", TerminalSafe(path).c_str());
            if (!refused) refusal = {path, r.problems};
            refused = true;
            continue;
        }
        if (!merged) merged = std::move(r.file);
        else OverlaySettings(*merged, r.file);
    }
    if (refused) return std::nullopt;
    return merged;
}

// The refusal of unit keys that come from another module, one line per file; for scripts, the
// first such file and its keys as {"subject", "rule"}.
nlohmann::ordered_json TellForeign(const SettingsComparison& cmp, const char* lead) {
    nlohmann::ordered_json refused;
    std::vector<std::string> sources;
    for (const SettingsDifference& d : cmp.ForeignUnitKeys())
        if (std::find(sources.begin(), sources.end(), d.source) == sources.end()) sources.push_back(d.source);
    for (const std::string& source : sources) {
        std::string keys, identity;
        for (const SettingsDifference& d : cmp.ForeignUnitKeys()) {
            if (d.source != source) continue;
            keys += (keys.empty() ? "" : ", ") + std::string(d.group->key) + "." + d.field->key;
            identity = d.fileIdentity;
        }
        if (identity.empty())
            std::fprintf(stderr, "lumetractl: %s names no module (no module_identity), this is module %s: "
                         "unit keys of no known module: %s\n",
                         TerminalSafe(source).c_str(), cmp.moduleIdentity.c_str(), keys.c_str());
        else
            std::fprintf(stderr, "lumetractl: %s was saved from module %s, this is module %s: "
                         "unit keys of another module: %s\n",
                         TerminalSafe(source).c_str(), identity.c_str(), cmp.moduleIdentity.c_str(), keys.c_str());
        if (refused.is_null())
            refused = {{"subject", source},
                       {"rule", (identity.empty() ? "names no module; unit keys of no known module: "
                                                  : "was saved from module " + identity + "; unit keys of another module: ") +
                                    keys + " (--unit-keys writes them)"}};
    }
    std::fprintf(stderr, "lumetractl: %s (--unit-keys writes them)\n", lead);
    return refused;
}

// The signal that asked an apply to stop; 0 while none has.
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int sig) {
    if (stopSignal == 0) stopSignal = sig;
}
constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// While it lives, SIGINT and SIGTERM ask the apply to stop instead of ending the program, so
// that what was written can be put back.
class StopOnSignal {
public:
    StopOnSignal() {
        stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &previous_[i]);
    }
    ~StopOnSignal() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    int Signal() const { return stopSignal; }
    const char* Name() const { return stopSignal == SIGINT ? "SIGINT" : "SIGTERM"; }
    // The exit status of a program that a signal stopped.
    int Status() const { return 128 + stopSignal; }

private:
    struct sigaction previous_[std::size(kStopSignals)] {};
};

// A value for scripts: flags as booleans, numbers as numbers, the rest as text.
nlohmann::ordered_json JsonValue(const FieldInfo& f, const std::string& text) {
    if (f.type == ValueType::Flag) return text == "true";
    if (f.type == ValueType::Integer || f.type == ValueType::Hex) {
        if (auto n = ParseInteger(text)) return *n;
    }
    return text;
}

nlohmann::ordered_json IdentityJson(const std::string& identity) {
    return identity.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(identity);
}

// What the table of differences says of a unit key: whose it is.
std::string UnitNote(const SettingsDifference& d) {
    if (!d.unitKey) return {};
    if (!d.foreign) return "unit key";
    return d.fileIdentity.empty() ? "unit key, file records no module" : "unit key of module " + d.fileIdentity;
}

nlohmann::ordered_json DifferencesJson(const SettingsComparison& cmp) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SettingsDifference& d : cmp.differences)
        list.push_back({{"key", std::string(d.group->key) + "." + d.field->key},
                        {"group", d.group->key},
                        {"field", d.field->key},
                        {"module", JsonValue(*d.field, d.module)},
                        {"file", JsonValue(*d.field, d.file)},
                        {"unit_key", d.unitKey},
                        {"foreign", d.foreign},
                        {"source", d.source},
                        {"file_module_identity", IdentityJson(d.fileIdentity)}});
    return list;
}

nlohmann::ordered_json GroupsJson(const std::vector<const GroupInfo*>& groups) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const GroupInfo* g : groups) list.push_back(g->key);
    return list;
}

// The failed reads of a comparison for the "errors" array, each with its group.
nlohmann::ordered_json ReadErrorsJson(const SettingsComparison& cmp) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [group, outcome] : cmp.failedReads) {
        nlohmann::ordered_json e = ErrorJson(outcome);
        e["group"] = group->key;
        list.push_back(e);
    }
    return list;
}

void PrintDifferences(const SettingsComparison& cmp) {
    if (cmp.differences.empty()) {
        std::puts("no difference");
        return;
    }
    std::size_t keyWidth = 3, moduleWidth = 6, fileWidth = 4;
    std::vector<std::string> keys, modules, files, notes;
    for (const SettingsDifference& d : cmp.differences) {
        keys.push_back(std::string(d.group->key) + "." + d.field->key);
        modules.push_back(TerminalSafe(d.module));
        files.push_back(TerminalSafe(d.file));
        notes.push_back(UnitNote(d));
        keyWidth = std::max(keyWidth, keys.back().size());
        moduleWidth = std::max(moduleWidth, modules.back().size());
        fileWidth = std::max(fileWidth, files.back().size());
    }
    const int kw = static_cast<int>(keyWidth), mw = static_cast<int>(moduleWidth), fw = static_cast<int>(fileWidth);
    std::printf("%-*s  %-*s  %s\n", kw, "KEY", mw, "MODULE", "FILE");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (notes[i].empty())
            std::printf("%-*s  %-*s  %s\n", kw, keys[i].c_str(), mw, modules[i].c_str(), files[i].c_str());
        else
            std::printf("%-*s  %-*s  %-*s  (%s)\n", kw, keys[i].c_str(), mw, modules[i].c_str(), fw, files[i].c_str(),
                        notes[i].c_str());
    }
}

// Why the MAC password cannot be sent, or nothing.
std::optional<std::string> PasswordRule(const std::string& password, Capabilities can) {
    if (password.empty()) return std::string("must not be empty");
    if (password.size() > kPasswordMax)
        return "must be at most " + std::to_string(kPasswordMax) + " characters";
    return TextRule(password, can);
}

void TellRestore(const ApplyReport& report) {
    if (!report.restored.empty())
        std::fprintf(stderr, "lumetractl: restored to the values read before: %s\n", GroupList(report.restored).c_str());
    for (const auto& n : report.notRestored) std::fprintf(stderr, "lumetractl: NOT restored: %s\n", n.c_str());
    if (report.restored.empty() && report.notRestored.empty())
        std::fprintf(stderr, "lumetractl: nothing had been written\n");
}

// The settings as JSON: a member per group the file carries, in it a member per key, typed as
// in "config diff" (a site's leaves the unit keys out).
nlohmann::ordered_json SettingsJson(const ModuleRecords& records, SettingsScope scope) {
    nlohmann::ordered_json groups = nlohmann::ordered_json::object();
    for (const GroupInfo* g : SettingsGroups()) {
        nlohmann::ordered_json keys = nlohmann::ordered_json::object();
        for (const FieldInfo& f : g->fields) {
            if (f.write == WriteId::None || (scope == SettingsScope::Site && IsUnitKey(f))) continue;
            keys[f.key] = JsonValue(f, SettingsValueText(f, records));
        }
        if (!keys.empty()) groups[g->key] = keys;
    }
    return groups;
}

// "config save": the settings file to `path` (standard output when empty or "-"). With --json
// the document tells the outcome and holds the settings as JSON in place of the file's text;
// the file, when one is named, is written as without --json.
int Save(ModuleConnection& c, const std::string& path, SettingsScope scope, bool json) {
    const bool toStdout = path.empty() || IsStandardOutputName(path);
    nlohmann::ordered_json doc;
    doc["done"] = false;
    doc["file"] = toStdout ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(path);
    doc["scope"] = scope == SettingsScope::Site ? "site" : "module";
    doc["module_identity"] = nullptr;
    doc["settings"] = nullptr;
    const auto fail = [&](nlohmann::ordered_json errors) {
        if (json) {
            doc["errors"] = std::move(errors);
            PrintDocument(doc);
        }
        return 1;
    };
    // What cannot be written is refused before the module is read.
    if (const std::string why = toStdout ? std::string() : RefusalFor(path); !why.empty()) {
        std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(why).c_str());
        if (json) {
            doc["refused"] = {{"subject", path}, {"rule", why}};
            PrintDocument(doc);
        }
        return 1;
    }
    ModuleRecords records;
    nlohmann::ordered_json errors = nlohmann::ordered_json::array();
    for (const GroupInfo* g : SettingsGroups()) {
        for (ReadId read : g->reads) {
            if (const Outcome o = c.Read(read, records); !o) {
                std::fprintf(stderr, "lumetractl: %s: %s\n", g->key, FailureText(o).c_str());
                nlohmann::ordered_json e = ErrorJson(o);
                e["group"] = g->key;
                errors.push_back(e);
                break;
            }
        }
    }
    if (!errors.empty()) {
        std::fprintf(stderr, "lumetractl: settings not saved\n");
        return fail(errors);
    }
    doc["module_identity"] = IdentityText(records.unit.identity);
    const std::string text = WriteSettingsFile(records, HeaderFor(c), scope);
    if (toStdout && !json) {
        // A failed write is told, with its reason, as the program ends.
        return PutOutput(text) && FlushOutput() ? 0 : 1;
    }
    // Written whole beside the target and renamed over it: a failed save leaves an older file
    // whole, and a new file is the owner's alone (it may hold the module's addresses).
    if (!toStdout) {
        errno = 0;
        if (const FileWrite w = ReplaceFile(path, text, kPrivateFile); !w.Ok()) {
            const int status = errno != 0 ? errno : EIO;
            std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(w.error).c_str());
            return fail(nlohmann::ordered_json::array({{{"call", "write"}, {"status", status}, {"message", w.error}}}));
        }
    }
    if (!json) {
        std::printf("settings saved to %s\n", TerminalSafe(path).c_str());
        return 0;
    }
    doc["done"] = true;
    doc["settings"] = SettingsJson(records, scope);
    PrintDocument(doc);
    return 0;
}

}  // namespace

ConfigCommand::ConfigCommand(CLI::App& app) {
    config_ = app.add_subcommand("config", "save, compare and apply the module's settings as a TOML file");
    config_->require_subcommand(1);
    config_->fallthrough();
    save_ = config_->add_subcommand("save", "write the module's settings to FILE (standard output by default)");
    save_->add_option("FILE", file_, "the settings file");
    save_->add_flag("--site", site_, "leave the unit keys out: a file for every module of a site");
    diff_ = config_->add_subcommand("diff", "compare the module with FILE (exit 0 same, 1 differs, 2 trouble)");
    diff_->add_option("FILE", files_, "the settings file; more files lay their keys over the ones before")->required();
    apply_ = config_->add_subcommand("apply", "write what differs from FILE to the module and check it");
    apply_->add_option("FILE", files_, "the settings file; more files lay their keys over the ones before")->required();
    apply_->add_flag("--dry-run", dryRun_, "only show what would be written (exit 0 nothing, 1 something)");
    apply_->add_flag("--save-to-rom", saveToRom_, "save the settings to ROM once they are written");
    apply_->add_flag("--unit-keys", unitKeys_, "also write unit keys that come from another module's file");
}

bool ConfigCommand::Parsed() const { return config_->parsed(); }

int ConfigCommand::Run(const ConnectionOptions& options, Clock& clock, bool json, int settleMs) {
    const bool comparing = diff_->parsed() || (apply_->parsed() && dryRun_);
    Connection c(clock);
    if (!c.Open(options)) {
        if (json)
            PrintDocument({{"opened", false},
                           {"errors", Json::array({{{"call", "open"}, {"status", c.OpenStatus()}, {"message", c.Problem()}}})}});
        return comparing ? 2 : 1;
    }
    ModuleConnection& m = c.Module();
    if (save_->parsed()) return Save(m, file_, site_ ? SettingsScope::Site : SettingsScope::Module, json);

    FileRefusal refusal;
    const auto file = LoadFiles(files_, m, refusal);
    if (!file) {
        std::string rule;
        for (const std::string& p : refusal.problems) rule += (rule.empty() ? "" : "; ") + p;
        if (json) PrintDocument({{"refused", {{"subject", refusal.path}, {"rule", rule}}}});
        return 2;
    }
    const SettingsComparison cmp = CompareWithModule(m, *file);

    // What "config apply --json" prints, in every outcome once the files are read.
    Json doc;
    doc["done"] = false;
    doc["dry_run"] = dryRun_;
    doc["module_identity"] = IdentityJson(cmp.moduleIdentity);
    doc["differences"] = DifferencesJson(cmp);
    doc["to_write"] = GroupsJson(cmp.Ok() ? GroupsToWrite(cmp) : std::vector<const GroupInfo*>{});
    doc["written"] = Json::array();
    doc["restored"] = Json::array();
    doc["not_restored"] = Json::array();
    doc["saved_to_rom"] = false;
    doc["interrupted"] = nullptr;
    doc["failure"] = nullptr;
    const auto finish = [&](int status) {
        if (json) PrintDocument(doc);
        return status;
    };

    if (!cmp.Ok()) {
        for (const auto& p : cmp.problems) std::fprintf(stderr, "lumetractl: %s\n", p.c_str());
        std::fprintf(stderr, "lumetractl: the module's settings could not be read; nothing sent\n");
        if (diff_->parsed()) {
            if (json)
                PrintDocument({{"same", nullptr}, {"module_identity", nullptr}, {"differences", Json::array()},
                               {"errors", ReadErrorsJson(cmp)}});
            return 2;
        }
        doc["errors"] = ReadErrorsJson(cmp);
        return finish(comparing ? 2 : 1);
    }
    const bool foreign = !cmp.ForeignUnitKeys().empty();
    if (diff_->parsed()) {
        if (json)
            PrintDocument({{"same", cmp.differences.empty()},
                           {"module_identity", IdentityJson(cmp.moduleIdentity)},
                           {"differences", DifferencesJson(cmp)}});
        else
            PrintDifferences(cmp);
        return cmp.differences.empty() ? 0 : 1;
    }
    if (comparing) {
        if (!json) PrintDifferences(cmp);
        if (foreign && !unitKeys_) {
            doc["refused"] = TellForeign(cmp, "apply would refuse the file");
            return finish(2);
        }
        if (!json) {
            const auto groups = GroupsToWrite(cmp);
            if (groups.empty()) std::puts("no change");
            else std::printf("would write: %s\n", GroupList(groups).c_str());
        }
        doc["done"] = true;
        return finish(cmp.differences.empty() ? 0 : 1);
    }

    if (foreign && !unitKeys_) {
        doc["refused"] = TellForeign(cmp, "nothing sent");
        return finish(2);
    }
    if (cmp.differences.empty()) {
        if (!json) std::puts("no change");
        doc["done"] = true;
        return finish(0);
    }
    ApplyOptions o;
    o.clock = &clock;
    o.settleMs = settleMs;
    if (NeedsMacPassword(cmp)) {
        o.macPassword = readPassword ? readPassword() : std::string();
        // Never echo the password itself in the refusal.
        if (auto why = PasswordRule(o.macPassword, m.Abilities())) {
            std::fprintf(stderr, "lumetractl: the MAC password %s; nothing sent\n", why->c_str());
            doc["refused"] = {{"subject", "the MAC password"}, {"rule", *why}};
            return finish(2);
        }
    }

    // From here a signal lets the write in flight end and puts back what was written.
    StopOnSignal stop;
    bool told = false;
    // The command's time-out (--timeout) stops it the same way, at the apply's own stops only:
    // until then its calls go on, and what is put back is put back whatever the time.
    std::optional<Deadline::CallerStops> callerStops(std::in_place);
    std::optional<Deadline::Restoring> restoring;
    bool timedOut = false;
    o.stopRequested = [&stop, &told, &restoring, &timedOut] {
        if (stop.Signal() == 0 && Deadline::Passed()) {
            if (!told)
                std::fprintf(stderr, "lumetractl: the time-out ran out: stopping after the write in flight and "
                                     "putting back what was written\n");
            told = timedOut = true;
            Deadline::NotDone("the rest of config apply");
            restoring.emplace();
            return true;
        }
        if (stop.Signal() == 0) return false;
        if (!told)
            std::fprintf(stderr, "lumetractl: %s: stopping after the write in flight and putting back what was written\n",
                         stop.Name());
        told = true;
        restoring.emplace();
        return true;
    };
    const ApplyReport report = ApplySettings(m, *file, cmp, o);
    restoring.reset();
    callerStops.reset();
    doc["written"] = GroupsJson(report.written);
    doc["restored"] = GroupsJson(report.restored);
    for (const auto& n : report.notRestored) doc["not_restored"].push_back(n);
    if (report.interrupted && timedOut) {
        std::fprintf(stderr, "lumetractl: config apply stopped: the time-out ran out\n");
        TellRestore(report);
        doc["interrupted"] = "timeout";
        doc["failure"] = report.failure;
        return finish(1);
    }
    if (report.interrupted) {
        std::fprintf(stderr, "lumetractl: config apply interrupted by %s\n", stop.Name());
        TellRestore(report);
        doc["interrupted"] = stop.Name();
        doc["failure"] = report.failure;
        return finish(stop.Status());
    }
    if (!report.Ok()) {
        std::fprintf(stderr, "lumetractl: config apply failed: %s\n", report.failure.c_str());
        TellRestore(report);
        doc["failure"] = report.failure;
        return finish(1);
    }
    if (!json) {
        for (const SettingsDifference& d : cmp.differences)
            std::printf("%s.%s = %s (was %s)\n", d.group->key, d.field->key, TerminalSafe(d.file).c_str(),
                        TerminalSafe(d.module).c_str());
        std::printf("written and read back: %s\n", GroupList(report.written).c_str());
    }
    if (stop.Signal() != 0) {
        // Every group is written and read back: nothing half done to put back.
        std::fflush(stdout);
        std::fprintf(stderr, "lumetractl: interrupted by %s after the last write was read back%s\n", stop.Name(),
                     saveToRom_ ? "; not saved to ROM" : "");
        doc["done"] = !saveToRom_;
        doc["interrupted"] = stop.Name();
        return finish(stop.Status());
    }
    if (saveToRom_) {
        if (const Outcome out = m.Run(ModuleCommand::SaveToRom); !out) {
            std::fprintf(stderr, "lumetractl: written, but not saved to ROM (%s)\n", FailureText(out).c_str());
            doc["errors"] = Json::array({ErrorJson(out)});
            return finish(1);
        }
        clock.SleepFor(Clock::Ms(settleMs));
        if (!json) std::puts("Parameter saved to ROM");
        doc["saved_to_rom"] = true;
    }
    doc["done"] = true;
    return finish(0);
}

}  // namespace lumetra::cli
