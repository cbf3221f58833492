// Command line values and board discovery.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "board_discovery.h"
#include "exporter_options.h"

using namespace lumetra::exporter;

TEST(Options, ListenAddresses) {
    const struct {
        const char* listen;
        bool good;
    } cases[] = {
        {"127.0.0.1:9586", true}, {"0.0.0.0:80", true},  {"127.0.0.1:0", true},   {"[::1]:9586", true},
        {"[::]:65535", true},     {"9586", false},       {":9586", false},        {"127.0.0.1:", false},
        {"127.0.0.1:65536", false}, {"127.0.0.1:-1", false}, {"localhost:9586", false}, {"::1:9586", false},
        {"[::1]:x", false},       {"1.2.3:9586", false}, {"127.0.0.1:95860", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckListenAddress(c.listen).empty(), c.good) << c.listen << ": " << CheckListenAddress(c.listen);
}

TEST(Options, Intervals) {
    const struct {
        const char* text;
        long ms;  // -1: refused
    } cases[] = {{"1", 1000}, {"0.5", 500}, {"2.25", 2250}, {"3600", 3600000}, {"0.01", 10},
                 {"0", -1},   {"-1", -1},   {"3601", -1},   {"1s", -1},        {"", -1},
                 {"nan", -1}, {"inf", -1},  {"0.001", -1}};
    for (const auto& c : cases) {
        std::chrono::milliseconds got{-7};
        const bool ok = ParseInterval(c.text, &got);
        EXPECT_EQ(ok, c.ms >= 0) << c.text;
        if (ok) {
            EXPECT_EQ(got.count(), c.ms) << c.text;
        }
    }
}

TEST(Discovery, FindsBoardEndpointsOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("exporter-discovery-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const char* name : {"horixpci0", "horixpci12", "horixpci3", "horixpci01", "horixpci", "horixpcix",
                             "horixpci-1", "ttyHORIX0", "horix-sim.ctl", "horixpci12345"})
        std::ofstream(dir / name) << "";
    EXPECT_EQ(FindBoards(dir.string()), (std::vector<int>{0, 3, 12}));
    fs::remove_all(dir);
    EXPECT_TRUE(FindBoards(dir.string()).empty());
}
