// SPDX-License-Identifier: MIT
// SelfClosingBox: counts "OK [2s]", "OK [1s]" on its button and closes itself on the third tick.
#include "self_closing_box.h"

#include <QLabel>
#include <QPushButton>

#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"

SelfClosingBox::SelfClosingBox(QWidget* parent, const lumetra::ui::TimerHostFactory& timers)
    : QDialog(parent), timers_(timers()) {
    setWindowTitle(QStringLiteral("Lumetra Information"));
    const lumetra::ui::DialogUnits du = lumetra::ui::AdoptOwnerFont(*this);
    field_ = new QLabel(QStringLiteral("Static"), this);
    field_->setAlignment(Qt::AlignCenter);
    field_->setWordWrap(true);
    field_->setGeometry(du.Rect({12, 12, 204, 24}));
    lumetra::ui::SetControlId(field_, lumetra::ui::notice_controls::kText);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    ok_->setGeometry(du.Rect({90, 42, 50, 14}));
    lumetra::ui::SetControlId(ok_, 1);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    lumetra::ui::FixSizeInDialogUnits(*this, 226, 64);

    timers_->On(kCountdownTimer, [this] { OnCountdownTick(); });
}

SelfClosingBox::~SelfClosingBox() = default;

void SelfClosingBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initialised_) InitDialog();
}

void SelfClosingBox::InitDialog() {
    initialised_ = true;
    field_->setText(message_);
    countdown_ = 2;
    timers_->Start(kCountdownTimer, 1000);
}

void SelfClosingBox::OnCountdownTick() {
    if (countdown_ != 0) {
        ok_->setText(QString::asprintf("OK [%ds]", countdown_));
        --countdown_;
        return;
    }
    timers_->Stop(kCountdownTimer);
    done(QDialog::Accepted);
}
