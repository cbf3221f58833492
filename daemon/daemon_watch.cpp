// SPDX-License-Identifier: MIT
// Watching: the clients that asked for events get each one on their own bounded queue, so a
// client that stops reading is dropped like any other instead of slowing the rest.
#include "daemon_server.h"

#include <unistd.h>

#include <cerrno>

namespace lumetra::lumetrad {

void DaemonServer::StartWatch(Client& client, const Request& r) {
    if (r.watchModule && Find(*r.watchModule) == nullptr) {
        const std::string what = r.watchModule->serial ? "serial port " + r.watchModule->port
                                                       : "board " + std::to_string(r.watchModule->board) +
                                                             " instance " + std::to_string(r.watchModule->instance);
        return Queue(client, Reply{r.id, RequestKind::Hello, ErrorReply{"no " + what + " is served here"}});
    }
    client.watching = true;
    client.watched = r.watchModule;
    client.watchesValues = r.watchValues;
    // The reply names the modules watched and how they are now: the start the events go from.
    ListReply list;
    for (auto& o : owners_)
        if (!r.watchModule || o->Name() == *r.watchModule) list.modules.push_back(o->Entry());
    Queue(client, Reply{r.id, RequestKind::Watch, list});
}

void DaemonServer::Publish(std::vector<ModuleEvent> events) {
    if (events.empty()) return;
    {
        std::lock_guard lock(doneMutex_);
        for (ModuleEvent& e : events) events_.push_back(std::move(e));
    }
    const std::uint64_t one = 1;
    // A full counter already wakes the loop.
    if (write(wakeFd_, &one, sizeof one) < 0 && errno != EAGAIN) return;
}

void DaemonServer::TakeEvents() {
    std::vector<ModuleEvent> events;
    {
        std::lock_guard lock(doneMutex_);
        events.swap(events_);
    }
    for (const ModuleEvent& e : events) {
        const std::string line = EventLine(e) + '\n';
        for (auto& [serial, c] : clients_) {
            if (!c.watching || c.closing || (c.watched && *c.watched != e.module)) continue;
            if (e.kind == "changed" && !c.watchesValues) continue;
            c.out += line;
        }
    }
}

}  // namespace lumetra::lumetrad
