// SPDX-License-Identifier: MIT
// Status family: references, synchronisation, holdover, time stamps, uptime and reset.
#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

constexpr uint8_t kCat = HORIX_CAT_SS;
// The three time stamp calls share this action and differ only in the format they send.
constexpr uint8_t kTimestampAction = 6;

// Two texts of 4 board characters, each stored with a terminator.
constexpr Segment kRefSegs[] = {{0, 0, 4, 5}, {5, 4, 4, 5}};
// The board sends 8 bytes and the caller's object takes 10: the second text comes from reply byte
// 4 and lands at offset 5, after the first text's terminator.
constexpr Layout kRef = {kRefSegs, 2, 1, 10, 8};

// The request is empty, and the single reply word goes to the caller's argument 0, a pointer.
constexpr CallPlan GetU32(const char* name, uint8_t action) {
    return {Msg(name, kCat, action, kDirGet, nullptr, desc::kU32), {}, {Rec(0, kU32)}};
}
// Argument 0 is the value itself here, not a pointer to it.
constexpr CallPlan SetVal(const char* name, uint8_t action) {
    return {Msg(name, kCat, action, kDirSet, desc::kU32, nullptr), {Val(0)}, {}};
}
// A time stamp sends the event index and the format; the tag of the reply is skipped.
constexpr CallPlan GetStamp(const char* name, uint32_t format, const uint8_t* rep, Step out1, Step out2 = {}) {
    // The closing 1 says that request word 1 holds the format, so it must agree with the step
    // order below: word 0 is the event index, word 1 the constant.
    return {TimeMsg(name, kCat, kTimestampAction, kDirGet, desc::kU32x2, rep, desc::kTimeGetReplyList,
                    static_cast<int32_t>(format), 1),
            {Val(0), Const(format)},
            {Skip(4), out1, out2}};
}

constexpr CallPlan kGetRef = {Msg("HORIX_SS_getRef", kCat, 0, kDirGet, nullptr, desc::kRefPair), {}, {Rec(0, kRef)}};
constexpr CallPlan kGetMaxTfom = GetU32("HORIX_SS_getMaxTfom", 1);
constexpr CallPlan kSetMaxTfom = SetVal("HORIX_SS_setMaxTfom", 1);
constexpr CallPlan kGetTfom = GetU32("HORIX_SS_getTfom", 2);
constexpr CallPlan kGetSync = GetU32("HORIX_SS_getSync", 3);
constexpr CallPlan kGetHoldover = GetU32("HORIX_SS_getHoldover", 4);
constexpr CallPlan kGetHoldoverTO = GetU32("HORIX_SS_getHoldoverTO", 5);
constexpr CallPlan kSetHoldoverTO = SetVal("HORIX_SS_setHoldoverTO", 5);
// The output is argument 1 because argument 0 is the event index. The 24 bytes are the six 32-bit
// fields of the time object, read after the 4-byte tag.
constexpr CallPlan kGetTimestamp =
    GetStamp("HORIX_SS_getTimestamp", HORIX_TIME_FORMAT_TIME, desc::kTimeRep, Rec(1, kWhole<24>));
constexpr CallPlan kGetTimestampBcd =
    GetStamp("HORIX_SS_getTimestampBcd", HORIX_TIME_FORMAT_BCD, desc::kTimeBcdRep, Rec(1, kWhole<28>));
// The body is split over two caller pointers, arguments 1 and 2, instead of filling one object.
constexpr CallPlan kGetTimestampSec =
    GetStamp("HORIX_SS_getTimestampSec", HORIX_TIME_FORMAT_SEC, desc::kTimeSecRep, Rec(1, kU32), Rec(2, kU32));
constexpr CallPlan kGetUptime = GetU32("HORIX_SS_getUptime", 7);
// Unlike the SetVal calls, this one takes its word through a pointer, hence a record step in place
// of a value step.
constexpr CallPlan kReset = {Msg("HORIX_SS_reset", kCat, 8, kDirSet, desc::kU32, nullptr), {Rec(0, kU32)}, {}};
constexpr CallPlan kGetFreeRun = GetU32("HORIX_SS_getFreeRun", 9);

// Gather copies the shapes in this order, and a search without a format returns the first match,
// so the order of the three time stamp rows matters.
constexpr const CallPlan* kTable[] = {
    &kGetRef,       &kGetMaxTfom,      &kSetMaxTfom,      &kGetTfom,   &kGetSync,  &kGetHoldover, &kGetHoldoverTO,
    &kSetHoldoverTO, &kGetTimestamp,   &kGetTimestampBcd, &kGetTimestampSec, &kGetUptime, &kReset, &kGetFreeRun,
};
// A new call changes this count and also kFamilyFunctionCount in horix_shapes.cpp.
static_assert(std::size(kTable) == 14);
// The kRef layout writes at fixed offsets, so the object must stay two 5-byte texts with no
// padding.
static_assert(sizeof(HORIX_SS_RefObj) == 10);

}  // namespace

std::span<const CallPlan* const> SsCalls() { return kTable; }

}  // namespace horix

using horix::Call;
using B = HORIX_BoardObj;

extern "C" {

int HORIX_SS_getRef(B* b, HORIX_SS_RefObj* r) { return Call(horix::kGetRef, b, {r}); }
int HORIX_SS_getMaxTfom(B* b, uint32_t* v) { return Call(horix::kGetMaxTfom, b, {v}); }
int HORIX_SS_setMaxTfom(B* b, uint32_t v) { return Call(horix::kSetMaxTfom, b, {v}); }
int HORIX_SS_getTfom(B* b, uint32_t* v) { return Call(horix::kGetTfom, b, {v}); }
int HORIX_SS_getSync(B* b, uint32_t* v) { return Call(horix::kGetSync, b, {v}); }
int HORIX_SS_getHoldover(B* b, uint32_t* v) { return Call(horix::kGetHoldover, b, {v}); }
int HORIX_SS_getHoldoverTO(B* b, uint32_t* v) { return Call(horix::kGetHoldoverTO, b, {v}); }
int HORIX_SS_setHoldoverTO(B* b, uint32_t v) { return Call(horix::kSetHoldoverTO, b, {v}); }
int HORIX_SS_getTimestamp(B* b, uint32_t e, HORIX_TimeObj* t) { return Call(horix::kGetTimestamp, b, {e, t}); }
int HORIX_SS_getTimestampBcd(B* b, uint32_t e, HORIX_TimeBcdObj* t) { return Call(horix::kGetTimestampBcd, b, {e, t}); }
// The position in the braces is the argument number the plan refers to: e is 0, s is 1 and ss is
// 2.
int HORIX_SS_getTimestampSec(B* b, uint32_t e, uint32_t* s, uint32_t* ss) {
    return Call(horix::kGetTimestampSec, b, {e, s, ss});
}
int HORIX_SS_getUptime(B* b, uint32_t* v) { return Call(horix::kGetUptime, b, {v}); }
int HORIX_SS_reset(B* b, const uint32_t* v) { return Call(horix::kReset, b, {v}); }
int HORIX_SS_getFreeRun(B* b, uint32_t* v) { return Call(horix::kGetFreeRun, b, {v}); }

}  // extern "C"
