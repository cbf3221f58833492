// SPDX-License-Identifier: MIT
// ConnectionDialog: plain radio buttons switching between the board and the serial controls.
#include "connection_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "control_id.h"
#include "control_ids.h"
#include "pictures.h"

namespace lumetra::ui {

namespace {

constexpr int kBannerWidth = 340;
constexpr int kBannerHeight = 56;

QFrame* Framed(QWidget* parent, QLayout* inner) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setLayout(inner);
    return frame;
}

}  // namespace

ConnectionDialog::ConnectionDialog(QWidget* parent, PortLister ports)
    : QDialog(parent), ports_(std::move(ports)) {
    setWindowTitle(QStringLiteral("Horix Choice"));
    setWindowIcon(AppIcon());

    auto* banner = new QLabel(this);
    banner->setPixmap(ChoiceBanner(kBannerWidth, kBannerHeight, devicePixelRatioF()));
    banner->setFixedSize(kBannerWidth, kBannerHeight);

    boardOption_ = new QRadioButton(QStringLiteral("Horix Support"), this);
    SetControlId(boardOption_, choice_controls::kBoardOption);
    deviceEdit_ = new QLineEdit(this);
    SetControlId(deviceEdit_, choice_controls::kDeviceEdit);
    boardEdit_ = new QLineEdit(this);
    SetControlId(boardEdit_, choice_controls::kBoardEdit);
    instanceEdit_ = new QLineEdit(this);
    SetControlId(instanceEdit_, choice_controls::kInstanceEdit);
    auto* boardForm = new QFormLayout;
    boardForm->addRow(QStringLiteral("Device Name :"), deviceEdit_);
    boardForm->addRow(QStringLiteral("Board Index :"), boardEdit_);
    boardForm->addRow(QStringLiteral("Index :"), instanceEdit_);

    serialOption_ = new QRadioButton(QStringLiteral("Serial Communication with PTP Module"), this);
    SetControlId(serialOption_, choice_controls::kSerialOption);
    auto* portLabel = new QLabel(QStringLiteral("Com Port :"), this);
    SetControlId(portLabel, choice_controls::kPortLabel);
    portCombo_ = new QComboBox(this);
    portCombo_->setEditable(false);
    portCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    portCombo_->setMinimumContentsLength(18);
    portCombo_->setEnabled(false);
    SetControlId(portCombo_, choice_controls::kPortList);
    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(portLabel);
    serialRow->addWidget(portCombo_, 1);

    auto* release = new QLabel(QStringLiteral("Release :"), this);
    SetControlId(release, choice_controls::kRelease);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    SetControlId(ok, dialog_controls::kOk);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(release);
    bottom->addStretch();
    bottom->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner, 0, Qt::AlignHCenter);
    layout->addWidget(boardOption_);
    layout->addWidget(Framed(this, boardForm));
    layout->addWidget(serialOption_);
    layout->addWidget(Framed(this, serialRow));
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Plain radio buttons: the handlers set both marks themselves.
    boardOption_->setAutoExclusive(false);
    serialOption_->setAutoExclusive(false);
    connect(boardOption_, &QRadioButton::clicked, this, &ConnectionDialog::OnBoardOption);
    connect(serialOption_, &QRadioButton::clicked, this, &ConnectionDialog::OnSerialOption);
    connect(deviceEdit_, &QLineEdit::textChanged, this,
            [this](const QString& t) { deviceName = t.left(kEditMax).toStdString(); });
    connect(instanceEdit_, &QLineEdit::textChanged, this,
            [this](const QString& t) { instanceIndex = AtoiLike(t); });
    connect(boardEdit_, &QLineEdit::textChanged, this,
            [this](const QString& t) { boardIndex = AtoiLike(t); });
    connect(portCombo_, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { comPort = t.left(kEditMax).toStdString(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void ConnectionDialog::setVisible(bool visible) {
    if (visible && !initialised_) InitDialog();
    QDialog::setVisible(visible);
}

void ConnectionDialog::InitDialog() {
    initialised_ = true;
    // Copies first: each edit's handler stores back what it is given.
    const QString device = QString::fromStdString(deviceName);
    const int board = boardIndex;
    const int instance = instanceIndex;
    const bool wantSerial = startOnSerial;
    const QString wantPort = QString::fromStdString(comPort);
    deviceEdit_->setText(device);
    instanceEdit_->setText(QString::asprintf("%i", instance));
    boardEdit_->setText(QString::asprintf("%i", board));

    if (auto* release = FindControl(this, choice_controls::kRelease); auto* l = qobject_cast<QLabel*>(release))
        l->setText(QStringLiteral("Release : 2010-09-29 (01)"));

    serial = false;
    boardOption_->setChecked(true);

    // A sorted list, compared byte by byte (so /dev/ttyS10 comes before /dev/ttyS2).
    std::vector<std::string> names = ports_ ? ports_() : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    portCombo_->blockSignals(true);
    portCombo_->clear();
    for (const std::string& n : names) portCombo_->addItem(QString::fromStdString(n));
    // The port asked for (the last one used) when it is still there, else the first.
    const int asked = wantPort.isEmpty() ? -1 : portCombo_->findText(wantPort);
    portCombo_->setCurrentIndex(names.empty() ? -1 : std::max(asked, 0));
    portCombo_->blockSignals(false);
    comPort = names.empty() ? std::string() : portCombo_->currentText().left(kEditMax).toStdString();
    if (wantSerial) OnSerialOption();
}

void ConnectionDialog::OnBoardOption() {
    serial = false;
    boardOption_->setChecked(true);
    serialOption_->setChecked(false);
    boardEdit_->setEnabled(true);
    deviceEdit_->setEnabled(true);
    instanceEdit_->setEnabled(true);
    portCombo_->setEnabled(false);
}

void ConnectionDialog::OnSerialOption() {
    serial = true;
    boardOption_->setChecked(false);
    serialOption_->setChecked(true);
    boardEdit_->setEnabled(false);
    deviceEdit_->setEnabled(false);
    instanceEdit_->setEnabled(false);
    portCombo_->setEnabled(true);
}

int ConnectionDialog::AtoiLike(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    // atoi leaves overflow undefined; clamping keeps a huge number huge instead of wrapping.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace lumetra::ui
