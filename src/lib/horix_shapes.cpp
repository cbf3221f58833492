// SPDX-License-Identifier: MIT
// The list of every family message, gathered from the family tables, and the time variants.
#include "horix_shapes.h"

#include <array>

#include "horix_descriptors.h"
#include "horix_family.h"

namespace horix {
namespace {

// Must equal the total length of the eight family tables. Gather stores without a bounds check, so
// a larger total would write past the array, and a smaller one would leave zeroed shapes at the
// end.
constexpr size_t kFamilyFunctionCount = 108;

// List slot of each format (the lists run seconds, time, BCD).
constexpr uint32_t kSlotOfFormat[] = {1, 2, 0};

std::array<MessageShape, kFamilyFunctionCount> Gather() {
    std::array<MessageShape, kFamilyFunctionCount> all{};
    size_t n = 0;
    for (auto family : {PtrCalls, CsCalls, SsCalls, HrCalls, RsCalls, UsCalls, FsCalls, LsCalls}) {
        for (const CallPlan* c : family()) all[n++] = c->shape;
    }
    return all;
}

}  // namespace

const uint8_t kErrorRecordDesc[3] = {0x04, 0x04, 0xFF};

std::span<const MessageShape> AllMessageShapes() {
    // Built once, on the first call, so the pointers that FindMessageShape returns stay valid
    // between calls.
    static const std::array<MessageShape, kFamilyFunctionCount> all = Gather();
    return all;
}

const MessageShape* FindMessageShape(uint8_t category, uint8_t action, uint16_t direction) {
    for (const MessageShape& m : AllMessageShapes()) {
        // Directions are compared only as zero or non-zero, so 1 finds a shape stored with kDirSet
        // (2).
        if (m.category == category && m.action == action && (m.direction == 0) == (direction == 0)) return &m;
    }
    return nullptr;
}

const MessageShape* FindMessageShape(uint8_t category, uint8_t action, uint16_t direction, uint32_t format) {
    for (const MessageShape& m : AllMessageShapes()) {
        // The sign test must come before the cast: kNoFormat (-1) would otherwise turn into
        // 0xFFFFFFFF and match that format.
        if (m.category == category && m.action == action && (m.direction == 0) == (direction == 0) &&
            m.format >= 0 && static_cast<uint32_t>(m.format) == format)
            return &m;
    }
    return nullptr;
}

uint32_t RequestLength(const MessageShape& m) {
    if (m.reqDesc == nullptr) return 0;
    // A time set is as long as the largest variant whatever its format, so the seconds form also
    // takes 36 bytes.
    if (m.sizeList != nullptr && m.direction != kDirGet) return HORIX_descMaxSize(m.sizeList);
    return HORIX_descSize(m.reqDesc);
}

uint32_t ReplyAreaSize(const MessageShape& m) {
    uint32_t size = 0;
    if (m.sizeList != nullptr && m.direction == kDirGet) {
        size = HORIX_descMaxSize(m.sizeList);
    } else if (m.repDesc != nullptr) {
        size = HORIX_descSize(m.repDesc);
    }
    return size > 8 ? size : 8;
}

const HORIX_DescList& TimeGetReplyList() { return desc::kTimeGetReplyList; }
const HORIX_DescList& TimeSetRequestList() { return desc::kTimeSetRequestList; }

const uint8_t* TimeVariant(const HORIX_DescList& list, uint32_t format) {
    // The range test guards the table lookup: format 2 gives slot 0 (seconds), format 3 gives
    // null.
    if (format >= std::size(kSlotOfFormat) || kSlotOfFormat[format] >= list.count) return nullptr;
    return list.desc[kSlotOfFormat[format]];
}

}  // namespace horix
