// SPDX-License-Identifier: MIT
// The trend's reads on the connection's worker, one at a time, and what they leave behind.
#include "trend_sampler.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "value_texts.h"

namespace lumetra::ui {

// Turns a chain of worker reads into a recorded trend. Tick stamps an empty Pending and RunStep
// posts one read at a time; each result goes through Take into pending_, and its callback moves to
// the next step until Finish folds the set into the sample store, the state tracks and the event
// list, then emits sampled. busy_ covers that whole chain, so pending_ belongs to one tick at a
// time. The free functions turn board and port values into the codes and words that events and
// strips show.
bool StateTrack::Note(std::int64_t timeNs, int code) {
    // Moves even when no run is opened, so the last run is known to hold this far.
    lastNs_ = std::max(lastNs_, timeNs);
    if (!runs_.empty() && runs_.back().code == code) return false;
    // RunAt searches by start time and needs the starts strictly rising. After a run from 100, a
    // different code at 100 is dropped and the old run stands.
    if (!runs_.empty() && timeNs <= runs_.back().fromNs) return false;
    runs_.push_back({timeNs, code});
    if (runs_.size() > capacity_) runs_.pop_front();
    return true;
}

std::optional<std::size_t> StateTrack::RunAt(std::int64_t timeNs) const {
    // Finds the first run that starts after timeNs; the one before it holds. With runs from 10, 20
    // and 30, time 25 gives index 1 and time 5 gives nothing.
    auto it = std::upper_bound(runs_.begin(), runs_.end(), timeNs,
                               [](std::int64_t t, const Run& r) { return t < r.fromNs; });
    if (it == runs_.begin()) return std::nullopt;
    return static_cast<std::size_t>(it - runs_.begin() - 1);
}

int StateTrack::CodeAt(std::int64_t timeNs) const {
    const auto i = RunAt(timeNs);
    return i ? runs_[*i].code : kUnknown;
}

int BoardStateFrom(const BoardStatusTexts& s) {
    const std::string yes = FlagText(1);
    const std::string no = FlagText(0);
    for (const std::string* flag : {&s.sync, &s.holdover, &s.freeRun})
        if (*flag != yes && *flag != no) return StateTrack::kUnknown;
    // The first flag set in this order wins: holdover and sync both "Yes" gives kBoardHoldover.
    if (s.holdover == yes) return kBoardHoldover;
    if (s.freeRun == yes) return kBoardFreeRun;
    if (s.sync == yes) return kBoardSynchronised;
    return kBoardNotSynchronised;
}

const char* BoardStateText(int code) {
    switch (code) {
        case kBoardSynchronised: return "Synchronised";
        case kBoardHoldover: return "Holdover";
        case kBoardFreeRun: return "Free-run";
        case kBoardNotSynchronised: return "Not synchronised";
        default: return "Unknown";
    }
}

std::string PortStateText(int code) {
    if (code == StateTrack::kUnknown) return "Unknown";
    return CodeToText(kPortStateSet, code);
}

TrendSampler::TrendSampler(ConnectionWorker& worker, Clock& clock, QObject* parent)
    : QObject(parent), worker_(worker), clock_(clock), anchorSteady_(clock.Now()),
      anchorUtcNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count()) {
    const ConnectionFacts& facts = worker_.Facts();
    offsetAndDelay_ = facts.abilities.Has(Capability::ClockProperties);
    boardState_ = facts.abilities.Has(Capability::BoardCalls);
    if (offsetAndDelay_) steps_.push_back(Step::ClockProperties);
    steps_.push_back(Step::PortState);
    steps_.push_back(Step::Grandmaster);
    if (boardState_) steps_.push_back(Step::Board);
}

std::int64_t TrendSampler::NowNs() const {
    // The system clock is read once, at construction; after that only clock_ moves the result.
    // With clock_ 5 s past its anchor this is anchorUtcNs_ plus 5,000,000,000.
    return anchorUtcNs_ +
           std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.Now() - anchorSteady_).count();
}

void TrendSampler::Tick() {
    if (stopped_) return;
    if (busy_) {
        ++skipped_;
        return;
    }
    busy_ = true;
    // A failed read leaves its field empty, so values left from the last tick would pass for new
    // ones.
    pending_ = Pending{};
    // All values of a tick carry the time it began, however late the reads come back.
    pending_.timeNs = NowNs();
    RunStep(0);
}

void TrendSampler::RunStep(std::size_t index) {
    // After a Stop the chain ends here without Finish: the partial sample is dropped and sampled
    // is not emitted.
    if (stopped_) {
        busy_ = false;
        return;
    }
    if (index >= steps_.size()) {
        Finish();
        return;
    }
    const Step step = steps_[index];
    // The job captures only step and hands everything back in StepResult; the sampler's members
    // are touched only by the second function.
    worker_.Post(
        this,
        [step](ModuleConnection& c) {
            StepResult r;
            switch (step) {
                case Step::ClockProperties: r.ok = c.Read(ReadId::ClockProperties, r.records).Ok(); break;
                case Step::PortState: r.ok = c.Read(ReadId::PortState, r.records).Ok(); break;
                case Step::Grandmaster: r.ok = c.Read(ReadId::Grandmaster, r.records).Ok(); break;
                case Step::Board:
                    r.board = ReadBoardStatus(c);
                    // Counts as read whatever came back, because an unreadable flag shows in the
                    // texts and BoardStateFrom makes it kUnknown.
                    r.ok = true;
                    break;
            }
            r.lost = c.Lost();
            return r;
        },
        [this, step, index](const StepResult& r) {
            Take(step, r);
            RunStep(index + 1);
        });
}

void TrendSampler::Take(Step step, const StepResult& r) {
    // Comes before the ok check so that a failed read still reports the loss, and later steps do
    // not clear it.
    if (r.lost) pending_.lost = true;
    if (!r.ok) return;
    switch (step) {
        case Step::ClockProperties: pending_.clock = r.records.clockProperties; break;
        case Step::PortState: pending_.portState = r.records.portState.portState; break;
        case Step::Grandmaster: {
            std::array<unsigned char, 8> id{};
            std::memcpy(id.data(), r.records.grandmaster.identity, id.size());
            pending_.grandmaster = id;
            break;
        }
        case Step::Board: pending_.board = r.board; break;
    }
}

void TrendSampler::AddEvent(std::int64_t timeNs, TrendEventKind kind, std::string text) {
    events_.push_back({timeNs, kind, std::move(text)});
    if (events_.size() > kEventCapacity) events_.pop_front();
}

void TrendSampler::Finish() {
    busy_ = false;
    const Pending& p = pending_;
    const std::int64_t t = p.timeNs;
    lastTickNs_ = t;

    // A connection that went down shows once, and so does its return.
    const bool nothingRead = !p.clock && !p.portState && !p.grandmaster;
    // One answered read is enough to count as up, unless a step reported the connection lost.
    // Board texts count as an answer only when all three flags were readable.
    const bool down = p.lost || (nothingRead && !(p.board && BoardStateFrom(*p.board) != StateTrack::kUnknown));
    if (down && !lost_) AddEvent(t, TrendEventKind::ConnectionLost, "Connection lost");
    if (!down && lost_) AddEvent(t, TrendEventKind::ConnectionBack, "Connection back");
    lost_ = down;

    if (p.portState) {
        const int code = *p.portState;
        // Compares with the last code that was read, not the last tick: Slave, a failed read, then
        // Slave again gives no event, though the track below gets an unknown run.
        if (lastPortState_ != StateTrack::kUnknown && code != lastPortState_)
            AddEvent(t, TrendEventKind::PortState,
                     "Port state " + PortStateText(lastPortState_) + " \u2192 " + PortStateText(code));
        lastPortState_ = code;
    }
    portStates_.Note(t, p.portState ? *p.portState : StateTrack::kUnknown);

    if (p.grandmaster) {
        if (grandmaster_ && *grandmaster_ != *p.grandmaster)
            AddEvent(t, TrendEventKind::Grandmaster, "Grandmaster " + IdentityText(p.grandmaster->data()));
        grandmaster_ = p.grandmaster;
    }

    if (p.board) {
        const int state = BoardStateFrom(*p.board);
        // Taken before Note, which may append the new state. An unknown run between two states
        // silences the event on both sides.
        const int before = boardStates_.Empty() ? StateTrack::kUnknown : boardStates_.Runs().back().code;
        if (boardStates_.Note(t, state) && before != StateTrack::kUnknown && state != StateTrack::kUnknown)
            AddEvent(t, TrendEventKind::BoardState, std::string("Board ") + BoardStateText(state));
        if (p.board->timeRef != "ERR" && p.board->ppsRef != "ERR") {
            const std::string refs = p.board->timeRef + "/" + p.board->ppsRef;
            if (!references_.empty() && refs != references_)
                AddEvent(t, TrendEventKind::Reference, "References " + refs);
            references_ = refs;
        }
    }

    if (p.clock) {
        stepsRemoved_.Note(t, p.clock->stepsRemoved);
        // The sample's port is an unsigned byte, where kUnknown would turn into 255, so 0 stands
        // in until a code has been read.
        const int port = lastPortState_ == StateTrack::kUnknown ? 0 : lastPortState_;
        store_.Append({t, static_cast<double>(p.clock->offsetFromMaster), static_cast<double>(p.clock->meanPathDelay),
                       p.clock->stepsRemoved, static_cast<std::uint8_t>(port)});
    } else if (offsetAndDelay_) {
        // Ends the run, so the strip does not stretch the old count over a failed read.
        stepsRemoved_.Note(t, StateTrack::kUnknown);
    }
    emit sampled();
}

bool TrendSampler::AddSample(const trend::Sample& s) {
    // The store decides first: a refused sample leaves the tracks and the last port state as they
    // were.
    if (!store_.Append(s)) return false;
    stepsRemoved_.Note(s.timeNs, s.stepsRemoved);
    portStates_.Note(s.timeNs, s.portState);
    lastPortState_ = s.portState;
    lastTickNs_ = s.timeNs;
    return true;
}

}  // namespace lumetra::ui
