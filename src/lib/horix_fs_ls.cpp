// SPDX-License-Identifier: MIT
// Stored image family (CRC, header, version of an image) and log family (errors, alarms, ids).
#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

// Describes the stored image and log calls as constant plans and exports one C function for each,
// which passes its arguments to the shared Call. Image calls send a kind and receive a result
// through a second pointer, while most log reads send nothing. Output sizes are fixed by the
// plan's layout, so the caller's buffer must be large enough; no length is passed. Each family has
// its own table.
constexpr uint8_t kFs = HORIX_CAT_FS;
constexpr uint8_t kLs = HORIX_CAT_LS;

// Stored images are named through a pointer to their kind.
constexpr CallPlan OfImage(const char* name, uint8_t action, const uint8_t* rep, const Layout& l) {
    // Argument 0 is only read and argument 1 only written; both must be non-null.
    return {Msg(name, kFs, action, kDirGet, desc::kU32, rep), {Rec(0, kU32)}, {Rec(1, l)}};
}
constexpr CallPlan LogGet(const char* name, uint8_t action, const uint8_t* rep, const Layout& l) {
    return {Msg(name, kLs, action, kDirGet, nullptr, rep), {}, {Rec(0, l)}};
}

constexpr CallPlan kGetCrc = OfImage("HORIX_FS_getCrc", 0, desc::kU32, kU32);
// Differs from kGetCrc only in the action number, so the two must not be swapped.
constexpr CallPlan kCalcCrc = OfImage("HORIX_FS_calcCrc", 1, desc::kU32, kU32);
constexpr CallPlan kGetHeader = OfImage("HORIX_FS_getHeader", 2, desc::kU32x3, kWhole<12>);
// The version is 4 raw bytes: copied as they are, no terminator added.
constexpr CallPlan kGetVersion = OfImage("HORIX_FS_getVersion", 3, desc::kRef4, kWhole<4>);

constexpr CallPlan kGetErrorLog = LogGet("HORIX_LS_getErrorLog", 0, desc::kErrorLog, kWhole<HORIX_LS_ERROR_LOG_SIZE>);
constexpr CallPlan kGetAlarm = {
    Msg("HORIX_LS_getAlarm", kLs, 1, kDirGet, desc::kU32, desc::kU32), {Rec(0, kU32)}, {Rec(1, kU32)}};
// Two Record steps pack two separate caller variables side by side: the first in request bytes 0
// to 3, the second in 4 to 7.
constexpr CallPlan kSetAlarm = {
    Msg("HORIX_LS_setAlarm", kLs, 1, kDirSet, desc::kU32x2, nullptr), {Rec(0, kU32), Rec(1, kU32)}, {}};
// kText<6> clears 7 bytes and copies 6, so even a reply that uses all six characters ends in a
// zero.
constexpr CallPlan kGetLsVersion = LogGet("HORIX_LS_getVersion", 2, desc::kLsVersion, kText<6>);
constexpr CallPlan kGetSerialNo = LogGet("HORIX_LS_getSerialNo", 3, desc::kSerialNo, kText<32>);

constexpr const CallPlan* kFsTable[] = {&kGetCrc, &kCalcCrc, &kGetHeader, &kGetVersion};
constexpr const CallPlan* kLsTable[] = {&kGetErrorLog, &kGetAlarm, &kSetAlarm, &kGetLsVersion, &kGetSerialNo};

}  // namespace

std::span<const CallPlan* const> FsCalls() { return kFsTable; }
std::span<const CallPlan* const> LsCalls() { return kLsTable; }

}  // namespace horix

using horix::Call;
using B = HORIX_BoardObj;

extern "C" {

int HORIX_FS_getCrc(B* b, const uint32_t* k, uint32_t* crc) { return Call(horix::kGetCrc, b, {k, crc}); }
int HORIX_FS_calcCrc(B* b, const uint32_t* k, uint32_t* crc) { return Call(horix::kCalcCrc, b, {k, crc}); }
int HORIX_FS_getHeader(B* b, const uint32_t* k, HORIX_US_HeaderObj* h) { return Call(horix::kGetHeader, b, {k, h}); }
// The buffer needs 4 bytes and must not be read as a C string.
int HORIX_FS_getVersion(B* b, const uint32_t* k, char* v) { return Call(horix::kGetVersion, b, {k, v}); }
// The buffer must hold HORIX_LS_ERROR_LOG_SIZE bytes.
int HORIX_LS_getErrorLog(B* b, unsigned char* log) { return Call(horix::kGetErrorLog, b, {log}); }
int HORIX_LS_getAlarm(B* b, const uint32_t* a, uint32_t* s) { return Call(horix::kGetAlarm, b, {a, s}); }
int HORIX_LS_setAlarm(B* b, const uint32_t* a, const uint32_t* s) { return Call(horix::kSetAlarm, b, {a, s}); }
int HORIX_LS_getVersion(B* b, char* v) { return Call(horix::kGetLsVersion, b, {v}); }
// The buffer needs 33 bytes: 32 characters and the terminator.
int HORIX_LS_getSerialNo(B* b, char* s) { return Call(horix::kGetSerialNo, b, {s}); }

}  // extern "C"
