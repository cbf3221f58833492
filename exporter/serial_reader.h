// Reads the PTP module on a serial line through the module channel's record reads. A GET that
// gets no reply ends the cycle; the port is closed then and opened again on the next cycle.
#pragma once

#include <memory>
#include <string>

#include "clock.h"
#include "module_channel.h"
#include "notifier.h"
#include "target_reader.h"

namespace lumetra::exporter {

class SerialReader final : public TargetReader {
public:
    // The clock paces the channel's reply waits (tests pass a virtual one).
    SerialReader(std::string port, Clock& clock);
    explicit SerialReader(std::string port) : SerialReader(std::move(port), SystemClock()) {}
    ~SerialReader() override;

    void ReadCycle(TargetSnapshot& s) override;
    const std::vector<const char*>& CallNames() const override;

private:
    bool ReadAll(TargetSnapshot& s);

    // Says "could not open" once per outage instead of once a cycle.
    class OnceNotifier final : public Notifier {
    public:
        void Notify(std::string_view text, NoticeIcon icon) override;
        bool quiet = false;
    };

    std::string port_;
    OnceNotifier notifier_;
    std::unique_ptr<CModuleChannel> channel_;
};

}  // namespace lumetra::exporter
