// CDlgAutoOk: counts "OK [2s]", "OK [1s]" on its button and closes itself on the third tick.
#include "dlg_auto_ok.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "control_id.h"

CDlgAutoOk::CDlgAutoOk(QWidget* parent, const lumetra::ui::TimerHostFactory& timers)
    : QDialog(parent), timers_(timers()) {
    setWindowTitle(QStringLiteral("Lumetra Information"));
    field_ = new QLabel(QStringLiteral("Static"), this);
    field_->setAlignment(Qt::AlignCenter);
    field_->setWordWrap(true);
    field_->setMinimumWidth(field_->fontMetrics().averageCharWidth() * 48);
    lumetra::ui::SetControlId(field_, 1087);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    lumetra::ui::SetControlId(ok_, 1);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(field_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The handler is in place before InitDialog starts the timer, so the first tick already finds
    // it.
    timers_->SetHandler([this](int id) { OnTimer(id); });
}

CDlgAutoOk::~CDlgAutoOk() = default;

void CDlgAutoOk::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A later show does not run the start again, so neither the text nor the countdown is renewed.
    if (!initialised_) InitDialog();
}

// The message is copied to the label here, so it has to be set before the dialog is first shown.
void CDlgAutoOk::InitDialog() {
    initialised_ = true;
    field_->setText(message_);
    countdown_ = 2;
    timers_->Start(1, 1000);
}

void CDlgAutoOk::OnTimer(int id) {
    if (id != 1) return;
    // The button reads plain "OK" at first. With countdown_ at 2, the first tick writes "OK [2s]"
    // and the second "OK [1s]"; the third finds 0 and closes the dialog, about three seconds after
    // it appeared.
    if (countdown_ != 0) {
        ok_->setText(QString::asprintf("OK [%ds]", countdown_));
        --countdown_;
        return;
    }
    timers_->Stop(1);
    done(QDialog::Accepted);
}
