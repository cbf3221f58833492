// SPDX-License-Identifier: MIT
// Change lines for every write and command that goes through a connection.
#include "audited_connection.h"

#include <cstring>

#include "audit_log.h"
#include "utf8_text.h"
#include "value_texts.h"

namespace lumetra {
namespace {

// Wraps another connection and logs a change line for each write and command passed through it,
// whether it succeeded or not. A successful Read copies its fields into lastRead_ and marks them
// in known_. Write later gives both to DescribeWrite, which lists the fields whose text differs
// from the records being written. Only Read updates lastRead_, so written values count as old ones
// only after they have been read back.
std::size_t Index(ReadId read) { return static_cast<std::size_t>(read); }

// Copies one field's value between records, whatever its type.
void CopyField(const FieldInfo& f, const ModuleRecords& from, ModuleRecords& to) {
    if (f.access.bytes != nullptr) {
        // The accessor hands out a view of the record's member; the source is only read.
        const std::span<unsigned char> src = f.access.bytes(const_cast<ModuleRecords&>(from));
        const std::span<unsigned char> dst = f.access.bytes(to);
        // The shorter of the two views limits the copy, so neither record is overrun.
        std::memcpy(dst.data(), src.data(), std::min(src.size(), dst.size()));
    } else if (f.access.get != nullptr && f.access.set != nullptr) {
        f.access.set(to, f.access.get(from));
    }
}

std::string ValueWords(const FieldInfo& f, const ModuleRecords& r) {
    if (f.type == ValueType::Address && f.access.bytes != nullptr)
        return PlainAddressText(f.access.bytes(const_cast<ModuleRecords&>(r)).data());
    // Text is quoted so that a comma or an arrow inside it stays apart from the separators
    // DescribeWrite puts between fields.
    if (f.type == ValueType::Text) return AuditQuoted(FieldText(f, r));
    return TerminalSafe(FieldText(f, r));
}

const char* GroupKeyOf(WriteId write) {
    // The first group with a field sent by this write gives the name; a write no field uses shows
    // as "?".
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.write == write) return g.key;
    return "?";
}

}  // namespace

const char* CommandName(ModuleCommand command) {
    switch (command) {
        case ModuleCommand::ColdReset: return "cold reset";
        case ModuleCommand::HotReset: return "hot reset";
        case ModuleCommand::FactoryReset: return "factory reset";
        case ModuleCommand::SaveToRom: return "save to ROM";
        case ModuleCommand::Reinit: return "re-initialise";
        case ModuleCommand::AckPortState: return "port state acknowledge";
    }
    return "command";
}

std::string DescribeWrite(WriteId write, const ModuleRecords& before, const std::array<bool, kReadCount>& known,
                          const ModuleRecords& after) {
    std::string text = std::string("write ") + GroupKeyOf(write) + ":";
    bool any = false;
    bool first = true;
    for (const GroupInfo& g : AllGroups()) {
        for (const FieldInfo& f : g.fields) {
            if (f.write != write) continue;
            const std::string now = ValueWords(f, after);
            const bool wasRead = known[Index(f.read)];
            const std::string was = wasRead ? ValueWords(f, before) : std::string("(not read)");
            // The comparison is made on the texts shown. A field going from 1 to 2 reads "1 -> 2",
            // an equal one is left out, and one never read is listed even if it may be unchanged.
            if (wasRead && was == now) continue;
            text += first ? " " : ", ";
            first = false;
            text += std::string(f.key) + " " + was + " -> " + now;
            any = true;
        }
    }
    if (!any) text += " no value changed";
    return text;
}

AuditedConnection::AuditedConnection(std::unique_ptr<ModuleConnection> inner) : inner_(std::move(inner)) {}

Opened AuditedConnection::Wrap(Opened opened) {
    // A failed open passes through with its error intact. The wrapper needs a real connection, as
    // its methods use inner_ without a null test.
    if (opened.connection) opened.connection = std::make_unique<AuditedConnection>(std::move(opened.connection));
    return opened;
}

Outcome AuditedConnection::Read(ReadId read, ModuleRecords& records) {
    const Outcome o = inner_->Read(read, records);
    if (!o) return o;
    // Only the fields this read delivers are taken; the caller's records may hold edited values
    // elsewhere, which must not pass for values of the module.
    for (const GroupInfo& g : AllGroups())
        for (const FieldInfo& f : g.fields)
            if (f.read == read) CopyField(f, records, lastRead_);
    known_[Index(read)] = true;
    return o;
}

Outcome AuditedConnection::Write(WriteId write, const ModuleRecords& records) {
    const Outcome o = inner_->Write(write, records);
    // Logged after the call so that the line can carry its outcome; lastRead_ still holds the
    // values from before the write.
    AuditChange(*this, DescribeWrite(write, lastRead_, known_, records), o);
    return o;
}

Outcome AuditedConnection::Run(ModuleCommand command) {
    const Outcome o = inner_->Run(command);
    AuditChange(*this, std::string("command ") + CommandName(command), o);
    return o;
}

void AuditedConnection::SelectInstance(std::uint32_t instance) {
    // Another module: what was read of the last one says nothing of this one.
    known_.fill(false);
    inner_->SelectInstance(instance);
}

}  // namespace lumetra
