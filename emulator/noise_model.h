// SPDX-License-Identifier: MIT
// The noise of a PTP slave's measurements: white phase noise plus a random walk on the offset
// from master and on the mean path delay, and steps when the grandmaster changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace horixsim {

// Standard deviations in nanoseconds: of the white noise in each second, of the random walk's
// step per second, and of the step drawn at a grandmaster change.
struct NoiseParams {
    double offsetWhiteNs = 0;
    double offsetWalkNs = 0;
    double delayWhiteNs = 0;
    double delayWalkNs = 0;
    double gmStepNs = 0;       // offset step at a grandmaster change
    double gmDelayStepNs = 0;  // path delay step at a grandmaster change
    uint32_t seed = 1;
    // Seconds of the series that pass in one second of the emulator's clock (1 to 1e6): a
    // time-lapse, so that a client on virtual time sees a fresh second at every read.
    double rate = 1;

    // Applies one "name=value" word (offset-white=NS ... seed=N, rate=R); false with a reason.
    bool Apply(const std::string& word, std::string* why);
    // Every parameter as "name=value" words.
    std::string Describe() const;
};

// The series is a pure function of the parameters and the second: second s of two models with
// the same parameters (seed included) and the same steps has the same values, whenever and
// however often it is read. Not thread-safe: the board's lock guards it.
class NoiseModel {
public:
    struct Sample {
        double offsetNs = 0;
        double delayNs = 0;
    };

    // Starts the series again from second 0 with these parameters; steps are forgotten.
    void Set(const NoiseParams& p);
    const NoiseParams& Params() const { return params_; }

    // White noise, random walk and the steps taken up to and including second s (s >= 0).
    Sample At(int64_t second);
    // A grandmaster change at second s: the values step from s on. A step not given is drawn
    // from the seeded stream (standard deviations gmStepNs and gmDelayStepNs). The step taken.
    Sample Step(int64_t second, const double* offsetStep, const double* delayStep);

private:
    struct StepAt {
        int64_t second;
        Sample by;
    };
    NoiseParams params_;
    std::vector<StepAt> steps_;
    // The walk as far as it has been summed, so that reading second after second is cheap.
    int64_t walkSecond_ = 0;
    Sample walk_;
};

// A standard normal value drawn from (seed, stream, index): the same inputs, the same value.
double NormalAt(uint32_t seed, uint32_t stream, int64_t index);

}  // namespace horixsim
