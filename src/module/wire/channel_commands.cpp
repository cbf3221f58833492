// SPDX-License-Identifier: MIT
// Settings and command lines sent to the module: every SET composed from its record's column
// table, then confirmed or refused by the module; commands count as done only once the module
// confirmed them.
#include <cstdio>
#include <span>
#include <string>

#include "module_channel.h"
#include "record_columns.h"

namespace lumetra {

namespace {

using namespace wire;

// Composes the SET of `word` from `rec` and sends it; a text that cannot travel is refused
// before anything goes out.
template <class Rec, std::size_t N>
int Set(ModuleChannel& channel, int (ModuleChannel::*send)(std::string_view, const std::string&),
        const char* word, const Column<Rec> (&columns)[N], const Rec& rec, unsigned leftOut = 0) {
    std::string line;
    if (!ComposeSet(word, std::span<const Column<Rec>>(columns), rec, line, leftOut))
        return ChannelStatus::kRefused;
    return (channel.*send)(word, line);
}

}  // namespace

int ModuleChannel::SetEthernetItf(const HORIX_PTR_EthernetItfObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "ethernet_itf", kEthernetColumns, in);
}

int ModuleChannel::SetMacAddr(const HORIX_PTR_MacAddrObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "mac_addr", kMacColumns, in);
}

int ModuleChannel::SetClockSettings(const HORIX_PTR_ClockSettingsObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "ptp_clock_settings", kClockSettingsColumns, in);
}

int ModuleChannel::SetTodSettings(const HORIX_PTR_TodSettingsObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "tod_settings", kTodSettingsColumns, in);
}

int ModuleChannel::SetPpsSettings(const int* enable, const int* risingEdge) {
    // A value left out keeps its place as an empty field, so the module knows which one is meant.
    const PpsSettings pps{enable ? *enable : 0, risingEdge ? *risingEdge : 0};
    const unsigned leftOut = (enable ? 0U : 1U) | (risingEdge ? 0U : 2U);
    return Set(*this, &ModuleChannel::SendSet, "pps_settings", kPpsColumns, pps, leftOut);
}

int ModuleChannel::SetUnitSettings(const HORIX_PTR_UnitSettingsObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "ptp_unit_settings", kUnitColumns, in);
}

int ModuleChannel::SetPortSettings(const HORIX_PTR_PortSettingsObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "ptp_port_settings", kPortSettingsColumns, in);
}

int ModuleChannel::SetPortState(const HORIX_PTR_PortStateObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "ptp_port_state", kPortStateColumns, in);
}

int ModuleChannel::SetUserDesc(const HORIX_PTR_UserDescObj& in) {
    return Set(*this, &ModuleChannel::SendSet, "ptp_user_description", kUserDescColumns, in);
}

int ModuleChannel::Reset(int kind) {
    const char* word = kind == 0 ? "COLD" : kind == 1 ? "HOT" : "FACT";
    return Command("reset", std::string("reset,COM,") + word);
}

int ModuleChannel::SaveToRom() { return Command("save_to_rom", "save_to_rom,COM"); }

int ModuleChannel::Reinit() { return Command("ptp_reinit", "ptp_reinit,COM"); }

int ModuleChannel::AckPortState() { return Command("ptp_port_state", "ptp_port_state,ACK"); }

}  // namespace lumetra
