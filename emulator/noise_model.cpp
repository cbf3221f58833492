// SPDX-License-Identifier: MIT
// White phase noise, random walk and grandmaster steps, drawn from a seeded counter-based source.
#include "noise_model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace horixsim {

namespace {

// Streams of the counter-based source: each quantity draws from its own.
enum Stream : uint32_t { kOffsetWhite = 1, kOffsetWalk, kDelayWhite, kDelayWalk, kGmOffset, kGmDelay };

uint64_t Mix(uint64_t x) {
    // splitmix64's finaliser: every input bit reaches every output bit.
    x += 0x9E3779B97F4A7C15ull;
    // A multiplication carries bits only upwards; the shifts bring the high bits back down before
    // the next one.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A uniform value in (0, 1].
double Uniform(uint64_t key) { return (static_cast<double>(Mix(key) >> 11) + 1.0) / 9007199254740992.0; }

// One row ties a parameter's name to its field. Apply and Describe both walk the table, so a new
// row is parsed and printed without further code.
struct ParamRow {
    const char* name;
    double NoiseParams::*value;
};
const ParamRow kParams[] = {
    {"offset-white", &NoiseParams::offsetWhiteNs}, {"offset-walk", &NoiseParams::offsetWalkNs},
    {"delay-white", &NoiseParams::delayWhiteNs},   {"delay-walk", &NoiseParams::delayWalkNs},
    {"gm-step", &NoiseParams::gmStepNs},           {"gm-delay-step", &NoiseParams::gmDelayStepNs},
};

// Deviations beyond a second of noise make no sense for a locked slave.
constexpr double kMaxDeviationNs = 1e9;

}  // namespace

// A pure function of its arguments: no generator state is kept, so a value can be drawn again, in
// any order, with the same result. Index i uses the keys base + 2i and base + 2i + 1, so
// neighbouring indexes share none.
double NormalAt(uint32_t seed, uint32_t stream, int64_t index) {
    const uint64_t base = Mix((uint64_t{seed} << 32) | stream) + 2 * static_cast<uint64_t>(index);
    // u1 is never 0, which keeps the logarithm finite. Its smallest value, 2^-53, limits the
    // result to about 8.6 deviations either way.
    const double u1 = Uniform(Mix(base)), u2 = Uniform(Mix(base + 1));
    // Box-Muller: two uniforms give one normal value.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
}

// Changes one field, or none on failure, when only *why is written. The word is split at its first
// equals sign.
bool NoiseParams::Apply(const std::string& word, std::string* why) {
    const auto eq = word.find('=');
    const std::string name = word.substr(0, eq), text = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (eq == std::string::npos || text.empty()) {
        *why = "noise parameter must be name=value: " + word;
        return false;
    }
    char* end = nullptr;
    if (name == "seed") {
        errno = 0;
        const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
        // strtoull accepts a minus sign and wraps the value round, so the sign is looked for
        // separately.
        if (*end != '\0' || errno != 0 || text[0] == '-' || v > 0xFFFFFFFFull) {
            *why = "bad seed: " + text;
            return false;
        }
        seed = static_cast<uint32_t>(v);
        return true;
    }
    // The rate speeds up the series: at 60, ten real seconds reach second 600.
    if (name == "rate") {
        const double v = std::strtod(text.c_str(), &end);
        if (*end != '\0' || !std::isfinite(v) || v < 1 || v > 1e6) {
            *why = "bad rate (series seconds per second, 1 to 1e6): " + text;
            return false;
        }
        rate = v;
        return true;
    }
    for (const ParamRow& r : kParams) {
        if (name != r.name) continue;
        const double v = std::strtod(text.c_str(), &end);
        // strtod also reads "nan" and "inf", and turns an overflow into infinity; isfinite refuses
        // all three.
        if (*end != '\0' || !std::isfinite(v) || v < 0 || v > kMaxDeviationNs) {
            *why = "bad value for " + name + " (nanoseconds, 0 to 1e9): " + text;
            return false;
        }
        this->*r.value = v;
        return true;
    }
    *why = "unknown noise parameter: " + name;
    return false;
}

std::string NoiseParams::Describe() const {
    std::ostringstream out;
    for (const ParamRow& r : kParams) out << r.name << '=' << this->*r.value << ' ';
    out << "seed=" << seed << " rate=" << rate;
    return out.str();
}

// The running sum was built with the old parameters, so it goes along with the steps.
void NoiseModel::Set(const NoiseParams& p) {
    params_ = p;
    steps_.clear();
    walkSecond_ = 0;
    walk_ = {};
}

// Keeps the walk's sum between calls, so moving on costs one round per new second: after second
// 100, asking for 103 adds three steps. An earlier second starts again from 0 and gets the same
// values, as the draws depend only on seed, stream and second.
NoiseModel::Sample NoiseModel::At(int64_t second) {
    if (second < 0) second = 0;
    if (second < walkSecond_) {
        walkSecond_ = 0;
        walk_ = {};
    }
    // The walk at second s is the sum of the steps of seconds 1..s.
    for (; walkSecond_ < second; ++walkSecond_) {
        walk_.offsetNs += params_.offsetWalkNs * NormalAt(params_.seed, kOffsetWalk, walkSecond_ + 1);
        walk_.delayNs += params_.delayWalkNs * NormalAt(params_.seed, kDelayWalk, walkSecond_ + 1);
    }
    // White noise goes on a copy; added to walk_ it would pile up from call to call.
    Sample s = walk_;
    s.offsetNs += params_.offsetWhiteNs * NormalAt(params_.seed, kOffsetWhite, second);
    s.delayNs += params_.delayWhiteNs * NormalAt(params_.seed, kDelayWhite, second);
    for (const StepAt& st : steps_) {
        // A second before a step still shows the values without it.
        if (st.second > second) continue;
        s.offsetNs += st.by.offsetNs;
        s.delayNs += st.by.delayNs;
    }
    return s;
}

// A null pointer means that the step is drawn. The draw index is the number of steps so far, given
// ones included, so repeated changes draw different values.
NoiseModel::Sample NoiseModel::Step(int64_t second, const double* offsetStep, const double* delayStep) {
    const auto n = static_cast<int64_t>(steps_.size());
    Sample by;
    by.offsetNs = offsetStep ? *offsetStep : params_.gmStepNs * NormalAt(params_.seed, kGmOffset, n);
    by.delayNs = delayStep ? *delayStep : params_.gmDelayStepNs * NormalAt(params_.seed, kGmDelay, n);
    steps_.push_back({second < 0 ? 0 : second, by});
    return by;
}

}  // namespace horixsim
