// SPDX-License-Identifier: MIT
// The serial port list: libserialport's ports plus the tty entries of the device directory.
#include "port_list.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include <libserialport.h>

namespace lumetra {
namespace {

void AddSystemPorts(std::vector<std::string>& out) {
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK || ports == nullptr) return;
    for (sp_port** p = ports; *p != nullptr; ++p) {
        const char* name = sp_get_port_name(*p);
        if (name != nullptr && *name != '\0') out.emplace_back(name);
    }
    sp_free_port_list(ports);
}

void AddPublishedPorts(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.substr(0, 3) != "tty") continue;
        std::string path = dir;
        if (path.back() != '/') path += '/';
        path += name;
        struct stat st {};
        // stat follows links: a published link to /dev/pts/N counts as the device it names.
        if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) out.push_back(std::move(path));
    }
    ::closedir(d);
}

}  // namespace

std::string SerialPortDir() {
    const char* dir = std::getenv("HORIX_DEVICE_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    return "/run/horix";
}

std::vector<std::string> ListSerialPorts() {
    std::vector<std::string> ports;
    AddSystemPorts(ports);
    AddPublishedPorts(SerialPortDir(), ports);
    std::sort(ports.begin(), ports.end());  // std::string compares byte-wise
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

}  // namespace lumetra
