// SPDX-License-Identifier: MIT
// lumetractl analyze end to end: recordings written here by hand, numbers checked against
// values computed independently from the definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim_process.h"

namespace {

// Runs lumetractl analyze as a separate program on small CSV recordings and compares its exit
// status, standard output and standard error with fixed expectations. Row formats one sample,
// WalkRecording joins forty of them under the header, and the fixture's Write stores the text in a
// scratch directory so that Run can pass its path on. The expected figures belong to this exact
// walk: changing a value, its length or its spacing means computing them again. Exit status 2
// stands for a refused file or command line, while a recording with too few samples still exits
// with 0.
const std::string kHeader = "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state\n";

// A wandering offset, one sample a second from 12:00:00, delay 1800..1803 ns.
const int kWalk[] = {3,  9,  1,  -1, 4,  -3, 0,  5,  3,  10, 16, 3,  6,  11, 10, 7,  12, 20, 19, 12,
                     13, 12, 9,  12, 7,  6,  13, 6,  14, 14, 17, 15, 10, 17, 15, 17, 21, 22, 15, 21};

// The second counts from 12:00:00 and is split into minutes and seconds, so it must stay below
// 3600. Row(45, 500, 1800) gives "2024-05-01T12:00:45Z,500,1800,1,8"; %g keeps six significant
// digits, enough for the values used here.
std::string Row(int second, double offset, double delay) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "2024-05-01T12:%02d:%02dZ,%g,%g,1,8\n", second / 60, second % 60, offset, delay);
    return buf;
}

std::string WalkRecording() {
    std::string text = kHeader;
    // The delay runs through 1800 to 1803 ten times, which gives a mean of 1801.5 and a standard
    // deviation of sqrt(1.25), about 1.118.
    for (int i = 0; i < 40; ++i) text += Row(i, kWalk[i], 1800 + i % 4);
    return text;
}

struct Result {
    int status = -1;
    std::string out, err;
};

class Analyze : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files;
        // tests within one process share the path in turn, and TearDown empties it between them.
        dir = std::filesystem::temp_directory_path() / ("trend_analyze_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path reaches the program. Writing a name again replaces the old content.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    static Result Run(std::vector<std::string> args) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        Result r;
        r.status = lumetra::test::RunProgram(args, &r.out, &r.err);
        return r;
    }
};

TEST_F(Analyze, JsonCarriesTheSpreadAndTheTdevMtieTable) {
    const std::string file = Write("walk.csv", WalkRecording());
    const Result r = Run({"analyze", file, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["file"], file);
    EXPECT_EQ(doc["samples"], 40);
    EXPECT_EQ(doc["first"], "2024-05-01T12:00:00Z");
    EXPECT_EQ(doc["last"], "2024-05-01T12:00:39Z");
    const auto& off = doc["offset_ns"];
    EXPECT_EQ(off["min"], -3.0);
    EXPECT_EQ(off["max"], 22.0);
    // The walk sums to 423, and 423 / 40 = 10.575. The standard deviation divides by n, not n - 1,
    // so rms squared equals mean squared plus deviation squared.
    EXPECT_NEAR(off["mean"].get<double>(), 10.575, 1e-12);
    EXPECT_NEAR(off["std_dev"].get<double>(), 6.375294110862651, 1e-12);
    EXPECT_NEAR(off["rms"].get<double>(), 12.348076773327902, 1e-12);
    const auto& delay = doc["mean_path_delay_ns"];
    EXPECT_EQ(delay["min"], 1800.0);
    EXPECT_EQ(delay["max"], 1803.0);
    EXPECT_NEAR(delay["std_dev"].get<double>(), 1.118033988749895, 1e-12);
    EXPECT_NEAR(delay["rms"].get<double>(), 1801.500346933078, 1e-9);

    const auto& stab = doc["stability"];
    EXPECT_EQ(stab["samples"], 40);
    EXPECT_EQ(stab["tau0_s"], 1.0);
    const double tau[] = {1, 2, 5, 10};
    const double tdev[] = {3.490588850941312, 2.786233162909242, 2.5578436431033276, 2.8728087828865854};
    // MTIE is the widest range of offsets in any window of tau. At 1 s it is the step from 16 to
    // 3, so 13; at 5 s a window holds both -3 and 16, so 19.
    const double mtie[] = {13, 13, 19, 19};
    // The loop below indexes the points without a check of its own, so a wrong count has to end
    // the test here.
    ASSERT_EQ(stab["points"].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& p = stab["points"][i];
        EXPECT_EQ(p["tau_s"], tau[i]);
        EXPECT_NEAR(p["tdev_ns"].get<double>(), tdev[i], 1e-9);
        EXPECT_EQ(p["mtie_ns"], mtie[i]);
    }
}

TEST_F(Analyze, TextShowsTheSameNumbersAsATable) {
    const Result r = Run({"analyze", Write("walk.csv", WalkRecording())});
    ASSERT_EQ(r.status, 0) << r.err;
    // The table rounds to three decimals: the TDEV of 3.49059 at 1 s appears as 3.491. The column
    // padding is part of each match.
    for (const char* line : {"Samples: 40, 2024-05-01T12:00:00Z to 2024-05-01T12:00:39Z\n",
                             "Offset (ns)                    -3.000         22.000         10.575          6.375         12.348\n",
                             "TDEV and MTIE of the offset over 40 evenly spaced samples",
                             "           1          3.491         13.000\n",
                             "          10          2.873         19.000\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
    }
}

// A reading missed after the 40th sample: the spread takes every sample, TDEV and MTIE only the
// evenly spaced 40, so a gap cannot pass for a jump of the offset.
TEST_F(Analyze, GapsLimitTdevAndMtieToTheLongestEvenStretch) {
    std::string text = WalkRecording();
    // These two samples are one second apart themselves, but a run of two loses to the run of
    // forty. Counted in, their swing from 500 to -500 would make the MTIE at 1 s 1000 instead of
    // 13.
    text += Row(45, 500, 1800);
    text += Row(46, -500, 1800);
    const Result r = Run({"analyze", Write("gap.csv", text), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["samples"], 42);
    EXPECT_EQ(doc["offset_ns"]["max"], 500.0);
    EXPECT_EQ(doc["stability"]["samples"], 40);
    EXPECT_EQ(doc["stability"]["last"], "2024-05-01T12:00:39Z");
    EXPECT_EQ(doc["stability"]["points"][0]["mtie_ns"], 13.0);
}

TEST_F(Analyze, EmptyAndShortRecordingsAreNotErrors) {
    Result r = Run({"analyze", Write("empty.csv", kHeader)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Samples: 0\n"), std::string::npos) << r.out;
    r = Run({"analyze", Write("empty.csv", kHeader), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["samples"], 0);
    EXPECT_TRUE(nlohmann::json::parse(r.out)["stability"].is_null());

    // Three samples at seconds 0, 1 and 2 are evenly spaced but one short of the four that the
    // message asks for.
    r = Run({"analyze", Write("short.csv", kHeader + Row(0, 1, 2) + Row(1, 3, 4) + Row(2, 5, 6))});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("TDEV and MTIE: too few evenly spaced samples (3, at least 4 needed)"), std::string::npos)
        << r.out;
}

TEST_F(Analyze, BadFilesExitWithTwoAndSayWhere) {
    const std::string bad = Write("bad.csv", kHeader + Row(0, 1, 2) + "2024-05-01T12:00:01Z,x,2,1,8\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"analyze", bad}, "lumetractl: " + bad + ": line 3: offset_ns: not a number: \"x\"\n"},
        {{"analyze", bad, "--json"}, "lumetractl: " + bad + ": line 3: offset_ns: not a number: \"x\"\n"},
        {{"analyze", (dir / "missing.csv").string()},
         "lumetractl: cannot open " + (dir / "missing.csv").string() + ": No such file or directory\n"},
        {{"analyze", (dir / "missing.csv").string(), "--json"},
         "lumetractl: cannot open " + (dir / "missing.csv").string() + ": No such file or directory\n"},
        {{"--json", "analyze", dir.string()}, "lumetractl: " + dir.string() + " is not a regular file\n"},
        {{"analyze", dir.string()}, "lumetractl: " + dir.string() + " is not a regular file\n"},
        {{"analyze"}, "FILE is required"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // With --json the refusal is the document on standard output, naming the file and why.
        if (std::find(c.args.begin(), c.args.end(), "--json") == c.args.end() || c.args.size() < 2) {
            EXPECT_EQ(r.out, "") << c.err;
            continue;
        }
        // Checking the syntax first reports malformed output as a test failure with its text,
        // where parse would throw.
        ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
        const auto doc = nlohmann::json::parse(r.out);
        // The option may stand before or after the subcommand, which moves the file from index 1
        // to index 2.
        EXPECT_EQ(doc["refused"]["subject"], c.args[c.args[0] == "--json" ? 2 : 1]) << doc;
        const std::string rule = doc["refused"]["rule"];
        // The search runs from the document's rule into the expected error text, because that text
        // also carries the program's name in front.
        EXPECT_NE(c.err.find(rule), std::string::npos) << rule;
    }
}

}  // namespace
