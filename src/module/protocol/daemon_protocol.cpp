// SPDX-License-Identifier: MIT
// Reading and writing lumetrad's request and reply lines.
#include "daemon_protocol.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::lumetrad {
namespace {

using nlohmann::json;

// One row ties an enum value to the text that stands for it in a line. KeyOf and ValueOf search
// the same rows, so writing and reading use the same spelling.
template <typename E>
struct KeyRow {
    E value;
    const char* key;
};

// Rows are found by value or key, not by position, so their order is free. These keys are part of
// the protocol: changing one changes what both sides must send and accept.
constexpr KeyRow<ReadId> kReadKeys[] = {
    {ReadId::Grandmaster, "grandmaster"}, {ReadId::Parent, "parent"}, {ReadId::Unit, "unit"},
    {ReadId::ClockQuality, "clock_quality"}, {ReadId::Ethernet, "ethernet"},
    {ReadId::MacAddress, "mac_address"}, {ReadId::ModuleInfo, "module_info"},
    {ReadId::ResetCause, "reset_cause"}, {ReadId::UserDesc, "user_desc"},
    {ReadId::ClockSettings, "clock_settings"}, {ReadId::PortSettings, "port_settings"},
    {ReadId::PpsRisingEdge, "pps_rising_edge"}, {ReadId::PpsEnable, "pps_enable"}, {ReadId::Tod, "tod"},
    {ReadId::TimeProperties, "time_properties"}, {ReadId::PortState, "port_state"},
    {ReadId::ClockProperties, "clock_properties"},
};
// A read added to the count without a row here stops the build, instead of being written with an
// empty key. Only the number of rows is checked, not that each value has its own.
static_assert(std::size(kReadKeys) == kReadCount);
// Some keys are the same as in kReadKeys, such as "ethernet". The member that holds the key,
// "read" or "write", decides which table is searched.
constexpr KeyRow<WriteId> kWriteKeys[] = {
    {WriteId::Ethernet, "ethernet"}, {WriteId::MacAddress, "mac_address"}, {WriteId::Unit, "unit"},
    {WriteId::ClockSettings, "clock_settings"}, {WriteId::PortSettings, "port_settings"},
    {WriteId::PpsRisingEdge, "pps_rising_edge"}, {WriteId::PpsEnable, "pps_enable"}, {WriteId::Tod, "tod"},
    {WriteId::PortState, "port_state"}, {WriteId::UserDesc, "user_desc"},
};
// The refusal text in ParseRequest lists these keys by hand, so a new command has to be added
// there as well.
constexpr KeyRow<ModuleCommand> kCommandKeys[] = {
    {ModuleCommand::ColdReset, "cold_reset"}, {ModuleCommand::HotReset, "hot_reset"},
    {ModuleCommand::FactoryReset, "factory_reset"}, {ModuleCommand::SaveToRom, "save_to_rom"},
    {ModuleCommand::Reinit, "reinit"}, {ModuleCommand::AckPortState, "ack_port_state"},
};
// Serves both the "request" and the "reply" member. "error" has no row because it is a reply that
// belongs to no request kind; ReplyLine and ParseReply deal with it before they come to this
// table.
constexpr KeyRow<RequestKind> kKindKeys[] = {
    {RequestKind::Hello, "hello"}, {RequestKind::List, "list"}, {RequestKind::Read, "read"},
    {RequestKind::Write, "write"}, {RequestKind::Command, "command"}, {RequestKind::Board, "board"},
    {RequestKind::Watch, "watch"},
};

// Taking the array by reference lets the compiler deduce E and N, so one function serves the
// tables of all the enums. A value without a row gives "", which is no row's key, so ValueOf on
// the other side finds nothing for it.
template <typename E, std::size_t N>
const char* KeyOf(const KeyRow<E> (&rows)[N], E value) {
    for (const auto& r : rows)
        if (r.value == value) return r.key;
    return "";
}
// The inverse of KeyOf. The comparison is exact, so "Read" or "read " does not match "read", and
// nothing is returned.
template <typename E, std::size_t N>
std::optional<E> ValueOf(const KeyRow<E> (&rows)[N], std::string_view key) {
    for (const auto& r : rows)
        if (key == r.key) return r.value;
    return std::nullopt;
}

// The fields that carry values, of every group, that `wanted` picks.
std::vector<const FieldInfo*> ValueFields(const std::function<bool(const FieldInfo&)>& wanted) {
    // The pointers lead into the field descriptions themselves and not to copies. Their order is
    // that of the groups and their fields, which is also the order in which TakeValues checks and
    // stores.
    std::vector<const FieldInfo*> out;
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.type != ValueType::Placeholder && wanted(f)) out.push_back(&f);
    return out;
}
std::vector<const FieldInfo*> FieldsOfRead(ReadId read) {
    return ValueFields([read](const FieldInfo& f) { return f.read == read; });
}
std::vector<const FieldInfo*> FieldsOfWrite(WriteId write) {
    // WriteId::None marks a field that no write carries. Without the first test, asking for None
    // would pick up all those fields as if they formed a record.
    return ValueFields([write](const FieldInfo& f) { return f.write != WriteId::None && f.write == write; });
}

// The result is a view into `r`, so it is good only while `r` lives. The field must have a byte
// accessor; number fields go through access.get and access.set instead.
std::span<unsigned char> BytesOf(const FieldInfo& f, const ModuleRecords& r) {
    // Only read through here.
    return f.access.bytes(const_cast<ModuleRecords&>(r));
}

// Turns one field into its JSON form, which TakeField reads back. A change to the form of a type
// here needs the matching change there, or the two sides refuse each other's values.
json FieldValue(const FieldInfo& f, const ModuleRecords& r) {
    switch (f.type) {
        case ValueType::Address: return PlainAddressText(BytesOf(f, r).data());
        case ValueType::Mac: return MacText(BytesOf(f, r).data());
        case ValueType::Identity: return IdentityText(BytesOf(f, r).data());
        case ValueType::Text: {
            // The length is bounded by both the bytes present and the field's capacity, so a text
            // that fills its field without a terminator is not read past its end.
            const auto bytes = BytesOf(f, r);
            return ValidUtf8(FieldString(reinterpret_cast<const char*>(bytes.data()),
                                         std::min(bytes.size(), f.capacity)));
        }
        default: return f.access.get(r);
    }
}

// Stores one JSON value in its field and returns the reason when it is refused, so an empty result
// means success. The presence of a byte accessor, and not the type alone, decides between the text
// forms and the number form.
std::optional<std::string> TakeField(const FieldInfo& f, const json& v, ModuleRecords& r) {
    const std::string key = f.key;
    if (f.access.bytes != nullptr) {
        if (!v.is_string()) return key + " must be a string";
        const auto& text = v.get_ref<const std::string&>();
        const auto bytes = f.access.bytes(r);
        switch (f.type) {
            case ValueType::Address:
                if (!ParseAddress(text, bytes.data())) return key + " must be four numbers 0..255 joined by dots";
                return std::nullopt;
            case ValueType::Mac:
            case ValueType::Identity: {
                // A MAC address has 6 bytes and a clock identity 8, so "00:11:22:33:44:55" suits
                // the first and is too short for the second.
                const std::size_t count = f.type == ValueType::Mac ? 6 : 8;
                if (!ParseHexBytes(text, ':', count, bytes.data()))
                    return key + " must be " + std::to_string(count) + " hexadecimal bytes joined by colons";
                return std::nullopt;
            }
            default:
                // The limit is the smaller of the two sizes, which keeps the memcpy below inside
                // the field. A text exactly as long as the field is accepted and leaves no room
                // for a terminator.
                if (text.size() > std::min(f.capacity, bytes.size()))
                    return key + " must be at most " + std::to_string(f.capacity) + " bytes";
                // A NUL inside the text would end it early when the field is read back as a
                // string, so the rest would be lost without notice.
                if (text.find('\0') != std::string::npos) return key + " must not hold a NUL";
                // Clearing the whole field first keeps the tail of a longer earlier text from
                // showing behind a shorter new one.
                std::fill(bytes.begin(), bytes.end(), 0);
                std::memcpy(bytes.data(), text.data(), text.size());
                return std::nullopt;
        }
    }
    // A number with a fraction or exponent, such as 1.0, is parsed as floating point and refused,
    // even when its value is whole.
    if (!v.is_number_integer()) return key + " must be an integer";
    // The accessors work in long long, so an unsigned value above 9223372036854775807 has no
    // direct form. It becomes -1, and the test after the store refuses it by its sign, even in a
    // field that can hold -1.
    const long long number = v.is_number_unsigned()
                                 ? (v.get<unsigned long long>() > static_cast<unsigned long long>(
                                                                      std::numeric_limits<long long>::max())
                                        ? -1
                                        : static_cast<long long>(v.get<unsigned long long>()))
                                 : v.get<long long>();
    // The value is stored first and then read back, because only the accessor knows the field's
    // width. If a field keeps one byte, 300 reads back as 44 and is refused. The record has
    // already been changed by then, so a caller drops it after a refusal.
    f.access.set(r, number);
    // What the record cannot hold as it is would arrive as something else.
    if (f.access.get(r) != number || (v.is_number_unsigned() && number < 0))
        return key + " does not fit its field (" + v.dump() + ")";
    return std::nullopt;
}

// An empty list of fields gives {} and not null, so TakeValues still sees the object it requires.
json ValuesOf(const std::vector<const FieldInfo*>& fields, const ModuleRecords& r) {
    json out = json::object();
    for (const FieldInfo* f : fields) out[f->key] = FieldValue(*f, r);
    return out;
}

// Takes a record only as a whole: each field must be there and no other member may be. With the
// fields a and b, {"a": 1} is refused for the missing b, and {"a": 1, "b": 2, "c": 3} for the c.
std::optional<std::string> TakeValues(const std::vector<const FieldInfo*>& fields, const json& values,
                                      ModuleRecords& r) {
    if (!values.is_object()) return "values must be an object";
    // Unknown members are looked for before anything is stored, so a refusal here leaves `r` as it
    // was. A refusal in the loop below can leave the earlier fields already stored.
    for (const auto& item : values.items()) {
        const std::string& key = item.key();
        if (std::none_of(fields.begin(), fields.end(), [&key](const FieldInfo* f) { return key == f->key; }))
            return "value '" + key + "' is not one of this record's fields";
    }
    for (const FieldInfo* f : fields) {
        auto it = values.find(f->key);
        if (it == values.end()) return std::string("value '") + f->key + "' is missing";
        if (auto problem = TakeField(*f, *it, r)) return problem;
    }
    return std::nullopt;
}

// The failing call's name as a text that outlives the reply: the calls are a small fixed set of
// names, kept once each.
const char* KeptCallName(const std::string& name) {
    // Threads may parse replies at the same time, and both the search and the insertion need the
    // set to hold still.
    static std::mutex mutex;
    static std::set<std::string> names;
    constexpr std::size_t kMaxNames = 256;
    std::lock_guard lock(mutex);
    auto it = names.find(name);
    if (it != names.end()) return it->c_str();
    // The bounds keep a peer that sends ever new names from growing the set without end. A name
    // past them is replaced by a fixed text; names already kept are still found, since the search
    // comes first.
    if (names.size() >= kMaxNames || name.size() > 64) return "lumetrad";
    // A std::set does not move its elements when others are added, and none is erased here, so the
    // pointer stays good after the lock is released.
    return names.insert(name).first->c_str();
}

}  // namespace

// Gives a refusal's text a lifetime beyond the reply it came in, for holders that store only a
// pointer. Equal texts share one copy, and the pointer must not be freed.
const char* KeptRefusal(const std::string& why) {
    static std::mutex mutex;
    // std::less<> lets find take the string_view directly, without building a string for each
    // search.
    static std::set<std::string, std::less<>> texts;
    constexpr std::size_t kMaxTexts = 1024;
    // The text is cut before the search, so two long texts that differ only after the cut share
    // one entry. With at most 1024 texts of up to 1024 bytes, the characters kept stay within 1
    // MiB.
    const std::string_view cut = CutUtf8(why, 1024);
    std::lock_guard lock(mutex);
    auto it = texts.find(cut);
    if (it != texts.end()) return it->c_str();
    if (texts.size() >= kMaxTexts) return "lumetrad: the request was refused or not answered";
    return texts.emplace(cut).first->c_str();
}

namespace {

// The field's key from the description, which lives as long as the program.
const char* DescribedFieldKey(std::string_view key) {
    // Searches the groups in order and returns the description's own pointer instead of the
    // caller's text, which may belong to a JSON document about to go away. Null means that no
    // group has such a field.
    for (const GroupInfo& g : AllGroups())
        if (const FieldInfo* f = FindField(g, key)) return f->key;
    return nullptr;
}

json ModuleJson(const ModuleName& m) {
    // A module is named in one of two ways, by its serial port or by board and instance.
    // TakeModule tells them apart by the presence of "serial", so the two forms are not mixed.
    if (m.serial) return {{"serial", m.port}};
    return {{"board", m.board}, {"instance", m.instance}};
}

bool TakeIndex(const json& doc, const char* key, std::uint32_t& out) {
    auto it = doc.find(key);
    // The parser marks whole numbers from 0 up as unsigned, so -1 and 2.0 both fail the type test.
    // The range test comes before the cast, which would otherwise turn 4294967296 into 0.
    if (it == doc.end() || !it->is_number_unsigned() || it->get<unsigned long long>() > 0xFFFFFFFFull)
        return false;
    out = static_cast<std::uint32_t>(it->get<unsigned long long>());
    return true;
}

// Returns the reason when refused. The board form leaves out.serial as it came, so callers pass a
// fresh ModuleName; after a refusal `out` may be partly filled.
std::optional<std::string> TakeModule(const json& doc, ModuleName& out) {
    auto it = doc.find("module");
    if (it == doc.end() || !it->is_object()) return "the request names no module";
    const json& m = *it;
    if (auto s = m.find("serial"); s != m.end()) {
        // The size test refuses a serial name that also carries a board or any other member, so a
        // request cannot name two modules at once.
        if (!s->is_string() || s->get_ref<const std::string&>().empty() || m.size() != 1)
            return "module: serial must be the port's path alone";
        out.serial = true;
        out.port = s->get<std::string>();
        return std::nullopt;
    }
    if (!TakeIndex(m, "board", out.board) || !TakeIndex(m, "instance", out.instance) || m.size() != 2)
        return "module: board and instance must be numbers 0 or more";
    return std::nullopt;
}

json Envelope(std::optional<std::int64_t> id) {
    json doc = {{"lumetrad", kProtocolVersion}};
    // A missing id is written as null, so a reply to a line whose id could not be read still has
    // the member. IdOf reads that null back as no id.
    doc["id"] = id ? json(*id) : json(nullptr);
    return doc;
}

std::optional<std::int64_t> IdOf(const json& doc) {
    auto it = doc.find("id");
    if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
    // An unsigned value above the signed maximum would wrap to a negative id when converted.
    // 9223372036854775808 is therefore treated as no id.
    if (it->is_number_unsigned() &&
        it->get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return it->get<std::int64_t>();
}

// An indent of -1 puts the document on a single line, and line breaks inside texts are escaped, so
// one document stays one line. Invalid UTF-8 is replaced, because the default handling would throw
// while a reply is being written.
std::string Dump(const json& doc) {
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<json> ParseObject(std::string_view line, std::string& error) {
    // The last argument turns exceptions off, so malformed input comes back as a discarded value
    // and is reported through `error`.
    json doc = json::parse(line.begin(), line.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "the line is not a JSON object";
        return std::nullopt;
    }
    auto v = doc.find("lumetrad");
    if (v == doc.end() || !v->is_number_integer()) {
        error = "the line has no \"lumetrad\" version";
        return std::nullopt;
    }
    // The version is compared before any other member is read, so a line of another version is
    // refused for that reason and not for a member that may differ. Its id is not read either, so
    // ParseRequest returns such a refusal without one.
    if (*v != kProtocolVersion) {
        error = "protocol version " + v->dump() + " is not spoken here; this side speaks " +
                std::to_string(kProtocolVersion);
        return std::nullopt;
    }
    return doc;
}

}  // namespace

const char* ReadKey(ReadId read) { return KeyOf(kReadKeys, read); }
const char* WriteKey(WriteId write) { return KeyOf(kWriteKeys, write); }
const char* CommandKey(ModuleCommand command) { return KeyOf(kCommandKeys, command); }
std::optional<ReadId> ReadFromKey(std::string_view key) { return ValueOf(kReadKeys, key); }
std::optional<WriteId> WriteFromKey(std::string_view key) { return ValueOf(kWriteKeys, key); }
std::optional<ModuleCommand> CommandFromKey(std::string_view key) { return ValueOf(kCommandKeys, key); }

json ModuleNameJson(const ModuleName& module) { return ModuleJson(module); }
std::optional<std::string> TakeModuleName(const json& doc, ModuleName& out) { return TakeModule(doc, out); }
std::optional<json> ParseLineObject(std::string_view line, std::string& error) { return ParseObject(line, error); }

json ReadValues(ReadId read, const ModuleRecords& records) { return ValuesOf(FieldsOfRead(read), records); }
json WriteValues(WriteId write, const ModuleRecords& records) { return ValuesOf(FieldsOfWrite(write), records); }
std::optional<std::string> TakeReadValues(ReadId read, const json& values, ModuleRecords& records) {
    return TakeValues(FieldsOfRead(read), values, records);
}
std::optional<std::string> TakeWriteValues(WriteId write, const json& values, ModuleRecords& records) {
    return TakeValues(FieldsOfWrite(write), values, records);
}

// Copies just the fields that belong to `read` and leaves the rest of `to` alone, so results of
// different reads can be gathered in one record.
void CopyReadFields(ReadId read, const ModuleRecords& from, ModuleRecords& to) {
    for (const FieldInfo* f : FieldsOfRead(read)) {
        if (f->access.bytes) {
            // Both spans come from the same accessor, and the copy relies on the one in `to` being
            // at least as long as the source.
            const std::span<unsigned char> source = BytesOf(*f, from);
            std::copy(source.begin(), source.end(), f->access.bytes(to).begin());
        } else if (f->access.get != nullptr && f->access.set != nullptr) {
            f->access.set(to, f->access.get(from));
        }
    }
}

// A successful outcome carries only its transport and "ok"; the details of a failure are added
// just when there is one. OutcomeFromJson expects the same split.
json OutcomeJson(const Outcome& o) {
    json doc = {{"transport", o.transport == Transport::Serial ? "serial" : "board"}};
    if (o.Ok()) {
        doc["ok"] = true;
        return doc;
    }
    doc["ok"] = false;
    doc["call"] = o.call;
    doc["status"] = o.status;
    doc["unsupported"] = o.unsupported;
    if (o.field != nullptr) {
        doc["field"] = o.field;
        // strnlen stops at the end of the array, so a value that fills it without a terminator is
        // still read within bounds.
        doc["value"] = std::string(o.value, strnlen(o.value, sizeof o.value));
    }
    return doc;
}

// Refuses the outcome as a whole when a needed member is missing or of the wrong type, so the
// caller gets either a complete outcome or nothing.
std::optional<Outcome> OutcomeFromJson(const json& doc) {
    if (!doc.is_object()) return std::nullopt;
    auto transport = doc.find("transport");
    auto ok = doc.find("ok");
    if (transport == doc.end() || ok == doc.end() || !ok->is_boolean() || !transport->is_string())
        return std::nullopt;
    Outcome o;
    if (*transport == "serial") o.transport = Transport::Serial;
    else if (*transport != "board") return std::nullopt;
    // Any other members of a successful outcome are ignored.
    if (ok->get<bool>()) return o;
    auto call = doc.find("call");
    auto status = doc.find("status");
    auto unsupported = doc.find("unsupported");
    // An empty call name is refused, so a failure that has been read back can always say which
    // call failed.
    if (call == doc.end() || !call->is_string() || call->get_ref<const std::string&>().empty() ||
        status == doc.end() || !status->is_number_integer() || unsupported == doc.end() ||
        !unsupported->is_boolean())
        return std::nullopt;
    const auto statusValue = status->get<long long>();
    // The status is an int in Outcome. A value such as 2147483648 is refused, as narrowing it
    // would show a different status.
    if (statusValue < std::numeric_limits<int>::min() || statusValue > std::numeric_limits<int>::max())
        return std::nullopt;
    // Outcome holds a plain pointer for the call, and the text in `doc` ends with the document, so
    // the name is exchanged for a kept copy.
    o.call = KeptCallName(call->get<std::string>());
    o.status = static_cast<int>(statusValue);
    o.unsupported = unsupported->get<bool>();
    if (auto field = doc.find("field"); field != doc.end()) {
        auto value = doc.find("value");
        if (!field->is_string() || value == doc.end() || !value->is_string()) return std::nullopt;
        o.field = DescribedFieldKey(field->get_ref<const std::string&>());
        if (o.field == nullptr) return std::nullopt;
        // At most one byte less than the array is copied, so its last byte keeps the value it had
        // from the start.
        const std::string cut(CutUtf8(value->get_ref<const std::string&>(), sizeof o.value - 1));
        std::memcpy(o.value, cut.data(), cut.size());
    }
    return o;
}

ParsedRequest ParseRequest(std::string_view line) {
    ParsedRequest out;
    // The length is tested before parsing, so an overlong line costs no parsing work. It is
    // refused without an id, since none has been read yet.
    if (line.size() > kMaxRequestBytes) {
        out.error = "the request is longer than " + std::to_string(kMaxRequestBytes) + " bytes";
        return out;
    }
    auto doc = ParseObject(line, out.error);
    if (!doc) return out;
    // The id goes into the result before the rest is checked, so that later refusals can be
    // matched to their request.
    out.id = IdOf(*doc);
    if (!out.id) {
        out.error = "the request has no id (an integer)";
        return out;
    }
    auto kindAt = doc->find("request");
    std::optional<RequestKind> kind;
    if (kindAt != doc->end() && kindAt->is_string()) kind = ValueOf(kKindKeys, kindAt->get_ref<const std::string&>());
    // A missing, non-text or unknown kind ends up here alike. The text names the keys by hand and
    // has to follow kKindKeys.
    if (!kind) {
        out.error = "request must be one of hello, list, read, write, command, board, watch";
        return out;
    }
    // The request is built apart from `out` and moved in only at the end, so a refusal never
    // leaves a half-filled request in the result.
    Request r;
    r.id = *out.id;
    r.kind = *kind;
    auto fail = [&out](std::string why) {
        out.error = std::move(why);
        return out;
    };
    // Nothing is returned for a member that is missing or no text, so both get the same refusal as
    // an unknown key.
    auto keyOf = [&](const char* name) -> std::optional<std::string> {
        auto it = doc->find(name);
        if (it == doc->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    switch (r.kind) {
        case RequestKind::Hello:
        case RequestKind::List: break;
        case RequestKind::Read: {
            if (auto problem = TakeModule(*doc, r.module)) return fail(*problem);
            auto key = keyOf("read");
            auto read = key ? ReadFromKey(*key) : std::nullopt;
            if (!read) return fail("read must name one of the module's reads");
            r.read = *read;
            if (auto fresh = doc->find("fresh"); fresh != doc->end()) {
                if (!fresh->is_boolean()) return fail("fresh must be true or false");
                r.fresh = fresh->get<bool>();
            }
            break;
        }
        case RequestKind::Write: {
            if (auto problem = TakeModule(*doc, r.module)) return fail(*problem);
            auto key = keyOf("write");
            auto write = key ? WriteFromKey(*key) : std::nullopt;
            if (!write) return fail("write must name one of the module's writes");
            r.write = *write;
            auto values = doc->find("values");
            if (values == doc->end()) return fail("the write carries no values");
            // The values must be the complete set of the write's fields. A client that wants to
            // change one of them sends the others with their present values.
            if (auto problem = TakeWriteValues(r.write, *values, r.records)) return fail(*problem);
            // The MAC address write carries the module's password; the refusals never show it.
            if (auto password = doc->find("password"); password != doc->end()) {
                // A reference to the array keeps its type, so sizeof gives the whole length and
                // not that of a pointer. The size test below leaves one byte for the terminator.
                char (&field)[sizeof r.records.macAddress.password] = r.records.macAddress.password;
                if (r.write != WriteId::MacAddress) return fail("only the mac_address write carries a password");
                if (!password->is_string() || password->get_ref<const std::string&>().size() >= sizeof field)
                    return fail("password must be a text of at most " + std::to_string(sizeof field - 1) + " bytes");
                CopyText(field, sizeof field, password->get_ref<const std::string&>());
            }
            break;
        }
        case RequestKind::Command: {
            if (auto problem = TakeModule(*doc, r.module)) return fail(*problem);
            auto key = keyOf("command");
            auto command = key ? CommandFromKey(*key) : std::nullopt;
            if (!command) return fail("command must be one of cold_reset, hot_reset, factory_reset, save_to_rom, reinit, ack_port_state");
            r.command = *command;
            break;
        }
        case RequestKind::Board: {
            if (auto problem = TakeModule(*doc, r.module)) return fail(*problem);
            if (auto problem = TakeBoardRequest(*doc, r.board)) return fail(*problem);
            break;
        }
        case RequestKind::Watch: {
            // The module is optional here, unlike in the other cases. Without it watchModule stays
            // unset, but a module that is present and malformed is still refused.
            if (doc->contains("module")) {
                ModuleName m;
                if (auto problem = TakeModule(*doc, m)) return fail(*problem);
                r.watchModule = m;
            }
            if (auto values = doc->find("values"); values != doc->end()) {
                if (!values->is_boolean()) return fail("values must be true or false");
                r.watchValues = values->get<bool>();
            }
            break;
        }
    }
    out.request = std::move(r);
    return out;
}

std::string RequestLine(const Request& r) {
    json doc = Envelope(r.id);
    doc["request"] = KeyOf(kKindKeys, r.kind);
    switch (r.kind) {
        case RequestKind::Hello:
        case RequestKind::List: break;
        case RequestKind::Read:
            doc["module"] = ModuleJson(r.module);
            doc["read"] = ReadKey(r.read);
            doc["fresh"] = r.fresh;
            break;
        case RequestKind::Write:
            doc["module"] = ModuleJson(r.module);
            doc["write"] = WriteKey(r.write);
            doc["values"] = WriteValues(r.write, r.records);
            // An empty password is left out of the line. The cut follows ValidUtf8, so the bound
            // applies to the text as it is sent and agrees with the limit in ParseRequest.
            if (r.write == WriteId::MacAddress && r.records.macAddress.password[0] != '\0')
                doc["password"] = std::string(CutUtf8(
                    ValidUtf8(FieldString(r.records.macAddress.password, sizeof r.records.macAddress.password)),
                    sizeof r.records.macAddress.password - 1));
            break;
        case RequestKind::Command:
            doc["module"] = ModuleJson(r.module);
            doc["command"] = CommandKey(r.command);
            break;
        case RequestKind::Board:
            doc["module"] = ModuleJson(r.module);
            // update merges the members into the top level, where TakeBoardRequest looks for them.
            // A member of the same name would replace the one already there.
            doc.update(BoardRequestJson(r.board));
            break;
        case RequestKind::Watch:
            if (r.watchModule) doc["module"] = ModuleJson(*r.watchModule);
            doc["values"] = r.watchValues;
            break;
    }
    return Dump(doc);
}

// The "reply" key comes from reply.kind, while the members come from the type held in reply.body.
// The two must agree, or ParseReply looks for members that are not in the line.
std::string ReplyLine(const Reply& reply) {
    json doc = Envelope(reply.id);
    if (const auto* e = std::get_if<ErrorReply>(&reply.body)) {
        doc["reply"] = "error";
        doc["error"] = e->error;
        return Dump(doc);
    }
    doc["reply"] = KeyOf(kKindKeys, reply.kind);
    if (const auto* h = std::get_if<HelloReply>(&reply.body)) {
        doc["user"] = h->user;
        doc["may_write"] = h->mayWrite;
    } else if (const auto* l = std::get_if<ListReply>(&reply.body)) {
        json modules = json::array();
        for (const ModuleEntry& m : l->modules)
            modules.push_back({{"module", ModuleJson(m.name)}, {"label", m.label}, {"lost", m.lost},
                               {"down_reason", m.downReason}});
        doc["modules"] = std::move(modules);
    } else if (const auto* x = std::get_if<ExchangeReply>(&reply.body)) {
        doc["outcome"] = OutcomeJson(x->outcome);
        // The values go out only for a read that succeeded, so a failed read is sent with its
        // outcome alone.
        if (x->read && x->outcome.Ok()) {
            doc["read"] = ReadKey(*x->read);
            doc["values"] = ReadValues(*x->read, x->records);
        }
    } else if (const auto* b = std::get_if<BoardReply>(&reply.body)) {
        doc["op"] = BoardOpKey(b->op);
        doc["result"] = b->result;
    }
    return Dump(doc);
}

// Reads back what ReplyLine writes. Unlike a request, a reply without an id is accepted, since a
// refusal may answer a line whose id was not readable.
ParsedReply ParseReply(std::string_view line) {
    ParsedReply out;
    auto doc = ParseObject(line, out.error);
    if (!doc) return out;
    Reply r;
    r.id = IdOf(*doc);
    auto kindAt = doc->find("reply");
    if (kindAt == doc->end() || !kindAt->is_string()) {
        out.error = "the reply names no kind";
        return out;
    }
    const std::string& kindKey = kindAt->get_ref<const std::string&>();
    auto fail = [&out](std::string why) {
        out.error = std::move(why);
        return out;
    };
    // Tested before the kind table, which has no row for "error". r.kind keeps its default here,
    // so a caller looks at the body and not at the kind.
    if (kindKey == "error") {
        auto e = doc->find("error");
        if (e == doc->end() || !e->is_string()) return fail("the error reply carries no text");
        r.body = ErrorReply{e->get<std::string>()};
        out.reply = std::move(r);
        return out;
    }
    auto kind = ValueOf(kKindKeys, kindKey);
    if (!kind) return fail("unknown reply '" + kindKey + "'");
    r.kind = *kind;
    switch (r.kind) {
        case RequestKind::Hello: {
            auto user = doc->find("user");
            auto mayWrite = doc->find("may_write");
            if (user == doc->end() || !user->is_string() || mayWrite == doc->end() || !mayWrite->is_boolean())
                return fail("the hello reply lacks user or may_write");
            r.body = HelloReply{user->get<std::string>(), mayWrite->get<bool>()};
            break;
        }
        case RequestKind::List:
        // A watch is answered with the same list of modules as a list request, so both share this
        // case.
        case RequestKind::Watch: {
            auto modules = doc->find("modules");
            if (modules == doc->end() || !modules->is_array()) return fail("the list reply carries no modules");
            ListReply list;
            for (const json& m : *modules) {
                ModuleEntry e;
                if (!m.is_object()) return fail("a listed module is not an object");
                if (auto problem = TakeModule(m, e.name)) return fail(*problem);
                auto label = m.find("label");
                auto lost = m.find("lost");
                auto reason = m.find("down_reason");
                if (label == m.end() || !label->is_string() || lost == m.end() || !lost->is_boolean() ||
                    reason == m.end() || !reason->is_string())
                    return fail("a listed module lacks label, lost or down_reason");
                e.label = label->get<std::string>();
                e.lost = lost->get<bool>();
                e.downReason = reason->get<std::string>();
                list.modules.push_back(std::move(e));
            }
            r.body = std::move(list);
            break;
        }
        case RequestKind::Board: {
            auto opAt = doc->find("op");
            auto op = opAt != doc->end() && opAt->is_string() ? BoardOpFromKey(opAt->get_ref<const std::string&>())
                                                              : std::nullopt;
            auto result = doc->find("result");
            // Only the op and the presence of a result object are checked here. Its members are
            // read later by the function that belongs to the op.
            if (!op || result == doc->end() || !result->is_object()) return fail("the board reply lacks its op or result");
            r.body = BoardReply{*op, *result};
            break;
        }
        // Read, write and command replies share one form: an outcome, with values added where a
        // read succeeded.
        default: {
            ExchangeReply x;
            auto outcome = doc->find("outcome");
            auto parsed = outcome == doc->end() ? std::nullopt : OutcomeFromJson(*outcome);
            if (!parsed) return fail("the reply carries no outcome that can be read");
            x.outcome = *parsed;
            // Without a "read" member x.read stays unset, which tells the caller that x.records
            // holds nothing from this reply.
            if (auto readAt = doc->find("read"); readAt != doc->end()) {
                auto read = readAt->is_string() ? ReadFromKey(readAt->get_ref<const std::string&>()) : std::nullopt;
                auto values = doc->find("values");
                if (!read || values == doc->end()) return fail("the read reply lacks its read or values");
                if (auto problem = TakeReadValues(*read, *values, x.records)) return fail(*problem);
                x.read = read;
            }
            r.body = std::move(x);
            break;
        }
    }
    out.reply = std::move(r);
    return out;
}

}  // namespace lumetra::lumetrad
