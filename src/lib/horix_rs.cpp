// SPDX-License-Identifier: MIT
// Reference selection family: the board's table of usable time and PPS references.
#include <cstddef>

#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

// Describes 13 calls on a reference table as constant rows and exports each as a C function
// through the shared Call. Single entries and whole tables use the same segments; the layouts
// differ in the repeat count. The numbers in Val and Rec are positions in the wrapper's argument
// list, where an index takes the first place if the call has one.
constexpr uint8_t kCat = HORIX_CAT_RS;

// An entry travels as enable, priority and the 4 characters of each text; coming back, each
// 5-byte text is cleared first so it always ends in a zero.
constexpr uint16_t kTimeRefAt = offsetof(HORIX_RS_EntryObj, timeRef);
// Taken with offsetof, so the segments follow the struct if its members move.
constexpr uint16_t kPpsRefAt = offsetof(HORIX_RS_EntryObj, ppsRef);
constexpr Segment kEntrySegs[] = {{0, 0, 8, 0}, {kTimeRefAt, 8, 4, 5}, {kPpsRefAt, 12, 4, 5}};
// The message side is 8 + 4 + 4 = 16 bytes, while the struct is larger because each text has a
// fifth byte.
constexpr Layout kEntry = {kEntrySegs, 3, 1, sizeof(HORIX_RS_EntryObj), 16};
// Entries are packed at 16 bytes in the message but spaced by the struct's size in memory; entry 2
// starts at message byte 32.
constexpr Layout kEntryTable = {kEntrySegs, 3, HORIX_RS_TABLE_ENTRIES, sizeof(HORIX_RS_EntryObj), 16};
constexpr Segment kStateSegs[] = {{0, 0, 4, 5}, {offsetof(HORIX_RS_StateObj, state1), 4, 8, 0}};
// One entry takes 4 text bytes and 8 state bytes in the message, 12 in total.
constexpr Layout kStateTable = {kStateSegs, 2, HORIX_RS_STATE_ENTRIES, sizeof(HORIX_RS_StateObj), 12};

constexpr CallPlan Bare(const char* name, uint8_t action) {
    // The action number alone carries the command, with no payload either way.
    return {Msg(name, kCat, action, kDirSet, nullptr, nullptr), {}, {}};
}
constexpr CallPlan GetOfIndex(const char* name, uint8_t action) {
    return {Msg(name, kCat, action, kDirGet, desc::kU32, desc::kU32), {Val(0)}, {Rec(1, kU32)}};
}
constexpr CallPlan SetOfIndex(const char* name, uint8_t action) {
    return {Msg(name, kCat, action, kDirSet, desc::kU32x2, nullptr), {Val(0), Val(1)}, {}};
}

constexpr CallPlan kSetFactDef = Bare("HORIX_RS_setFactDef", 0);
constexpr CallPlan kSetUserDef = Bare("HORIX_RS_setUserDef", 1);
constexpr CallPlan kSaveUserDef = Bare("HORIX_RS_saveUserDef", 2);
constexpr CallPlan kGetBestRef = {Msg("HORIX_RS_getBestRef", kCat, 3, kDirGet, nullptr, desc::kRsEntry), {}, {Rec(0, kEntry)}};
// The selector is passed by pointer, so it is a Rec step, whereas kGetEntry takes its index by
// value.
constexpr CallPlan kGetTable = {
    Msg("HORIX_RS_getTable", kCat, 4, kDirGet, desc::kU32, desc::kRsTable), {Rec(0, kU32)}, {Rec(1, kEntryTable)}};
constexpr CallPlan kGetEntry = {
    Msg("HORIX_RS_getEntry", kCat, 5, kDirGet, desc::kU32, desc::kRsEntry), {Val(0)}, {Rec(1, kEntry)}};
// Just 4 characters of each text are sent; the fifth byte stays behind.
constexpr CallPlan kAddEntry = {Msg("HORIX_RS_addEntry", kCat, 6, kDirSet, desc::kRsEntry, nullptr), {Rec(0, kEntry)}, {}};
constexpr CallPlan kDeleteEntry = {Msg("HORIX_RS_deleteEntry", kCat, 7, kDirSet, desc::kU32, nullptr), {Val(0)}, {}};
constexpr CallPlan kGetPriority = GetOfIndex("HORIX_RS_getPriority", 8);
constexpr CallPlan kSetPriority = SetOfIndex("HORIX_RS_setPriority", 8);
constexpr CallPlan kGetEnable = GetOfIndex("HORIX_RS_getEnable", 9);
constexpr CallPlan kSetEnable = SetOfIndex("HORIX_RS_setEnable", 9);
constexpr CallPlan kGetStateTable = {
    Msg("HORIX_RS_getStateTable", kCat, 10, kDirGet, nullptr, desc::kRsStateTable), {}, {Rec(0, kStateTable)}};

constexpr const CallPlan* kTable[] = {
    &kSetFactDef, &kSetUserDef, &kSaveUserDef, &kGetBestRef, &kGetTable,  &kGetEntry,      &kAddEntry,
    &kDeleteEntry, &kGetPriority, &kSetPriority, &kGetEnable, &kSetEnable, &kGetStateTable,
};
// Keep this count in step with the list above.
static_assert(std::size(kTable) == 13);

}  // namespace

std::span<const CallPlan* const> RsCalls() { return kTable; }

}  // namespace horix

using horix::Call;
using B = HORIX_BoardObj;

extern "C" {

int HORIX_RS_setFactDef(B* b) { return Call(horix::kSetFactDef, b, {}); }
int HORIX_RS_setUserDef(B* b) { return Call(horix::kSetUserDef, b, {}); }
int HORIX_RS_saveUserDef(B* b) { return Call(horix::kSaveUserDef, b, {}); }
int HORIX_RS_getBestRef(B* b, HORIX_RS_EntryObj* e) { return Call(horix::kGetBestRef, b, {e}); }
// `t` must have room for HORIX_RS_TABLE_ENTRIES entries, since the layout repeats that many times
// and no length is passed.
int HORIX_RS_getTable(B* b, const uint32_t* sel, HORIX_RS_EntryObj* t) { return Call(horix::kGetTable, b, {sel, t}); }
int HORIX_RS_getEntry(B* b, uint32_t i, HORIX_RS_EntryObj* e) { return Call(horix::kGetEntry, b, {i, e}); }
int HORIX_RS_addEntry(B* b, const HORIX_RS_EntryObj* e) { return Call(horix::kAddEntry, b, {e}); }
int HORIX_RS_deleteEntry(B* b, uint32_t i) { return Call(horix::kDeleteEntry, b, {i}); }
int HORIX_RS_getPriority(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetPriority, b, {i, v}); }
int HORIX_RS_setPriority(B* b, uint32_t i, uint32_t v) { return Call(horix::kSetPriority, b, {i, v}); }
int HORIX_RS_getEnable(B* b, uint32_t i, uint32_t* v) { return Call(horix::kGetEnable, b, {i, v}); }
int HORIX_RS_setEnable(B* b, uint32_t i, uint32_t v) { return Call(horix::kSetEnable, b, {i, v}); }
// Likewise, `t` needs HORIX_RS_STATE_ENTRIES entries.
int HORIX_RS_getStateTable(B* b, HORIX_RS_StateObj* t) { return Call(horix::kGetStateTable, b, {t}); }

}  // extern "C"
