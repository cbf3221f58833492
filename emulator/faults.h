// SPDX-License-Identifier: MIT
// Fault switches: the ways the emulated module and board can misbehave on purpose.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>

namespace horixsim {

// Which part of the emulator a switch belongs to: the serial module (one per emulator) or a
// board endpoint (every board has its own set).
enum class FaultFace { Serial, Board };

// Every switch is read by the serving threads and changed by the control socket while they
// run, so each one is an atomic; the random source behind the shares has its own lock. A set
// holds every switch; only those of its face take effect where it is used.
struct Faults {
    // Serial module face.
    std::atomic<bool> silent{false};      // the module sends nothing at all
    std::atomic<int> dropPercent{0};      // share of outgoing lines that are lost
    std::atomic<int> garblePercent{0};    // share of outgoing lines sent damaged
    std::atomic<int> corruptPercent{0};   // share of reply lines whose values change, checksum kept
    std::atomic<int> lateMs{0};           // every reply leaves this much later
    // Board endpoint face (get, set and properties calls; release always succeeds).
    std::atomic<int> failPercent{0};      // share of calls failed with an error number
    std::atomic<int> errorPercent{0};     // share of get/set calls given an error reply
    std::atomic<uint32_t> errorClass{6};  // class and code of injected error replies
    std::atomic<uint32_t> errorCode{5};
    std::atomic<int> endpointLateMs{0};   // every reply leaves this much later
    std::atomic<bool> hang{false};        // calls are never answered while this is on
    // The next upload of an image kind fails: bit 0 firmware, bit 1 FPGA. Each bit is taken
    // by the upload it fails.
    std::atomic<int> imageFail{0};
    std::atomic<int> imageFailAt{60};     // the percentage at which such an upload fails

    // The face of the switch named in "name=value"; false with a reason for an unknown name.
    static bool FaceOf(const std::string& setting, FaultFace* face, std::string* why);
    // Applies one "name=value" switch; false with a reason in *why for a bad name or value.
    bool Apply(const std::string& setting, std::string* why);
    // The switches of one face as "name=value" words, for the control socket and -v.
    std::string Describe(FaultFace face) const;
    // Every switch of the face back off (error class and code and the failure percentage,
    // which only say how a switch misbehaves, are kept).
    void Clear(FaultFace face);
    // True (and the percentage in *atPercent) when the next upload of `kind` (0 firmware,
    // 1 FPGA) is to fail; the switch for that kind is then off.
    bool TakeImageFail(uint32_t kind, int* atPercent);
    // True for a share of calls given in percent (0 never, 100 always).
    bool Roll(int percent);
    void Seed(uint32_t seed);

private:
    std::mutex rngMu_;
    std::mt19937 rng_{12345};
};

}  // namespace horixsim
