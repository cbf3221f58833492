// SPDX-License-Identifier: MIT
// The serial target: the one module on a serial line.
#include "serial_reader.h"

#include "serial_module_connection.h"

namespace lumetra::exporter {

SerialReader::SerialReader(std::string port, Clock& clock)
    : ModuleReader([port, &clock] { return SerialModuleConnection::Open(port, clock); }, Transport::Serial, "open",
                   {"open", "GetPortState", "GetGmProperties", "GetClkQuality", "GetUnitSettings",
                    "GetTimeProperties", "GetClockProperties"}) {}

}  // namespace lumetra::exporter
