// SPDX-License-Identifier: MIT
// Fixed vectors for every family function: the request each one sends and what it makes of a reply.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "horix.h"

namespace horix_test {

// The storage a row's call reads from and writes to.
struct Io {
    const uint8_t* in;  // input records: byte i is i + 1
    uint8_t* o1;        // outputs, prefilled with EE
    uint8_t* o2;
    uint8_t* o3;
};

struct Row {
    const char* name;
    std::function<int(HORIX_BoardObj*, const Io&)> call;
    bool set;
    uint16_t msgId;
    std::string req;    // request payload (hex)
    std::string reply;  // reply payload the endpoint sends (hex)
    std::string out1 = {};   // expected first bytes of each output (hex); the byte after stays EE
    std::string out2 = {};
    std::string out3 = {};
};

// Scalar arguments every row passes.
inline constexpr uint32_t kV1 = 0x01020304;
inline constexpr uint32_t kV2 = 0x0A0B0C0D;
inline constexpr uint32_t kV3 = 0x11121314;

// Reply pattern: byte i is A0 + i. P copies it, R reverses each 4-byte group (a 32-bit field).
std::string P(size_t from, size_t n);
std::string R(size_t from, size_t n);
// The same over the input pattern.
std::string IP(size_t from, size_t n);
std::string IR(size_t from, size_t n);
std::string Zeros(size_t n);

std::vector<Row> FamilyRows();

}  // namespace horix_test
