// SPDX-License-Identifier: MIT
// Sends arbitrary byte streams to a board endpoint of the emulator, as any client of its socket
// could: frame headers, lengths, request blocks and wait records, through the real frame loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "endpoint_server.h"
#include "sim_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static horixsim::EndpointServer* server = [] {
        horixsim::Sim& sim = horixsim::fuzz::TheSim(1, 2);
        auto* s = new horixsim::EndpointServer(sim, *sim.boards[0], sim.opt.dir + "/horixpci0");
        std::string why;
        if (!s->Open(&why)) std::abort();
        s->Start();
        return s;
    }();
    if (!horixsim::fuzz::Converse(server->Path(), data, size)) std::abort();
    return 0;
}
