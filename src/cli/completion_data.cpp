// SPDX-License-Identifier: MIT
// Prints the data part of lumetractl's bash completion from the group description: every
// group key, and for each writable group the keys `set` takes. Used by
// packaging/gen-completion-data.sh; not installed.
#include <cstdio>
#include <string>

#include "module_groups.h"

int main() {
    using namespace lumetra;
    std::string groups;
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "lit" + std::string.
    for (const GroupInfo& g : AllGroups()) {
        if (!groups.empty()) groups += ' ';
        groups += g.key;
    }
    std::printf("_lumetractl_groups=\"%s\"\n_lumetractl_set_keys()\n{\n    case $1 in\n", groups.c_str());
    for (const GroupInfo& g : AllGroups()) {
        std::string keys;
        for (const FieldInfo& f : g.fields) {
            if (f.write == WriteId::None) continue;
            if (!keys.empty()) keys += ' ';
            keys += f.key;
        }
        if (!keys.empty()) std::printf("        %s) echo \"%s\" ;;\n", g.key, keys.c_str());
    }
    std::printf("    esac\n}\n");
    // The words a key's value takes: code words, and yes/no for flags.
    std::printf("_lumetractl_key_values()\n{\n    case $1 in\n");
    std::string flags;
    for (const GroupInfo& g : AllGroups()) {
        for (const FieldInfo& f : g.fields) {
            if (f.write == WriteId::None) continue;
            if (f.type == ValueType::Code && f.codes != nullptr) {
                std::string words;
                for (const CodeText& row : f.codes->rows) words += (words.empty() ? "" : " ") + std::string(row.text);
                std::printf("        %s.%s) echo \"%s\" ;;\n", g.key, f.key, words.c_str());
            } else if (f.type == ValueType::Flag) {
                flags += (flags.empty() ? "" : " | ") + std::string(g.key) + "." + f.key;
            }
        }
    }
    if (!flags.empty()) std::printf("        %s) echo \"yes no\" ;;\n", flags.c_str());
    std::printf("    esac\n}\n");
    return 0;
}
