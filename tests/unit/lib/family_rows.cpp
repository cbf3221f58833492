// SPDX-License-Identifier: MIT
// The rows of every family function, written out from the message tables of the board protocol.
#include "family_rows.h"

#include <cstdio>

namespace horix_test {
namespace {

// Gives one byte as two upper-case digits; the row texts are joined from such pairs, so two
// characters stand for one byte throughout. The mask keeps the low 8 bits, which lets the running
// patterns pass 0xFF without growing a third digit: 0x100 becomes "00". The buffer has room for
// exactly these two digits and the closing zero.
std::string Hex2(unsigned v) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Writes n bytes of a counting pattern, in which the byte at offset k has the value base + k.
// Because neighbouring bytes differ, a field taken from the wrong offset or in the wrong byte
// order changes the text. The values repeat after 256 bytes, so a shift by exactly 256 would not
// show. `from` is an offset in the whole pattern, which lets a row join pieces: P(0, 4) + P(4, 4)
// equals P(0, 8).
std::string Pattern(unsigned base, size_t from, size_t n, bool reverse) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // Turns the order round within each group of four bytes while the groups keep their
        // places: i = 0, 1, 2, 3 gives k = 3, 2, 1, 0, and i = 4 gives 7. Groups are counted from
        // `from`, not from the start of the pattern. Reversed lengths must be multiples of 4,
        // since a last group of two would take the bytes at 3 and 2, beyond the requested range.
        const size_t k = reverse ? (i / 4) * 4 + (3 - i % 4) : i;
        s += Hex2(static_cast<unsigned>(base + from + k));
    }
    return s;
}

// Views a raw output buffer as the record or number a family function fills. The rows can then
// state the expected result as plain bytes, including the padding, which a comparison field by
// field would miss.
template <typename T>
T* As(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}
// The read-only counterpart for request arguments. Since the result is const, a row can hand it
// only to parameters that promise not to change the input, and passing it as an output does not
// compile.
template <typename T>
const T* In(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}

using B = HORIX_BoardObj;
using u32 = uint32_t;
// Names for the direction column, so that a row says whether its message is a get or a set. The
// same message number often serves both, as 0x3B02 does for the Ethernet interface, and then this
// column is what tells the two rows apart.
constexpr bool kGet = false;
constexpr bool kSet = true;
const std::string I = "01020304";  // kV1 as sent
// The second plain number argument, kV2, as it appears in a request. It shares no byte with I, so
// a row such as I + V2 fails if a function sends its two arguments in the wrong order or sends one
// of them twice.
const std::string V2 = "0A0B0C0D";
// The third number argument, used where a call takes three, as HORIX_HR_setValidity does. These
// strings are built during static initialization, so FamilyRows must not be called from another
// file's static initializer, which may run earlier.
const std::string V3 = "11121314";

// A reference entry as stored: enable and priority, then two texts of 4 characters and a zero,
// then the 2 bytes of padding that nobody writes.
std::string EntryOut(size_t at) { return R(at, 8) + P(at + 8, 4) + "00" + P(at + 12, 4) + "00" + "EEEE"; }

}  // namespace

// Reply bytes in the order in which the board sends them, A0 A1 A2 and so on. In an expected
// result the same text marks bytes that are copied without swapping, such as characters, MAC
// addresses and identities.
std::string P(size_t from, size_t n) { return Pattern(0xA0, from, n, false); }
// The same reply bytes after each 32-bit word has been turned round, which is how a big-endian
// word from the board lies in the memory of a little-endian host. R(0, 8) is A3A2A1A0A7A6A5A4. A
// row that mixes P and R therefore shows which fields are numbers and which are bytes.
std::string R(size_t from, size_t n) { return Pattern(0xA0, from, n, true); }
// The caller's input bytes in memory order, 01 02 03 and so on, for the parts of a request that
// are sent as they are. The different base keeps the start of the input pattern apart from the
// start of the reply pattern.
std::string IP(size_t from, size_t n) { return Pattern(0x01, from, n, false); }
// The caller's input with each word turned round, as number fields go out: IR(0, 8) is
// 0403020108070605. Offsets refer to the caller's record, so leaving a range out states that those
// bytes are not sent.
std::string IR(size_t from, size_t n) { return Pattern(0x01, from, n, true); }
// n zero bytes, hence 2 * n characters. The set-time rows use it for the unused end of a request
// with a fixed size: 8 + 24 + 4 for setTime, 8 + 28 for setTimeBcd and 16 + 20 for setTimeSec each
// make 36 bytes.
std::string Zeros(size_t n) { return std::string(2 * n, '0'); }

// Each row holds the function's name, a call with fixed arguments, the direction, the message
// number, the request bytes expected on the wire, the reply bytes to feed back, and then the bytes
// expected in the first and, where there is one, the second output. The high byte of the message
// number is the category, so clock messages, category 35, start at 0x23. The expected texts are
// written out independently of the library's record types, and a changed layout therefore shows up
// as a failing row.
std::vector<Row> FamilyRows() {
    // Both tables repeat one entry layout and are put together here; the rows for getTable and
    // getStateTable take them as the expected output.
    std::string table, stateTable;
    // Fifteen entries of 16 bytes make up the 240-byte reply. Each becomes 20 bytes in memory,
    // because two closing zeros and two padding bytes are added, so entry 1 is read from reply
    // offset 16 but stored at offset 20.
    for (size_t k = 0; k < 15; ++k) table += EntryOut(16 * k);
    // Sixteen entries of 12 reply bytes, 192 in all, each stored as 16 bytes. A text of four
    // characters gets a closing zero, three padding bytes stay untouched (EE), and the two words
    // follow at offset 8 of the entry.
    for (size_t k = 0; k < 16; ++k) stateTable += P(12 * k, 4) + "00" + "EEEEEE" + R(12 * k + 4, 8);

    // EE in an expected output stands for a byte the call must leave alone.
    // HORIX_PTR_getUnitSettings shows why the offsets of reply and record can differ: the reply
    // has 28 bytes and the record 32, since the 4 bytes at record offset 12 are skipped and reply
    // byte 12 lands at 16. The matching set row leaves out the same 4 bytes by going from IR(8, 4)
    // to IR(16, 16). In the time rows the first reply word is not stored, so their outputs start
    // with R(4, ...).
    return {
        // PTP module family, category 59 (0x3B).
        {"HORIX_PTR_getModuleInfo", [](B* b, const Io& o) { return HORIX_PTR_getModuleInfo(b, kV1, As<HORIX_PTR_ModuleInfoObj>(o.o1)); },
         kGet, 0x3B01, I, P(0, 36), R(0, 8) + P(8, 1) + "000000" + P(12, 12) + P(24, 9) + "EEEEEE"},
        {"HORIX_PTR_getEthernetItf", [](B* b, const Io& o) { return HORIX_PTR_getEthernetItf(b, kV1, As<HORIX_PTR_EthernetItfObj>(o.o1)); },
         kGet, 0x3B02, I, P(0, 20), R(0, 4) + P(4, 16)},
        {"HORIX_PTR_setEthernetItf", [](B* b, const Io& o) { return HORIX_PTR_setEthernetItf(b, kV1, In<HORIX_PTR_EthernetItfObj>(o.in)); },
         kSet, 0x3B02, I + IR(0, 4) + IP(4, 16), ""},
        {"HORIX_PTR_getClockSettings", [](B* b, const Io& o) { return HORIX_PTR_getClockSettings(b, kV1, As<HORIX_PTR_ClockSettingsObj>(o.o1)); },
         kGet, 0x3B03, I, P(0, 8), R(0, 8)},
        {"HORIX_PTR_setClockSettings", [](B* b, const Io& o) { return HORIX_PTR_setClockSettings(b, kV1, In<HORIX_PTR_ClockSettingsObj>(o.in)); },
         kSet, 0x3B03, I + IR(0, 8), ""},
        {"HORIX_PTR_getUnitSettings", [](B* b, const Io& o) { return HORIX_PTR_getUnitSettings(b, kV1, As<HORIX_PTR_UnitSettingsObj>(o.o1)); },
         kGet, 0x3B04, I, P(0, 28), P(0, 8) + R(8, 4) + "EEEEEEEE" + R(12, 16)},
        {"HORIX_PTR_setUnitSettings", [](B* b, const Io& o) { return HORIX_PTR_setUnitSettings(b, kV1, In<HORIX_PTR_UnitSettingsObj>(o.in)); },
         kSet, 0x3B04, I + IP(0, 8) + IR(8, 4) + IR(16, 16), ""},
        {"HORIX_PTR_getPortState", [](B* b, const Io& o) { return HORIX_PTR_getPortState(b, kV1, As<HORIX_PTR_PortStateObj>(o.o1)); },
         kGet, 0x3B05, I, P(0, 16), R(0, 16)},
        {"HORIX_PTR_setPortState", [](B* b, const Io& o) { return HORIX_PTR_setPortState(b, kV1, In<HORIX_PTR_PortStateObj>(o.in)); },
         kSet, 0x3B05, I + IR(0, 16), ""},
        {"HORIX_PTR_getPortSettings", [](B* b, const Io& o) { return HORIX_PTR_getPortSettings(b, kV1, As<HORIX_PTR_PortSettingsObj>(o.o1)); },
         kGet, 0x3B06, I, P(0, 28), R(0, 28)},
        {"HORIX_PTR_setPortSettings", [](B* b, const Io& o) { return HORIX_PTR_setPortSettings(b, kV1, In<HORIX_PTR_PortSettingsObj>(o.in)); },
         kSet, 0x3B06, I + IR(0, 28), ""},
        {"HORIX_PTR_getClkQuality", [](B* b, const Io& o) { return HORIX_PTR_getClkQuality(b, kV1, As<HORIX_PTR_ClkQualityObj>(o.o1)); },
         kGet, 0x3B07, I, P(0, 12), R(0, 12)},
        {"HORIX_PTR_getTimeProperties", [](B* b, const Io& o) { return HORIX_PTR_getTimeProperties(b, kV1, As<HORIX_PTR_TimePropObj>(o.o1)); },
         kGet, 0x3B08, I, P(0, 32), R(0, 32)},
        {"HORIX_PTR_getParentProperties", [](B* b, const Io& o) { return HORIX_PTR_getParentProperties(b, kV1, As<HORIX_PTR_ParentPropObj>(o.o1)); },
         kGet, 0x3B09, I, P(0, 24), P(0, 8) + R(8, 16)},
        {"HORIX_PTR_getGrandmasterProperties", [](B* b, const Io& o) { return HORIX_PTR_getGrandmasterProperties(b, kV1, As<HORIX_PTR_GmPropObj>(o.o1)); },
         kGet, 0x3B0A, I, P(0, 28), P(0, 8) + R(8, 20)},
        {"HORIX_PTR_getTODSettings", [](B* b, const Io& o) { return HORIX_PTR_getTODSettings(b, kV1, As<HORIX_PTR_TodSettingsObj>(o.o1)); },
         kGet, 0x3B0B, I, P(0, 8), R(0, 8)},
        {"HORIX_PTR_setTODSettings", [](B* b, const Io& o) { return HORIX_PTR_setTODSettings(b, kV1, In<HORIX_PTR_TodSettingsObj>(o.in)); },
         kSet, 0x3B0B, I + IR(0, 8), ""},
        {"HORIX_PTR_getPPSEnabled", [](B* b, const Io& o) { return HORIX_PTR_getPPSEnabled(b, kV1, As<u32>(o.o1)); },
         kGet, 0x3B0C, I, P(0, 4), R(0, 4)},
        {"HORIX_PTR_setPPSEnabled", [](B* b, const Io&) { return HORIX_PTR_setPPSEnabled(b, kV1, kV2); },
         kSet, 0x3B0C, I + V2, ""},
        {"HORIX_PTR_getPPSRisingEdge", [](B* b, const Io& o) { return HORIX_PTR_getPPSRisingEdge(b, kV1, As<u32>(o.o1)); },
         kGet, 0x3B0D, I, P(0, 4), R(0, 4)},
        {"HORIX_PTR_setPPSRisingEdge", [](B* b, const Io&) { return HORIX_PTR_setPPSRisingEdge(b, kV1, kV2); },
         kSet, 0x3B0D, I + V2, ""},
        {"HORIX_PTR_saveSettingsToROM", [](B* b, const Io&) { return HORIX_PTR_saveSettingsToROM(b, kV1); },
         kSet, 0x3B0E, I, ""},
        {"HORIX_PTR_resetModule", [](B* b, const Io&) { return HORIX_PTR_resetModule(b, kV1, HORIX_RESET_FACTORY); },
         kSet, 0x3B0F, I + "00000002", ""},
        {"HORIX_PTR_getNumInst", [](B* b, const Io& o) { return HORIX_PTR_getNumInst(b, As<u32>(o.o1)); },
         kGet, 0x3B10, "", P(0, 4), R(0, 4)},
        {"HORIX_PTR_reinitModule", [](B* b, const Io&) { return HORIX_PTR_reinitModule(b, kV1); },
         kSet, 0x3B11, I, ""},
        {"HORIX_PTR_getValidity", [](B* b, const Io& o) { return HORIX_PTR_getValidity(b, kV1, As<u32>(o.o1), As<u32>(o.o2)); },
         kGet, 0x3B12, I, P(0, 8), R(0, 4), R(4, 4)},
        {"HORIX_PTR_getMode", [](B* b, const Io& o) { return HORIX_PTR_getMode(b, kV1, As<u32>(o.o1)); },
         kGet, 0x3B13, I, P(0, 4), R(0, 4)},
        {"HORIX_PTR_setMode", [](B* b, const Io&) { return HORIX_PTR_setMode(b, kV1, kV2); },
         kSet, 0x3B13, I + V2, ""},
        {"HORIX_PTR_getMacAddr", [](B* b, const Io& o) { return HORIX_PTR_getMacAddr(b, kV1, As<HORIX_PTR_MacAddrObj>(o.o1)); },
         kGet, 0x3B14, I, P(0, 8), P(0, 8)},
        {"HORIX_PTR_setMacAddr", [](B* b, const Io& o) { return HORIX_PTR_setMacAddr(b, kV1, In<HORIX_PTR_MacAddrObj>(o.in)); },
         kSet, 0x3B14, I + IP(0, 24), ""},
        {"HORIX_PTR_getMasterActive", [](B* b, const Io& o) { return HORIX_PTR_getMasterActive(b, kV1, As<u32>(o.o1)); },
         kGet, 0x3B15, I, P(0, 4), R(0, 4)},
        {"HORIX_PTR_getModuleStatus", [](B* b, const Io& o) { return HORIX_PTR_getModuleStatus(b, kV1, As<u32>(o.o1)); },
         kGet, 0x3B16, I, P(0, 4), R(0, 4)},
        {"HORIX_PTR_getUserDesc", [](B* b, const Io& o) { return HORIX_PTR_getUserDesc(b, kV1, As<HORIX_PTR_UserDescObj>(o.o1)); },
         kGet, 0x3B17, I, P(0, 32), P(0, 32)},
        {"HORIX_PTR_setUserDesc", [](B* b, const Io& o) { return HORIX_PTR_setUserDesc(b, kV1, In<HORIX_PTR_UserDescObj>(o.in)); },
         kSet, 0x3B17, I + IP(0, 32), ""},

        // Clock family, category 35 (0x23).
        {"HORIX_CS_getTimeScale", [](B* b, const Io& o) { return HORIX_CS_getTimeScale(b, As<u32>(o.o1)); },
         kGet, 0x2301, "", P(0, 4), R(0, 4)},
        {"HORIX_CS_setTimeScale", [](B* b, const Io& o) { return HORIX_CS_setTimeScale(b, In<u32>(o.in)); },
         kSet, 0x2301, IR(0, 4), ""},
        // The record's first field goes out (still EE here), the offset lands in its second.
        {"HORIX_CS_getTimeScaleOff", [](B* b, const Io& o) { return HORIX_CS_getTimeScaleOff(b, As<HORIX_CS_TimeScaleOffObj>(o.o1)); },
         kGet, 0x2302, "EEEEEEEE", P(0, 4), "EEEEEEEE" + R(0, 4)},
        {"HORIX_CS_setTimeScaleOff", [](B* b, const Io& o) { return HORIX_CS_setTimeScaleOff(b, In<HORIX_CS_TimeScaleOffObj>(o.in)); },
         kSet, 0x2302, IR(0, 8), ""},
        {"HORIX_CS_subsecAdj", [](B* b, const Io& o) { return HORIX_CS_subsecAdj(b, In<u32>(o.in)); },
         kSet, 0x2303, IR(0, 4), ""},
        {"HORIX_CS_getTime", [](B* b, const Io& o) { return HORIX_CS_getTime(b, As<HORIX_TimeObj>(o.o1)); },
         kGet, 0x2305, "00000000", P(0, 28), R(4, 24)},
        {"HORIX_CS_getTimeBcd", [](B* b, const Io& o) { return HORIX_CS_getTimeBcd(b, As<HORIX_TimeBcdObj>(o.o1)); },
         kGet, 0x2305, "00000001", P(0, 32), R(4, 28)},
        {"HORIX_CS_getTimeSec", [](B* b, const Io& o) { return HORIX_CS_getTimeSec(b, As<u32>(o.o1), As<u32>(o.o2)); },
         kGet, 0x2305, "00000002", P(0, 12), R(4, 4), R(8, 4)},
        {"HORIX_CS_setTime", [](B* b, const Io& o) { return HORIX_CS_setTime(b, In<HORIX_TimeObj>(o.in)); },
         kSet, 0x2305, "00000000" "00000000" + IR(0, 24) + Zeros(4), ""},
        {"HORIX_CS_setTimeBcd", [](B* b, const Io& o) { return HORIX_CS_setTimeBcd(b, In<HORIX_TimeBcdObj>(o.in)); },
         kSet, 0x2305, "00000001" "00000001" + IR(0, 28), ""},
        {"HORIX_CS_setTimeSec", [](B* b, const Io&) { return HORIX_CS_setTimeSec(b, 1, 0); },
         kSet, 0x2305, "00000002" "00000002" "00000001" "00000000" + Zeros(20), ""},
        {"HORIX_CS_getTimeDiscont", [](B* b, const Io& o) { return HORIX_CS_getTimeDiscont(b, As<HORIX_CS_TimeDiscontObj>(o.o1)); },
         kGet, 0x2306, "", P(0, 52), R(0, 52)},
        {"HORIX_CS_setTimeDiscont", [](B* b, const Io& o) { return HORIX_CS_setTimeDiscont(b, In<HORIX_CS_TimeDiscontObj>(o.in)); },
         kSet, 0x2306, IR(0, 52), ""},
        {"HORIX_CS_getLeapSec", [](B* b, const Io& o) { return HORIX_CS_getLeapSec(b, As<HORIX_CS_LeapSecObj>(o.o1)); },
         kGet, 0x2307, "", P(0, 28), R(0, 28)},
        {"HORIX_CS_setLeapSec", [](B* b, const Io& o) { return HORIX_CS_setLeapSec(b, In<HORIX_CS_LeapSecObj>(o.in)); },
         kSet, 0x2307, IR(0, 28), ""},
        {"HORIX_CS_getTimeZoneOff", [](B* b, const Io& o) { return HORIX_CS_getTimeZoneOff(b, As<u32>(o.o1)); },
         kGet, 0x2308, "", P(0, 4), R(0, 4)},
        {"HORIX_CS_setTimeZoneOff", [](B* b, const Io& o) { return HORIX_CS_setTimeZoneOff(b, In<u32>(o.in)); },
         kSet, 0x2308, IR(0, 4), ""},
        {"HORIX_CS_getDstRule", [](B* b, const Io& o) { return HORIX_CS_getDstRule(b, As<HORIX_CS_DstRuleObj>(o.o1)); },
         kGet, 0x230A, "", P(0, 40), R(0, 40)},
        {"HORIX_CS_setDstRule", [](B* b, const Io& o) { return HORIX_CS_setDstRule(b, In<HORIX_CS_DstRuleObj>(o.in)); },
         kSet, 0x230A, IR(0, 40), ""},
        {"HORIX_CS_getYear", [](B* b, const Io& o) { return HORIX_CS_getYear(b, As<u32>(o.o1)); },
         kGet, 0x230B, "", P(0, 4), R(0, 4)},
        {"HORIX_CS_setYear", [](B* b, const Io& o) { return HORIX_CS_setYear(b, In<u32>(o.in)); },
         kSet, 0x230B, IR(0, 4), ""},
        {"HORIX_CS_getDstState", [](B* b, const Io& o) { return HORIX_CS_getDstState(b, As<u32>(o.o1)); },
         kGet, 0x230C, "", P(0, 4), R(0, 4)},
        {"HORIX_CS_setDstState", [](B* b, const Io& o) { return HORIX_CS_setDstState(b, In<u32>(o.in)); },
         kSet, 0x230C, IR(0, 4), ""},

        // Status family, category 37 (0x25).
        {"HORIX_SS_getRef", [](B* b, const Io& o) { return HORIX_SS_getRef(b, As<HORIX_SS_RefObj>(o.o1)); },
         kGet, 0x2500, "", P(0, 8), P(0, 4) + "00" + P(4, 4) + "00"},
        {"HORIX_SS_getMaxTfom", [](B* b, const Io& o) { return HORIX_SS_getMaxTfom(b, As<u32>(o.o1)); },
         kGet, 0x2501, "", P(0, 4), R(0, 4)},
        {"HORIX_SS_setMaxTfom", [](B* b, const Io&) { return HORIX_SS_setMaxTfom(b, kV1); },
         kSet, 0x2501, I, ""},
        {"HORIX_SS_getTfom", [](B* b, const Io& o) { return HORIX_SS_getTfom(b, As<u32>(o.o1)); },
         kGet, 0x2502, "", P(0, 4), R(0, 4)},
        {"HORIX_SS_getSync", [](B* b, const Io& o) { return HORIX_SS_getSync(b, As<u32>(o.o1)); },
         kGet, 0x2503, "", P(0, 4), R(0, 4)},
        {"HORIX_SS_getHoldover", [](B* b, const Io& o) { return HORIX_SS_getHoldover(b, As<u32>(o.o1)); },
         kGet, 0x2504, "", P(0, 4), R(0, 4)},
        {"HORIX_SS_getHoldoverTO", [](B* b, const Io& o) { return HORIX_SS_getHoldoverTO(b, As<u32>(o.o1)); },
         kGet, 0x2505, "", P(0, 4), R(0, 4)},
        {"HORIX_SS_setHoldoverTO", [](B* b, const Io&) { return HORIX_SS_setHoldoverTO(b, kV1); },
         kSet, 0x2505, I, ""},
        {"HORIX_SS_getTimestamp", [](B* b, const Io& o) { return HORIX_SS_getTimestamp(b, kV1, As<HORIX_TimeObj>(o.o1)); },
         kGet, 0x2506, I + "00000000", P(0, 28), R(4, 24)},
        {"HORIX_SS_getTimestampBcd", [](B* b, const Io& o) { return HORIX_SS_getTimestampBcd(b, kV1, As<HORIX_TimeBcdObj>(o.o1)); },
         kGet, 0x2506, I + "00000001", P(0, 32), R(4, 28)},
        {"HORIX_SS_getTimestampSec", [](B* b, const Io& o) { return HORIX_SS_getTimestampSec(b, kV1, As<u32>(o.o1), As<u32>(o.o2)); },
         kGet, 0x2506, I + "00000002", P(0, 12), R(4, 4), R(8, 4)},
        {"HORIX_SS_getUptime", [](B* b, const Io& o) { return HORIX_SS_getUptime(b, As<u32>(o.o1)); },
         kGet, 0x2507, "", P(0, 4), R(0, 4)},
        {"HORIX_SS_reset", [](B* b, const Io& o) { return HORIX_SS_reset(b, In<u32>(o.in)); },
         kSet, 0x2508, IR(0, 4), ""},
        {"HORIX_SS_getFreeRun", [](B* b, const Io& o) { return HORIX_SS_getFreeRun(b, As<u32>(o.o1)); },
         kGet, 0x2509, "", P(0, 4), R(0, 4)},

        // Host-reference family, category 45 (0x2D).
        {"HORIX_HR_getValidity", [](B* b, const Io& o) { return HORIX_HR_getValidity(b, kV1, As<u32>(o.o1), As<u32>(o.o2)); },
         kGet, 0x2D00, I, P(0, 8), R(0, 4), R(4, 4)},
        {"HORIX_HR_setValidity", [](B* b, const Io&) { return HORIX_HR_setValidity(b, kV1, kV2, kV3); },
         kSet, 0x2D00, I + V2 + V3, ""},
        {"HORIX_HR_setTime", [](B* b, const Io& o) { return HORIX_HR_setTime(b, kV1, In<HORIX_TimeObj>(o.in)); },
         kSet, 0x2D01, I + IR(0, 24), ""},
        {"HORIX_HR_getLocal", [](B* b, const Io& o) { return HORIX_HR_getLocal(b, kV1, As<HORIX_HR_LocalObj>(o.o1)); },
         kGet, 0x2D02, I, P(0, 44), R(0, 44)},
        {"HORIX_HR_setLocal", [](B* b, const Io& o) { return HORIX_HR_setLocal(b, kV1, In<HORIX_HR_LocalObj>(o.in)); },
         kSet, 0x2D02, I + IR(0, 44), ""},
        {"HORIX_HR_getTimeScale", [](B* b, const Io& o) { return HORIX_HR_getTimeScale(b, kV1, As<u32>(o.o1)); },
         kGet, 0x2D03, I, P(0, 4), R(0, 4)},
        {"HORIX_HR_setTimeScale", [](B* b, const Io& o) { return HORIX_HR_setTimeScale(b, kV1, In<u32>(o.in)); },
         kSet, 0x2D03, I + IR(0, 4), ""},
        {"HORIX_HR_getRefId", [](B* b, const Io& o) { return HORIX_HR_getRefId(b, kV1, As<char>(o.o1)); },
         kGet, 0x2D04, I, P(0, 4), P(0, 4) + "00"},
        {"HORIX_HR_getNumInst", [](B* b, const Io& o) { return HORIX_HR_getNumInst(b, As<u32>(o.o1)); },
         kGet, 0x2D05, "", P(0, 4), R(0, 4)},

        // Reference selection family, category 36 (0x24).
        {"HORIX_RS_setFactDef", [](B* b, const Io&) { return HORIX_RS_setFactDef(b); }, kSet, 0x2400, "", ""},
        {"HORIX_RS_setUserDef", [](B* b, const Io&) { return HORIX_RS_setUserDef(b); }, kSet, 0x2401, "", ""},
        {"HORIX_RS_saveUserDef", [](B* b, const Io&) { return HORIX_RS_saveUserDef(b); }, kSet, 0x2402, "", ""},
        {"HORIX_RS_getBestRef", [](B* b, const Io& o) { return HORIX_RS_getBestRef(b, As<HORIX_RS_EntryObj>(o.o1)); },
         kGet, 0x2403, "", P(0, 16), EntryOut(0)},
        {"HORIX_RS_getTable", [](B* b, const Io& o) { return HORIX_RS_getTable(b, In<u32>(o.in), As<HORIX_RS_EntryObj>(o.o1)); },
         kGet, 0x2404, IR(0, 4), P(0, 240), table},
        {"HORIX_RS_getEntry", [](B* b, const Io& o) { return HORIX_RS_getEntry(b, kV1, As<HORIX_RS_EntryObj>(o.o1)); },
         kGet, 0x2405, I, P(0, 16), EntryOut(0)},
        // The fifth byte of each text (offsets 12 and 17 of the record) is never sent.
        {"HORIX_RS_addEntry", [](B* b, const Io& o) { return HORIX_RS_addEntry(b, In<HORIX_RS_EntryObj>(o.in)); },
         kSet, 0x2406, IR(0, 8) + IP(8, 4) + IP(13, 4), ""},
        {"HORIX_RS_deleteEntry", [](B* b, const Io&) { return HORIX_RS_deleteEntry(b, kV1); }, kSet, 0x2407, I, ""},
        {"HORIX_RS_getPriority", [](B* b, const Io& o) { return HORIX_RS_getPriority(b, kV1, As<u32>(o.o1)); },
         kGet, 0x2408, I, P(0, 4), R(0, 4)},
        {"HORIX_RS_setPriority", [](B* b, const Io&) { return HORIX_RS_setPriority(b, kV1, kV2); },
         kSet, 0x2408, I + V2, ""},
        {"HORIX_RS_getEnable", [](B* b, const Io& o) { return HORIX_RS_getEnable(b, kV1, As<u32>(o.o1)); },
         kGet, 0x2409, I, P(0, 4), R(0, 4)},
        {"HORIX_RS_setEnable", [](B* b, const Io&) { return HORIX_RS_setEnable(b, kV1, kV2); },
         kSet, 0x2409, I + V2, ""},
        {"HORIX_RS_getStateTable", [](B* b, const Io& o) { return HORIX_RS_getStateTable(b, As<HORIX_RS_StateObj>(o.o1)); },
         kGet, 0x240A, "", P(0, 192), stateTable},

        // Image update family, category 38 (0x26).
        {"HORIX_US_start", [](B* b, const Io& o) { return HORIX_US_start(b, In<HORIX_US_HeaderObj>(o.in)); },
         kSet, 0x2600, IR(4, 4) + IR(0, 12), ""},
        {"HORIX_US_data", [](B* b, const Io& o) { return HORIX_US_data(b, In<HORIX_US_DataObj>(o.in)); },
         kSet, 0x2601, IR(0, 4) + IP(4, 1024), ""},
        {"HORIX_US_end", [](B* b, const Io& o) { return HORIX_US_end(b, In<HORIX_US_EndObj>(o.in)); },
         kSet, 0x2602, IR(0, 4) + IP(4, 4) + IR(8, 4), ""},
        {"HORIX_US_cancel", [](B* b, const Io&) { return HORIX_US_cancel(b, kV1); }, kSet, 0x2603, I, ""},
        {"HORIX_US_getState", [](B* b, const Io& o) { return HORIX_US_getState(b, As<HORIX_US_StateObj>(o.o1)); },
         kGet, 0x2604, "", P(0, 12), R(0, 12)},
        {"HORIX_US_startOC", [](B* b, const Io& o) {
             // Both arguments point to the same input bytes, so the request contains the start of
             // the pattern twice: 8 bytes for the control record, then 12 for the parameters. The
             // order is still checked, because with the records exchanged the third word would be
             // 0C0B0A09 instead of 04030201.
             return HORIX_US_startOC(b, In<HORIX_US_OcCtrlObj>(o.in), In<HORIX_US_OcParamObj>(o.in));
         },
         kSet, 0x2605, IR(0, 8) + IR(0, 12), ""},

        // Stored image family, category 40 (0x28).
        {"HORIX_FS_getCrc", [](B* b, const Io& o) { return HORIX_FS_getCrc(b, In<u32>(o.in), As<u32>(o.o1)); },
         kGet, 0x2800, IR(0, 4), P(0, 4), R(0, 4)},
        {"HORIX_FS_calcCrc", [](B* b, const Io& o) { return HORIX_FS_calcCrc(b, In<u32>(o.in), As<u32>(o.o1)); },
         kGet, 0x2801, IR(0, 4), P(0, 4), R(0, 4)},
        {"HORIX_FS_getHeader", [](B* b, const Io& o) { return HORIX_FS_getHeader(b, In<u32>(o.in), As<HORIX_US_HeaderObj>(o.o1)); },
         kGet, 0x2802, IR(0, 4), P(0, 12), R(0, 12)},
        {"HORIX_FS_getVersion", [](B* b, const Io& o) { return HORIX_FS_getVersion(b, In<u32>(o.in), As<char>(o.o1)); },
         kGet, 0x2803, IR(0, 4), P(0, 4), P(0, 4)},

        // Log family, category 64 (0x40).
        {"HORIX_LS_getErrorLog", [](B* b, const Io& o) { return HORIX_LS_getErrorLog(b, o.o1); },
         kGet, 0x4000, "", P(0, 120), P(0, 120)},
        {"HORIX_LS_getAlarm", [](B* b, const Io& o) { return HORIX_LS_getAlarm(b, In<u32>(o.in), As<u32>(o.o1)); },
         kGet, 0x4001, IR(0, 4), P(0, 4), R(0, 4)},
        {"HORIX_LS_setAlarm", [](B* b, const Io& o) { return HORIX_LS_setAlarm(b, In<u32>(o.in), In<u32>(o.in)); },
         kSet, 0x4001, IR(0, 4) + IR(0, 4), ""},
        {"HORIX_LS_getVersion", [](B* b, const Io& o) { return HORIX_LS_getVersion(b, As<char>(o.o1)); },
         kGet, 0x4002, "", P(0, 6), P(0, 6) + "00"},
        {"HORIX_LS_getSerialNo", [](B* b, const Io& o) { return HORIX_LS_getSerialNo(b, As<char>(o.o1)); },
         kGet, 0x4003, "", P(0, 32), P(0, 32) + "00"},
    };
}

}  // namespace horix_test
