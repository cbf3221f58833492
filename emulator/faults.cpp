// SPDX-License-Identifier: MIT
// Parsing and describing the fault switches.
#include "faults.h"

#include <cstdlib>
#include <sstream>

namespace horixsim {

namespace {

// The whole text must be one number within min and max; on failure *out is left untouched. Base 0
// lets strtol pick the radix from the prefix, so "0x10" reads as 16 and "010" as 8.
bool ParseInt(const std::string& text, long min, long max, long* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < min || v > max) return false;
    *out = v;
    return true;
}

// The comma expressions store the parsed value and then return true, so the result says whether
// the word was understood, not whether it meant on.
bool ParseOnOff(const std::string& text, bool* out) {
    if (text == "on" || text == "1" || text == "yes") return *out = true, true;
    if (text == "off" || text == "0" || text == "no") return *out = false, true;
    return false;
}

// Image kinds as a switch value: bit 0 firmware, bit 1 FPGA.
const char* const kImageWords[] = {"off", "firmware", "fpga", "both"};

// The index of the matching word is itself the bit mask: "both" gives 3, bits 0 and 1 together.
// Digits are not accepted here.
bool ParseImages(const std::string& text, long* out) {
    for (long i = 0; i < 4; ++i)
        if (text == kImageWords[i]) return *out = i, true;
    return false;
}

// One row per switch: its name, face, how its value is read and where it is stored.
enum class Kind { Flag, Percent, Millis, Word, Images, Share };
// The member pointers let one constant table serve every Faults object. The kind decides which one
// is followed: flag for Flag, word for Word, number for the rest. Apply and Describe follow it
// without a null check, so a row must fill the pointer its kind uses.
struct Row {
    const char* name;
    FaultFace face;
    Kind kind;
    std::atomic<bool> Faults::*flag;
    std::atomic<int> Faults::*number;
    std::atomic<uint32_t> Faults::*word;
    // Clear feeds this text through Apply, so it must be a value the row's kind accepts.
    const char* off;  // the value `clear` sets; null: kept
};

constexpr FaultFace S = FaultFace::Serial, B = FaultFace::Board;

const Row kRows[] = {
    {"silent", S, Kind::Flag, &Faults::silent, nullptr, nullptr, "off"},
    {"drop", S, Kind::Percent, nullptr, &Faults::dropPercent, nullptr, "0"},
    {"garble", S, Kind::Percent, nullptr, &Faults::garblePercent, nullptr, "0"},
    {"corrupt", S, Kind::Percent, nullptr, &Faults::corruptPercent, nullptr, "0"},
    {"late", S, Kind::Millis, nullptr, &Faults::lateMs, nullptr, "0"},
    {"fail", B, Kind::Percent, nullptr, &Faults::failPercent, nullptr, "0"},
    {"error", B, Kind::Percent, nullptr, &Faults::errorPercent, nullptr, "0"},
    {"error-class", B, Kind::Word, nullptr, nullptr, &Faults::errorClass, nullptr},
    {"error-code", B, Kind::Word, nullptr, nullptr, &Faults::errorCode, nullptr},
    {"ep-late", B, Kind::Millis, nullptr, &Faults::endpointLateMs, nullptr, "0"},
    {"hang", B, Kind::Flag, &Faults::hang, nullptr, nullptr, "off"},
    {"image-fail", B, Kind::Images, nullptr, &Faults::imageFail, nullptr, "off"},
    {"image-fail-at", B, Kind::Share, nullptr, &Faults::imageFailAt, nullptr, nullptr},
};

// Splits at the first '=', so any later one stays in the value. The returned row lives in the
// static table and needs no freeing.
const Row* FindRow(const std::string& setting, std::string* value, std::string* why) {
    auto eq = setting.find('=');
    if (eq == std::string::npos) {
        *why = "fault switch must be name=value: " + setting;
        return nullptr;
    }
    std::string name = setting.substr(0, eq);
    *value = setting.substr(eq + 1);
    for (const Row& r : kRows)
        if (name == r.name) return &r;
    *why = "unknown fault switch: " + name;
    return nullptr;
}

}  // namespace

// Only the name is checked; a bad value still passes here and is refused later by Apply.
bool Faults::FaceOf(const std::string& setting, FaultFace* face, std::string* why) {
    std::string value;
    const Row* r = FindRow(setting, &value, why);
    if (r == nullptr) return false;
    *face = r->face;
    return true;
}

// The value is parsed into a local and stored only when valid, so a refused setting leaves the
// switch as it was.
bool Faults::Apply(const std::string& setting, std::string* why) {
    std::string value;
    const Row* r = FindRow(setting, &value, why);
    if (r == nullptr) return false;
    long n = 0;
    bool b = false;
    bool ok = false;
    switch (r->kind) {
        case Kind::Flag:
            if ((ok = ParseOnOff(value, &b))) (this->*r->flag).store(b);
            break;
        case Kind::Percent:
            if ((ok = ParseInt(value, 0, 100, &n))) (this->*r->number).store(static_cast<int>(n));
            break;
        // With 60, for example, ImageUpdate::Settle fails the image (60 - 20) / 20 = 2 phases
        // after its programming begins.
        case Kind::Share:
            // An upload shows 0-20 % while it arrives and 20-99 % while it is programmed.
            if ((ok = ParseInt(value, 0, 99, &n))) (this->*r->number).store(static_cast<int>(n));
            break;
        case Kind::Millis:
            if ((ok = ParseInt(value, 0, 3600000, &n))) (this->*r->number).store(static_cast<int>(n));
            break;
        case Kind::Word:
            if ((ok = ParseInt(value, 0, 0xFFFFFFFFL, &n))) (this->*r->word).store(static_cast<uint32_t>(n));
            break;
        case Kind::Images:
            if ((ok = ParseImages(value, &n))) (this->*r->number).store(static_cast<int>(n));
            break;
    }
    if (!ok) *why = "bad value for fault " + std::string(r->name) + ": " + value;
    return ok;
}

// Words come out in table order and in a form Apply reads back. Each switch is loaded separately,
// so a change made meanwhile may show in only some of them.
std::string Faults::Describe(FaultFace face) const {
    std::ostringstream out;
    const char* sep = "";
    for (const Row& r : kRows) {
        if (r.face != face) continue;
        out << sep << r.name << '=';
        sep = " ";
        if (r.kind == Kind::Flag) out << ((this->*r.flag).load() ? "on" : "off");
        else if (r.kind == Kind::Word) out << (this->*r.word).load();
        else if (r.kind == Kind::Images) out << kImageWords[(this->*r.number).load() & 3];
        else out << (this->*r.number).load();
    }
    return out.str();
}

// Switches are reset one by one, so a serving thread can briefly see some cleared and others still
// set.
void Faults::Clear(FaultFace face) {
    for (const Row& r : kRows) {
        if (r.face != face || r.off == nullptr) continue;
        std::string why;
        Apply(std::string(r.name) + "=" + r.off, &why);
    }
}

bool Faults::TakeImageFail(uint32_t kind, int* atPercent) {
    // Must come before the shift, which is undefined for a kind of 32 or more.
    if (kind > 1) return false;
    const int bit = 1 << kind;
    // fetch_and clears the bit and returns the old mask in one step, so two uploads cannot both
    // take the same fault. With mask 3 and kind 1, bit is 2: the mask becomes 1 and the call goes
    // on to return true.
    if ((imageFail.fetch_and(~bit) & bit) == 0) return false;
    *atPercent = imageFailAt.load();
    return true;
}

// Shares of 0 and 100 return without drawing, so they do not advance the random sequence.
bool Faults::Roll(int percent) {
    if (percent <= 0) return false;
    if (percent >= 100) return true;
    std::lock_guard<std::mutex> lock(rngMu_);
    // The remainder runs from 0 to 99, so 30 percent is true for 0 to 29.
    return static_cast<int>(rng_() % 100) < percent;
}

// Takes the same lock as Roll, because the generator's state must not be reseeded during a draw.
void Faults::Seed(uint32_t seed) {
    std::lock_guard<std::mutex> lock(rngMu_);
    rng_.seed(seed);
}

}  // namespace horixsim
