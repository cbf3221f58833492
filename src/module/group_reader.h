// Reads a whole group of the main window, every read of it, with "ERR" where a read failed.
#pragma once

#include <string>
#include <vector>

#include "module_facade.h"
#include "module_groups.h"

namespace lumetra {

struct GroupValues {
    std::vector<std::string> texts;     // one per field of the group, "ERR" where failed
    std::vector<std::string> failures;  // one line per failed read: what and why
    bool unavailable = false;           // the transport has no such read (clock properties on a board)
};

GroupValues ReadGroup(const ModuleTarget& t, const GroupInfo& group);

// "status 14: a device control request failed" and the like.
std::string StatusMeaning(int status);

}  // namespace lumetra
