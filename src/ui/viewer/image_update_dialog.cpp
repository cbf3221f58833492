// SPDX-License-Identifier: MIT
// ImageUpdateDialog: the texts and bars of the update, driven by the update session's ticks.
#include "image_update_dialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>

#include "control_id.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "eliding_label.h"
#include "self_closing_box.h"

namespace lumetra::ui {

namespace {

QProgressBar* MakeBar(QWidget* parent, int id, int maximum) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    SetControlId(bar, id);
    return bar;
}

}  // namespace

ImageUpdateDialog::ImageUpdateDialog(std::string fpgaPath, std::string firmwarePath,
                                     const UiSeams& seams, ConnectionWorker& worker,
                                     QWidget* parent)
    : QDialog(parent),
      seams_(seams),
      timers_(seams.timers()),
      worker_(worker),
      session_(std::make_shared<lumetra::UpdateSession>(std::move(fpgaPath), std::move(firmwarePath))) {
    // Tool window with a close box and no buttons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Horix Update"));
    AdoptOwnerFont(*this);

    // Texts too long for the fixed window are cut with "…" and whole in their tooltips.
    image_ = new ElidingLabel(QStringLiteral("---"), this);
    SetControlId(image_, update_controls::kImageText);
    status_ = new ElidingLabel(QStringLiteral("---"), this);
    SetControlId(status_, update_controls::kStatusText);
    // The state bar runs from Idle to CRC Flash, the last state of a good update.
    stateBar_ = MakeBar(this, update_controls::kStateBar, HORIX_US_STATE_CRC_FLASH);
    percentBar_ = MakeBar(this, update_controls::kPercentBar, 100);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Update Image :"), image_);
    form->addRow(QStringLiteral("Update Status :"), status_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(stateBar_);
    auto* progress = new QFormLayout;
    progress->addRow(QStringLiteral("Progress :"), percentBar_);
    layout->addLayout(progress);
    layout->addStretch();
    FixSizeInDialogUnits(*this, 244, 100);

    // The worker tells the share sent while an image goes out; the ticks show it.
    session_->SetSendProgress([sending = sending_](int percent) { sending->store(percent); });
    session_->SetStop([stop = stop_] { return stop->load(); });
    timers_->On(kTickTimer, [this] { OnTick(); });
}

ImageUpdateDialog::~ImageUpdateDialog() { timers_.reset(); }

void ImageUpdateDialog::setVisible(bool visible) {
    if (visible && !initialised_) InitDialog();
    QDialog::setVisible(visible);
    // However the dialog went (OK, Escape, the close box), its ticks end with it.
    if (!visible) timers_->Stop(kTickTimer);
}

void ImageUpdateDialog::InitDialog() {
    initialised_ = true;
    stateBar_->setRange(HORIX_US_STATE_IDLE, HORIX_US_STATE_CRC_FLASH);
    stateBar_->setValue(0);
    percentBar_->setRange(0, 100);
    percentBar_->setValue(0);
    timers_->Start(kTickTimer, kTickMs);
}

void ImageUpdateDialog::OnTick() {
    if (tickPending_) {
        // An image is on its way: the percentage bar follows its blocks.
        const int sent = sending_->load();
        if (sent >= 0) percentBar_->setValue(sent);
        return;
    }
    tickPending_ = true;
    if (const std::optional<uint32_t> kind = lumetra::ImageDueIn(phase_)) {
        // This tick sends an image: the window says so while it goes out.
        image_->setText(QString::fromStdString(lumetra::ImageKindText(*kind)));
        status_->setText(QString::fromStdString(lumetra::UpdateStateText(HORIX_US_STATE_DOWNLOAD)));
        stateBar_->setValue(HORIX_US_STATE_DOWNLOAD);
        percentBar_->setValue(0);
    }
    struct Tick {
        lumetra::UpdateSession::Outcome outcome;
        lumetra::UpdateSession::View view;
        lumetra::UpdatePhase phase;
        std::string reason;
        bool cancelled;
    };
    worker_.Post(
        this,
        [session = session_, sending = sending_](lumetra::ModuleConnection& c) {
            const auto outcome = session->Tick(c);
            sending->store(-1);
            return Tick{outcome, session->Shown(), session->Phase(), session->Reason(), session->Cancelled()};
        },
        [this](const Tick& tick) {
            tickPending_ = false;
            ShowTick(tick.outcome, tick.view, tick.phase, tick.reason, tick.cancelled);
        });
}

void ImageUpdateDialog::ShowTick(lumetra::UpdateSession::Outcome outcome,
                               const lumetra::UpdateSession::View& v, lumetra::UpdatePhase phase,
                               const std::string& reason, bool cancelled) {
    phase_ = phase;
    image_->setText(QString::fromLatin1(v.image.c_str()));
    status_->setText(QString::fromLatin1(v.state.c_str()));
    // Out-of-range board values leave a bar where it was rather than confuse it.
    stateBar_->setValue(v.stateBar);
    percentBar_->setValue(v.percentBar);

    if (outcome == lumetra::UpdateSession::Outcome::Failed) {
        // Ticks while the message is up find the update ended and only poll. The message
        // stays until the user has read why.
        ended_ = "Board update failed: " + reason;
        seams_.notifier->Notify("Error On Update!\n" + reason, lumetra::NoticeIcon::Error);
        Close();
    } else if (outcome == lumetra::UpdateSession::Outcome::Stopped) {
        timers_->Stop(kTickTimer);
        ended_ = "Board update stopped";
        if (cancelled) {
            SelfClosingBox box(this, seams_.timers);
            box.SetMessage(QString::fromLatin1(kUpdateStopped));
            seams_.runner->Run(box);
        } else {
            // The board may still be in Download: that stays until the user has read it.
            seams_.notifier->Notify("Update stopped: the image was not sent whole\n" + reason,
                                    lumetra::NoticeIcon::Error);
        }
        done(QDialog::Rejected);
    } else if (outcome == lumetra::UpdateSession::Outcome::Finished) {
        ended_ = "Board update done";
        seams_.notifier->Notify(kUpdateDone, lumetra::NoticeIcon::Information);
        Close();
    }
}

std::string ImageUpdateDialog::EndText() const {
    return ended_.empty() ? std::string("Board update closed before it ended") : ended_;
}

bool ImageUpdateDialog::Sending() const {
    // The tick that sends an image is still on the worker.
    return sending_->load() >= 0 || (tickPending_ && lumetra::ImageDueIn(phase_).has_value());
}

void ImageUpdateDialog::reject() {
    if (!Sending()) {
        QDialog::reject();
        return;
    }
    if (stop_->load()) return;  // already stopping: the block in flight ends it
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Horix Update"),
                    QStringLiteral("An image is being sent to the board. Stop sending? The board is then told to "
                                   "cancel the upload."),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::No);
    // Keep sending unless the user plainly says stop.
    if (seams_.runner->Run(ask) == QMessageBox::Yes) StopSending();
}

void ImageUpdateDialog::Close() {
    timers_->Stop(kTickTimer);
    done(QDialog::Accepted);
}

}  // namespace lumetra::ui
