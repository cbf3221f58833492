// SPDX-License-Identifier: MIT
// Maps a board device name such as \\.\horixpci3 to the endpoint socket path.
#pragma once

#include <cstddef>

namespace horix {

// Longest device path the original formed (characters, without the terminator).
inline constexpr size_t kDevicePathMax = 255;

// Writes the base name of `name` (every leading \\.\ or //./ stripped) into base[baseSize].
// False when the base name is empty, contains '/' or "..", or does not fit.
bool DeviceBaseName(const char* name, char* base, size_t baseSize);

// Writes <device dir>/<base name> into path[pathSize]; the device dir is $HORIX_DEVICE_DIR when
// set and not empty, else /run/horix. False (errno set) when the name is refused or too long.
bool DeviceSocketPath(const char* name, char* path, size_t pathSize);

}  // namespace horix
