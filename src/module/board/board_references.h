// SPDX-License-Identifier: MIT
// The board's working reference table: read, listed, and changed an entry at a time.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "horix.h"
#include "module_connection.h"

namespace lumetra {

// The reference table the board works with (the others are the stored and the default one).
inline constexpr uint32_t kWorkingRefTable = 2;
// The board's time to take a change of its table before a read shows it.
inline constexpr Clock::Ms kRefTableSettle{200};

using RefTable = std::array<HORIX_RS_EntryObj, HORIX_RS_TABLE_ENTRIES>;

// One line of the table as the viewer lists it: "0   | EN  | 1   | GPS  | GPS ".
std::string RefTableLine(int index, const HORIX_RS_EntryObj& entry);
// The lines of a whole table, index 0 first.
std::vector<std::string> RefTableLines(const RefTable& table);
// The working table's entries; unsupported without the board's calls.
Outcome ReadRefTable(ModuleConnection& c, RefTable& table);
// False (and no lines) without board calls or when the table read fails.
bool ReadRefTableLines(ModuleConnection& c, std::vector<std::string>& lines);

// An enabled entry from what the user typed: a time reference name of 1 to 4 and a PPS
// reference name of 0 to 4 printable ASCII characters, and a decimal priority 0..4294967295
// (the board keeps it unsigned). Returns nothing when the
// entry is good, else why not ("time reference name must be ..."); `out` is then untouched.
std::optional<std::string> MakeRefEntry(std::string_view time, std::string_view pps,
                                        std::string_view priority, HORIX_RS_EntryObj& out);
Outcome AddRefEntry(ModuleConnection& c, const HORIX_RS_EntryObj& entry);
Outcome RemoveRefEntry(ModuleConnection& c, int index);

// A change of the table and the table as the board shows it afterwards.
struct RefTableChange {
    Outcome change;  // the add or remove
    Outcome read;    // the table read after it
    RefTable table{};  // what the read gave (all zero when it failed)
};
// Runs `change` (AddRefEntry, RemoveRefEntry), gives the board kRefTableSettle on `clock` to take
// it, whether it was taken or not, and reads the working table again.
RefTableChange ChangeRefTable(ModuleConnection& c, Clock& clock,
                              const std::function<Outcome(ModuleConnection&)>& change);

}  // namespace lumetra
