// SPDX-License-Identifier: MIT
// ConnectionDialog: plain radio buttons switching between the board and the serial controls.
#include "connection_dialog.h"

#include <QApplication>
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

// The width also caps the host problem label, so a long message wraps under the banner's width.
constexpr int kBannerWidth = 340;
constexpr int kBannerHeight = 56;

// Takes a layout that has no parent yet. setLayout hands it to the frame and makes the frame the
// parent of the widgets in it, although they were created as children of the dialog.
QFrame* Framed(QWidget* parent, QLayout* inner) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setLayout(inner);
    return frame;
}

}  // namespace

// Only builds and connects the controls; InitDialog puts the values in before the first show. An
// empty `ports` gives an empty port list, an empty `hostModules` keeps the List button disabled,
// and an empty `hostCheck` lets OK through unchecked.
ConnectionDialog::ConnectionDialog(QWidget* parent, PortLister ports, HostModuleLister hostModules,
                                   HostChecker hostCheck)
    : QDialog(parent), ports_(std::move(ports)), hostModules_(std::move(hostModules)), hostCheck_(std::move(hostCheck)) {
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
    // Matches the board option, which is the starting state: InitDialog marks that option without
    // calling OnBoardOption, so the enabled states set here have to fit it.
    portCombo_->setEnabled(false);
    SetControlId(portCombo_, choice_controls::kPortList);
    auto* serialRow = new QHBoxLayout;
    serialRow->addWidget(portLabel);
    serialRow->addWidget(portCombo_, 1);

    hostOption_ = new QRadioButton(QStringLiteral("On another host (SSH)"), this);
    SetControlId(hostOption_, choice_controls::kHostOption);
    hostEdit_ = new QLineEdit(this);
    hostEdit_->setPlaceholderText(QStringLiteral("user@host"));
    SetControlId(hostEdit_, choice_controls::kHostEdit);
    hostModuleCombo_ = new QComboBox(this);
    // Editable, so a module can be typed without asking the host for its list.
    hostModuleCombo_->setEditable(true);
    hostModuleCombo_->setMinimumContentsLength(18);
    hostModuleCombo_->setToolTip(QStringLiteral("board-instance (0-0) or the serial port's path on that host"));
    SetControlId(hostModuleCombo_, choice_controls::kHostModuleList);
    listButton_ = new QPushButton(QStringLiteral("List"), this);
    SetControlId(listButton_, choice_controls::kListHostModules);
    hostProblem_ = new QLabel(this);
    hostProblem_->setWordWrap(true);
    hostProblem_->setMaximumWidth(kBannerWidth);
    hostProblem_->setVisible(false);
    SetControlId(hostProblem_, choice_controls::kHostProblem);
    auto* moduleRow = new QHBoxLayout;
    moduleRow->addWidget(hostModuleCombo_, 1);
    moduleRow->addWidget(listButton_);
    auto* hostForm = new QFormLayout;
    hostForm->addRow(QStringLiteral("Host :"), hostEdit_);
    hostForm->addRow(QStringLiteral("Module :"), moduleRow);
    hostForm->addRow(hostProblem_);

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
    layout->addWidget(hostOption_);
    layout->addWidget(Framed(this, hostForm));
    layout->addLayout(bottom);
    // The dialog follows its size hint, so it grows when the host problem label appears, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Plain radio buttons: the handlers set both marks themselves.
    boardOption_->setAutoExclusive(false);
    // Without auto-exclusion a click toggles the button, so clicking a marked option would clear
    // it. That is why each handler marks its own option again.
    serialOption_->setAutoExclusive(false);
    hostOption_->setAutoExclusive(false);
    // `clicked` comes from the user, not from setChecked, so handlers can set marks without
    // setting each other off.
    connect(hostOption_, &QRadioButton::clicked, this, &ConnectionDialog::OnHostOption);
    connect(listButton_, &QPushButton::clicked, this, &ConnectionDialog::ListHostModules);
    // The public fields follow the edits through textChanged, which setText also emits. The text
    // is cut to kEditMax first and trimmed after.
    connect(hostEdit_, &QLineEdit::textChanged, this,
            [this](const QString& t) { host = t.left(kEditMax).trimmed().toStdString(); });
    connect(hostModuleCombo_, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { hostModule = t.left(kEditMax).trimmed().toStdString(); });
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
    connect(ok, &QPushButton::clicked, this, &ConnectionDialog::OnOk);
}

// show, exec and open all pass through here, so the controls are filled before the dialog appears.
// It happens once: showing the dialog again keeps what the user entered, and start values set
// after the first show are not read.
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
    const QString wantHost = QString::fromStdString(host);
    const QString wantHostModule = QString::fromStdString(hostModule);
    const bool wantOnHost = startOnHost;
    deviceEdit_->setText(device);
    instanceEdit_->setText(QString::asprintf("%i", instance));
    boardEdit_->setText(QString::asprintf("%i", board));

    // If no such label is found, the null passes through qobject_cast and the text is left alone.
    if (auto* release = FindControl(this, choice_controls::kRelease); auto* l = qobject_cast<QLabel*>(release))
        l->setText(QStringLiteral("Release : 2010-09-29 (01)"));

    serial = false;
    boardOption_->setChecked(true);

    // A sorted list, compared byte by byte (so /dev/ttyS10 comes before /dev/ttyS2).
    std::vector<std::string> names = ports_ ? ports_() : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    // unique drops only neighbouring duplicates, so it relies on the sort above.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Clearing and filling the list change the current text, and the connected handler would store
    // each step in `comPort`. With signals blocked, `comPort` has to be set by hand below.
    portCombo_->blockSignals(true);
    portCombo_->clear();
    for (const std::string& n : names) portCombo_->addItem(QString::fromStdString(n));
    // The port asked for (the last one used) when it is still there, else the first.
    const int asked = wantPort.isEmpty() ? -1 : portCombo_->findText(wantPort);
    // findText gives -1 for a port that is gone, which max turns into 0, the first entry; a port
    // found at 3 stays 3. An empty list has no entry 0 and needs -1.
    portCombo_->setCurrentIndex(names.empty() ? -1 : std::max(asked, 0));
    portCombo_->blockSignals(false);
    comPort = names.empty() ? std::string() : portCombo_->currentText().left(kEditMax).toStdString();
    hostEdit_->setText(wantHost);
    hostModuleCombo_->setEditText(wantHostModule);
    // The host controls are created enabled; this disables them to fit the board option.
    ShowHostChoice(false);
    // The board state set above is the fallback. When both start flags are set, the host option
    // wins because its handler runs last.
    if (wantSerial) OnSerialOption();
    if (wantOnHost) OnHostOption();
}

// Drops the host choice first, then marks this option and enables only its own edits. The three
// option handlers must stay in step, as nothing else keeps the marks exclusive.
void ConnectionDialog::OnBoardOption() {
    ShowHostChoice(false);
    serial = false;
    boardOption_->setChecked(true);
    serialOption_->setChecked(false);
    boardEdit_->setEnabled(true);
    deviceEdit_->setEnabled(true);
    instanceEdit_->setEnabled(true);
    portCombo_->setEnabled(false);
}

void ConnectionDialog::OnSerialOption() {
    ShowHostChoice(false);
    serial = true;
    boardOption_->setChecked(false);
    serialOption_->setChecked(true);
    boardEdit_->setEnabled(false);
    deviceEdit_->setEnabled(false);
    instanceEdit_->setEnabled(false);
    portCombo_->setEnabled(true);
}

// Sets `onHost` and the host controls only; the marks and edits of the other two options are left
// to the calling handler.
void ConnectionDialog::ShowHostChoice(bool chosen) {
    onHost = chosen;
    hostOption_->setChecked(chosen);
    hostEdit_->setEnabled(chosen);
    hostModuleCombo_->setEnabled(chosen);
    // ListHostModules calls `hostModules_` without testing it, and relies on this button staying
    // disabled when there is none.
    listButton_->setEnabled(chosen && static_cast<bool>(hostModules_));
    if (!chosen) hostProblem_->setVisible(false);
}

// Leaves `serial` as it was, so `serial` says nothing about the choice while `onHost` is true;
// `onHost` has to be looked at first.
void ConnectionDialog::OnHostOption() {
    boardOption_->setChecked(false);
    serialOption_->setChecked(false);
    boardEdit_->setEnabled(false);
    deviceEdit_->setEnabled(false);
    instanceEdit_->setEnabled(false);
    portCombo_->setEnabled(false);
    ShowHostChoice(true);
    // Comes after ShowHostChoice, because a disabled edit cannot take the focus.
    hostEdit_->setFocus();
}

void ConnectionDialog::ListHostModules() {
    // ssh may take a moment to log in; it asks nobody, so the wait has its end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs in the GUI thread, so the window does not respond until the call returns.
    const HostModules listed = hostModules_(host);
    QApplication::restoreOverrideCursor();
    // Read before clear(), which empties the edit text as well.
    const QString typed = hostModuleCombo_->currentText();
    hostModuleCombo_->clear();
    for (const std::string& m : listed.modules) hostModuleCombo_->addItem(QString::fromStdString(m));
    // What was typed stays when the host serves it, else the first module listed.
    const int kept = hostModuleCombo_->findText(typed);
    // Typed "0-1" with "0-0" and "0-1" listed selects entry 1. Typed "0-7" is not found, and "0-0"
    // stays current because adding to an empty combo box selects the first item. With nothing
    // listed, the typed text is put back.
    if (kept >= 0) hostModuleCombo_->setCurrentIndex(kept);
    else if (listed.modules.empty()) hostModuleCombo_->setEditText(typed);
    std::string problem = listed.problem;
    // The lister's own problem goes first; this text is only for a listing that reported none and
    // yet came back empty.
    if (problem.empty() && listed.modules.empty()) problem = "lumetrad on " + host + " serves no module";
    hostProblem_->setText(QString::fromStdString(problem));
    hostProblem_->setVisible(!problem.empty());
}

// Only a host choice is checked. A non-empty answer is shown and keeps the dialog open for another
// try; an empty one hides any earlier message and accepts. Board and serial choices are accepted
// as they stand.
void ConnectionDialog::OnOk() {
    if (onHost && hostCheck_) {
        const std::string why = hostCheck_(host, hostModule);
        hostProblem_->setText(QString::fromStdString(why));
        hostProblem_->setVisible(!why.empty());
        if (!why.empty()) return;
    }
    accept();
}

// Reads leading digits and ignores the rest: "12abc" gives 12, "-3" gives -3, and an empty or
// non-numeric text gives 0. Unlike the command line's ParseIndex, it refuses nothing.
int ConnectionDialog::AtoiLike(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const long value = std::strtol(bytes.constData(), nullptr, 10);
    // atoi leaves overflow undefined; clamping keeps a huge number huge instead of wrapping.
    if (value > INT_MAX) return INT_MAX;
    // Matters where long is wider than int: "-3000000000" becomes INT_MIN. With a 32-bit long,
    // strtol has already clamped to the same limits.
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace lumetra::ui
