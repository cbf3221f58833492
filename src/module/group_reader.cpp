// The reads that make up each group, as data, and the meaning of library statuses.
#include "group_reader.h"

#include <algorithm>
#include <iterator>

#include "board_errors.h"
#include "module_channel.h"

namespace lumetra {
namespace {

using Read = bool (*)(const ModuleTarget&, Texts&);

template <bool (*One)(const ModuleTarget&, std::string&)>
bool Single(const ModuleTarget& t, Texts& out) {
    std::string text;
    if (!One(t, text)) return false;
    out = {text};
    return true;
}

struct GroupReads {
    GroupId id;
    std::vector<std::pair<Read, std::size_t>> reads;  // read and the texts it delivers
};

const std::vector<GroupReads>& Table() {
    static const std::vector<GroupReads> table = {
        {GroupId::Grandmaster, {{ReadGmTexts, 6}}},
        {GroupId::Parent, {{ReadParentTexts, 5}}},
        {GroupId::Unit, {{ReadUnitTexts, 7}}},
        {GroupId::ClockQuality, {{ReadClockQualityTexts, 3}}},
        {GroupId::Ethernet, {{ReadEthernetTexts, 7}, {Single<ReadMacAddrText>, 1}}},
        {GroupId::ModuleInfo,
         {{ReadModuleInfoTexts, 5}, {Single<ReadResetCauseText>, 1}, {ReadUserDescTexts, 2}}},
        {GroupId::ClockSettings, {{ReadClockSettingsTexts, 2}}},
        {GroupId::PortSettings, {{ReadPortSettingsTexts, 7}}},
        {GroupId::Pps, {{Single<ReadPpsRisingText>, 1}, {Single<ReadPpsEnableText>, 1}}},
        {GroupId::Tod, {{ReadTodTexts, 2}}},
        {GroupId::TimeProperties, {{ReadTimePropTexts, 8}}},
        {GroupId::PortState, {{ReadPortStateTexts, 4}}},
        {GroupId::ClockProperties, {{ReadClockPropertiesTexts, 3}}},
    };
    return table;
}

struct StatusRow {
    int status;
    const char* meaning;
};
constexpr StatusRow kStatuses[] = {
    {1, "board handle is null, or the board could not be opened"},
    {2, "no memory for the board object"},
    {3, "closing the device failed"},
    {4, "board handle is null"},
    {14, "a device control request failed"},
    {17, "a required pointer argument is null"},
    {18, "invalid direction"},
    {19, "no memory for the request block"},
    {20, "the reply does not fit its record"},
};

}  // namespace

std::string StatusMeaning(int status) {
    std::string text = "status " + std::to_string(status) + ": ";
    auto it = std::find_if(std::begin(kStatuses), std::end(kStatuses),
                           [status](const StatusRow& r) { return r.status == status; });
    if (it != std::end(kStatuses)) return text + it->meaning;
    if (const std::string board = BoardErrorText(status); !board.empty()) return text + board;
    return text + "driver status";
}

GroupValues ReadGroup(const ModuleTarget& t, const GroupInfo& group) {
    GroupValues v;
    if (group.id == GroupId::ClockProperties && !t.serial) v.unavailable = true;
    for (const auto& entry : Table()) {
        if (entry.id != group.id) continue;
        for (const auto& [read, count] : entry.reads) {
            Texts texts;
            if (read(t, texts) && texts.size() == count) {
                v.texts.insert(v.texts.end(), texts.begin(), texts.end());
                continue;
            }
            v.texts.insert(v.texts.end(), count, "ERR");
            if (v.unavailable) continue;
            const FacadeFailure f = LastFailure();
            std::string why = t.serial ? std::string(f.call) + ": " + ChannelStatusText(f.status)
                                       : std::string(f.call) + " failed, " + StatusMeaning(f.status);
            v.failures.push_back(why);
        }
    }
    return v;
}

}  // namespace lumetra
