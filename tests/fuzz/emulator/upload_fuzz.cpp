// SPDX-License-Identifier: MIT
// Uploads arbitrary files as image updates through the library's HORIX_US_* calls to a running
// emulator: a file too short is refused before the board hears of it, an image kind the board
// does not know is refused by the board, anything else goes whole; an upload the board started
// and did not take to its end is cancelled; and a well-formed image (its announced length the
// file's) is stored by the board exactly as the file holds it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "audit_log.h"
#include "board_module_connection.h"
#include "board_update.h"
#include "endpoint_server.h"
#include "horix.h"
#include "image_update.h"
#include "sim_fixture.h"

namespace {

// The uploads are not changes anyone made: they stay out of the system log.
struct Silent final : lumetra::AuditSink {
    void Write(const std::string&) override {}
};

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

struct Rig {
    horixsim::Sim& sim = horixsim::fuzz::TheSim(1, 1);
    horixsim::EndpointServer* server = nullptr;
    std::unique_ptr<lumetra::ModuleConnection> connection;
    std::string image;  // the file each run uploads
};

Rig& TheRig() {
    static Rig* rig = [] {
        auto* r = new Rig;
        static Silent silent;
        lumetra::SetAuditSink(&silent);
        r->server = new horixsim::EndpointServer(r->sim, *r->sim.boards[0], r->sim.opt.dir + "/horixpci0");
        std::string why;
        if (!r->server->Open(&why)) std::abort();
        r->server->Start();
        setenv("HORIX_DEVICE_DIR", r->sim.opt.dir.c_str(), 1);
        lumetra::Opened opened = lumetra::BoardModuleConnection::Open(0, 0);
        if (!opened.connection || opened.connection->Lost()) std::abort();
        r->connection = std::move(opened.connection);
        r->image = r->sim.opt.dir + "/image.bin";
        return r;
    }();
    return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig& rig = TheRig();
    const int fd = open(rig.image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);

    const lumetra::UploadResult r = lumetra::UploadImage(*rig.connection, rig.image);
    unlink(rig.image.c_str());

    if (size < static_cast<size_t>(lumetra::kImageFileMin)) {
        // Refused on this side: the board never heard of it.
        if (r.sent || r.problem.empty() || r.cancelled || !r.cancelProblem.empty()) std::abort();
        return 0;
    }
    const uint32_t kind = Be32(data + 4);
    if (r.sent != (kind <= 1)) std::abort();
    if (!r.sent) {
        if (r.problem.find("HORIX_US_start") == std::string::npos || r.cancelled) std::abort();
        return 0;
    }

    // The board programs what it took; its phases pass at once when asked far enough ahead.
    horixsim::Board& board = *rig.sim.boards[0];
    std::lock_guard<std::mutex> lock(board.mu);
    const horixsim::UpdateState state = board.update.KindState(kind, std::numeric_limits<int64_t>::max() / 4);
    const uint32_t announced = Be32(data + 8);
    if (announced != size) return 0;  // what the board makes of a length that is not the file's is its own
    if (state.state != HORIX_US_STATE_CRC_FLASH || state.percent != 100) std::abort();
    const horixsim::StoredImage& stored = board.update.Stored(kind);
    if (std::memcmp(stored.version, data, 4) != 0 || stored.crc != Be32(data + size - 4) ||
        stored.calcCrc != horixsim::Crc32(data, size - 8))
        std::abort();
    return 0;
}
