// SPDX-License-Identifier: MIT
// Dispatch of board requests to the family handlers, over the library's message shapes.
#include "board_dispatch.h"

#include <algorithm>
#include <string>

#include "board_call.h"
#include "horix_endpoint_proto.h"
#include "horix_shapes.h"
#include "sim_log.h"

namespace horixsim {

namespace ep = horix::endpoint;

namespace {

// Answers one driver request inside the block that carried it. HandleBlock splits the message
// number, lets the fault switches inject an error, finds the handler and the message shape,
// converts the payload to host form, runs the handler under the board's lock and converts its
// reply back. Refusals go through ErrorReply, which writes a class and a code where the reply
// would stand. Header words are little-endian, the error record is big-endian. AllShapesHandled
// uses the same handler lookup to list messages without one.
HandlerFn FindHandler(uint8_t cat, uint8_t act, uint8_t dir, bool* knownCategory) {
    *knownCategory = false;
    for (auto rows : {PtpHandlers(), ClockStatusHandlers(), TableImageLogHandlers()}) {
        for (const HandlerRow& r : rows) {
            if (r.category != cat) continue;
            *knownCategory = true;
            if (r.action == act && r.dir == dir) return r.fn;
        }
    }
    return nullptr;
}

// The request descriptor of a message; time sets pick the variant named in the request.
const uint8_t* RequestDesc(const horix::MessageShape& shape, const uint8_t* data, uint32_t inLen, bool* badFormat) {
    *badFormat = false;
    // A shape without a size list has no variants to choose from, and a get uses the request
    // descriptor of its base shape.
    if (shape.sizeList == nullptr || shape.direction == horix::kDirGet) return shape.reqDesc;
    // formatWord counts 32-bit words, so a value of 1 means the format stands at byte 4 and at
    // least 8 bytes must have come in.
    size_t at = 4u * shape.formatWord;
    // A request too short to hold its format keeps the base descriptor, and the caller's length
    // check then decides on it.
    if (inLen < at + 4) return shape.reqDesc;
    const horix::MessageShape* v =
        horix::FindMessageShape(shape.category, shape.action, shape.direction, horix::load_be32(data + at));
    if (v == nullptr) {
        *badFormat = true;
        return nullptr;
    }
    return v->reqDesc;
}

// Both the class and the code take 4 bytes. With less than 8 bytes of room the record is cut: an
// outMax of 4 leaves just the class, 0 leaves the status word alone.
void ErrorReply(uint8_t* block, uint32_t outMax, uint32_t cls, uint32_t code) {
    uint32_t inLen = ep::load_le32(block + ep::kBlockInLen);
    uint8_t* reply = block + ep::kBlockData + inLen;
    uint32_t len = std::min<uint32_t>(8, outMax);
    uint8_t rec[8];
    horix::store_be32(rec, cls);
    horix::store_be32(rec + 4, code);
    std::copy(rec, rec + len, reply);
    ep::store_le32(block + ep::kBlockOutOffset, inLen);
    ep::store_le32(block + ep::kBlockOutLen, len);
    ep::store_le32(block + ep::kBlockStatus, ep::kStatusErrorReply);
}

}  // namespace

// A handler's changes stand even when the reply turns out not to fit, because the room is checked
// after the handler has run.
void HandleBlock(Board& board, Faults& faults, bool set, uint8_t* block, uint32_t n) {
    (void)n;
    uint16_t msgId = ep::load_le16(block + ep::kBlockMsgId);
    // The high byte is the category and the low byte the action: 0x0203 is category 2, action 3.
    uint8_t cat = static_cast<uint8_t>(msgId >> 8), act = static_cast<uint8_t>(msgId & 0xFF);
    uint32_t inLen = ep::load_le32(block + ep::kBlockInLen);
    uint32_t outMax = ep::load_le32(block + ep::kBlockOutMax);
    const uint8_t* data = block + ep::kBlockData;
    uint8_t dir = set ? 1 : 0;
    SIM_TRACE("board %d: %s category %u action %u, %u bytes in, room for %u", board.index, set ? "set" : "get",
              cat, act, inLen, outMax);

    // The roll comes before the lookup, so an injected error can hit a message that has no handler
    // too.
    if (faults.Roll(faults.errorPercent.load()))
        return ErrorReply(block, outMax, faults.errorClass.load(), faults.errorCode.load());

    bool knownCategory = false;
    HandlerFn fn = FindHandler(cat, act, dir, &knownCategory);
    const horix::MessageShape* shape = horix::FindMessageShape(cat, act, set ? horix::kDirSet : horix::kDirGet);
    if (fn == nullptr || shape == nullptr) {
        if (!knownCategory) return ErrorReply(block, outMax, kErrUnknownCategory, cat);
        return ErrorReply(block, outMax, kErrUnknownAction, act);
    }

    bool badFormat = false;
    const uint8_t* reqDesc = RequestDesc(*shape, data, inLen, &badFormat);
    if (badFormat) return ErrorReply(block, outMax, kErrRefused, kCodeBadValue);
    // Held until the function returns, so the handler and the conversion of its reply see one
    // consistent board state.
    std::lock_guard<std::mutex> lock(board.mu);
    Call call{board, SteadyMs(), {}, {}, shape->repDesc};
    if (reqDesc != nullptr) {
        uint32_t need = HORIX_descSize(reqDesc);
        // Bytes beyond the needed length are accepted and ignored; a shorter request is refused
        // with the needed length as the code.
        if (inLen < need) return ErrorReply(block, outMax, kErrBadLength, need);
        call.in.assign(need, 0);
        if (HORIX_marshal(data, call.in.data(), reqDesc, need, need) != 0)
            return ErrorReply(block, outMax, kErrBadLength, need);
    }
    // Fields the handler does not write go out as zero.
    if (call.replyDesc != nullptr) call.out.assign(HORIX_descSize(call.replyDesc), 0);

    fn(call);
    board.changed.notify_all();
    if (call.failed) return ErrorReply(block, outMax, call.errClass, call.errCode);

    uint32_t len = 0;
    // A set reports a length of 0, whatever its handler put into out.
    if (!set && call.replyDesc != nullptr) {
        len = static_cast<uint32_t>(call.out.size());
        if (len > outMax) return ErrorReply(block, outMax, kErrBadLength, len);
        uint8_t* reply = block + ep::kBlockData + inLen;
        if (HORIX_marshal(call.out.data(), reply, call.replyDesc, len, outMax) != 0)
            return ErrorReply(block, outMax, kErrBadLength, len);
    }
    // The reply follows the request data directly: 8 bytes in and 16 bytes of reply give offset 8
    // and length 16.
    ep::store_le32(block + ep::kBlockOutOffset, inLen);
    ep::store_le32(block + ep::kBlockOutLen, len);
    ep::store_le32(block + ep::kBlockStatus, 0);
}

// Names are appended to *missing, each followed by a space; what the string held before stays.
bool AllShapesHandled(std::string* missing) {
    bool all = true;
    for (const horix::MessageShape& s : horix::AllMessageShapes()) {
        bool known = false;
        if (FindHandler(s.category, s.action, s.direction == horix::kDirGet ? 0 : 1, &known) == nullptr) {
            all = false;
            *missing += std::string(s.name) + " ";
        }
    }
    return all;
}

}  // namespace horixsim
