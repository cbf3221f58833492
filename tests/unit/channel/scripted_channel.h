// SPDX-License-Identifier: MIT
// A module channel on a scripted link, in virtual time: what it writes is kept, what it reads
// is what the test pushes.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "clock.h"
#include "module_channel.h"
#include "notifier.h"
#include "scripted_link.h"

class ScriptedChannel : public ::testing::Test {
protected:
    ScriptedChannel() : channel(clock, notifier) {
        auto owned = std::make_unique<ScriptedLink>();
        link = owned.get();
        channel.AdoptLink(std::move(owned));
    }
    lumetra::VirtualClock clock;
    lumetra::RecordingNotifier notifier;
    lumetra::ModuleChannel channel;
    ScriptedLink* link;
};
