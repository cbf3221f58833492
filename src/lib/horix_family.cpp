// SPDX-License-Identifier: MIT
// The one body behind all family functions, driven by each function's CallPlan.
#include "horix_family.h"

#include <cstring>

#include "horix_message.h"

namespace horix {
namespace {

// Host-form records are no larger than the message layer's own areas.
constexpr uint32_t kRequestRecordMax = HORIX_MSG_REQUEST_AREA;
constexpr uint32_t kReplyRecordMax = HORIX_MSG_REPLY_AREA;

const Arg& ArgAt(std::initializer_list<Arg> args, uint8_t i) { return args.begin()[i]; }

bool PointersPresent(const Step* steps, std::initializer_list<Arg> args) {
    for (int i = 0; i < kMaxSteps && steps[i].kind != Piece::End; ++i) {
        if (steps[i].kind == Piece::Record && ArgAt(args, steps[i].arg).ptr == nullptr) return false;
    }
    return true;
}

uint32_t LayoutHostSize(const Layout& l) { return static_cast<uint32_t>(l.repeat) * l.hostStride; }

// Caller's record -> host form.
void PackRecord(const Layout& l, const uint8_t* rec, uint8_t* host) {
    for (unsigned r = 0; r < l.repeat; ++r) {
        for (unsigned s = 0; s < l.count; ++s) {
            const Segment& seg = l.segs[s];
            std::memcpy(host + r * l.hostStride + seg.host, rec + r * l.recStride + seg.rec, seg.len);
        }
    }
}

// Host form -> caller's record: only the segments are touched, so fields the message does not
// carry (mode, password, the tail of softwareTime) keep what the caller had.
void UnpackRecord(const Layout& l, const uint8_t* host, uint8_t* rec) {
    for (unsigned r = 0; r < l.repeat; ++r) {
        for (unsigned s = 0; s < l.count; ++s) {
            const Segment& seg = l.segs[s];
            uint8_t* to = rec + r * l.recStride + seg.rec;
            if (seg.clear > 0) std::memset(to, 0, seg.clear);
            std::memcpy(to, host + r * l.hostStride + seg.host, seg.len);
        }
    }
}

uint32_t BuildRequest(const Step* steps, std::initializer_list<Arg> args, uint8_t* host) {
    uint32_t pos = 0;
    for (int i = 0; i < kMaxSteps && steps[i].kind != Piece::End; ++i) {
        const Step& st = steps[i];
        if (st.kind == Piece::Const || st.kind == Piece::Value) {
            store_host32(host + pos, st.kind == Piece::Const ? st.value : ArgAt(args, st.arg).value);
            pos += 4;
        } else if (st.kind == Piece::Record) {
            PackRecord(*st.layout, static_cast<const uint8_t*>(ArgAt(args, st.arg).ptr), host + pos);
            pos += LayoutHostSize(*st.layout);
        }
    }
    return pos;
}

void DeliverReply(const Step* steps, std::initializer_list<Arg> args, const uint8_t* host) {
    uint32_t pos = 0;
    for (int i = 0; i < kMaxSteps && steps[i].kind != Piece::End; ++i) {
        const Step& st = steps[i];
        if (st.kind == Piece::Skip) {
            pos += st.value;
        } else if (st.kind == Piece::Record) {
            // Output pointers arrive as const void* in Arg; they are the caller's writable storage.
            UnpackRecord(*st.layout, host + pos, static_cast<uint8_t*>(const_cast<void*>(ArgAt(args, st.arg).ptr)));
            pos += LayoutHostSize(*st.layout);
        }
    }
}

}  // namespace

int Call(const CallPlan& plan, HORIX_BoardObj* board, std::initializer_list<Arg> args) noexcept {
    if (board == nullptr) return HORIX_ERR_BOARD;
    if (!PointersPresent(plan.req, args) || !PointersPresent(plan.rep, args)) return plan.nullStatus;
    const MessageShape& m = plan.shape;

    uint8_t request[kRequestRecordMax];
    const uint32_t reqLen = RequestLength(m);
    const uint32_t repArea = ReplyAreaSize(m);
    if (reqLen > kRequestRecordMax || repArea > kReplyRecordMax) return HORIX_ERR_SIZE;
    if (reqLen > 0) {
        // Time sets send the longest variant's length; the bytes past this variant stay zero.
        std::memset(request, 0, reqLen);
        BuildRequest(plan.req, args, request);
    }
    uint8_t reply[kReplyRecordMax];
    const int rc = HORIX_msgSend(m.category, m.action, m.direction, reqLen, reqLen > 0 ? request : nullptr,
                                 m.reqDesc, m.repDesc, reply, repArea, board);
    if (rc != 0) return rc;
    DeliverReply(plan.rep, args, reply);
    return HORIX_OK;
}

}  // namespace horix
