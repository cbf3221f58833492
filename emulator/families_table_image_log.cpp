// SPDX-License-Identifier: MIT
// Reference table (36), image update (38), stored image (40) and log (64) families.
#include <cstring>

#include "board_call.h"

namespace horixsim {

namespace {

constexpr uint8_t kRs = 36, kUs = 38, kFs = 40, kLs = 64;
constexpr uint8_t kGet = 0, kSet = 1;
constexpr size_t kEntrySize = 16;

void PutEntry(Call& c, size_t off, const RefEntry& e) {
    c.Out32(off, e.enable);
    c.Out32(off + 4, e.priority);
    c.OutBytes(off + 8, e.timeRef, 4);
    c.OutBytes(off + 12, e.ppsRef, 4);
}

RefTable& Working(Call& c) { return c.board.refTables[kRefWorking]; }

// The entry named by the index at the start of the request, or null after an error reply.
RefEntry* IndexedEntry(Call& c) {
    uint32_t i = c.In32(0);
    if (i >= Working(c).size()) {
        c.Fail(kErrRange, i);
        return nullptr;
    }
    return &Working(c)[i];
}

void SetFactDef(Call& c) { Working(c) = c.board.refTables[kRefFactory]; }
void SetUserDef(Call& c) { Working(c) = c.board.refTables[kRefUser]; }
void SaveUserDef(Call& c) { c.board.refTables[kRefUser] = Working(c); }

void GetBestRef(Call& c) {
    // The best reference is the enabled entry with the lowest priority number.
    const RefEntry* best = nullptr;
    for (const RefEntry& e : Working(c))
        if (e.enable == 1 && (best == nullptr || e.priority < best->priority)) best = &e;
    PutEntry(c, 0, best ? *best : RefEntry{});
}

void GetTable(Call& c) {
    uint32_t sel = c.In32(0);
    if (sel > kRefWorking) return c.Fail(kErrRange, sel);
    const RefTable& t = c.board.refTables[sel];
    for (size_t i = 0; i < t.size(); ++i) PutEntry(c, i * kEntrySize, t[i]);
}

void GetEntry(Call& c) {
    if (RefEntry* e = IndexedEntry(c)) PutEntry(c, 0, *e);
}

void AddEntry(Call& c) {
    RefEntry e;
    e.enable = c.In32(0);
    e.priority = c.In32(4);
    std::memcpy(e.timeRef, c.InBytes(8, 4), 4);
    std::memcpy(e.ppsRef, c.InBytes(12, 4), 4);
    // An entry without a time reference would read back as a free slot: refuse it.
    if (e.timeRef[0] == '\0') return c.Fail(kErrRefused, kCodeBadValue);
    for (RefEntry& slot : Working(c)) {
        if (slot.Free()) {
            slot = e;
            return;
        }
    }
    c.Fail(kErrRefused, kCodeTableFull);
}

void DeleteEntry(Call& c) {
    if (RefEntry* e = IndexedEntry(c)) *e = RefEntry{};
}

void GetPriority(Call& c) {
    if (RefEntry* e = IndexedEntry(c)) c.Out32(0, e->priority);
}
void SetPriority(Call& c) {
    if (RefEntry* e = IndexedEntry(c)) e->priority = c.In32(4);
}
void GetEnable(Call& c) {
    if (RefEntry* e = IndexedEntry(c)) c.Out32(0, e->enable);
}
void SetEnable(Call& c) {
    if (RefEntry* e = IndexedEntry(c)) e->enable = c.In32(4);
}

void GetStateTable(Call& c) {
    auto rows = c.board.RefStates();
    for (size_t i = 0; i < rows.size(); ++i) {
        c.OutBytes(i * 12, rows[i].name, 4);
        c.Out32(i * 12 + 4, rows[i].valid);
        c.Out32(i * 12 + 8, rows[i].quality);
    }
}

// Starts an upload of the kind named first in the request; the board's image fault, when set
// for that kind, is taken by this upload.
void StartUpload(Call& c, const uint32_t header[3]) {
    const uint32_t kind = c.In32(0);
    int failAt = -1;
    if (kind <= 1 && !c.board.faults.TakeImageFail(kind, &failAt)) failAt = -1;
    if (!c.board.update.Start(kind, header, c.nowMs, failAt)) c.Fail(kErrRefused, kCodeBadValue);
}

void UsStart(Call& c) {
    // The image kind, then the three header words of the file.
    const uint32_t header[3] = {c.In32(4), c.In32(8), c.In32(12)};
    StartUpload(c, header);
}
void UsData(Call& c) {
    if (!c.board.update.Data(c.In32(0), c.InBytes(4, 1024), c.nowMs)) c.Fail(kErrRefused, kCodeNoUpdate);
}
void UsEnd(Call& c) {
    if (!c.board.update.End(c.In32(0), c.InBytes(4, 4), c.In32(8), c.nowMs)) c.Fail(kErrRefused, kCodeNoUpdate);
}
void UsCancel(Call& c) { c.board.update.Cancel(); }
void UsGetState(Call& c) {
    UpdateState s = c.board.update.State(c.nowMs);
    c.Out32(0, s.kind);
    c.Out32(4, s.state);
    c.Out32(8, s.percent);
}
void UsStartOc(Call& c) {
    // First record: image kind and a word of the board's own; second: the file's header.
    const uint32_t header[3] = {c.In32(8), c.In32(12), c.In32(16)};
    StartUpload(c, header);
}

// The stored image named by the kind at the start of the request, or null after an error reply.
const StoredImage* Image(Call& c) {
    uint32_t kind = c.In32(0);
    if (kind > 1) {
        c.Fail(kErrRange, kind);
        return nullptr;
    }
    c.board.update.State(c.nowMs);  // images that finished programming are stored by now
    return &c.board.update.Stored(kind);
}
void FsGetCrc(Call& c) {
    if (const StoredImage* s = Image(c)) c.Out32(0, s->crc);
}
void FsCalcCrc(Call& c) {
    if (const StoredImage* s = Image(c)) c.Out32(0, s->calcCrc);
}
void FsGetHeader(Call& c) {
    if (const StoredImage* s = Image(c))
        for (int i = 0; i < 3; ++i) c.Out32(4 * i, s->header[i]);
}
void FsGetVersion(Call& c) {
    if (const StoredImage* s = Image(c)) c.OutBytes(0, s->version, 4);
}

void LsErrorLog(Call& c) { c.OutBytes(0, c.board.errorLog.data(), c.board.errorLog.size()); }
void LsGetAlarm(Call& c) {
    uint32_t a = c.In32(0);
    if (a >= c.board.alarms.size()) return c.Fail(kErrRange, a);
    c.Out32(0, c.board.alarms[a]);
}
void LsSetAlarm(Call& c) {
    uint32_t a = c.In32(0);
    if (a >= c.board.alarms.size()) return c.Fail(kErrRange, a);
    c.board.alarms[a] = c.In32(4);
}
void LsVersion(Call& c) { c.OutBytes(0, c.board.versionText.data(), c.board.versionText.size()); }
void LsSerialNo(Call& c) { c.OutBytes(0, c.board.serialNo.data(), c.board.serialNo.size()); }

const HandlerRow kRows[] = {
    {kRs, 0, kSet, SetFactDef},  {kRs, 1, kSet, SetUserDef},   {kRs, 2, kSet, SaveUserDef},
    {kRs, 3, kGet, GetBestRef},  {kRs, 4, kGet, GetTable},     {kRs, 5, kGet, GetEntry},
    {kRs, 6, kSet, AddEntry},    {kRs, 7, kSet, DeleteEntry},  {kRs, 8, kGet, GetPriority},
    {kRs, 8, kSet, SetPriority}, {kRs, 9, kGet, GetEnable},    {kRs, 9, kSet, SetEnable},
    {kRs, 10, kGet, GetStateTable},
    {kUs, 0, kSet, UsStart},     {kUs, 1, kSet, UsData},       {kUs, 2, kSet, UsEnd},
    {kUs, 3, kSet, UsCancel},    {kUs, 4, kGet, UsGetState},   {kUs, 5, kSet, UsStartOc},
    {kFs, 0, kGet, FsGetCrc},    {kFs, 1, kGet, FsCalcCrc},    {kFs, 2, kGet, FsGetHeader},
    {kFs, 3, kGet, FsGetVersion},
    {kLs, 0, kGet, LsErrorLog},  {kLs, 1, kGet, LsGetAlarm},   {kLs, 1, kSet, LsSetAlarm},
    {kLs, 2, kGet, LsVersion},   {kLs, 3, kGet, LsSerialNo},
};

}  // namespace

std::span<const HandlerRow> TableImageLogHandlers() { return kRows; }

}  // namespace horixsim
