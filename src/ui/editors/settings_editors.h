// The ten settings editors, each a CSettingsEditorDlg over its own table.
#pragma once

#include "settings_editor_dlg.h"

// "Unit Settings": identity, one step mode, slave only, unicast, domain, priorities.
class CUnitInfoDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CUnitInfoDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kUnitInfoForm, parent) {}
};

// "Clock Settings": clock running, external clock.
class CClockSettingsDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CClockSettingsDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kClockSettingsForm, parent) {}
};

// "Ethernet Interface Settings": DHCP and three addresses; current IP, netmask, gateway not shown.
class CEthItfDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CEthItfDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kEthItfForm, parent) {}
};

// "Port Settings": port number, timeout, four log intervals, delay mechanism.
class CPortSettingsDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CPortSettingsDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kPortSettingsForm, parent) {}
};

// "PPS Rising": PPS rising edge.
class CPPSRisingDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CPPSRisingDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kPpsRisingForm, parent) {}
};

// "PPS Enable": PPS enable.
class CPPSEnableDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CPPSEnableDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kPpsEnableForm, parent) {}
};

// "TOD Output": TOD enable and time scale.
class CTODOutputDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CTODOutputDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kTodOutputForm, parent) {}
};

// "Port State": number and enable; state and link not shown.
class CPortStateDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CPortStateDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kPortStateForm, parent) {}
};

// "User Description": device name and location (254 characters each).
class CUserDescDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CUserDescDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kUserDescForm, parent) {}
};

// MAC address and password; the password slot is emptied on opening.
class CEthMacDlg final : public CSettingsEditorDlg {
    Q_OBJECT
public:
    explicit CEthMacDlg(QWidget* parent = nullptr) : CSettingsEditorDlg(lumetra::ui::kEthMacForm, parent) {}
};
