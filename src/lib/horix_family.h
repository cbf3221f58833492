// SPDX-License-Identifier: MIT
// The shared body of every family function: argument checks, request record, exchange, copy-out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "horix.h"
#include "horix_shapes.h"

namespace horix {

// One run of bytes between a caller's record and its host-form payload.
// On the way out (reply) `clear` bytes at `rec` are zeroed before `len` bytes are copied,
// so a 5-byte text filled with 4 board characters always ends in a zero.
struct Segment {
    uint16_t rec;   // offset in the caller's record
    uint16_t host;  // offset in the host-form payload
    uint16_t len;
    uint16_t clear;
};

// How a caller's record (or an array of them) maps onto host form.
struct Layout {
    const Segment* segs;
    uint8_t count;
    uint8_t repeat;       // array entries
    uint16_t recStride;   // sizeof one caller record
    uint16_t hostStride;  // host-form bytes of one entry
};

enum class Piece : uint8_t {
    End = 0,
    Const,   // request: the u32 `value`
    Value,   // request: the by-value argument `arg`
    Record,  // request or reply: the record pointed to by argument `arg`, through `layout`
    Skip,    // reply: `value` bytes that are not copied (a time variant's tag)
};

struct Step {
    Piece kind = Piece::End;
    uint8_t arg = 0;
    const Layout* layout = nullptr;
    uint32_t value = 0;
};

inline constexpr int kMaxSteps = 4;

// One family function: its message and how its arguments fill and receive it.
struct CallPlan {
    MessageShape shape;
    Step req[kMaxSteps];
    Step rep[kMaxSteps];
    int nullStatus = HORIX_ERR_NULL_POINTER;  // status for a null record pointer
};

// An argument of a family function: a by-value u32 or a record pointer.
struct Arg {
    constexpr Arg(uint32_t v) : value(v) {}
    constexpr Arg(const void* p) : ptr(p) {}
    uint32_t value = 0;
    const void* ptr = nullptr;
};

// Runs one family function. Never throws and never allocates.
int Call(const CallPlan& plan, HORIX_BoardObj* board, std::initializer_list<Arg> args) noexcept;

// Layout of a record that is its own host form (n bytes, no gaps to skip).
template <uint16_t N>
inline constexpr Segment kWholeSeg[] = {{0, 0, N, 0}};
template <uint16_t N>
inline constexpr Layout kWhole = {kWholeSeg<N>, 1, 1, N, N};
// A u32 stored at byte offset Off of the caller's storage.
template <uint16_t Off>
inline constexpr Segment kU32AtSeg[] = {{Off, 0, 4, 0}};
template <uint16_t Off>
inline constexpr Layout kU32At = {kU32AtSeg<Off>, 1, 1, static_cast<uint16_t>(Off + 4), 4};
inline constexpr const Layout& kU32 = kU32At<0>;
// A text of N board characters stored with its terminator: N + 1 bytes cleared, N copied.
template <uint16_t N>
inline constexpr Segment kTextSeg[] = {{0, 0, N, static_cast<uint16_t>(N + 1)}};
template <uint16_t N>
inline constexpr Layout kText = {kTextSeg<N>, 1, 1, static_cast<uint16_t>(N + 1), N};

// Message builders that keep the tables short.
constexpr MessageShape Msg(const char* name, uint8_t category, uint8_t action, uint16_t direction,
                           const uint8_t* reqDesc, const uint8_t* repDesc) {
    return {name, category, action, direction, reqDesc, repDesc, nullptr, kNoFormat, 0};
}
constexpr MessageShape TimeMsg(const char* name, uint8_t category, uint8_t action, uint16_t direction,
                               const uint8_t* reqDesc, const uint8_t* repDesc, const HORIX_DescList& sizeList,
                               int32_t format, uint8_t formatWord) {
    return {name, category, action, direction, reqDesc, repDesc, &sizeList, format, formatWord};
}

// Step builders.
constexpr Step Const(uint32_t v) { return {Piece::Const, 0, nullptr, v}; }
constexpr Step Val(uint8_t arg) { return {Piece::Value, arg, nullptr, 0}; }
constexpr Step Rec(uint8_t arg, const Layout& l) { return {Piece::Record, arg, &l, 0}; }
constexpr Step Skip(uint32_t n) { return {Piece::Skip, 0, nullptr, n}; }

// The family tables, for the message shape list.
std::span<const CallPlan* const> PtrCalls();
std::span<const CallPlan* const> CsCalls();
std::span<const CallPlan* const> SsCalls();
std::span<const CallPlan* const> HrCalls();
std::span<const CallPlan* const> RsCalls();
std::span<const CallPlan* const> UsCalls();
std::span<const CallPlan* const> FsCalls();
std::span<const CallPlan* const> LsCalls();

}  // namespace horix
