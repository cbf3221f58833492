// SPDX-License-Identifier: MIT
// Takes the trend's samples: once a tick, the module values the connection can read, each read
// a job of its own on the connection's worker and the next one posted only when the last one is
// back, so that the user's own requests wait behind one read at most. Keeps the samples, the
// states that hold over time and the events (port state, grandmaster, connection, board state,
// references).
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "board_view.h"
#include "clock.h"
#include "connection_worker.h"
#include "module_groups.h"
#include "trend_store.h"

namespace lumetra::ui {

enum class TrendEventKind { PortState, Grandmaster, ConnectionLost, ConnectionBack, BoardState, Reference };

struct TrendEvent {
    std::int64_t timeNs = 0;
    TrendEventKind kind = TrendEventKind::PortState;
    std::string text;  // "Port state SLAVE", "Grandmaster 00:1b:...", "Connection lost"
};

// A value that holds until it changes: the runs of one code, oldest first, kept up to a bound.
class StateTrack {
public:
    static constexpr int kUnknown = -1;
    struct Run {
        std::int64_t fromNs;
        int code;
    };
    explicit StateTrack(std::size_t capacity = 2 * 86'400) : capacity_(capacity) {}

    // The code seen at timeNs (times increase); a new run when it differs from the last one.
    // Returns whether it changed.
    bool Note(std::int64_t timeNs, int code);
    // The code that held at timeNs: kUnknown before the first run.
    int CodeAt(std::int64_t timeNs) const;
    // The index of the run holding at timeNs, or nothing before the first one.
    std::optional<std::size_t> RunAt(std::int64_t timeNs) const;
    const std::deque<Run>& Runs() const { return runs_; }
    // Time of the last Note (the end of the last run as far as it is known).
    std::int64_t LastNs() const { return lastNs_; }
    bool Empty() const { return runs_.empty(); }

private:
    std::size_t capacity_;
    std::deque<Run> runs_;
    std::int64_t lastNs_ = 0;
};

// Board state codes of the board strip.
enum BoardStateCode : int { kBoardSynchronised = 1, kBoardHoldover = 2, kBoardFreeRun = 3, kBoardNotSynchronised = 4 };
// The state from the board's three flags ("Yes"/"No"); StateTrack::kUnknown when one is "ERR".
int BoardStateFrom(const BoardStatusTexts& s);
const char* BoardStateText(int code);  // "Synchronised", "Holdover", "Free-run", "Not synchronised", "Unknown"
std::string PortStateText(int code);   // the module's word for a port state code

class TrendSampler : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kEventCapacity = 10'000;

    // Reads through `worker` (which must outlive the sampler); times from `clock`, anchored to
    // the system's UTC now, so that virtual time in tests gives the sample times.
    TrendSampler(ConnectionWorker& worker, Clock& clock, QObject* parent = nullptr);

    // One tick: starts the reads of a sample unless the last tick's are still going (then the
    // tick is skipped: a slow line is not piled up).
    void Tick();
    // No more reads are started; results still on the way are dropped.
    void Stop() { stopped_ = true; }
    bool Busy() const { return busy_; }
    // Ticks skipped because the reads of the one before were not done.
    int Skipped() const { return skipped_; }

    // UTC nanoseconds now, on the clock seam.
    std::int64_t NowNs() const;

    // What the connection lets the trend read.
    bool HasOffsetAndDelay() const { return offsetAndDelay_; }
    bool HasBoardState() const { return boardState_; }

    const trend::TrendStore& Store() const { return store_; }
    const StateTrack& PortStates() const { return portStates_; }
    const StateTrack& StepsRemoved() const { return stepsRemoved_; }
    const StateTrack& BoardStates() const { return boardStates_; }
    const std::deque<TrendEvent>& Events() const { return events_; }
    // The connection is down as far as the last tick saw.
    bool Lost() const { return lost_; }
    // Time of the last tick that finished.
    std::int64_t LastTickNs() const { return lastTickNs_; }

    // Appends a sample as if it had been read (benchmarks and pictures of a long trend).
    bool AddSample(const trend::Sample& s);

signals:
    // A tick's reads are done and what they gave is kept.
    void sampled();

private:
    enum class Step { ClockProperties, PortState, Grandmaster, Board };
    struct StepResult {
        bool ok = false;
        bool lost = false;  // the connection was down after the step
        ModuleRecords records;
        BoardStatusTexts board;
    };
    struct Pending {
        std::int64_t timeNs = 0;
        std::optional<HORIX_PTR_ClockPropObj> clock;
        std::optional<int> portState;
        std::optional<std::array<unsigned char, 8>> grandmaster;
        std::optional<BoardStatusTexts> board;
        bool lost = false;
    };
    void RunStep(std::size_t index);
    void Take(Step step, const StepResult& r);
    void Finish();
    void AddEvent(std::int64_t timeNs, TrendEventKind kind, std::string text);

    ConnectionWorker& worker_;
    Clock& clock_;
    Clock::TimePoint anchorSteady_;
    std::int64_t anchorUtcNs_ = 0;
    bool offsetAndDelay_ = false;
    bool boardState_ = false;
    std::vector<Step> steps_;
    bool busy_ = false;
    bool stopped_ = false;
    int skipped_ = 0;
    Pending pending_;

    trend::TrendStore store_;
    StateTrack portStates_;
    StateTrack stepsRemoved_;
    StateTrack boardStates_;
    std::deque<TrendEvent> events_;
    std::optional<std::array<unsigned char, 8>> grandmaster_;
    std::string references_;
    int lastPortState_ = StateTrack::kUnknown;
    bool lost_ = false;
    std::int64_t lastTickNs_ = 0;
};

}  // namespace lumetra::ui
