// Reply words and how each one's values are stored: one table, walked by one dispatcher.
#include "reply_parser.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>

#include "module_channel.h"
#include "reply_values.h"

namespace lumetra {
namespace {

using namespace reply;

// The values of a split reply line: #1 is the first value after "REP". A value the line does
// not carry reads as the empty text.
class Values {
public:
    Values(char* const* fields, int count) : fields_(fields), count_(count) {}
    // Numbering starts at 1 because fields_[0] is the reply word and fields_[1] is "REP", so v[1]
    // is fields_[2]. With four fields, v[2] is the last value present and v[3] gives the empty
    // text, which spares the stores any count checks and keeps null away from the readers.
    const char* operator[](int k) const {
        const int index = k + 1;
        return index < count_ ? fields_[index] : "";
    }

private:
    // Borrowed from the array in ParseReplyLine, and the texts lie in the caller's line. Both are
    // only good during the store call, so a store must copy what it keeps.
    char* const* fields_;
    int count_;
};

// A missing value, or one that does not begin with a capital "Y", gives 0.
int Flag(const Values& v, int k) { return ReadFlag(v[k]) ? 1 : 0; }
int Decimal(const Values& v, int k) { return ReadDecimal(v[k]); }
// Unlike Decimal, which turns a missing value into 0, this leaves the target at its former value
// when no hexadecimal digits can be read.
void Hex(const Values& v, int k, int width, int* target) {
    unsigned h;
    if (ReadHex(v[k], width, &h)) *target = static_cast<int>(h);
}

struct WordCode {
    const char* word;
    int code;
};

// Looks `word` up; `fallback` when it is not in the table.
template <std::size_t N>
int CodeOf(const WordCode (&table)[N], const char* word, int fallback) {
    // Exact, case-sensitive comparison from the top; the first matching row wins.
    for (const WordCode& e : table) {
        if (std::strcmp(e.word, word) == 0) return e.code;
    }
    return fallback;
}

// Slave has no row here because StorePortState passes it as the fallback.
constexpr WordCode kPortStates[] = {
    {"INITIALIZING", HORIX_PORT_STATE_INITIALIZING}, {"FAULTY", HORIX_PORT_STATE_FAULTY},
    {"DISABLED", HORIX_PORT_STATE_DISABLED},         {"LISTENING", HORIX_PORT_STATE_LISTENING},
    {"PRE_MASTER", HORIX_PORT_STATE_PRE_MASTER},     {"MASTER", HORIX_PORT_STATE_MASTER},
    {"PASSIVE", HORIX_PORT_STATE_PASSIVE},           {"UNCALIBRATED", HORIX_PORT_STATE_UNCALIBRATED},
};
constexpr WordCode kDelayMechanisms[] = {{"E2E", HORIX_DELAY_E2E}, {"P2P", HORIX_DELAY_P2P}};
// Codes for the time-of-day settings. The table below has the same words but gives the codes for
// time-of-day reports, so the two cannot be swapped.
constexpr WordCode kTodTimescales[] = {
    {"UTC", HORIX_TOD_TIMESCALE_UTC}, {"TAI", HORIX_TOD_TIMESCALE_TAI}, {"GPS", HORIX_TOD_TIMESCALE_GPS}};
constexpr WordCode kReportTimescales[] = {{"UTC", kTodReportUtc}, {"TAI", kTodReportTai}, {"GPS", kTodReportGps}};
// Time source codes that StoreTimeProperties takes over as they are; the others become
// HORIX_TIME_SOURCE_OTHER.
constexpr int kKnownTimeSources[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xA0};

// Each store returns false when the reply must count as not received (nothing stored).
bool StoreVersion(ChannelAreas& a, const Values& v) {
    a.moduleInfo.ptpVersion = Decimal(v, 1);
    // Only the first character is kept. A missing value is the empty text, so this then stores the
    // NUL character.
    a.moduleInfo.hardwareVersion = v[2][0];
    a.moduleInfo.softwareVersion = Decimal(v, 4);
    // Value 3 of the line is not stored, which is why the numbers jump from 2 to 4 here.
    CopyText(v[5], a.moduleInfo.softwareDate, sizeof a.moduleInfo.softwareDate);
    CopyText(v[6], a.moduleInfo.softwareTime, sizeof a.moduleInfo.softwareTime);
    return true;
}

bool StoreMac(ChannelAreas& a, const Values& v) {
    ReadMac(v[1], a.mac);
    return true;
}

bool StoreEthernet(ChannelAreas& a, const Values& v) {
    a.ethernet.dhcpEnabled = Flag(v, 1);
    ReadIpv4(v[2], a.ethernet.ipAddress);
    ReadIpv4(v[3], a.ethernet.netMask);
    ReadIpv4(v[4], a.ethernet.gateway);
    ReadIpv4(v[5], a.ethernet.currentIp);
    return true;
}

bool StoreClockSettings(ChannelAreas& a, const Values& v) {
    a.clockSettings.clockRunning = Flag(v, 1);
    a.clockSettings.externalClock = Flag(v, 2);
    return true;
}

bool StoreTod(ChannelAreas& a, const Values& v) {
    std::uint64_t seconds = 0;
    // Both refusals in this function come before the first write to the areas, which is what makes
    // a false return mean that nothing was stored. The upper limit keeps the cast to a signed time
    // from turning a huge count negative.
    if (!ReadUint64(v[1], &seconds) || seconds > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // A time the calendar cannot express leaves the last report as it was.
    if (gmtime_r(&t, &tm) == nullptr) return false;
    // The report fields hold binary-coded decimal, so their hexadecimal digits read as the decimal
    // number. For 2024, tm_year is 124, adding 1900 gives 2024, and the stored value is 0x2024.
    const auto bcd = [](long long value) { return static_cast<int>(PackBcd(static_cast<std::uint32_t>(value))); };
    a.tod.year = bcd(static_cast<long long>(tm.tm_year) + 1900);
    a.tod.dayOfYear = bcd(tm.tm_yday);
    a.tod.hour = bcd(tm.tm_hour);
    a.tod.minute = bcd(tm.tm_min);
    a.tod.second = bcd(tm.tm_sec);
    // A missing or unknown word overwrites the previous timescale with kTodReportOther;
    // StoreTodSettings treats the same case differently.
    a.todTimescale = CodeOf(kReportTimescales, v[2], kTodReportOther);
    CopyText(ReadFlag(v[3]) ? "OK!" : "No", a.todStatus, sizeof a.todStatus);
    CopyText("-", a.todExtra, sizeof a.todExtra);
    return true;
}

bool StorePps(ChannelAreas& a, const Values& v) {
    a.ppsEnable = Flag(v, 1);
    a.ppsRisingEdge = Flag(v, 2);
    return true;
}

bool StoreUnit(ChannelAreas& a, const Values& v) {
    ReadIdentity(v[1], a.unitSettings.identity);
    a.unitSettings.domainNumber = Decimal(v, 2);
    a.unitSettings.priority1 = Decimal(v, 3);
    a.unitSettings.priority2 = Decimal(v, 4);
    a.unitSettings.oneStepMode = Flag(v, 5);
    // The line says "slave only"; the record holds the PTP mode, 0 for slave only.
    a.unitSettings.mode = ReadFlag(v[6]) ? 0 : 1;
    a.unitSettings.unicast = Flag(v, 7);
    return true;
}

bool StorePortState(ChannelAreas& a, const Values& v) {
    a.portState.portNumber = Decimal(v, 1);
    a.portState.enable = Flag(v, 2);
    // The module's own word for slave differs between firmware releases: anything unknown is slave.
    a.portState.portState = CodeOf(kPortStates, v[3], HORIX_PORT_STATE_SLAVE);
    a.portState.link = Flag(v, 4);
    return true;
}

bool StorePortSettings(ChannelAreas& a, const Values& v) {
    a.portSettings.portNumber = Decimal(v, 1);
    a.portSettings.announceReceiptTimeout = Decimal(v, 2);
    a.portSettings.logAnnounceInterval = Decimal(v, 3);
    a.portSettings.logSyncInterval = Decimal(v, 4);
    a.portSettings.logDelayReqInterval = Decimal(v, 5);
    // A missing or unknown word is stored as a disabled delay mechanism, not left at the earlier
    // value.
    a.portSettings.delayMechanism = CodeOf(kDelayMechanisms, v[6], HORIX_DELAY_DISABLED);
    a.portSettings.logPdelayReqInterval = Decimal(v, 7);
    return true;
}

bool StoreClockQuality(ChannelAreas& a, const Values& v) {
    a.clkQuality.clockClass = Decimal(v, 1);
    // At most two digits are read for the accuracy and at most four for the variance, matching the
    // widths passed here.
    Hex(v, 2, 2, &a.clkQuality.clockAccuracy);
    Hex(v, 3, 4, &a.clkQuality.offsetScaledLogVariance);
    return true;
}

bool StoreTimeProperties(ChannelAreas& a, const Values& v) {
    HORIX_PTR_TimePropObj& t = a.timeProperties;
    t.currentUtcOffset = Decimal(v, 1);
    t.currentUtcOffsetValid = Flag(v, 2);
    t.forwardLeap = Flag(v, 3);
    t.backwardLeap = Flag(v, 4);
    t.timeTraceable = Flag(v, 5);
    t.frequencyTraceable = Flag(v, 6);
    t.ptpTimescale = Flag(v, 7);
    unsigned source = 0;
    // Set before the lookup so that a missing, unreadable or unlisted source ends as "other"
    // instead of keeping the last reply's source. The text "20" is read as 0x20 and found in the
    // list; "25" is read as 0x25, is not found, and stays "other".
    t.timeSource = HORIX_TIME_SOURCE_OTHER;
    if (ReadHex(v[8], 2, &source)) {
        for (int known : kKnownTimeSources) {
            if (static_cast<int>(source) == known) t.timeSource = known;
        }
    }
    return true;
}

bool StoreParent(ChannelAreas& a, const Values& v) {
    ReadIdentity(v[1], a.parent.identity);
    a.parent.portNumber = Decimal(v, 2);
    a.parent.statsCalculated = Flag(v, 3);
    a.parent.observedVariance = Decimal(v, 4);
    a.parent.observedPhaseChangeRate = Decimal(v, 5);
    return true;
}

bool StoreGm(ChannelAreas& a, const Values& v) {
    ReadIdentity(v[1], a.gm.identity);
    a.gm.clockClass = Decimal(v, 2);
    Hex(v, 3, 2, &a.gm.clockAccuracy);
    Hex(v, 4, 4, &a.gm.offsetScaledLogVariance);
    a.gm.priority1 = Decimal(v, 5);
    a.gm.priority2 = Decimal(v, 6);
    return true;
}

bool StoreTodSettings(ChannelAreas& a, const Values& v) {
    a.todSettings.enable = Flag(v, 1);
    // The current timescale is its own fallback, so an unknown word changes nothing here while the
    // enable flag is still updated.
    a.todSettings.timescale = CodeOf(kTodTimescales, v[2], a.todSettings.timescale);
    return true;
}

bool StoreModuleStatus(ChannelAreas& a, const Values& v) {
    a.moduleStatus = Decimal(v, 1);
    return true;
}

bool StoreUserDesc(ChannelAreas& a, const Values& v) {
    CopyText(v[1], a.userDesc.name, sizeof a.userDesc.name);
    CopyText(v[2], a.userDesc.location, sizeof a.userDesc.location);
    return true;
}

bool StoreClockProperties(ChannelAreas& a, const Values& v) {
    // Only the low 16 bits are kept, so 65537 would be stored as 1.
    a.clockProperties.stepsRemoved = static_cast<std::uint16_t>(Decimal(v, 1) & 0xFFFF);
    std::int64_t n = 0;
    // Each of the two values is stored on its own: if one cannot be read, its field keeps the
    // former value and the other is still updated.
    if (ReadInt64(v[2], &n)) a.clockProperties.offsetFromMaster = n;
    if (ReadInt64(v[3], &n)) a.clockProperties.meanPathDelay = n;
    return true;
}

// One row of the dispatch table: the exact first field of the line, the bit reported to the
// caller, and the function that knows the order of the values.
struct ReplyKind {
    const char* word;
    std::uint32_t bit;
    bool (*store)(ChannelAreas&, const Values&);
};

// A new reply needs a row here and a store function with the signature above. The words must
// differ, since the dispatcher stops at the first match and a second row with the same word would
// not be reached.
constexpr ReplyKind kReplies[] = {
    {"version", ReplyBits::kVersion, StoreVersion},
    {"mac_addr", ReplyBits::kMacAddr, StoreMac},
    {"ethernet_itf", ReplyBits::kEthernetItf, StoreEthernet},
    {"ptp_clock_settings", ReplyBits::kClockSettings, StoreClockSettings},
    {"tod", ReplyBits::kTod, StoreTod},
    {"pps_settings", ReplyBits::kPpsSettings, StorePps},
    {"ptp_unit_settings", ReplyBits::kUnitSettings, StoreUnit},
    {"ptp_port_state", ReplyBits::kPortState, StorePortState},
    {"ptp_port_settings", ReplyBits::kPortSettings, StorePortSettings},
    {"clock_quality", ReplyBits::kClockQuality, StoreClockQuality},
    {"time_properties", ReplyBits::kTimeProperties, StoreTimeProperties},
    {"parent_properties", ReplyBits::kParentProperties, StoreParent},
    {"gm_properties", ReplyBits::kGmProperties, StoreGm},
    {"tod_settings", ReplyBits::kTodSettings, StoreTodSettings},
    {"module_status", ReplyBits::kModuleStatus, StoreModuleStatus},
    {"ptp_user_description", ReplyBits::kUserDescription, StoreUserDesc},
    {"clock_properties", ReplyBits::kClockProperties, StoreClockProperties},
};

// Cuts the line in place and returns the number of fields, at least 1 even for an empty line.
// "tod,REP,5,UTC;3A" becomes "tod", "REP", "5", "UTC" and "3A", so what follows the ";" does not
// stick to the last value. Entries from the returned count on are left unset.
int SplitFields(char* line, char* fields[kMaxReplyFields]) {
    int count = 0;
    fields[count++] = line;
    for (char* p = line; *p != '\0'; ++p) {
        if (*p != ',' && *p != ';') continue;
        *p = '\0';
        // Separators past the limit are still overwritten with NUL, so the last field kept ends at
        // its own separator instead of running on through the rest of the line.
        if (count < kMaxReplyFields) fields[count++] = p + 1;
    }
    return count;
}

}  // namespace

std::uint32_t ParseReplyLine(char* line, ChannelAreas& areas) {
    if (line == nullptr) return 0;
    char* fields[kMaxReplyFields];
    // From here on the caller's text is cut up, even if the line is then ignored.
    const int count = SplitFields(line, fields);
    // The count is tested first because fields[1] is unset when the line has no separator. Answers
    // such as "<word>,OK" also end here with 0.
    if (count < 2 || std::strcmp(fields[1], "REP") != 0) return 0;
    for (const ReplyKind& kind : kReplies) {
        if (std::strcmp(kind.word, fields[0]) != 0) continue;
        // The bit is reported only if the store accepted the values. StoreTod is the one that can
        // refuse; its 0 then looks the same to the caller as an ignored line.
        return kind.store(areas, Values(fields, count)) ? kind.bit : 0;
    }
    return 0;
}

}  // namespace lumetra
