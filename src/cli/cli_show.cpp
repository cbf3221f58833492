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

namespace lumetra::cli {
namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) { interrupted = true; }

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
        char line[512];
        std::snprintf(line, sizeof line, "  %*s %s\n", static_cast<int>(width), g.fields[i].label,
                      v.texts[i].c_str());
        out += line;
    }
}

// Reads and renders; returns whether every read succeeded.
bool Render(const Connection& c, const std::vector<const GroupInfo*>& groups, bool json,
            std::string& out, std::vector<std::string>& failures) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    bool ok = true;
    for (const GroupInfo* g : groups) {
        GroupValues v = ReadGroup(c.Target(), *g);
        for (const auto& f : v.failures) failures.push_back(std::string(g->key) + ": " + f);
        ok = ok && v.failures.empty();
        if (json) {
            auto& obj = doc[g->key] = nlohmann::ordered_json::object();
            for (std::size_t i = 0; i < g->fields.size(); ++i) obj[g->fields[i].key] = v.texts[i];
        } else {
            if (!out.empty()) out += "\n";
            PrintGroup(*g, v, out);
        }
    }
    if (json) out = doc.dump(2) + "\n";
    return ok;
}

}  // namespace

bool SelectGroups(const std::vector<std::string>& keys, std::vector<const GroupInfo*>& out) {
    out.clear();
    if (keys.empty()) {
        for (const auto& g : AllGroups()) out.push_back(&g);
        return true;
    }
    for (const auto& k : keys) {
        const GroupInfo* g = FindGroup(k);
        if (g == nullptr) {
            std::fprintf(stderr, "lumetractl: unknown group '%s'; groups: %s\n", k.c_str(),
                         GroupKeys().c_str());
            return false;
        }
        out.push_back(g);
    }
    return true;
}

int Show(const Connection& c, const std::vector<const GroupInfo*>& groups, bool json) {
    std::string out;
    std::vector<std::string> failures;
    const bool ok = Render(c, groups, json, out, failures);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    for (const auto& f : failures) std::fprintf(stderr, "lumetractl: %s\n", f.c_str());
    return ok ? 0 : 1;
}

int Watch(const Connection& c, const std::vector<const GroupInfo*>& groups, double interval, bool json) {
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const auto period = Clock::Ms(static_cast<long long>(std::max(interval, 0.1) * 1000));
    // Screen codes only for a terminal: a file or a pipe gets plain records one after another.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    while (!interrupted) {
        // A board connection the library gave up on is opened again, once per cycle.
        const BoardConnection::Step step = c.RecoverBoard();
        std::string out;
        std::vector<std::string> failures;
        if (step == BoardConnection::Step::StillDown) failures.push_back("board connection lost; opening it again");
        if (step == BoardConnection::Step::Reopened) failures.push_back("board connection back");
        if (json) {
            nlohmann::ordered_json doc = nlohmann::ordered_json::object();
            for (const GroupInfo* g : groups) {
                const GroupValues v = ReadGroup(c.Target(), *g);
                for (const auto& f : v.failures) failures.push_back(std::string(g->key) + ": " + f);
                auto& obj = doc[g->key] = nlohmann::ordered_json::object();
                for (std::size_t i = 0; i < g->fields.size(); ++i) obj[g->fields[i].key] = v.texts[i];
            }
            if (!failures.empty()) doc["errors"] = failures;
            PrintJsonLine(doc);
        } else {
            Render(c, groups, false, out, failures);
            // Home, clear, redraw: the values stay in place.
            if (terminal) std::fputs("\x1b[H\x1b[2J", stdout);
            std::fputs(out.c_str(), stdout);
            for (const auto& f : failures) std::fprintf(stdout, "! %s\n", f.c_str());
            if (!terminal) std::fputs("\n", stdout);
            std::fflush(stdout);
        }
        // Sleep in short steps so that Ctrl-C ends the loop at once.
        for (auto left = period; left.count() > 0 && !interrupted; left -= Clock::Ms(100))
            SystemClock().SleepFor(std::min(left, Clock::Ms(100)));
    }
    return 0;
}

}  // namespace lumetra::cli
