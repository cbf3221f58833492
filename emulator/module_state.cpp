// SPDX-License-Identifier: MIT
// Defaults, resets and moving values of an emulated PTP module.
#include "module_state.h"

#include <cstdint>

#include <cmath>
#include <cstring>

namespace horixsim {

namespace {

void SetText(char* field, size_t cap, const char* text) {
    std::memset(field, 0, cap);
    std::memcpy(field, text, strnlen(text, cap - 1));
}

void SetAddr(unsigned char* a, int b0, int b1, int b2, int b3) {
    a[0] = static_cast<unsigned char>(b0);
    a[1] = static_cast<unsigned char>(b1);
    a[2] = static_cast<unsigned char>(b2);
    a[3] = static_cast<unsigned char>(b3);
}

ModuleSettings FactorySettings(int board, int instance) {
    ModuleSettings s{};
    s.eth.dhcpEnabled = 0;
    SetAddr(s.eth.ipAddress, 192, 168, 1 + board, 10 + instance);
    SetAddr(s.eth.netMask, 255, 255, 255, 0);
    SetAddr(s.eth.gateway, 192, 168, 1 + board, 1);
    const unsigned char mac[8] = {0x00, 0x1B, 0x2C, static_cast<unsigned char>(0x3D + board),
                                  0x4E, static_cast<unsigned char>(0x50 + instance), 0, 0};
    std::memcpy(s.mac, mac, sizeof mac);
    s.clock = {1, 0};
    // EUI-64 identity built from the MAC, as PTP stacks do.
    const unsigned char id[8] = {mac[0], mac[1], mac[2], 0xFF, 0xFE, mac[3], mac[4], mac[5]};
    std::memcpy(s.unit.identity, id, 8);
    // Fields of one type start with different values, so that two swapped fields show.
    s.unit.oneStepMode = 0;
    s.unit.mode = 0;  // slave only
    s.unit.unicast = 0;
    s.unit.domainNumber = 4;
    s.unit.priority1 = 100;
    s.unit.priority2 = 120;
    s.port = {1, 3, 2, -3, -4, 0, HORIX_DELAY_E2E};
    s.portEnable = 1;
    s.tod = {1, HORIX_TOD_TIMESCALE_UTC};
    SetText(s.user.name, sizeof s.user.name, instance == 0 ? "Horix PTP" : "Horix PTP 2");
    SetText(s.user.location, sizeof s.user.location, "Rack 1");
    s.ppsEnabled = 1;
    s.ppsRisingEdge = 0;
    return s;
}

}  // namespace

int64_t Wander(uint32_t seed, int64_t second, int64_t amplitude) {
    // A cheap integer hash is enough: the values only need to look alive.
    uint64_t x = static_cast<uint64_t>(second) * 0x9E3779B97F4A7C15ull + seed;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    if (amplitude <= 0) return 0;
    return static_cast<int64_t>(x % static_cast<uint64_t>(2 * amplitude + 1)) - amplitude;
}

ModuleState::ModuleState(int board, int instance, int phaseMs)
    : phaseMs_(phaseMs), seed_(static_cast<uint32_t>(board * 131 + instance * 17 + 7)) {
    defaults_ = FactorySettings(board, instance);
    settings = defaults_;
    rom = defaults_;
    info = {};
    info.ptpVersion = 2;
    info.softwareVersion = 142 + instance;
    info.hardwareVersion = 'B';
    SetText(info.softwareDate, sizeof info.softwareDate, "Mar 12 2024");
    SetText(info.softwareTime, 9, "10:22:31");
    quality = {248, HORIX_ACCURACY_UNKNOWN, 0xFFFF};
    // A leap second announced, and time traceable while the frequency is not: every pair of
    // neighbouring flags that a swap could confuse differs.
    timeProps = {37, 1, 1, 0, 1, 0, 1, HORIX_TIME_SOURCE_GPS};
    const unsigned char gmId[8] = {0x00, 0x0C, 0xEC, 0xFF, 0xFE, 0x0A, 0x11, static_cast<unsigned char>(0x20 + board)};
    std::memcpy(gm.identity, gmId, 8);
    gm.clockClass = 6;
    gm.clockAccuracy = HORIX_ACCURACY_100NS;
    gm.offsetScaledLogVariance = 0x4E5D;
    gm.priority1 = 110;
    gm.priority2 = 130;
    std::memcpy(parent.identity, gmId, 8);
    parent.portNumber = 1;
    parent.statsCalculated = 1;
    parent.observedVariance = observedVarianceBase;
    parent.observedPhaseChangeRate = 0x7FFFFFFF;
    // At power-on the module is already locked: the walk is long over.
    walkStartMs_ = -1000000;
}

int ModuleState::PortState(int64_t nowMs) const {
    if (pinnedState_ >= 0) return pinnedState_;
    if (!settings.portEnable) return HORIX_PORT_STATE_DISABLED;
    int64_t step = phaseMs_ > 0 ? (nowMs - walkStartMs_) / phaseMs_ : 3;
    static const int kWalk[] = {HORIX_PORT_STATE_INITIALIZING, HORIX_PORT_STATE_LISTENING,
                                HORIX_PORT_STATE_UNCALIBRATED, HORIX_PORT_STATE_SLAVE};
    if (step < 0) step = 0;
    return kWalk[step > 3 ? 3 : step];
}

void ModuleState::Restart(int64_t nowMs) {
    walkStartMs_ = nowMs;
    pinnedState_ = -1;
}

void ModuleState::Reset(ResetKind kind, int64_t nowMs) {
    // A cold reset is a power cycle; the others are software requests. Unsaved settings go.
    if (kind == ResetKind::Factory) rom = defaults_;
    settings = rom;
    ResetWithCause(kind == ResetKind::Cold ? HORIX_RESET_CAUSE_POWER_ON : HORIX_RESET_CAUSE_SOFTWARE, nowMs);
}

void ModuleState::ResetWithCause(int cause, int64_t nowMs) {
    settings = rom;
    moduleStatus = cause;
    Restart(nowMs);
}

HORIX_PTR_PortStateObj ModuleState::PortStateRecord(int64_t nowMs) const {
    return HORIX_PTR_PortStateObj{settings.port.portNumber, settings.portEnable, PortState(nowMs), link};
}

namespace {

// Base values may be set to the ends of the range through the control socket: the noise on top
// of them stops there instead of wrapping round.
int64_t AddClamped(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

int64_t RoundClamped(double v) {
    if (!(v > -9.2e18)) return v != v ? 0 : INT64_MIN;  // NaN counts as no noise
    if (!(v < 9.2e18)) return INT64_MAX;
    return std::llround(v);
}

}  // namespace

HORIX_PTR_ClockPropObj ModuleState::ClockProps(int64_t nowMs) {
    int64_t sec = nowMs / 1000;
    const NoiseModel::Sample n = noise_.At(NoiseSecond(nowMs));
    HORIX_PTR_ClockPropObj p{};
    p.stepsRemoved = stepsRemoved;
    p.offsetFromMaster = AddClamped(offsetBaseNs, RoundClamped(n.offsetNs));
    p.meanPathDelay = AddClamped(delayBaseNs, RoundClamped(n.delayNs));
    if (!noiseOn_) {
        p.offsetFromMaster = AddClamped(p.offsetFromMaster, Wander(seed_, sec, 8));
        p.meanPathDelay = AddClamped(p.meanPathDelay, Wander(seed_ + 1, sec, 5));
    }
    // A path delay is never negative, however far the walk has taken it.
    if (p.meanPathDelay < 0) p.meanPathDelay = 0;
    return p;
}

void ModuleState::SetNoise(const NoiseParams& p, int64_t nowMs) {
    noise_.Set(p);
    noiseOn_ = true;
    noiseEpochMs_ = nowMs;
}

void ModuleState::NoiseOff(int64_t nowMs) {
    noise_.Set(NoiseParams{});
    noiseOn_ = false;
    noiseEpochMs_ = nowMs;
}

int64_t ModuleState::NoiseSecond(int64_t nowMs) const {
    if (nowMs < noiseEpochMs_) return 0;
    const int64_t elapsedMs = nowMs - noiseEpochMs_;
    const double rate = noise_.Params().rate;
    return rate == 1 ? elapsedMs / 1000 : static_cast<int64_t>(static_cast<double>(elapsedMs) * rate / 1000);
}

NoiseModel::Sample ModuleState::ChangeGrandmaster(int64_t nowMs, const double* offsetStep, const double* delayStep) {
    // A new grandmaster: the last byte of its identity moves on; the module's parent is it.
    ++gm.identity[7];
    std::memcpy(parent.identity, gm.identity, sizeof parent.identity);
    return noise_.Step(NoiseSecond(nowMs), offsetStep, delayStep);
}

HORIX_PTR_ParentPropObj ModuleState::Parent(int64_t nowMs) const {
    HORIX_PTR_ParentPropObj p = parent;
    p.observedVariance = observedVarianceBase + static_cast<int>(Wander(seed_ + 2, nowMs / 1000, 16));
    return p;
}

void ModuleState::SetPortEnable(int enable, int64_t nowMs) {
    bool was = settings.portEnable != 0;
    settings.portEnable = enable ? 1 : 0;
    if (enable && !was) Restart(nowMs);
}

bool ModuleState::SetMac(const unsigned char mac[8], const char* password, size_t passwordCap) {
    if (!macPassword.empty()) {
        size_t n = strnlen(password, passwordCap);
        if (macPassword.size() != n || std::memcmp(macPassword.data(), password, n) != 0) return false;
    }
    std::memcpy(settings.mac, mac, 8);
    return true;
}

}  // namespace horixsim
