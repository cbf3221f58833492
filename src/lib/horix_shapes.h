// SPDX-License-Identifier: MIT
// The message of every family function as data: category, action, direction and descriptors.
#pragma once

#include <cstdint>
#include <span>

#include "horix_marshal.h"

namespace horix {

inline constexpr uint16_t kDirGet = 0;
inline constexpr uint16_t kDirSet = 2;  // what the families pass; any non-zero value is a set
inline constexpr int32_t kNoFormat = -1;

struct MessageShape {
    const char* name;         // the exported function, e.g. "HORIX_PTR_getEthernetItf"
    uint8_t category;         // HORIX_CAT_*
    uint8_t action;
    uint16_t direction;       // kDirGet or kDirSet
    const uint8_t* reqDesc;   // null: the request has no payload
    const uint8_t* repDesc;   // null: no reply payload is expected (room for an error record only)
    // Time variants only: the list that sizes the message (set: the request length is its
    // largest entry; get: the reply record area is), else null.
    const HORIX_DescList* sizeList;
    int32_t format;           // time variants: the HORIX_TIME_FORMAT_* sent, else kNoFormat
    uint8_t formatWord;       // time variants: index of the request u32 that holds the format
};

// Every family message, in family order (PTR, CS, SS, HR, RS, US, FS, LS).
std::span<const MessageShape> AllMessageShapes();

// The first shape of (category, action, direction); for the time variants that is format 0.
// direction: 0 = get, any other value = set. Null when there is none.
const MessageShape* FindMessageShape(uint8_t category, uint8_t action, uint16_t direction);
// The time variant of (category, action, direction) for `format`; null when there is none.
const MessageShape* FindMessageShape(uint8_t category, uint8_t action, uint16_t direction, uint32_t format);

// Bytes of request payload the library sends for a shape.
uint32_t RequestLength(const MessageShape& shape);
// Size of the reply record area: the reply size (or the list's largest), at least 8.
uint32_t ReplyAreaSize(const MessageShape& shape);

// The time variants, in the order seconds, time, BCD (HORIX_TIME_FORMAT_SEC, _TIME, _BCD).
const HORIX_DescList& TimeGetReplyList();   // tag + body, largest 32 bytes
const HORIX_DescList& TimeSetRequestList(); // selector + tag + body, largest 36 bytes
// The descriptor of a time format within one of the lists above; null for an unknown format.
const uint8_t* TimeVariant(const HORIX_DescList& list, uint32_t format);

// Descriptor of the error record of a reply with driver status 30007: errClass, errCode.
extern const uint8_t kErrorRecordDesc[3];

}  // namespace horix
