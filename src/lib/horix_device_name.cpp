// SPDX-License-Identifier: MIT
// Device name to socket path: strip the device prefixes, refuse names that could leave the dir.
#include "horix_device_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "horix_endpoint_proto.h"

namespace horix {
namespace {

constexpr const char* kPrefixes[] = {"\\\\.\\", "//./"};
constexpr size_t kPrefixLength = 4;

const char* StripPrefixes(const char* s) {
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* p : kPrefixes) {
            if (std::strncmp(s, p, kPrefixLength) == 0) {
                s += kPrefixLength;
                stripped = true;
            }
        }
    }
    return s;
}

}  // namespace

bool DeviceBaseName(const char* name, char* base, size_t baseSize) {
    if (name == nullptr || baseSize == 0) return false;
    // The original put one more \\.\ in front and cut the path at 255 characters.
    char full[kDevicePathMax + 1];
    std::snprintf(full, sizeof full, "\\\\.\\%s", name);
    const char* b = StripPrefixes(full);
    const size_t len = std::strlen(b);
    // The base name becomes a file name inside the device dir: nothing may lead out of it.
    if (len == 0 || std::strchr(b, '/') != nullptr || std::strstr(b, "..") != nullptr) return false;
    if (len >= baseSize) return false;
    std::memcpy(base, b, len + 1);
    return true;
}

bool DeviceSocketPath(const char* name, char* path, size_t pathSize) {
    char base[kDevicePathMax + 1];
    if (!DeviceBaseName(name, base, sizeof base)) {
        errno = EINVAL;
        return false;
    }
    const char* dir = std::getenv(endpoint::kDeviceDirEnv);
    if (dir == nullptr || *dir == '\0') dir = endpoint::kDefaultDeviceDir;
    const int n = std::snprintf(path, pathSize, "%s/%s", dir, base);
    if (n < 0 || static_cast<size_t>(n) >= pathSize) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

}  // namespace horix
