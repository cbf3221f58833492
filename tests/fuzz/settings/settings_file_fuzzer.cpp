// SPDX-License-Identifier: MIT
// Any bytes as a settings file: the reader refuses or takes them, never crashes; what it takes
// holds only values the field rules accept, and writing them and reading again gives the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumetra;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Capabilities serial{Capability::ReadsOnRequest};
    const Capabilities board{Capability::LocalTimescale, Capability::SeparatorsInTexts};
    for (const Capabilities& abilities : {serial, board}) {
        const SettingsReadResult r = ReadSettingsFile(text, abilities);
        if (!r.Ok()) {
            if (!r.file.keys.empty()) std::abort();
            continue;
        }
        for (const SettingsKey& k : r.file.keys) {
            ModuleRecords scratch;
            if (ParseField(*k.field, k.text, scratch, LongText::Refuse)) std::abort();
            if (SettingsValueText(*k.field, scratch) != SettingsValueText(*k.field, r.file.values)) std::abort();
        }
    }
    return 0;
}
