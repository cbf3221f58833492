// SPDX-License-Identifier: MIT
// The ten settings editors, each a SettingsEditor over its own table.
#pragma once

#include "settings_editor.h"

namespace lumetra::ui {

// "Unit Settings": identity, one step mode, slave only, unicast, domain, priorities.
class UnitEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit UnitEditor(QWidget* parent = nullptr) : SettingsEditor(kUnitInfoForm, parent) {}
};

// "Clock Settings": clock running, external clock.
class ClockSettingsEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit ClockSettingsEditor(QWidget* parent = nullptr) : SettingsEditor(kClockSettingsForm, parent) {}
};

// "Ethernet Interface Settings": DHCP and three addresses; current IP, netmask, gateway not shown.
class EthernetEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit EthernetEditor(QWidget* parent = nullptr) : SettingsEditor(kEthItfForm, parent) {}
};

// "Port Settings": port number, timeout, four log intervals, delay mechanism.
class PortSettingsEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit PortSettingsEditor(QWidget* parent = nullptr) : SettingsEditor(kPortSettingsForm, parent) {}
};

// "PPS Rising": PPS rising edge.
class PpsRisingEdgeEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit PpsRisingEdgeEditor(QWidget* parent = nullptr) : SettingsEditor(kPpsRisingForm, parent) {}
};

// "PPS Enable": PPS enable.
class PpsEnableEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit PpsEnableEditor(QWidget* parent = nullptr) : SettingsEditor(kPpsEnableForm, parent) {}
};

// "TOD Output": TOD enable and time scale.
class TodOutputEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit TodOutputEditor(QWidget* parent = nullptr) : SettingsEditor(kTodOutputForm, parent) {}
};

// "Port State": number and enable; state and link not shown.
class PortStateEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit PortStateEditor(QWidget* parent = nullptr) : SettingsEditor(kPortStateForm, parent) {}
};

// "User Description": device name and location (254 characters each).
class UserDescriptionEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit UserDescriptionEditor(QWidget* parent = nullptr) : SettingsEditor(kUserDescForm, parent) {}
};

// MAC address and password; the password slot is emptied on opening.
class MacAddressEditor final : public SettingsEditor {
    Q_OBJECT
public:
    explicit MacAddressEditor(QWidget* parent = nullptr) : SettingsEditor(kEthMacForm, parent) {}
};

}  // namespace lumetra::ui
