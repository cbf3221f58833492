// SPDX-License-Identifier: MIT
// Reads arbitrary typed texts as `set` and the editors read them: every field of every group,
// the word and number rules under them, the reference entry, and the texts made safe to show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "board_view.h"
#include "module_groups.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace {

using namespace lumetra;

const CodeSet* const kSets[] = {&kClockAccuracyGm, &kClockAccuracyQuality, &kTimeSourceSet, &kPortStateSet,
                                &kDelayMechanismSet, &kTodTimescaleSet, &kResetCauseSet};

bool IsValidUtf8(std::string_view s) { return ValidUtf8(s) == s; }

// All bytes zero, padding too, so that records compare byte for byte.
struct ZeroedRecords {
    ZeroedRecords() { std::memset(static_cast<void*>(&r), 0, sizeof r); }
    ModuleRecords r;
};

// What a writable field takes it shows again, and a refused text changes nothing.
void ParseEveryField(std::string_view text, LongText longText) {
    for (const GroupInfo& g : AllGroups()) {
        for (const FieldInfo& f : g.fields) {
            ZeroedRecords taken, before;
            ModuleRecords& records = taken.r;
            const std::optional<std::string> why = ParseField(f, text, records, longText);
            if (why) {
                if (why->empty() || std::memcmp(&before.r, &records, sizeof records) != 0) std::abort();
                continue;
            }
            const std::string shown = FieldText(f, records);
            if (!IsValidUtf8(shown)) std::abort();
            if (f.write == WriteId::None) continue;  // shown in its own way, never typed back
            ZeroedRecords again;
            if (ParseField(f, shown, again.r, longText) || std::memcmp(&again.r, &records, sizeof records) != 0)
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    ParseEveryField(text, LongText::Cut);
    ParseEveryField(text, LongText::Refuse);

    (void)ParseFlag(text);
    (void)ParseInteger(text);
    for (const CodeSet* set : kSets) {
        if (const auto code = ParseCode(*set, text)) (void)CodeToText(*set, *code);
    }
    unsigned char address[4] = {1, 2, 3, 4};
    if (ParseAddress(text, address)) {
        unsigned char again[4] = {};
        if (!ParseAddress(PlainAddressText(address), again) || std::memcmp(again, address, 4) != 0) std::abort();
    } else if (address[0] != 1 || address[1] != 2 || address[2] != 3 || address[3] != 4) {
        std::abort();
    }
    unsigned char mac[6];
    if (ParseHexBytes(text, ':', sizeof mac, mac)) (void)MacText(mac);

    // Fixed text fields: cut at a character boundary, terminated, the rest zero.
    for (std::size_t max : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{31}}) {
        const std::string_view cut = CutUtf8(text, max);
        if (cut.size() > max || text.substr(0, cut.size()) != cut) std::abort();
        char field[32];
        std::memset(field, 0x7E, sizeof field);
        CopyText(field, max + 1, text);
        if (field[std::strlen(field)] != '\0' || std::strlen(field) > max) std::abort();
        (void)FieldString(field, max + 1);
    }
    const std::string valid = ValidUtf8(text);
    if (!IsValidUtf8(valid)) std::abort();
    for (const unsigned char c : TerminalSafe(text)) {
        if (c < 0x20 || c == 0x7F) std::abort();
    }

    // The reference dialog's three texts, one per line of the input.
    const std::size_t a = text.find('\n');
    const std::size_t b = a == std::string_view::npos ? a : text.find('\n', a + 1);
    if (b != std::string_view::npos) {
        HORIX_RS_EntryObj entry{};
        HORIX_RS_EntryObj before = entry;
        if (MakeRefEntry(text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1), entry) &&
            std::memcmp(&before, &entry, sizeof entry) != 0)
            std::abort();
    }
    return 0;
}
