// Opens and closes the board or serial connection for one run of lumetractl.
#include "cli_connection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "group_reader.h"

namespace lumetra::cli {
namespace {

std::string PortOpenReason(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return "no such port";
        case EBUSY: return "busy: another program holds it";
        case ENOTTY: return "not a terminal";
        case EACCES:
        case EPERM: return "permission denied";
        default: return std::strerror(error);
    }
}

}  // namespace

Connection::~Connection() { Close(); }

bool Connection::Open(const ConnectionOptions& o) {
    channel_ = std::make_unique<CModuleChannel>(clock_, notifier_);
    channel_->Init();
    if (!o.serialPort.empty()) {
        channel_->SetSerial(true);
        channel_->SetPortName(o.serialPort);
        label_ = o.serialPort;
        auto link = std::make_unique<CSerialLink>(clock_);
        if (!link->Open(o.serialPort)) {
            std::fprintf(stderr, "lumetractl: cannot open serial port %s: %s\n", o.serialPort.c_str(),
                         PortOpenReason(link->OpenError()).c_str());
            return false;
        }
        channel_->AdoptLink(std::move(link));
        target_ = {nullptr, 0, true, channel_.get()};
        return true;
    }
    // The same name the desktop program opens: "\\.\horixpci" and the board number.
    const std::string name = "\\\\.\\horixpci" + std::to_string(o.board);
    HORIX_BoardObj* board = nullptr;
    const int rc = HORIX_open(&board, name.c_str());
    if (rc != 0) {
        std::fprintf(stderr, "lumetractl: HORIX_open(%s) failed, %s\n", name.c_str(),
                     StatusMeaning(rc).c_str());
        return false;
    }
    target_ = {board, o.instance, false, channel_.get()};
    board_ = std::make_unique<BoardConnection>(name, board);
    board_->Attach(&target_);
    label_ = std::to_string(o.board) + "-" + std::to_string(o.instance);
    return true;
}

BoardConnection::Step Connection::RecoverBoard() const {
    return board_ ? board_->Recover() : BoardConnection::Step::Sound;
}

void Connection::Close() {
    board_.reset();  // closes the board
    target_.board = nullptr;
    if (channel_) channel_->FreeLink();
}

}  // namespace lumetra::cli
