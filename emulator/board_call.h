// SPDX-License-Identifier: MIT
// One board request as the family handlers see it: host-form request in, host-form reply out.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "board_state.h"
#include "horix_marshal.h"

namespace horixsim {

// Board error classes of the emulator's error replies (class 6 carries a code).
enum ErrClass : uint32_t {
    kErrUnknownCategory = 1,  // code: the category
    kErrUnknownAction = 2,    // code: the action
    kErrBadLength = 3,        // code: the payload length the message needs
    kErrNoInstance = 4,       // code: the instance index asked for
    kErrRange = 5,            // code: the index that is out of range
    kErrRefused = 6,          // code: one of ErrCode
};
enum ErrCode : uint32_t {
    kCodeTableFull = 1,
    kCodeBadPassword = 2,
    kCodeNoUpdate = 3,
    kCodeBadValue = 4,
    kCodeInjected = 5,
};

struct Call {
    Board& board;
    int64_t nowMs;  // monotonic milliseconds
    std::vector<uint8_t> in;   // request payload, host form
    std::vector<uint8_t> out;  // reply payload, host form, sized to the reply descriptor
    const uint8_t* replyDesc = nullptr;  // a handler of a time variant chooses its own
    bool failed = false;
    uint32_t errClass = 0, errCode = 0;

    uint32_t In32(size_t off) const { return off + 4 <= in.size() ? horix::load_host32(&in[off]) : 0; }
    const uint8_t* InBytes(size_t off, size_t n) const {
        static const uint8_t kZeros[64] = {};
        return off + n <= in.size() ? &in[off] : kZeros;
    }
    void Out32(size_t off, uint32_t v) {
        if (off + 4 <= out.size()) horix::store_host32(&out[off], v);
    }
    void OutBytes(size_t off, const void* p, size_t n) {
        if (off < out.size()) std::memcpy(&out[off], p, off + n <= out.size() ? n : out.size() - off);
    }
    // Copies a record whose layout is the host form of its reply.
    template <typename R>
    void OutRecord(const R& r) { OutBytes(0, &r, sizeof r); }
    void Fail(uint32_t cls, uint32_t code) {
        failed = true;
        errClass = cls;
        errCode = code;
    }
    // The PTP module named by the instance index at the start of the request, or null after
    // an error reply.
    ModuleState* Module() {
        uint32_t i = In32(0);
        if (i >= board.modules.size()) {
            Fail(kErrNoInstance, i);
            return nullptr;
        }
        return &board.modules[i];
    }
};

using HandlerFn = void (*)(Call&);
struct HandlerRow {
    uint8_t category;
    uint8_t action;
    uint8_t dir;  // 0 get, 1 set
    HandlerFn fn;
};

std::span<const HandlerRow> PtpHandlers();
std::span<const HandlerRow> ClockStatusHandlers();
std::span<const HandlerRow> TableImageLogHandlers();

// Time variants: descriptors of a get reply and a set request by format (0 time, 1 BCD, 2 seconds).
const uint8_t* TimeReplyDesc(uint32_t format);
// Fills a time reply (tag and body, host form, at offset off) for scale time scaleMicros.
// False (and an error reply) for an unknown format.
bool PutTime(Call& c, size_t off, uint32_t format, int64_t scaleMicros);

}  // namespace horixsim
