// Module access facade: reads and writes the module's records through the serial channel or
// the board library, as the target says.
#pragma once

#include <cstdint>
#include <string>

#include "clock.h"
#include "horix.h"
#include "module_groups.h"

class CModuleChannel;

namespace lumetra {

// Where the module is: the board and PTP instance, or the serial channel.
struct ModuleTarget {
    HORIX_BoardObj* board = nullptr;  // null in serial mode
    int instance = 0;
    bool serial = false;
    CModuleChannel* channel = nullptr;  // used in serial mode
};

// One read of the module: what it is called on each transport.
struct ReadInfo {
    ReadId id;
    const char* boardCall;    // "HORIX_PTR_getEthernetItf"
    const char* channelCall;  // "GetEthernetItf"
    bool boardHasIt;          // false: only the serial module answers it (clock properties)
};
const ReadInfo& ReadOf(ReadId id);

// Fills the member of `records` that read `id` delivers; false (and that member untouched)
// when the exchange failed or the transport has no such read.
bool ReadRecords(const ModuleTarget& t, ReadId id, ModuleRecords& records);

// Writes: true once the module took the record (board) or the line was written (serial).
bool WriteEthernet(const ModuleTarget& t, const HORIX_PTR_EthernetItfObj& settings);  // currentIp sent as 0.0.0.0
bool WriteMacAddress(const ModuleTarget& t, const HORIX_PTR_MacAddrObj& mac);
// In board mode the mode is written 500 ms after the unit settings, through `clock`.
bool WriteUnit(const ModuleTarget& t, const HORIX_PTR_UnitSettingsObj& unit, Clock& clock = SystemClock());
bool WriteClockSettings(const ModuleTarget& t, const HORIX_PTR_ClockSettingsObj& settings);
bool WritePortSettings(const ModuleTarget& t, const HORIX_PTR_PortSettingsObj& settings);
bool WritePpsRisingEdge(const ModuleTarget& t, bool rising);
bool WritePpsEnable(const ModuleTarget& t, bool enable);
bool WriteTod(const ModuleTarget& t, const HORIX_PTR_TodSettingsObj& tod);
bool WritePortState(const ModuleTarget& t, const HORIX_PTR_PortStateObj& state);  // state and link sent as 0
bool WriteUserDesc(const ModuleTarget& t, const HORIX_PTR_UserDescObj& desc);
// The write `id` with its record taken from `records`.
bool WriteRecords(const ModuleTarget& t, WriteId id, const ModuleRecords& records,
                  Clock& clock = SystemClock());

bool SaveSettingsToRom(const ModuleTarget& t);
bool ReinitModule(const ModuleTarget& t);
bool ResetModule(const ModuleTarget& t, int kind);  // 0 cold, 1 hot, 2 factory

// The last transport call of this thread that failed, and its status (for messages).
struct FacadeFailure {
    const char* call = "";
    int status = 0;
};
FacadeFailure LastFailure();

}  // namespace lumetra
