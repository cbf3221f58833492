// SPDX-License-Identifier: MIT
// Every writable field of the group description, written through one connection and read back
// through the other: the board's and the serial line's views of one emulated module. A field
// whose board side (record layout, descriptor, emulator setter) or serial side is missing
// shows another value on the far side.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board_module_connection.h"
#include "clock.h"
#include "group_reader.h"
#include "module_groups.h"
#include "serial_module_connection.h"
#include "sim_process.h"

namespace lumetra {
namespace {

constexpr char kMacPassword[] = "both-ways";

// Fields a write carries to say which port it is for, not to set: the module has one port.
bool NamesThePort(const GroupInfo& group, const FieldInfo& field) {
    const std::string key = std::string(group.key) + "." + field.key;
    return key == "port_settings.port_number" || key == "port_state.number";
}

// A text for `field` that the module does not hold now (`held`), that no zeroed record holds,
// and that differs by `round`, so that a value left at its default or at the last round's is
// never taken for one that travelled.
std::string OtherValue(const FieldInfo& field, long long held, int round) {
    const std::string n = std::to_string(round % 10);
    const int step = round % 4;
    switch (field.type) {
    case ValueType::Flag:
        return held != 0 ? "No" : "Yes";
    case ValueType::Integer:
    case ValueType::Hex: {
        const long long max = field.type == ValueType::Hex ? (1LL << (4 * field.hexDigits)) - 1 : field.max;
        const long long min = field.type == ValueType::Hex ? 0 : field.min;
        for (long long v : {min + 1 + step, max - 1 - step, min + step, max - step}) {
            if (v < min || v > max || v == held || v == 0) continue;
            if (field.type == ValueType::Integer) return std::to_string(v);
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%llX", v);
            return hex;
        }
        break;
    }
    case ValueType::Code:
        // The words a person can choose (a code the serial line cannot tell is not among them).
        for (const char* option : field.editor.options) {
            ModuleRecords probe;
            if (ParseField(field, option, probe, LongText::Refuse)) continue;
            const long long v = FieldNumber(field, probe);
            if (v != held && v != 0) return option;
        }
        break;
    case ValueType::Address:
        return "10." + std::to_string(20 + round) + ".30." + std::to_string(40 + round);
    case ValueType::Mac:
        return "02:00:5e:00:01:0" + n;
    case ValueType::Identity:
        return "02:00:5e:ff:fe:00:01:0" + n;
    case ValueType::Text:
        return "Both ways " + n;
    case ValueType::Placeholder:
        break;
    }
    return {};
}

class BothWays : public ::testing::Test {
protected:
    void SetUp() override {
        sim.SetMacPassword(kMacPassword);
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing"}));
        Opened b = BoardModuleConnection::Open(0, 0, boardClock);
        ASSERT_TRUE(b.connection) << b.problem;
        board = std::move(b.connection);
        Opened s = SerialModuleConnection::Open(sim.SerialPath(), SystemClock());
        ASSERT_TRUE(s.connection) << s.problem;
        serial = std::move(s.connection);
    }

    // The field's text through `t`, from a fresh read of its group.
    static std::string Shown(ModuleConnection& t, const GroupInfo& group, std::size_t index) {
        GroupValues v = ReadGroup(t, group);
        if (!v.failures.empty()) return "(read failed: " + v.failures.front().text + ")";
        return v.texts[index];
    }

    test::SimProcess sim;
    VirtualClock boardClock;  // the board's unit write waits on it
    std::unique_ptr<ModuleConnection> board, serial;
};

TEST_F(BothWays, EveryWritableFieldTravelsFromEachConnectionToTheOther) {
    int round = 0;
    for (bool viaBoard : {true, false}) {
        ModuleConnection& writer = viaBoard ? *board : *serial;
        ModuleConnection& reader = viaBoard ? *serial : *board;
        const char* direction = viaBoard ? "board to serial" : "serial to board";
        for (const GroupInfo& g : AllGroups()) {
            for (std::size_t i = 0; i < g.fields.size(); ++i) {
                const FieldInfo& f = g.fields[i];
                if (f.write == WriteId::None || NamesThePort(g, f)) continue;
                ++round;
                SCOPED_TRACE(std::string(direction) + ": " + g.key + "." + f.key);
                GroupValues current = ReadGroup(writer, g);
                ASSERT_TRUE(current.failures.empty()) << current.failures.front().text;
                const std::string text = OtherValue(f, FieldNumber(f, current.records), round);
                ASSERT_FALSE(text.empty()) << "no other value to write";
                ModuleRecords records = current.records;
                const auto why = ParseField(f, text, records, LongText::Refuse);
                ASSERT_FALSE(why) << text << ": " << *why;
                if (f.write == WriteId::MacAddress)
                    std::snprintf(records.macAddress.password, sizeof records.macAddress.password, "%s", kMacPassword);
                const std::string expected = FieldText(f, records);
                ASSERT_NE(expected, current.texts[i]) << "the value written must differ from the one held";
                const Outcome written = writer.Write(f.write, records);
                ASSERT_TRUE(written) << FailureText(written);
                EXPECT_EQ(Shown(writer, g, i), expected) << "read back through the writer";
                EXPECT_EQ(Shown(reader, g, i), expected) << "read through the other connection";
            }
        }
    }
}

}  // namespace
}  // namespace lumetra
