// Opens and closes the board or serial connection for one run of lumetractl.
#include "cli_connection.h"

#include <cstdio>

#include "group_reader.h"

namespace lumetra::cli {

Connection::~Connection() { Close(); }

bool Connection::Open(const ConnectionOptions& o) {
    channel_ = std::make_unique<CModuleChannel>(clock_, notifier_);
    channel_->Init();
    if (!o.serialPort.empty()) {
        channel_->SetSerial(true);
        channel_->SetPortName(o.serialPort);
        label_ = o.serialPort;
        if (!channel_->OpenLink()) return false;  // the notifier said why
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
    label_ = std::to_string(o.board) + "-" + std::to_string(o.instance);
    return true;
}

void Connection::Close() {
    if (target_.board != nullptr) {
        HORIX_close(target_.board);
        target_.board = nullptr;
    }
    if (channel_) channel_->FreeLink();
}

}  // namespace lumetra::cli
