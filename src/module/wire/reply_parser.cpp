// SPDX-License-Identifier: MIT
// Reply words and the record each one's values are stored into: one table, walked by one
// dispatcher; each record's values are read by walking its column table.
#include "reply_parser.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

#include "channel_status.h"
#include "record_columns.h"
#include "reply_values.h"

namespace lumetra {
namespace {

using namespace reply;

// The values of a split reply line: #1 is the first value after "REP". A value the line does
// not carry reads as the empty text.
class Values {
public:
    Values(char* const* fields, int count) : fields_(fields), count_(count) {}
    const char* operator[](int k) const {
        const int index = k + 1;
        return index < count_ ? fields_[index] : "";
    }

private:
    char* const* fields_;
    int count_;
};

using wire::WordCode;

constexpr WordCode kReportTimescales[] = {{"UTC", kTodReportUtc}, {"TAI", kTodReportTai}, {"GPS", kTodReportGps}};

int ReportTimescale(const char* word) {
    for (const WordCode& e : kReportTimescales)
        if (std::strcmp(e.word, word) == 0) return e.code;
    return kTodReportOther;
}

// Takes a record line into a copy of its area by walking the record's column table; the area
// takes the copy only when every value was read.
template <class Rec, std::size_t N>
bool StoreRecord(std::span<const wire::Column<Rec>, N> columns, const Values& v, Rec& area, Rejection& why) {
    Rec rec = area;
    const wire::Column<Rec>* bad = wire::StoreColumns(columns, [&v](int k) { return v[k]; }, rec);
    if (bad != nullptr) {
        why.field = bad->name;
        why.value = v[static_cast<int>(bad - columns.data()) + 1];
        return false;
    }
    area = rec;
    return true;
}

template <auto Area, const auto& Columns>
bool Store(ChannelAreas& a, const Values& v, Rejection& why) {
    return StoreRecord(std::span(Columns), v, a.*Area, why);
}

// The MAC area keeps the module's two reserved bytes beside the six address bytes.
bool StoreMac(ChannelAreas& a, const Values& v, Rejection& why) {
    HORIX_PTR_MacAddrObj m{};
    std::memcpy(m.mac, a.mac, sizeof m.mac);
    if (!StoreRecord(std::span(wire::kMacColumns), v, m, why)) return false;
    std::memcpy(a.mac, m.mac, sizeof m.mac);
    return true;
}

// The time-of-day report is not a record: it is stored whole or not at all.
bool StoreTod(ChannelAreas& a, const Values& v, Rejection& why) {
    const auto refuse = [&why, &v](const char* field, int k) {
        why.field = field;
        why.value = v[k];
        return false;
    };
    std::uint64_t seconds = 0;
    if (!ReadUint64(v[1], &seconds) || seconds > static_cast<std::uint64_t>(INT64_MAX)) return refuse("time", 1);
    if (!wire::detail::PlainWord(v[2])) return refuse("timescale", 2);
    bool locked = false;
    if (!ReadFlag(v[3], &locked)) return refuse("lock", 3);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // A time the calendar cannot express leaves the last report as it was.
    if (gmtime_r(&t, &tm) == nullptr) return refuse("time", 1);
    const auto bcd = [](long long value) { return static_cast<int>(PackBcd(static_cast<std::uint32_t>(value))); };
    a.tod.year = bcd(static_cast<long long>(tm.tm_year) + 1900);
    // Days counted from 1 January as day 1, as the board counts them.
    a.tod.dayOfYear = bcd(static_cast<long long>(tm.tm_yday) + 1);
    a.tod.hour = bcd(tm.tm_hour);
    a.tod.minute = bcd(tm.tm_min);
    a.tod.second = bcd(tm.tm_sec);
    a.todTimescale = ReportTimescale(v[2]);
    CopyText(locked ? "OK!" : "No", a.todStatus, sizeof a.todStatus);
    CopyText("-", a.todExtra, sizeof a.todExtra);
    return true;
}

using A = ChannelAreas;

struct ReplyKind {
    const char* word;
    std::uint32_t bit;
    bool (*store)(ChannelAreas&, const Values&, Rejection&);
};

constexpr ReplyKind kReplies[] = {
    {"version", ReplyBits::kVersion, Store<&A::moduleInfo, wire::kVersionColumns>},
    {"mac_addr", ReplyBits::kMacAddr, StoreMac},
    {"ethernet_itf", ReplyBits::kEthernetItf, Store<&A::ethernet, wire::kEthernetColumns>},
    {"ptp_clock_settings", ReplyBits::kClockSettings, Store<&A::clockSettings, wire::kClockSettingsColumns>},
    {"tod", ReplyBits::kTod, StoreTod},
    {"pps_settings", ReplyBits::kPpsSettings, Store<&A::pps, wire::kPpsColumns>},
    {"ptp_unit_settings", ReplyBits::kUnitSettings, Store<&A::unitSettings, wire::kUnitColumns>},
    {"ptp_port_state", ReplyBits::kPortState, Store<&A::portState, wire::kPortStateColumns>},
    {"ptp_port_settings", ReplyBits::kPortSettings, Store<&A::portSettings, wire::kPortSettingsColumns>},
    {"clock_quality", ReplyBits::kClockQuality, Store<&A::clockQuality, wire::kClockQualityColumns>},
    {"time_properties", ReplyBits::kTimeProperties, Store<&A::timeProperties, wire::kTimePropertiesColumns>},
    {"parent_properties", ReplyBits::kParentProperties, Store<&A::parent, wire::kParentColumns>},
    {"gm_properties", ReplyBits::kGmProperties, Store<&A::gm, wire::kGmColumns>},
    {"tod_settings", ReplyBits::kTodSettings, Store<&A::todSettings, wire::kTodSettingsColumns>},
    {"module_status", ReplyBits::kModuleStatus, Store<&A::moduleStatus, wire::kModuleStatusColumns>},
    {"ptp_user_description", ReplyBits::kUserDescription, Store<&A::userDesc, wire::kUserDescColumns>},
    {"clock_properties", ReplyBits::kClockProperties, Store<&A::clockProperties, wire::kClockPropertiesColumns>},
};

int SplitFields(char* line, char* fields[kMaxReplyFields]) {
    int count = 0;
    fields[count++] = line;
    for (char* p = line; *p != '\0'; ++p) {
        if (*p != ',' && *p != ';') continue;
        *p = '\0';
        if (count < kMaxReplyFields) fields[count++] = p + 1;
    }
    return count;
}

}  // namespace

std::uint32_t ParseReplyLine(char* body, ChannelAreas& areas, Rejection* rejected) {
    if (body == nullptr) return 0;
    char* fields[kMaxReplyFields];
    const int count = SplitFields(body, fields);
    if (count < 2 || std::strcmp(fields[1], "REP") != 0) return 0;
    for (const ReplyKind& kind : kReplies) {
        if (std::strcmp(kind.word, fields[0]) != 0) continue;
        Rejection why;
        if (kind.store(areas, Values(fields, count), why)) return kind.bit;
        if (rejected != nullptr) {
            *rejected = std::move(why);
            rejected->bit = kind.bit;
            if (rejected->value.size() > 32) rejected->value.resize(32);
        }
        return 0;
    }
    return 0;
}

std::uint32_t ReplyBitOf(std::string_view word) {
    for (const ReplyKind& kind : kReplies)
        if (word == kind.word) return kind.bit;
    return 0;
}

SetAnswer ReadSetAnswer(std::string_view line, std::string_view word) {
    if (word.empty() || line.size() <= word.size() || line.substr(0, word.size()) != word ||
        line[word.size()] != ',')
        return SetAnswer::None;
    std::string_view rest = line.substr(word.size() + 1);
    rest = rest.substr(0, rest.find(';'));
    if (rest == "OK") return SetAnswer::Taken;
    if (rest == "NAK") return SetAnswer::Refused;
    return SetAnswer::None;
}

}  // namespace lumetra
