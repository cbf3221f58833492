// SPDX-License-Identifier: MIT
// State of one emulated PTP module: its settings, what it has learnt from the network, and
// how it walks through its port states after a reset.
#pragma once

#include <cstdint>
#include <string>

#include "horix_ptp_records.h"
#include "noise_model.h"

namespace horixsim {

// The settings that a save to ROM keeps and a reset brings back.
struct ModuleSettings {
    HORIX_PTR_EthernetItfObj eth;
    unsigned char mac[8];  // address and the two reserved bytes, as the board carries them
    HORIX_PTR_ClockSettingsObj clock;
    HORIX_PTR_UnitSettingsObj unit;  // mode included
    HORIX_PTR_PortSettingsObj port;
    int portEnable;
    HORIX_PTR_TodSettingsObj tod;
    HORIX_PTR_UserDescObj user;
    int ppsEnabled;
    int ppsRisingEdge;
};

enum class ResetKind { Cold = 0, Hot = 1, Factory = 2 };

class ModuleState {
public:
    // instance and board number make identities and addresses differ between modules.
    ModuleState(int board, int instance, int phaseMs);

    ModuleSettings settings;
    ModuleSettings rom;
    HORIX_PTR_ModuleInfoObj info;
    HORIX_PTR_ClkQualityObj quality;
    HORIX_PTR_TimePropObj timeProps;
    HORIX_PTR_ParentPropObj parent;
    HORIX_PTR_GmPropObj gm;
    int moduleStatus = HORIX_RESET_CAUSE_POWER_ON;
    int link = 1;
    uint32_t validity[2] = {1, 1};
    uint32_t masterActive = 0;
    uint16_t stepsRemoved = 1;
    int64_t offsetBaseNs = 12;
    int64_t delayBaseNs = 1480;
    int observedVarianceBase = 0x4E5D;
    // MAC changes need this password when it is set (never shown or logged).
    std::string macPassword;

    // The port state now: a pinned state if one was set, else the step of the walk
    // INITIALIZING, LISTENING, UNCALIBRATED, SLAVE that the last restart began.
    int PortState(int64_t nowMs) const;
    void PinPortState(int state) { pinnedState_ = state; }
    // Restarts the PTP stack (re-initialisation, enable): the port walks again to SLAVE.
    void Restart(int64_t nowMs);
    void Reset(ResetKind kind, int64_t nowMs);
    // A reset from outside the module (board reset pin, watchdog): cause given.
    void ResetWithCause(int cause, int64_t nowMs);
    void SaveToRom() { rom = settings; }

    HORIX_PTR_PortStateObj PortStateRecord(int64_t nowMs) const;
    // Offset from master and mean path delay: the base values plus the noise model's second
    // now (until a noise model is set, a small wander from one second to the next, as on a
    // locked slave), steps of grandmaster changes included.
    HORIX_PTR_ClockPropObj ClockProps(int64_t nowMs);
    // Starts the noise model afresh at second 0 now.
    void SetNoise(const NoiseParams& p, int64_t nowMs);
    // Back to the small default wander, steps forgotten.
    void NoiseOff(int64_t nowMs);
    bool NoiseOn() const { return noiseOn_; }
    const NoiseParams& Noise() const { return noise_.Params(); }
    // The noise model's second at nowMs: whole seconds since it was set, times its rate.
    int64_t NoiseSecond(int64_t nowMs) const;
    // The module's grandmaster changes (a new identity) and the values step; steps not given
    // are drawn from the noise model. Returns the step taken.
    NoiseModel::Sample ChangeGrandmaster(int64_t nowMs, const double* offsetStep, const double* delayStep);
    HORIX_PTR_ParentPropObj Parent(int64_t nowMs) const;
    // Sets the port enable; disabling shows DISABLED, enabling starts a new walk.
    void SetPortEnable(int enable, int64_t nowMs);
    // Applies a MAC change when the password matches; false otherwise.
    bool SetMac(const unsigned char mac[8], const char* password, size_t passwordCap);

private:
    ModuleSettings defaults_;
    int phaseMs_;
    int64_t walkStartMs_ = 0;
    int pinnedState_ = -1;
    uint32_t seed_;
    NoiseModel noise_;
    bool noiseOn_ = false;
    int64_t noiseEpochMs_ = 0;
};

// Small deterministic wander for second s: a value in [-amplitude, amplitude].
int64_t Wander(uint32_t seed, int64_t second, int64_t amplitude);

}  // namespace horixsim
