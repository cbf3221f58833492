// SPDX-License-Identifier: MIT
// Host-reference family: validity, time, local settings, time scale and id of a host reference.
#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

// Describes nine calls as constant CallPlan rows and exports a C function for each. A wrapper
// packs its parameters into a brace list and passes it with its row to the shared Call, doing no
// conversion itself. The numbers in Val and Rec are positions in that list, so a row and its
// wrapper must change together. Get and set of one item share an action number and differ in
// direction.
constexpr uint8_t kCat = HORIX_CAT_HR;
constexpr Step kInst = Val(0);

constexpr CallPlan kGetValidity = {Msg("HORIX_HR_getValidity", kCat, 0, kDirGet, desc::kU32, desc::kU32x2),
                                   {kInst},
                                   {Rec(1, kU32), Rec(2, kU32)}};
constexpr CallPlan kSetValidity = {
    Msg("HORIX_HR_setValidity", kCat, 0, kDirSet, desc::kU32x3, nullptr), {kInst, Val(1), Val(2)}, {}};
constexpr CallPlan kSetTime = {
    Msg("HORIX_HR_setTime", kCat, 1, kDirSet, desc::kU32x7, nullptr), {kInst, Rec(1, kWhole<24>)}, {}};
constexpr CallPlan kGetLocal = {
    Msg("HORIX_HR_getLocal", kCat, 2, kDirGet, desc::kU32, desc::kHrLocalRep), {kInst}, {Rec(1, kWhole<44>)}};
constexpr CallPlan kSetLocal = {
    Msg("HORIX_HR_setLocal", kCat, 2, kDirSet, desc::kHrLocalReq, nullptr), {kInst, Rec(1, kWhole<44>)}, {}};
constexpr CallPlan kGetTimeScale = {
    Msg("HORIX_HR_getTimeScale", kCat, 3, kDirGet, desc::kU32, desc::kU32), {kInst}, {Rec(1, kU32)}};
// The value is argument 1 as a pointer, so this row needs Rec with a 4-byte layout; Val would suit
// a parameter passed by value, as in kSetValidity.
constexpr CallPlan kSetTimeScale = {
    Msg("HORIX_HR_setTimeScale", kCat, 3, kDirSet, desc::kHrTimeScaleReq, nullptr), {kInst, Rec(1, kU32)}, {}};
constexpr CallPlan kGetRefId = {
    Msg("HORIX_HR_getRefId", kCat, 4, kDirGet, desc::kU32, desc::kRef4), {kInst}, {Rec(1, kText<4>)}};
// No instance is sent, so the output pointer is argument 0 here and not 1.
constexpr CallPlan kGetNumInst = {Msg("HORIX_HR_getNumInst", kCat, 5, kDirGet, nullptr, desc::kU32), {}, {Rec(0, kU32)}};

constexpr const CallPlan* kTable[] = {
    &kGetValidity, &kSetValidity, &kSetTime, &kGetLocal, &kSetLocal, &kGetTimeScale, &kSetTimeScale,
    &kGetRefId,    &kGetNumInst,
};
// Adding a row to the table means raising this count too, or the build stops.
static_assert(std::size(kTable) == 9);
// Both local-settings rows use kWhole<44>, so a change in the struct's size must be matched there.
static_assert(sizeof(HORIX_HR_LocalObj) == 44);

}  // namespace

std::span<const CallPlan* const> HrCalls() { return kTable; }

}  // namespace horix

using horix::Call;
using B = HORIX_BoardObj;

extern "C" {

int HORIX_HR_getValidity(B* b, uint32_t i, uint32_t* v1, uint32_t* v2) { return Call(horix::kGetValidity, b, {i, v1, v2}); }
int HORIX_HR_setValidity(B* b, uint32_t i, uint32_t v1, uint32_t v2) { return Call(horix::kSetValidity, b, {i, v1, v2}); }
int HORIX_HR_setTime(B* b, uint32_t i, const HORIX_TimeObj* t) { return Call(horix::kSetTime, b, {i, t}); }
int HORIX_HR_getLocal(B* b, uint32_t i, HORIX_HR_LocalObj* r) { return Call(horix::kGetLocal, b, {i, r}); }
int HORIX_HR_setLocal(B* b, uint32_t i, const HORIX_HR_LocalObj* r) { return Call(horix::kSetLocal, b, {i, r}); }
int HORIX_HR_getTimeScale(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetTimeScale, b, {i, v}); }
int HORIX_HR_setTimeScale(B* b, uint32_t i, const uint32_t* v) { return Call(horix::kSetTimeScale, b, {i, v}); }
int HORIX_HR_getRefId(B* b, uint32_t i, char* id) { return Call(horix::kGetRefId, b, {i, id}); }
int HORIX_HR_getNumInst(B* b, uint32_t* n) { return Call(horix::kGetNumInst, b, {n}); }

}  // extern "C"
