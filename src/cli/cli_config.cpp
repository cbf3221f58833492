// SPDX-License-Identifier: MIT
// "config": save the module's settings to a TOML file, compare the module with one, apply one.
#include "cli_config.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_output.h"
#include "cli_set.h"
#include "safe_file.h"
#include "settings_apply.h"
#include "settings_file.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

// A MAC password travels in a 16-byte field of which the module reads 11 characters.
constexpr std::size_t kPasswordMax = 11;
// Settings files are small; anything much larger is not one.
constexpr std::streamsize kFileMax = 1 << 20;

// The file's text, or nothing (with a line on standard error).
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lumetractl: cannot read %s\n", TerminalSafe(path).c_str());
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(kFileMax) + 1, '\0');
    in.read(text.data(), kFileMax + 1);
    if (in.bad()) {
        std::fprintf(stderr, "lumetractl: cannot read %s\n", TerminalSafe(path).c_str());
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > static_cast<std::size_t>(kFileMax)) {
        std::fprintf(stderr, "lumetractl: %s is larger than a settings file can be (1 MiB)\n", TerminalSafe(path).c_str());
        return std::nullopt;
    }
    return text;
}

// Reads and checks the file for this connection; nothing (with every problem on standard
// error) when it is refused.
std::optional<SettingsFile> LoadFile(const std::string& path, const ModuleConnection& c) {
    const auto text = ReadFile(path);
    if (!text) return std::nullopt;
    SettingsReadResult r = ReadSettingsFile(*text, c.Abilities());
    if (!r.Ok()) {
        for (const auto& p : r.problems) std::fprintf(stderr, "lumetractl: %s: %s\n", TerminalSafe(path).c_str(), p.c_str());
        std::fprintf(stderr, "lumetractl: %s refused, nothing sent\n", TerminalSafe(path).c_str());
        return std::nullopt;
    }
    return std::move(r.file);
}

// A value for scripts: flags as booleans, numbers as numbers, the rest as text.
nlohmann::ordered_json JsonValue(const FieldInfo& f, const std::string& text) {
    if (f.type == ValueType::Flag) return text == "true";
    if (f.type == ValueType::Integer || f.type == ValueType::Hex) {
        if (auto n = ParseInteger(text)) return *n;
    }
    return text;
}

void PrintDifferences(const SettingsComparison& cmp, bool json) {
    if (json) {
        nlohmann::ordered_json doc;
        doc["same"] = cmp.differences.empty();
        doc["differences"] = nlohmann::ordered_json::array();
        for (const SettingsDifference& d : cmp.differences)
            doc["differences"].push_back({{"key", std::string(d.group->key) + "." + d.field->key},
                                          {"group", d.group->key},
                                          {"field", d.field->key},
                                          {"module", JsonValue(*d.field, d.module)},
                                          {"file", JsonValue(*d.field, d.file)}});
        std::puts(doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
        return;
    }
    if (cmp.differences.empty()) {
        std::puts("no difference");
        return;
    }
    std::size_t keyWidth = 3, moduleWidth = 6;
    std::vector<std::string> keys, modules, files;
    for (const SettingsDifference& d : cmp.differences) {
        keys.push_back(std::string(d.group->key) + "." + d.field->key);
        modules.push_back(TerminalSafe(d.module));
        files.push_back(TerminalSafe(d.file));
        keyWidth = std::max(keyWidth, keys.back().size());
        moduleWidth = std::max(moduleWidth, modules.back().size());
    }
    const int kw = static_cast<int>(keyWidth), mw = static_cast<int>(moduleWidth);
    std::printf("%-*s  %-*s  %s\n", kw, "KEY", mw, "MODULE", "FILE");
    for (std::size_t i = 0; i < keys.size(); ++i)
        std::printf("%-*s  %-*s  %s\n", kw, keys[i].c_str(), mw, modules[i].c_str(), files[i].c_str());
}

int Save(ModuleConnection& c, const std::string& path) {
    const bool toStdout = path.empty() || IsStandardOutputName(path);
    // What cannot be written is refused before the module is read.
    if (const std::string why = toStdout ? std::string() : RefusalFor(path); !why.empty()) {
        std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(why).c_str());
        return 1;
    }
    ModuleRecords records;
    const auto problems = ReadSettingsGroups(c, records);
    if (!problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "lumetractl: %s\n", p.c_str());
        std::fprintf(stderr, "lumetractl: settings not saved\n");
        return 1;
    }
    const std::string text = WriteSettingsFile(records, HeaderFor(c));
    if (toStdout) {
        // A failed write is told, with its reason, as the program ends.
        return PutOutput(text) && FlushOutput() ? 0 : 1;
    }
    // Written whole beside the target and renamed over it: a failed save leaves an older file
    // whole, and a new file is the owner's alone (it may hold the module's addresses).
    if (const FileWrite w = ReplaceFile(path, text, kPrivateFile); !w.Ok()) {
        std::fprintf(stderr, "lumetractl: %s\n", TerminalSafe(w.error).c_str());
        return 1;
    }
    std::printf("settings saved to %s\n", TerminalSafe(path).c_str());
    return 0;
}

}  // namespace

ConfigCommand::ConfigCommand(CLI::App& app) {
    config_ = app.add_subcommand("config", "save, compare and apply the module's settings as a TOML file");
    config_->require_subcommand(1);
    config_->fallthrough();
    save_ = config_->add_subcommand("save", "write the module's settings to FILE (standard output by default)");
    save_->add_option("FILE", file_, "the settings file");
    diff_ = config_->add_subcommand("diff", "compare the module with FILE (exit 0 same, 1 differs, 2 trouble)");
    diff_->add_option("FILE", file_, "the settings file")->required();
    apply_ = config_->add_subcommand("apply", "write what differs from FILE to the module and check it");
    apply_->add_option("FILE", file_, "the settings file")->required();
    apply_->add_flag("--dry-run", dryRun_, "only show what would be written (exit 0 nothing, 1 something)");
    apply_->add_flag("--save-to-rom", saveToRom_, "save the settings to ROM once they are written");
}

bool ConfigCommand::Parsed() const { return config_->parsed(); }

int ConfigCommand::Run(const ConnectionOptions& options, Clock& clock, bool json, int settleMs) {
    const bool comparing = diff_->parsed() || (apply_->parsed() && dryRun_);
    Connection c(clock);
    if (!c.Open(options)) return comparing ? 2 : 1;
    ModuleConnection& m = c.Module();
    if (save_->parsed()) return Save(m, file_);

    const auto file = LoadFile(file_, m);
    if (!file) return 2;
    const SettingsComparison cmp = CompareWithModule(m, *file);
    if (!cmp.Ok()) {
        for (const auto& p : cmp.problems) std::fprintf(stderr, "lumetractl: %s\n", p.c_str());
        std::fprintf(stderr, "lumetractl: the module's settings could not be read; nothing sent\n");
        return comparing ? 2 : 1;
    }
    if (comparing) {
        PrintDifferences(cmp, json);
        if (apply_->parsed() && !json) {
            const auto groups = GroupsToWrite(cmp);
            if (groups.empty()) std::puts("no change");
            else std::printf("would write: %s\n", GroupList(groups).c_str());
        }
        return cmp.differences.empty() ? 0 : 1;
    }

    if (cmp.differences.empty()) {
        std::puts("no change");
        return 0;
    }
    ApplyOptions o;
    o.clock = &clock;
    o.settleMs = settleMs;
    if (NeedsMacPassword(cmp) && readPassword) {
        o.macPassword = readPassword();
        if (o.macPassword.size() > kPasswordMax) {
            std::fprintf(stderr, "lumetractl: the MAC password must be at most %zu characters; nothing sent\n",
                         kPasswordMax);
            return 2;
        }
    }
    const ApplyReport report = ApplySettings(m, *file, cmp, o);
    if (!report.Ok()) {
        std::fprintf(stderr, "lumetractl: config apply failed: %s\n", report.failure.c_str());
        if (!report.restored.empty())
            std::fprintf(stderr, "lumetractl: restored to the values read before: %s\n", GroupList(report.restored).c_str());
        for (const auto& n : report.notRestored) std::fprintf(stderr, "lumetractl: NOT restored: %s\n", n.c_str());
        if (report.restored.empty() && report.notRestored.empty())
            std::fprintf(stderr, "lumetractl: nothing had been written\n");
        return 1;
    }
    for (const SettingsDifference& d : cmp.differences)
        std::printf("%s.%s = %s (was %s)\n", d.group->key, d.field->key, TerminalSafe(d.file).c_str(),
                    TerminalSafe(d.module).c_str());
    std::printf("written and read back: %s\n", GroupList(report.written).c_str());
    if (saveToRom_) {
        if (const Outcome out = m.Run(ModuleCommand::SaveToRom); !out) {
            std::fprintf(stderr, "lumetractl: written, but not saved to ROM (%s)\n", FailureText(out).c_str());
            return 1;
        }
        clock.SleepFor(Clock::Ms(settleMs));
        std::puts("Parameter saved to ROM");
    }
    return 0;
}

}  // namespace lumetra::cli
