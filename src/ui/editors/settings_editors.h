// The ten settings editors, each a SettingsEditor over its own table.
#pragma once

#include "settings_editor.h"

// "Unit Settings": identity, one step mode, slave only, unicast, domain, priorities.
class CUnitInfoDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CUnitInfoDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kUnitInfoForm, parent) {}
};

// "Clock Settings": clock running, external clock.
class CClockSettingsDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CClockSettingsDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kClockSettingsForm, parent) {}
};

// "Ethernet Interface Settings": DHCP and three addresses; current IP, netmask, gateway not shown.
class CEthItfDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CEthItfDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kEthItfForm, parent) {}
};

// "Port Settings": port number, timeout, four log intervals, delay mechanism.
class CPortSettingsDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CPortSettingsDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kPortSettingsForm, parent) {}
};

// "PPS Rising": PPS rising edge.
class CPPSRisingDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CPPSRisingDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kPpsRisingForm, parent) {}
};

// "PPS Enable": PPS enable.
class CPPSEnableDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CPPSEnableDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kPpsEnableForm, parent) {}
};

// "TOD Output": TOD enable and time scale.
class CTODOutputDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CTODOutputDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kTodOutputForm, parent) {}
};

// "Port State": number and enable; state and link not shown.
class CPortStateDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CPortStateDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kPortStateForm, parent) {}
};

// "User Description": device name and location (254 characters each).
class CUserDescDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CUserDescDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kUserDescForm, parent) {}
};

// MAC address and password; the password slot is emptied on opening.
class CEthMacDlg final : public SettingsEditor {
    Q_OBJECT
public:
    explicit CEthMacDlg(QWidget* parent = nullptr) : SettingsEditor(lumetra::ui::kEthMacForm, parent) {}
};
