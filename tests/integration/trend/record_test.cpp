// SPDX-License-Identifier: MIT
// lumetractl record against horix-sim's seeded noise on the serial line, then analyze on what
// it wrote: the samples are the module's series, evenly spaced on virtual time, and analyze's
// numbers are those of the rows, computed here from the definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "noise_model.h"
#include "sim_process.h"
#include "trend_csv.h"

namespace {

// Records from a simulated serial module with lumetractl record and checks the resulting CSV, the
// messages and the exit status. The fixture starts a fresh simulator for each test, control
// commands set its noise or faults, and Run starts the program on a virtual clock, so long
// recordings need no real waiting. The main test rebuilds the noise series from the same seed to
// verify the samples, then compares analyze's figures with its own. The others cover refused
// arguments and targets, appending, standard output and recordings that get no sample. Files live
// in the simulator's directory.
constexpr std::int64_t kNs = 1'000'000'000;
// Both the simulator and the expected model get these words; they must stay identical, or the rows
// could not be matched to the series.
const std::vector<std::string> kNoise = {"offset-white=50", "offset-walk=2", "delay-white=8", "seed=21"};

struct Result {
    int status = -1;
    std::string out, err;
};

// The number after " name=" in a control answer.
long long Field(const std::string& answer, const std::string& name) {
    // The leading space stops a name from matching the tail of a longer one. The +2 skips that
    // space and the equals sign, and stoll stops at the first character that is not part of the
    // number. An absent field gives -1.
    const auto at = answer.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoll(answer.substr(at + name.size() + 2));
}

class Record : public ::testing::Test {
protected:
    // A failed start is fatal here, so googletest skips the test body. The csv path is only named,
    // not created, which lets tests take its existence as proof that the program wrote it.
    void SetUp() override {
        ASSERT_TRUE(sim.Start({"--serial", "--no-pacing"}));
        csv = sim.Dir() + "/recording.csv";
    }
    // Arguments are taken by value so that the program's path can be put in front. Every call in
    // these tests keeps the default virtual time.
    Result Run(std::vector<std::string> args, bool virtualTime = true) {
        args.insert(args.begin(), LUMETRACTL_PATH);
        Result r;
        std::vector<std::string> env;
        if (virtualTime) env.push_back("LUMETRA_CLOCK=virtual");
        r.status = lumetra::test::RunProgram(args, &r.out, &r.err, {}, env);
        return r;
    }
    lumetra::test::SimProcess sim;
    std::string csv;
};

TEST_F(Record, TheSeededSeriesRecordedThenAnalyzed) {
    std::string words = "noise";
    for (const auto& w : kNoise) words += " " + w;
    // The rate goes to the simulator alone: the model further down is asked for a given second of
    // the series directly and needs no rate.
    ASSERT_EQ(sim.CtlLine(words + " rate=1000").rfind("OK", 0), 0u);
    ASSERT_EQ(sim.CtlLine("steps 3").rfind("OK", 0), 0u);
    // The position in the series is read before and after the recording. The two values bound the
    // seconds that its samples can have come from.
    const long long before = Field(sim.CtlLine("show"), "noise-second");
    const Result rec = Run({"--serial", sim.SerialPath(), "record", "--csv", csv, "--interval", "2", "--duration", "1m"});
    const long long after = Field(sim.CtlLine("show"), "noise-second");
    ASSERT_EQ(rec.status, 0) << rec.err;
    EXPECT_NE(rec.out.find("Recorded 30 samples"), std::string::npos) << rec.out;

    const auto read = lumetra::trend::ReadCsvFile(csv);
    ASSERT_TRUE(read.ok) << read.ErrorText();
    const auto& s = read.samples;
    ASSERT_EQ(s.size(), 30u);
    // Every sample a value of the module's series, read in order, two seconds of virtual time apart.
    horixsim::NoiseParams params;
    std::string why;
    for (const auto& w : kNoise) ASSERT_TRUE(params.Apply(w, &why)) << why;
    horixsim::NoiseModel expected;
    expected.Set(params);
    // The search position carries over from sample to sample and does not return to the start, so
    // values found in the wrong order fail the test.
    long long second = before;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(s.timeNs[i] - s.timeNs[i - 1], 2 * kNs);
        }
        EXPECT_EQ(s.stepsRemoved[i], 3);
        EXPECT_EQ(s.portState[i], 8);
        bool found = false;
        // A match at second 57 still runs the increment, so the loop ends at 58 and the decrement
        // below returns to 57. Without a match the loop ends at after + 1, and the decrement
        // leaves the position on the last permitted second.
        for (; second <= after && !found; ++second) {
            const horixsim::NoiseModel::Sample x = expected.At(second);
            // Noise is rounded to whole nanoseconds before it is added: 3.6 ns gives an offset of
            // 12 + 4 = 16. The delay is held at 0 or above. Since both sides are whole numbers,
            // exact comparison of doubles is sound.
            found = s.offsetNs[i] == static_cast<double>(12 + std::llround(x.offsetNs)) &&
                    s.meanPathDelayNs[i] == static_cast<double>(std::max<long long>(0, 1480 + std::llround(x.delayNs)));
        }
        // The next sample may come from the same second of the series.
        --second;
        EXPECT_TRUE(found) << "sample " << i << ": offset " << s.offsetNs[i] << " delay " << s.meanPathDelayNs[i];
    }

    const Result an = Run({"analyze", csv, "--json"});
    ASSERT_EQ(an.status, 0) << an.err;
    const auto doc = nlohmann::json::parse(an.out);
    EXPECT_EQ(doc["samples"], 30);
    const double n = static_cast<double>(s.size());
    // The extremes start from the first sample rather than 0, which would be wrong for a series
    // entirely above or below zero. The earlier size check guarantees that this sample exists.
    double sum = 0, low = s.offsetNs[0], high = s.offsetNs[0], delaySum = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        sum += s.offsetNs[i];
        delaySum += s.meanPathDelayNs[i];
        low = std::min(low, s.offsetNs[i]);
        high = std::max(high, s.offsetNs[i]);
    }
    double squares = 0;
    // The squares need the final mean, hence a second pass over the offsets.
    for (double v : s.offsetNs) squares += (v - sum / n) * (v - sum / n);
    // Minimum and maximum are picked from the samples without arithmetic and can be compared
    // exactly; mean and deviation get a tolerance for rounding in the sums.
    EXPECT_EQ(doc["offset_ns"]["min"].get<double>(), low);
    EXPECT_EQ(doc["offset_ns"]["max"].get<double>(), high);
    EXPECT_NEAR(doc["offset_ns"]["mean"].get<double>(), sum / n, 1e-9);
    EXPECT_NEAR(doc["offset_ns"]["std_dev"].get<double>(), std::sqrt(squares / n), 1e-9);
    EXPECT_GT(doc["offset_ns"]["std_dev"].get<double>(), 0) << "the noise moved the offset";
    EXPECT_NEAR(doc["mean_path_delay_ns"]["mean"].get<double>(), delaySum / n, 1e-9);
    EXPECT_EQ(doc["stability"]["samples"], 30);
    EXPECT_EQ(doc["stability"]["tau0_s"].get<double>(), 2.0);
    ASSERT_FALSE(doc["stability"]["points"].empty());
    EXPECT_EQ(doc["stability"]["points"][0]["tau_s"].get<double>(), 2.0);
    // MTIE at tau0: the largest change from one sample to the next.
    double jump = 0;
    // Windows at tau0 hold two neighbouring samples, so their range is just the absolute
    // difference. Differences of whole nanoseconds are exact, which allows the equality check.
    for (std::size_t i = 1; i < s.size(); ++i) jump = std::max(jump, std::fabs(s.offsetNs[i] - s.offsetNs[i - 1]));
    EXPECT_EQ(doc["stability"]["points"][0]["mtie_ns"].get<double>(), jump);
}

// Exit status 2 is expected for arguments that are refused, and 1 where the arguments are fine but
// the output cannot be opened.
TEST_F(Record, RefusedWhereItCannotRecord) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string port = sim.SerialPath();
    // The parent directory does not exist, so creating the file fails whatever rights the test
    // runs with, even as root.
    const std::string unwritable = sim.Dir() + "/no-such-dir/r.csv";
    // The limits are tried from both sides: 0 is refused, as are 86400.5 and 86401, which lie just
    // above a day. The empty message for the negative duration matches any text, so that case
    // rests on its exit status.
    const Case cases[] = {
        {"a board has no offset and delay", {"--board", "0", "record", "--csv", csv, "--duration", "5"}, 2,
         "record needs a serial connection (--serial)"},
        {"a file that cannot be written", {"--serial", port, "record", "--csv", unwritable, "--duration", "5"}, 1,
         "cannot write"},
        {"a bad duration", {"--serial", port, "record", "--csv", csv, "--duration", "5x"}, 2, "not a duration"},
        {"a negative duration", {"--serial", port, "record", "--csv", csv, "--duration", "-5"}, 2, ""},
        {"no interval", {"--serial", port, "record", "--csv", csv, "--interval", "0"}, 2,
         "--interval must be more than 0 and at most 86400 seconds (a day)"},
        {"an interval over a day", {"--serial", port, "record", "--csv", csv, "--interval", "86400.5"}, 2,
         "--interval must be more than 0 and at most 86400 seconds (a day)"},
        {"an endless interval", {"--serial", port, "record", "--csv", csv, "--interval", "1e300"}, 2,
         "--interval must be more than 0 and at most 86400 seconds (a day)"},
        {"a duration over a day", {"--serial", port, "record", "--csv", csv, "--duration", "2d"}, 2,
         "--duration must be more than 0 and at most a day"},
        {"a duration of seconds over a day", {"--serial", port, "record", "--csv", csv, "--duration", "86401"}, 2,
         "--duration must be more than 0 and at most a day"},
        {"no duration", {"--serial", port, "record", "--csv", csv, "--duration", "0"}, 2,
         "--duration must be more than 0 and at most a day"},
        {"no file", {"--serial", port, "record", "--duration", "5"}, 2, "--csv"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // All cases share one simulator and one path, so a file left behind by one case would also
        // fail those after it.
        EXPECT_FALSE(std::filesystem::exists(csv)) << c.what;
    }
}

// The end of the duration is exclusive: 86400 s at an interval of 86400 s leaves no second sample.
// Both values sit exactly on their upper limit, which is therefore allowed.
TEST_F(Record, DurationsOfUpToADay) {
    // A whole day at a sample a day: one sample, at 0 s.
    const Result r = Run({"--serial", sim.SerialPath(), "record", "--csv", csv, "--interval", "86400", "--duration", "1d"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Recorded 1 samples"), std::string::npos) << r.out;
}

TEST_F(Record, AnExistingFileIsRefusedUnlessAWholeRecordingIsAppendedTo) {
    const std::string port = sim.SerialPath();
    const std::string header = "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state\n";
    const std::string earlier = header + "2024-05-01T12:00:00Z,-12.5,1834,1,8\n2024-05-01T12:00:01Z,3,1833,1,8\n";
    const std::string other = sim.Dir() + "/other.txt";
    const std::string link = sim.Dir() + "/link.csv";
    const std::string fifo = sim.Dir() + "/fifo.csv";
    // The link may be made before its target exists; other.txt is written ahead of the loop, so
    // the link leads to a real file by the time it is used.
    ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link and FIFO cases leave content empty on purpose. Writing through the link would
    // change other.txt, and opening the FIFO for writing would block until something reads it.
    struct Case {
        const char* what;
        std::string path;
        std::string content;  // written first, unless empty
        bool append;
        const char* said;
    } cases[] = {
        {"a recording, without --append", csv, earlier, false, "it exists already; nothing written (--append adds to a recording)"},
        {"another file, without --append", other, "notes\n", false, "it exists already"},
        {"another file, with --append", other, "notes\n", true, "is not a trend recording: its first line is not"},
        {"a broken recording", csv, earlier + "2024-05-01T12:00:0", true, "line 4"},
        {"blank lines at its end", csv, earlier + "\n\n", true, "ends in blank lines"},
        {"a recording from the future", csv, header + "2200-01-01T00:00:00Z,1,1,1,8\n", true,
         "last sample (2200-01-01T00:00:00Z) is not before the system clock's time"},
        {"a link, without --append", link, "", false, "it is a symbolic link, not a regular file"},
        {"a link, with --append", link, "", true, "it is a symbolic link, not a regular file"},
        {"a FIFO, with --append", fifo, "", true, "it is a FIFO, not a regular file"},
        {"a FIFO, without --append", fifo, "", false, "it is a FIFO, not a regular file"},
    };
    std::ofstream(other) << "notes\n";
    for (const Case& c : cases) {
        // The file is rewritten for each case, since several cases use the same path with
        // different content.
        if (!c.content.empty()) std::ofstream(c.path, std::ios::binary | std::ios::trunc) << c.content;
        std::vector<std::string> args = {"--serial", port, "record", "--csv", c.path, "--duration", "3"};
        if (c.append) args.push_back("--append");
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        if (!c.content.empty()) {
            // The refusal must leave the file as it was, byte for byte. The FIFO is kept out of
            // this as well, because opening it for reading would wait for a writer.
            std::ifstream in(c.path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content) << c.what;
        }
    }
    // symlink_status looks at the entry itself and does not follow it, so this shows that neither
    // the link nor the FIFO was replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));

    // A whole recording gets the new samples after its own, the header once.
    for (const std::string& start : {earlier, earlier.substr(0, earlier.size() - 1)}) {
        std::ofstream(csv, std::ios::binary | std::ios::trunc) << start;
        const Result r = Run({"--serial", port, "record", "--csv", csv, "--duration", "3", "--append"});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto read = lumetra::trend::ReadCsvFile(csv);
        ASSERT_TRUE(read.ok) << read.ErrorText();
        // Two earlier samples plus three from 3 seconds at the default interval. A repeated header
        // would be a bad row and make the read fail.
        ASSERT_EQ(read.samples.size(), 5u);
        EXPECT_EQ(read.samples.offsetNs[0], -12.5);
        EXPECT_EQ(read.samples.offsetNs[1], 3);
        // Appended samples have to continue forward in time from the last one already in the file.
        EXPECT_GT(read.samples.timeNs[2], read.samples.timeNs[1]);
    }
    // --append where nothing is yet starts a recording.
    const std::string fresh = sim.Dir() + "/fresh.csv";
    const Result r = Run({"--serial", port, "record", "--csv", fresh, "--duration", "2", "--append"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto read = lumetra::trend::ReadCsvFile(fresh);
    ASSERT_TRUE(read.ok) << read.ErrorText();
    EXPECT_EQ(read.samples.size(), 2u);
}

// With the CSV on standard output, the closing summary moves to standard error; otherwise it would
// end up among the rows and ParseCsv would fail.
TEST_F(Record, ADashRecordsToStandardOutput) {
    const Result r = Run({"--serial", sim.SerialPath(), "record", "--csv", "-", "--duration", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto read = lumetra::trend::ParseCsv(r.out);
    ASSERT_TRUE(read.ok) << read.ErrorText() << "\n" << r.out;
    EXPECT_EQ(read.samples.size(), 2u);
    EXPECT_NE(r.err.find("Recorded 2 samples to standard output"), std::string::npos) << r.err;
    // Guards against the dash being taken as a file name in the working directory.
    EXPECT_FALSE(std::filesystem::exists("-"));
    // Standard output cannot be added to.
    EXPECT_EQ(Run({"--serial", sim.SerialPath(), "record", "--csv", "-", "--append", "--duration", "2"}).status, 2);
}

TEST_F(Record, ARecordingWithoutASampleFails) {
    // The silent fault keeps the module from answering, so the recording ends without a single
    // reading.
    ASSERT_EQ(sim.CtlLine("fault silent=on").rfind("OK", 0), 0u);
    Result r = Run({"--serial", sim.SerialPath(), "record", "--csv", csv, "--duration", "1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("no sample recorded"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Recorded"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(csv)) << "a file made for no sample is not kept";
    // Appended to, the recording stays as it was.
    const std::string earlier =
        "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state\n2024-05-01T12:00:00Z,1,2,1,8\n";
    // The temporary stream closes at once, so the program finds the whole earlier recording when
    // it opens the file to append.
    std::ofstream(csv) << earlier;
    r = Run({"--serial", sim.SerialPath(), "record", "--csv", csv, "--duration", "1", "--append"});
    EXPECT_EQ(r.status, 1) << r.err;
    std::ifstream in(csv);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
}

TEST_F(Record, DurationsInUnits) {
    // 2 minutes at 30 s: the samples at 0, 30, 60 and 90 s.
    const Result r = Run({"--serial", sim.SerialPath(), "record", "--csv", csv, "--interval", "30", "--duration", "2m"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto read = lumetra::trend::ReadCsvFile(csv);
    ASSERT_TRUE(read.ok) << read.ErrorText();
    ASSERT_EQ(read.samples.size(), 4u);
    // Four samples enclose three intervals of 30 s, so first and last lie 90 s apart, not the full
    // 120 s of the duration.
    EXPECT_EQ(read.samples.timeNs[3] - read.samples.timeNs[0], 90 * kNs);
}

}  // namespace
