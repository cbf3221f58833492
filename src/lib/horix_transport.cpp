// SPDX-License-Identifier: MIT
// The board object and the five transport functions over the board endpoint.
#include "horix_transport.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "clock.h"
#include "horix_device_name.h"
#include "horix_endpoint_io.h"
#include "horix_endpoint_proto.h"

namespace horix {
namespace {

using Ms = std::chrono::milliseconds;
namespace ep = endpoint;

constexpr const char* kSourceName = "horix_driver_interface";
constexpr uint32_t kDirectionCodes[] = {ep::kIoctlGet, ep::kIoctlSet, ep::kIoctlWait};
constexpr int kDirectionCount = 3;
constexpr int kWaitDirection = 2;
// Blocks up to this size live on the stack: everything the message layer sends fits.
constexpr size_t kStackBlock = 4096;
constexpr Ms kUnbounded{-1};

lumetra::Clock* g_clock = nullptr;
Ms g_bound{0};

// What the library keeps per open board; callers see only the public part.
struct BoardState {
    HORIX_BoardObj pub;
    Ms bound;
};

BoardState* State(HORIX_BoardObj* board) { return reinterpret_cast<BoardState*>(board); }
lumetra::Clock& TransportClock() { return g_clock != nullptr ? *g_clock : lumetra::SystemClock(); }

Ms ReplyBoundForNewBoard() {
    if (g_bound.count() > 0) return g_bound;
    const char* env = std::getenv(kReplyBoundEnv);
    if (env != nullptr && *env != '\0') {
        char* end = nullptr;
        const unsigned long ms = std::strtoul(env, &end, 10);
        if (end != nullptr && *end == '\0' && ms > 0 && ms <= 24ul * 3600 * 1000) return Ms(ms);
    }
    return kDefaultReplyBound;
}

// Diagnostics go to standard error only when HORIX_DEBUG is set to something other than "0":
// a daemon that polls a missing board must not fill its journal with the same line each cycle.
bool DiagnosticsOn() {
    const char* env = std::getenv("HORIX_DEBUG");
    return env != nullptr && *env != '\0' && std::strcmp(env, "0") != 0;
}

__attribute__((format(printf, 1, 2))) void Diagnose(const char* format, ...) {
    if (!DiagnosticsOn()) return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void CloseConnection(HORIX_BoardObj* board) {
    if (board->hDevice >= 0) ::close(board->hDevice);
    board->hDevice = -1;
}

// One frame on the board's connection; a broken exchange closes the connection for good.
ExchangeResult Exchange(HORIX_BoardObj* board, uint32_t code, uint8_t* buf, uint32_t len, Ms bound) {
    if (board->hDevice < 0) return ExchangeResult::Broken;
    const ExchangeResult r = ExchangeFrame(board->hDevice, code, buf, len, TransportClock(), bound);
    if (r == ExchangeResult::Broken) CloseConnection(board);
    return r;
}

}  // namespace

void SetTransportClock(lumetra::Clock* clock) { g_clock = clock; }
void SetReplyBound(Ms bound) { g_bound = bound; }

}  // namespace horix

using horix::BoardState;
using horix::ExchangeResult;
namespace ep = horix::endpoint;

extern "C" {

int HORIX_openImpl(HORIX_BoardObj** board, const char* name) {
    if (board == nullptr) return HORIX_ERR_BOARD;
    *board = nullptr;
    char path[horix::kDevicePathMax + 1];
    if (name == nullptr || !horix::DeviceSocketPath(name, path, sizeof path)) {
        horix::Diagnose("HORIX_openImpl: CreateFile returned error %s trying to open %s\n", std::strerror(errno),
                    name != nullptr ? name : "(null)");
        return HORIX_ERR_BOARD;
    }
    const horix::Ms bound = horix::ReplyBoundForNewBoard();
    const int fd = horix::ConnectEndpoint(path, horix::TransportClock(), bound);
    if (fd < 0) {
        horix::Diagnose("HORIX_openImpl: CreateFile returned error %s trying to open %s\n", std::strerror(errno),
                    path);
        return HORIX_ERR_BOARD;
    }
    BoardState* state = new (std::nothrow) BoardState{{fd, 0, 0}, bound};
    if (state == nullptr) {
        ::close(fd);
        horix::Diagnose("Allocation of HORIX_BoardObj (%u bytes) failed.\n",
                    static_cast<unsigned>(sizeof(HORIX_BoardObj)));
        return HORIX_ERR_NO_MEMORY;
    }
    // A peer that stops reading must not hold a large request forever either.
    const long boundMs = static_cast<long>(state->bound.count());
    const timeval sendBound{boundMs / 1000, (boundMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendBound, sizeof sendBound);
    uint8_t props[ep::kBoardPropsLength] = {0, 0, 0, 0};
    if (horix::Exchange(&state->pub, ep::kIoctlBoardProps, props, sizeof props, state->bound) !=
        ExchangeResult::Completed) {
        horix::Diagnose("Board Props ioctl failed.\n");
        horix::CloseConnection(&state->pub);
        delete state;
        return HORIX_ERR_IOCTL;
    }
    state->pub.propsHigh = ep::load_le16(props + 2);
    state->pub.propsLow = ep::load_le16(props);
    *board = &state->pub;
    return HORIX_OK;
}

int HORIX_closeImpl(HORIX_BoardObj* board) {
    if (board == nullptr) return HORIX_ERR_CLOSE_NULL;
    BoardState* state = horix::State(board);
    // A connection that already broke has ended the open device on the endpoint's side:
    // there is nothing left to release, and refusing would leave the handle unfreeable.
    if (board->hDevice >= 0) {
        if (horix::Exchange(board, ep::kIoctlRelease, nullptr, 0, state->bound) != ExchangeResult::Completed)
            return HORIX_ERR_IOCTL;
        const int fd = board->hDevice;
        // Linux frees the descriptor even when close reports an error, so it is never closed
        // twice; a second HORIX_close then frees the object.
        board->hDevice = -1;
        if (::close(fd) != 0) return HORIX_ERR_CLOSE;
    }
    delete state;
    return HORIX_OK;
}

int HORIX_ioctlImpl(HORIX_BoardObj* board, int direction, void* buffer, uint32_t length) {
    if (direction < 0 || direction >= horix::kDirectionCount) return HORIX_ERR_DIRECTION;
    if (board == nullptr) return HORIX_ERR_BOARD;
    const auto bound = direction == horix::kWaitDirection ? horix::kUnbounded : horix::State(board)->bound;
    const unsigned line = __LINE__ + 1;
    if (horix::Exchange(board, horix::kDirectionCodes[direction], static_cast<uint8_t*>(buffer), length,
                        bound) != ExchangeResult::Completed) {
        horix::Diagnose("ioctl returned %d (%s:%u)\n", 1, horix::kSourceName, line);
        return HORIX_ERR_IOCTL;
    }
    return HORIX_OK;
}

int HORIX_transferImpl(int direction, HORIX_BoardObj* board, uint32_t dest, uint32_t msgId, const void* in,
                       uint32_t inLen, void* out, uint32_t outMax, uint32_t* outLen) {
    if (board == nullptr) return HORIX_ERR_BOARD;
    if ((inLen > 0 && in == nullptr) || (outMax > 0 && out == nullptr) || outLen == nullptr)
        return HORIX_ERR_NULL_POINTER;
    const uint64_t dataLen = static_cast<uint64_t>(inLen) + outMax;
    const uint64_t total = ep::kBlockHeaderSize + dataLen;
    // The endpoint refuses a longer buffer; the sum must not wrap round either.
    if (total > ep::kMaxFrameLength) {
        horix::Diagnose("ioctl returned %d (%s:%u)\n", 1, horix::kSourceName, static_cast<unsigned>(__LINE__));
        return HORIX_ERR_IOCTL;
    }
    uint8_t stackBlock[horix::kStackBlock];
    uint8_t* block = stackBlock;
    if (total > sizeof stackBlock) {
        block = static_cast<uint8_t*>(std::malloc(total));
        if (block == nullptr) return HORIX_ERR_REQUEST_MEMORY;
    }
    std::memset(block, 0, total);
    ep::store_le16(block + ep::kBlockDest, static_cast<uint16_t>(dest));
    ep::store_le16(block + ep::kBlockMsgId, static_cast<uint16_t>(msgId));
    ep::store_le32(block + ep::kBlockInLen, inLen);
    ep::store_le32(block + ep::kBlockOutOffset, inLen);
    ep::store_le32(block + ep::kBlockOutMax, outMax);
    if (inLen > 0) std::memcpy(block + ep::kBlockData, in, inLen);

    int rc = HORIX_ioctlImpl(board, direction, block, static_cast<uint32_t>(total));
    if (rc == HORIX_OK) {
        const uint32_t replyLen = ep::load_le32(block + ep::kBlockOutLen);
        const uint32_t offset = ep::load_le32(block + ep::kBlockOutOffset);
        *outLen = replyLen;
        const uint32_t n = replyLen < outMax ? replyLen : outMax;
        // The driver may move the reply; bytes it claims outside the block are not there to
        // copy, so they read as zero instead of whatever lies beyond.
        const uint64_t avail = offset <= dataLen ? dataLen - offset : 0;
        const uint32_t copy = n < avail ? n : static_cast<uint32_t>(avail);
        if (copy > 0) std::memcpy(out, block + ep::kBlockData + offset, copy);
        if (n > copy) std::memset(static_cast<uint8_t*>(out) + copy, 0, n - copy);
        rc = static_cast<int>(ep::load_le32(block + ep::kBlockStatus));
    }
    if (block != stackBlock) std::free(block);
    return rc;
}

int HORIX_open(HORIX_BoardObj** board, const char* name) { return HORIX_openImpl(board, name); }
int HORIX_close(HORIX_BoardObj* board) { return HORIX_closeImpl(board); }

int HORIX_get(HORIX_BoardObj* board, uint32_t dest, uint32_t msgId, const void* in, uint32_t inLen, void* out,
              uint32_t outMax, uint32_t* outLen) {
    return HORIX_transferImpl(HORIX_DIR_GET, board, dest, msgId, in, inLen, out, outMax, outLen);
}

int HORIX_set(HORIX_BoardObj* board, uint32_t dest, uint32_t msgId, const void* in, uint32_t inLen, void* out,
              uint32_t outMax, uint32_t* outLen) {
    return HORIX_transferImpl(HORIX_DIR_SET, board, dest, msgId, in, inLen, out, outMax, outLen);
}

int HORIX_waitFor(HORIX_BoardObj* board, uint32_t waitId, uint32_t waitArg) {
    if (board == nullptr) return HORIX_ERR_BOARD;
    uint8_t record[ep::kWaitLength] = {};
    ep::store_le32(record + ep::kWaitId, waitId);
    ep::store_le32(record + ep::kWaitArg, waitArg);
    return HORIX_ioctlImpl(board, HORIX_DIR_WAIT, record, sizeof record);
}

}  // extern "C"
