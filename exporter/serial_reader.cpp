// SPDX-License-Identifier: MIT
// The serial target: the one module on a serial line.
#include "serial_reader.h"

#include "daemon_route.h"
#include "serial_module_connection.h"

namespace lumetra::exporter {

// Configures the base reader for one serial port, giving it a plain opener, an opener that can go
// through the daemon, and the call names. Both openers copy the port but hold the clock by
// reference, so it must outlive them.
SerialReader::SerialReader(std::string port, Clock& clock, bool direct)
    : ModuleReader([port, &clock] { return SerialModuleConnection::Open(port, clock); }, Transport::Serial, "open",
                   {"open", "GetPortState", "GetGmProperties", "GetClkQuality", "GetUnitSettings",
                    "GetTimeProperties", "GetClockProperties"},
                   [port, &clock, direct] {
                       // `direct` was copied at construction, so later openings keep the same
                       // choice.
                       return OpenThroughDaemon(SerialModule(port), direct, SerialModuleConnection::Offered(), clock,
                                                DaemonReads::LastPoll);
                   }) {}

}  // namespace lumetra::exporter
