// SPDX-License-Identifier: MIT
// The serial ports offered to the user: the system's serial devices and the published ports.
#pragma once

#include <string>
#include <vector>

namespace lumetra {

// The directory where timing-board endpoints and published serial ports live:
// HORIX_DEVICE_DIR when set and not empty, else /run/horix.
std::string SerialPortDir();

// Full paths of the serial ports: those libserialport knows plus every entry of SerialPortDir()
// whose name begins with "tty" and resolves to a character device. Sorted byte-wise, without
// duplicates; empty when there are none.
std::vector<std::string> ListSerialPorts();

}  // namespace lumetra
