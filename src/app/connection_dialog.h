// SPDX-License-Identifier: MIT
// ConnectionDialog: "Horix Choice", the first window: board (index, instance), serial port, or
// a module of another host's lumetrad reached through ssh.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lumetra::ui {

class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    using PortLister = std::function<std::vector<std::string>()>;
    // The modules another host serves, in the words the module field takes, or why not.
    struct HostModules {
        std::vector<std::string> modules;
        std::string problem;
    };
    using HostModuleLister = std::function<HostModules(const std::string& host)>;
    // Whether the words name a module of another host: why not, empty when they do.
    using HostChecker = std::function<std::string(const std::string& host, const std::string& module)>;
    static constexpr int kEditMax = 200;  // characters taken from an edit or the combo box

    // `ports` lists the serial ports offered (ListSerialPorts in the program); `hostModules`
    // lists another host's modules for its "List" button, `hostCheck` refuses a host or module
    // before OK closes the dialog.
    explicit ConnectionDialog(QWidget* parent = nullptr, PortLister ports = {}, HostModuleLister hostModules = {},
                              HostChecker hostCheck = {});

    // Set before the dialog runs, read after OK. The dialog opens on the board option, with the
    // first port listed, unless `startOnSerial` asks for the serial line; a `comPort` set before
    // is chosen when it is listed.
    std::string deviceName;
    int boardIndex = 0;
    int instanceIndex = 0;
    bool serial = false;
    std::string comPort;
    bool startOnSerial = false;
    // Another host's module: chosen when `onHost`; the dialog opens on it with `startOnHost`.
    bool onHost = false;
    std::string host;        // [user@]host
    std::string hostModule;  // "0-0" (board-instance) or a serial port's path there
    bool startOnHost = false;

    void setVisible(bool visible) override;

    // A text read as a decimal integer the way atoi reads it: blanks, a sign, digits, and
    // anything after them ignored; no digits give 0. Values past int's range are clamped.
    static int AtoiLike(const QString& text);

private:
    void InitDialog();
    void OnBoardOption();
    void OnSerialOption();
    void OnHostOption();
    // Enables the other host's controls and clears its mark, or the reverse.
    void ShowHostChoice(bool chosen);
    void ListHostModules();
    void OnOk();

    PortLister ports_;
    QRadioButton* boardOption_ = nullptr;
    QRadioButton* serialOption_ = nullptr;
    QLineEdit* deviceEdit_ = nullptr;
    QLineEdit* boardEdit_ = nullptr;
    QLineEdit* instanceEdit_ = nullptr;
    QComboBox* portCombo_ = nullptr;
    HostModuleLister hostModules_;
    HostChecker hostCheck_;
    QRadioButton* hostOption_ = nullptr;
    QLineEdit* hostEdit_ = nullptr;
    QComboBox* hostModuleCombo_ = nullptr;
    QPushButton* listButton_ = nullptr;
    QLabel* hostProblem_ = nullptr;
    bool initialised_ = false;
};

}  // namespace lumetra::ui
