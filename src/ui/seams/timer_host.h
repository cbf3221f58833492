// SPDX-License-Identifier: MIT
// Window timers behind one interface: Qt timers in the program, hand-fired timers in tests.
#pragma once

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace lumetra::ui {

// The periodic timers of one window, each known by a named id and with a handler of its own.
class TimerHost {
public:
    virtual ~TimerHost() = default;

    // Starts timer `id` with `periodMs`, or restarts it with the new period.
    virtual void Start(int id, int periodMs) = 0;
    // Stops timer `id`; stopping a timer that does not run does nothing.
    virtual void Stop(int id) = 0;
    virtual bool IsActive(int id) const = 0;
    // The period of a running timer, 0 when it does not run.
    virtual int Period(int id) const = 0;

    // `handler` runs at every expiry of timer `id`: one handler per timer, named for its job.
    void On(int id, std::function<void()> handler) { handlers_[id] = std::move(handler); }

protected:
    void Expire(int id) {
        if (auto it = handlers_.find(id); it != handlers_.end() && it->second) it->second();
    }

private:
    std::map<int, std::function<void()>> handlers_;
};

// Makes one host per window; the window owns what it gets.
using TimerHostFactory = std::function<std::unique_ptr<TimerHost>()>;

// QTimer-backed host (the program).
class QtTimerHost final : public TimerHost {
public:
    QtTimerHost();
    ~QtTimerHost() override;
    void Start(int id, int periodMs) override;
    void Stop(int id) override;
    bool IsActive(int id) const override;
    int Period(int id) const override;

private:
    std::map<int, std::unique_ptr<QTimer>> timers_;
};

// Timers that expire only when a test says so.
class ManualTimerHost final : public TimerHost {
public:
    void Start(int id, int periodMs) override { periods_[id] = periodMs; }
    void Stop(int id) override { periods_.erase(id); }
    bool IsActive(int id) const override { return periods_.count(id) != 0; }
    int Period(int id) const override {
        auto it = periods_.find(id);
        return it == periods_.end() ? 0 : it->second;
    }
    // Expires timer `id` once if it runs; returns whether it did.
    bool Fire(int id) {
        if (!IsActive(id)) return false;
        Expire(id);
        return true;
    }

private:
    std::map<int, int> periods_;
};

TimerHostFactory QtTimers();

}  // namespace lumetra::ui
