// SPDX-License-Identifier: MIT
// Walks the parser's own tables: every subcommand and option, whoever registered it.
#include "cli_option_table.h"

#include <cstdio>
#include <string>

namespace lumetra::cli {
namespace {

// Depth first: an app's own options come before its subcommands, and `path` grows by one name per
// level.
void Walk(const CLI::App& app, const std::string& path) {
    for (const CLI::Option* o : app.get_options()) {
        if (o->get_group().empty()) continue;  // hidden
        // A positional that also has dashed names is listed under those names instead.
        if (o->get_positional() && o->get_lnames().empty() && o->get_snames().empty()) {
            std::printf("%s\tpositional\t%s\n", path.c_str(), o->get_name().c_str());
            continue;
        }
        // Only the minimum counts, so an option whose value may be left out also prints as "flag".
        const char* kind = o->get_expected_min() == 0 ? "flag" : "value";
        for (const std::string& n : o->get_lnames()) std::printf("%s\t%s\t--%s\n", path.c_str(), kind, n.c_str());
        for (const std::string& n : o->get_snames()) std::printf("%s\t%s\t-%s\n", path.c_str(), kind, n.c_str());
    }
    // The filter accepts everything because CLI11's overload without one returns just the
    // subcommands parsed on this command line.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
        std::printf("%s\tcommand\t%s\n", path.c_str(), sub->get_name().c_str());
        Walk(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name());
    }
}

}  // namespace

void PrintOptionTable(const CLI::App& app) { Walk(app, ""); }

}  // namespace lumetra::cli
