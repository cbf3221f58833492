// SPDX-License-Identifier: MIT
// The settings file: what the writer puts in, and what the reader takes or refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "settings_apply.h"
#include "settings_file.h"

namespace lumetra {
namespace {

// Takes settings through text and back: Sample() fills a ModuleRecords, WriteSettingsFile turns it
// into TOML, and ReadSettingsFile parses that under a set of Capabilities into a result that holds
// either a file or a list of problems. The tests check Ok() before they rely on the keys and
// values. The two sets below matter because the same text can be taken under kBoard and refused
// under kSerial, as with LOCAL or a comma in a name. The last tests work on files already read:
// OverlaySettings merges one into another, and KeepOnly drops the keys that were not chosen.
const Capabilities kBoard{Capability::BoardCalls, Capability::LocalTimescale, Capability::SeparatorsInTexts};
const Capabilities kSerial{Capability::ClockProperties, Capability::ReadsOnRequest};

// A plain substring search. A fragment that spans a newline therefore also pins which line
// directly follows which.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every settings field set to something other than zero, each to a different value.
ModuleRecords Sample() {
    ModuleRecords r;
    // The tests compare this identity as the text 00:1b:2c:ff:fe:3d:4e:51, so a byte changed here
    // must be changed there too.
    const unsigned char id[8] = {0x00, 0x1b, 0x2c, 0xff, 0xfe, 0x3d, 0x4e, 0x51};
    std::memcpy(r.unit.identity, id, 8);
    r.unit.oneStepMode = 1;
    r.unit.mode = 1;  // not slave only
    r.unit.domainNumber = 24;
    r.unit.priority1 = 7;
    r.unit.priority2 = 250;
    r.ethernet.dhcpEnabled = 1;
    const unsigned char ip[4] = {10, 0, 0, 5}, mask[4] = {255, 255, 0, 0}, gw[4] = {10, 0, 0, 1};
    std::memcpy(r.ethernet.ipAddress, ip, 4);
    std::memcpy(r.ethernet.netMask, mask, 4);
    std::memcpy(r.ethernet.gateway, gw, 4);
    const unsigned char mac[6] = {0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee};
    std::memcpy(r.macAddress.mac, mac, 6);
    // Set so that the round trip test has a password to look for in the text and not find.
    std::strcpy(r.macAddress.password, "topsecret");
    // Quotes and a backslash must be escaped inside a quoted TOML text, so this name comes back
    // whole only if writer and reader agree on the escapes.
    std::strcpy(r.userDesc.name, "Lab \"A\" \\ 1");
    r.moduleInfo.softwareVersion = 312;
    // The two escaped bytes are one UTF-8 letter. The second escape ends at the r, which is no
    // hexadecimal digit; a letter from a to f in its place would be swallowed into the escape.
    std::strcpy(r.userDesc.location, "Z\xC3\xBCrich, 3;4");
    r.clockSettings.clockRunning = 1;
    r.portSettings.portNumber = 2;
    r.portSettings.announceReceiptTimeout = 6;
    r.portSettings.logAnnounceInterval = -2;
    // This value and the 127 below are the two ends of a signed 8-bit number, so a lost sign or a
    // narrower range would show.
    r.portSettings.logSyncInterval = -128;
    r.portSettings.logDelayReqInterval = 127;
    r.portSettings.logPdelayReqInterval = 3;
    r.portSettings.delayMechanism = 2;  // P2P
    r.ppsRisingEdge = 1;
    r.tod.enable = 1;
    r.tod.timescale = 3;  // LOCAL
    // Differs from the port number 2 in portSettings, so a mix-up of the two records would change
    // a value.
    r.portState.portNumber = 9;
    r.portState.enable = 1;
    return r;
}

TEST(SettingsFile, WhatIsWrittenReadsBackAsEveryValue) {
    const ModuleRecords r = Sample();
    // The two texts come out in the opening comments, the first after "# Connection: " and the
    // second after "# Saved: ".
    const std::string text = WriteSettingsFile(r, {"Board connection 0-0", "2024-05-01T12:00:00Z"});
    EXPECT_FALSE(Has(text, "topsecret")) << "the MAC password is never written";
    EXPECT_FALSE(Has(text, "current_ip")) << "read-only values are not settings";
    EXPECT_FALSE(Has(text, "[grandmaster]"));
    // In the "# Module:" comment the name stands with its quotes and backslash as they are, since
    // a TOML comment needs no escapes. The fragments for priority1 and delay_mechanism also pin
    // the description to the line right above its key.
    for (const char* part : {"# Connection: Board connection 0-0", "# Saved: 2024-05-01T12:00:00Z by Lumetra ",
                             "# Module: identity 00:1b:2c:ff:fe:3d:4e:51, name \"Lab \"A\" \\ 1\", software version 312\n",
                             "version = 1\n", "# Priority 1: 0..255\npriority1 = 7\n",
                             "# Delay Mechanism: one of E2E, P2P, Disabled\ndelay_mechanism = \"P2P\"\n",
                             "ip_address = \"10.0.0.5\"\n", "slave_only = false\n"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;

    // Read with kBoard because the sample has the LOCAL timescale, which kSerial refuses.
    const SettingsReadResult back = ReadSettingsFile(text, kBoard);
    ASSERT_TRUE(back.Ok()) << back.problems.front();
    std::size_t writable = 0;
    // Walks the field table instead of a list kept here, so a writable field added to the table is
    // checked without a change to this test. Fields with WriteId::None are read-only and are
    // passed over.
    for (const GroupInfo* g : SettingsGroups())
        for (const FieldInfo& f : g->fields)
            if (f.write != WriteId::None) {
                ++writable;
                EXPECT_EQ(SettingsValueText(f, back.file.values), SettingsValueText(f, r)) << g->key << "." << f.key;
            }
    // The loop compares values alone, and an unread field could match by chance. The count shows
    // that the file gave as many keys as there are writable fields.
    EXPECT_EQ(back.file.keys.size(), writable);
}

TEST(SettingsFile, ValuesThatCouldNotBeReadBackAreLeftOutWithAReason) {
    ModuleRecords r = Sample();
    std::strcpy(r.userDesc.name, "bell\x07");
    // The writer needs one of the three words for this value. Without one it puts a comment where
    // the key would be, so the rest of the file still reads.
    r.portSettings.delayMechanism = 0x55;  // no word names it
    const std::string text = WriteSettingsFile(r, {"x", "y"});
    EXPECT_TRUE(Has(text, "# name left out: it must hold no control characters")) << text;
    EXPECT_TRUE(Has(text, "# delay_mechanism left out: it must be one of E2E, P2P, Disabled")) << text;
    const SettingsReadResult back = ReadSettingsFile(text, kBoard);
    ASSERT_TRUE(back.Ok()) << back.problems.front();
    for (const SettingsKey& k : back.file.keys) {
        EXPECT_STRNE(k.field->key, "name");
        EXPECT_STRNE(k.field->key, "delay_mechanism");
    }
}

TEST(SettingsFile, APartialFileGivesOnlyItsKeysInTableOrder) {
    // The text gives tod before unit, yet priority2 comes out first, because the order is that of
    // the field table. The word "gps" is taken in lower case.
    const SettingsReadResult r = ReadSettingsFile(
        "version = 1\n[tod]\ntod_timescale = \"gps\"\n[unit]\npriority2 = 0\n", kSerial);
    ASSERT_TRUE(r.Ok()) << r.problems.front();
    // priority2 = 0 counts as a key given: what a file names is told by its keys, not by values
    // other than zero.
    ASSERT_EQ(r.file.keys.size(), 2u);
    EXPECT_STREQ(r.file.keys[0].field->key, "priority2");
    EXPECT_STREQ(r.file.keys[1].field->key, "tod_timescale");
    EXPECT_EQ(r.file.values.tod.timescale, 2);
    EXPECT_TRUE(r.file.Names(Group(GroupId::Tod)));
    EXPECT_FALSE(r.file.Names(Group(GroupId::Pps)));
}

TEST(SettingsFile, ABadFileIsRefusedWithTheReasonAndTheLine) {
    // The abilities belong to the case because some refusals depend on them. The field why is a
    // fragment of the first problem, with the line number included where the case is meant to pin
    // it.
    struct Case {
        const char* text;
        Capabilities abilities;
        const char* why;
    } cases[] = {
        {"[unit]\npriority1 = 1\n", kBoard, "no version key"},
        {"version = 2\n", kBoard, "written by a later release"},
        {"version = \"1\"\n", kBoard, "version must be a whole number"},
        {"version = 1\n[unit\n", kBoard, "line 2: not a TOML file"},
        {"version = 1\n[unit]\npriority1 = 1\npriority1 = 2\n", kBoard, "not a TOML file"},
        {"version = 1\n[units]\n", kBoard, "unknown group 'units'"},
        {"version = 1\n[grandmaster]\npriority1 = 1\n", kBoard, "grandmaster holds only read-only values"},
        {"version = 1\nunit = 3\n", kBoard, "unit must be a table"},
        {"version = 1\n[unit]\npriority3 = 1\n", kBoard, "line 3: unit.priority3: unknown key"},
        {"version = 1\n[ethernet]\ncurrent_ip = \"1.2.3.4\"\n", kBoard, "ethernet.current_ip: read-only"},
        {"version = 1\n[ethernet]\nmac_password = \"x\"\n", kBoard, "ethernet.mac_password: unknown key"},
        {"version = 1\n[unit]\npriority1 = 256\n", kBoard, "unit.priority1 must be 0..255"},
        {"version = 1\n[unit]\npriority1 = -1\n", kBoard, "unit.priority1 must be 0..255"},
        {"version = 1\n[unit]\npriority1 = 1.5\n", kBoard, "unit.priority1 must be a whole number"},
        {"version = 1\n[unit]\npriority1 = \"7\"\n", kBoard, "unit.priority1 must be a whole number"},
        {"version = 1\n[unit]\nslave_only = \"yes\"\n", kBoard, "unit.slave_only must be true or false"},
        {"version = 1\n[unit]\nidentity = \"00:11\"\n", kBoard, "eight hexadecimal bytes"},
        {"version = 1\n[ethernet]\nip_address = \"10.0.0.256\"\n", kBoard, "four numbers 0..255"},
        {"version = 1\n[ethernet]\ngateway = 10\n", kBoard, "must be a quoted text"},
        {"version = 1\n[port_settings]\ndelay_mechanism = \"X2X\"\n", kBoard, "must be one of E2E, P2P, Disabled"},
        {"version = 1\n[tod]\ntod_timescale = \"LOCAL\"\n", kSerial, "LOCAL cannot be written over this connection"},
        {"version = 1\n[module_info]\nname = \"a,b\"\n", kSerial, "cannot hold ',' or ';'"},
        {"version = 1\n[module_info]\nname = \"a\\u001b[2J\"\n", kBoard, "must hold no control characters"},
        {"version = 1\n[module_info]\nname = \"a\\u0085\"\n", kBoard, "must hold no control characters"},
        {"version = 1\n[module_info]\nname = \"0123456789abcdef\"\n", kBoard, "must be at most 15 bytes"},
        {"version = 1\nmodule_identity = \"00:11\"\n", kBoard, "line 2: module_identity must be a quoted identity"},
        {"version = 1\nmodule_identity = 7\n", kBoard, "module_identity must be a quoted identity"},
        {"version = 1\n[unit]\nmodule_identity = \"00:1b:2c:ff:fe:3d:4e:51\"\n", kBoard, "unit.module_identity: unknown key"},
    };
    for (const Case& c : cases) {
        const SettingsReadResult r = ReadSettingsFile(c.text, c.abilities);
        // Has to be an ASSERT: with no problems the list is empty, and front() on it would be
        // undefined.
        ASSERT_FALSE(r.Ok()) << c.text;
        EXPECT_TRUE(Has(r.problems.front(), c.why)) << c.text << "\n" << r.problems.front();
        EXPECT_TRUE(r.file.keys.empty()) << "a refused file gives nothing to apply: " << c.text;
    }
    // Every problem is named, not only the first; the good keys beside them do not count.
    const SettingsReadResult r = ReadSettingsFile(
        "version = 1\n[unit]\npriority1 = 300\npriority2 = 5\n[pps]\npps_enable = 2\n", kBoard);
    // 300 is above 255 and 2 is not a boolean, which makes two problems. priority2 = 5 is good,
    // but it is dropped with the rest.
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_TRUE(r.file.keys.empty());
    // What the board can carry is taken there.
    EXPECT_TRUE(ReadSettingsFile("version = 1\n[tod]\ntod_timescale = \"LOCAL\"\n[module_info]\nname = \"a,b\"\n", kBoard).Ok());
}

TEST(SettingsFile, UnitKeysAreTheOnesThatBelongToOneUnit) {
    // Compared element by element, so the order counts as well: unit, ethernet, then module_info,
    // as in the table.
    EXPECT_EQ(UnitKeyNames(), (std::vector<std::string>{"unit.identity", "ethernet.dhcp_enabled", "ethernet.mac_address",
                                                        "ethernet.ip_address", "ethernet.netmask", "ethernet.gateway",
                                                        "module_info.name", "module_info.location"}));
    // Each is a value a file carries; nothing read-only, nothing of another group of that name.
    for (const GroupInfo* g : SettingsGroups())
        for (const FieldInfo& f : g->fields)
            if (IsUnitKey(f)) {
                EXPECT_NE(f.write, WriteId::None) << g->key << "." << f.key;
            }
    // The grandmaster group has an identity too, but a read-only one, so the answer must depend on
    // the field and not on its key alone. FindField's result is dereferenced unchecked, so both
    // keys named here must exist in their groups.
    EXPECT_FALSE(IsUnitKey(*FindField(Group(GroupId::Grandmaster), "identity")));
    EXPECT_FALSE(IsUnitKey(*FindField(Group(GroupId::Unit), "priority1")));
}

TEST(SettingsFile, AFileRecordsItsModuleAndASiteFileLeavesTheUnitKeysOut) {
    const ModuleRecords r = Sample();
    const std::string whole = WriteSettingsFile(r, {"x", "y"});
    // The identity has to stand above the first table header. Below [unit] it would be read as
    // unit.module_identity, which is refused as an unknown key.
    EXPECT_TRUE(Has(whole, "version = 1\nmodule_identity = \"00:1b:2c:ff:fe:3d:4e:51\"\n")) << whole;
    EXPECT_TRUE(Has(whole, "# IP Address: four numbers 0..255 joined by dots (unit key)\n")) << whole;
    SettingsReadResult back = ReadSettingsFile(whole, kBoard, "whole.toml");
    ASSERT_TRUE(back.Ok()) << back.problems.front();
    EXPECT_EQ(back.file.moduleIdentity, "00:1b:2c:ff:fe:3d:4e:51");
    EXPECT_TRUE(back.file.HasUnitKeys());
    for (const SettingsKey& k : back.file.keys) {
        // Every key carries the file's identity and source itself, so its origin is still known
        // after files are merged.
        EXPECT_EQ(k.moduleIdentity, "00:1b:2c:ff:fe:3d:4e:51");
        EXPECT_EQ(k.source, "whole.toml");
    }

    const std::string site = WriteSettingsFile(r, {"x", "y"}, SettingsScope::Site);
    EXPECT_TRUE(Has(site, "# A site file: the unit keys are left out (give them per host):\n# unit.identity ")) << site;
    // A site file still records which module it came from; module_identity is no settings key and
    // is not counted among them.
    EXPECT_TRUE(Has(site, "module_identity = \"00:1b:2c:ff:fe:3d:4e:51\"\n")) << site;
    // All writable fields of ethernet are unit keys, so nothing is left to put under the header.
    // The same holds for module_info.
    EXPECT_FALSE(Has(site, "[ethernet]")) << "no table for a group of unit keys only\n" << site;
    EXPECT_FALSE(Has(site, "[module_info]")) << site;
    back = ReadSettingsFile(site, kBoard);
    ASSERT_TRUE(back.Ok()) << back.problems.front();
    EXPECT_FALSE(back.file.HasUnitKeys());
    std::size_t shared = 0;
    for (const GroupInfo* g : SettingsGroups())
        for (const FieldInfo& f : g->fields)
            if (f.write != WriteId::None && !IsUnitKey(f)) ++shared;
    EXPECT_EQ(back.file.keys.size(), shared) << "every value a fleet shares is still there";

    // Written in any case, read as the writer writes it; a file without one records none.
    back = ReadSettingsFile("version = 1\nmodule_identity = \"00:1B:2C:FF:FE:3D:4E:5A\"\n", kBoard);
    ASSERT_TRUE(back.Ok()) << back.problems.front();
    // The digits 4E:5A come back as 4e:5a, so identities from different files can be compared as
    // plain text.
    EXPECT_EQ(back.file.moduleIdentity, "00:1b:2c:ff:fe:3d:4e:5a");
    EXPECT_EQ(ReadSettingsFile("version = 1\n", kBoard).file.moduleIdentity, "");
}

TEST(SettingsFile, ALaterFileTakesTheKeysItGives) {
    SettingsReadResult site = ReadSettingsFile(
        "version = 1\nmodule_identity = \"00:00:00:00:00:00:00:01\"\n[unit]\npriority1 = 5\npriority2 = 6\n", kBoard,
        "site.toml");
    const SettingsReadResult host =
        ReadSettingsFile("version = 1\n[module_info]\nname = \"gm-1\"\n[unit]\npriority2 = 9\n", kBoard, "host.toml");
    ASSERT_TRUE(site.Ok() && host.Ok());
    // Changes its first argument in place, and the second one wins. The order of the arguments
    // decides which priority2 survives.
    OverlaySettings(site.file, host.file);
    // Two keys from each file make three, since priority2 is in both and is replaced instead of
    // added twice.
    ASSERT_EQ(site.file.keys.size(), 3u);
    EXPECT_STREQ(site.file.keys[0].field->key, "priority1");
    EXPECT_EQ(site.file.keys[0].source, "site.toml");
    EXPECT_EQ(site.file.keys[0].moduleIdentity, "00:00:00:00:00:00:00:01");
    EXPECT_STREQ(site.file.keys[1].field->key, "priority2");
    EXPECT_EQ(site.file.keys[1].source, "host.toml");
    // The identity is replaced together with the value: the host file records none, so the key
    // does not keep that of the site file.
    EXPECT_EQ(site.file.keys[1].moduleIdentity, "");
    // The host file gives name before priority2, but the merged keys are in table order again.
    EXPECT_STREQ(site.file.keys[2].field->key, "name");
    EXPECT_EQ(site.file.values.unit.priority1, 5);
    EXPECT_EQ(site.file.values.unit.priority2, 9);
    EXPECT_STREQ(site.file.values.userDesc.name, "gm-1");
}

TEST(SettingsApply, KeepingSomeDifferencesTakesTheOthersOutOfTheFile) {
    SettingsReadResult read = ReadSettingsFile(
        "version = 1\n[unit]\npriority1 = 5\n[module_info]\nname = \"gm-1\"\n[pps]\npps_enable = true\n", kBoard);
    ASSERT_TRUE(read.Ok());
    SettingsFile file = read.file;
    SettingsComparison cmp;
    // One difference for each key, in the same order, so that the flags given to KeepOnly line up:
    // priority1, name, pps_enable.
    for (const SettingsKey& k : file.keys) cmp.differences.push_back({k.group, k.field, "0", k.text, false, false, {}, {}});
    // The flags go by position in the differences. The second is false, so name leaves both the
    // comparison and the file.
    KeepOnly(file, cmp, {true, false, true});
    ASSERT_EQ(cmp.differences.size(), 2u);
    EXPECT_STREQ(cmp.differences[0].field->key, "priority1");
    EXPECT_STREQ(cmp.differences[1].field->key, "pps_enable");
    ASSERT_EQ(file.keys.size(), 2u);
    EXPECT_FALSE(file.Names(Group(GroupId::ModuleInfo))) << "a key not kept is not written";
    // The groups to write follow from the differences that remain, so module_info drops out along
    // with its one key.
    EXPECT_EQ(GroupList(GroupsToWrite(cmp)), "unit, pps");
}

}  // namespace
}  // namespace lumetra
