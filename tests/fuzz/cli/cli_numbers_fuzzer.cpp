// SPDX-License-Identifier: MIT
// Fuzzes the number and duration options of lumetractl with the bounds they are read with:
// whatever is taken lies within them, and reads back as itself.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli_checks.h"

using lumetra::cli::ParseDuration;
using lumetra::cli::SecondsIn;
using lumetra::cli::WholeNumberIn;

namespace {

struct Bounds {
    long long min, max;
};
// --settle-ms, --polls, a reference's index, and everything a long long holds.
constexpr Bounds kWhole[] = {{0, 600000}, {0, 1000000000}, {0, 15}, {LLONG_MIN, LLONG_MAX}};

struct SecondsBounds {
    double min, max;
};
// watch --interval, record --interval, board update --timeout.
constexpr SecondsBounds kSeconds[] = {{0.1, 86400}, {0, 86400}, {1, 86400}};

bool OnlyDecimal(std::string_view text) {
    return text.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const Bounds& b : kWhole) {
        const auto v = WholeNumberIn(text, b.min, b.max);
        if (!v) continue;
        if (*v < b.min || *v > b.max) std::abort();
        if (WholeNumberIn(std::to_string(*v), b.min, b.max) != v) std::abort();
    }

    for (const SecondsBounds& b : kSeconds) {
        const auto v = SecondsIn(text, b.min, b.max);
        if (!v) continue;
        if (!std::isfinite(*v) || *v < b.min || *v > b.max || !OnlyDecimal(text)) std::abort();
        // A plain number of seconds is a duration of as many seconds.
        if (ParseDuration(text) != v || ParseDuration(std::string(text) + "s") != v) std::abort();
    }

    if (const auto d = ParseDuration(text)) {
        if (!std::isfinite(*d) || *d < 0) std::abort();
        std::string_view number = text;
        const char last = number.empty() ? '\0' : number.back();
        if (last == 's' || last == 'm' || last == 'h' || last == 'd') number.remove_suffix(1);
        if (number.empty() || !OnlyDecimal(number)) std::abort();
        // The same number with another unit is scaled by that unit.
        const auto seconds = ParseDuration(std::string(number) + "s");
        const auto hours = ParseDuration(std::string(number) + "h");
        if (!seconds || (hours && *hours != *seconds * 3600)) std::abort();
    }
    return 0;
}
