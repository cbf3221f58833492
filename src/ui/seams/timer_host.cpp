// SPDX-License-Identifier: MIT
// QTimer-backed window timers.
#include "timer_host.h"

#include <QTimer>

namespace lumetra::ui {

// Keeps one QTimer per id, made on the first Start and reused after Stop, and routes each timeout
// to Expire, which looks up the handler at that moment, so On may come before or after Start.
QtTimerHost::QtTimerHost() = default;
QtTimerHost::~QtTimerHost() = default;

void QtTimerHost::Start(int id, int periodMs) {
    auto& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Coarse timers would let a one-second refresh drift by several percent.
        timer->setTimerType(Qt::PreciseTimer);
        // Connected only on creation: connecting again at each restart would run the handler
        // several times per expiry.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { Expire(id); });
    }
    timer->start(periodMs);
}

void QtTimerHost::Stop(int id) {
    auto it = timers_.find(id);
    if (it != timers_.end()) it->second->stop();
}

bool QtTimerHost::IsActive(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

int QtTimerHost::Period(int id) const {
    return IsActive(id) ? timers_.at(id)->interval() : 0;
}

TimerHostFactory QtTimers() {
    return [] { return std::make_unique<QtTimerHost>(); };
}

}  // namespace lumetra::ui
