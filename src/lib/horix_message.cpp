// SPDX-License-Identifier: MIT
// One message exchange: convert the request, transact through get or set, decode the reply.
#include "horix_message.h"

#include <cstring>

#include "horix_marshal.h"
#include "horix_shapes.h"

namespace {

// Runs one exchange in three stages: the request record is converted into a stack buffer, sent
// through get or set, and the reply is converted into the caller's record. An error reply takes
// the same decoding path with its own descriptor and is then turned into a return code. Local
// conversion failures and transport statuses are returned as they are.
constexpr uint32_t kErrorClassOfCodes = 6;

// Board errors arrive as an error record instead of the reply.
int MapBoardError(const uint8_t* rec) {
    const uint32_t errClass = horix::load_host32(rec);
    const uint32_t errCode = horix::load_host32(rec + 4);
    // The record must already be in host form. Class 6 with code 3 gives 20003; class 2 gives
    // 10002 and its code is dropped.
    if (errClass == kErrorClassOfCodes) return static_cast<int>(HORIX_ERR_CODE_BASE + errCode);
    return static_cast<int>(HORIX_ERR_CLASS_BASE + errClass);
}

}  // namespace

extern "C" {

int HORIX_msgTransact(uint8_t category, uint8_t action, uint16_t direction, const void* req,
                      uint32_t reqLen, void* rep, uint32_t repCap, uint32_t* repLen,
                      HORIX_BoardObj* board) {
    // The action stays in the low byte: category 3, action 4 gives 772.
    const uint32_t msgId = static_cast<uint32_t>(category) * 256u + action;
    if (direction == 0) return HORIX_get(board, 1, msgId, req, reqLen, rep, repCap, repLen);
    return HORIX_set(board, 1, msgId, req, reqLen, rep, repCap, repLen);
}

int HORIX_msgDecode(int status, uint32_t repLen, void* repRec, uint32_t repRecSize, const void* rep,
                    const uint8_t* repDesc) {
#if HORIX_TRACE
    HORIX_hexDump(rep, repLen);
    if (status == HORIX_STATUS_ERROR_REPLY) {
        HORIX_descDump(horix::kErrorRecordDesc);
    } else if (repDesc != nullptr) {
        HORIX_descDump(repDesc);
    }
#endif
    // HORIX_marshal clears no more than the reply's length, so a short reply would leave old data
    // in the record's tail without this.
    if (repRecSize > 0) std::memset(repRec, 0, repRecSize);
    if (status == HORIX_STATUS_ERROR_REPLY)
        return HORIX_marshal(rep, repRec, horix::kErrorRecordDesc, repLen, repRecSize);
    if (repDesc == nullptr) return 0;
    return HORIX_marshal(rep, repRec, repDesc, repLen, repRecSize);
}

int HORIX_msgSend(uint8_t category, uint8_t action, uint16_t direction, uint32_t reqLen,
                  const void* reqRec, const uint8_t* reqDesc, const uint8_t* repDesc, void* repRec,
                  uint32_t repRecSize, HORIX_BoardObj* board) {
    uint8_t request[HORIX_MSG_REQUEST_AREA];
    uint8_t reply[HORIX_MSG_REPLY_AREA];
    // If any of the three is missing, the message goes out with a null payload and length 0.
    const bool hasRequest = reqLen > 0 && reqDesc != nullptr && reqRec != nullptr;
    if (hasRequest) {
#if HORIX_TRACE
        HORIX_hexDump(reqRec, reqLen);
        HORIX_descDump(reqDesc);
#endif
        const int rc = HORIX_marshal(reqRec, request, reqDesc, reqLen, sizeof request);
        if (rc != 0) return rc;
    }
    uint32_t repLen = 0;
    const int status = HORIX_msgTransact(category, action, direction, hasRequest ? request : nullptr,
                                         hasRequest ? reqLen : 0, reply, sizeof reply, &repLen, board);
    // These statuses carry no reply to decode, so repRec is left untouched.
    if (status != 0 && status != HORIX_STATUS_ERROR_REPLY) return status;
    // The transport fills the first min(repLen, 1024) bytes of the reply area, so decoding never
    // reads bytes the exchange did not write.
    if (repLen > sizeof reply) return HORIX_ERR_SIZE;
    // An error record must always fit, whatever the caller's area.
    uint8_t errorRecord[HORIX_ERROR_RECORD_SIZE];
    const bool isError = status == HORIX_STATUS_ERROR_REPLY;
    // With room for 8 bytes or more, the caller's record itself receives the error class and code.
    void* target = isError && repRecSize < sizeof errorRecord ? errorRecord : repRec;
    const uint32_t targetSize = target == errorRecord ? sizeof errorRecord : repRecSize;
    const int rc = HORIX_msgDecode(status, repLen, target, targetSize, reply, repDesc);
    if (rc != 0) return rc;
    if (isError) return MapBoardError(static_cast<const uint8_t*>(target));
    return 0;
}

}  // extern "C"
