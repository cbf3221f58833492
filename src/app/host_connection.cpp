// SPDX-License-Identifier: MIT
// Another host's module, through its lumetrad over ssh.
#include "host_connection.h"

#include <memory>

#include "board_module_connection.h"
#include "daemon_module_connection.h"
#include "serial_module_connection.h"
#include "ssh_daemon_link.h"

namespace lumetra::ui {
namespace {

// Converts between a module's structured name and the short words typed or stored for it, and
// builds on that to check a choice, list a host's modules and open one. The check runs the same
// parser that later yields the module to open, so words it accepts parse again at opening. Listing
// and opening each make their own ssh link, and no state is kept between calls.
constexpr bool kNoPrompts = true;
constexpr unsigned long kBoardMax = 9999, kInstanceMax = 255;

// A whole decimal number of `text` up to `max`.
std::optional<std::uint32_t> Number(const std::string& text, unsigned long max) {
    // Digits only and at most five of them, so std::stoul can neither throw nor overflow. The
    // length counts leading zeros too: "00012" gives 12, "000012" is refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const unsigned long n = std::stoul(text);
    if (n > max) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

}  // namespace

std::string HostModuleWords(const lumetrad::ModuleName& m) {
    return m.serial ? m.port : std::to_string(m.board) + "-" + std::to_string(m.instance);
}

std::optional<lumetrad::ModuleName> HostModuleFromWords(const std::string& words) {
    if (words.empty()) return std::nullopt;
    lumetrad::ModuleName m;
    // One character other than a digit or dash makes the whole text a port path, so "1-x" is a
    // serial module and not an error.
    if (words.find_first_not_of("0123456789-") != std::string::npos) {
        m.serial = true;
        m.port = words;
        return m;
    }
    const std::size_t dash = words.find('-');
    // Without a dash the whole text is the board: "3" gives board 3, instance 0. "1-" and "-1"
    // fail on their empty half, and "0-1-2" fails because "1-2" is no number.
    const auto board = Number(words.substr(0, dash), kBoardMax);
    const auto instance = dash == std::string::npos ? std::optional<std::uint32_t>(0)
                                                    : Number(words.substr(dash + 1), kInstanceMax);
    if (!board || !instance) return std::nullopt;
    m.board = *board;
    m.instance = *instance;
    return m;
}

std::string HostChoiceRefusal(const std::string& host, const std::string& module) {
    if (auto why = SshHostRefusal(host)) return "Host: " + *why;
    if (!HostModuleFromWords(module))
        return "Module: board-instance (0-0, board 0 to 9999, instance 0 to 255) or a serial port's path";
    return {};
}

ConnectionDialog::HostModules ListHostModules(const std::string& host, Clock& clock) {
    ConnectionDialog::HostModules out;
    // Refused before the link is made, so such a host gets no ssh attempt.
    if (auto why = SshHostRefusal(host)) {
        out.problem = "Host: " + *why;
        return out;
    }
    const DaemonModuleConnection::ModuleList listed =
        DaemonModuleConnection::List(std::make_unique<SshDaemonLink>(host, kNoPrompts), clock);
    out.problem = listed.problem;
    for (const lumetrad::ModuleName& m : listed.modules) out.modules.push_back(HostModuleWords(m));
    return out;
}

Opened OpenOnHost(const std::string& host, const lumetrad::ModuleName& module, Clock& clock) {
    const Capabilities offered = module.serial ? SerialModuleConnection::Offered() : BoardModuleConnection::Offered();
    // The window reads what it shows and edits from the module itself.
    return DaemonModuleConnection::Open(std::make_unique<SshDaemonLink>(host, kNoPrompts), module, offered, clock,
                                        DaemonReads::Fresh);
}

}  // namespace lumetra::ui
