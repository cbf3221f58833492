// SPDX-License-Identifier: MIT
// Clock (35), status (37) and host-reference (45) families of the emulated board.
#include <cstring>

#include "board_call.h"
#include "horix_shapes.h"

namespace horixsim {

namespace {

// Answers requests from the fields of the emulated board. The table kRows pairs a family, an
// action and a direction with a handler, which reads the request through In32 and InBytes and then
// fills the reply, changes the board or calls Fail. Times pass through two helpers that mirror
// each other: TakeTime turns a request body into microseconds, and PutTime turns microseconds into
// a reply body.
constexpr uint8_t kCs = 35, kSs = 37, kHr = 45;
constexpr uint8_t kGet = 0, kSet = 1;

// Reads a time body in `format` at offset off of the request; false for a bad time.
bool TakeTime(const Call& c, size_t off, uint32_t format, int64_t* scaleMicros) {
    // Format 2 is whole seconds, then microseconds: 10 and 250000 give 10250000. The seconds are
    // widened to 64 bits before the multiplication, which would overflow 32 bits from 4295 seconds
    // on. The result is written even for a bad time, so callers may use it only when this returns
    // true.
    if (format == 2) {
        *scaleMicros = static_cast<int64_t>(c.In32(off)) * 1000000 + c.In32(off + 4) % 1000000;
        return c.In32(off + 4) < 1000000;
    }
    BoardTime t{};
    // The order here is the order of the words in the request, so that one loop can fill all five
    // fields.
    uint32_t* fields[] = {&t.year, &t.dayOfYear, &t.hour, &t.minute, &t.second};
    for (int i = 0; i < 5; ++i) {
        uint32_t v = c.In32(off + 4 * i);
        if (format == 1 && !FromBcd(v, &v)) return false;
        *fields[i] = v;
    }
    if (format == 0) {
        t.micros = c.In32(off + 20);
    } else if (format == 1) {
        uint32_t ms = 0, us = 0;
        // Format 1 splits the fraction into milliseconds and microseconds, each below 1000: 123
        // and 456 become 123456.
        if (!FromBcd(c.In32(off + 20), &ms) || !FromBcd(c.In32(off + 24), &us) || ms > 999 || us > 999) return false;
        t.micros = ms * 1000 + us;
    } else {
        return false;
    }
    return FromCalendar(t, scaleMicros);
}

void GetTimeScale(Call& c) { c.Out32(0, c.board.timeScale); }
void SetTimeScale(Call& c) {
    uint32_t s = c.In32(0);
    if (s > kScaleLocal) return c.Fail(kErrRefused, kCodeBadValue);
    c.board.timeScale = s;
}

// Scales 0 to 2 have their own slot in scaleOffset; a higher one uses timeZoneOffset, the same
// field that GetTzOff and SetTzOff work on, so a change made through either action shows in both.
void GetTimeScaleOff(Call& c) {
    uint32_t s = c.In32(0);
    if (s > kScaleLocal) return c.Fail(kErrRange, s);
    c.Out32(0, static_cast<uint32_t>(s < 3 ? c.board.scaleOffset[s] : c.board.timeZoneOffset));
}
void SetTimeScaleOff(Call& c) {
    uint32_t s = c.In32(0);
    if (s > kScaleLocal) return c.Fail(kErrRange, s);
    // Negative offsets arrive in two's complement: 0xFFFFF1F0 is -3600.
    int32_t off = static_cast<int32_t>(c.In32(4));
    if (s < 3) c.board.scaleOffset[s] = off;
    else c.board.timeZoneOffset = off;
}

void SubsecAdj(Call& c) { c.board.subsecAdjust = c.In32(0); }

// The first request word picks the format. It needs no check here, because PutTime fails the call
// for a format that has no reply layout.
void GetTime(Call& c) { PutTime(c, 0, c.In32(0), c.board.ScaleMicrosNow()); }
void SetTime(Call& c) {
    int64_t t = 0;
    // The request carries the format, the format again as the tag, then the body.
    if (!TakeTime(c, 8, c.In32(0), &t)) return c.Fail(kErrRefused, kCodeBadValue);
    c.board.SetScaleTime(t);
}

// Records the board stores as they were set: kept in host form.
template <std::vector<uint8_t> Board::*Field>
void GetStored(Call& c) {
    c.OutBytes(0, (c.board.*Field).data(), (c.board.*Field).size());
}
template <std::vector<uint8_t> Board::*Field>
void SetStored(Call& c) {
    std::vector<uint8_t>& f = c.board.*Field;
    // The size of the stored record decides how many bytes are taken, so a set replaces the
    // content but never the length that GetStored sends back.
    std::memcpy(f.data(), c.InBytes(0, f.size()), f.size());
}

void GetTzOff(Call& c) { c.Out32(0, static_cast<uint32_t>(c.board.timeZoneOffset)); }
void SetTzOff(Call& c) { c.board.timeZoneOffset = static_cast<int32_t>(c.In32(0)); }
void GetYear(Call& c) { c.Out32(0, c.board.year); }
void SetYear(Call& c) {
    uint32_t y = c.In32(0);
    // 2105 is the last whole year that an unsigned 32-bit count of seconds from 1970 can cover.
    if (y < 1970 || y > 2105) return c.Fail(kErrRefused, kCodeBadValue);
    c.board.year = y;
}
void GetDstState(Call& c) { c.Out32(0, c.board.dstState); }
void SetDstState(Call& c) { c.board.dstState = c.In32(0) ? 1 : 0; }

void GetRef(Call& c) {
    c.OutBytes(0, c.board.timeRef, 4);
    c.OutBytes(4, c.board.ppsRef, 4);
}
void GetMaxTfom(Call& c) { c.Out32(0, c.board.maxTfom); }
void SetMaxTfom(Call& c) { c.board.maxTfom = c.In32(0); }
void GetTfom(Call& c) { c.Out32(0, c.board.tfom); }
void GetSync(Call& c) { c.Out32(0, c.board.sync); }
void GetHoldover(Call& c) { c.Out32(0, c.board.holdover); }
void GetHoldoverTo(Call& c) { c.Out32(0, c.board.holdoverTimeout); }
void SetHoldoverTo(Call& c) { c.board.holdoverTimeout = c.In32(0); }
void GetTimestamp(Call& c) {
    uint32_t ev = c.In32(0);
    // The index comes from the request, so it must be checked before it is used on the array.
    if (ev >= kEventCount) return c.Fail(kErrRange, ev);
    // Events are kept in UTC and converted on reading, so the same event reads differently once
    // the board's time scale has been changed.
    PutTime(c, 0, c.In32(4), c.board.ScaleMicros(c.board.eventUtcMicros[ev], c.board.timeScale));
}
void GetUptime(Call& c) { c.Out32(0, static_cast<uint32_t>((c.nowMs - c.board.startSteadyMs) / 1000)); }
void ResetBoard(Call& c) { c.board.Reset(c.nowMs); }
void GetFreeRun(Call& c) { c.Out32(0, c.board.freeRun); }

// Host references, named by the instance index at the start of the request.
HostRef* TakeHostRef(Call& c) {
    uint32_t i = c.In32(0);
    // On a bad index the error is already recorded when null is returned; callers just leave
    // without adding to the reply.
    if (i >= c.board.hostRefs.size()) {
        c.Fail(kErrNoInstance, i);
        return nullptr;
    }
    return &c.board.hostRefs[i];
}
void HrGetValidity(Call& c) {
    if (HostRef* h = TakeHostRef(c)) {
        c.Out32(0, h->validity[0]);
        c.Out32(4, h->validity[1]);
    }
}
// Set requests carry the instance index in their first word, so the data begins at offset 4;
// replies do not repeat the index and begin at 0.
void HrSetValidity(Call& c) {
    if (HostRef* h = TakeHostRef(c)) {
        h->validity[0] = c.In32(4);
        h->validity[1] = c.In32(8);
    }
}
void HrSetTime(Call& c) {
    HostRef* h = TakeHostRef(c);
    if (h == nullptr) return;
    int64_t t = 0;
    // The format is fixed at 0 and no format word is sent, so the body follows the instance index
    // directly, at offset 4 instead of the 8 used by SetTime.
    if (!TakeTime(c, 4, 0, &t)) return c.Fail(kErrRefused, kCodeBadValue);
    h->lastTimeUtcMicros = t;
}
void HrGetLocal(Call& c) {
    if (HostRef* h = TakeHostRef(c)) c.OutBytes(0, h->local.data(), h->local.size());
}
void HrSetLocal(Call& c) {
    if (HostRef* h = TakeHostRef(c)) std::memcpy(h->local.data(), c.InBytes(4, h->local.size()), h->local.size());
}
void HrGetTimeScale(Call& c) {
    if (HostRef* h = TakeHostRef(c)) c.Out32(0, h->timeScale);
}
void HrSetTimeScale(Call& c) {
    HostRef* h = TakeHostRef(c);
    if (h == nullptr) return;
    if (c.In32(4) > kScaleLocal) return c.Fail(kErrRefused, kCodeBadValue);
    h->timeScale = c.In32(4);
}
void HrGetRefId(Call& c) {
    if (HostRef* h = TakeHostRef(c)) c.OutBytes(0, h->refId, 4);
}
// Names no instance, so it also works on a board without host references, where it answers 0.
void HrGetNumInst(Call& c) { c.Out32(0, static_cast<uint32_t>(c.board.hostRefs.size())); }

// A handler can be reached from outside only through its row here, and an action that can be both
// read and set needs two rows.
const HandlerRow kRows[] = {
    {kCs, 1, kGet, GetTimeScale},
    {kCs, 1, kSet, SetTimeScale},
    {kCs, 2, kGet, GetTimeScaleOff},
    {kCs, 2, kSet, SetTimeScaleOff},
    {kCs, 3, kSet, SubsecAdj},
    {kCs, 5, kGet, GetTime},
    {kCs, 5, kSet, SetTime},
    {kCs, 6, kGet, GetStored<&Board::timeDiscont>},
    {kCs, 6, kSet, SetStored<&Board::timeDiscont>},
    {kCs, 7, kGet, GetStored<&Board::leapSecond>},
    {kCs, 7, kSet, SetStored<&Board::leapSecond>},
    {kCs, 8, kGet, GetTzOff},
    {kCs, 8, kSet, SetTzOff},
    {kCs, 10, kGet, GetStored<&Board::dstRule>},
    {kCs, 10, kSet, SetStored<&Board::dstRule>},
    {kCs, 11, kGet, GetYear},
    {kCs, 11, kSet, SetYear},
    {kCs, 12, kGet, GetDstState},
    {kCs, 12, kSet, SetDstState},
    {kSs, 0, kGet, GetRef},
    {kSs, 1, kGet, GetMaxTfom},
    {kSs, 1, kSet, SetMaxTfom},
    {kSs, 2, kGet, GetTfom},
    {kSs, 3, kGet, GetSync},
    {kSs, 4, kGet, GetHoldover},
    {kSs, 5, kGet, GetHoldoverTo},
    {kSs, 5, kSet, SetHoldoverTo},
    {kSs, 6, kGet, GetTimestamp},
    {kSs, 7, kGet, GetUptime},
    {kSs, 8, kSet, ResetBoard},
    {kSs, 9, kGet, GetFreeRun},
    {kHr, 0, kGet, HrGetValidity},
    {kHr, 0, kSet, HrSetValidity},
    {kHr, 1, kSet, HrSetTime},
    {kHr, 2, kGet, HrGetLocal},
    {kHr, 2, kSet, HrSetLocal},
    {kHr, 3, kGet, HrGetTimeScale},
    {kHr, 3, kSet, HrSetTimeScale},
    {kHr, 4, kGet, HrGetRefId},
    {kHr, 5, kGet, HrGetNumInst},
};

}  // namespace

const uint8_t* TimeReplyDesc(uint32_t format) { return horix::TimeVariant(horix::TimeGetReplyList(), format); }

bool PutTime(Call& c, size_t off, uint32_t format, int64_t scaleMicros) {
    const uint8_t* desc = TimeReplyDesc(format);
    if (desc == nullptr) {
        c.Fail(kErrRefused, kCodeBadValue);
        return false;
    }
    c.replyDesc = desc;
    // The reply must get its full size before the first Out32; zero filling gives a defined value
    // to whatever is not written below.
    c.out.assign(HORIX_descSize(desc), 0);
    c.Out32(off, format);
    if (format == 2) {
        int64_t secs = scaleMicros / 1000000;
        // Splits the value into seconds and remainder: 12345678 becomes 12 and 345678.
        c.Out32(off + 4, static_cast<uint32_t>(secs));
        c.Out32(off + 8, static_cast<uint32_t>(scaleMicros - secs * 1000000));
        return true;
    }
    BoardTime t = ToCalendar(scaleMicros);
    if (format == 0) {
        const uint32_t body[] = {t.year, t.dayOfYear, t.hour, t.minute, t.second, t.micros};
        for (int i = 0; i < 6; ++i) c.Out32(off + 4 + 4 * i, body[i]);
    } else {
        // Any other format that has a layout is sent as BCD, with the fraction in two words:
        // 123456 becomes 123 and 456, which TakeTime joins again.
        const uint32_t body[] = {t.year, t.dayOfYear, t.hour, t.minute, t.second, t.micros / 1000, t.micros % 1000};
        for (int i = 0; i < 7; ++i) c.Out32(off + 4 + 4 * i, ToBcd(body[i]));
    }
    return true;
}

std::span<const HandlerRow> ClockStatusHandlers() { return kRows; }

}  // namespace horixsim
