// SPDX-License-Identifier: MIT
// Sends arbitrary bytes to the emulator's control socket: line splitting, the line limit and
// every control command with arbitrary arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "control_server.h"
#include "sim_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static horixsim::ControlServer* server = [] {
        auto* s = new horixsim::ControlServer(horixsim::fuzz::TheSim(2, 2));
        std::string why;
        if (!s->Open(&why)) std::abort();
        s->Start();
        return s;
    }();
    if (!horixsim::fuzz::Converse(server->Path(), data, size)) std::abort();
    return 0;
}
