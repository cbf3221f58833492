// Reopening a board whose connection the library has closed.
#include "board_connection.h"

#include <algorithm>
#include <utility>

namespace lumetra {

BoardConnection::BoardConnection(std::string name, HORIX_BoardObj* board, OpenFn open, CloseFn close)
    : name_(std::move(name)), board_(board), open_(open), close_(close) {}

BoardConnection::~BoardConnection() { Close(); }

void BoardConnection::Attach(ModuleTarget* target) {
    if (target == nullptr || std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return;
    targets_.push_back(target);
    target->board = board_;
}

void BoardConnection::Publish() {
    for (ModuleTarget* t : targets_) t->board = board_;
}

BoardConnection::Step BoardConnection::Recover() {
    if (!Broken()) return Step::Sound;
    down_ = true;
    // A broken handle only needs freeing: the library sends nothing on a closed connection.
    if (board_ != nullptr) close_(board_);
    board_ = nullptr;
    HORIX_BoardObj* fresh = nullptr;
    if (open_(&fresh, name_.c_str()) != 0) fresh = nullptr;
    board_ = fresh;
    Publish();
    if (board_ == nullptr) return Step::StillDown;
    down_ = false;
    return Step::Reopened;
}

int BoardConnection::Close() {
    int rc = 0;
    if (board_ != nullptr) rc = close_(board_);
    board_ = nullptr;
    Publish();
    return rc;
}

}  // namespace lumetra
