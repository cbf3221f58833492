// Counts status events from the board's event time stamps: each time stamp that moves between
// two reads counts once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "horix.h"
#include "target_snapshot.h"

namespace lumetra::exporter {

class EventCounter {
public:
    using Stamps = std::array<HORIX_TimeObj, kEventNames.size()>;
    using Counts = std::array<std::uint64_t, kEventNames.size()>;

    // The first call takes the stamps as the baseline and counts nothing; later calls count
    // each stamp that differs from the one before.
    void Update(const Stamps& fresh);
    // Null until a baseline was taken.
    std::optional<Counts> Totals() const;

private:
    std::optional<Stamps> last_;
    Counts counts_{};
};

}  // namespace lumetra::exporter
