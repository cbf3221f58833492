// SPDX-License-Identifier: MIT
// The working reference table: its lines, the checks of a new entry, and its changes.
#include "board_references.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "audit_log.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// Reads, prints and changes the working reference table through the board's calls. Typed words go
// through MakeRefEntry, which checks and packs them into an entry for AddRefEntry; ChangeRefTable
// runs a change, waits, and reads the table back. Each function that calls the board asks the
// connection for access first and returns this Unsupported outcome without it; the status of a
// call that was made becomes an Outcome in BoardStatus.
Outcome NoTable() { return Outcome::Unsupported(Transport::Serial, "the reference table (board only)"); }

Outcome BoardStatus(const char* call, int status) {
    return status == HORIX_OK ? Outcome::Done(Transport::Board) : Outcome::Failed(Transport::Board, call, status);
}

// Reference names travel as 4 bytes on the board: plain ASCII only, so that what the user sees
// is what the board holds. An entry without a time reference is refused by the board; one
// without a PPS reference is taken.
std::optional<std::string> CheckRefName(const char* what, std::string_view name, bool required) {
    // Bytes of 0x80 and up fail whether char is signed (negative, below 0x20) or unsigned (above
    // 0x7E), so UTF-8 letters are refused. An empty name passes this test; only `required` stops
    // it.
    const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
        return c >= 0x20 && c <= 0x7E;
    });
    if (name.size() > HORIX_REF_NAME_SIZE - 1 || !printable)
        return std::string(what) + " must be at most 4 printable ASCII characters";
    if (required && name.empty()) return std::string(what) + " must not be empty";
    return std::nullopt;
}

}  // namespace

std::string RefTableLine(int index, const HORIX_RS_EntryObj& e) {
    char buf[128];
    // The .4 precision and the limited width of the numbers keep the line well inside buf. The
    // FieldString temporaries live until snprintf has returned, which keeps their c_str() pointers
    // valid. Only enable 1 shows as EN; another value shows as DIS.
    std::snprintf(buf, sizeof buf, "%-3d | %s%-3u | %-4.4s | %-4.4s", index,
                  e.enable == 1 ? "EN  | " : "DIS | ", static_cast<unsigned>(e.priority),
                  FieldString(e.timeRef, sizeof e.timeRef).c_str(), FieldString(e.ppsRef, sizeof e.ppsRef).c_str());
    return buf;
}

std::vector<std::string> RefTableLines(const RefTable& table) {
    std::vector<std::string> lines;
    lines.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) lines.push_back(RefTableLine(static_cast<int>(i), table[i]));
    return lines;
}

Outcome ReadRefTable(ModuleConnection& c, RefTable& table) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return NoTable();
    const uint32_t selector = kWorkingRefTable;
    return BoardStatus("HORIX_RS_getTable", HORIX_RS_getTable(board->board, &selector, table.data()));
}

bool ReadRefTableLines(ModuleConnection& c, std::vector<std::string>& lines) {
    lines.clear();
    RefTable table{};
    if (!ReadRefTable(c, table)) return false;
    lines = RefTableLines(table);
    return true;
}

std::optional<std::string> MakeRefEntry(std::string_view time, std::string_view pps,
                                        std::string_view priority, HORIX_RS_EntryObj& out) {
    if (auto why = CheckRefName("time reference name", time, true)) return why;
    if (auto why = CheckRefName("PPS reference name", pps, false)) return why;
    const auto value = ParseInteger(priority);
    // Compared as a wide integer before the cast below: 4294967296 would otherwise wrap to
    // priority 0.
    if (!value || *value < 0 || *value > static_cast<long long>(UINT32_MAX))
        return "priority must be a whole number 0.." + std::to_string(UINT32_MAX);
    HORIX_RS_EntryObj e{};
    e.enable = 1;
    e.priority = static_cast<uint32_t>(*value);
    CopyText(e.timeRef, sizeof e.timeRef, time);
    CopyText(e.ppsRef, sizeof e.ppsRef, pps);
    out = e;
    return std::nullopt;
}

Outcome AddRefEntry(ModuleConnection& c, const HORIX_RS_EntryObj& entry) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return NoTable();
    const Outcome o = BoardStatus("HORIX_RS_addEntry", HORIX_RS_addEntry(board->board, &entry));
    // Logged with its outcome, so a change the board refused is recorded too; without board access
    // the function has already returned and nothing is logged. The names pass through TerminalSafe
    // because this function does not itself check the entry's bytes.
    AuditChange(c,
                "reference added: time " + TerminalSafe(FieldString(entry.timeRef, sizeof entry.timeRef)) + ", PPS " +
                    TerminalSafe(FieldString(entry.ppsRef, sizeof entry.ppsRef)) + ", priority " +
                    std::to_string(entry.priority),
                o);
    return o;
}

Outcome RemoveRefEntry(ModuleConnection& c, int index) {
    const std::optional<BoardAccess> board = c.Board();
    if (!board) return NoTable();
    const Outcome o =
        BoardStatus("HORIX_RS_deleteEntry", HORIX_RS_deleteEntry(board->board, static_cast<uint32_t>(index)));
    AuditChange(c, "reference removed: entry " + std::to_string(index), o);
    return o;
}

RefTableChange ChangeRefTable(ModuleConnection& c, Clock& clock,
                              const std::function<Outcome(ModuleConnection&)>& change) {
    RefTableChange r;
    r.change = change(c);
    clock.SleepFor(kRefTableSettle);
    r.read = ReadRefTable(c, r.table);
    // The board call is given r.table itself to fill, so a failed read could leave it partly
    // written; clearing it gives the caller all zeros instead.
    if (!r.read) r.table = RefTable{};
    return r;
}

}  // namespace lumetra
