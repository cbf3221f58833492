// SPDX-License-Identifier: MIT
// The board's image update: the upload state machine and the images stored in flash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace horixsim {

struct StoredImage {
    uint32_t header[3];
    uint8_t version[4];  // the first four bytes of the image file
    uint32_t crc;        // the trailer word of the uploaded file
    uint32_t calcCrc;    // CRC-32 of the image without its 8-byte trailer
};

struct UpdateState {
    uint32_t kind, state, percent;
};

// Images arrive as start, 1024-byte data blocks and end; once ended, each image goes through
// "CRC Ram", "Erase", "Program" and "CRC Flash", one phase each `phaseMs`, one image at a
// time, and is then stored. Not thread-safe: the board's lock guards it.
class ImageUpdate {
public:
    explicit ImageUpdate(int phaseMs);

    // Each returns false for a call that makes no sense at all (data with no start, a kind
    // that is neither 0 nor 1); a transfer that goes wrong is reported as state 6 instead.
    // failAtPercent >= 0 makes this upload fail on purpose once it reaches that percentage:
    // below 20 while it arrives (or at its end when no length is announced), else while it is
    // programmed.
    bool Start(uint32_t kind, const uint32_t header[3], int64_t nowMs, int failAtPercent = -1);
    bool Data(uint32_t kind, const uint8_t* block, int64_t nowMs);
    bool End(uint32_t kind, const uint8_t trailer[4], uint32_t trailerWord, int64_t nowMs);
    void Cancel();
    UpdateState State(int64_t nowMs);
    // The state of one kind alone: in progress, else its own last outcome.
    UpdateState KindState(uint32_t kind, int64_t nowMs);
    // The image stored for kind 0 (firmware) or 1 (FPGA).
    const StoredImage& Stored(uint32_t kind) { return stored_[kind & 1]; }

private:
    struct Job {
        uint32_t kind;
        uint32_t header[3];
        std::vector<uint8_t> bytes;
        uint32_t length;  // announced length (third header word), 0 when not announced
        bool ended = false;
        bool failed = false;
        int64_t doneAtMs = 0;  // end of the download
        int failAt = -1;       // percentage at which it fails on purpose; -1: it does not
    };
    void Settle(int64_t nowMs);
    // Stores an image that went through every phase.
    void Store(const Job& j);
    Job* Downloading(uint32_t kind);
    void Fail(Job& job, uint32_t percent = 0);
    void Failed(uint32_t kind, uint32_t percent = 0);
    // The progress of a job still in the queue, if there is one of that kind (any kind: 2).
    bool InProgress(uint32_t kind, int64_t nowMs, UpdateState* out) const;

    int phaseMs_;
    std::deque<Job> jobs_;
    // Each image keeps its own last outcome, so that a failure of one is not hidden by the
    // other finishing; a new start of that kind clears it.
    UpdateState outcome_[2] = {{0, 0, 0}, {1, 0, 0}};
    uint64_t outcomeSeq_[2] = {0, 0};  // order of the outcomes; 0: none yet
    uint64_t seq_ = 0;
    StoredImage stored_[2];
};

// CRC-32 (IEEE, reflected) of a byte run.
uint32_t Crc32(const uint8_t* data, size_t n);

}  // namespace horixsim
