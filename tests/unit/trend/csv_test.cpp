// SPDX-License-Identifier: MIT
// The recording format: times, a round trip through text and a file, and the faults the reader
// names with their line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "trend_csv.h"

namespace lumetra::trend {
namespace {

// Checks the recording format in three layers: UTC times as text, a whole series as CSV text, and
// that text in a file on disk. What FormatUtc, ToCsv and WriteCsvFile produce is read back by
// ParseUtc, ParseCsv and ReadCsvFile and must equal the input exactly. The remaining cases feed
// hand-written text to the reader, which gives back either samples or a fault with its line, and
// no samples beside a fault.
constexpr std::int64_t kS = kNsPerSecond;
const std::string kHeader = "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state\n";

TEST(TrendCsv, UtcTimesFormatAndParseBothWays) {
    // The fraction is written with 0, 3, 6 or 9 digits, as few as hold the value: 250'000'000 ns
    // gives .250 and 7 ns gives .000000007. Times before 1970 round down to the earlier second, so
    // -1 is the last nanosecond of 1969. The final two rows are the ends of a 64-bit count.
    const struct {
        std::int64_t ns;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1'714'564'800 * kS, "2024-05-01T12:00:00Z"},
        {1'714'564'800 * kS + 250'000'000, "2024-05-01T12:00:00.250Z"},
        {1'714'564'800 * kS + 1'000, "2024-05-01T12:00:00.000001Z"},
        {1'714'564'800 * kS + 7, "2024-05-01T12:00:00.000000007Z"},
        {951'782'400 * kS, "2000-02-29T00:00:00Z"},          // leap day of a century leap year
        {-1, "1969-12-31T23:59:59.999999999Z"},              // before 1970
        {std::numeric_limits<std::int64_t>::max(), "2262-04-11T23:47:16.854775807Z"},
        {std::numeric_limits<std::int64_t>::min(), "1677-09-21T00:12:43.145224192Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatUtc(c.ns), c.text);
        // A start value that no row expects. With 0 here, the first row would pass even if
        // ParseUtc left its output alone.
        std::int64_t back = 12345;
        std::string why;
        EXPECT_TRUE(ParseUtc(c.text, back, why)) << c.text << ": " << why;
        EXPECT_EQ(back, c.ns) << c.text;
    }
    std::int64_t t = 0;
    std::string why;
    // The reader also takes one digit, and it counts as a decimal fraction: .5 is 500'000'000 ns,
    // not 5 ns.
    ASSERT_TRUE(ParseUtc("2024-05-01T12:00:00.5Z", t, why));
    EXPECT_EQ(t, 1'714'564'800 * kS + 500'000'000);
}

TEST(TrendCsv, WrittenRecordingsReadBackExactly) {
    SeriesCopy series;
    series.push_back({1'714'564'800 * kS, -12.5, 1834, 1, 8});
    // 65535 and 255 are the highest values the reader takes in their columns. 0.1 has no exact
    // binary form, so it comes back equal only if enough digits are written.
    series.push_back({1'714'564'801 * kS + 250'000'000, 0.1, 1833.7500001, 65535, 255});
    series.push_back({1'714'564'802 * kS, -1e-9, 1e15, 0, 0});
    const std::string text = ToCsv(series);
    EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
    // The newlines at both ends make this a match of the whole line, with no digits added to -12.5
    // or 1834.
    EXPECT_NE(text.find("\n2024-05-01T12:00:00Z,-12.5,1834,1,8\n"), std::string::npos) << text;
    const CsvReadResult r = ParseCsv(text);
    ASSERT_TRUE(r.ok) << r.ErrorText();
    ASSERT_EQ(r.samples.size(), 3u);
    // Compared for equality, not nearness: a recording must not drift when it is saved and loaded.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.samples.at(i), series.at(i)) << i;

    // The process id keeps test runs that go on at the same time from writing to one another's
    // file.
    const auto path = std::filesystem::temp_directory_path() / ("trend_csv_test_" + std::to_string(::getpid()) + ".csv");
    std::string error;
    ASSERT_TRUE(WriteCsvFile(path.string(), series, error)) << error;
    const CsvReadResult fromFile = ReadCsvFile(path.string());
    // Removed before the ASSERT, which leaves the test when it fails and would leave the file
    // behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(fromFile.ok) << fromFile.ErrorText();
    EXPECT_EQ(fromFile.samples.at(1), series.at(1));
}

TEST(TrendCsv, AcceptsTheOrdinaryVariationsOfTheFormat) {
    // A header without samples is a good, empty recording, while a text with nothing in it is a
    // fault. Blank lines are accepted at the end, with either line ending, but not between
    // samples.
    const struct {
        const char* name;
        std::string text;
        std::size_t samples;
    } cases[] = {
        {"header only", kHeader, 0},
        {"no final newline", kHeader + "2024-05-01T12:00:00Z,1,2,3,4", 1},
        {"CR LF", "time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state\r\n2024-05-01T12:00:00Z,1,2,3,4\r\n", 1},
        {"byte order mark", "\xEF\xBB\xBF" + kHeader + "2024-05-01T12:00:00Z,1,2,3,4\n", 1},
        {"blank lines at the end", kHeader + "2024-05-01T12:00:00Z,1,2,3,4\n\n\r\n\n", 1},
        {"exponents and signs", kHeader + "2024-05-01T12:00:00Z,-1.5e3,2E-2,0,0\n", 1},
    };
    for (const auto& c : cases) {
        const CsvReadResult r = ParseCsv(c.text);
        EXPECT_TRUE(r.ok) << c.name << ": " << r.ErrorText();
        EXPECT_EQ(r.samples.size(), c.samples) << c.name;
    }
}

TEST(TrendCsv, RefusesBadInputNamingTheLineAndTheFault) {
    const std::string ok = "2024-05-01T12:00:00Z,1,2,3,4\n";
    // Limits are tried one step beyond: 65536 and 256. A number too long for any integer type is
    // still reported as above 255, not as malformed. In the last row one carriage return belongs
    // to the line ending; the other stays in the field and is shown as \x0d.
    const struct {
        std::string text;
        const char* error;  // the whole ErrorText()
    } cases[] = {
        {"", "line 1: empty file, expected the header time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state"},
        {"time,offset\n" + ok,
         "line 1: expected the header time_utc,offset_ns,mean_path_delay_ns,steps_removed,port_state, found "
         "\"time,offset\""},
        {kHeader + ok + "\n" + ok, "line 3: empty line"},
        {kHeader + ok + "2024-05-01T12:00:01Z,1,2,3\n", "line 3: expected 5 fields, found 4"},
        {kHeader + "2024-05-01T12:00:01Z,1,2,3,4,\n", "line 2: expected 5 fields, found 6"},
        {kHeader + "2024-05-01 12:00:01Z,1,2,3,4\n",
         "line 2: time_utc: not a UTC time like 2024-05-01T12:00:00.5Z: \"2024-05-01 12:00:01Z\""},
        {kHeader + "2024-05-01T12:00:01,1,2,3,4\n",
         "line 2: time_utc: not a UTC time like 2024-05-01T12:00:00.5Z: \"2024-05-01T12:00:01\""},
        {kHeader + "2024-05-01T12:00:01.1234567891Z,1,2,3,4\n",
         "line 2: time_utc: not a UTC time like 2024-05-01T12:00:00.5Z: \"2024-05-01T12:00:01.1234567891Z\""},
        {kHeader + "2024-05-01T12:00:01.Z,1,2,3,4\n",
         "line 2: time_utc: not a UTC time like 2024-05-01T12:00:00.5Z: \"2024-05-01T12:00:01.Z\""},
        {kHeader + "2023-02-29T12:00:00Z,1,2,3,4\n", "line 2: time_utc: no such date or time: \"2023-02-29T12:00:00Z\""},
        {kHeader + "2024-05-01T24:00:00Z,1,2,3,4\n", "line 2: time_utc: no such date or time: \"2024-05-01T24:00:00Z\""},
        {kHeader + "2024-05-01T23:59:60Z,1,2,3,4\n", "line 2: time_utc: no such date or time: \"2024-05-01T23:59:60Z\""},
        {kHeader + "2300-01-01T00:00:00Z,1,2,3,4\n",
         "line 2: time_utc: outside 1677-09-21 to 2262-04-11: \"2300-01-01T00:00:00Z\""},
        {kHeader + ok + ok, "line 3: time_utc: not later than the line before: \"2024-05-01T12:00:00Z\""},
        {kHeader + "2024-05-01T12:00:00Z,1x,2,3,4\n", "line 2: offset_ns: not a number: \"1x\""},
        {kHeader + "2024-05-01T12:00:00Z,,2,3,4\n", "line 2: offset_ns: not a number: \"\""},
        {kHeader + "2024-05-01T12:00:00Z, 1,2,3,4\n", "line 2: offset_ns: not a number: \" 1\""},
        {kHeader + "2024-05-01T12:00:00Z,+1,2,3,4\n", "line 2: offset_ns: not a number: \"+1\""},
        {kHeader + "2024-05-01T12:00:00Z,nan,2,3,4\n", "line 2: offset_ns: not a finite number: \"nan\""},
        {kHeader + "2024-05-01T12:00:00Z,1,inf,3,4\n", "line 2: mean_path_delay_ns: not a finite number: \"inf\""},
        {kHeader + "2024-05-01T12:00:00Z,1,1e999,3,4\n", "line 2: mean_path_delay_ns: out of range: \"1e999\""},
        {kHeader + "2024-05-01T12:00:00Z,1,2,-3,4\n", "line 2: steps_removed: not a whole number: \"-3\""},
        {kHeader + "2024-05-01T12:00:00Z,1,2,65536,4\n", "line 2: steps_removed: above 65535: \"65536\""},
        {kHeader + "2024-05-01T12:00:00Z,1,2,3,8.0\n", "line 2: port_state: not a whole number: \"8.0\""},
        {kHeader + "2024-05-01T12:00:00Z,1,2,3,256\n", "line 2: port_state: above 255: \"256\""},
        {kHeader + "2024-05-01T12:00:00Z,1,2,3,99999999999999999999999\n",
         "line 2: port_state: above 255: \"99999999999999999999999\""},
        // Control bytes and long fields are shown escaped and cut.
        {kHeader + "2024-05-01T12:00:00Z,\x1b[2J\"\\,2,3,4\n", "line 2: offset_ns: not a number: \"\\x1b[2J\\x22\\x5c\""},
        {kHeader + "2024-05-01T12:00:00Z," + std::string(50, '7') + "x,2,3,4\n",
         "line 2: offset_ns: not a number: \"7777777777777777777777777777777777777777...\""},
        {kHeader + "2024-05-01T12:00:00Z,1,2,3,4\r\r\n", "line 2: port_state: not a whole number: \"4\\x0d\""},
    };
    for (const auto& c : cases) {
        const CsvReadResult r = ParseCsv(c.text);
        EXPECT_FALSE(r.ok) << c.error;
        // The whole text is compared, so a change of wording in the reader has to be made here as
        // well.
        EXPECT_EQ(r.ErrorText(), c.error);
        // Holds for rows with a good line before the fault too: samples already read are not
        // handed out.
        EXPECT_EQ(r.samples.size(), 0u) << c.error;
    }
}

TEST(TrendCsv, FileFaultsAreReportedWithoutALine) {
    const CsvReadResult missing = ReadCsvFile("/nonexistent/recording.csv");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.errorLine, 0u);
    EXPECT_EQ(missing.ErrorText(), "cannot open /nonexistent/recording.csv: No such file or directory");
    // A directory can exist and even be opened on some systems, so it gets a reason of its own.
    const CsvReadResult dir = ReadCsvFile(std::filesystem::temp_directory_path().string());
    EXPECT_FALSE(dir.ok);
    // Searched for a part only, since the path of the temporary directory differs between
    // machines.
    EXPECT_NE(dir.ErrorText().find("is not a regular file"), std::string::npos);
    std::string error;
    // The parent directory does not exist and the writer does not create it, so even an empty
    // series fails here.
    EXPECT_FALSE(WriteCsvFile("/nonexistent/out.csv", SeriesCopy{}, error));
    EXPECT_EQ(error, "cannot write /nonexistent/out.csv: No such file or directory");
}

}  // namespace
}  // namespace lumetra::trend
