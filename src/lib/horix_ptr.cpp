// SPDX-License-Identifier: MIT
// PTP module family: every function is one row of the table below, run by the shared body.
#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

// Builds 34 calls from a few row shapes and exports each as a C function. The constexpr helpers
// fill in the parts that rows have in common, so most rows state just a name, an action number
// and, for records, a descriptor and a layout. At run time a wrapper passes its row and its
// parameters, in order, to the shared Call. The descriptor covers the message payload while the
// layout maps it to the caller's struct, so the two must agree on size.
constexpr uint8_t kCat = HORIX_CAT_PTR;

// Module information: the reserved bytes are cleared, softwareTime gets its first 9 bytes only.
constexpr Segment kModuleInfoSegs[] = {{0, 0, 9, 0}, {9, 9, 0, 3}, {12, 12, 12, 0}, {24, 24, 9, 9}};
// Four segments, applied to one record of 36 bytes on both sides. The last segment starts at 24
// and copies 9 bytes, so bytes 33 to 35 belong to no segment.
constexpr Layout kModuleInfo = {kModuleInfoSegs, 4, 1, 36, 36};
// Unit settings: `mode` (record offset 12) is not part of the message.
constexpr Segment kUnitSegs[] = {{0, 0, 12, 0}, {16, 12, 16, 0}};
// The record has 32 bytes and the message 28, since 12 + 16 are copied. What follows `mode` moves
// down by four: record offset 16 is message offset 12.
constexpr Layout kUnit = {kUnitSegs, 2, 1, 32, 28};

// Argument 0 of the wrapper's list, which is the instance number in the rows that use this step.
constexpr Step kInst = Val(0);

// Get record: instance in, record out. Set record: instance and record in.
constexpr CallPlan GetRec(const char* name, uint8_t action, const uint8_t* rep, const Layout& l) {
    // `rep` describes the reply alone, without the instance, so its size is that of the layout's
    // message side. The record pointer is argument 1.
    return {Msg(name, kCat, action, kDirGet, desc::kU32, rep), {kInst}, {Rec(1, l)}};
}
constexpr CallPlan SetRec(const char* name, uint8_t action, const uint8_t* req, const Layout& l) {
    // `req` must cover the instance word and then the record, in the order of the steps. It is
    // therefore 4 bytes longer than the layout's message side.
    return {Msg(name, kCat, action, kDirSet, req, nullptr), {kInst, Rec(1, l)}, {}};
}
constexpr CallPlan GetVal(const char* name, uint8_t action) {
    // The result goes out through a pointer, so argument 1 is a Rec step with a 4-byte layout
    // although it is a single number.
    return {Msg(name, kCat, action, kDirGet, desc::kU32, desc::kU32), {kInst}, {Rec(1, kU32)}};
}
constexpr CallPlan SetVal(const char* name, uint8_t action) {
    // Here argument 1 is the number itself, hence Val and not Rec. The two request words are the
    // instance and the value.
    return {Msg(name, kCat, action, kDirSet, desc::kU32x2, nullptr), {kInst, Val(1)}, {}};
}
constexpr CallPlan Command(const char* name, uint8_t action) {
    // The instance is the whole request, and neither a value nor a reply record is involved.
    return {Msg(name, kCat, action, kDirSet, desc::kU32, nullptr), {kInst}, {}};
}

constexpr CallPlan kGetModuleInfo = GetRec("HORIX_PTR_getModuleInfo", 1, desc::kModuleInfoRep, kModuleInfo);
constexpr CallPlan kGetEthernetItf = GetRec("HORIX_PTR_getEthernetItf", 2, desc::kEthernetRep, kWhole<20>);
// Shares action 2 with the get; the direction given to Msg is what tells the two apart.
constexpr CallPlan kSetEthernetItf = SetRec("HORIX_PTR_setEthernetItf", 2, desc::kEthernetReq, kWhole<20>);
constexpr CallPlan kGetClockSettings = GetRec("HORIX_PTR_getClockSettings", 3, desc::kU32x2, kWhole<8>);
// Three words against the two of the get: 4 bytes of instance plus the 8-byte record make 12.
constexpr CallPlan kSetClockSettings = SetRec("HORIX_PTR_setClockSettings", 3, desc::kU32x3, kWhole<8>);
constexpr CallPlan kGetUnitSettings = GetRec("HORIX_PTR_getUnitSettings", 4, desc::kUnitRep, kUnit);
// The payload after the instance is 28 bytes, not the 32 of the struct, so a value the caller puts
// in `mode` is not sent by this call.
constexpr CallPlan kSetUnitSettings = SetRec("HORIX_PTR_setUnitSettings", 4, desc::kUnitReq, kUnit);
constexpr CallPlan kGetPortState = GetRec("HORIX_PTR_getPortState", 5, desc::kU32x4, kWhole<16>);
constexpr CallPlan kSetPortState = SetRec("HORIX_PTR_setPortState", 5, desc::kU32x5, kWhole<16>);
constexpr CallPlan kGetPortSettings = GetRec("HORIX_PTR_getPortSettings", 6, desc::kU32x7, kWhole<28>);
// The instance and the 28-byte record make eight words, 32 bytes.
constexpr CallPlan kSetPortSettings = SetRec("HORIX_PTR_setPortSettings", 6, desc::kU32x8, kWhole<28>);
constexpr CallPlan kGetClkQuality = GetRec("HORIX_PTR_getClkQuality", 7, desc::kU32x3, kWhole<12>);
// The same eight-word descriptor as in kSetPortSettings, but here the 32 bytes are record data,
// because a reply carries no instance.
constexpr CallPlan kGetTimeProperties = GetRec("HORIX_PTR_getTimeProperties", 8, desc::kU32x8, kWhole<32>);
constexpr CallPlan kGetParentProperties = GetRec("HORIX_PTR_getParentProperties", 9, desc::kParentRep, kWhole<24>);
constexpr CallPlan kGetGrandmasterProperties =
    GetRec("HORIX_PTR_getGrandmasterProperties", 10, desc::kGmRep, kWhole<28>);
constexpr CallPlan kGetTODSettings = GetRec("HORIX_PTR_getTODSettings", 11, desc::kU32x2, kWhole<8>);
constexpr CallPlan kSetTODSettings = SetRec("HORIX_PTR_setTODSettings", 11, desc::kU32x3, kWhole<8>);
constexpr CallPlan kGetPPSEnabled = GetVal("HORIX_PTR_getPPSEnabled", 12);
constexpr CallPlan kSetPPSEnabled = SetVal("HORIX_PTR_setPPSEnabled", 12);
constexpr CallPlan kGetPPSRisingEdge = GetVal("HORIX_PTR_getPPSRisingEdge", 13);
constexpr CallPlan kSetPPSRisingEdge = SetVal("HORIX_PTR_setPPSRisingEdge", 13);
constexpr CallPlan kSaveSettingsToROM = Command("HORIX_PTR_saveSettingsToROM", 14);
// The reset kind travels as the plain value in argument 1, so the SetVal shape fits and no
// separate helper is needed.
constexpr CallPlan kResetModule = SetVal("HORIX_PTR_resetModule", 15);
// Written out because GetVal does not fit: there is no instance to send, and the wrapper passes
// the output pointer as argument 0.
constexpr CallPlan kGetNumInst = {Msg("HORIX_PTR_getNumInst", kCat, 16, kDirGet, nullptr, desc::kU32), {}, {Rec(0, kU32)}};
constexpr CallPlan kReinitModule = Command("HORIX_PTR_reinitModule", 17);
// The two reply words go to two separate pointers. The order of the Rec steps decides which is
// which: the first word goes to argument 1, the second to argument 2.
constexpr CallPlan kGetValidity = {Msg("HORIX_PTR_getValidity", kCat, 18, kDirGet, desc::kU32, desc::kU32x2),
                                   {kInst},
                                   {Rec(1, kU32), Rec(2, kU32)}};
constexpr CallPlan kGetMode = GetVal("HORIX_PTR_getMode", 19);
constexpr CallPlan kSetMode = SetVal("HORIX_PTR_setMode", 19);
// The get fills mac and reserved only; the set sends them and the password.
constexpr CallPlan kGetMacAddr = GetRec("HORIX_PTR_getMacAddr", 20, desc::kMacRep, kWhole<8>);
// The layout covers 24 bytes of the struct against 8 in the get, so a struct filled by the get
// still needs its remaining bytes set before it is passed here.
constexpr CallPlan kSetMacAddr = SetRec("HORIX_PTR_setMacAddr", 20, desc::kMacReq, kWhole<24>);
constexpr CallPlan kGetMasterActive = GetVal("HORIX_PTR_getMasterActive", 21);
constexpr CallPlan kGetModuleStatus = GetVal("HORIX_PTR_getModuleStatus", 22);
constexpr CallPlan kGetUserDesc = GetRec("HORIX_PTR_getUserDesc", 23, desc::kUserDescRep, kWhole<32>);
constexpr CallPlan kSetUserDesc = SetRec("HORIX_PTR_setUserDesc", 23, desc::kUserDescReq, kWhole<32>);

// The wrappers name their rows directly and do not look them up here. A row left out of this list
// would still work through its function but would be absent from PtrCalls.
constexpr const CallPlan* kTable[] = {
    &kGetModuleInfo,     &kGetEthernetItf,  &kSetEthernetItf,      &kGetClockSettings,
    &kSetClockSettings,  &kGetUnitSettings, &kSetUnitSettings,     &kGetPortState,
    &kSetPortState,      &kGetPortSettings, &kSetPortSettings,     &kGetClkQuality,
    &kGetTimeProperties, &kGetParentProperties, &kGetGrandmasterProperties, &kGetTODSettings,
    &kSetTODSettings,    &kGetPPSEnabled,   &kSetPPSEnabled,       &kGetPPSRisingEdge,
    &kSetPPSRisingEdge,  &kSaveSettingsToROM, &kResetModule,       &kGetNumInst,
    &kReinitModule,      &kGetValidity,     &kGetMode,             &kSetMode,
    &kGetMacAddr,        &kSetMacAddr,      &kGetMasterActive,     &kGetModuleStatus,
    &kGetUserDesc,       &kSetUserDesc,
};
// Must be raised together with the list when a call is added.
static_assert(std::size(kTable) == 34);

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run and
// the caller owns nothing.
std::span<const CallPlan* const> PtrCalls() { return kTable; }

}  // namespace horix

using horix::Call;
using B = HORIX_BoardObj;

extern "C" {

// The order inside the braces is part of the contract with the row: position 0 is the instance,
// position 1 the record.
int HORIX_PTR_getModuleInfo(B* b, uint32_t i, HORIX_PTR_ModuleInfoObj* r) { return Call(horix::kGetModuleInfo, b, {i, r}); }
int HORIX_PTR_getEthernetItf(B* b, uint32_t i, HORIX_PTR_EthernetItfObj* r) { return Call(horix::kGetEthernetItf, b, {i, r}); }
int HORIX_PTR_setEthernetItf(B* b, uint32_t i, const HORIX_PTR_EthernetItfObj* r) { return Call(horix::kSetEthernetItf, b, {i, r}); }
int HORIX_PTR_getClockSettings(B* b, uint32_t i, HORIX_PTR_ClockSettingsObj* r) { return Call(horix::kGetClockSettings, b, {i, r}); }
int HORIX_PTR_setClockSettings(B* b, uint32_t i, const HORIX_PTR_ClockSettingsObj* r) { return Call(horix::kSetClockSettings, b, {i, r}); }
int HORIX_PTR_getUnitSettings(B* b, uint32_t i, HORIX_PTR_UnitSettingsObj* r) { return Call(horix::kGetUnitSettings, b, {i, r}); }
int HORIX_PTR_setUnitSettings(B* b, uint32_t i, const HORIX_PTR_UnitSettingsObj* r) { return Call(horix::kSetUnitSettings, b, {i, r}); }
int HORIX_PTR_getPortState(B* b, uint32_t i, HORIX_PTR_PortStateObj* r) { return Call(horix::kGetPortState, b, {i, r}); }
int HORIX_PTR_setPortState(B* b, uint32_t i, const HORIX_PTR_PortStateObj* r) { return Call(horix::kSetPortState, b, {i, r}); }
int HORIX_PTR_getPortSettings(B* b, uint32_t i, HORIX_PTR_PortSettingsObj* r) { return Call(horix::kGetPortSettings, b, {i, r}); }
int HORIX_PTR_setPortSettings(B* b, uint32_t i, const HORIX_PTR_PortSettingsObj* r) { return Call(horix::kSetPortSettings, b, {i, r}); }
int HORIX_PTR_getClkQuality(B* b, uint32_t i, HORIX_PTR_ClkQualityObj* r) { return Call(horix::kGetClkQuality, b, {i, r}); }
int HORIX_PTR_getTimeProperties(B* b, uint32_t i, HORIX_PTR_TimePropObj* r) { return Call(horix::kGetTimeProperties, b, {i, r}); }
int HORIX_PTR_getParentProperties(B* b, uint32_t i, HORIX_PTR_ParentPropObj* r) { return Call(horix::kGetParentProperties, b, {i, r}); }
int HORIX_PTR_getGrandmasterProperties(B* b, uint32_t i, HORIX_PTR_GmPropObj* r) { return Call(horix::kGetGrandmasterProperties, b, {i, r}); }
int HORIX_PTR_getTODSettings(B* b, uint32_t i, HORIX_PTR_TodSettingsObj* r) { return Call(horix::kGetTODSettings, b, {i, r}); }
int HORIX_PTR_setTODSettings(B* b, uint32_t i, const HORIX_PTR_TodSettingsObj* r) { return Call(horix::kSetTODSettings, b, {i, r}); }
int HORIX_PTR_getPPSEnabled(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetPPSEnabled, b, {i, v}); }
int HORIX_PTR_setPPSEnabled(B* b, uint32_t i, uint32_t v) { return Call(horix::kSetPPSEnabled, b, {i, v}); }
int HORIX_PTR_getPPSRisingEdge(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetPPSRisingEdge, b, {i, v}); }
int HORIX_PTR_setPPSRisingEdge(B* b, uint32_t i, uint32_t v) { return Call(horix::kSetPPSRisingEdge, b, {i, v}); }
int HORIX_PTR_saveSettingsToROM(B* b, uint32_t i) { return Call(horix::kSaveSettingsToROM, b, {i}); }
int HORIX_PTR_resetModule(B* b, uint32_t i, uint32_t kind) { return Call(horix::kResetModule, b, {i, kind}); }
// The single element is the output pointer, matching Rec(0) in the row.
int HORIX_PTR_getNumInst(B* b, uint32_t* n) { return Call(horix::kGetNumInst, b, {n}); }
int HORIX_PTR_reinitModule(B* b, uint32_t i) { return Call(horix::kReinitModule, b, {i}); }
// Swapping v1 and v2 here would swap the two results without any compile error, as both have the
// same type.
int HORIX_PTR_getValidity(B* b, uint32_t i, uint32_t* v1, uint32_t* v2) { return Call(horix::kGetValidity, b, {i, v1, v2}); }
int HORIX_PTR_getMode(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetMode, b, {i, v}); }
int HORIX_PTR_setMode(B* b, uint32_t i, uint32_t v) { return Call(horix::kSetMode, b, {i, v}); }
int HORIX_PTR_getMacAddr(B* b, uint32_t i, HORIX_PTR_MacAddrObj* r) { return Call(horix::kGetMacAddr, b, {i, r}); }
int HORIX_PTR_setMacAddr(B* b, uint32_t i, const HORIX_PTR_MacAddrObj* r) { return Call(horix::kSetMacAddr, b, {i, r}); }
int HORIX_PTR_getMasterActive(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetMasterActive, b, {i, v}); }
int HORIX_PTR_getModuleStatus(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetModuleStatus, b, {i, v}); }
int HORIX_PTR_getUserDesc(B* b, uint32_t i, HORIX_PTR_UserDescObj* r) { return Call(horix::kGetUserDesc, b, {i, r}); }
int HORIX_PTR_setUserDesc(B* b, uint32_t i, const HORIX_PTR_UserDescObj* r) { return Call(horix::kSetUserDesc, b, {i, r}); }

}  // extern "C"
