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
    bool Start(uint32_t kind, const uint32_t header[3], int64_t nowMs);
    bool Data(uint32_t kind, const uint8_t* block, int64_t nowMs);
    bool End(uint32_t kind, const uint8_t trailer[4], uint32_t trailerWord, int64_t nowMs);
    void Cancel();
    UpdateState State(int64_t nowMs);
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
    };
    void Settle(int64_t nowMs);
    Job* Downloading(uint32_t kind);
    void Fail(Job& job);

    int phaseMs_;
    std::deque<Job> jobs_;
    UpdateState last_{0, 0, 0};
    StoredImage stored_[2];
};

// CRC-32 (IEEE, reflected) of a byte run.
uint32_t Crc32(const uint8_t* data, size_t n);

}  // namespace horixsim
