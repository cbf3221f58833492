// Reads one board through the board library: status, clock, references, image versions and
// every PTP instance. A call that finds the connection broken ends the cycle; the handle is
// closed then and the board opened again on the next cycle.
#pragma once

#include <string>
#include <vector>

#include "event_counter.h"
#include "horix.h"
#include "target_reader.h"

namespace lumetra::exporter {

// At most this many PTP instances are read per board, whatever the board answers.
inline constexpr uint32_t kMaxInstances = 16;

class BoardReader final : public TargetReader {
public:
    explicit BoardReader(int board);
    ~BoardReader() override;
    BoardReader(const BoardReader&) = delete;
    BoardReader& operator=(const BoardReader&) = delete;

    void ReadCycle(TargetSnapshot& s) override;
    const std::vector<const char*>& CallNames() const override;

    // The library's name of board N ("\\.\horixpciN").
    static std::string DeviceName(int board);

private:
    // Counts a failed call; a broken connection marks the cycle broken.
    bool Ok(TargetSnapshot& s, const char* call, int status);
    bool ReadAll(TargetSnapshot& s);
    void CloseHandle();

    int number_;
    HORIX_BoardObj* board_ = nullptr;
    uint32_t instances_ = 0;
    bool broken_ = false;
    EventCounter events_;
};

}  // namespace lumetra::exporter
