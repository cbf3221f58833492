// The serial read cycle.
#include "serial_reader.h"

#include <chrono>
#include <cstdio>

namespace lumetra::exporter {

void SerialReader::OnceNotifier::Notify(std::string_view text, NoticeIcon) {
    if (quiet) return;
    std::fprintf(stderr, "lumetra-exporter: %.*s\n", static_cast<int>(text.size()), text.data());
    quiet = true;
}

SerialReader::SerialReader(std::string port, Clock& clock)
    : port_(std::move(port)), channel_(std::make_unique<CModuleChannel>(clock, notifier_)) {
    channel_->Init();
    channel_->SetSerial(true);
    channel_->SetPortName(port_);
}

SerialReader::~SerialReader() { channel_->FreeLink(); }

const std::vector<const char*>& SerialReader::CallNames() const {
    static const std::vector<const char*> names{
        "open",           "ptp_port_state", "gm_properties",  "clock_quality",
        "ptp_unit_settings", "time_properties", "clock_properties"};
    return names;
}

void SerialReader::ReadCycle(TargetSnapshot& s) {
    const auto start = std::chrono::steady_clock::now();
    s.ClearValues();
    s.up = ReadAll(s);
    if (!s.up) {
        s.ClearValues();
        // The line may have gone (an unplugged adapter): open it afresh next time.
        channel_->FreeLink();
    }
    s.duration.Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

bool SerialReader::ReadAll(TargetSnapshot& s) {
    if (!channel_->IsLinkOpen()) {
        if (!channel_->OpenLink()) {
            ++s.readErrors["open"];
            return false;
        }
        notifier_.quiet = false;
    }
    // A module that does not answer one GET would make each of the others wait out its bound
    // too: the first failure ends the cycle.
    auto ok = [&](const char* call, int rc) {
        if (rc == 0) return true;
        ++s.readErrors[call];
        return false;
    };
    PtpInstanceValues v;
    HORIX_PTR_PortStateObj port{};
    if (!ok("ptp_port_state", channel_->GetPortState(&port))) return false;
    v.portState = port;
    HORIX_PTR_GmPropObj gm{};
    if (!ok("gm_properties", channel_->GetGmProperties(&gm))) return false;
    v.grandmaster = gm;
    HORIX_PTR_ClkQualityObj quality{};
    if (!ok("clock_quality", channel_->GetClkQuality(&quality))) return false;
    v.quality = quality;
    HORIX_PTR_UnitSettingsObj unit{};
    if (!ok("ptp_unit_settings", channel_->GetUnitSettings(&unit))) return false;
    v.unit = unit;
    HORIX_PTR_TimePropObj props{};
    if (!ok("time_properties", channel_->GetTimeProperties(&props))) return false;
    v.timeProperties = props;
    HORIX_PTR_ClockPropObj clock{};
    if (!ok("clock_properties", channel_->GetClockProperties(&clock))) return false;
    v.clockProperties = clock;
    s.instances.push_back(v);
    return true;
}

}  // namespace lumetra::exporter
