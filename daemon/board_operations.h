// SPDX-License-Identifier: MIT
// The board's own operations for lumetrad's clients: status, events, the reference table, the
// reset and the image update. Each runs on the owner thread of the board's module, where the
// board handle lives; an image update's bytes arrive on the serving thread while the owner
// sends the blocks it already has.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "daemon_protocol.h"
#include "module_owner.h"

namespace lumetra::lumetrad {

// How long an update's owner waits for the next bytes of an image before it gives up on the
// client and cancels the upload on the board.
inline constexpr std::chrono::seconds kImageStallBound{30};

class BoardOperations {
public:
    // `deliver` hands a reply line for a client to the serving thread (from any thread).
    using Deliver = std::function<void(std::uint64_t client, std::string line)>;
    explicit BoardOperations(Deliver deliver);
    ~BoardOperations();
    BoardOperations(const BoardOperations&) = delete;
    BoardOperations& operator=(const BoardOperations&) = delete;

    // Starts the board operation of `request` for client `client` (`who` as the audit names it);
    // why not when refused at once. Called on the serving thread.
    std::string Handle(std::uint64_t client, const std::string& who, const Request& request,
                       const std::vector<std::unique_ptr<ModuleOwner>>& owners);
    // The client is gone: an upload of its update that is under way is cancelled on the board.
    void Forget(std::uint64_t client);
    // Every client is gone (the daemon stops): no owner waits for image bytes any more.
    void ForgetAll();

private:
    struct Update;
    std::string Begin(std::uint64_t client, const std::string& who, const Request& request, ModuleOwner& owner);
    std::string Take(std::uint64_t client, const Request& request);
    std::string Tick(std::uint64_t client, const std::string& who, const Request& request, ModuleOwner& owner);

    Deliver deliver_;
    std::map<std::uint64_t, std::shared_ptr<Update>> updates_;  // the serving thread's own
};

}  // namespace lumetra::lumetrad
