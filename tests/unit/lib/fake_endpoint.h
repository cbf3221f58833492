// SPDX-License-Identifier: MIT
// An in-process board endpoint for the library tests: a thread serving one socket in a temp dir.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace horix_test {

// What the endpoint does with one get or set frame.
struct Script {
    uint32_t status = 0;                 // driver status written into the block
    std::vector<uint8_t> payload = {};   // reply bytes written at data + outOffset (cut at the block end)
    int64_t outLen = -1;                 // outLen to report; -1: payload size
    int64_t outOffset = -1;              // moved outOffset; -1: leave it
    uint32_t error = 0;                  // non-zero: a failed reply with this error number
    int64_t frameLen = -1;               // reply length word to send instead of N (and that many bytes)
    bool hangUp = false;                 // close the connection instead of answering
    bool silent = false;                 // never answer
};

struct Frame {
    uint32_t code;
    std::vector<uint8_t> buf;
};

class FakeEndpoint {
public:
    // Serves <temp dir>/<name> and points HORIX_DEVICE_DIR at the temp dir.
    explicit FakeEndpoint(std::string name = "horixpci0");
    ~FakeEndpoint();
    FakeEndpoint(const FakeEndpoint&) = delete;
    FakeEndpoint& operator=(const FakeEndpoint&) = delete;

    // Scripts for the coming get/set frames, in order; with none left the endpoint answers
    // completed with no reply bytes.
    void Push(Script s);
    // Scripts for the coming release frames (only error / hangUp / silent are used).
    void PushRelease(Script s);
    // Script for the coming board-properties frames.
    void SetProps(uint32_t word) { props_ = word; }
    void FailProps(uint32_t error) { propsError_ = error; }
    // Every frame received so far, in order.
    std::vector<Frame> Frames();
    // The last get/set/wait frame.
    Frame Last();
    const std::string& Dir() const { return dir_; }
    const std::string& Path() const { return path_; }

private:
    void Serve();
    void Answer(int fd);

    std::string dir_;
    std::string path_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mu_;
    std::deque<Script> scripts_;
    std::deque<Script> releases_;
    std::vector<Frame> frames_;
    uint32_t props_ = 0;
    uint32_t propsError_ = 0;
};

// Parsed driver request block of a get/set frame.
struct Block {
    uint16_t dest, msgId;
    uint32_t reserved, inLen, outOffset, outMax, outLen, status;
    std::vector<uint8_t> payload;  // the inLen request bytes
};
Block ParseBlock(const std::vector<uint8_t>& buf);

// "00 01 0a" (spaces ignored) -> bytes.
std::vector<uint8_t> Hex(const std::string& text);
std::string ToHex(const uint8_t* p, size_t n);

}  // namespace horix_test
