// SPDX-License-Identifier: MIT
// Checksum framing shared by the channel (module's peer side) and anything that speaks for the module.
#include "line_framing.h"

namespace lumetra {
namespace {

// Adds the checksum tail to a line and checks it again: FrameLine and CheckFramedLine both take
// the sum over the text including its ";", so a change to one must be made in the other.
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::uint8_t LineChecksum(std::string_view text) {
    std::uint8_t sum = 0;
    for (char c : text) sum ^= static_cast<std::uint8_t>(c);
    return sum;
}

std::string FrameLine(std::string_view line) {
    std::string framed;
    // Five more characters follow the line: ";", two digits, CR and LF.
    framed.reserve(line.size() + 5);
    framed.append(line);
    framed.push_back(';');
    const std::uint8_t sum = LineChecksum(framed);
    framed.push_back(kHexDigits[sum >> 4]);
    framed.push_back(kHexDigits[sum & 0xF]);
    framed.append("\r\n");
    return framed;
}

bool CheckFramedLine(std::string_view framed, std::string_view* body) {
    if (framed.size() >= 2 && framed.substr(framed.size() - 2) == "\r\n") framed.remove_suffix(2);
    const std::size_t semi = framed.rfind(';');
    // A distance of 3 means the ";" and exactly two characters. "version,GET;3B" has size 14 and
    // its ";" at 11, so it passes.
    if (semi == std::string_view::npos || framed.size() - semi != 3) return false;
    const int hi = HexValue(framed[semi + 1]);
    const int lo = HexValue(framed[semi + 2]);
    if (hi < 0 || lo < 0) return false;
    if (LineChecksum(framed.substr(0, semi + 1)) != ((hi << 4) | lo)) return false;
    if (body != nullptr) *body = framed.substr(0, semi);
    return true;
}

}  // namespace lumetra
