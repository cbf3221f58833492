// Settings and command lines sent to the module; none waits for an answer.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "module_channel.h"

namespace {

// Every command line fits in 256 bytes with room to spare.
constexpr std::size_t kLineCapacity = 256;

__attribute__((format(printf, 1, 2))) std::string Compose(const char* format, ...) {
    char line[kLineCapacity];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(line);
}

char YesNo(int flag) { return flag != 0 ? 'Y' : 'N'; }

// A text field of a record: at most its capacity less the terminator, even without a NUL.
template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N - 1));
}

// A separator or a line end inside a text would cut the line into other fields or into a
// second command the module would obey; control characters have no business there either.
bool SafeText(const std::string& text) {
    for (unsigned char c : text) {
        if (c == ',' || c == ';' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

int CModuleChannel::Send(const char* line) { return SendCommand(line); }

int CModuleChannel::SetEthernetItf(const HORIX_PTR_EthernetItfObj& in) {
    const unsigned char* ip = in.ipAddress;
    const unsigned char* nm = in.netMask;
    const unsigned char* gw = in.gateway;
    return Send(Compose("ethernet_itf,SET,%c,%d.%d.%d.%d,%d.%d.%d.%d,%d.%d.%d.%d", YesNo(in.dhcpEnabled), ip[0],
                        ip[1], ip[2], ip[3], nm[0], nm[1], nm[2], nm[3], gw[0], gw[1], gw[2], gw[3])
                    .c_str());
}

int CModuleChannel::SetMacAddr(const HORIX_PTR_MacAddrObj& in) {
    const std::string password = TextOf(in.password);
    if (!SafeText(password)) return ChannelStatus::kRefused;
    const unsigned char* m = in.mac;
    return Send(Compose("mac_addr,SET,%02X:%02X:%02X:%02X:%02X:%02X,%s", m[0], m[1], m[2], m[3], m[4], m[5],
                        password.c_str())
                    .c_str());
}

int CModuleChannel::SetClockSettings(const HORIX_PTR_ClockSettingsObj& in) {
    return Send(Compose("ptp_clock_settings,SET,%c,%c", YesNo(in.clockRunning), YesNo(in.externalClock)).c_str());
}

int CModuleChannel::SetTodSettings(const HORIX_PTR_TodSettingsObj& in) {
    // The module knows no LOCAL: anything but UTC and GPS goes out as TAI.
    const char* word = in.timescale == HORIX_TOD_TIMESCALE_UTC   ? "UTC"
                       : in.timescale == HORIX_TOD_TIMESCALE_GPS ? "GPS"
                                                                 : "TAI";
    return Send(Compose("tod_settings,SET,%c,%s", YesNo(in.enable), word).c_str());
}

int CModuleChannel::SetPpsSettings(const int* enable, const int* risingEdge) {
    // A value left out keeps its place as an empty field, so the module knows which one is meant.
    std::string line = "pps_settings,SET,";
    if (enable) line += YesNo(*enable);
    line += ',';
    if (risingEdge) line += YesNo(*risingEdge);
    return Send(line.c_str());
}

int CModuleChannel::SetUnitSettings(const HORIX_PTR_UnitSettingsObj& in) {
    const unsigned char* id = in.identity;
    // The line carries "slave only", the inverse of the record's mode.
    return Send(Compose("ptp_unit_settings,SET,%02x.%02x.%02x.%02x.%02x.%02x.%02x.%02x,%u,%u,%u,%c,%c,%c", id[0],
                        id[1], id[2], id[3], id[4], id[5], id[6], id[7], static_cast<unsigned>(in.domainNumber),
                        static_cast<unsigned>(in.priority1), static_cast<unsigned>(in.priority2),
                        YesNo(in.oneStepMode), in.mode != 0 ? 'N' : 'Y', YesNo(in.unicast))
                    .c_str());
}

int CModuleChannel::SetPortSettings(const HORIX_PTR_PortSettingsObj& in) {
    const char* mechanism = in.delayMechanism == HORIX_DELAY_E2E   ? "E2E,"
                            : in.delayMechanism == HORIX_DELAY_P2P ? "P2P,"
                                                                   : "Disabled,";
    // Every number goes out as an unsigned 32-bit value: -3 is sent as 4294967293.
    return Send(Compose("ptp_port_settings,SET,%u,%u,%u,%u,%u,%s%u", static_cast<unsigned>(in.portNumber),
                        static_cast<unsigned>(in.announceReceiptTimeout),
                        static_cast<unsigned>(in.logAnnounceInterval), static_cast<unsigned>(in.logSyncInterval),
                        static_cast<unsigned>(in.logDelayReqInterval), mechanism,
                        static_cast<unsigned>(in.logPdelayReqInterval))
                    .c_str());
}

int CModuleChannel::SetPortState(const HORIX_PTR_PortStateObj& in) {
    return Send(Compose("ptp_port_state,SET,%d,%c", in.portNumber, YesNo(in.enable)).c_str());
}

int CModuleChannel::SetUserDesc(const HORIX_PTR_UserDescObj& in) {
    const std::string name = TextOf(in.name);
    const std::string location = TextOf(in.location);
    if (!SafeText(name) || !SafeText(location)) return ChannelStatus::kRefused;
    return Send(Compose("ptp_user_description,SET,%s,%s", name.c_str(), location.c_str()).c_str());
}

int CModuleChannel::Reset(int kind) {
    const char* word = kind == 0 ? "COLD" : kind == 1 ? "HOT" : "FACT";
    return Send(Compose("reset,COM,%s", word).c_str());
}

int CModuleChannel::SaveToRom() { return Send("save_to_rom,COM"); }

int CModuleChannel::Reinit() { return Send("ptp_reinit,COM"); }

int CModuleChannel::AckPortState() { return Send("ptp_port_state,ACK"); }
