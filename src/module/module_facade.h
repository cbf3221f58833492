// Module access facade: reads and writes each group of module values as texts,
// through the serial channel or the board library, as the target says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "horix.h"

class CModuleChannel;

namespace lumetra {

// Where the module is: the board and PTP instance, or the serial channel.
struct ModuleTarget {
    HORIX_BoardObj* board = nullptr;  // null in serial mode
    int instance = 0;
    bool serial = false;
    CModuleChannel* channel = nullptr;  // used in serial mode
};

// The texts of one read, in the order of its group's field table (module_groups.h).
using Texts = std::vector<std::string>;

// Reads: true and `out` filled on success; false and `out` untouched on failure.
bool ReadGmTexts(const ModuleTarget& t, Texts& out);            // 6 texts
bool ReadParentTexts(const ModuleTarget& t, Texts& out);        // 5
bool ReadUnitTexts(const ModuleTarget& t, Texts& out);          // 7
bool ReadClockQualityTexts(const ModuleTarget& t, Texts& out);  // 3
bool ReadEthernetTexts(const ModuleTarget& t, Texts& out);      // 7
bool ReadMacAddrText(const ModuleTarget& t, std::string& out);
bool ReadModuleInfoTexts(const ModuleTarget& t, Texts& out);    // 5
bool ReadResetCauseText(const ModuleTarget& t, std::string& out);
bool ReadUserDescTexts(const ModuleTarget& t, Texts& out);      // 2
bool ReadClockSettingsTexts(const ModuleTarget& t, Texts& out); // 2
bool ReadPortSettingsTexts(const ModuleTarget& t, Texts& out);  // 7
bool ReadPpsEnableText(const ModuleTarget& t, std::string& out);
bool ReadTodTexts(const ModuleTarget& t, Texts& out);           // 2
bool ReadTimePropTexts(const ModuleTarget& t, Texts& out);      // 8
bool ReadPortStateTexts(const ModuleTarget& t, Texts& out);     // 4

// Writes: true once the module took the record (board) or the line was written (serial).
// Texts that cannot be read as their value (an address, a MAC, an identity, a delay
// mechanism) make the write fail before anything is sent.
bool WriteEthernetTexts(const ModuleTarget& t, std::string_view dhcp, std::string_view ip,
                        std::string_view netmask, std::string_view gateway);
bool WriteMacAddrTexts(const ModuleTarget& t, std::string_view mac, std::string_view password);
// In board mode the mode is written 500 ms after the unit settings, through `clock`.
bool WriteUnitTexts(const ModuleTarget& t, std::string_view identity, std::string_view oneStep,
                    std::string_view slaveOnly, std::string_view unicast, std::string_view domain,
                    std::string_view priority1, std::string_view priority2,
                    Clock& clock = SystemClock());
bool WriteClockSettingsTexts(const ModuleTarget& t, std::string_view running,
                             std::string_view external);
bool WritePortSettingsTexts(const ModuleTarget& t, std::string_view portNumber,
                            std::string_view announceTimeout, std::string_view logAnnounce,
                            std::string_view logSync, std::string_view logDelayReq,
                            std::string_view logPdelayReq, std::string_view delayMechanism);
bool WritePpsRisingText(const ModuleTarget& t, std::string_view rising);
bool WritePpsEnableText(const ModuleTarget& t, std::string_view enable);
bool WriteTodTexts(const ModuleTarget& t, std::string_view enable, std::string_view timescale);
bool WritePortStateTexts(const ModuleTarget& t, std::string_view portNumber,
                         std::string_view enable);
bool WriteUserDescTexts(const ModuleTarget& t, std::string_view name, std::string_view location);
bool SaveSettingsToRom(const ModuleTarget& t);
bool ReinitModule(const ModuleTarget& t);

// Outside the facade proper, used by the window and the command line directly.
bool ReadPpsRisingText(const ModuleTarget& t, std::string& out);
bool ReadClockPropertiesTexts(const ModuleTarget& t, Texts& out);  // serial only; 3 texts
bool ResetModule(const ModuleTarget& t, int kind);                  // 0 cold, 1 hot, 2 factory

// The last transport call of this thread that failed, and its status (for messages).
struct FacadeFailure {
    const char* call = "";
    int status = 0;
};
FacadeFailure LastFailure();

}  // namespace lumetra
