// SPDX-License-Identifier: MIT
// SelfClosingBox: counts "OK [2s]", "OK [1s]" on its button and closes itself on the third tick.
#include "self_closing_box.h"

#include <QLabel>
#include <QPushButton>

#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"

namespace lumetra::ui {

// Shows a message and accepts itself when a countdown on one timer runs out. The constructor lays
// out the controls and binds the tick handler but leaves the timer off; the first show puts the
// message in and starts it.
SelfClosingBox::SelfClosingBox(QWidget* parent, const TimerHostFactory& timers)
    : QDialog(parent), timers_(timers()) {
    setWindowTitle(QStringLiteral("Lumetra Information"));
    const DialogUnits du = AdoptOwnerFont(*this);
    field_ = new QLabel(QStringLiteral("Static"), this);
    field_->setAlignment(Qt::AlignCenter);
    field_->setWordWrap(true);
    field_->setGeometry(du.Rect({12, 12, 204, 24}));
    SetControlId(field_, notice_controls::kText);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    ok_->setGeometry(du.Rect({90, 42, 50, 14}));
    SetControlId(ok_, dialog_controls::kOk);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    FixSizeInDialogUnits(*this, 226, 64);

    timers_->On(kCountdownTimer, [this] { OnCountdownTick(); });
}

SelfClosingBox::~SelfClosingBox() = default;

void SelfClosingBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show sets up the box; a later one neither reads the message again nor
    // restarts the count.
    if (!initialised_) InitDialog();
}

void SelfClosingBox::InitDialog() {
    initialised_ = true;
    field_->setText(message_);
    countdown_ = 2;
    timers_->Start(kCountdownTimer, 1000);
}

void SelfClosingBox::OnCountdownTick() {
    // From 2, the ticks show 2, then 1, and the third finds 0 and closes, about three seconds
    // after the show.
    if (countdown_ != 0) {
        ok_->setText(QString::asprintf("OK [%ds]", countdown_));
        --countdown_;
        return;
    }
    timers_->Stop(kCountdownTimer);
    done(QDialog::Accepted);
}

}  // namespace lumetra::ui
