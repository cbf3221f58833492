// SPDX-License-Identifier: MIT
// Number ranges and the texts and codes a connection can carry.
#include "cli_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra::cli {
namespace {

struct Unit {
    char suffix;
    double seconds;
};
constexpr Unit kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};

}  // namespace


std::optional<long long> WholeNumberIn(std::string_view text, long long min, long long max) {
    const std::optional<long long> v = ParseInteger(text);
    if (!v || *v < min || *v > max) return std::nullopt;
    return v;
}

std::optional<double> SecondsIn(std::string_view text, double min, double max) {
    // Digits with at most one point: no signs, exponents, "inf" or "nan".
    std::size_t digits = 0, points = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9') ++digits;
        else if (ch == '.') ++points;
        else return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    const double v = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(v) || v < min || v > max) return std::nullopt;
    return v;
}

std::optional<double> ParseDuration(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double scale = 1;
    for (const Unit& u : kUnits) {
        if (text.back() == u.suffix) {
            scale = u.seconds;
            text.remove_suffix(1);
            break;
        }
    }
    // Digits and one point only: no sign, exponent, "inf" or "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos ||
        std::count(text.begin(), text.end(), '.') > 1 || text == ".")
        return std::nullopt;
    const double v = std::strtod(std::string(text).c_str(), nullptr) * scale;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::string> TextRule(std::string_view text, Capabilities can) {
    if (ValidUtf8(text) != text) return std::string("must be valid UTF-8");
    // TerminalSafe writes every control character (C0, DEL, C1) out visibly: any change is one.
    if (TerminalSafe(text) != text) return std::string("must hold no control characters");
    if (!can.Has(Capability::SeparatorsInTexts) && text.find_first_of(",;") != std::string_view::npos)
        return std::string("must hold no ',' or ';' over this connection (the serial line separates values with them)");
    return std::nullopt;
}

std::optional<std::string> CarriageRule(const FieldInfo& field, const ModuleRecords& records, Capabilities can) {
    constexpr long long kLocal = 3;
    if (field.type == ValueType::Code && field.codes == &kTodTimescaleSet &&
        FieldNumber(field, records) == kLocal && !can.Has(Capability::LocalTimescale))
        return std::string("cannot be LOCAL over this connection (the serial line has no LOCAL time scale)");
    return std::nullopt;
}

}  // namespace lumetra::cli
