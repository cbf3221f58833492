// SPDX-License-Identifier: MIT
// The settings file: TOML written by hand from the group description (comments included),
// read with toml++ and checked by the description's own field rules.
#include "settings_file.h"

#include <algorithm>
#include <cstdio>
#include <toml++/toml.h>

#include "lumetra_version.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// The keys that belong to one unit alone. Copied from one module to another, each would give
// two units of a fleet one identity, one address or one name; a site file leaves them out and
// an apply writes them from another module's file only when told to. What a fleet shares (the
// PTP domain, priorities, port intervals, outputs) is not here: priorities that rank
// grandmasters per host are given per host as any other value.
struct UnitKey {
    // IsUnitKey matches on both fields, since a key such as "name" by itself does not say which
    // group it belongs to.
    GroupId group;
    const char* key;
};
// Entries are matched by spelling. If a key is renamed in the group description and not here, its
// field silently stops being a unit key: site files then carry it and saved files no longer mark
// it.
constexpr UnitKey kUnitKeys[] = {
    {GroupId::Unit, "identity"},           // the clock identity: PTP tells clocks apart by it alone
    {GroupId::Ethernet, "dhcp_enabled"},   // whether the unit takes an address or holds its own
    {GroupId::Ethernet, "mac_address"},    // one per interface on a network
    {GroupId::Ethernet, "ip_address"},     // one per host on a network
    {GroupId::Ethernet, "netmask"},        // with the address: the unit's own subnet
    {GroupId::Ethernet, "gateway"},        // with the address: its subnet's router
    {GroupId::ModuleInfo, "name"},         // names this unit to people and monitoring
    {GroupId::ModuleInfo, "location"},     // where this unit stands
};

// Sits at the top level of the file beside "version", so the loop over groups in ReadSettingsFile
// has to skip it by name.
constexpr const char kIdentityKey[] = "module_identity";

// Codes only some connections can write.
struct CarriedCode {
    // Compared by address with a field's codes, so it must point to the very set the group
    // description uses.
    const CodeSet* set;
    int code;
    Capability needs;
};
// CheckValue lets a code without a row here pass on every connection. A row with a new capability
// also needs that capability in the list in Unwritable, or saved files leave the code out.
const CarriedCode kCarriedCodes[] = {
    {&kTodTimescaleSet, 3, Capability::LocalTimescale},  // LOCAL
};

// Looks at raw UTF-8 bytes. U+0085, stored as C2 85, is refused, while "é", stored as C3 A9,
// passes. Tabs and line breaks count as control characters too.
bool HasControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for controls below
        // 0x20, so every accented letter would be refused.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// Why `text` cannot be the value of `field` on a connection with `abilities`; nothing when it can.
std::optional<std::string> CheckValue(const FieldInfo& field, const std::string& text, Capabilities abilities) {
    // Parsing goes into a throwaway record, so a refused value leaves no trace in the caller's
    // records.
    ModuleRecords scratch;
    if (auto why = ParseField(field, text, scratch, LongText::Refuse)) return why;
    if (field.type == ValueType::Text) {
        if (HasControlCharacter(text)) return std::string("must hold no control characters");
        // Text from a file is held to what this connection carries: "Rack 4, left" passes with
        // SeparatorsInTexts and is refused without it.
        if (!abilities.Has(Capability::SeparatorsInTexts) && text.find_first_of(",;") != std::string::npos)
            return std::string("cannot hold ',' or ';' over this connection");
    }
    if (field.type == ValueType::Code) {
        // The file gives a code as a word. ParseField has just turned it into its number in
        // scratch, which is what the table is searched by.
        const int code = static_cast<int>(FieldNumber(field, scratch));
        for (const CarriedCode& c : kCarriedCodes)
            if (c.set == field.codes && c.code == code && !abilities.Has(c.needs))
                return CodeToText(*c.set, code) + " cannot be written over this connection";
    }
    return std::nullopt;
}

// What the comment above a key says the value may be.
std::string AllowedText(const FieldInfo& f) {
    // Serves both the comments of a saved file and the type errors of ValueOf, so a change of
    // wording shows in both. A placeholder field gives an empty text.
    switch (f.type) {
        case ValueType::Flag: return "true or false";
        case ValueType::Integer:
        case ValueType::Hex: return std::to_string(f.min) + ".." + std::to_string(f.max);
        case ValueType::Code: return "one of " + CodeWords(*f.codes);
        case ValueType::Address: return "four numbers 0..255 joined by dots";
        case ValueType::Mac: return "six hexadecimal bytes joined by colons";
        case ValueType::Identity: return "eight hexadecimal bytes joined by colons";
        case ValueType::Text:
            return "text of at most " + std::to_string(f.capacity) + " bytes, no control characters";
        case ValueType::Placeholder: break;
    }
    return {};
}

// "Priority 1 :" -> "Priority 1".
std::string LabelText(const FieldInfo& f) {
    std::string label = f.label;
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return label;
}

// A TOML basic string.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            // Six characters of escape and the closing zero take 7 of the 8 bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// These types must stay the ones for which ValueOf expects a TOML boolean or integer. A type bare
// here but text there would make a saved file fail its own reading.
bool IsBare(const FieldInfo& f) { return f.type == ValueType::Flag || f.type == ValueType::Integer || f.type == ValueType::Hex; }

// Why the module's value of `f` cannot go into the file so that it reads back the same.
std::optional<std::string> Unwritable(const FieldInfo& f, const ModuleRecords& r, const std::string& text) {
    // Compares the bytes the module holds with the text about to be written. If they differ, an
    // apply of the file would change the value instead of restoring it.
    if (f.type == ValueType::Text) {
        // The accessor takes records that are not const; the bytes are only read here.
        const auto bytes = f.access.bytes(const_cast<ModuleRecords&>(r));
        const std::string raw = FieldString(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (raw != text) return std::string("it is not valid UTF-8");
    }
    // Saving assumes a connection that can carry everything, so a value is not lost because of
    // where the file may be applied. ReadSettingsFile checks again with the real abilities.
    const Capabilities all{Capability::LocalTimescale, Capability::SeparatorsInTexts};
    // CheckValue's own reasons lack a subject, as in "must hold no control characters". "it"
    // supplies one here, where ReadSettingsFile puts the key's name instead.
    if (auto why = CheckValue(f, text, all)) return "it " + *why + " (the module holds " + TerminalSafe(text) + ")";
    return std::nullopt;
}

// toml++ counts lines from 1, so 0 means the node has no known place and the message goes without
// a line.
std::string LineOf(const toml::source_region& where) {
    return where.begin.line > 0 ? "line " + std::to_string(where.begin.line) + ": " : std::string();
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
    return out;
}

// Read-only keys are not offered, as choosing one would just lead to the next refusal.
std::vector<std::string> WritableKeys(const GroupInfo& g) {
    std::vector<std::string> keys;
    for (const FieldInfo& f : g.fields)
        if (f.write != WriteId::None) keys.push_back(f.key);
    return keys;
}

// The text ParseField takes for a TOML value of the field's type; nothing (and *why) otherwise.
std::optional<std::string> ValueOf(const FieldInfo& f, const toml::node& node, std::string* why) {
    // Checks the TOML type alone; range and content are left to CheckValue. For a priority limited
    // to 0..255, "128" in quotes fails here, while a bare 300 passes as the text 300 and fails
    // there.
    switch (f.type) {
        case ValueType::Flag:
            if (const auto* b = node.as_boolean()) return std::string(b->get() ? "true" : "false");
            *why = "must be true or false";
            return std::nullopt;
        case ValueType::Integer:
        case ValueType::Hex:
            // The notation is gone by now: 0x80 in the file arrives as the number 128 and leaves
            // as the text "128", the same decimal form SettingsValueText gives.
            if (const auto* i = node.as_integer()) return std::to_string(i->get());
            *why = "must be a whole number " + AllowedText(f);
            return std::nullopt;
        default:
            if (const auto* s = node.as_string()) return s->get();
            *why = "must be a quoted text (" + AllowedText(f) + ")";
            return std::nullopt;
    }
}

}  // namespace

// Tests whether the field lies inside the group's own array, so pass a reference into the group
// description. A copy of a FieldInfo lies outside it and gives false.
bool IsUnitKey(const FieldInfo& field) {
    for (const UnitKey& u : kUnitKeys) {
        const GroupInfo& g = Group(u.group);
        if (&field >= g.fields.data() && &field < g.fields.data() + g.fields.size() &&
            std::string_view(field.key) == u.key)
            return true;
    }
    return false;
}

std::vector<std::string> UnitKeyNames() {
    std::vector<std::string> names;
    // Walks the group description rather than kUnitKeys, which gives table order and names just
    // the keys that exist as fields.
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (IsUnitKey(f)) names.push_back(std::string(g.key) + "." + f.key);
    return names;
}

bool HasSettings(const GroupInfo& group) {
    return std::any_of(group.fields.begin(), group.fields.end(),
                       [](const FieldInfo& f) { return f.write != WriteId::None; });
}

// The pointers refer to the entries of AllGroups itself, which lets SettingsFile::Names compare
// groups by address.
std::vector<const GroupInfo*> SettingsGroups() {
    std::vector<const GroupInfo*> groups;
    for (const GroupInfo& g : AllGroups())
        if (HasSettings(g)) groups.push_back(&g);
    return groups;
}

// The text must be one that ParseField takes back, because Unwritable and a later reading of the
// file both parse it. Hex fields are therefore given in decimal, like integers.
std::string SettingsValueText(const FieldInfo& f, const ModuleRecords& r) {
    switch (f.type) {
        case ValueType::Flag: return FieldNumber(f, r) != 0 ? "true" : "false";
        case ValueType::Address: return PlainAddressText(f.access.bytes(const_cast<ModuleRecords&>(r)).data());
        case ValueType::Integer:
        case ValueType::Hex: return IntText(FieldNumber(f, r));
        default: return FieldText(f, r);
    }
}

std::string WriteSettingsFile(const ModuleRecords& r, const SettingsFileHeader& header, SettingsScope scope) {
    const bool site = scope == SettingsScope::Site;
    const std::string identity = IdentityText(r.unit.identity);
    std::string out;
    out += site ? "# Lumetra site settings of a PTP module\n" : "# Lumetra settings of a PTP module\n";
    // The name is raw bytes from the module. TOML demands valid UTF-8 in comments as well, so one
    // bad byte in this line could make the whole file unreadable.
    out += "# Module: identity " + identity + ", name \"" +
           TerminalSafe(ValidUtf8(FieldString(r.userDesc.name, sizeof r.userDesc.name))) + "\", software version " +
           IntText(r.moduleInfo.softwareVersion) + "\n";
    out += "# Connection: " + TerminalSafe(header.connection) + "\n";
    out += "# Saved: " + TerminalSafe(header.date) + " by Lumetra " LUMETRA_VERSION "\n";
    out += "# Read-only values and the MAC password are not kept here. Apply with\n";
    out += "# \"lumetractl config apply FILE\"; keys left out are left as the module has them.\n";
    if (site) {
        out += "# A site file: the unit keys are left out (give them per host):\n#";
        for (const std::string& name : UnitKeyNames()) out += " " + name;
        out += "\n";
    } else {
        out += "# The unit keys (identity, addresses, name, location) are this module's: an apply to\n";
        out += "# another module leaves them alone unless told to write them (--unit-keys).\n";
    }
    // This and the identity must come before the first [group] line: TOML counts any key after a
    // table heading as part of that table.
    out += "version = " + std::to_string(kSettingsFileVersion) + "\n";
    out += std::string(kIdentityKey) + " = " + Quoted(identity) + "\n";
    for (const GroupInfo* g : SettingsGroups()) {
        // Collected apart from the output, so that the heading is written once it is known that
        // something stands below it.
        std::string table;
        for (const FieldInfo& f : g->fields) {
            if (f.write == WriteId::None || (site && IsUnitKey(f))) continue;
            const std::string text = SettingsValueText(f, r);
            // For a field labelled "Priority 1 :" with limits 0 and 255 this gives "# Priority 1:
            // 0..255", followed by a line such as "priority1 = 128".
            table += "# " + LabelText(f) + ": " + AllowedText(f) + (IsUnitKey(f) ? " (unit key)" : "") + "\n";
            // A value that would not read back becomes a comment. The key is then absent, so an
            // apply leaves that setting alone, and the rest of the file stays usable.
            if (auto why = Unwritable(f, r, text)) {
                table += "# " + std::string(f.key) + " left out: " + *why + "\n";
                continue;
            }
            table += std::string(f.key) + " = " + (IsBare(f) ? text : Quoted(text)) + "\n";
        }
        // A site file has no table for a group of unit keys only.
        if (!table.empty()) out += "\n# " + std::string(g->title) + "\n[" + g->key + "]\n" + table;
    }
    return out;
}

// Goes by the keys given, so an empty [group] table in the file does not count as naming the
// group.
bool SettingsFile::Names(const GroupInfo& group) const {
    return std::any_of(keys.begin(), keys.end(), [&group](const SettingsKey& k) { return k.group == &group; });
}

// False for a saved site file as it stands, but true once OverlaySettings has added a host file
// that gives, say, an address.
bool SettingsFile::HasUnitKeys() const {
    return std::any_of(keys.begin(), keys.end(), [](const SettingsKey& k) { return IsUnitKey(*k.field); });
}

namespace {
void SortKeys(std::vector<SettingsKey>& keys) {
    // Table order, whatever order the file has.
    auto rank = [](const SettingsKey& k) { return std::make_pair(static_cast<int>(k.group->id), k.index); };
    // The group's id decides first, then the field's place in it: id 1, index 4 comes before id 2,
    // index 0. GroupId values must rise in table order for this to hold. Equal ranks do not arise,
    // as a field appears at most once.
    std::sort(keys.begin(), keys.end(), [&rank](const SettingsKey& a, const SettingsKey& b) { return rank(a) < rank(b); });
}
}  // namespace

// Both files should have been read without problems. The version and moduleIdentity of base stay
// as they are; where a key came from is told by the key itself.
void OverlaySettings(SettingsFile& base, const SettingsFile& over) {
    for (const SettingsKey& k : over.keys) {
        // The values and the keys describe the same settings and must change together. The result
        // is not looked at because the text already passed CheckValue when its file was read.
        ParseField(*k.field, k.text, base.values, LongText::Refuse);
        auto same = std::find_if(base.keys.begin(), base.keys.end(), [&k](const SettingsKey& b) { return b.field == k.field; });
        // Replaces the whole entry, so identity and source move with the value: priority1 = 128 in
        // the site file and 10 in the host file leave 10, recorded as the host file's.
        if (same != base.keys.end()) *same = k;
        else base.keys.push_back(k);
    }
    // Keys new to base were added at the end, out of table order.
    SortKeys(base.keys);
}

SettingsReadResult ReadSettingsFile(std::string_view text, Capabilities abilities, std::string_view source) {
    SettingsReadResult result;
    auto& problems = result.problems;
    toml::table root;
    try {
        // A key given twice is a syntax error in TOML and fails here, which is why the loops below
        // need no check for duplicates. With no tree to walk, a syntax error is the one problem
        // that ends the reading at once.
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        problems.push_back(LineOf(e.source()) + "not a TOML file: " + TerminalSafe(e.description()));
        return result;
    }

    const toml::node* version = root.get("version");
    if (version == nullptr) {
        // A wrong or absent version is noted and the reading goes on, so that the user sees the
        // remaining problems in the same run.
        problems.push_back("no version key (this release writes version = " + std::to_string(kSettingsFileVersion) + ")");
    } else if (const auto* v = version->as_integer(); v == nullptr || v->get() < 1) {
        problems.push_back(LineOf(version->source()) + "version must be a whole number from 1");
    } else if (v->get() > kSettingsFileVersion) {
        problems.push_back(LineOf(version->source()) + "the file is of version " + std::to_string(v->get()) +
                           ", written by a later release; this one reads version " +
                           std::to_string(kSettingsFileVersion));
    } else {
        // The comparisons above were made on the 64-bit value, so what is narrowed here lies
        // between 1 and kSettingsFileVersion.
        result.file.version = static_cast<int>(v->get());
    }

    std::vector<std::string> groupKeys;
    for (const GroupInfo* g : SettingsGroups()) groupKeys.push_back(g->key);

    // Optional: a file written by hand may leave it out, and moduleIdentity then stays empty. When
    // given, it is stored as IdentityText of the parsed bytes, the spelling WriteSettingsFile
    // uses, and not as typed.
    if (const toml::node* identity = root.get(kIdentityKey)) {
        unsigned char bytes[8];
        const auto* s = identity->as_string();
        if (s == nullptr || !ParseHexBytes(s->get(), ':', 8, bytes))
            problems.push_back(LineOf(identity->source()) + kIdentityKey +
                               " must be a quoted identity: eight hexadecimal bytes joined by colons");
        else
            result.file.moduleIdentity = IdentityText(bytes);
    }

    // toml++ keeps a table sorted by key, so problems come out in that order and not by line
    // number.
    for (auto&& [key, node] : root) {
        const std::string name(key.str());
        if (name == "version" || name == kIdentityKey) continue;
        const std::string where = LineOf(key.source());
        const GroupInfo* g = FindGroup(name);
        if (g == nullptr) {
            problems.push_back(where + "unknown group '" + TerminalSafe(name) + "'; groups: " + Join(groupKeys));
            continue;
        }
        // Told apart from an unknown name, since the group does exist but nothing in it can be
        // applied.
        if (!HasSettings(*g)) {
            problems.push_back(where + name + " holds only read-only values; groups: " + Join(groupKeys));
            continue;
        }
        const toml::table* table = node.as_table();
        // Catches a plain value under a group's name, such as unit = 3.
        if (table == nullptr) {
            problems.push_back(where + name + " must be a table ([" + name + "])");
            continue;
        }
        for (auto&& [fieldKey, value] : *table) {
            const std::string fieldName(fieldKey.str());
            const std::string at = LineOf(fieldKey.source()) + name + "." + TerminalSafe(fieldName);
            const FieldInfo* f = FindField(*g, fieldName);
            if (f == nullptr) {
                problems.push_back(at + ": unknown key; keys: " + Join(WritableKeys(*g)));
                continue;
            }
            // A read-only key fails the file instead of being skipped, so nothing the user wrote
            // is dropped without a word.
            if (f->write == WriteId::None) {
                problems.push_back(at + ": read-only, cannot be applied");
                continue;
            }
            std::string why;
            // A nested table such as [unit.priority1] also ends up here as a value and is refused
            // for its type.
            const auto given = ValueOf(*f, value, &why);
            if (!given) {
                problems.push_back(at + " " + why);
                continue;
            }
            if (auto bad = CheckValue(*f, *given, abilities)) {
                problems.push_back(at + " " + *bad + "; '" + TerminalSafe(*given) + "' refused");
                continue;
            }
            // CheckValue has just parsed the same text into its scratch record, so the result
            // needs no look. Parsing into the file's values any earlier would let refused values
            // in.
            ParseField(*f, *given, result.file.values, LongText::Refuse);
            // The distance from the start of the group's array, which works because FindField
            // returns a pointer into that array. SortKeys ranks by it.
            const auto index = static_cast<std::size_t>(f - g->fields.data());
            result.file.keys.push_back({g, f, index, *given, {}, std::string(source)});
        }
    }
    // One problem empties the keys of the whole file, so a partly valid file cannot be half
    // applied. The values accepted so far stay in file.values; callers must go by Ok().
    if (!problems.empty()) {
        result.file.keys.clear();
        return result;
    }
    // Recorded per key because OverlaySettings may mix keys of several files, after which the
    // file's single identity no longer speaks for them all.
    for (SettingsKey& k : result.file.keys) k.moduleIdentity = result.file.moduleIdentity;
    SortKeys(result.file.keys);
    return result;
}

}  // namespace lumetra
