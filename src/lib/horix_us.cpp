// SPDX-License-Identifier: MIT
// Image update family: start, data blocks, end, cancel and progress of an image upload.
#include <cstddef>

#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

constexpr uint8_t kCat = HORIX_CAT_US;
// The start request leads with the image kind (header word 2), then repeats all three words.
constexpr Segment kStartSegs[] = {{offsetof(HORIX_US_HeaderObj, imageKind), 0, 4, 0}, {0, 4, 12, 0}};
constexpr Layout kStart = {kStartSegs, 2, 1, sizeof(HORIX_US_HeaderObj), 16};

// A null record here counts as a missing board, as it always has for these two.
constexpr CallPlan kStartCall = {
    Msg("HORIX_US_start", kCat, 0, kDirSet, desc::kUsStart, nullptr), {Rec(0, kStart)}, {}, HORIX_ERR_BOARD};
constexpr CallPlan kData = {Msg("HORIX_US_data", kCat, 1, kDirSet, desc::kUsData, nullptr), {Rec(0, kWhole<1028>)}, {}};
constexpr CallPlan kEnd = {Msg("HORIX_US_end", kCat, 2, kDirSet, desc::kUsEnd, nullptr), {Rec(0, kWhole<12>)}, {}};
constexpr CallPlan kCancel = {Msg("HORIX_US_cancel", kCat, 3, kDirSet, desc::kU32, nullptr), {Val(0)}, {}};
constexpr CallPlan kGetState = {
    Msg("HORIX_US_getState", kCat, 4, kDirGet, nullptr, desc::kU32x3), {}, {Rec(0, kWhole<12>)}};
constexpr CallPlan kStartOC = {Msg("HORIX_US_startOC", kCat, 5, kDirSet, desc::kUsStartOc, nullptr),
                               {Rec(0, kWhole<8>), Rec(1, kWhole<12>)},
                               {},
                               HORIX_ERR_BOARD};

constexpr const CallPlan* kTable[] = {&kStartCall, &kData, &kEnd, &kCancel, &kGetState, &kStartOC};
static_assert(sizeof(HORIX_US_DataObj) == 1028 && sizeof(HORIX_US_EndObj) == 12 && sizeof(HORIX_US_StateObj) == 12);

}  // namespace

std::span<const CallPlan* const> UsCalls() { return kTable; }

}  // namespace horix

using horix::Call;
using B = HORIX_BoardObj;

extern "C" {

int HORIX_US_start(B* b, const HORIX_US_HeaderObj* h) { return Call(horix::kStartCall, b, {h}); }
int HORIX_US_data(B* b, const HORIX_US_DataObj* d) { return Call(horix::kData, b, {d}); }
int HORIX_US_end(B* b, const HORIX_US_EndObj* e) { return Call(horix::kEnd, b, {e}); }
int HORIX_US_cancel(B* b, uint32_t v) { return Call(horix::kCancel, b, {v}); }
int HORIX_US_getState(B* b, HORIX_US_StateObj* s) { return Call(horix::kGetState, b, {s}); }
int HORIX_US_startOC(B* b, const HORIX_US_OcCtrlObj* c, const HORIX_US_OcParamObj* p) {
    return Call(horix::kStartOC, b, {c, p});
}

}  // extern "C"
