// SPDX-License-Identifier: MIT
// Descriptor sizes and the descriptor-driven conversion between host and board byte order.
#include "horix_marshal.h"

#include "horix.h"

#include <cstdio>
#include <cstring>

namespace {

using horix::kDescBlock;
using horix::kDescEnd;
using horix::kDescGroup;
using horix::kDescMaxLength;

// Positions are counted in 8 bits: a descriptor that forgets its end stops at byte 256
// instead of wrapping round and walking forever.
uint8_t At(const uint8_t* desc, size_t pos) { return pos < kDescMaxLength ? desc[pos] : kDescEnd; }

constexpr uint64_t kSizeCap = UINT32_MAX;

uint64_t Saturate(uint64_t v) { return v > kSizeCap ? kSizeCap : v; }

// Size of the list starting at *pos; leaves *pos after its 0xFF.
uint64_t ListSize(const uint8_t* desc, size_t* pos, bool trace) {
    uint64_t sum = 0;
    while (*pos < kDescMaxLength) {
        const uint8_t code = desc[*pos];
#if HORIX_TRACE
        if (trace) std::fprintf(stderr, "pPos, val: %d, %02X\n", static_cast<int>(*pos), code);
#else
        (void)trace;
#endif
        switch (code) {
            case 1:
            case 2:
            case 4:
            case 8:
                sum += code;
                *pos += 1;
                break;
            case kDescBlock:
                sum += At(desc, *pos + 1) * 256u + At(desc, *pos + 2);
                *pos += 3;
                break;
            case kDescGroup: {
                const uint8_t n = At(desc, *pos + 1);
                *pos += 2;
                sum += n * ListSize(desc, pos, trace);
                break;
            }
            case kDescEnd:
                *pos += 1;
                return Saturate(sum);
            default:
                *pos += 1;
                break;
        }
        sum = Saturate(sum);
    }
    return Saturate(sum);
}

// Skips the list starting at pos; returns the position after its 0xFF.
size_t SkipList(const uint8_t* desc, size_t pos) {
    int depth = 0;
    while (pos < kDescMaxLength) {
        const uint8_t code = desc[pos];
        if (code == kDescBlock) {
            pos += 3;
        } else if (code == kDescGroup) {
            pos += 2;
            ++depth;
        } else {
            pos += 1;
            if (code == kDescEnd && depth-- == 0) return pos;
        }
    }
    return pos;
}

bool Fits(const HORIX_MarshalCursor& c, size_t k) {
    return static_cast<size_t>(c.srcEnd - c.src) >= k && static_cast<size_t>(c.dstEnd - c.dst) >= k;
}

}  // namespace

extern "C" {

uint32_t HORIX_descSize(const uint8_t* desc) {
    if (desc == nullptr) return 0;
    size_t pos = 0;
    return static_cast<uint32_t>(ListSize(desc, &pos, true));
}

uint32_t HORIX_descMaxSize(const HORIX_DescList* list) {
    uint32_t largest = 0;
    if (list == nullptr) return 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const uint32_t len2 = HORIX_descSize(list->desc[i]);
        if (len2 > largest) largest = len2;
#if HORIX_TRACE
        std::fprintf(stderr, "len, len2: %d, %d\n", static_cast<int>(largest), static_cast<int>(len2));
#endif
    }
    return largest;
}

int HORIX_marshalWalk(HORIX_MarshalCursor* c, const uint8_t* desc) {
    while (c->pos < kDescMaxLength) {
        const uint8_t code = desc[c->pos];
        if (code == 1) {
            if (!Fits(*c, 1)) return HORIX_ERR_SIZE;
            *c->dst++ = *c->src++;
            c->pos += 1;
        } else if (code == 2 || code == 4 || code == 8) {
            if (!Fits(*c, code)) return HORIX_ERR_SIZE;
            for (size_t i = 0; i < code; ++i) c->dst[i] = c->src[code - 1 - i];
            c->src += code;
            c->dst += code;
            c->pos += 1;
        } else if (code == kDescBlock) {
            const size_t m = At(desc, c->pos + 1) * 256u + At(desc, c->pos + 2);
            if (!Fits(*c, m)) return HORIX_ERR_SIZE;
            if (m > 0) std::memcpy(c->dst, c->src, m);
            c->src += m;
            c->dst += m;
            c->pos += 3;
        } else if (code == kDescGroup) {
            const uint8_t n = At(desc, c->pos + 1);
            const size_t listStart = c->pos + 2;
            size_t probe = listStart;
            // A list that carries no payload converts nothing however often it repeats;
            // walking it n times per level would only burn time on nested groups.
            if (ListSize(desc, &probe, false) > 0) {
                for (unsigned r = 0; r < n; ++r) {
                    c->pos = listStart;
                    // A repetition that starts at the source end consumes nothing, so every
                    // further one would end the same way: one is enough (nested groups would
                    // otherwise repeat n^depth times).
                    const bool atEnd = c->src >= c->srcEnd;
                    const int rc = HORIX_marshalWalk(c, desc);
                    if (rc != 0) return rc;
                    if (atEnd) break;
                }
            }
            c->pos = SkipList(desc, listStart);
        } else if (code == kDescEnd) {
            c->pos += 1;
            return 0;
        } else {
            c->pos += 1;
        }
        if (c->src >= c->srcEnd) return 0;
    }
    return 0;
}

int HORIX_marshal(const void* src, void* dst, const uint8_t* desc, uint32_t length, uint32_t dstCap) {
    const uint32_t span = length < dstCap ? length : dstCap;
    if (span > 0) std::memset(dst, 0, span);
    HORIX_MarshalCursor c{static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), 0,
                          static_cast<const uint8_t*>(src) + length, static_cast<uint8_t*>(dst) + span};
    return HORIX_marshalWalk(&c, desc);
}

}  // extern "C"
