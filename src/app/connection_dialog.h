// SPDX-License-Identifier: MIT
// ConnectionDialog: "Horix Choice", the first window: board (index, instance) or serial port.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace lumetra::ui {

class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    using PortLister = std::function<std::vector<std::string>()>;
    static constexpr int kEditMax = 200;  // characters taken from an edit or the combo box

    // `ports` lists the serial ports offered (ListSerialPorts in the program).
    explicit ConnectionDialog(QWidget* parent = nullptr, PortLister ports = {});

    // Set before the dialog runs, read after OK. The dialog opens on the board option, with the
    // first port listed, unless `startOnSerial` asks for the serial line; a `comPort` set before
    // is chosen when it is listed.
    std::string deviceName;
    int boardIndex = 0;
    int instanceIndex = 0;
    bool serial = false;
    std::string comPort;
    bool startOnSerial = false;

    void setVisible(bool visible) override;

    // A text read as a decimal integer the way atoi reads it: blanks, a sign, digits, and
    // anything after them ignored; no digits give 0. Values past int's range are clamped.
    static int AtoiLike(const QString& text);

private:
    void InitDialog();
    void OnBoardOption();
    void OnSerialOption();

    PortLister ports_;
    QRadioButton* boardOption_ = nullptr;
    QRadioButton* serialOption_ = nullptr;
    QLineEdit* deviceEdit_ = nullptr;
    QLineEdit* boardEdit_ = nullptr;
    QLineEdit* instanceEdit_ = nullptr;
    QComboBox* portCombo_ = nullptr;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
