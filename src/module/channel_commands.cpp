// Settings and command lines sent to the module: every SET composed from its record's column
// table, then confirmed or refused by the module; commands wait for nothing.
#include <cstdio>
#include <span>
#include <string>

#include "module_channel.h"
#include "record_columns.h"

namespace {

using namespace lumetra::wire;

// Composes the SET of `word` from `rec` and sends it; a text that cannot travel is refused
// before anything goes out.
template <class Rec, std::size_t N>
int Set(CModuleChannel& channel, int (CModuleChannel::*send)(std::string_view, const std::string&),
        const char* word, const Column<Rec> (&columns)[N], const Rec& rec, unsigned leftOut = 0) {
    std::string line;
    if (!ComposeSet(word, std::span<const Column<Rec>>(columns), rec, line, leftOut))
        return ChannelStatus::kRefused;
    return (channel.*send)(word, line);
}

}  // namespace

int CModuleChannel::Send(const char* line) { return SendCommand(line); }

int CModuleChannel::SetEthernetItf(const HORIX_PTR_EthernetItfObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "ethernet_itf", kEthernetColumns, in);
}

int CModuleChannel::SetMacAddr(const HORIX_PTR_MacAddrObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "mac_addr", kMacColumns, in);
}

int CModuleChannel::SetClockSettings(const HORIX_PTR_ClockSettingsObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "ptp_clock_settings", kClockSettingsColumns, in);
}

int CModuleChannel::SetTodSettings(const HORIX_PTR_TodSettingsObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "tod_settings", kTodSettingsColumns, in);
}

int CModuleChannel::SetPpsSettings(const int* enable, const int* risingEdge) {
    // A value left out keeps its place as an empty field, so the module knows which one is meant.
    const PpsSettings pps{enable ? *enable : 0, risingEdge ? *risingEdge : 0};
    const unsigned leftOut = (enable ? 0U : 1U) | (risingEdge ? 0U : 2U);
    return Set(*this, &CModuleChannel::SendSet, "pps_settings", kPpsColumns, pps, leftOut);
}

int CModuleChannel::SetUnitSettings(const HORIX_PTR_UnitSettingsObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "ptp_unit_settings", kUnitColumns, in);
}

int CModuleChannel::SetPortSettings(const HORIX_PTR_PortSettingsObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "ptp_port_settings", kPortSettingsColumns, in);
}

int CModuleChannel::SetPortState(const HORIX_PTR_PortStateObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "ptp_port_state", kPortStateColumns, in);
}

int CModuleChannel::SetUserDesc(const HORIX_PTR_UserDescObj& in) {
    return Set(*this, &CModuleChannel::SendSet, "ptp_user_description", kUserDescColumns, in);
}

int CModuleChannel::Reset(int kind) {
    const char* word = kind == 0 ? "COLD" : kind == 1 ? "HOT" : "FACT";
    return Send((std::string("reset,COM,") + word).c_str());
}

int CModuleChannel::SaveToRom() { return Send("save_to_rom,COM"); }

int CModuleChannel::Reinit() { return Send("ptp_reinit,COM"); }

int CModuleChannel::AckPortState() { return Send("ptp_port_state,ACK"); }
