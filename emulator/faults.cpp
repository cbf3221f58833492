// Parsing and describing the fault switches.
#include "faults.h"

#include <cstdlib>
#include <sstream>

namespace horixsim {

namespace {

bool ParseInt(const std::string& text, long min, long max, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
}

bool ParseOnOff(const std::string& text, bool* out) {
    if (text == "on" || text == "1" || text == "yes") return *out = true, true;
    if (text == "off" || text == "0" || text == "no") return *out = false, true;
    return false;
}

// One row per switch: its name and how its value is stored.
enum class Kind { Flag, Percent, Millis, Word };
struct Row {
    const char* name;
    Kind kind;
    std::atomic<bool> Faults::*flag;
    std::atomic<int> Faults::*number;
    std::atomic<uint32_t> Faults::*word;
};

const Row kRows[] = {
    {"silent", Kind::Flag, &Faults::silent, nullptr, nullptr},
    {"drop", Kind::Percent, nullptr, &Faults::dropPercent, nullptr},
    {"garble", Kind::Percent, nullptr, &Faults::garblePercent, nullptr},
    {"late", Kind::Millis, nullptr, &Faults::lateMs, nullptr},
    {"fail", Kind::Percent, nullptr, &Faults::failPercent, nullptr},
    {"error", Kind::Percent, nullptr, &Faults::errorPercent, nullptr},
    {"error-class", Kind::Word, nullptr, nullptr, &Faults::errorClass},
    {"error-code", Kind::Word, nullptr, nullptr, &Faults::errorCode},
    {"ep-late", Kind::Millis, nullptr, &Faults::endpointLateMs, nullptr},
    {"hang", Kind::Flag, &Faults::hang, nullptr, nullptr},
};

}  // namespace

bool Faults::Apply(const std::string& setting, std::string* why) {
    auto eq = setting.find('=');
    if (eq == std::string::npos) {
        *why = "fault switch must be name=value: " + setting;
        return false;
    }
    std::string name = setting.substr(0, eq), value = setting.substr(eq + 1);
    for (const Row& r : kRows) {
        if (name != r.name) continue;
        long n = 0;
        bool b = false;
        switch (r.kind) {
            case Kind::Flag:
                if (!ParseOnOff(value, &b)) break;
                (this->*r.flag).store(b);
                return true;
            case Kind::Percent:
                if (!ParseInt(value, 0, 100, &n)) break;
                (this->*r.number).store(static_cast<int>(n));
                return true;
            case Kind::Millis:
                if (!ParseInt(value, 0, 3600000, &n)) break;
                (this->*r.number).store(static_cast<int>(n));
                return true;
            case Kind::Word:
                if (!ParseInt(value, 0, 0xFFFFFFFFL, &n)) break;
                (this->*r.word).store(static_cast<uint32_t>(n));
                return true;
        }
        *why = "bad value for fault " + name + ": " + value;
        return false;
    }
    *why = "unknown fault switch: " + name;
    return false;
}

std::string Faults::Describe() const {
    std::ostringstream out;
    const char* sep = "";
    for (const Row& r : kRows) {
        out << sep << r.name << '=';
        sep = " ";
        if (r.kind == Kind::Flag) out << ((this->*r.flag).load() ? "on" : "off");
        else if (r.kind == Kind::Word) out << (this->*r.word).load();
        else out << (this->*r.number).load();
    }
    return out.str();
}

bool Faults::Roll(int percent) {
    if (percent <= 0) return false;
    if (percent >= 100) return true;
    std::lock_guard<std::mutex> lock(rngMu_);
    return static_cast<int>(rng_() % 100) < percent;
}

void Faults::Seed(uint32_t seed) {
    std::lock_guard<std::mutex> lock(rngMu_);
    rng_.seed(seed);
}

}  // namespace horixsim
