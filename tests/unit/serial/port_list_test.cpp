// SPDX-License-Identifier: MIT
// The port list: published tty entries of the device directory, filtered, sorted, unique.
#include "port_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "pty_pair.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own and points HORIX_DEVICE_DIR at it, so a test
// decides which published ports exist. TearDown puts the variable back, since it belongs to the
// whole process and would leak into later tests.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/lumetra_ports_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("HORIX_DEVICE_DIR");
        if (old) saved_ = old;
        // Kept apart from the saved text so that a variable set to "" is restored as empty and not
        // removed.
        hadOld_ = old != nullptr;
        ::setenv("HORIX_DEVICE_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) {
            ::setenv("HORIX_DEVICE_DIR", saved_.c_str(), 1);
        } else {
            ::unsetenv("HORIX_DEVICE_DIR");
        }
        fs::remove_all(dir_);
    }
    std::string dir_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(PortListTest, DeviceDirFollowsTheEnvironment) {
    EXPECT_EQ(lumetra::SerialPortDir(), dir_);
    ::setenv("HORIX_DEVICE_DIR", "", 1);
    // An empty value counts as unset: both lead to the default directory.
    EXPECT_EQ(lumetra::SerialPortDir(), "/run/horix");
    ::unsetenv("HORIX_DEVICE_DIR");
    EXPECT_EQ(lumetra::SerialPortDir(), "/run/horix");
}

TEST_F(PortListTest, ListsPublishedCharacterDevicesSortedWithoutDuplicates) {
    // Both pairs must live until the listing is done, or the links to their slave paths would lead
    // nowhere.
    PtyPair a;
    PtyPair b;
    // The second name is created first, so the order of creation cannot pass for sorting.
    fs::create_symlink(b.SlavePath(), dir_ + "/ttyHORIX1");
    fs::create_symlink(a.SlavePath(), dir_ + "/ttyHORIX0");
    fs::create_symlink("/dev/null", dir_ + "/ttyNull");          // a character device, counts
    fs::create_symlink(a.SlavePath(), dir_ + "/horix0");         // not a tty name
    fs::create_symlink(dir_ + "/gone", dir_ + "/ttyDangling");   // resolves to nothing
    std::ofstream(dir_ + "/ttyPlainFile") << "x";                // not a device
    fs::create_directory(dir_ + "/ttyDir");                      // not a device
    std::ofstream(dir_ + "/board0") << "x";

    const std::vector<std::string> ports = lumetra::ListSerialPorts();
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());

    std::vector<std::string> mine;
    for (const std::string& p : ports) {
        // The machine's real ports may be listed too, so only paths under the test's directory go
        // into the exact comparison.
        if (p.rfind(dir_ + "/", 0) == 0) mine.push_back(p);
    }
    EXPECT_EQ(mine, (std::vector<std::string>{dir_ + "/ttyHORIX0", dir_ + "/ttyHORIX1", dir_ + "/ttyNull"}));
}

TEST_F(PortListTest, MissingDeviceDirAddsNothing) {
    ::setenv("HORIX_DEVICE_DIR", (dir_ + "/absent").c_str(), 1);
    for (const std::string& p : lumetra::ListSerialPorts()) EXPECT_EQ(p.find(dir_), std::string::npos) << p;
}

}  // namespace
