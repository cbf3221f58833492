// The board read cycle.
#include "board_reader.h"

#include <chrono>
#include <cstring>

namespace lumetra::exporter {
namespace {

// The board counts the sub-second part of its clock in microseconds.
constexpr double kSubSecondUnit = 1e-6;

std::string FixedText(const char* p, std::size_t max) { return std::string(p, strnlen(p, max)); }

struct ImageKind {
    uint32_t kind;
    const char* label;
};
constexpr ImageKind kImages[] = {{HORIX_IMAGE_FIRMWARE, "firmware"}, {HORIX_IMAGE_FPGA, "fpga"}};

}  // namespace

BoardReader::BoardReader(int board) : number_(board) {}

BoardReader::~BoardReader() { CloseHandle(); }

std::string BoardReader::DeviceName(int board) { return "\\\\.\\horixpci" + std::to_string(board); }

const std::vector<const char*>& BoardReader::CallNames() const {
    static const std::vector<const char*> names{
        "HORIX_open",           "HORIX_PTR_getNumInst",    "HORIX_CS_getTimeSec",
        "HORIX_SS_getSync",     "HORIX_SS_getHoldover",    "HORIX_SS_getFreeRun",
        "HORIX_SS_getRef",      "HORIX_SS_getUptime",      "HORIX_SS_getTimestamp",
        "HORIX_FS_getVersion",  "HORIX_PTR_getPortState",  "HORIX_PTR_getGrandmasterProperties",
        "HORIX_PTR_getClkQuality", "HORIX_PTR_getUnitSettings", "HORIX_PTR_getTimeProperties"};
    return names;
}

bool BoardReader::Ok(TargetSnapshot& s, const char* call, int status) {
    if (status == HORIX_OK) return true;
    ++s.readErrors[call];
    if (status == HORIX_ERR_IOCTL) broken_ = true;
    return false;
}

void BoardReader::CloseHandle() {
    if (board_ == nullptr) return;
    // A broken connection is freed at once; a failed release leaves the handle valid, so one
    // more close frees it.
    if (HORIX_close(board_) != HORIX_OK) HORIX_close(board_);
    board_ = nullptr;
}

void BoardReader::ReadCycle(TargetSnapshot& s) {
    const auto start = std::chrono::steady_clock::now();
    s.ClearValues();
    broken_ = false;
    std::uint64_t failuresBefore = 0;
    for (const auto& [call, n] : s.readErrors) failuresBefore += n;
    const bool complete = ReadAll(s);
    std::uint64_t failures = 0;
    for (const auto& [call, n] : s.readErrors) failures += n;
    // Up only when every call of the cycle succeeded; values that did come are still served.
    s.up = complete && failures == failuresBefore;
    if (!complete) s.ClearValues();
    if (broken_) CloseHandle();
    s.duration.Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

bool BoardReader::ReadAll(TargetSnapshot& s) {
    if (board_ == nullptr) {
        // At most one open a cycle; a failed one leaves the handle null.
        if (!Ok(s, "HORIX_open", HORIX_open(&board_, DeviceName(number_).c_str()))) {
            board_ = nullptr;
            return false;
        }
        uint32_t count = 0;
        const int rc = HORIX_PTR_getNumInst(board_, &count);
        if (!Ok(s, "HORIX_PTR_getNumInst", rc)) {
            if (broken_) return false;
            count = 1;  // a board that will not say has at least its first instance
        }
        instances_ = count < kMaxInstances ? count : kMaxInstances;
    }

    {
        uint32_t seconds = 0, subSecond = 0;
        const auto before = std::chrono::system_clock::now();
        const int rc = HORIX_CS_getTimeSec(board_, &seconds, &subSecond);
        const auto after = std::chrono::system_clock::now();
        if (Ok(s, "HORIX_CS_getTimeSec", rc)) {
            // The host time halfway through the call is the best guess of when the board read it.
            const auto middle = before + (after - before) / 2;
            const double host = std::chrono::duration<double>(middle.time_since_epoch()).count();
            s.timeOffsetSeconds = static_cast<double>(seconds) - host + subSecond * kSubSecondUnit;
        }
        if (broken_) return false;
    }

    struct FlagRead {
        const char* call;
        int (*read)(HORIX_BoardObj*, uint32_t*);
        std::optional<uint32_t> TargetSnapshot::*field;
    };
    static constexpr FlagRead kFlags[] = {
        {"HORIX_SS_getSync", HORIX_SS_getSync, &TargetSnapshot::synchronized},
        {"HORIX_SS_getHoldover", HORIX_SS_getHoldover, &TargetSnapshot::holdover},
        {"HORIX_SS_getFreeRun", HORIX_SS_getFreeRun, &TargetSnapshot::freeRun},
        {"HORIX_SS_getUptime", HORIX_SS_getUptime, &TargetSnapshot::uptimeSeconds},
    };
    for (const auto& f : kFlags) {
        uint32_t v = 0;
        if (Ok(s, f.call, f.read(board_, &v))) s.*f.field = v;
        if (broken_) return false;
    }

    HORIX_SS_RefObj ref{};
    if (Ok(s, "HORIX_SS_getRef", HORIX_SS_getRef(board_, &ref))) s.reference = ref;
    if (broken_) return false;

    EventCounter::Stamps stamps{};
    bool stampsRead = true;
    for (std::size_t i = 0; i < kEventIndices.size() && stampsRead; ++i)
        stampsRead = Ok(s, "HORIX_SS_getTimestamp", HORIX_SS_getTimestamp(board_, kEventIndices[i], &stamps[i]));
    if (broken_) return false;
    if (stampsRead) events_.Update(stamps);
    s.events = events_.Totals();

    for (const auto& image : kImages) {
        char version[4]{};
        if (Ok(s, "HORIX_FS_getVersion", HORIX_FS_getVersion(board_, &image.kind, version)))
            s.images.push_back({image.label, FixedText(version, sizeof version)});
        if (broken_) return false;
    }

    for (uint32_t inst = 0; inst < instances_; ++inst) {
        PtpInstanceValues v;
        v.instance = static_cast<int>(inst);
        HORIX_PTR_PortStateObj port{};
        if (Ok(s, "HORIX_PTR_getPortState", HORIX_PTR_getPortState(board_, inst, &port))) v.portState = port;
        if (broken_) return false;
        HORIX_PTR_GmPropObj gm{};
        if (Ok(s, "HORIX_PTR_getGrandmasterProperties", HORIX_PTR_getGrandmasterProperties(board_, inst, &gm)))
            v.grandmaster = gm;
        if (broken_) return false;
        HORIX_PTR_ClkQualityObj quality{};
        if (Ok(s, "HORIX_PTR_getClkQuality", HORIX_PTR_getClkQuality(board_, inst, &quality))) v.quality = quality;
        if (broken_) return false;
        HORIX_PTR_UnitSettingsObj unit{};
        if (Ok(s, "HORIX_PTR_getUnitSettings", HORIX_PTR_getUnitSettings(board_, inst, &unit))) v.unit = unit;
        if (broken_) return false;
        HORIX_PTR_TimePropObj props{};
        if (Ok(s, "HORIX_PTR_getTimeProperties", HORIX_PTR_getTimeProperties(board_, inst, &props)))
            v.timeProperties = props;
        if (broken_) return false;
        s.instances.push_back(v);
    }
    return true;
}

}  // namespace lumetra::exporter
