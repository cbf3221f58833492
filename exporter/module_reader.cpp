// SPDX-License-Identifier: MIT
// The read cycle of one target.
#include "module_reader.h"

#include <chrono>
#include <utility>

#include "board_events.h"
#include "board_versions.h"

namespace lumetra::exporter {
namespace {

// The board counts the sub-second part of its clock in microseconds.
constexpr double kSubSecondUnit = 1e-6;

struct ImageKind {
    uint32_t kind;
    const char* label;
};
constexpr ImageKind kImages[] = {{HORIX_IMAGE_FIRMWARE, "firmware"}, {HORIX_IMAGE_FPGA, "fpga"}};

}  // namespace

ModuleReader::ModuleReader(Opener open, Transport transport, const char* openCall, std::vector<const char*> callNames,
                           DaemonOpener throughDaemon)
    : open_(std::move(open)),
      throughDaemon_(std::move(throughDaemon)),
      transport_(transport),
      openCall_(openCall),
      callNames_(std::move(callNames)) {}

ModuleReader::~ModuleReader() = default;

bool ModuleReader::Ok(TargetSnapshot& s, const Outcome& o) {
    if (o) return true;
    if (o.call != nullptr && !o.unsupported) {
        // lumetrad's refusals are whole sentences: counted under one name, told in full.
        const std::string call = o.status == Outcome::kRefused ? kDaemonCall : o.call;
        ++s.readErrors[call];
        s.lastFailures[call] = FailureText(o);
    }
    if (connection_ && connection_->Lost()) lost_ = true;
    return false;
}

void ModuleReader::OpenFailed(TargetSnapshot& s, const std::string& call, std::string text) {
    ++s.readErrors[call];
    s.lastFailures[call] = std::move(text);
}

bool ModuleReader::Ok(TargetSnapshot& s, const char* call, int status) {
    return Ok(s, status == HORIX_OK ? Outcome::Done(Transport::Board) : Outcome::Failed(Transport::Board, call, status));
}

void ModuleReader::ReadCycle(TargetSnapshot& s) {
    const auto start = std::chrono::steady_clock::now();
    s.ClearValues();
    lost_ = false;
    std::uint64_t failuresBefore = 0;
    for (const auto& [call, n] : s.readErrors) failuresBefore += n;
    const bool complete = ReadAll(s);
    std::uint64_t failures = 0;
    for (const auto& [call, n] : s.readErrors) failures += n;
    // Up only when every call of the cycle succeeded; values that did come are still served.
    s.up = complete && failures == failuresBefore;
    if (!complete) s.ClearValues();
    s.duration.Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

bool ModuleReader::OpenTarget(TargetSnapshot& s) {
    if (std::optional<Opened> through = throughDaemon_ ? throughDaemon_() : std::nullopt) {
        if (!through->connection) {
            OpenFailed(s, kDaemonCall, through->problem);
            return false;
        }
        connection_ = std::move(through->connection);
        viaDaemon_ = true;
    } else {
        Opened opened = open_();
        if (!opened.connection || !opened.problem.empty()) {
            // The board library's status has a meaning of its own; a serial port's problem
            // already says the system's reason.
            if (transport_ == Transport::Board)
                OpenFailed(s, openCall_, FailureText(Outcome::Failed(Transport::Board, openCall_, opened.status)));
            else
                OpenFailed(s, openCall_, std::string(openCall_) + " failed: " + opened.problem);
            return false;
        }
        connection_ = std::move(opened.connection);
        viaDaemon_ = false;
    }
    uint32_t count = 0;
    if (!Ok(s, connection_->CountInstances(count))) {
        if (lost_) return false;
        count = 1;  // a board that will not say has at least its first instance
    }
    instances_ = count < kMaxInstances ? count : kMaxInstances;
    return true;
}

bool ModuleReader::ReadAll(TargetSnapshot& s) {
    if (connection_ && connection_->Lost()) {
        // At most one open a cycle.
        if (connection_->Recover() == LinkStep::StillDown) {
            // lumetrad's socket says why; a board or port reopen tells no status.
            if (viaDaemon_)
                OpenFailed(s, kDaemonCall, connection_->DownReason());
            else
                OpenFailed(s, openCall_, std::string(openCall_) + " failed");
            return false;
        }
    }
    if (!connection_ && !OpenTarget(s)) return false;
    s.via = viaDaemon_ ? "lumetrad" : "direct";

    if (const std::optional<BoardAccess> board = connection_->Board())
        if (!ReadBoard(s, *board)) return false;

    for (uint32_t inst = 0; inst < instances_; ++inst)
        if (!ReadInstance(s, inst)) return false;
    return true;
}

bool ModuleReader::ReadBoard(TargetSnapshot& s, const BoardAccess& access) {
    HORIX_BoardObj* const board = access.board;
    {
        uint32_t seconds = 0, subSecond = 0;
        const auto before = std::chrono::system_clock::now();
        const int rc = HORIX_CS_getTimeSec(board, &seconds, &subSecond);
        const auto after = std::chrono::system_clock::now();
        if (Ok(s, "HORIX_CS_getTimeSec", rc)) {
            // The host time halfway through the call is the best guess of when the board read it.
            const auto middle = before + (after - before) / 2;
            const double host = std::chrono::duration<double>(middle.time_since_epoch()).count();
            s.timeOffsetSeconds = static_cast<double>(seconds) - host + subSecond * kSubSecondUnit;
        }
        if (lost_) return false;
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
        if (Ok(s, f.call, f.read(board, &v))) s.*f.field = v;
        if (lost_) return false;
    }

    HORIX_SS_RefObj ref{};
    if (Ok(s, "HORIX_SS_getRef", HORIX_SS_getRef(board, &ref))) s.reference = ref;
    if (lost_) return false;

    EventCounter::Stamps stamps{};
    const bool stampsRead = Ok(s, ReadEventStamps(*connection_, stamps));
    if (lost_) return false;
    if (stampsRead) events_.Update(stamps);
    s.events = events_.Totals();

    for (const auto& image : kImages) {
        std::string version;
        if (Ok(s, ReadImageVersion(*connection_, image.kind, version))) s.images.push_back({image.label, version});
        if (lost_) return false;
    }
    return true;
}

namespace {

// The module reads of one instance, and where each one's record goes.
struct InstanceRead {
    ReadId read;
    void (*keep)(const ModuleRecords& r, PtpInstanceValues& v);
};
constexpr InstanceRead kInstanceReads[] = {
    {ReadId::PortState, [](const ModuleRecords& r, PtpInstanceValues& v) { v.portState = r.portState; }},
    {ReadId::Grandmaster, [](const ModuleRecords& r, PtpInstanceValues& v) { v.grandmaster = r.grandmaster; }},
    {ReadId::ClockQuality, [](const ModuleRecords& r, PtpInstanceValues& v) { v.quality = r.clockQuality; }},
    {ReadId::Unit, [](const ModuleRecords& r, PtpInstanceValues& v) { v.unit = r.unit; }},
    {ReadId::TimeProperties, [](const ModuleRecords& r, PtpInstanceValues& v) { v.timeProperties = r.timeProperties; }},
    {ReadId::ClockProperties,
     [](const ModuleRecords& r, PtpInstanceValues& v) { v.clockProperties = r.clockProperties; }},
};

}  // namespace

bool ModuleReader::ReadInstance(TargetSnapshot& s, uint32_t instance) {
    connection_->SelectInstance(instance);
    PtpInstanceValues v;
    v.instance = static_cast<int>(instance);
    ModuleRecords r;
    // A module that does not answer one read would make each of the others wait out its bound
    // too: a failure on a line that reads on request ends the cycle.
    const bool slow = connection_->Can(Capability::ReadsOnRequest);
    for (const InstanceRead& step : kInstanceReads) {
        if (step.read == ReadId::ClockProperties && !connection_->Can(Capability::ClockProperties)) continue;
        const bool ok = Ok(s, connection_->Read(step.read, r));
        if (ok) step.keep(r, v);
        if (lost_ || (!ok && slow)) return false;
    }
    s.instances.push_back(v);
    return true;
}

}  // namespace lumetra::exporter
