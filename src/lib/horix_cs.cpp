// SPDX-License-Identifier: MIT
// Clock family: time scale, time in three formats, leap second, time zone and daylight saving.
#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

// Describes each clock call as a constant CallPlan and exports a thin C function that hands the
// plan and its arguments to the shared Call. The small builders fix the shape of a plan: which
// argument fills the request and which one receives the reply. Call then checks the pointers,
// builds the request, sends it, and copies the reply out only after a zero status. Where a value
// has both a get and a set, the two share an action number and differ in direction. No state is
// kept here; the plans are also collected in one table for CsCalls.
constexpr uint8_t kCat = HORIX_CAT_CS;
constexpr uint8_t kTimeAction = 5;

// With no request steps, the pointer check covers only the output pointer, and four reply bytes go
// to argument 0.
constexpr CallPlan GetU32(const char* name, uint8_t action) {
    return {Msg(name, kCat, action, kDirGet, nullptr, desc::kU32), {}, {Rec(0, kU32)}};
}
// The new value is read through a pointer, so a null one returns the plan's nullStatus before
// anything is sent.
constexpr CallPlan SetU32(const char* name, uint8_t action) {
    return {Msg(name, kCat, action, kDirSet, desc::kU32, nullptr), {Rec(0, kU32)}, {}};
}
// The step keeps the address of l, so pass only layouts with static storage, such as kWhole<N>.
constexpr CallPlan GetRecord(const char* name, uint8_t action, const uint8_t* d, const Layout& l) {
    return {Msg(name, kCat, action, kDirGet, nullptr, d), {}, {Rec(0, l)}};
}
constexpr CallPlan SetRecord(const char* name, uint8_t action, const uint8_t* d, const Layout& l) {
    return {Msg(name, kCat, action, kDirSet, d, nullptr), {Rec(0, l)}, {}};
}
// A time get sends its format and copies the body behind the tag, which it does not compare.
constexpr CallPlan GetTime(const char* name, uint32_t format, const uint8_t* rep, Step out1, Step out2 = {}) {
    // Skip(4) moves the read position past the tag, so in getTimeSec out1 takes reply bytes 4 to 7
    // and out2 bytes 8 to 11. An omitted out2 is an End step, which stops the copy.
    return {TimeMsg(name, kCat, kTimeAction, kDirGet, desc::kU32, rep, desc::kTimeGetReplyList,
                    static_cast<int32_t>(format), 0),
            {Const(format)},
            {Skip(4), out1, out2}};
}
// A time set sends the format twice (selector and tag), then the body.
constexpr CallPlan SetTime(const char* name, uint32_t format, const uint8_t* req, Step in1, Step in2 = {}) {
    // These four steps use up kMaxSteps, so a third body part would not fit. The body starts at
    // byte 8: setTimeSec fills 16 bytes and setTimeBcd 36, and Call has zeroed the request
    // beforehand.
    return {TimeMsg(name, kCat, kTimeAction, kDirSet, req, nullptr, desc::kTimeSetRequestList,
                    static_cast<int32_t>(format), 0),
            {Const(format), Const(format), in1, in2},
            {}};
}

constexpr CallPlan kGetTimeScale = GetU32("HORIX_CS_getTimeScale", 1);
constexpr CallPlan kSetTimeScale = SetU32("HORIX_CS_setTimeScale", 1);
// The time scale goes out from the record's first field, the offset comes back into its second.
constexpr CallPlan kGetTimeScaleOff = {Msg("HORIX_CS_getTimeScaleOff", kCat, 2, kDirGet, desc::kU32, desc::kU32),
                                       {Rec(0, kU32)},
                                       {Rec(0, kU32At<4>)}};
// Unlike the get, both words go out, so the caller must fill the whole 8-byte record.
constexpr CallPlan kSetTimeScaleOff = SetRecord("HORIX_CS_setTimeScaleOff", 2, desc::kU32x2, kWhole<8>);
constexpr CallPlan kSubsecAdj = SetU32("HORIX_CS_subsecAdj", 3);
constexpr CallPlan kGetTime = GetTime("HORIX_CS_getTime", HORIX_TIME_FORMAT_TIME, desc::kTimeRep, Rec(0, kWhole<24>));
constexpr CallPlan kGetTimeBcd =
    GetTime("HORIX_CS_getTimeBcd", HORIX_TIME_FORMAT_BCD, desc::kTimeBcdRep, Rec(0, kWhole<28>));
// The two words land in separate caller variables, and if either pointer is null nothing is sent.
constexpr CallPlan kGetTimeSec =
    GetTime("HORIX_CS_getTimeSec", HORIX_TIME_FORMAT_SEC, desc::kTimeSecRep, Rec(0, kU32), Rec(1, kU32));
constexpr CallPlan kSetTime = SetTime("HORIX_CS_setTime", HORIX_TIME_FORMAT_TIME, desc::kTimeReq, Rec(0, kWhole<24>));
constexpr CallPlan kSetTimeBcd =
    SetTime("HORIX_CS_setTimeBcd", HORIX_TIME_FORMAT_BCD, desc::kTimeBcdReq, Rec(0, kWhole<28>));
// Val steps take the words by value. PointersPresent looks only at Record steps, so this plan
// never yields nullStatus.
constexpr CallPlan kSetTimeSec = SetTime("HORIX_CS_setTimeSec", HORIX_TIME_FORMAT_SEC, desc::kTimeSecReq, Val(0), Val(1));
// Get and set use the same descriptor and layout, so a change to the record must be made in both
// plans.
constexpr CallPlan kGetTimeDiscont = GetRecord("HORIX_CS_getTimeDiscont", 6, desc::kTimeDiscont, kWhole<52>);
constexpr CallPlan kSetTimeDiscont = SetRecord("HORIX_CS_setTimeDiscont", 6, desc::kTimeDiscont, kWhole<52>);
constexpr CallPlan kGetLeapSec = GetRecord("HORIX_CS_getLeapSec", 7, desc::kLeapSec, kWhole<28>);
constexpr CallPlan kSetLeapSec = SetRecord("HORIX_CS_setLeapSec", 7, desc::kLeapSec, kWhole<28>);
constexpr CallPlan kGetTimeZoneOff = GetU32("HORIX_CS_getTimeZoneOff", 8);
constexpr CallPlan kSetTimeZoneOff = SetU32("HORIX_CS_setTimeZoneOff", 8);
constexpr CallPlan kGetDstRule = GetRecord("HORIX_CS_getDstRule", 10, desc::kDstRule, kWhole<40>);
constexpr CallPlan kSetDstRule = SetRecord("HORIX_CS_setDstRule", 10, desc::kDstRule, kWhole<40>);
constexpr CallPlan kGetYear = GetU32("HORIX_CS_getYear", 11);
constexpr CallPlan kSetYear = SetU32("HORIX_CS_setYear", 11);
constexpr CallPlan kGetDstState = GetU32("HORIX_CS_getDstState", 12);
constexpr CallPlan kSetDstState = SetU32("HORIX_CS_setDstState", 12);

// Call takes its plan directly, not from this table, so a plan left out here would still run but
// be absent from CsCalls.
constexpr const CallPlan* kTable[] = {
    &kGetTimeScale,   &kSetTimeScale,   &kGetTimeScaleOff, &kSetTimeScaleOff, &kSubsecAdj,  &kGetTime,
    &kGetTimeBcd,     &kGetTimeSec,     &kSetTime,         &kSetTimeBcd,      &kSetTimeSec, &kGetTimeDiscont,
    &kSetTimeDiscont, &kGetLeapSec,     &kSetLeapSec,      &kGetTimeZoneOff,  &kSetTimeZoneOff,
    &kGetDstRule,     &kSetDstRule,     &kGetYear,         &kSetYear,         &kGetDstState, &kSetDstState,
};
// Adding or dropping an entry stops the build until this count is updated too.
static_assert(std::size(kTable) == 23);
// kWhole<N> copies N bytes with no look at the struct's real size. If a struct shrank below its N,
// a get would write past the caller's record, so a size change has to fail here.
static_assert(sizeof(HORIX_CS_TimeDiscontObj) == 52 && sizeof(HORIX_CS_LeapSecObj) == 28 &&
              sizeof(HORIX_CS_DstRuleObj) == 40 && sizeof(HORIX_TimeObj) == 24 && sizeof(HORIX_TimeBcdObj) == 28);

}  // namespace

// The span points at static storage, so it stays valid after the return.
std::span<const CallPlan* const> CsCalls() { return kTable; }

}  // namespace horix

using horix::Call;
using B = HORIX_BoardObj;

extern "C" {

// The position in the braces is the argument index the plan's steps use. A null board is refused
// before the pointers are checked.
int HORIX_CS_getTimeScale(B* b, uint32_t* v) { return Call(horix::kGetTimeScale, b, {v}); }
int HORIX_CS_setTimeScale(B* b, const uint32_t* v) { return Call(horix::kSetTimeScale, b, {v}); }
// The record is both input and output: set its first word before the call; only bytes 4 to 7 are
// written.
int HORIX_CS_getTimeScaleOff(B* b, HORIX_CS_TimeScaleOffObj* r) { return Call(horix::kGetTimeScaleOff, b, {r}); }
int HORIX_CS_setTimeScaleOff(B* b, const HORIX_CS_TimeScaleOffObj* r) { return Call(horix::kSetTimeScaleOff, b, {r}); }
int HORIX_CS_subsecAdj(B* b, const uint32_t* v) { return Call(horix::kSubsecAdj, b, {v}); }
// On a nonzero status the caller's record is left as it was.
int HORIX_CS_getTime(B* b, HORIX_TimeObj* t) { return Call(horix::kGetTime, b, {t}); }
int HORIX_CS_getTimeBcd(B* b, HORIX_TimeBcdObj* t) { return Call(horix::kGetTimeBcd, b, {t}); }
int HORIX_CS_getTimeSec(B* b, uint32_t* s, uint32_t* ss) { return Call(horix::kGetTimeSec, b, {s, ss}); }
int HORIX_CS_setTime(B* b, const HORIX_TimeObj* t) { return Call(horix::kSetTime, b, {t}); }
int HORIX_CS_setTimeBcd(B* b, const HORIX_TimeBcdObj* t) { return Call(horix::kSetTimeBcd, b, {t}); }
// Being uint32_t, s and ss pick Arg's by-value constructor, so zero is an ordinary value here and
// not a null pointer.
int HORIX_CS_setTimeSec(B* b, uint32_t s, uint32_t ss) { return Call(horix::kSetTimeSec, b, {s, ss}); }
int HORIX_CS_getTimeDiscont(B* b, HORIX_CS_TimeDiscontObj* r) { return Call(horix::kGetTimeDiscont, b, {r}); }
int HORIX_CS_setTimeDiscont(B* b, const HORIX_CS_TimeDiscontObj* r) { return Call(horix::kSetTimeDiscont, b, {r}); }
int HORIX_CS_getLeapSec(B* b, HORIX_CS_LeapSecObj* r) { return Call(horix::kGetLeapSec, b, {r}); }
int HORIX_CS_setLeapSec(B* b, const HORIX_CS_LeapSecObj* r) { return Call(horix::kSetLeapSec, b, {r}); }
int HORIX_CS_getTimeZoneOff(B* b, uint32_t* v) { return Call(horix::kGetTimeZoneOff, b, {v}); }
int HORIX_CS_setTimeZoneOff(B* b, const uint32_t* v) { return Call(horix::kSetTimeZoneOff, b, {v}); }
int HORIX_CS_getDstRule(B* b, HORIX_CS_DstRuleObj* r) { return Call(horix::kGetDstRule, b, {r}); }
int HORIX_CS_setDstRule(B* b, const HORIX_CS_DstRuleObj* r) { return Call(horix::kSetDstRule, b, {r}); }
int HORIX_CS_getYear(B* b, uint32_t* v) { return Call(horix::kGetYear, b, {v}); }
// The word is sent as given, and a nonzero status from HORIX_msgSend comes back unchanged.
int HORIX_CS_setYear(B* b, const uint32_t* v) { return Call(horix::kSetYear, b, {v}); }
int HORIX_CS_getDstState(B* b, uint32_t* v) { return Call(horix::kGetDstState, b, {v}); }
int HORIX_CS_setDstState(B* b, const uint32_t* v) { return Call(horix::kSetDstState, b, {v}); }

}  // extern "C"
