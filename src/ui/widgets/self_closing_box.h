// SPDX-License-Identifier: MIT
// SelfClosingBox: the information box that counts down on its OK button and closes itself.
#pragma once

#include <QDialog>
#include <memory>

#include "timer_host.h"

class QLabel;
class QPushButton;

namespace lumetra::ui {

class SelfClosingBox : public QDialog {
    Q_OBJECT
public:
    // `timers` makes the box's timer host (QtTimers() in the program).
    explicit SelfClosingBox(QWidget* parent = nullptr,
                        const TimerHostFactory& timers = QtTimers());
    ~SelfClosingBox() override;

    // The text shown in the box; set it before running the box.
    void SetMessage(const QString& message) { message_ = message; }
    const QString& Message() const { return message_; }

    // The countdown's timer in the box's timer host.
    static constexpr int kCountdownTimer = 1;

    QPushButton* OkButton() const { return ok_; }
    QLabel* MessageField() const { return field_; }
    TimerHost& Timers() { return *timers_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitDialog();
    // Each second: the countdown on the button, then the box closes.
    void OnCountdownTick();

    std::unique_ptr<TimerHost> timers_;
    QPushButton* ok_ = nullptr;
    QLabel* field_ = nullptr;
    QString message_;
    int countdown_ = 2;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
